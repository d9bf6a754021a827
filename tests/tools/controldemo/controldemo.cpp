// controldemo: the window layer's controls in one window per scene, for the X11 checks, the
// screenshots and the benchmarks. It prints one line per notification ("tree selchanged main.c
// mouse", "column 1", "command 33003", "tab 1", "timer 7", "find next abc down whole",
// "splitter 0 212").
//
//   controldemo [--headless] [--dump] [--check-layout] [--screenshot FILE] [--scene NAME] [--display NAME]
//               [--rows N]
//
// --headless   the headless backend (default: X11 on $DISPLAY)
// --dump       print the window's dump after the first paint, and exit
// --check-layout  headless on the installed fonts: print every text wider than its control after
//              the first paint, and exit (1 when there is any)
// --screenshot write the window as PNG after the first paint, and exit (X11)
// --scene      "frame" (the default): a tool bar with a combo box over a separator, buttons with tips
//              and a disabled one, a 1-by-2 splitter holding a tree and a report list, a status bar
//              showing the tool bar's prompts; "virtual": a virtual report list of --rows items
//              (1,000,000 by default); "nested": nested splitters with a hidden row and a scrolling
//              view; "tabs": four pages, the third refusing to be left; "find": the find dialog from
//              a menu; "canvas": pens, inversion, images, an owner-drawn button, a beep, maximize
//              and a timer from a menu
#include "platform/window/headless.h"
#include "tests/tools/demowindows.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace wsys;

namespace {

// The flush hands over each line at once. Standard output is fully buffered when it goes to a
// pipe, so without it a program reading the notifications would wait for lines already printed.
void Say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const char *CauseName(int cause) {
    return cause == kCauseMouse ? "mouse" : cause == kCauseKeyboard ? "keyboard" : "program";
}

// ---- Shared pieces

constexpr Colour kKey = Rgb(255, 0, 255); // the strips' transparent colour

// A strip of 16-pixel pictures drawn in code: a folder, a page, a header page, a hammer, a disk.
Image MakeStrip() {
    // The five pictures lie side by side in one image of 80 by 16 pixels, stored row after row.
    // The whole strip starts in the key colour, so whatever the loops below leave untouched stays
    // transparent.
    Image strip;
    strip.name = "icons";
    strip.width = 16 * 5;
    strip.height = 16;
    strip.pixels.assign(static_cast<std::size_t>(strip.width) * 16, kKey);
    // The index is the row's start, plus the picture's left edge, plus x: picture 3 at x 2, y 2 is
    // 2 * 80 + 3 * 16 + 2 = 210. There is no range check, so an x above 15 would paint into the
    // next picture.
    auto put = [&](int icon, int x, int y, Colour c) { strip.pixels[y * strip.width + icon * 16 + x] = c; };
    for (int y = 4; y < 14; ++y)
        for (int x = 1; x < 15; ++x)
            put(0, x, y, (y == 4 || y == 13 || x == 1 || x == 14) ? Rgb(160, 120, 0) : Rgb(250, 210, 80));
    // The folder's tab: one more outline row above its body, over the left part.
    for (int x = 1; x < 7; ++x)
        put(0, x, 3, Rgb(160, 120, 0));
    for (int icon : {1, 2})
        for (int y = 1; y < 15; ++y)
            for (int x = 3; x < 13; ++x) {
                bool edge = y == 1 || y == 14 || x == 3 || x == 12;
                // The writing on the page falls on rows 3, 6, 9 and 12, columns 5 to 10, clear of
                // the edge. Its colour is the one difference between the page (black) and the
                // header page (blue).
                bool line = !edge && y % 3 == 0 && x > 4 && x < 11;
                put(icon, x, y, edge ? Rgb(90, 90, 90) : line ? (icon == 1 ? Rgb(0, 0, 0) : Rgb(0, 0, 200)) : Rgb(255, 255, 255));
            }
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 14; ++x)
            put(3, x, y, Rgb(120, 120, 130));
    for (int y = 8; y < 15; ++y)
        for (int x = 7; x < 9; ++x)
            put(3, x, y, Rgb(140, 80, 20));
    // The disk is a solid square with a light label in rows 10 to 13, columns 5 to 10.
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            put(4, x, y, (y > 9 && x > 4 && x < 11) ? Rgb(220, 220, 220) : Rgb(40, 60, 160));
    return strip;
}

// A tall picture of bands, for the scrolling view.
Image MakeTall() {
    Image tall;
    tall.name = "tall";
    tall.width = 64;
    tall.height = 64;
    // The factors keep each channel within a byte: at 63, the largest x and y, red and green reach
    // 252 and blue has fallen from 255 to 129. Pixels are appended row by row, so y has to be the
    // outer loop.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            tall.pixels.push_back(Rgb(x * 4, y * 4, 255 - x * 2));
    return tall;
}

