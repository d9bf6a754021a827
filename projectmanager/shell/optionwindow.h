// The option window of a tool: a confirm dialog from the tool's layout (a notebook of pages or a flat
// dialog) whose items are bound to the tool's option descriptions. It shows the values of one element
// at a time (the toolset, a project or an element of one), keeps the edits of other elements pending
// until Apply, marks the elements with pending edits in the project tree ("*") through
// optionChangeEvent, and follows the selection of the project view.
#pragma once

#include "platform/kitui/dialogs.h"
#include "platform/kitui/events.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/optioncontrols.h"
#include "projectmanager/shell/pwbapp.h"

#include <map>
#include <memory>
#include <vector>

namespace pwb {

class optionWindow : public kitui::ConfirmDialog,
                     public toolOptionWindow,
                     public optionEditingWindow,
                     public applicationWindow {
  public:
    // The layout of the tool's options, the active toolset's tag, the tool's option set and the image
    // handed to the combo views. Builds the controls, loads the layout and restores the geometry.
    optionWindow(const kit::ResDict &layout, std::string_view layoutName, kit::Name toolsetTag,
                 optionSet *set, const kitui::Image *checkImage);
    // Stores the geometry under the toolset's tag, "option" and the window's tag.
    ~optionWindow() override;
    const char *ClassName() const override { return "optionWindow"; }
    static optionWindow *CastDown(kitui::Object *object) { return dynamic_cast<optionWindow *>(object); }

    // The open option windows, one row per opening.
    static void InitWindowList();
    static std::vector<optionWindow *> &WindowList();

    void SetToolTag(kit::Name tag) { toolTag_ = tag; }
    kit::Name ToolTag() const { return toolTag_; }
    kit::Name CurrentElement() const { return currentElement_; }
    kit::Name ProjectTag() const { return projectTag_; }
    kit::Name ToolsetTag() const { return toolsetTag_; }
    bool IsModified() const { return modified_; }
    bool HasPending(kit::Name tag) const { return pendingValues_.count(tag) != 0; }
    bool IsReset(kit::Name tag) const { return resetTags_.count(tag) != 0; }
    optionSet *Options() const { return set_; }
    // The pages the construction found (1 for a flat layout).
    int PlacePageCount() const { return placePages_; }

    void OpenFor(kit::Name elementTag, const std::string &title, kit::Name projectTag);
    void ShowElement(kit::Name elementTag, const std::string &title, kit::Name projectTag);
    // The item with the tag: in the first notebook page holding one, else in the dialog itself.
    kitui::Item *FindOptionWindowItem(kit::Name tag) const;
    void DisplayValues(kit::Name tag);
    OptValueArray CollectValues() const;
    void DiscardPendingChanges();
    // Opens the window (raises it when open already).
    void Open();

    // ---- toolOptionWindow
    bool IsShown() const override;
    kit::Name ElementTag() const override { return currentElement_; }
    void RenameElement(kit::Name oldTag, kit::Name newTag, const std::string &title,
                       kit::Name projectTag) override;
    // Closes the window (its closing work runs whichever way it closes). A window opened twice is
    // listed twice: each Close gives up one row, also once the window is hidden.
    void Close() override;

    // ---- optionEditingWindow
    void MarkModified() override;
    optionControlItem *FindOptionItem(kit::Name tag) const override;

    // ---- applicationWindow
    Kind WindowKind() const override { return Kind::kOption; }
    void ShowElement(projectElement &element, project &owner) override;
    void Reload() override;
    void CloseWindow() override { Close(); }

    // ---- the dialog
    void LoadInit(const kit::ResDict &layout) override;
    void HandleOk() override;
    void HandleApply() override;
    void HandleCancel() override;
    void HandleDefaults() override;
    void HandleHelp() override {}
    void OrderButtons(std::vector<kitui::Button *> &row) override;

  protected:
    // Closing drops the edits not applied and takes one row of the window off the list of open option
    // windows.
    void OnClosed() override;

  private:
    void DropOpening();
    // Option values whose text would end the tool's command where the shell reads it: the reason is
    // shown and true returned. The reason names the element the values belong to by its window
    // title ("C compiler: a.c [prog.lku]"), which may be another than the one shown now.
    bool Refused(const ValueArray &values, const std::string &elementTitle) const;
    kitui::Dialog *FindLoadPlace(const kit::ResDict &layout, kit::Name tag);
    void Post(int code, kit::Name element, kit::Name projectTag) const;
    std::string GeometryKey() const;

    std::optional<kitui::Image> checkImage_;
    optionSet *set_ = nullptr;
    int optionCount_ = 0;
    std::map<kit::Name, bool, tagOrder> resetTags_;
    std::map<kit::Name, ValueArray, tagOrder> pendingValues_;
    std::map<kit::Name, std::string, tagOrder> pendingTitles_; // the window's title for each of them
    kit::Name currentElement_, toolsetTag_, projectTag_, toolTag_;
    bool modified_ = false;
    bool applyRefused_ = false;
    // What the controls held once the current element's values were shown: Apply stores the
    // controls' values only when they differ (or Defaults was pressed), so that Apply or OK without
    // an edit leaves values that no control shows as they are (an imported element's) untouched.
    OptValueArray displayed_;
    // The values those controls were shown from: a control left as it was shown keeps its value
    // (none, where the element has none and the control shows its default), so that an edit
    // changes only what was edited.
    ValueArray shownValues_;
    ValueArray OnlyEdited(ValueArray collected) const;
    // The construction's page tables: one set of item tags per page, as many as the layout has.
    bool placesFound_ = false, notebook_ = false;
    std::vector<std::map<kit::Name, bool, tagOrder>> pageTags_;
    int placePages_ = 0;
};

// A window's rectangle kept in the preferences under the toolset's tag, "option" and the key.
void RestoreOptionGeometry(kitui::Window &window, kit::Name toolsetTag, const std::string &key);
void StoreOptionGeometry(const kitui::Window &window, kit::Name toolsetTag, const std::string &key);

// The toolset's description, or its tag when it has none.
std::string ToolsetTitle(const toolset &ts);
// The element a window over one element's settings shows when it opens: the selected project while a
// main project is open, else the toolset; its tag and title.
struct shownElement {
    kit::Name tag;
    std::string title;
};
shownElement FirstShownElement(pwbApplication &app, const toolset &ts);

// Moves the host's "help pwb" button (when it has one shown) to the end of a confirm button row.
void MoveHelpButtonLast(const kitui::ItemHost &host, std::vector<kitui::Button *> &row);

// An element's pending edits under a key (an option window's tool, "Filename extensions" or a buffer
// window's name): the "*" of its row in the project tree.
class optionChangeEvent : public kitui::Event {
  public:
    optionChangeEvent(int code, kit::Name elementTag, kit::Name projectTag, kit::Name key)
        : code_(code), elementTag_(elementTag), projectTag_(projectTag), key_(key) {}
    void Handle() override;
    static void Post(int code, kit::Name elementTag, kit::Name projectTag, kit::Name key);

