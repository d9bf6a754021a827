// The main window's pane layout: the window with a tree above the build output pane and a splitter
// bar between them, and the main window's layout with the left list, the right-hand ruled list above
// the output pane and two splitter bars (their positions kept in the preferences); the observer that
// makes the right list show the contents of the item selected in the left tree, and the one-item
// ruler used as a caption bar above the lists.
#pragma once

#include "platform/kitui/events.h"
#include "platform/kitui/ruler.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/shell/outputpane.h"
#include "projectmanager/widgets/adjuster.h"
#include "projectmanager/widgets/ruledlist.h"
#include "projectmanager/widgets/treeview.h"

#include <memory>

namespace pwb {

// Installed on the left tree's list: a selected item's children become the right list's rows; after an
// insertion, or a removal while the left list still has rows, the right list is refreshed once the
// change is done: one refresh for a burst of changes (an import inserts rows for thousands of
// elements, and refreshing a right list of thousands of rows for each would cost their square).
class rightHtreeObserver : public pwbTreeObserver {
  public:
    rightHtreeObserver(kitui::ListView *view, listRulerItem *target) : pwbTreeObserver(view), target_(target) {}
    listRulerItem *Target() const { return target_; }

    void SelectItem(const kitui::CellWord &value) override;
    void ObserveInsertRange(kitui::List &list, int start, int count, kitui::Orientation orientation) override;
    void ObserveRemoveRange(kitui::List &list, int start, int count, kitui::Orientation orientation) override;

  private:
    // Posts the refresh unless one is waiting already.
    void PostRefresh();

    listRulerItem *target_;
    std::shared_ptr<bool> refreshPending_ = std::make_shared<bool>(false);
};

// Shows in the right list the contents of what is selected in the left view now (nothing selected:
// an empty list).
void RefreshRightList(listRulerItem &target, kitui::ListView &view);

// The event that refreshes the right list after a change in the left one.
class rightListRefreshEvent : public kitui::Event {
  public:
    rightListRefreshEvent(listRulerItem *target, kitui::ListView *view, std::shared_ptr<bool> pending = {})
        : target_(target), view_(view), pending_(std::move(pending)) {}
    void Handle() override {
        if (pending_)
            *pending_ = false;
        RefreshRightList(*target_, *view_);
    }

  private:
    listRulerItem *target_;
    kitui::ListView *view_;
    std::shared_ptr<bool> pending_;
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

// A button bar window with the tree ("Tree") above the output pane ("Output") and the splitter bar
// "HAdjuster" between them, whose displacement is the preference "HAdjuster".
class splitWindow : public buttonBarWindow {
  public:
    ~splitWindow() override;
    static splitWindow *CastDown(kitui::Object *object) { return dynamic_cast<splitWindow *>(object); }
    void LoadInit(const kit::ResDict &layout) override;
    outputTextItem *Output() const { return output_; }
    pwbTreeView *Tree() const { return tree_; }
    adjusterHItem *HorizontalBar() const { return hBar_; }

  protected:
    outputTextItem *output_ = nullptr;
    pwbTreeView *tree_ = nullptr;
    adjusterHItem *hBar_ = nullptr;
};

// The main window's layout: "LeftList" and "RightList" side by side with the splitter bar
// "VAdjuster" between them (its displacement the preference "VAdjuster"); the right list above the
// output pane; the right list following the tree's selection; the output pane ending above the
// message bar while it is shown, else at the window's lower edge.
class adjustWindow : public splitWindow {
  public:
    ~adjustWindow() override;
    static adjustWindow *CastDown(kitui::Object *object) { return dynamic_cast<adjustWindow *>(object); }
    void LoadInit(const kit::ResDict &layout) override;
    void ShowMessageBar() override;
    void HideMessageBar() override;
    // 1: the output pane's lower edge on the message bar's top; 2: on the window's lower edge.
    void SetOutputAttachment(int mode);
    // The right list's column widths restored and the caption ruler fitted.
    void RestoreRulers();
    listRulerItem *RightList() const { return rightList_; }
    adjusterVItem *VerticalBar() const { return vBar_; }

  private:
    listRulerItem *rightList_ = nullptr;
    adjusterVItem *vBar_ = nullptr;
};

} // namespace pwb