// Writes the image as 8-bit RGB without transparency. The result is true only when libpng finished
// and the file closed without an error; after a failure the file begun at path is left there.
bool WritePng(const char *path, const Image &image) {
    FILE *out = std::fopen(path, "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> bytes(static_cast<std::size_t>(image.width) * image.height * 3);
    // The rows point into bytes, so bytes must keep its size and outlive the png_write_png call.
    std::vector<png_bytep> rows(image.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        bytes[i * 3] = static_cast<png_byte>(Red(image.pixels[i]));
        bytes[i * 3 + 1] = static_cast<png_byte>(Green(image.pixels[i]));
        bytes[i * 3 + 2] = static_cast<png_byte>(Blue(image.pixels[i]));
    }
    for (int y = 0; y < image.height; ++y)
        rows[y] = bytes.data() + static_cast<std::size_t>(y) * image.width * 3;
    // With no error handlers given, libpng reports a failure by jumping back to this point with a
    // nonzero value. That makes ok false, skips the writing and goes on to the release of the
    // structures and the file.
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, out);
        png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    }
    // libpng accepts null structures here, so this one call serves both the finished write and a
    // failed creation above.
    png_destroy_write_struct(&png, &info);
    // fclose stands first because && would skip it when ok is false, leaving the file open. Its
    // own result counts too, since buffered bytes may reach the disk only at this moment.
    return std::fclose(out) == 0 && ok;
}

// Every control made through here starts visible, whatever style the caller passes; a caller that
// wants one hidden has to hide it afterwards, as BuildTabs does through ShowPage.
Handle Child(Handle parent, WindowClass c, int id, Rect rect, std::uint32_t style = 0, const char *text = "") {
    WindowSpec spec;
    spec.windowClass = c;
    spec.parent = parent;
    spec.id = id;
    spec.rect = rect;
    spec.text = text;
    spec.style = kStyleVisible | style;
    return CreateWindow(spec);
}

// ---- The frame scene

struct Frame {
    // A handle of 0 means not created yet. FrameProcedure relies on this for size messages that
    // come while BuildFrame is still at work.
    Handle top = 0, bar = 0, combo = 0, split = 0, tree = 0, list = 0, status = 0;
    ImageList images = 0;
    // This item starts without children; FrameProcedure adds them when it is first expanded.
    TreeItem docs = 0;
} frame;

// The first three are tool bar commands. kFindText names both the separator that reserves room in
// the tool bar and the combo box placed over it.
enum : int { kOpen = 33001, kSave = 33002, kBuild = 33003, kFindText = 33010 };

// Stacks the tool bar, the splitter and the status bar. With a client height of 400 and a bar of
// 28, the splitter gets 400 - 28 - 22 = 350 pixels and the status bar starts at 378. In a window
// too low for all three the splitter's height stops at 0 instead of going negative.
void LayOutFrame(Handle top) {
    Rect client = GetClientRect(top);
    int barHeight = ToolBarHeight(frame.bar), statusHeight = 22;
    MoveWindow(frame.split, 0, barHeight, client.Width(), std::max(0, client.Height() - barHeight - statusHeight));
    MoveWindow(frame.status, 0, client.Height() - statusHeight, client.Width(), statusHeight);
}

Word FrameProcedure(Handle h, MessageType type, Word w, Word l) {
    switch (type) {
    case kMsgSize:
        // BuildFrame creates the splitter after the tool bar and the status bar, so a splitter
        // handle proves that all three controls LayOutFrame touches exist.
        if (frame.split)
            LayOutFrame(h);
        return 0;
    case kMsgCommand:
        // A command is printed when l is 0 or the tool bar's handle. One with another handle in l,
        // such as the combo box's, leaves the switch and goes to DefaultProcedure.
        if (l == 0 || static_cast<Handle>(l) == frame.bar) {
            Say("command " + std::to_string(LowUnsigned(w)));
            return 0;
        }
        break;
    case kMsgNotify: {
        auto *n = reinterpret_cast<NotifyData *>(l);
        switch (n->code) {
        case kNotifyToolHot:
            // An item of 0 means that no button is hot, which puts the resting text back.
            StatusSetText(frame.status, 0, n->item ? ToolBarPrompt(frame.bar, static_cast<int>(n->item)) : "Ready");
            return 0;
        case kNotifyTreeSelChanged:
            Say("tree selchanged " + (n->item ? TreeItemText(frame.tree, n->item) : std::string("none")) + " " +
                CauseName(n->cause));
            return 0;
        case kNotifyTreeExpanding:
            // The docs folder is filled on demand. other is 1 for expanding, and the TreeChild
            // test keeps a second expansion from adding the two files again.
            if (n->item == frame.docs && n->other == 1 && !TreeChild(frame.tree, frame.docs))
                for (const char *name : {"guide.txt", "notes.txt"}) {
                    TreeItemSpec spec;
                    spec.text = name;
                    spec.image = spec.selectedImage = 1;
                    TreeInsertItem(frame.tree, frame.docs, kTreeLast, spec);
                }
            return 0;
        case kNotifyTreeExpanded:
            Say(std::string("tree ") + (n->other ? "expanded " : "collapsed ") + TreeItemText(frame.tree, n->item));
            return 0;
        case kNotifyColumnClick:
            Say("column " + std::to_string(n->column));
            return 0;
        case kNotifyColumnResized:
            // For this code item carries the column's new width, not an item number.
            Say("column " + std::to_string(n->column) + " width " + std::to_string(n->item));
            return 0;
        case kNotifySelectionChanged:
            Say("list selection " + std::to_string(n->item));
            return 0;
        case kNotifyActivate:
            Say("list activate " + ReportItemText(frame.list, static_cast<int>(n->item), 0));
            return 0;
        case kNotifySplitterMoved:
            Say("splitter " + std::to_string(n->item) + " " + std::to_string(n->other));
            return 0;
        default:
            return 0;
        }
    }
    default:
        break;
    }
    return DefaultProcedure(h, type, w, l);
}

