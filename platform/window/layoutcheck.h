// The layout check: finds every text that is wider than the room its control gives it (a static
// text, a button, a check box or radio button, a group box's caption, a tab, a column heading, a menu
// entry), and every other text cut without "…" (a list row, a kit item's text, a window's own text);
// and every entry of the window's menu bar, its menus and cascades that marks a letter another entry
// of the same menu marks before it (kind "menu letter").
//
// It sees what the user sees only when text is measured as the screen draws it: run it on a headless
// backend that uses the installed fonts (HeadlessBackend::UseInstalledFonts(true), before the program
// makes its fonts).
//
// How a program's headless test uses it:
//   wsys::HeadlessBackend *backend = ...;          // the test's backend
//   backend->UseInstalledFonts(true);              // before StartWindowSystem / the first font
//   ... open the window in its default size ...
//   EXPECT_EQ(wsys::LayoutReport(wsys::CheckLayout(window)), "");
// For a modal dialog, check it from the answer that drives it:
//   driver.AnswerNextWith([&] { report += wsys::LayoutReport(wsys::CheckLayout(driver.ActiveDialog()));
//                               driver.Key(wsys::kKeyEscape); });
// Or let every paint be checked while the test opens its windows and dialogs:
//   backend->WatchLayout(true); ... ; EXPECT_EQ(wsys::LayoutReport(backend->TakeLayoutFaults()), "");
// A window whose text is a view onto longer lines (a source view that clips at its edge by design)
// is left out by passing it in `skip`: it and everything in it.
#pragma once

#include "platform/window/window.h"

#include <string>
#include <vector>

namespace wsys {

struct LayoutFault {
    Handle window = 0; // the window that drew the text
    std::string where; // the top-level window's title and the control: "Properties: button 1"
    std::string kind;  // "button", "static text", "column heading", "list row", ...
    std::string text;
    int width = 0; // the text's width in pixels
    int room = 0;  // the room its control gives it
};

// One line: where, kind, the text quoted, and "needs W pixels, has R".
std::string DescribeLayoutFault(const LayoutFault &fault);
// Every fault's line, each ended by a new line; empty when everything fits.
std::string LayoutReport(const std::vector<LayoutFault> &faults);

// Paints the window (a top-level window, a dialog, a popup) and everything in it, as it is now, into
// a canvas that only measures, and answers the texts that do not fit.
std::vector<LayoutFault> CheckLayout(Handle window, const std::vector<Handle> &skip = {});
// The same over every visible top-level and popup window.
std::vector<LayoutFault> CheckAllLayouts(const std::vector<Handle> &skip = {});

// The fault a text drawn by a window makes, if any: its rectangle, width and kText* flags as
// Canvas::Text drew it, none for a window in `skip` or inside one. (The measuring canvas and the
// headless backend's watch ask this.)
bool TextLayoutFault(Handle window, const Rect &rect, std::string_view text, int width, int align,
                     const std::vector<Handle> &skip, LayoutFault &fault);

// The placement check: every visible control of the window lies whole inside the client area of the
// window it belongs to, and overlaps none of its visible siblings (a control lying whole inside a
// group box, or inside a sibling that draws nothing of its own over it, is the box's content). One
// line per fault, each ended by a new line; empty when every control has its own room.
std::string CheckPlacement(Handle window, const std::vector<Handle> &skip = {});

} // namespace wsys
