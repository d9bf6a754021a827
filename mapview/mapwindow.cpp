/*
 * Connects the map models to real windows: a tree control, a symbol list control, a search bar and
 * the frame that holds them. The tree and list controls register with their views, which call them
 * to change what is shown, while the user's actions come back as notices through OnNotify. The
 * frame's Create builds the windows and has to run before the frame can route anything; afterwards
 * Dispatch handles window messages, PreTranslate takes keys beforehand, and RouteCommand offers
 * commands to view, frame and document in turn. Two static registries map window handles back to
 * frames for the static procedures.
 */
#include "mapview/mapwindow.h"

#include <algorithm>
#include <optional>

#include "mapview/mapresources.h"

using namespace wsys;

namespace {

constexpr int kStatusHeight = 22;
constexpr int kComboWidth = 100, kSearchDropHeight = 100, kComboTop = 3, kGapWidth = 12;

// The 10 by 10 rectangle is only a placeholder; for the search bar and the status bar, Layout sets
// the real place.
Handle MakeChild(Handle parent, WindowClass windowClass, int id, std::uint32_t style) {
    WindowSpec spec;
    spec.windowClass = windowClass;
    spec.parent = parent;
    spec.id = id;
    spec.rect = RectXYWH(0, 0, 10, 10);
    spec.style = kStyleVisible | style;
    return CreateWindow(spec);
}

// Holds plain pointers and owns no frame: Create enters a frame and its destructor takes it out,
// so an entry never outlives its frame.
std::unordered_map<Handle, MapFrameWindow *> &FramesByHandle() {
    static std::unordered_map<Handle, MapFrameWindow *> frames;
    return frames;
}

std::vector<MapFrameWindow *> &FrameList() {
    static std::vector<MapFrameWindow *> frames;
    return frames;
}

// Gathers commands from all levels in the order they first appear. A command that stands in
// several menus is kept once, so UpdateCommandStates asks about it once per pass.
void CollectCommands(const std::vector<MapMenuItem> &items, std::vector<int> &commands) {
    for (const MapMenuItem &item : items) {
        if (item.IsPopup())
            CollectCommands(item.items, commands);
        else if (!item.IsSeparator() && std::find(commands.begin(), commands.end(), item.command) == commands.end())
            commands.push_back(item.command);
    }
}

} // namespace

// ---- MapTreeControl ----

MapTreeControl::MapTreeControl(CMapView &view, Handle parent, int id) : view_(view) {
    tree_ = MakeChild(parent, WindowClass::kTreeView, id,
                      kStyleTabStop | kStyleBorder | kTreeHasButtons | kTreeHasLines | kTreeLinesAtRoot |
                          kTreeShowSelectionAlways | kTreeInfoTips);
    SetFont(tree_, StockLabelFont(), false);
    images_ = ImageListCreate(MapBitmap(kBitmapTree), 16, kMapTransparent);
    TreeSetImageList(tree_, images_);
    // Registering comes before the catching up below, which replays through the observer methods
    // what the view would have announced had the control been there from the start.
    view_.SetObserver(this);
    // Whatever the view holds already (it may have had its first update).
    if (CMapView::Item *root = view_.RootItem()) {
        RootInserted(root);
        // A dummy as first child means the root has not been filled yet; it then stays closed,
        // with its button, until the user opens it.
        if (!root->children.empty() && !root->children.front()->IsDummy())
            ChildrenReplaced(root, true);
        if (view_.SelectedItem())
            Selected(view_.SelectedItem());
    }
}

// The view lets go of the observer first, so that it cannot call a control that is being torn
// down. The window may already be gone, hence the IsWindow test, and the image list goes last
// because the tree uses it.
MapTreeControl::~MapTreeControl() {
    view_.SetObserver(nullptr);
    if (IsWindow(tree_))
        DestroyWindow(tree_);
    ImageListDestroy(images_);
}

TreeItem MapTreeControl::Insert(CMapView::Item *item, TreeItem parent) {
    TreeItemSpec spec;
    spec.text = item->entry && item->entry->GetName() ? item->entry->GetName() : "";
    spec.image = 0;
    spec.selectedImage = 1;
    spec.data = reinterpret_cast<Word>(item->entry);
    spec.hasChildren = !item->children.empty(); // its dummy child: the button shows
    TreeItem handle = TreeInsertItem(tree_, parent, kTreeLast, spec);
    // The link is kept both ways, shownAs from item to handle and items_ from handle to item.
    // ChildrenReplaced and Selected trust a handle only when both agree.
    item->shownAs = handle;
    items_[handle] = item;
    return handle;
}