// Builds the scene in an order that matters: the image list before the controls that use it, the
// tool bar before the combo box inside it, and the bar, status bar and splitter before
// LayOutFrame. Handles go straight into frame because FrameProcedure may read them during the
// build.
Handle BuildFrame(Handle top) {
    frame.top = top;
    frame.images = ImageListCreate(MakeStrip(), 16, kKey);
    frame.bar = Child(top, WindowClass::kToolBar, 1, {});
    ToolBarSetImageList(frame.bar, frame.images);
    ToolBarAddButton(frame.bar, kOpen, 0);
    ToolBarAddButton(frame.bar, kSave, 4);
    // The separator is 140 wide to make room for the combo box.
    ToolBarAddSeparator(frame.bar, 140, kFindText);
    ToolBarAddButton(frame.bar, kBuild, 3);
    ToolBarSetText(frame.bar, kOpen, "Opens a project\nOpen");
    ToolBarSetText(frame.bar, kSave, "Saves the project\nSave");
    ToolBarSetText(frame.bar, kBuild, "Builds the project\nBuild");
    ToolBarEnable(frame.bar, kSave, false);
    // Index 2 is the separator, counting Open as 0 and Save as 1. Adding a button before it means
    // changing this number, or the combo box would cover the wrong item.
    Rect slot = ToolBarItemRect(frame.bar, 2);
    frame.combo = Child(frame.bar, WindowClass::kComboBox, kFindText, {slot.left + 4, slot.top + 1, slot.right - 4, slot.top + 150},
                        kStyleTabStop);
    for (const char *s : {"main", "util", "lib"})
        ListAddItem(frame.combo, s);
    // The size given here does not last: LayOutFrame places the status bar and the splitter from
    // the client area at the end of the build.
    frame.status = Child(top, WindowClass::kStatusBar, 2, RectXYWH(0, 0, 10, 22));
    StatusSetText(frame.status, 0, "Ready");
    frame.split = SplitterCreate(top, 1, 2, 3, RectXYWH(0, 0, 10, 10));
    frame.tree = Child(top, WindowClass::kTreeView, 4, RectXYWH(0, 0, 10, 10),
                       kStyleTabStop | kStyleBorder | kTreeHasButtons | kTreeHasLines | kTreeLinesAtRoot |
                           kTreeShowSelectionAlways | kTreeInfoTips);
    TreeSetImageList(frame.tree, frame.images);
    // Appends one item below parent, where 0 stands for the root, and returns its handle so that
    // children can be hung on it. Items appear in the order of the calls.
    auto add = [](TreeItem parent, const char *text, int image, bool children = false) {
        TreeItemSpec spec;
        spec.text = text;
        spec.image = spec.selectedImage = image;
        spec.hasChildren = children;
        return TreeInsertItem(frame.tree, parent, kTreeLast, spec);
    };
    TreeItem src = add(0, "src", 0);
    add(src, "main.c", 1);
    add(src, "util.c", 1);
    add(src, "a source file with a rather long name.c", 1);
    TreeItem include = add(0, "include", 0);
    add(include, "util.h", 2);
    // Marked as having children although it has none, so that it can be expanded; the expanding
    // notification then supplies them.
    frame.docs = add(0, "docs", 0, true);
    TreeExpand(frame.tree, src, true);
    frame.list = Child(top, WindowClass::kReportList, 5, RectXYWH(0, 0, 10, 10),
                       kStyleTabStop | kStyleBorder | kStyleShowSelectionAlways);
    ReportInsertColumn(frame.list, 0, "Name", ColumnAlign::kLeft, 140);
    ReportInsertColumn(frame.list, 1, "Size", ColumnAlign::kRight, 70);
    const char *files[][2] = {{"main.c", "1204"}, {"util.c", "880"}, {"util.h", "312"}, {"Makefile", "95"}};
    for (auto &f : files) {
        // The position passed is -1, so the texts have to use the index the call returns.
        int item = ReportInsertItem(frame.list, -1, 0);
        ReportSetItemText(frame.list, item, 0, f[0]);
        ReportSetItemText(frame.list, item, 1, f[1]);
    }
    SplitterSetPane(frame.split, 0, 0, frame.tree);
    SplitterSetPane(frame.split, 0, 1, frame.list);
    SplitterSetIdealSize(frame.split, false, 0, 220);
    LayOutFrame(top);
    SetFocus(frame.tree);
    return top;
}

