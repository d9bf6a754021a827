/*
 * Lays out the panes of the main window and keeps the right list in step with the left tree. Each
 * LoadInit requests its splitter bar before calling its parent, then restores the bar's position
 * from the preferences and names the panes beside it; the destructors store the position again. A
 * selection in the tree fills the right list at once, while row changes go through one posted
 * event. Showing or hiding the message bar moves the output pane's lower edge.
 */
#include "projectmanager/shell/mainlayout.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"

#include <algorithm>

namespace pwb {

namespace {

// Null when there is no application; reading a displacement then gives 0 and storing one does
// nothing.
kitui::Preferences *Prefs() {
    kitui::Application *app = kitui::Application::Current();
    return app ? &app->Prefs() : nullptr;
}

// A stored splitter displacement (0 when none is stored).
int StoredDisplacement(std::string_view key) {
    kitui::Preferences *prefs = Prefs();
    const int32_t *value = prefs ? prefs->Dict().FindInteger(key) : nullptr;
    return value ? *value : 0;
}

void StoreDisplacement(std::string_view key, const adjusterItem *bar) {
    if (kitui::Preferences *prefs = Prefs(); prefs && bar)
        prefs->Dict().Set(kit::Name(key), kit::ResValue(static_cast<int32_t>(bar->Displacement())));
}

// The bar moved to the stored displacement (a stored 0, or none, leaves the layout as loaded).
void RestoreDisplacement(adjusterItem *bar, std::string_view key, int connection) {
    int stored = StoredDisplacement(key);
    if (!bar || stored == 0)
        return;
    // The displacement is zeroed first, and the move takes the stored value negated: a stored 30
    // becomes MoveBy(-30).
    bar->SetDisplacement(0);
    bar->MoveBy(-stored, connection);
}

// The registered sub-load when the layout used it, else none.
template <class T> T *Loaded(T *item) { return item && item->Host() ? item : nullptr; }

} // namespace

// ---- splitWindow

splitWindow::~splitWindow() { StoreDisplacement("HAdjuster", hBar_); }

void splitWindow::LoadInit(const kit::ResDict &layout) {
    // Requested before the base load, during which the layout takes up registered items. Those
    // left without a host become null below, so later code, the destructor included, needs just a
    // null test.
    hBar_ = RequestSubLoad<adjusterHItem>(kit::Name("HAdjuster"));
    output_ = RequestSubLoad<outputTextItem>(kit::Name("Output"));
    buttonBarWindow::LoadInit(layout);
    hBar_ = Loaded(hBar_);
    output_ = Loaded(output_);
    tree_ = dynamic_cast<pwbTreeView *>(FindItem("Tree"));
    RestoreDisplacement(hBar_, "HAdjuster", 4);
    if (hBar_)
        hBar_->SetPanes(kit::Name("Tree"), kit::Name("Output"));
}

// ---- adjustWindow

adjustWindow::~adjustWindow() { StoreDisplacement("VAdjuster", vBar_); }

void adjustWindow::LoadInit(const kit::ResDict &layout) {
    vBar_ = RequestSubLoad<adjusterVItem>(kit::Name("VAdjuster"));
    splitWindow::LoadInit(layout);
    vBar_ = Loaded(vBar_);
    rightList_ = listRulerItem::CastDown(FindItem("RightList"));
    RestoreDisplacement(vBar_, "VAdjuster", 0);
    if (vBar_)
        vBar_->SetPanes(kit::Name("LeftList"), kit::Name("RightList"));
    // Replaces the Tree and Output panes set by splitWindow::LoadInit, so it must come after the
    // parent's load.
    if (hBar_)
        hBar_->SetPanes(kit::Name("RightList"), kit::Name("Output"));
    if (!IsMessageBarShown())
        SetOutputAttachment(2);
    if (tree_ && rightList_)
        tree_->GetList()->InstallObserver(std::make_unique<rightHtreeObserver>(tree_, rightList_));
}

void adjustWindow::ShowMessageBar() {
    // The base goes first so that the bar can be found in the window by SetOutputAttachment;
    // without an index for it, mode 1 falls back to the window's lower edge.
    splitWindow::ShowMessageBar();
    SetOutputAttachment(1);
}

void adjustWindow::HideMessageBar() {
    splitWindow::HideMessageBar();
    SetOutputAttachment(2);
}

void adjustWindow::SetOutputAttachment(int mode) {
    if (mode != 1 && mode != 2)
        return;
    kitui::Item *output = ItemHost::FindItem(kit::Name("Output"));
    int index = output ? IndexOf(output) : -1;
    if (index < 0)
        return;
    int target = kitui::kNoObject, edge = kitui::kEdgeBottom;
    if (mode == 1 && StatusBar() && IndexOf(StatusBar()) >= 0) {
        target = IndexOf(StatusBar());
        edge = kitui::kEdgeTop;
    }
    kitui::SpringDomain domain = Solution().Edit();
    if (!domain.Object(index))
        return;
    domain.Attach(index, 4, target, edge);
    SetSolution(domain.Compile());
}

void adjustWindow::RestoreRulers() {
    if (rightList_ && rightList_->RulerItem())
        rightList_->RulerItem()->RestoreLengths();
    if (fakeRuler *caption = fakeRuler::CastDown(FindItem("Fake ruler")))
        caption->FitToWidth();
}

void RefreshRightList(listRulerItem &target, kitui::ListView &view) {
    htreeList *left = dynamic_cast<htreeList *>(view.GetList());
    // A list of another type counts as nothing selected, so a non-empty selection proves that left
    // is not null in the loop below.
    std::vector<kitui::Cell> selected = left ? left->SelectedCells() : std::vector<kitui::Cell>{};
    if (selected.empty()) {
        target.SetContents(nullptr);
        return;
    }
    for (kitui::Cell cell : selected)
        target.SetContents(left->GetItem(cell.row));
}

void rightHtreeObserver::SelectItem(const kitui::CellWord &value) {
    if (const htreeItem *item = kitui::CellPointer<htreeItem>(value))
        target_->SetContents(item);
}

void rightHtreeObserver::ObserveInsertRange(kitui::List &, int, int, kitui::Orientation orientation) {
    // Column changes are ignored, and the view is tested here because PostRefresh dereferences it.
    if (orientation == kitui::Orientation::kRows && View())
        PostRefresh();
}

void rightHtreeObserver::ObserveRemoveRange(kitui::List &list, int, int, kitui::Orientation orientation) {
    if (orientation != kitui::Orientation::kRows || list.RowCount() == 0 || !View())
        return;
    PostRefresh();
}

// The flag is shared with the posted event, which clears it before refreshing. Of 1000 insertions
// in a burst the first posts and the other 999 return here; a change made during the refresh
// itself can post again. Without an event loop the refresh runs at once and the flag stays false.
void rightHtreeObserver::PostRefresh() {
    if (*refreshPending_)
        return;
    kitui::EventLoop *loop = kitui::EventLoop::Main();
    if (!loop) {
        RefreshRightList(*target_, *View());
        return;
    }
    *refreshPending_ = true;
    loop->Post(std::make_unique<rightListRefreshEvent>(target_, View(), refreshPending_));
}

void fakeRuler::CreateRegistered() { kitui::KindRegistry::Register<fakeRuler>("fakeRuler"); }

void fakeRuler::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    busy_ = false;
    kitui::Ruler::LoadInit(entry, context);
    if (RulerItemCount() > 0)
        RulerItemAt(0).highlight = false;
    FitToWidth();
}

void fakeRuler::ItemChanged(int index, int code) {
    if (index >= 0 && index < RulerItemCount())
        RulerItemAt(index).highlight = false;
    // busy_ keeps an ItemChanged raised during Compact from starting another Compact.
    if (!busy_ && (code == kEdgeDragged || code == kDragEnded)) {
        busy_ = true;
        Compact();
        busy_ = false;
    }
}

// With a minimum of 40, a ruler 300 wide gives an item of 300, and one 20 wide gives 40.
void fakeRuler::FitToWidth() {
    if (RulerItemCount() > 0)
        SetRulerItem(0, 0, std::max(Bounds().width, RulerItemAt(0).minimumWidth));
}

} // namespace pwb