// Drops the map entries of everything below the item but not the item's own. It walks the
// control's nodes, so it has to run before they are deleted.
void MapTreeControl::Forget(TreeItem item) {
    for (TreeItem child = TreeChild(tree_, item); child; child = TreeNextSibling(tree_, child)) {
        Forget(child);
        items_.erase(child);
    }
}

CMapView::Item *MapTreeControl::ItemOf(TreeItem handle) const {
    auto found = items_.find(handle);
    return found == items_.end() ? nullptr : found->second;
}

void MapTreeControl::ItemsDeleting() {
    // The map is emptied first, so a notice that came while the control empties would find no item
    // instead of one about to be deleted.
    items_.clear();
    TreeDeleteAll(tree_);
}

void MapTreeControl::RootInserted(CMapView::Item *root) { Insert(root, 0); }

void MapTreeControl::ChildrenReplaced(CMapView::Item *item, bool expanded) {
    TreeItem handle = item->shownAs;
    // An item that was never inserted, or whose handle now belongs to another item, is not on show
    // and there is nothing to update.
    if (!handle || ItemOf(handle) != item)
        return;
    Forget(handle);
    TreeDeleteChildren(tree_, handle);
    if (!expanded)
        return;
    // Dummies exist only in the view, to make the button appear; as rows they would show up as
    // bogus children.
    for (auto &child : item->children)
        if (!child->IsDummy())
            Insert(child.get(), handle);
    // Expanded by the view itself (the rebuild opens the root): the control follows.
    if (!expanding_)
        TreeExpand(tree_, handle, true);
}

void MapTreeControl::Selected(CMapView::Item *item) {
    // An item that is not on show, or none at all, gives handle 0 and so clears the selection.
    TreeItem handle = item && ItemOf(item->shownAs) == item ? item->shownAs : 0;
    TreeSelectItem(tree_, handle);
}

// Returns false only for notices of other windows, so that the caller can offer them elsewhere;
// every notice from this tree counts as handled, even one that needs no action.
bool MapTreeControl::OnNotify(NotifyData &notice, Word &answer) {
    if (notice.from != tree_)
        return false;
    answer = 0;
    switch (notice.code) {
    case kNotifyTreeExpanding:
        // Opening an item whose children are not inserted yet: the view fills it (or inserts nothing,
        // and the control takes its button away).
        if (notice.other == 1 && !TreeChild(tree_, notice.item))
            if (CMapView::Item *item = ItemOf(notice.item)) {
                // A ChildrenReplaced call that comes while the view fills the item must not call
                // TreeExpand, since the control is already in the middle of expanding it. The flag
                // tells it so.
                expanding_ = true;
                view_.Expand(item);
                expanding_ = false;
            }
        return true;
    case kNotifyTreeExpanded:
        if (notice.other == 0)
            if (CMapView::Item *item = ItemOf(notice.item))
                view_.Collapse(item);
        return true;
    case kNotifyTreeSelChanged:
        // The program's own changes come from the view; only the user's go back to it.
        if (notice.cause != kCauseProgram)
            view_.Select(ItemOf(notice.item));
        return true;
    default:
        return true;
    }
}

// ---- SymbolListControl ----

SymbolListControl::SymbolListControl(CSymbolView &view, Handle parent, int id) : view_(view) {
    // The viewer's list keeps its rows in the view and knows only their number (owner data); the
    // other variant inserts a row for each symbol. Reload tells the two apart by this style, so it
    // must be set at creation.
    bool viewer = view_.Variant() == MapVariant::Viewer;
    list_ = MakeChild(parent, WindowClass::kReportList, id,
                      kStyleTabStop | kStyleBorder | kStyleShowSelectionAlways | (viewer ? kStyleOwnerData : 0));
    SetFont(list_, StockLabelFont(), false);
    int index = 0;
    for (const SymbolColumn &column : view_.Columns())
        ReportInsertColumn(list_, index++, column.heading, column.rightAligned ? ColumnAlign::kRight : ColumnAlign::kLeft,
                           column.width);
    // The columns have to be in place before Reload, which reads their count to prepare the cells
    // of each row.
    view_.SetControl(this);
    Reload();
}

SymbolListControl::~SymbolListControl() {
    view_.SetControl(nullptr);
    if (IsWindow(list_))
        DestroyWindow(list_);
}

