#include "projectmanager/shell/mainlayout.h"

#include "platform/kitui/layout.h"

#include <algorithm>

namespace pwb {

void RefreshRightList(listRulerItem &target, kitui::ListView &view) {
    htreeList *left = dynamic_cast<htreeList *>(view.GetList());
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
    if (orientation == kitui::Orientation::kRows && View())
        RefreshRightList(*target_, *View());
}

void rightHtreeObserver::ObserveRemoveRange(kitui::List &list, int, int, kitui::Orientation orientation) {
    if (orientation != kitui::Orientation::kRows || list.RowCount() == 0 || !View())
        return;
    if (kitui::EventLoop *loop = kitui::EventLoop::Main())
        loop->Post(std::make_unique<rightListRefreshEvent>(target_, View()));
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
    if (!busy_ && (code == kEdgeDragged || code == kDragEnded)) {
        busy_ = true;
        Compact();
        busy_ = false;
    }
}

void fakeRuler::FitToWidth() {
    if (RulerItemCount() > 0)
        SetRulerItem(0, 0, std::max(Bounds().width, RulerItemAt(0).minimumWidth));
}

} // namespace pwb
