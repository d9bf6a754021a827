// The two dialogs that ask for the path of a project file: the template chooser of "New project" and
// "Import project" (a project path, and a makefile template that can be made the default), and the
// save-as chooser of "Save project as" (a project path and the line-end format). Both check the typed
// path before the command goes on. Also the label that shows a path shortened in the middle to fit.
#pragma once

#include "platform/kit/path.h"
#include "platform/kitui/dialogs.h"
#include "platform/kitui/items.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pwb {

class containerWindow;
class propertyWindow;
class pwbApplication;
class pwbfilechsr;
class settingsWindow;

// The typed path as a path: a text whose first element is not the root "/" is joined onto the working
// directory; the text is kept as typed.
kit::Path AbsoluteTypedPath(const std::string &text);

// Examines a file: the kit's name exception when a part of the path is missing or no directory, its
// file-system exception for any other failure of the examination.
void ExamineFile(const kit::Path &path);

// A button that fills its target text with a path chosen in the shared file chooser.
class templateBrowseButton : public kitui::Button {
  public:
    const char *ClassName() const override { return "templateBrowseButton"; }
    static templateBrowseButton *CastDown(kitui::Object *o) { return dynamic_cast<templateBrowseButton *>(o); }
    void SetTarget(kitui::TextItem *target, unsigned chooserOptions) {
        target_ = target;
        chooserOptions_ = chooserOptions;
    }
    kitui::TextItem *Target() const { return target_; }
    unsigned ChooserOptions() const { return chooserOptions_; }
    void Press() override;

  protected:
    kitui::TextItem *target_ = nullptr;
    unsigned chooserOptions_ = 0;
};

class saveProjectAsBrowseButton : public templateBrowseButton {
  public:
    const char *ClassName() const override { return "saveProjectAsBrowseButton"; }
    static saveProjectAsBrowseButton *CastDown(kitui::Object *o) {
        return dynamic_cast<saveProjectAsBrowseButton *>(o);
    }
    void Press() override;
};

// The chooser's apply hook of both buttons: the chosen path's text replaces the target's text.
bool ApplyChosenPath(pwbfilechsr &chooser, const kit::Path &path);
// The chooser's close hooks: the chooser forgets the hook and the owning dialog is modal again.
void TemplateChooserClosed(pwbfilechsr &chooser);
void SaveAsChooserClosed(pwbfilechsr &chooser);

class chooseTemplateWindow : public kitui::ConfirmDialog {
  public:
    const char *ClassName() const override { return "chooseTemplateWindow"; }
    static chooseTemplateWindow *CastDown(kitui::Object *o) { return dynamic_cast<chooseTemplateWindow *>(o); }

    void LoadInit(const kit::ResDict &layout) override;
    // The window title, kept and shown in "ProjectLabel" too.
    void SetTitle(std::string_view title) override;
    const std::optional<std::string> &KeptTitle() const { return title_; }

    // Empties the project path; the template part from the default template (none: unticked and
    // greyed out); "TemplateSave" unticked.
    void ResetFields();
    // The checked project path, or none after a message.
    std::optional<kit::Path> CheckProjectPath();
    // wanted: whether a template is asked for; the checked template path when it is, or none after a
    // message.
    std::optional<kit::Path> CheckTemplatePath(int &wanted);
    void EnableTemplateItems(bool enabled);
    // "TemplateSave" ticked: the typed template becomes the default at once (an empty text: none).
    void UpdateDefaultTemplate();

    kitui::TextItem *ProjectEdit() const { return projectEdit_; }
    kitui::TextItem *TemplateEdit() const { return templateEdit_; }
    kitui::Toggle *CheckTemplate() const { return checkTemplate_; }
    kitui::Toggle *TemplateSave() const { return templateSave_; }

  private:
    kitui::TextItem *projectEdit_ = nullptr;
    kitui::Label *projectLabel_ = nullptr;
    templateBrowseButton *projectBrowse_ = nullptr;
    kitui::TextItem *templateEdit_ = nullptr;
    kitui::Toggle *checkTemplate_ = nullptr;
    kitui::Label *templateLabel_ = nullptr;
    templateBrowseButton *templateBrowse_ = nullptr;
    kitui::Label *templateSaveLabel_ = nullptr;
    kitui::Toggle *templateSave_ = nullptr;
    std::optional<std::string> title_;
};