// Brings the rows in line with the view after its contents or order changed. Neither mode copies
// texts: the cells ask for them through kNotifyGetItemText when they are needed.
void SymbolListControl::Reload() {
    if (GetStyle(list_) & kStyleOwnerData) {
        ReportSelect(list_, -1, false);
        // The control counts rows in an int, so a larger count is cut: 3,000,000,000 symbols would
        // show as 2,147,483,647 rows instead of turning negative.
        ReportSetItemCount(list_, static_cast<int>(std::min<std::size_t>(view_.Count(), 0x7FFFFFFF)));
        return;
    }
    ReportDeleteAll(list_);
    int columns = ReportColumnCount(list_);
    for (std::size_t i = 0; i < view_.Count(); ++i) {
        int item = ReportInsertItem(list_, -1, reinterpret_cast<Word>(view_.ItemEntry(i)));
        for (int column = 0; column < columns; ++column)
            ReportSetItemText(list_, item, column, kReportTextOnDemand);
    }
}

void SymbolListControl::Select(std::size_t index, bool only) {
    // Row -1 stands for all rows. With `only` the old selection goes even when the index is out of
    // range, and then nothing is selected.
    if (only)
        ReportSelect(list_, -1, false);
    if (index < view_.Count())
        ReportSelect(list_, static_cast<int>(index), true);
}

// Indexes past the end of the view are dropped, and the rest goes to the control in a single call.
void SymbolListControl::SelectItems(const std::vector<std::size_t> &items) {
    std::vector<int> rows;
    rows.reserve(items.size());
    for (std::size_t index : items)
        if (index < view_.Count())
            rows.push_back(static_cast<int>(index));
    ReportSelectItems(list_, rows);
}

void SymbolListControl::ClearSelection() { ReportSelect(list_, -1, false); }

bool SymbolListControl::IsSelected(std::size_t index) const { return ReportIsSelected(list_, static_cast<int>(index)); }

long SymbolListControl::NextSelected(long after) const { return ReportNextSelected(list_, static_cast<int>(after)); }

// Gives the list a focused row when the keyboard reaches it: the first selected one, or row 0
// without a selection. A row that already has the focus keeps it, and an empty list has none to
// give.
void SymbolListControl::OnKeysArrived() {
    if (ReportFocus(list_) >= 0 || view_.Count() == 0)
        return;
    long first = NextSelected(-1);
    ReportSetFocus(list_, first >= 0 ? static_cast<int>(first) : 0);
}

// Moves the keyboard focus to the list as well as scrolling. The index is not checked here, so it
// must be below the view's count.
void SymbolListControl::Reveal(std::size_t index) {
    ReportEnsureVisible(list_, static_cast<int>(index));
    ReportSetFocus(list_, static_cast<int>(index));
    SetFocus(list_);
}

bool SymbolListControl::OnNotify(NotifyData &notice, Word &answer) {
    if (notice.from != list_)
        return false;
    answer = 0;
    // The range test comes before ItemText, because a row number from the control may no longer
    // exist in the view.
    if (notice.code == kNotifyGetItemText && notice.item >= 0 && static_cast<std::size_t>(notice.item) < view_.Count())
        notice.text = view_.ItemText(static_cast<std::size_t>(notice.item), notice.column);
    else if (notice.code == kNotifyColumnClick) {
        // Sorting the viewer's list (all of a map's symbols) takes a while.
        std::optional<Cursor> previous;
        // The old cursor is kept only for the viewer; for the other variant `previous` stays empty
        // and the cursor is left alone.
        if (view_.Variant() == MapVariant::Viewer)
            previous = SetCursor(Cursor::kWait);
        view_.OnHeaderClick(notice.column);
        if (previous)
            SetCursor(*previous);
    }
    return true;
}

// ---- CSearchBar ----