// ---- The virtual scene

Handle virtualList = 0;

// Serves a list that stores no texts of its own: it asks for one cell at a time with
// kNotifyGetItemText, and the answer goes back in n->text. The handle test lets size messages from
// before BuildVirtual go to DefaultProcedure.
Word VirtualProcedure(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgSize && virtualList) {
        Rect client = GetClientRect(h);
        MoveWindow(virtualList, 0, 0, client.Width(), client.Height());
        return 0;
    }
    if (type == kMsgNotify) {
        auto *n = reinterpret_cast<NotifyData *>(l);
        if (n->code == kNotifyGetItemText) {
            static constexpr const char *kKinds[] = {"code", "data", "stack", "heap"};
            // Texts are computed from the row number: row 5 gives "item 5", 80 and "data", since 5
            // % 4 is 1. The multiplication is done in long long because high rows pass the 32-bit
            // range: row 2147483646 gives 34359738336.
            n->text = n->column == 0   ? "item " + std::to_string(n->item)
                      : n->column == 1 ? std::to_string(static_cast<long long>(n->item) * 16)
                                       : kKinds[n->item % 4];
            return 0;
        }
        if (n->code == kNotifyActivate)
            Say("activate " + std::to_string(n->item));
        if (n->code == kNotifySelectionChanged)
            Say("focus " + std::to_string(n->item) + " top " + std::to_string(ReportTop(virtualList)));
        return 0;
    }
    return DefaultProcedure(h, type, w, l);
}

// Only the row count is handed to the list, no items are inserted, so a large count costs no item
// texts here. main has checked that rows fits an int and is not negative.
void BuildVirtual(Handle top, int rows) {
    Rect client = GetClientRect(top);
    virtualList = Child(top, WindowClass::kReportList, 10, client, kStyleTabStop | kStyleOwnerData | kStyleShowSelectionAlways);
    ReportInsertColumn(virtualList, 0, "Item", ColumnAlign::kLeft, 160);
    ReportInsertColumn(virtualList, 1, "Address", ColumnAlign::kRight, 120);
    ReportInsertColumn(virtualList, 2, "Kind", ColumnAlign::kCentre, 100);
    ReportSetItemCount(virtualList, rows);
    SetFocus(virtualList);
}

// ---- The nested scene

enum : int { kHideLower = 40001 };
Handle outerSplit = 0, innerSplit = 0, tallView = 0;
Image tallPicture;

// A view of 2000 pixels, seen through a window of the control's height. The scroll position is
// kept by the window's scroll bar rather than in a variable, and painting, sizing and scrolling
// all read it from there.
Word TallProcedure(Handle h, MessageType type, Word w, Word l) {
    constexpr int kHeight = 2000;
    if (type == kMsgPaint) {
        auto &c = *reinterpret_cast<Canvas *>(w);
        Rect client = GetClientRect(h);
        int top = ScrollPosition(h, true);
        c.FillRect(client, Rgb(255, 255, 255));
        // Starts at the band that holds the first visible pixel, rounding down to a multiple of
        // 100, and stops below the visible part. With top 250 and a height of 120 it draws bands 2
        // and 3, the first at y -50, so it is cut off at the upper edge.
        for (int y = (top / 100) * 100; y < top + client.Height(); y += 100) {
            c.DrawImageScaled(RectXYWH(8, y - top + 8, 84, 84), tallPicture, kKey);
            c.Text(RectXYWH(100, y - top, 200, 100), "band " + std::to_string(y / 100));
        }
        return 0;
    }
    // Sizing and scrolling share the update below: a size message keeps the position but brings a
    // new page height, a scroll message changes the position first.
    if (type == kMsgSize || type == kMsgVScroll) {
        int page = GetClientRect(h).Height();
        int position = ScrollPosition(h, true);
        if (type == kMsgVScroll) {
            switch (LowUnsigned(w)) {
            case kScrollLineUp:
                position -= 20;
                break;
            case kScrollLineDown:
                position += 20;
                break;
            case kScrollPageUp:
                position -= page;
                break;
            case kScrollPageDown:
                position += page;
                break;
            case kScrollThumbTrack:
            case kScrollThumbPosition:
                // While the thumb is dragged or released, l holds the position itself, not a step.
                position = static_cast<int>(l);
                break;
            default:
                break;
            }
            // The clamp applies to the printed number; ScrollSetInfo gets the position as
            // computed. With a page of 300 the largest is 1700, so a line down from 1690 prints
            // 1700 instead of 1710. The inner max keeps the upper bound from falling below 0 for a
            // page above 2000, which std::clamp does not allow.
            Say("scroll " + std::to_string(std::clamp(position, 0, std::max(0, kHeight - page))));
        }
        // The range's maximum is the last pixel, 1999, not the height.
        ScrollSetInfo(h, true, kHeight - 1, page, position);
        Invalidate(h);
        return 0;
    }
    return DefaultProcedure(h, type, w, l);
}

