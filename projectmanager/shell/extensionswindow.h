// The filename extensions window: one text per action of the toolset holding the action's extensions
// separated by blanks, for the active toolset or the project selected in the project view. Edits of
// several projects wait until Apply, which checks every list first and stores nothing when one is
// wrong; projects with pending edits carry a "*" in the project tree.
#pragma once

#include "platform/kitui/dialogs.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/optioncontrols.h"
#include "projectmanager/shell/pwbapp.h"

#include <map>
#include <memory>
#include <vector>

namespace pwb {

// The texts of the window's items: (text, the tag of the item, which is the action's extension macro).
using extensionTextList = std::vector<std::pair<std::string, kit::Name>>;

class filenameExtensionsWindow : public kitui::ConfirmDialog, public optionEditingWindow, public applicationWindow {
  public:
    static constexpr const char *kKey = "Filename extensions";

    // The layout "FilenameExtDlg" of the active toolset and the toolset.
    filenameExtensionsWindow(const kit::ResDict &layout, toolset &owner);
    ~filenameExtensionsWindow() override;
    const char *ClassName() const override { return "filenameExtensionsWindow"; }
    static filenameExtensionsWindow *CastDown(kitui::Object *object) {
        return dynamic_cast<filenameExtensionsWindow *>(object);
    }

    kit::Name CurrentElement() const { return currentElement_; }
    bool IsToolsetLevel() const { return toolsetLevel_; }
    bool IsModified() const { return modified_; }
    bool HasPending(kit::Name tag) const { return pendingTexts_.count(tag) != 0; }

    void ShowElement(kit::Name elementTag, const std::string &title);
    extensionTextList CollectTexts() const;
    extensionTextList BuildTexts(bool defaults) const;
    void DisplayTexts(const extensionTextList &texts);
    // The lists of the texts when they are good for the element (else none, and the message shown).
    std::optional<ExtensionRows> ValidateExtensions(const extensionTextList &texts, kit::Name elementTag) const;
    // Stores the lists that differ from the stored ones; true when any did.
    bool StoreExtensions(ExtensionRows parsed, kit::Name elementTag);
    void Open();
    // Apply: true when everything was stored.
    bool Apply();

    // ---- optionEditingWindow
    void MarkModified() override;

    // ---- applicationWindow
    Kind WindowKind() const override { return Kind::kFilenameExtensions; }
    bool IsShown() const override { return Window::IsShown(); }
    void ShowProject(kit::Name projectTag) override;
    void Reload() override;
    void CloseWindow() override { Close(); }

    // ---- the dialog
    void LoadInit(const kit::ResDict &layout) override;
    void HandleOk() override;
    void HandleApply() override { Apply(); }
    void HandleCancel() override { Close(); }
    void HandleDefaults() override;
    void OrderButtons(std::vector<kitui::Button *> &row) override;

  protected:
    // Closing drops the texts not applied (their code-0 events posted).
    void OnClosed() override;

  private:
    // Drops the pending texts (posting their code-0 events when asked); true when the current element
    // was among them.
    bool DiscardPendingChanges(bool post);
    void Post(int code, kit::Name element) const;
    std::vector<kit::Name> TextItemTags() const;

    toolset &toolset_;
    kit::Name toolsetTag_, currentElement_;
    bool toolsetLevel_ = true, modified_ = false;
    std::map<kit::Name, extensionTextList, tagOrder> pendingTexts_;
};

// The texts of extensions: each "@" for the empty extension or the quoted extension, and a blank.
std::string ExtensionsText(const ExtensionList &extensions);

} // namespace pwb