CSearchBar::CSearchBar(Handle frame, int programCommand, const std::function<std::string(int)> &text) {
    bar_ = MakeChild(frame, WindowClass::kToolBar, kToolBarSearch, 0);
    images_ = ImageListCreate(MapBitmap(kBitmapSearchBar), 16, kMapTransparent);
    ToolBarSetImageList(bar_, images_);
    // A toolbar cannot hold a combo box as an item, so a separator of the combo's width keeps its
    // place. It must be added first, because its rectangle is read below as item 0.
    ToolBarAddSeparator(bar_, kComboWidth, kCommandSearchCombo);
    ToolBarAddSeparator(bar_, kGapWidth, 0);
    ToolBarAddButton(bar_, kCommandFindNext, SearchBarImage(kCommandFindNext));
    ToolBarAddButton(bar_, programCommand, SearchBarImage(programCommand));
    commands_ = {kCommandFindNext, programCommand};
    for (int command : commands_)
        ToolBarSetText(bar_, command, text(command));
    Rect slot = ToolBarItemRect(bar_, 0);
    WindowSpec spec;
    spec.windowClass = WindowClass::kComboBox;
    spec.parent = bar_;
    spec.id = kCommandSearchCombo;
    // The height covers the drop-down list too: the box starts at 3 and the rectangle ends at 103.
    spec.rect = {slot.left, kComboTop, slot.right, kComboTop + kSearchDropHeight};
    spec.style = kStyleVisible | kStyleTabStop;
    combo_ = CreateWindow(spec);
    font_ = CreateFont(MapString(kStringFontFace), -12, true);
    if (font_)
        SetFont(combo_, font_, false);
}

// The window goes before the image list and the font that it and its combo use.
CSearchBar::~CSearchBar() {
    if (IsWindow(bar_))
        DestroyWindow(bar_);
    ImageListDestroy(images_);
    DeleteFont(font_);
}

void CSearchBar::ShowHistory(const CSearchCombo &history) {
    // Clearing the list may take the field's text with it, so the text is saved first and put back
    // when no history entry is selected. With a selected entry the field shows that entry instead.
    std::string edit = GetText(combo_);
    ListClear(combo_);
    for (const std::string &text : history.Texts())
        ListAddItem(combo_, text);
    if (history.Selected() >= 0)
        ComboSetCurrent(combo_, static_cast<int>(history.Selected()));
    else
        SetText(combo_, edit);
}

// ---- MapFrameWindow ----

MapFrameWindow::MapFrameWindow(CMapDoc &document, CMapWindow &model, MapMenu menuBar, MapMenu contextMenu,
                               int programCommand, std::string boxTitle, std::map<int, std::string> strings)
    : document_(document), model_(model), menuData_(std::move(menuBar)), contextData_(std::move(contextMenu)),
      programCommand_(programCommand), boxTitle_(std::move(boxTitle)), strings_(std::move(strings)) {}

// The strings given to this frame win over the shared table, so a program can reword a command
// without changing MapString.
std::string MapFrameWindow::Text(int id) const {
    auto found = strings_.find(id);
    return found == strings_.end() ? MapString(id) : found->second;
}

std::string MapFrameWindow::Prompt(int id) const {
    std::string text = Text(id);
    return text.substr(0, text.find('\n'));
}

// Leaving the registries comes first: messages sent while the windows are destroyed then find no
// frame and get default handling instead of reaching a half-destroyed object. The model's callback
// holds `this` and must be cleared as well, since the model is only referenced here and may live
// on.
MapFrameWindow::~MapFrameWindow() {
    std::erase(FrameList(), this);
    FramesByHandle().erase(top_);
    model_.enterThroughField = nullptr;
    if (findDialog_ && IsWindow(findDialog_))
        DestroyWindow(findDialog_);
    searchBar_.reset();
    if (IsWindow(top_))
        DestroyWindow(top_);
    if (contextMenu_ && IsMenu(contextMenu_))
        DestroyMenu(contextMenu_);
}

MapFrameWindow *MapFrameWindow::FromHandle(Handle window) {
    auto found = FramesByHandle().find(window);
    return found == FramesByHandle().end() ? nullptr : found->second;
}

const std::vector<MapFrameWindow *> &MapFrameWindow::Frames() { return FrameList(); }