Word NestedProcedure(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgCommand && LowUnsigned(w) == kHideLower) {
        // The new state is derived from the splitter, not from a flag of its own, so the pane, the
        // menu's check mark and the printed line agree.
        bool hide = !SplitterIsHidden(innerSplit, true, 1);
        if (hide)
            SplitterHideRow(innerSplit, 1);
        else
            SplitterShowRow(innerSplit, 1);
        CheckMenuItem(GetWindowMenu(h), kHideLower, hide);
        Say(hide ? "lower hidden" : "lower shown");
        return 0;
    }
    if (type == kMsgNotify) {
        auto *n = reinterpret_cast<NotifyData *>(l);
        if (n->code == kNotifySplitterMoved)
            Say("splitter " + std::to_string(n->item) + " " + std::to_string(n->other));
        return 0;
    }
    return DefaultProcedure(h, type, w, l);
}

// Puts a splitter of two rows into the first column of a splitter of two columns. The menu comes
// first, then the controls, each pane's window being created before it is assigned to its cell.
void BuildNested(Handle top) {
    Handle menu = CreateMenuBar(), view = CreatePopupMenu();
    AppendMenuItem(view, kHideLower, "&Hide the lower pane");
    AppendSubmenu(menu, view, "&View");
    SetWindowMenu(top, menu);
    tallPicture = MakeTall();
    outerSplit = SplitterCreate(top, 1, 2, 20);
    innerSplit = SplitterCreate(top, 2, 1, 21, RectXYWH(0, 0, 10, 10));
    SplitterSetPane(outerSplit, 0, 0, innerSplit);
    Handle text = Child(top, WindowClass::kTextPane, 22, RectXYWH(0, 0, 10, 10), kStyleBorder);
    TextSet(text, "The upper pane.\r\nIts splitter is the first column of the outer one.");
    SplitterSetPane(innerSplit, 0, 0, text);
    tallView = Child(top, WindowClass::kPlain, 23, RectXYWH(0, 0, 10, 10), kStyleVScroll);
    // The procedure has to be in place before the size message at the end of this function, and
    // tallPicture has to be filled before the first paint.
    SetProcedure(tallView, TallProcedure);
    SplitterSetPane(innerSplit, 1, 0, tallView);
    Handle right = Child(top, WindowClass::kTextPane, 24, RectXYWH(0, 0, 10, 10), kStyleBorder);
    TextSet(right, "The right pane.");
    SplitterSetPane(outerSplit, 0, 1, right);
    SplitterSetIdealSize(outerSplit, false, 0, 300);
    SplitterSetIdealSize(innerSplit, true, 0, 120);
    // Runs TallProcedure's size branch once by hand, so that the scroll bar has its range and page
    // from the view's present height.
    SendMessage(tallView, kMsgSize, 0, 0);
}

// ---- The tabs scene

Handle tabControl = 0;
// Indexed by tab number: BuildTabs adds the pages in the order of the tabs.
std::vector<Handle> pages;
constexpr int kLockedPage = 2;

// Shows one page and hides the others. All pages share the same rectangle, so two visible ones
// would overlap.
void ShowPage(int current) {
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        ShowWindow(pages[i], i == current ? Show::kShow : Show::kHide);
}

Word TabsProcedure(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgNotify) {
        auto *n = reinterpret_cast<NotifyData *>(l);
        // other is compared with the page being left. Returning 1 refuses the change, and
        // returning 0, as for the other pages, lets it happen. The page number is tested first, so
        // the edit field is looked up only when it matters.
        if (n->code == kNotifyTabChanging && n->other == kLockedPage &&
            GetText(FindChild(pages[kLockedPage], 31)).empty()) {
            Say("tab refused");
            return 1; // the locked page is left only with a name typed
        }
        if (n->code == kNotifyTabChanged) {
            // The pages are plain child windows that this program swaps itself once the control
            // reports the new tab in item.
            ShowPage(static_cast<int>(n->item));
            Say("tab " + std::to_string(n->item));
        }
        return 0;
    }
    return DefaultProcedure(h, type, w, l);
}