class saveProjectAsWindow : public kitui::ConfirmDialog {
  public:
    const char *ClassName() const override { return "saveProjectAsWindow"; }
    static saveProjectAsWindow *CastDown(kitui::Object *o) { return dynamic_cast<saveProjectAsWindow *>(o); }

    void LoadInit(const kit::ResDict &layout) override;
    void ClearProjectEdit();
    // format: 1 SUN, 2 PC (the entry format - 1 of "ProjectFormat").
    void SetProjectFormat(int format);
    // The chosen entry: 0 SUN, 1 PC.
    int GetProjectFormat() const;
    std::optional<kit::Path> CheckProjectPath();

    kitui::TextItem *ProjectEdit() const { return projectEdit_; }
    kitui::OptionMenu *ProjectFormat() const { return projectFormat_; }

  private:
    kitui::TextItem *projectEdit_ = nullptr;
    saveProjectAsBrowseButton *projectBrowse_ = nullptr;
    kitui::OptionMenu *projectFormat_ = nullptr;
};

// A label that shows a path, shortened in the middle with "..." to fit its width.
class pathLabel : public kitui::Label {
  public:
    const char *ClassName() const override { return "pathLabel"; }
    static pathLabel *CastDown(kitui::Object *o) { return dynamic_cast<pathLabel *>(o); }
    void SetPath(const std::string &text);
    const std::optional<kit::Path> &GetPath() const { return path_; }
    const std::string &DisplayText() const { return displayText_; }
    // A new width refits the text.
    void BoundsChanged() override;
    // Recomputes the text shown for the width last fitted to.
    void UpdateDisplayText();
    // Sets the width the text is fitted to and refits it.
    void FitTo(int width);

  private:
    std::optional<kit::Path> path_;
    std::string displayText_;
    int lastWidth_ = 0;
};

// The path text shortened in the middle until it fits: the first two elements, "/...", and as many
// trailing elements as fit, at least the last one.
std::string ShortenPathText(const std::string &text, const std::function<bool(const std::string &)> &fits);

// The dialogs of the application, made on first use and kept while it lives.
class pwbDialogs {
  public:
    explicit pwbDialogs(pwbApplication &application);
    ~pwbDialogs();
    pwbDialogs(const pwbDialogs &) = delete;
    pwbDialogs &operator=(const pwbDialogs &) = delete;

    // The template chooser; the save-as chooser from the toolset's own layout when its resource has
    // one, made again after a toolset change.
    chooseTemplateWindow *GetTemplateChooser();
    saveProjectAsWindow *GetSaveProjectAsChooser();
    // The ones made (none before first use).
    chooseTemplateWindow *TemplateChooser() const { return templateChooser_.get(); }
    saveProjectAsWindow *SaveProjectAsChooser() const { return saveAsChooser_.get(); }

    // The command handlers.
    bool NewProjectCommand();
    bool ImportProjectCommand();
    bool SaveProjectAsCommand();
    bool SettingsCommand();
    bool SelectToolsetCommand();
    bool PropertiesCommand();

    // The settings window, the toolset selection window (both rebuilt on every use) and the
    // properties dialog (made once).
    settingsWindow *SettingsWindow() const { return settingsWindow_.get(); }
    containerWindow *ToolsetWindow() const { return toolsetWindow_.get(); }
    propertyWindow *PropertyWindow() const { return propertyWindow_.get(); }

    pwbApplication &Application() { return application_; }

    // Every dialog of this set goes (at the application's end).
    void Release();

  private:
    pwbApplication &application_;
    std::unique_ptr<chooseTemplateWindow> templateChooser_;
    std::unique_ptr<saveProjectAsWindow> saveAsChooser_;
    // The toolset whose layout the save-as chooser was made from.
    kit::Name saveAsToolset_;
    std::unique_ptr<settingsWindow> settingsWindow_;
    std::unique_ptr<containerWindow> toolsetWindow_;
    std::unique_ptr<propertyWindow> propertyWindow_;
};

// The apply hooks of the three dialogs: the checked paths handed to the project commands; true when
// the command was done (the dialog closes).
bool ApplyNewProject(kitui::ConfirmDialog &dialog);
bool ApplyImportProject(kitui::ConfirmDialog &dialog);
bool ApplySaveProjectAs(kitui::ConfirmDialog &dialog);

// Registers the dialogs' item classes under their layout names.
void RegisterDialogKinds();
// Makes the application's dialog set and binds its commands in the main window.
void BindDialogCommands(pwbApplication &application);

} // namespace pwb