void MapFrameWindow::Create(const std::string &title) {
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.text = title;
    spec.rect = RectXYWH(0, 0, 560, 380);
    spec.placeBySystem = true;
    top_ = CreateWindow(spec);
    if (!top_)
        return;
    // The frame is registered before its procedure is set, because Procedure finds the frame
    // through this map. Messages sent during CreateWindow itself do not reach the frame.
    FramesByHandle()[top_] = this;
    FrameList().push_back(this);
    SetProcedure(top_, Procedure);
    menuBar_ = CreateMapMenu(menuData_, false);
    SetWindowMenu(top_, menuBar_);
    contextMenu_ = CreateMapMenu(contextData_, true);
    client_ = CreateClient(top_);
    searchBar_ = std::make_unique<CSearchBar>(top_, programCommand_, [this](int id) { return Text(id); });
    // The old procedure is kept so that BarProcedure can pass on whatever it does not handle
    // itself.
    barPrevious_ = SetProcedure(searchBar_->Bar(), BarProcedure);
    status_ = MakeChild(top_, WindowClass::kStatusBar, 0xE801, 0);
    SetFont(status_, StockLabelFont(), false);
    StatusSetParts(status_, {-1});
    ShowPane(MapString(kStringReady));
    // Collects what UpdateCommandStates has to watch: both menus and the bar's buttons, each
    // command once.
    CollectCommands(menuData_.items, commands_);
    CollectCommands(contextData_.items, commands_);
    for (int command : searchBar_->Commands())
        if (std::find(commands_.begin(), commands_.end(), command) == commands_.end())
            commands_.push_back(command);
    // A find dialog with a new text enters it through the search field, as if typed there.
    model_.enterThroughField = [this](const std::string &text) {
        // The key is posted rather than the search called, so that it arrives as a message that
        // PreTranslate recognises as Enter in this field. OnSearchEnter then records the text and
        // searches.
        SetText(searchBar_->Combo(), text);
        if (Handle edit = searchBar_->Edit())
            PostMessage(edit, kMsgKeyDown, kKeyEnter, 0);
    };
    // Size messages that came before the search bar existed were ignored by Layout, so the first
    // arrangement is made here.
    Layout();
    HoldLeastSize();
}

namespace {

// The least size of a pane: a splitter's, each of its rows and columns as high and wide as the least
// pane the splitter keeps or the pane in it needs, with the bars between; 1 for any other window.
Point PaneLeast(Handle pane) {
    if (!pane || GetClass(pane) != WindowClass::kSplitter)
        return {1, 1};
    std::vector<int> widths, heights;
    // A missing pane ends a row, and a missing first column ends the rows. A column becomes as
    // wide as its neediest pane in any row, and a row as high as its neediest pane in any column.
    for (int row = 0; SplitterPane(pane, row, 0); ++row)
        for (int column = 0; Handle inner = SplitterPane(pane, row, column); ++column) {
            const Point need = PaneLeast(inner);
            if (widths.size() <= static_cast<std::size_t>(column))
                widths.resize(static_cast<std::size_t>(column) + 1, kSplitterMinimumPane);
            if (heights.size() <= static_cast<std::size_t>(row))
                heights.resize(static_cast<std::size_t>(row) + 1, kSplitterMinimumPane);
            widths[static_cast<std::size_t>(column)] = std::max(widths[static_cast<std::size_t>(column)], need.x);
            heights[static_cast<std::size_t>(row)] = std::max(heights[static_cast<std::size_t>(row)], need.y);
        }
    auto total = [](const std::vector<int> &sizes) {
        int sum = 0;
        for (int size : sizes)
            sum += size;
        // Bars lie only between panes, one fewer than there are panes. If the least pane were 30
        // and a bar 5, three columns would need 3 * 30 + 2 * 5 = 100.
        return sizes.empty() ? 1 : sum + kSplitterBarWidth * static_cast<int>(sizes.size() - 1);
    };
    return {total(widths), total(heights)};
}

} // namespace

// The limit is worked out from the panes and buttons present at the call, so it has to be called
// again after either change.
void MapFrameWindow::HoldLeastSize() {
    if (!top_ || !searchBar_)
        return;
    // As wide as the search bar's items and the panes need; as high as the bars and the panes.
    const Handle bar = searchBar_->Bar();
    const int items = ToolBarButtonCount(bar);
    const Point panes = PaneLeast(client_);
    // The right edge of the last item takes in everything before it, the combo's slot included.
    const int width = std::max(items > 0 ? ToolBarItemRect(bar, items - 1).right : 1, panes.x);
    const int height = ToolBarHeight(bar) + kStatusHeight + panes.y;
    SetMinimumClientSize(top_, width, height);
}

// The search bar sits on top, the status bar at the bottom, and the client gets the rest. With a
// client area 380 high and a bar of 30 it starts at 30 and is 380 - 30 - 22 = 328 high; a window
// too low for both bars gives it height 0, not a negative one.
void MapFrameWindow::Layout() {
    if (!top_ || !searchBar_)
        return;
    Rect client = GetClientRect(top_);
    int barHeight = ToolBarHeight(searchBar_->Bar());
    MoveWindow(searchBar_->Bar(), 0, 0, client.Width(), barHeight);
    MoveWindow(status_, 0, client.Height() - kStatusHeight, client.Width(), kStatusHeight);
    if (client_)
        MoveWindow(client_, 0, barHeight, client.Width(), std::max(0, client.Height() - barHeight - kStatusHeight));
}

