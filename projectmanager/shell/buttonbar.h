// The button bar under the main window's menu bar: buttons that issue a menu command or run a
// program (a shell command) with percent references expanded, laid out in rows across the bar's
// width; their records in the preferences or a toolset's resource; the dialog that asks for run-time
// arguments; and the window that carries the bar, shows its tips and lists the menu commands that a
// button may issue.
#pragma once

#include "platform/kitui/dialogs.h"
#include "platform/kitui/items.h"
#include "platform/kitui/list.h"
#include "projectmanager/shell/application.h"
#include "projectmanager/shell/outputtext.h"
#include "projectmanager/shell/percentvars.h"
#include "projectmanager/shell/tips.h"
#include "projectmanager/widgets/menuwindow.h"

#include <memory>
#include <optional>
#include <string>

namespace pwb {

class buttonBar;
class buttonBarEditor;

// Where button runs post their child processes (set by the application; none: runs start nothing).
eventPoster *ButtonRunPoster();
void SetButtonRunPoster(eventPoster *poster);

class buttonBarButton : public kitui::Button {
  public:
    static constexpr const char *kShellCommandTag = "ShellCommand";
    buttonBarButton();
    ~buttonBarButton() override;
    const char *ClassName() const override { return "buttonBarButton"; }
    static buttonBarButton *CastDown(kitui::Object *object) { return dynamic_cast<buttonBarButton *>(object); }
    // A deep copy: texts, path, images, flags, the variable table, the layout position and the tips.
    std::unique_ptr<buttonBarButton> Copy() const;

    // The record: read in the order Name, Description, Enabled, RunTimeArg, IsShellCmd, Console,
    // Options, Icon, SmallIcon, Path, Tooltip; the tag then rebuilt.
    void Read(const kit::ResDict &record);
    void Write(kit::ResDict &record) const;
    // The tag: "ShellCommand" for a shell command, else the name.
    void RebuildTag();

    // The image of the bar's size, then enabled; and greyed, then disabled.
    void Enable();
    void Disable();

    // Runs a shell-command button: asks for run-time arguments first when it should.
    void Activate(outputText *output, percentVariables *variables);
    // Runs the path, a blank and the options, references expanded and quoted for the way it runs.
    void RunCommand(outputText *output);

    // The bar that holds the button (none while it is in no bar).
    buttonBar *Bar() const;
    // Takes the button's window away (it is no longer in the bar).
    void Unrealize();

    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;
    std::string Describe() const override;

    kit::Name name;
    std::string description = "New Button";
    std::optional<std::string> path;
    std::string options;
    std::optional<kitui::Image> icon, smallIcon;
    bool enabled = false, runTimeArg = false, isShellCmd = false, console = false;
    percentVariables *variables = nullptr;
    std::unique_ptr<tipText> tips;
    int column = 0, row = 0;

  private:
    bool swallowUp_ = false; // the release of a double click's second press
    // The control the layer took the keys from to give them to this button, until the button is painted:
    // a press of the pointer before that gives them back (a tool bar's button takes them by Tab only).
    wsys::Handle keysFrom_ = 0;
};

// The ordered buttons of a bar (one column, a button per row; the list's user owns the buttons).
class buttonBarButtonsList : public kitui::List {
  public:
    buttonBarButtonsList() : kitui::List(0, 1) {}
    buttonBarButton *ButtonAt(int row) const;
    void Append(buttonBarButton *button);
    // A copy holding copies of the buttons.
    std::unique_ptr<buttonBarButtonsList> Copy() const;
    // Deletes every button and empties the list.
    void DeleteButtons();
};

class buttonBar : public kitui::Container {
  public:
    static constexpr int kGap = 5;
    buttonBar();
    ~buttonBar() override;
    const char *ClassName() const override { return "buttonBar"; }
    static buttonBar *CastDown(kitui::Object *object) { return dynamic_cast<buttonBar *>(object); }
    static buttonBar *RegisterAsSubLoad(kitui::Dialog &dialog, kit::Name tag);

    // Loaded: the default buttons of the application resources' "ButtonsDlg".
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    // The other bar's own items become the buttons; size, visibility, tip colours and font copied.
    void CopyFrom(const buttonBar &other);

    // The buttons of the resource's "buttonBar", else the default buttons, else none.
    void LoadButtons(const kit::ResDict *resource);
    void ReadButtons(const std::vector<kit::ResDict> &records);
    void StoreButtons(kit::ResDict &resource) const;
    void LoadSettings(const kit::ResDict &preferences, const kit::ResDict *defaults);
    void StoreSettings(kit::ResDict &preferences) const;

