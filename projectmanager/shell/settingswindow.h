// The Settings dialog: a notebook of three pages, "General" (the editor commands and the error
// window's behaviour), "Actions" (how builds run and are logged) and "Project" (each project's
// filename extensions, build directory, makefile path type and option encoding, or the toolset's when
// no project is open). Each page loads its items when the dialog opens, checks them when it is
// confirmed and writes them back once every page passed its check. Also the editor chooser that the
// General page opens to pick an editor command from the application's editor list.
#pragma once

#include "projectmanager/widgets/containers.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pwb {

class pwbfilechsr;

class settingsWindow : public notebookWindow {
  public:
    ~settingsWindow() override;
    const char *ClassName() const override { return "settingsWindow"; }
    static settingsWindow *CastDown(kitui::Object *o) { return dynamic_cast<settingsWindow *>(o); }

    void LoadInit(const kit::ResDict &layout) override;

    // The editor chooser for the target text ("-generalEditor" or "-errorEditor"), made anew; the
    // caller opens it.
    containerWindow *OpenEditorChooser(const std::string &itemTag, kitui::TextItem *target);
    // 0: the settings window modeless, the chooser's close hook set; 1: the hook removed, the settings
    // window modal; 2: the chooser modal; 3: the chooser modeless.
    void SetModalState(int state);

    containerWindow *EditorWindow() const { return editorWindow_.get(); }
    kitui::TextItem *EditorTarget() const { return editorTarget_; }
    // The copy of the application's editor list the chooser edits (none before it first opened).
    std::optional<std::vector<std::string>> &GetEditorList() { return editorList_; }
    void SetBrowseOpened(bool set) { browseOpened_ = set; }
    bool GetBrowseOpened() const { return browseOpened_; }
    void SetBrowseClosed(bool set) { browseClosed_ = set; }
    bool GetBrowseClosed() const { return browseClosed_; }

    // The chooser's apply hook: the chosen command into the target text.
    bool ApplyEditorChoice();
    void SetEditorTargetText(const std::string &text);
    // The chooser's close hook in state 0.
    void EditorChooserClosed();

  private:
    std::unique_ptr<containerWindow> editorWindow_;
    kitui::TextItem *editorTarget_ = nullptr;
    std::optional<std::vector<std::string>> editorList_;
    bool browseOpened_ = false, browseClosed_ = false;
};

// The tag of the text item a browse button serves: its own tag without the last seven characters
// ("Browser"); a tag of at most six characters whole.
std::string ItemTagOfBrowser(const std::string &buttonTag);

// The page set-up routines; 1.
int InitGeneralSettingsPage(containerPage &page);
int InitActionSettingsPage(containerPage &page);
int InitProjectSettingsPage(containerPage &page);

// The pages' callbacks (1 passed or done, 0 refused).
int LoadGeneralPage(containerPage &page);
int CheckGeneralPage(containerPage &page);
int ApplyGeneralPage(containerPage &page);
int LoadActionsPage(containerPage &page);
int CheckActionsPage(containerPage &page);
int ApplyActionsPage(containerPage &page);
int LoadProjectPage(containerPage &page);
int CheckProjectPage(containerPage &page);
int ApplyProjectPage(containerPage &page);

// The item callbacks of the pages' buttons and of the log file toggle.
void BrowseEditor(kitui::Item &button);
void BrowseForItem(kitui::Item &button);
void LogFileToggled(kitui::Item &toggle);
// The chooser hooks of BrowseForItem.
bool QuotePathIntoTarget(pwbfilechsr &chooser, const kit::Path &path);
void SettingsBrowseClosed(pwbfilechsr &chooser);

// The settings window's hooks: every page checked, then applied, from the last page to the first;
// and every page's close callback in page order.
int ApplyApplicationSettings(notebookWindow &window);
int CloseSettingsPages(notebookWindow &window);

// The open settings window (none when there is none).
settingsWindow *CurrentSettingsWindow();

} // namespace pwb
