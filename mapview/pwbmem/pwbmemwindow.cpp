// The viewer's frame on the window layer.
#include "mapview/pwbmem/pwbmemwindow.h"

#include <algorithm>
#include <filesystem>

using namespace wsys;

namespace {

constexpr int kOuterSplitterId = 0xE900, kInnerSplitterId = 0xE903;
constexpr int kTreeId = 0xE901, kListId = 0xE902, kDiagramId = 0xE904;
constexpr int kLeftColumnWidth = 192, kTreeIdealHeight = 192;
// The least width and height of a frame restored from the settings.
constexpr int kLeastSide = 100;

// The menu whose entry at `position` is the pop-up holding the command itself.
bool FindPopupHolding(Handle menu, int command, Handle &parent, int &position) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        Handle sub = GetMenuEntry(menu, i).submenu;
        if (!sub)
            continue;
        for (int k = 0; k < GetMenuItemCount(sub); ++k) {
            MenuEntryInfo e = GetMenuEntry(sub, k);
            if (!e.submenu && !e.separator && e.id == command) {
                parent = menu;
                position = i;
                return true;
            }
        }
        if (FindPopupHolding(sub, command, parent, position))
            return true;
    }
    return false;
}

// A menu label shows '&' as "&&" (a single one marks the mnemonic).
std::string MenuText(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += '&';
        out += c;
    }
    return out;
}

} // namespace

MapMenu PwbContextMenu() {
    MapMenu menu;
    menu.resource = 110;
    menu.items = {{"&Properties", kCommandProperties, {}}, {"&Size", kCommandSize, {}}};
    return menu;
}

std::optional<std::string> ChoosePwbMapFile(Handle owner) {
    FileChooser chooser;
    chooser.owner = owner;
    chooser.filters = {{"Map Files (*.map)", "*.map"}, {"All Files (*.*)", "*.*"}};
    chooser.defaultExtension = "map";
    chooser.fileMustExist = true;
    if (!ChooseFile(chooser))
        return std::nullopt;
    return chooser.path;
}

const std::map<int, std::string> &PwbStrings() {
    static const std::map<int, std::string> strings = {
        {100, "PWB Memory"},
        {kCommandScaleFixed, "Show all memory regions with the same length"},
        {kCommandScaleLinear, "Use linear scale to show memory regions"},
        {kCommandScaleLogarithmic, "Use logarithmic scale to show memory regions"},
        {kCommandZoomOut, "Zoom out memory diagram "},
        {kCommandZoomIn, "Zoom in memory diagram"},
        {kCommandPageUp, "Display diagram upper level\nPage up"},
        {kCommandExit, "Exit the application"},
        {40009, "Display the segments"},
        {kCommandOpenFile, "Open a map file"},
        {kCommandProperties, "Open properties window for selected element"},
        {kCommandTreeAndDiagram, "Display both tree and diagram views of the memory"},
        {kCommandOnlyTree, "Display only the tree view of the memory"},
        {kCommandOnlyDiagram, "Display only the diagram view of the memory"},
        {40020, "Find next symbol"},
    };
    return strings;
}

PwbmemWindow::PwbmemWindow(PwbmemApplication &app)
    : MapFrameWindow(app.document, app.frame, app.menu ? *app.menu : MapMenu{}, PwbContextMenu(),
                     kCommandPageUp, kPwbBoxTitle, PwbStrings()),
      app_(app), previousBusy_(app.onBusy) {
    app_.onBusy = [this](bool busy) {
        if (busy)
            PaintPending();
        if (previousBusy_)
            previousBusy_(busy);
    };
    Create(app.title);
    if (!Top())
        return;
    // The stored placement, the user's: its size kept, held only to the screen and to the least size
    // the frame's panes and bars hold (the window layer holds the window manager's frame on the screen
    // when the frame shows); a side upside down or of nothing takes the first start's size.
    const PwbmemApplication::Rect &p = app.placement;
    int width = p.right - p.left, height = p.bottom - p.top;
    width = width <= 0 ? app.kFirstWidth : width;
    height = height <= 0 ? app.kFirstHeight : height;
    if (app.widthToFit)
        width += ListWidthWanting(width, height);
    const Point least = GetMinimumSize(Top());
    const Rect held = HoldToScreen(RectXYWH(p.left, p.top, width, height),
                                   {std::max(least.x, kLeastSide), std::max(least.y, kLeastSide)});
    MoveWindow(Top(), held.left, held.top, held.Width(), held.Height());
    Sync();
}