    void SetVisible(bool visible);
    bool IsVisible() const { return visible_; }
    // Lays the enabled buttons out in rows across the bar's width and sets the bar's height.
    void Rebuild();
    void SetBarHeight(int height);

    int GetButtonSize() const { return buttonSize_; }
    void SetButtonSize(int code) { buttonSize_ = code; }
    buttonBarButtonsList *GetButtonList() const { return buttons_; }
    // Replaces the pointer only: the caller disposes of the old list.
    void SetButtonList(buttonBarButtonsList *list) { buttons_ = list; }
    // The width and height of a button of the size code.
    static int ButtonSide(int code);

    std::optional<wsys::Colour> tipForeground, tipBackground;
    std::optional<kitui::Font> tipFont;


    kitui::Point MinimumSize() const override { return {8, 1}; }

    // The main window's command "Customize button bar": the bar editor made on first use from the
    // application resources' "ButtonsDlg", led by the bar's window, then shown.
    void OpenEditor();
    buttonBarEditor *Editor() const { return editor_; }
    // The editor is going away.
    void EditorGone(buttonBarEditor *editor) {
        if (editor_ == editor)
            editor_ = nullptr;
    }

  private:
    void RemoveButtons();
    // Takes every button off the bar; those not staying lose their windows.
    void TakeButtons(const std::vector<buttonBarButton *> &staying);
    // The image a button shows at the bar's size (the other size's when it has none), or none.
    const std::optional<kitui::Image> &SizeImage(const buttonBarButton &button) const;
    // The button's image of the bar's size and its title.
    void ShowSizeImage(buttonBarButton &button) const;
    // A button with an image is a square of the side; one without shows its description and is as
    // wide as that text needs (never narrower than the side).
    int ButtonWidth(const buttonBarButton &button, int side) const;
    int buttonSize_ = 0;
    bool visible_ = true;
    buttonBarButtonsList *buttons_;
    buttonBarEditor *editor_ = nullptr;
};

// The dialog "Runtime arguments" of one run: applied, the button runs with its options, a blank and
// the text typed; cancelled, nothing runs. It deletes itself either way.
class runtimeDlg : public kitui::ConfirmDialog {
  public:
    runtimeDlg(buttonBarButton *button, outputText *output);
    void HandleApply() override;
    void HandleOk() override;
    void HandleCancel() override;
    void HandleReset() override;

  private:
    void Finish();
    buttonBarButton *button_;
    outputText *output_;
    bool finished_ = false;
};

// The window that carries the bar ("ButtonBar") under its menu bar.
class buttonBarWindow : public menuWindow {
  public:
    buttonBarWindow();
    ~buttonBarWindow() override;
    static buttonBarWindow *CastDown(kitui::Object *object) { return dynamic_cast<buttonBarWindow *>(object); }

    void LoadInit(const kit::ResDict &layout) override;
    void CopyInit(const kitui::Dialog &source) override;
    void Open();

    // The button under a point of the bar (its coordinates), none when no button is there.
    buttonBarButton *FindButtonAt(int x, int y) const;
    void BuildCommandList();
    void AddMenuCommands(const kitui::Menu &menu);
    buttonBar *GetButtonBar() const { return buttonBar_; }
    kitui::List *GetCommandList() const { return commandList_.get(); }
    void SetTipDelay(int seconds, int tenths);
    void GetTipDelay(int &seconds, int &tenths) const;
    void SetTipsEnabled(bool enabled);
    bool GetTipsEnabled() const;
    tipTimer &Tips() { return *tipTimer_; }
    void ShowButtonBar();
    void HideButtonBar();
    void LoadSettings();
    void StoreSettings();
    void StoreButtonBar(kit::ResDict &resource);

    // The button whose tip is pending or shown (shared by every button bar window).
    static buttonBarButton *TipButton();

    void PointerMoved(kitui::Point at) override;
    void PointerPressed(kitui::Point at) override;
    void Deactivated() override;

  protected:
    void Resized() override;

  private:
    void CancelTip();
    std::unique_ptr<tipTimer> tipTimer_;
    buttonBar *buttonBar_ = nullptr;
    std::unique_ptr<kitui::List> commandList_;
};

// The application command "ShellCommand": the issuing button run with the main window's output and
// the application's percent table. False without an issuing button.
bool ShellCommandCommand(kitui::Attributes &attributes, outputText *output, percentVariables *variables);

} // namespace pwb
