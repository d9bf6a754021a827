// The base of the project manager's top-level windows: a dialog with a menu bar ("Menu Bar") and a
// one-line message bar ("Status Bar") that remembers its rectangle under its own tag, whether it was
// maximized and whether the message bar is shown, finds items also one level inside containers, keeps
// the "Last project" history of its "File" menu and feeds tips to its tip menus. And the start-up logo,
// which runs the start procedure once it has been shown and drawn.
#pragma once

#include <optional>

#include "platform/kitui/application.h"
#include "platform/kitui/window.h"
#include "projectmanager/widgets/tipmenu.h"

#include <functional>

namespace pwb {

// The screen as a kit rectangle, and a rectangle moved and shrunk to lie inside another.
kitui::Rect ScreenRect();
kitui::Rect LimitRect(kitui::Rect r, const kitui::Rect &bounds);
// A stored rectangle of the window, the user's: its size kept, held only to the screen and to no less
// than the least size its layout holds (the window is given no less); its top-left corner kept where
// the window then lies on the screen, else moved only as far as that takes. A window manager's frame
// is held on the screen by the window layer when the window shows.
kitui::Rect StoredRectOnScreen(const kitui::Window &window, kitui::Rect r);
// Writes the application's preferences back whole (nothing without a store; a failure is written to
// standard error, the stored file then stays as it was).
void WritePreferences();
// A preference store that could not be read at the start: the program runs on the defaults, and
// says why (message 3,130 with the store's name and the reason).
void SayUnreadPreferences();

class menuWindow : public kitui::Dialog {
  public:
    // A tag and its tip, as the main window hands them to SetMenuTips.
    struct TipPair {
        const char *tag;
        const char *tip;
    };

    menuWindow() = default;
    ~menuWindow() override;
    static menuWindow *CastDown(kitui::Object *object) { return dynamic_cast<menuWindow *>(object); }

    // Loads the layout; its menus become tip menus ("File" and "Window" history menus); then RestoreState.
    void LoadInit(const kit::ResDict &layout) override;
    void CopyInit(const kitui::Dialog &source) override;

    // The item with the tag, else the first match one level down inside containers; none else.
    virtual kitui::Item *FindItem(kit::Name tag) const;
    kitui::Item *FindItem(std::string_view tag) const { return FindItem(kit::Name(tag)); }
    // The program's own status in the message bar ("Ready", "Working..."): what the bar shows again
    // once a menu's or a button's tip has gone.
    void SetStatusText(std::string_view text);
    const std::string &StatusText() const { return statusText_; }
    // A tip shown in the message bar for a while, and the program's own status shown again after it.
    void ShowTipText(std::string_view text);
    void ShowStatusText() { ShowTipText(statusText_); }
    virtual void SetMenuTips(const TipPair *pairs, int count);
    virtual void ShowMessageBar();
    virtual void HideMessageBar();
    bool IsMessageBarShown() const { return messageBarShown_; }

    void AddLastProject(const std::string &path);
    void RestoreLastProjects(const kit::ResDict &preferences);
    // Once no project is open, every project of the history can be opened again.
    void EnableLastProjects();
    void SaveLastProjects(kit::ResDict &preferences);
    historyMenu *FileHistory() const;

    // Maximized first when it was and the window remembers it; then opened.
    void Open();
    // The rectangle and "Maximized" stored (the destructor does it too).
    void StoreState();

    kit::Name WindowTag() const { return tag_; }
    bool RememberMaximized() const { return rememberMaximized_; }
    void SetRememberMaximized(bool remember) { rememberMaximized_ = remember; }
    kitui::Rect LastRect() const { return lastRect_; }
    kitui::Rect PreviousRect() const { return previousRect_; }
    kitui::Item *StatusBar() const { return statusBar_; }

    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;

  protected:
    void RestoreState();

  private:
    void ShowBar(bool show);
    void TrackRect();
    kitui::Menu *MenuOfHandle(kitui::Menu *menu, wsys::Handle handle) const;

    kit::Name tag_;
    std::string statusText_ = "Ready";
    bool rememberMaximized_ = false;
    kitui::Rect lastRect_, previousRect_;
    // The stored rectangle read at the load, given again when the window first opens: the least size
    // its layout holds is only known then (the bars and panes filled in after the load).
    std::optional<kitui::Rect> restored_;
    bool maximized_ = false;
    bool messageBarShown_ = true;
    kitui::Item *statusBar_ = nullptr;
    bool stored_ = false;
};

// The splash window shown while the application starts.
class logoDialog : public kitui::Dialog {
  public:
    using StartProcedure = std::function<void(logoDialog &)>;
    void LoadInit(const kit::ResDict &layout) override;
    // Keeps the procedure, opens the logo and blocks its input; the procedure runs from a posted event
    // once the logo has been shown and drawn.
    void StartWith(StartProcedure procedure);
    bool Started() const { return started_; }

    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;

  protected:
    // Once closed, the logo is deleted when the loop has finished with it (a logo is made with new).
    void OnClosed() override;

  private:
    friend class logoStartEvent;
    StartProcedure start_;
    bool posted_ = false, started_ = false;
};

// The event that runs the logo's start procedure.
class logoStartEvent : public kitui::Event {
  public:
    explicit logoStartEvent(logoDialog *logo) : logo_(logo) {}
    void Handle() override;

  private:
    logoDialog *logo_;
};

} // namespace pwb