int PwbmemWindow::ListWidthWanting(int width, int height) {
    MoveWindow(Top(), -1, -1, width, height);
    Sync();
    const Handle list = list_->Window();
    int columns = 0;
    for (int i = 0; i < ReportColumnCount(list); ++i)
        columns += ReportColumnWidth(list, i);
    // The rows beside the list's vertical scroll bar, inside its sunken edge (2 pixels a side).
    const int edges = (GetStyle(list) & kStyleBorder) ? 4 : 0;
    return std::max(0, columns + kScrollBarWidth + edges - GetClientRect(list).Width());
}

PwbmemWindow::~PwbmemWindow() {
    app_.onBusy = std::move(previousBusy_);
    // The controls let go of their views while the windows still exist.
    tree_.reset();
    list_.reset();
    diagram_.reset();
    if (Top() && IsWindow(Top()))
        DestroyWindow(Top());
}

Handle PwbmemWindow::CreateClient(Handle top) {
    outer_ = SplitterCreate(top, 1, 2, kOuterSplitterId, RectXYWH(0, 0, 10, 10));
    inner_ = SplitterCreate(outer_, 2, 1, kInnerSplitterId, RectXYWH(0, 0, 10, 10));
    list_ = std::make_unique<SymbolListControl>(app_.list, top, kListId);
    tree_ = std::make_unique<MapTreeControl>(app_.tree, top, kTreeId);
    diagram_ = std::make_unique<MemoryDiagramWindow>(app_.diagram, top, kDiagramId, [this] { Sync(); });
    SplitterSetPane(outer_, 0, 1, list_->Window());
    SplitterSetPane(outer_, 0, 0, inner_);
    SplitterSetIdealSize(outer_, false, 0, kLeftColumnWidth);
    SplitterSetPane(inner_, 0, 0, tree_->Window());
    SplitterSetPane(inner_, 1, 0, diagram_->Window());
    SplitterSetIdealSize(inner_, true, 0, kTreeIdealHeight);
    FrameWhileFocused(tree_->Window());
    FrameWhileFocused(list_->Window());
    return outer_;
}

std::vector<Handle> PwbmemWindow::KeyPanes() const {
    if (!tree_ || !diagram_ || !list_)
        return {};
    return {tree_->Window(), diagram_->Window(), list_->Window(), SearchBar().Combo()};
}

void PwbmemWindow::OnPaneFocused(Handle pane) {
    if (list_ && pane == list_->Window())
        list_->OnKeysArrived();
}

void PwbmemWindow::FocusTree() {
    if (tree_ && IsVisible(tree_->Window()))
        SetFocus(tree_->Window());
    else if (diagram_)
        SetFocus(diagram_->Window()); // only the diagram is shown
}

void PwbmemWindow::Show() {
    Sync();
    ShowWindow(Top(), Show::kShow);
    // The keys start in the tree.
    FocusTree();
    UpdateCommandStates();
}

void PwbmemWindow::Sync() {
    if (!Top())
        return;
    if (GetText(Top()) != app_.title)
        SetText(Top(), app_.title);
    if (app_.hiddenRow != shownHiddenRow_) {
        if (shownHiddenRow_ >= 0)
            SplitterShowRow(inner_, shownHiddenRow_);
        if (app_.hiddenRow >= 0)
            SplitterHideRow(inner_, app_.hiddenRow);
        shownHiddenRow_ = app_.hiddenRow;
    }
    if (diagram_)
        diagram_->RefreshIfChanged();
}

void PwbmemWindow::PaintPending() {
    if (!Top() || !IsVisible(Top()))
        return;
    // What the window system has sent meanwhile (the exposure of the place a menu or a dialog left)
    // is taken in first, then painted.
    IsMessagePending();
    UpdateWindow(Top());
}

void PwbmemWindow::OnIdle() {
    ActiveView(); // "Properties" and "Size..." follow the view with the focus
    app_.frame.search.editText = GetText(SearchBar().Combo()); // "Find next" follows the field
    UpdateCommandStates();
    Sync();
}

void PwbmemWindow::StorePlacement() {
    Rect r = GetRestoredRect(Top());
    app_.placement = {r.left, r.top, r.right, r.bottom};
}

