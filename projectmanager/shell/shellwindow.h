// The project manager's main window: the menu bar with the shell's fifty commands and their tips, the
// project tree on the left, the ruled project list on the right, the build output below it and the
// message bar; the toggles restored at load, the configuration caption, the "Last file" history, the
// orderly end of the application when the window is closed, the project list's rows, the observers of
// the project tree and the tree's context menu.
#pragma once

#include "platform/kitui/events.h"
#include "projectmanager/shell/mainwindowbase.h"
#include "projectmanager/widgets/ruledlist.h"
#include "projectmanager/widgets/treeview.h"

namespace pwb {

class projectElement;
class projectView;
class outputTextItem;

class pwbshellWindow : public mainWindowBase {
  public:
    pwbshellWindow() = default;
    ~pwbshellWindow() override;
    const char *ClassName() const override { return "pwbshellWindow"; }
    static pwbshellWindow *CastDown(kitui::Object *object) { return dynamic_cast<pwbshellWindow *>(object); }

    // The command names of the window's command space, in their order.
    static const char *const kCommandNames[50];
    // The message-bar help texts of the menu entries.
    static const TipPair kMenuTips[46];

    // Builds the command space with the fifty commands (the function each is bound to comes from the
    // binder; a name it does not know does nothing), hands the menu tips over, sets "Save preferences"
    // from the flag and restores the "Last project" history.
    void InitCommands(const kit::ResDict &preferences);
    // Binds (or rebinds) one of the window's commands.
    void BindCommand(std::string_view name, kitui::CommandFunction function);

    void LoadInit(const kit::ResDict &layout) override;
    // The end of the application: false when the window stays open.
    bool CloseWindow();
    void CloseRequested() override { CloseWindow(); }
    // Escape does not end the application.
    void Cancel() override {}
    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;

    void SetConfigurationCaption(const std::string *name);
    void AddLastFile(const std::string &path);
    void ClearLastFiles();

    projectView *ProjectView() const;
    listRulerItem *RightList() const;
    outputTextItem *OutputItem() const;
    kitui::Item *FakeRuler() const;
    // An entry of the menu bar by its path of tags; none when absent.
    kitui::MenuEntry *FindMenuEntry(std::string_view path) const;

  private:
    int functionsIndex_ = -1;
    kitui::CommandFunctions functions_;
};

// The project list of the main window: a row per child of the selected tree element, containers left
// out.
class listRulerProjectItem : public listRulerItem {
  public:
    const char *ClassName() const override { return "listRulerProjectItem"; }
    static listRulerProjectItem *CastDown(kitui::Object *object) {
        return dynamic_cast<listRulerProjectItem *>(object);
    }
    std::unique_ptr<ruledRow> MakeRow(const htreeItem *item) override;
};

class projectRow : public ruledRow {
  public:
    explicit projectRow(projectElement *element) : element_(element) {}
    projectElement *Element() const { return element_; }
    // Opens the element's file in the editor.
    int Activate() override;
    // The element's tag.
    std::string GetText() const override;

  private:
    projectElement *element_;
};

// The three observers of the project tree's list.
class stateSelectionObserver : public pwbTreeObserver {
  public:
    using pwbTreeObserver::pwbTreeObserver;
    void SelectItem(const kitui::CellWord &value) override;
};

class optionsWindowObserver : public pwbTreeObserver {
  public:
    using pwbTreeObserver::pwbTreeObserver;
    void SelectItem(const kitui::CellWord &value) override;
};

class optionsProjectWindowObserver : public pwbTreeObserver {
  public:
    using pwbTreeObserver::pwbTreeObserver;
    void SelectItem(const kitui::CellWord &value) override;
    // The project tag handled last (process-wide).
    static kit::Name lastTag;
};

// Installs a context menu (or none) on the project view once posted.
class contextMenuEvent : public kitui::Event {
  public:
    explicit contextMenuEvent(std::unique_ptr<kitui::Menu> menu) : menu_(std::move(menu)) {}
    void Handle() override;

  private:
    std::unique_ptr<kitui::Menu> menu_;
};

// Registers the main window's item classes under their layout names.
void RegisterShellKinds();

} // namespace pwb
