// The project view: the drag tree of the main window that shows the open project and, below its tree,
// the trees of the projects it references. It chooses each element's image by its object type, its
// file name extension and whether its file exists, keeps drops inside the project's rules, and tells
// the model which element and project are selected.
#pragma once

#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/widgets/dragtree.h"

namespace pwb {

class projectView : public dragTree, public projectViewInterface {
  public:
    projectView();
    ~projectView() override;
    const char *ClassName() const override { return "projectView"; }
    static projectView *CastDown(kitui::Object *object) { return dynamic_cast<projectView *>(object); }

    // The project shown (null when none).
    project *ShownProject() const { return shownProject; }
    void SetModel(htreeModel *model) override;
    htreeModel *Model() const override { return shownProject; }
    projectElement *GetSelectedElement() override;
    project *GetSelectedProject() override;
    void EnsureSelection() override;
    void MoveElementRows(projectElement *element, projectElement *target) override;
    void ShowFirstLevel() override;
    // Collapses an expanded item keeping the selection by name.
    void CollapseItem(htreeItem *item) override;

    const kitui::Image *GetItemImage(htreeItem *item) override;
    void ObserveInsert(htreeItem *parent, htreeItem *previous, htreeItem *item) override;
    // A selected element removed leaves the selection on the row after its rows, else on the row
    // before, so that the commands on the selection stay at hand.
    void ObserveRemove(htreeItem *item) override;
    int CanDrop(htreeItem *dragged, htreeItem *target) override;
    void Drop(htreeItem *dragged, htreeItem *target) override;
    void ButtonDown(const kitui::PointerEvent &event) override;
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;

    // The names of the images, in the order of their fields.
    static const char *const kImageNames[14];

  private:
    void LoadImages();
    const kitui::Image *ImageAt(int index) const;

    project *shownProject = nullptr;
    std::optional<kitui::Image> images_[14];
};

} // namespace pwb
