// The dialog in which the user picks the toolset to work with: a list container of the installed
// toolsets' names (from the application resource's "toolset" dictionary) in a container window, the
// current toolset's row selected; confirming another row switches the toolset.
#pragma once

#include "platform/kit/name.h"
#include "projectmanager/widgets/containers.h"

#include <vector>

namespace pwb {

class selectToolset : public listContainer {
  public:
    const char *ClassName() const override { return "selectToolset"; }
    static selectToolset *CastDown(kitui::Object *o) { return dynamic_cast<selectToolset *>(o); }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;

    // Row i holds the tag of the toolset shown in row i.
    void SetToolsetList(std::vector<kit::Name> tags) { toolsetList_ = std::move(tags); }
    const std::vector<kit::Name> &GetToolsetList() const { return toolsetList_; }
    void SetCurrentIndex(int index) { currentIndex_ = index; }
    int GetCurrentIndex() const { return currentIndex_; }

  private:
    std::vector<kit::Name> toolsetList_;
    int currentIndex_ = -1;
};

// The dialog's apply hook: another row than the current toolset's switches to that toolset (1); and
// its close hook, which lets the tags go.
int ApplySelectedToolset(containerWindow &dialog);
void ReleaseToolsetList(containerWindow &dialog);

} // namespace pwb