void BuildTabs(Handle top) {
    Rect client = GetClientRect(top);
    tabControl = Child(top, WindowClass::kTabControl, 30, {8, 8, client.right - 8, client.bottom - 8}, kStyleTabStop);
    const char *names[] = {"General", "Build", "Locked until named", "Debug"};
    for (const char *n : names)
        TabInsert(tabControl, -1, n);
    Rect page = TabPageRect(tabControl);
    // The count has to match names. Every page has a label 30 and an edit field 31; the repeated
    // ids do no harm because FindChild is asked about one given page.
    for (int i = 0; i < 4; ++i) {
        Handle p = Child(tabControl, WindowClass::kPlain, 40 + i, page, 0);
        Child(p, WindowClass::kStatic, 30, RectXYWH(10, 12, 200, 16), 0,
              (std::string("The ") + names[i] + " page").c_str());
        Child(p, WindowClass::kEdit, 31, RectXYWH(10, 36, 200, 20), kStyleTabStop | kStyleBorder);
        pages.push_back(p);
    }
    ShowPage(0);
    SetFocus(FindChild(pages[0], 31));
}

// ---- The find scene

enum : int { kFindFull = 40101, kFindShort = 40102 };

Word FindOwnerProcedure(Handle h, MessageType type, Word w, Word l) {
    if (type == FindMessage()) {
        auto *r = reinterpret_cast<FindRequest *>(l);
        // The line is put together from the request: the text "abc" with the down and whole-word
        // flags gives "find next abc down whole". A closing request has neither text nor flags
        // printed.
        std::string line = r->reason == FindReason::kClosing ? "find closing" : "find next " + r->text;
        if (r->reason != FindReason::kClosing) {
            line += (r->flags & kFindDown) ? " down" : " up";
            if (r->flags & kFindWholeWord)
                line += " whole";
            if (r->flags & kFindMatchCase)
                line += " case";
        }
        Say(line);
        return 0;
    }
    if (type == kMsgCommand && (LowUnsigned(w) == kFindFull || LowUnsigned(w) == kFindShort)) {
        FindRequest request;
        request.owner = h;
        // Searching down is the starting direction. The short form hides the direction choice, so
        // there this flag decides it.
        request.flags = kFindDown;
        if (LowUnsigned(w) == kFindShort)
            request.hide = kFindHideDirection | kFindHideMatchCase;
        CreateFindDialog(request);
        return 0;
    }
    return DefaultProcedure(h, type, w, l);
}

void BuildFind(Handle top) {
    Handle menu = CreateMenuBar(), edit = CreatePopupMenu();
    AppendMenuItem(edit, kFindFull, "&Find...");
    AppendMenuItem(edit, kFindShort, "Find f&orward...");
    AppendSubmenu(menu, edit, "&Edit");
    SetWindowMenu(top, menu);
    Handle text = Child(top, WindowClass::kTextPane, 50, GetClientRect(top), kStyleBorder);
    TextSet(text, "Edit > Find... opens the find dialog.");
}

// ---- The canvas scene

enum : int { kBeep = 40201, kMaximize = 40202, kTimer = 40203, kDrawn = 60 };
Image picture;
bool timerOn = false;

