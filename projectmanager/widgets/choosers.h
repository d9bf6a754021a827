// The project manager's choosers: the shared file chooser with named filter sets, a client word and a
// close hook, blocked while its apply hook runs, storing its recent directories and rectangle when it
// is destroyed; colour and font choosers made for one use that delete themselves once closed; the
// registration of the file filters at start-up; and the numbered status texts of the main window.
#pragma once

#include "platform/kitui/choosers.h"
#include "platform/kitui/graphics.h"

#include <functional>
#include <string>
#include <vector>

namespace kit {
class ResDict;
}

namespace pwb {

class menuWindow;

class pwbfilechsr : public kitui::FileChooser {
  public:
    using ApplyHook = std::function<bool(pwbfilechsr &, const kit::Path &)>;
    using CloseHook = std::function<void(pwbfilechsr &)>;

    pwbfilechsr() = default;
    // Loads the filter sets of the dictionary ("Filters" of the application resource).
    explicit pwbfilechsr(const kit::ResDict &filters);
    ~pwbfilechsr() override;
    static pwbfilechsr *CastDown(kitui::FileChooser *chooser) { return dynamic_cast<pwbfilechsr *>(chooser); }

    // Sets type, select method, options, the filter (when named), the hooks and the title (none: the
    // type's own), gives it an Apply button unless it chooses a directory, and opens it, left to the
    // loop. ProcessWith does the same and runs it modally: true when a path was taken. It starts on the
    // file or in the folder set just before (SetFile, SetDirectory), else in the open project's folder,
    // else in the working directory; the recent folders stay offered.
    void OpenWith(int type, int selectMethod, unsigned options, const char *filter, ApplyHook apply,
                  const char *title, CloseHook close);
    bool ProcessWith(int type, int selectMethod, unsigned options, const char *filter, ApplyHook apply,
                     const char *title, CloseHook close);
    void SetCloseHook(CloseHook hook) { closeHook_ = std::move(hook); }
    void SelectFilter(const char *name);

    // A word an opener stores for its apply hook; the chooser never uses it.
    void *client = nullptr;

    bool HookApplyFile(const kit::Path &path) override;
    bool HandleApply(const kit::Path &path) override;
    void Close() override;

  private:
    void Configure(int type, int selectMethod, unsigned options, const char *filter, ApplyHook apply,
                   const char *title, CloseHook close);
    void ForgetStart();
    ApplyHook apply_;
    CloseHook closeHook_;
};

// Made with new; deleted once closed.
class pwbcolorchsr : public kitui::ColourChooser {
  public:
    void ObserveApplyColor(wsys::Colour colour) override;
    void Close() override;
};

class pwbfontchsr : public kitui::FontChooser {
  public:
    // Presets the chooser with a font in force: an interface face name ("sans-serif") is shown as
    // the installed family it stands for, at the font's size.
    void Preset(const kitui::FontKey &key);
    bool HookApplyFont(const std::string &face, int points) override;
    void Close() override;
};

// Starts `general` with the application resource, keeps its "message" dictionary for the status texts
// and adds the procedure filters "source", "module" and "Project" to the shared file chooser.
void RegisterFileFilters(const kit::ResDict &resource);
void FinalCleanup();
// The menu window whose message bar shows the status texts.
void SetStatusWindow(menuWindow *window);
// Shows status text `number` with its arguments (null-ended, or none) in the status window's bar;
// nothing when there is no such text.
void ShowStatus(int number, const char *const *arguments = nullptr);
// The text a status number gives (none when there is no such text).
bool StatusText(int number, const char *const *arguments, std::string &text);

} // namespace pwb