  private:
    int code_;
    kit::Name elementTag_, projectTag_, key_;
};

// The option windows of the application: made on first use per tool of the toolset, owned here, and
// deleted (after the toolset forgets them) before the toolset goes.
class filenameExtensionsWindow;
class searchWindow;
class searchWindows;

class optionWindows {
  public:
    explicit optionWindows(pwbApplication &app);
    ~optionWindows();
    // The tool's command: opens the tool's window for the selected element (the toolset's own options
    // without a project). False when the toolset has no such tool.
    bool ToolOptionsCommand(kit::Name toolTag);
    // "Filename extensions": the toolset's window for the selected project, or the toolset.
    bool ExtensionsCommand();
    // "Search paths", "System dependencies paths".
    bool SearchCommand(bool systemPaths);
    // Unregisters and deletes the windows of the toolset.
    void DeleteWindows(toolset *owner);
    optionWindow *WindowOf(kit::Name toolTag) const;
    filenameExtensionsWindow *ExtensionsWindow() const { return extensions_.get(); }
    searchWindow *SearchWindow(bool systemPaths) const;
    // The filename extensions window or the system dependencies paths window is shown.
    bool IsSettingsWindowShown() const;

  private:
    pwbApplication &app_;
    toolset *toolset_ = nullptr;
    std::map<kit::Name, std::unique_ptr<optionWindow>, tagOrder> windows_;
    std::optional<kitui::Image> checkImage_;
    bool checkLoaded_ = false;
    std::unique_ptr<filenameExtensionsWindow> extensions_;
    toolset *extensionsToolset_ = nullptr;
    std::unique_ptr<searchWindows> search_;
};

// Binds the commands of the option windows, the filename extensions window and the path windows; the
// windows live as long as the returned object.
std::unique_ptr<optionWindows> InstallOptionWindows(pwbApplication &app);

} // namespace pwb
