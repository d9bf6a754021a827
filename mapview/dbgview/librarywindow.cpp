// The library's map frame on the window layer: its menus, its client panes and its commands.
#include "mapview/dbgview/dbgview.h"

using namespace wsys;

namespace {

constexpr int kSplitterId = 0xE900;
constexpr int kTreeId = 0xE901, kListId = 0xE902;
constexpr int kTreeIdealWidth = 192;

} // namespace

MapMenu DbgviewMenu(int id) {
    auto item = [](const char *text, int command) { return MapMenuItem{text, command, {}}; };
    MapMenuItem separator;
    MapMenu menu;
    menu.resource = id;
    if (id == 100) {
        // Each entry marks a letter no other entry of its menu marks, as the viewer's menus do: "F&ind"
        // (Alt+I) beside "&File", "&Find..." and "Find &next".
        menu.items = {
            {"&File", 0, {item("&Close", kCommandClose)}},
            {"&Command", 0, {item("&Locate symbol", kCommandLocateSymbol), separator, item("&Set breakpoint", kCommandSetBreakpoint)}},
            {"F&ind", 0, {item("&Find...", kCommandFind), item("Find &next", kCommandFindNext)}},
            {"&Preferences", 0, {item("Save as &Default", kCommandSaveAsDefault)}},
        };
    } else if (id == 110) {
        menu.items = {item("Locate Symbol", kCommandLocateSymbol), item("Add breakpoint", kCommandSetBreakpoint),
                      separator, item("Save as default", kCommandSaveAsDefault)};
    }
    return menu;
}

LibraryMapWindow::LibraryMapWindow(MapWindowFrame &frame)
    : MapFrameWindow(frame.document, frame.frame, DbgviewMenu(100), DbgviewMenu(110), kCommandLocateSymbol, "dbgview"),
      frame_(frame) {
    Create(frame.title);
}

LibraryMapWindow::~LibraryMapWindow() {
    // The controls let go of their views while the windows still exist.
    tree_.reset();
    list_.reset();
}

Handle LibraryMapWindow::CreateClient(Handle top) {
    splitter_ = SplitterCreate(top, 1, 2, kSplitterId, RectXYWH(0, 0, 10, 10));
    list_ = std::make_unique<SymbolListControl>(frame_.list, top, kListId);
    tree_ = std::make_unique<MapTreeControl>(frame_.tree, top, kTreeId);
    SplitterSetPane(splitter_, 0, 1, list_->Window());
    SplitterSetPane(splitter_, 0, 0, tree_->Window());
    SplitterSetIdealSize(splitter_, false, 0, kTreeIdealWidth);
    return splitter_;
}

bool LibraryMapWindow::OnFrameCommand(int command) {
    switch (command) {
    case kCommandClose:
        OnCloseRequest();
        return true;
    case kCommandFind:
        OpenFindDialog();
        return true;
    case kCommandSaveAsDefault:
    case kCommandLocateSymbol:
    case kCommandSetBreakpoint:
    case kCommandFindNext:
        frame_.OnCommand(command);
        return true;
    default:
        return false;
    }
}

bool LibraryMapWindow::IsCommandEnabled(int command) const { return frame_.IsEnabled(command); }

// The frame's command hides it before the host is told.
void LibraryMapWindow::OnCloseRequest() { frame_.OnCommand(kCommandClose); }

bool LibraryMapWindow::OnClientNotify(NotifyData &notice, Word &answer) {
    return (tree_ && tree_->OnNotify(notice, answer)) || (list_ && list_->OnNotify(notice, answer));
}

MapDocView *LibraryMapWindow::ActiveView() {
    Handle focus = GetFocus();
    if (tree_ && focus == tree_->Window())
        frame_.frame.activeView = MapActiveView::Tree;
    else if (list_ && focus == list_->Window())
        frame_.frame.activeView = MapActiveView::List;
    switch (frame_.frame.activeView) {
    case MapActiveView::Tree:
        return &frame_.tree;
    case MapActiveView::List:
        return &frame_.list;
    default:
        return nullptr;
    }
}