// Draws the whole picture afresh for each paint message and passes all else on. The order counts
// where things overlap: the white ground first, and the inverted frames after the picture they
// invert.
Word PictureProcedure(Handle h, MessageType type, Word w, Word l) {
    if (type != kMsgPaint)
        return DefaultProcedure(h, type, w, l);
    auto &c = *reinterpret_cast<Canvas *>(w);
    c.FillRect(GetClientRect(h), Rgb(255, 255, 255));
    c.SetPen(Rgb(0, 0, 160), 1, PenStyle::kDotted);
    c.Line({10, 10}, {200, 10});
    c.SetPen(Rgb(160, 0, 0), 2, PenStyle::kDashed);
    c.Line({10, 20}, {200, 20});
    c.SetPen(Rgb(0, 120, 0), 1);
    c.Polyline({{10, 40}, {60, 80}, {110, 40}, {160, 80}, {200, 40}});
    Image strip = MakeStrip();
    c.DrawImage({10, 100}, picture, RasterOp::kCopy);
    // An inverted frame drawn twice over the picture leaves it as it was; one drawn once shows.
    c.SetDrawFunction(DrawFunction::kInvert);
    c.FrameRect(RectXYWH(14, 104, 40, 40));
    c.FrameRect(RectXYWH(14, 104, 40, 40));
    c.FrameRect(RectXYWH(20, 110, 28, 28));
    // Back to plain drawing before the text and the icons, which would otherwise still go through
    // the invert function.
    c.SetDrawFunction(DrawFunction::kCopy);
    // The list is created and destroyed within the same paint, so repeated paints do not pile up
    // image lists.
    ImageList list = ImageListCreate(strip, 16, kKey);
    c.Text(RectXYWH(100, 96, 200, 16), "normal  greyed  selected");
    // One row per picture and one column per style, under the words above. Rows are 18 apart, 16
    // for the picture and 2 of gap; the last starts at 188 and ends at 204, within the drawing's
    // 220.
    for (int i = 0; i < 5; ++i) {
        ImageListDraw(c, list, i, {100, 116 + i * 18}, ImageListStyle::kNormal);
        ImageListDraw(c, list, i, {148, 116 + i * 18}, ImageListStyle::kGreyed);
        ImageListDraw(c, list, i, {196, 116 + i * 18}, ImageListStyle::kSelected);
    }
    ImageListDestroy(list);
    // The strip of 80 by 16 is squeezed in width and stretched to four times its height.
    c.DrawImageScaled(RectXYWH(250, 100, 64, 64), strip, kKey);
    return 0;
}

Word CanvasProcedure(Handle h, MessageType type, Word w, Word l) {
    switch (type) {
    case kMsgCommand:
        switch (LowUnsigned(w)) {
        case kBeep:
            Beep();
            Say("beep");
            return 0;
        case kMaximize:
            ShowWindow(h, IsMaximized(h) ? Show::kRestore : Show::kMaximize);
            return 0;
        case kTimer:
            // The flag decides between starting and stopping the timer and also sets the menu's
            // check mark. Both calls need the same id, 7, which comes back in w and prints as
            // "timer 7".
            timerOn = !timerOn;
            if (timerOn)
                SetTimer(h, 7, 1000, true);
            else
                KillTimer(h, 7);
            CheckMenuItem(GetWindowMenu(h), kTimer, timerOn);
            return 0;
        case kDrawn:
            Say("owner-drawn clicked");
            return 0;
        default:
            break;
        }
        break;
    case kMsgTimer:
        Say("timer " + std::to_string(w));
        return 0;
    case kMsgShowState: {
        // The show state in w is the index, so the order has to follow the values of the states: 3
        // prints "maximized". A new state needs an entry here.
        static constexpr const char *kStates[] = {"", "shown", "iconified", "maximized", "restored"};
        Rect r = GetWindowRect(h);
        Say(std::string("state ") + kStates[w] + " " + std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
        return 0;
    }
    // Paints the button whole: a ground that darkens while pressed, a border and a check mark.
    case kMsgDrawItem: {
        auto *item = reinterpret_cast<DrawItem *>(l);
        Canvas &c = *item->canvas;
        c.FillRect(item->rect, item->pressed ? Rgb(255, 200, 0) : Rgb(255, 240, 160));
        c.FrameRect(item->rect, Rgb(0, 0, 0));
        // The mark is placed around the centre, so it follows the button's size. For a rectangle
        // from 0, 0 to 28, 24 the centre is 14, 12 and the line runs through 9, 12 and 13, 16 to
        // 20, 8.
        Point centre{(item->rect.left + item->rect.right) / 2, (item->rect.top + item->rect.bottom) / 2};
        c.SetPen(Rgb(0, 0, 0), 2);
        c.Polyline({{centre.x - 5, centre.y}, {centre.x - 1, centre.y + 4}, {centre.x + 6, centre.y - 4}});
        // The canvas belongs to the caller, so the pen set above is not left on it.
        c.ResetPen();
        return 1;
    }
    default:
        break;
    }
    return DefaultProcedure(h, type, w, l);
}

void BuildCanvas(Handle top) {
    Handle menu = CreateMenuBar(), actions = CreatePopupMenu();
    AppendMenuItem(actions, kBeep, "&Beep");
    AppendMenuItem(actions, kMaximize, "&Maximize");
    AppendMenuItem(actions, kTimer, "&Timer");
    AppendSubmenu(menu, actions, "&Actions");
    SetWindowMenu(top, menu);
    // Filled before the drawing window exists, so PictureProcedure has it at the first paint.
    picture = MakeTall();
    Handle drawing = Child(top, WindowClass::kPlain, 61, RectXYWH(0, 0, 340, 220));
    SetProcedure(drawing, PictureProcedure);
    Child(top, WindowClass::kPushButton, kDrawn, RectXYWH(360, 20, 28, 24), kStyleOwnerDraw | kStyleTabStop);
}

} // namespace

