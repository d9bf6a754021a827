// The part of a map window's frame that the debugger's map display and the memory map viewer share:
// the status text, the search bar's history, the find dialog and the find flags, and the find over
// the symbol list.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "mapview/mapdoc.h"

// Command identifiers the map windows share.
enum MapWindowCommand {
    kCommandSearchCombo = 104,
    kCommandLocateSymbol = 33000,
    kCommandSetBreakpoint = 33001,
    kCommandPageUp = 33002,
    kCommandFindNext = 33003,
    kCommandSaveAsDefault = 40003,
    kCommandClose = 40006,
    kCommandFind = 40019,
};

// The find dialog while it is open.
struct MapFindDialog {
    std::string text;
    bool down = true;
    bool wholeWord = false;
    bool matchCase = false;
    // The library's dialog hides its direction and match-case options.
    bool showsDirection = true;
    bool showsMatchCase = true;
};

// Which view of the frame has the focus.
enum class MapActiveView { None, Tree, List, Diagram };

class CMapWindow {
  public:
    // Messages (a message box with an OK button in a window) go to the reporter.
    using Reporter = std::function<void(const std::string &message)>;

    CMapWindow(MapVariant variant, CSymbolView &list, Reporter reporter)
        : variant_(variant), list_(list), report_(std::move(reporter)) {}
    virtual ~CMapWindow() = default;

    // Searches the symbol list for the text of the search bar and selects the first match; from the
    // start, or from the current item. "Symbol not found" when nothing matches.
    void Find(bool fromStart);
    // Enter in the search field, and an entry chosen from its list.
    void OnSearchEnter();
    void OnSearchAccept(std::size_t index);

    // The find dialog: opened by "Find...", closed by the user, and its find-next request.
    void OpenFindDialog();
    void OnFindDialogClosed() { findDialog.reset(); }
    void OnFindDialogNext(const std::string &text, bool down, bool wholeWord, bool matchCase);

    std::string statusText;
    CSearchCombo search;
    std::optional<MapFindDialog> findDialog;
    bool findDown = true;
    bool findWholeWord = false;
    bool findMatchCase = false;
    MapActiveView activeView = MapActiveView::None;
    // Set by a window: a find dialog's new text goes through the search field as a typed Enter
    // (which records it and finds from the start) instead of at once.
    std::function<void(const std::string &text)> enterThroughField;

    CSymbolView &List() const { return list_; }

  private:
    // The item the search ends at, or -1.
    long Search(const std::string &text, bool fromStart) const;

    MapVariant variant_;
    CSymbolView &list_;
    Reporter report_;
};