// Changes only what the pane shows. Prompts use it, so the lasting text in the model survives them
// and can be shown again.
void MapFrameWindow::ShowPane(const std::string &text) {
    if (status_)
        StatusSetText(status_, 0, text);
}

void MapFrameWindow::SetStatusText(const std::string &text) {
    model_.statusText = text;
    // From now on the model's text comes back after a prompt, even if it is empty; until the first
    // call "Ready" does.
    statusSet_ = true;
    ShowPane(text);
}

void MapFrameWindow::Report(const std::string &message) {
    MessageBox(top_, message, boxTitle_, BoxButtons::kOk, BoxIcon::kExclamation, false);
}

void MapFrameWindow::UpdateCommandStates() {
    if (!top_)
        return;
    for (int command : commands_) {
        bool enabled = IsCommandEnabled(command);
        // Only changes reach the controls: each change repaints, and a repaint wakes the loop, whose
        // idle pass comes back here.
        auto [shown, first] = shownStates_.try_emplace(command, enabled);
        if (!first && shown->second == enabled)
            continue;
        shown->second = enabled;
        EnableMenuItem(menuBar_, command, enabled);
        EnableMenuItem(contextMenu_, command, enabled);
        ToolBarEnable(searchBar_->Bar(), command, enabled);
    }
}

// For commands that come up after Create, such as those of a menu changed later. Without an entry
// here a command's enabled state would never be refreshed.
void MapFrameWindow::TrackCommand(int command) {
    if (std::find(commands_.begin(), commands_.end(), command) == commands_.end())
        commands_.push_back(command);
}

// Every command of the frame passes here: a command that ends with an exception (a file that cannot
// be read or written) is reported over the frame, and the program goes on.
void MapFrameWindow::RouteCommand(int command) {
    try {
        // The first taker ends the route: the active view, then the frame, then the document,
        // which is also told which view was active.
        MapDocView *active = ActiveView();
        if (active && active->HandleCommand(command))
            return;
        if (OnFrameCommand(command))
            return;
        document_.OfferCommand(active, command);
    } catch (const std::exception &e) {
        Report(e.what());
    }
}

void MapFrameWindow::OpenFindDialog() {
    if (findDialog_ && IsWindow(findDialog_))
        return;
    // The window may have gone without a closing request, so the model's old dialog state is
    // dropped before a new one is made.
    model_.OnFindDialogClosed();
    model_.search.editText = GetText(searchBar_->Combo()); // the viewer's dialog starts with it
    model_.OpenFindDialog();
    const MapFindDialog &dialog = *model_.findDialog;
    FindRequest request;
    request.owner = top_;
    request.text = dialog.text;
    request.flags = (dialog.down ? kFindDown : 0) | (dialog.wholeWord ? kFindWholeWord : 0) |
                    (dialog.matchCase ? kFindMatchCase : 0);
    request.hide = (dialog.showsDirection ? 0 : kFindHideDirection) | (dialog.showsMatchCase ? 0 : kFindHideMatchCase);
    findDialog_ = CreateFindDialog(request);
    // Without a window no closing request will ever come, so the model must not go on believing
    // that a dialog is open.
    if (!findDialog_)
        model_.OnFindDialogClosed();
}

void MapFrameWindow::OnFindRequest(const FindRequest &request) {
    if (request.reason == FindReason::kClosing) {
        findDialog_ = 0;
        model_.OnFindDialogClosed();
        return;
    }
    // The model keeps its own copy of the field's text, which is brought up to date before a
    // search can use it.
    model_.search.editText = GetText(searchBar_->Combo());
    model_.OnFindDialogNext(request.text, request.flags & kFindDown, request.flags & kFindWholeWord,
                            request.flags & kFindMatchCase);
}

// The order matters: the model takes the typed text, searches and updates its history, and only
// then is the combo refilled from that history.
void MapFrameWindow::OnSearchEnter() {
    model_.search.editText = GetText(searchBar_->Combo());
    model_.OnSearchEnter();
    searchBar_->ShowHistory(model_.search);
}

