// The small dialogs and lists with which the project manager lets the user pick one entry: a confirm
// dialog that insists on a selected row, its list (a double click confirms), a variant that browses
// for a file to edit and keeps its rectangle, and the editor chooser's list container with its own
// browse button.
#pragma once

#include "platform/kitui/dialogs.h"
#include "projectmanager/widgets/containers.h"

namespace pwb {

class pwbfilechsr;

// The confirm dialog whose "selectWindowList" must have a selected row.
class selectWindow : public kitui::ConfirmDialog {
  public:
    const char *ClassName() const override { return "selectWindow"; }
    static selectWindow *CastDown(kitui::Object *o) { return dynamic_cast<selectWindow *>(o); }
    void Open();
    // Message 12 and false without a selected row; else the apply function's answer.
    bool Confirm();
    void HandleOk() override;
    void HandleApply() override;
};

// Its double click confirms the dialog it stands in and closes it when that was accepted.
class selectWindowList : public simpleList {
  public:
    const char *ClassName() const override { return "selectWindowList"; }
    static selectWindowList *CastDown(kitui::Object *o) { return dynamic_cast<selectWindowList *>(o); }
    void ObserveSelect(int state) override;
};

// Browses for a file and opens it with the general editor, then closes its dialog.
class selectBrowseButton : public kitui::Button {
  public:
    const char *ClassName() const override { return "selectBrowseButton"; }
    void Press() override;
};

// A selectWindow that keeps its rectangle in the preferences under "selectBrowseWindow".
class selectBrowseWindow : public selectWindow {
  public:
    ~selectBrowseWindow() override;
    const char *ClassName() const override { return "selectBrowseWindow"; }
    void LoadInit(const kit::ResDict &layout) override;
};

// The editor chooser's container: its "Browse button" fills the entry field with an editor path.
class editorContainer : public listButtonContainer {
  public:
    const char *ClassName() const override { return "editorContainer"; }
    static editorContainer *CastDown(kitui::Object *o) { return dynamic_cast<editorContainer *>(o); }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
};

class editorWindowBrowseButton : public kitui::Button {
  public:
    const char *ClassName() const override { return "editorWindowBrowseButton"; }
    void Press() override;
};

// A chosen path as it goes into a command text: in double quotes when it holds a blank.
std::string QuotedPath(std::string text);

// The chooser hooks of the editor browse.
bool EditorPathChosen(pwbfilechsr &chooser, const kit::Path &path);
void EditorBrowseClosed(pwbfilechsr &chooser);

// Registers the selection classes under their layout names.
void RegisterSelectionKinds();

} // namespace pwb
