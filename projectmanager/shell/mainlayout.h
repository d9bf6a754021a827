// Pieces of the main window's pane layout: the observer that makes the right-hand ruled list show the
// contents of the item selected in the left tree, and the one-item ruler used as a caption bar above
// the lists.
#pragma once

#include "platform/kitui/events.h"
#include "platform/kitui/ruler.h"
#include "projectmanager/widgets/ruledlist.h"
#include "projectmanager/widgets/treeview.h"

namespace pwb {

// Installed on the left tree's list: a selected item's children become the right list's rows; after a
// removal (while the left list still has rows) the right list is refreshed once the removal is done.
class rightHtreeObserver : public pwbTreeObserver {
  public:
    rightHtreeObserver(kitui::ListView *view, listRulerItem *target) : pwbTreeObserver(view), target_(target) {}
    listRulerItem *Target() const { return target_; }

    void SelectItem(const kitui::CellWord &value) override;
    void ObserveInsertRange(kitui::List &list, int start, int count, kitui::Orientation orientation) override;
    void ObserveRemoveRange(kitui::List &list, int start, int count, kitui::Orientation orientation) override;

  private:
    listRulerItem *target_;
};

// Shows in the right list the contents of what is selected in the left view now (nothing selected:
// an empty list).
void RefreshRightList(listRulerItem &target, kitui::ListView &view);

// The event that refreshes the right list after a removal in the left one.
class rightListRefreshEvent : public kitui::Event {
  public:
    rightListRefreshEvent(listRulerItem *target, kitui::ListView *view) : target_(target), view_(view) {}
    void Handle() override { RefreshRightList(*target_, *view_); }

  private:
    listRulerItem *target_;
    kitui::ListView *view_;
};

// A ruler of one unhighlighted item spanning its whole width (never below the item's minimum): the
// caption bar above the lists.
class fakeRuler : public kitui::Ruler {
  public:
    const char *ClassName() const override { return "fakeRuler"; }
    static fakeRuler *CastDown(kitui::Object *object) { return dynamic_cast<fakeRuler *>(object); }
    // Registers the class under "fakeRuler".
    static void CreateRegistered();

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    void ItemChanged(int index, int code) override;
    // The item across the ruler's width.
    void FitToWidth();

  protected:
    void BoundsChanged() override { FitToWidth(); }

  private:
    bool busy_ = false;
};

} // namespace pwb