// Climbs from the focused window through its parents, so focus in the combo's edit field counts as
// focus in the combo. Gives 0 when no pane holds it.
Handle MapFrameWindow::FocusedPane() const {
    std::vector<Handle> panes = KeyPanes();
    for (Handle h = GetFocus(); h; h = GetParent(h))
        if (std::find(panes.begin(), panes.end(), h) != panes.end())
            return h;
    return 0;
}

bool MapFrameWindow::MovePaneFocus(bool forward) {
    std::vector<Handle> panes = KeyPanes();
    int n = static_cast<int>(panes.size());
    if (n == 0)
        return false;
    auto at = std::find(panes.begin(), panes.end(), FocusedPane());
    // From none: the first pane forward, the last backward.
    int from = at == panes.end() ? (forward ? n - 1 : 0) : static_cast<int>(at - panes.begin());
    for (int k = 1; k <= n; ++k) {
        // Going back adds n - k, which keeps the sum from turning negative. With four panes, one
        // step back from pane 2 is (2 + 3) % 4 = 1; from none, forward gives (3 + 1) % 4 = 0 and
        // backward (0 + 3) % 4 = 3. The last round, k = n, comes back to the starting pane.
        Handle pane = panes[static_cast<std::size_t>((from + (forward ? k : n - k)) % n)];
        if (!IsVisible(pane) || !IsEnabled(pane))
            continue; // a hidden row of the splitter
        // The search combo takes the keys in its field, its text selected so that typing replaces it.
        Handle edit = pane == searchBar_->Combo() ? searchBar_->Edit() : 0;
        FocusAsTab(edit ? edit : pane);
        OnPaneFocused(pane);
        return true;
    }
    // No pane could take the focus, yet the key still counts as used; only a frame without panes
    // lets it go on.
    return true;
}

namespace {

std::unordered_map<Handle, Procedure> &FramedPanes() {
    static std::unordered_map<Handle, Procedure> panes;
    return panes;
}

Word FramedPaneProcedure(Handle h, MessageType type, Word w, Word l) {
    // The previous procedure is read before a destroy message erases the entry, so that it still
    // gets that message.
    auto found = FramedPanes().find(h);
    Procedure previous = found == FramedPanes().end() ? nullptr : found->second;
    if (type == kMsgDestroy)
        FramedPanes().erase(h);
    Word result = CallProcedure(previous, h, type, w, l);
    // The frame is drawn after the pane's own painting, which would otherwise cover it. It lies 2
    // pixels inside each edge, hence 4 off the width and the height.
    if (type == kMsgPaint && GetFocus() == h) {
        auto &canvas = *reinterpret_cast<Canvas *>(w);
        Rect r = GetWindowRect(h);
        canvas.SetPen(Rgb(0, 0, 0), 1, PenStyle::kDotted);
        canvas.FrameRect(RectXYWH(2, 2, r.Width() - 4, r.Height() - 4));
        canvas.ResetPen();
    }
    // Repaints on both changes, so the dotted frame appears with the focus and vanishes with it.
    if (type == kMsgSetFocus || type == kMsgKillFocus)
        Invalidate(h);
    return result;
}

} // namespace

void MapFrameWindow::FrameWhileFocused(Handle pane) {
    // Hooking a pane twice would record this procedure as its own predecessor, and every message
    // would then call itself without end.
    if (!pane || FramedPanes().count(pane))
        return;
    FramedPanes()[pane] = SetProcedure(pane, FramedPaneProcedure);
}

// Sees key presses before normal dispatch; true means that the key is used up and must not be
// dispatched again.
bool MapFrameWindow::PreTranslate(const WindowMessage &message) {
    if (!top_ || message.type != kMsgKeyDown)
        return false;
    Handle edit = searchBar_->Edit();
    if (edit && message.window == edit && message.w == kKeyEnter) {
        OnSearchEnter();
        return true;
    }
    // Tab and F6 go round the panes of this frame (Ctrl+Tab and Alt+Tab are not theirs).
    bool tab = message.w == kKeyTab && !(message.l & (kModControl | kModAlt));
    bool f6 = message.w == kKeyF1 + 5 && !(message.l & (kModControl | kModAlt));
    if (tab || f6) {
        // Only keys of windows inside this frame move its focus, so the top of the message's
        // parent chain has to be this frame. Shift reverses the direction.
        Handle top = message.window;
        while (GetParent(top))
            top = GetParent(top);
        if (top == top_ && MovePaneFocus(!(message.l & kModShift)))
            return true;
    }
    // The find dialog's keys go to the layer's dialog keys here, once.
    if (findDialog_ && IsWindow(findDialog_)) {
        for (Handle h = message.window; h; h = GetParent(h))
            if (h == findDialog_) {
                TranslateAndDispatch(message);
                return true;
            }
    }
    return false;
}

