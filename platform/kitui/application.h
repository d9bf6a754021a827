// The application object (one per process): the application resource file, the preferences and the
// root preference dictionary with the plain arguments, the application's command space, the scheme's
// foreground and background and the font that objects without their own use, the cursor, the help
// window, and the event loop. The window layer must be started before it is made.
#pragma once

#include "platform/kitui/commands.h"
#include "platform/kitui/dialogs.h"
#include "platform/kitui/events.h"
#include "platform/kitui/preferences.h"
#include "platform/window/window.h"

#include <cstdio>
#include <functional>
#include <string_view>
#include <exception>
#include <memory>

namespace kitui {

class HelpWindow;

class Application {
  public:
    Application();
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;
    // The application while it lives (none otherwise).
    static Application *Current();

    // Reads the application resource file and the preference store, takes the command line and makes
    // the root preference dictionary. The kit's exceptions tell what could not be read.
    void Start(int argc, const char *const *argv, const kit::Path &resourceFile, const kit::Path &store);
    // The same with the resources given (tests, programs with built-in resources).
    void Start(int argc, const char *const *argv, kit::ResDict resources, const kit::Path &store);
    // What the program expects of its preference store's entries, set before Start: a store holding
    // an entry it refuses is damaged (Preferences::Read).
    void SetPreferenceCheck(kit::ResEntryCheck check) { preferenceCheck_ = std::move(check); }

    const kit::ResDict &Resources() const { return resources_; }
    Preferences &Prefs() { return preferences_; }
    // Command-line options over stored preferences over the resource file's "Preferences".
    const kit::ResDict &Root() const { return root_; }
    // The plain arguments, the program's name first.
    const std::vector<std::string> &Arguments() const { return arguments_; }
    // A named option of the root dictionary as text: none when absent.
    const std::string *RootString(std::string_view name) const { return root_.FindString(name); }

    CommandSpace &Space() { return space_; }
    void SetColour(int index, wsys::Colour colour) { SetDefaultColour(index, colour); }
    void SetFont(const Font &font) { SetDefaultFont(font); }
    bool SetCursor(std::string_view name);
    const std::string &Cursor() const { return cursor_; }
    HelpWindow &Help();

    EventLoop &Loop() { return loop_; }
    int Run() { return loop_.Run(); }
    void Stop(int code = 0) { loop_.Stop(code); }

  private:
    EventLoop loop_;
    kit::ResDict resources_;
    Preferences preferences_;
    kit::ResEntryCheck preferenceCheck_;
    kit::ResDict root_;
    std::vector<std::string> arguments_;
    CommandSpace space_;
    std::string cursor_ = "arrow";
    std::unique_ptr<HelpWindow> help_;
};

// The text broken into lines no wider than a width (the window layer's, shared with its boxes).
using wsys::WrapText;

// Writes each exception of the chain (the exception, then those nested in it) as its class and text,
// one line each.
void DumpExceptionChain(const std::exception &e, std::FILE *to = stderr);

// The help window: the text of a topic from the "Help" dictionary of the application resource file,
// shown in a small read-only window beside a window. Its observer hears the status codes: -11 no
// "Help" dictionary, -12 no text for the topic, 0 shown, 1 closed, 2 the user asked for the help
// window's own handling (its Help button).
class HelpWindow {
  public:
    static constexpr int kNoHelp = -11, kNoTopic = -12, kShown = 0, kClosed = 1, kOwnHelp = 2;
    explicit HelpWindow(const kit::ResDict &resources) : resources_(resources) {}
    ~HelpWindow();

    std::function<int(HelpWindow &, int)> observer;
    // Shows the topic beside the window (none: centred); answers the status. The window's title is
    // "Help: " and the topic's entry in the resources' "Help titles", else the topic itself.
    int ShowTopic(std::string_view topic, Window *beside = nullptr);
    const std::string &Topic() const { return topic_; }
    void Close();
    // The help window's own handling: its own topic "Help".
    void DefaultHandling();
    // Its Help button: the status 2 to the observer (or the own handling when none observes).
    void HelpPressed();
    ConfirmDialog *GetDialog() const { return dialog_.get(); }
    // The topic's text as the resource holds it (the window shows it wrapped to its width).
    const std::string &Text() const { return text_; }
    // Wraps the text anew to the text area's width.
    void Rewrap();

  private:
    int Report(int status);
    void Place(Window *beside);
    const kit::ResDict &resources_;
    std::string topic_, text_;
    std::unique_ptr<ConfirmDialog> dialog_;
};

} // namespace kitui