void PwbmemWindow::UpdateMenuStates() {
    Handle bar = MenuBar();
    if (!bar)
        return;
    ActiveView();
    for (int command : {kCommandOnlyTree, kCommandOnlyDiagram, kCommandTreeAndDiagram})
        CheckMenuItem(bar, command, command == app_.CheckedDisplayCommand());
    for (int command : {kCommandScaleFixed, kCommandScaleLinear, kCommandScaleLogarithmic})
        CheckMenuItem(bar, command, command == app_.CheckedFormatCommand());
    // "&Format" and "&Zoom" themselves.
    for (int command : {kCommandScaleFixed, kCommandZoomIn}) {
        Handle parent = 0;
        int position = -1;
        if (FindPopupHolding(bar, command, parent, position))
            EnableMenuEntryAt(parent, position, app_.DiagramMenusEnabled());
    }
    ShowRecentFiles();
}

// The recent files replace the placeholder of "&File" ("&1 <name>" to "&4 <name>": the file's name
// alone when it lies in the working directory, else its whole path); the placeholder
// stays, greyed, while the list is empty. The list never shrinks, so entries are only added.
void PwbmemWindow::ShowRecentFiles() {
    Handle parent = 0;
    int position = -1;
    if (!FindPopupHolding(MenuBar(), kCommandFirstRecentFile, parent, position))
        return;
    Handle file = GetMenuEntry(parent, position).submenu;
    const std::vector<std::string> &files = app_.RecentFiles();
    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    if (files.empty()) {
        SetMenuItemLabel(file, kCommandFirstRecentFile, "Recent File");
        return;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        int command = kCommandFirstRecentFile + static_cast<int>(i);
        // A long path is cut in its middle, so that the menu stays within a third of the screen.
        std::string label = "&" + std::to_string(i + 1) + " " +
                            MenuText(MiddleEllipsisText(StockLabelFont(), RecentFileLabel(files[i], cwd),
                                                        ScreenSize().x / 3));
        if (!SetMenuItemLabel(file, command, label)) {
            AppendMenuItem(file, command, label);
            TrackCommand(command);
        }
    }
}

bool PwbmemWindow::OnFrameCommand(int command) {
    switch (command) {
    case kCommandExit:
        OnCloseRequest();
        return true;
    case kCommandFind:
        if (app_.IsEnabled(kCommandFind))
            OpenFindDialog();
        return true;
    case kCommandFindNext:
        // The text typed into the search field, entered or not.
        app_.frame.search.editText = GetText(SearchBar().Combo());
        break;
    default:
        break;
    }
    bool opens = command == kCommandOpenFile ||
                 (command >= kCommandFirstRecentFile && command <= kCommandFirstRecentFile + 15);
    bool wasOpen = app_.fileOpen;
    app_.OnCommand(command);
    Sync();
    // A map opened: the keys go to its tree.
    if (opens && !wasOpen && app_.fileOpen)
        FocusTree();
    return true;
}

bool PwbmemWindow::IsCommandEnabled(int command) const { return app_.IsEnabled(command); }

// "&Exit" and the close box: the placement saved, the frame hidden, the file closed, the loop ended.
void PwbmemWindow::OnCloseRequest() {
    StorePlacement();
    ShowWindow(Top(), Show::kHide);
    app_.OnCommand(kCommandExit);
    Sync();
}

bool PwbmemWindow::OnClientNotify(NotifyData &notice, Word &answer) {
    if (tree_ && tree_->OnNotify(notice, answer))
        return true;
    if (list_ && list_->OnNotify(notice, answer)) {
        if (notice.code == kNotifySelectionChanged)
            app_.OnListSelectionChanged();
        return true;
    }
    return false;
}

MapDocView *PwbmemWindow::ActiveView() {
    Handle focus = GetFocus();
    if (tree_ && focus == tree_->Window())
        app_.frame.activeView = MapActiveView::Tree;
    else if (list_ && focus == list_->Window())
        app_.frame.activeView = MapActiveView::List;
    else if (diagram_ && focus == diagram_->Window())
        app_.frame.activeView = MapActiveView::Diagram;
    switch (app_.frame.activeView) {
    case MapActiveView::Tree:
        return &app_.tree;
    case MapActiveView::List:
        return &app_.list;
    case MapActiveView::Diagram:
        return &app_.diagram;
    default:
        return nullptr;
    }
}