// Static, as the window layer calls it with a bare handle; the registry leads back to the object.
// A handle without a frame gets default handling.
Word MapFrameWindow::Procedure(Handle h, MessageType type, Word w, Word l) {
    MapFrameWindow *frame = FromHandle(h);
    if (!frame)
        return DefaultProcedure(h, type, w, l);
    return frame->Dispatch(type, w, l);
}

Word MapFrameWindow::BarProcedure(Handle h, MessageType type, Word w, Word l) {
    // The combo's notices go on to the frame, which owns the search.
    Handle top = GetParent(h);
    MapFrameWindow *frame = FromHandle(top);
    // A nonzero l marks a notice from a control inside the bar. All of these stop here, but only
    // the end of a choice in the combo does something.
    if (frame && type == kMsgCommand && l != 0) {
        if (HighUnsigned(w) == kNotifySelectionEnded && LowUnsigned(w) == kCommandSearchCombo) {
            int index = ComboCurrent(frame->searchBar_->Combo());
            if (index >= 0) {
                // The index fits the model's history because ShowHistory fills the combo in that
                // same order. The refill follows, since accepting an entry may change the history.
                frame->model_.OnSearchAccept(static_cast<std::size_t>(index));
                frame->searchBar_->ShowHistory(frame->model_.search);
            }
        }
        return 0;
    }
    wsys::Procedure previous = frame ? frame->barPrevious_ : nullptr;
    return previous ? CallProcedure(previous, h, type, w, l) : DefaultProcedure(h, type, w, l);
}

Word MapFrameWindow::Dispatch(MessageType type, Word w, Word l) {
    // The number of the find message comes from a call and is no constant, so it cannot be a case
    // label below.
    if (type == FindMessage()) {
        OnFindRequest(*reinterpret_cast<FindRequest *>(l));
        return 0;
    }
    switch (type) {
    case kMsgSize:
        Layout();
        return 0;
    case kMsgClose:
        // Default handling is skipped, so whether the window really closes is up to
        // OnCloseRequest.
        OnCloseRequest();
        return 0;
    case kMsgSysCommand:
        if (w == kSysClose) {
            OnCloseRequest();
            return 0;
        }
        break;
    case kMsgCommand:
        // Menu choices come with l 0 and the bar's buttons with the bar's handle; commands from
        // any other control get default handling.
        if (l == 0 || static_cast<wsys::Handle>(l) == searchBar_->Bar()) {
            RouteCommand(LowUnsigned(w));
            return 0;
        }
        break;
    case kMsgContextMenu: {
        // The states are refreshed before the menu shows, so it does not open with stale ones.
        UpdateCommandStates();
        Point at{LowHalf(l), HighHalf(l)};
        TrackPopupMenu(contextMenu_, at, top_);
        return 0;
    }
    case kMsgMenuSelect: {
        int flags = HighUnsigned(w);
        if (flags & kMenuSelectPopup) {
            // OnMenuPopup goes first, so a command that it tracks gets its state in the same pass.
            OnMenuPopup();
            UpdateCommandStates();
        }
        else if (flags & kMenuSelectNone)
            ShowPane(statusSet_ ? model_.statusText : MapString(kStringReady));
        else
            ShowPane(Prompt(LowUnsigned(w)));
        return 0;
    }
    case kMsgMenuClosed:
        ShowPane(statusSet_ ? model_.statusText : MapString(kStringReady));
        return 0;
    case kMsgNotify: {
        auto &notice = *reinterpret_cast<NotifyData *>(l);
        if (notice.code == kNotifyToolHot) {
            // Item 0 means that no button is hot any more, so the lasting text returns.
            ShowPane(notice.item ? ToolBarPrompt(searchBar_->Bar(), static_cast<int>(notice.item))
                                 : (statusSet_ ? model_.statusText : MapString(kStringReady)));
            return 0;
        }
        // Stays 0 unless the handler sets it, and becomes the result that the notifying control
        // receives.
        Word answer = 0;
        OnClientNotify(notice, answer);
        return answer;
    }
    default:
        break;
    }
    return DefaultProcedure(top_, type, w, l);
}