int main(int argc, char **argv) {
    bool headless = false, dump = false, checkLayout = false;
    const char *screenshot = nullptr, *display = "";
    std::string scene = "frame";
    long rows = 1000000;
    // An option with a value matches only when another argument follows it, so a closing "--scene"
    // without a name ends in the usage text and status 2. The ++i steps over the value, which
    // would otherwise be read as an option.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless")
            headless = true;
        else if (a == "--dump")
            dump = true;
        else if (a == "--check-layout")
            checkLayout = headless = true;
        else if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--scene" && i + 1 < argc)
            scene = argv[++i];
        else if (a == "--display" && i + 1 < argc)
            display = argv[++i];
        else if (a == "--rows" && i + 1 < argc)
            rows = std::strtol(argv[++i], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: controldemo [--headless] [--dump] [--check-layout] [--screenshot FILE] [--scene NAME] "
                                 "[--display NAME] [--rows N]\n");
            return 2;
        }
    }
    // Both tables and the switch below share one numbering, with the canvas scene as the default
    // case. A new scene has to be added at the same position in each, and the loop's 6 raised.
    Procedure procedures[] = {FrameProcedure, VirtualProcedure, NestedProcedure, TabsProcedure, FindOwnerProcedure,
                              CanvasProcedure};
    const char *scenes[] = {"frame", "virtual", "nested", "tabs", "find", "canvas"};
    int which = -1;
    for (int i = 0; i < 6; ++i)
        if (scene == scenes[i])
            which = i;
    if (which < 0) {
        std::fprintf(stderr, "controldemo: unknown scene '%s'\n", scene.c_str());
        return 2;
    }
    // The upper bound is the largest 32-bit int, since BuildVirtual takes the count as an int. The
    // check runs for every scene, not just the virtual one.
    if (rows < 0 || rows > 2147483647L) {
        std::fprintf(stderr, "controldemo: --rows must be 0 to 2147483647\n");
        return 2;
    }
    if (!StartDemoWindows("controldemo", headless, display, nullptr, checkLayout))
        return 1;
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.text = "Control Demo";
    spec.rect = RectXYWH(40, 40, 640, 440);
    spec.style = kStyleQuitOnDestroy;
    Handle top = CreateWindow(spec);
    // Set before the scene is built, so messages sent during the build already reach the scene's
    // procedure. The window has no visible style yet and appears when its content is complete.
    SetProcedure(top, procedures[which]);
    switch (which) {
    case 0:
        BuildFrame(top);
        break;
    case 1:
        BuildVirtual(top, static_cast<int>(rows));
        break;
    case 2:
        BuildNested(top);
        break;
    case 3:
        BuildTabs(top);
        break;
    case 4:
        BuildFind(top);
        break;
    default:
        BuildCanvas(top);
        break;
    }
    ShowWindow(top, Show::kShow);
    if (which == 0)
        SetFocus(frame.tree);
    WindowMessage m;
    // Handles whatever is queued without blocking and tells whether a quit message was among it.
    // After a quit it still empties the queue instead of stopping at once.
    auto pump = [&] {
        bool quit = false;
        while (IsMessagePending())
            if (TakeMessage(&m)) {
                if (m.type == kMsgQuit)
                    quit = true;
                else
                    TranslateAndDispatch(m);
            }
        return quit;
    };
    // Works off the messages caused by showing the window, so the layout check, the dump and the
    // screenshot below come after the first paint.
    pump();
    int status = 0;
    // One action is taken, in this order of preference. A headless run without any of them simply
    // ends here with status 0, as no user could close its window.
    if (checkLayout) {
        status = ReportDemoLayout();
    } else if (dump) {
        std::fputs(DumpWindow(top).c_str(), stdout);
    } else if (screenshot) {
        Image image;
        // The file is not touched when the capture fails. Either failure sets the status and still
        // runs the cleanup below.
        if (!CaptureWindow(top, image) || !WritePng(screenshot, image)) {
            std::fprintf(stderr, "controldemo: could not write the screenshot '%s'\n", screenshot);
            status = 1;
        }
    } else if (!headless) {
        Say("ready");
        // Pumping comes before each wait, so messages that are already queued are handled before
        // the program blocks without a time limit on the window system's descriptor.
        for (;;) {
            if (pump())
                break;
            WaitHandle h{PumpDescriptor(), WaitKind::kDescriptor};
            WaitAny(std::span(&h, 1), kWaitInfinite);
        }
        Say("closed");
    }
    // After the interactive loop the user may have closed the window already; in the other modes
    // it still exists.
    if (IsWindow(top))
        DestroyWindow(top);
    // Only the frame scene creates this list. It goes after the window whose tool bar and tree use
    // it, and before the window system stops.
    if (frame.images)
        ImageListDestroy(frame.images);
    StopWindowSystem();
    return status;
}
