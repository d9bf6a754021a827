// What the shell's pieces (the editor client, the error window, the tool runs) need of the
// application around them, beyond the model's pwb::Shell: the main thread's event queue, and a
// few things they read of the application and its main window.
#pragma once

#include "platform/os/process.h"

#include <any>
#include <map>
#include <memory>
#include <string>

namespace kitui {
class Window;
}

namespace pwb {

// Work handed to the main thread: handled there once, in the order posted, then deleted.
class shellEvent {
  public:
    virtual ~shellEvent() = default;
    virtual void Handle() = 0;
};

// The main thread's queue of events.
class eventPoster {
  public:
    virtual ~eventPoster() = default;
    // From the main thread: handled after the events already waiting.
    virtual void Post(std::unique_ptr<shellEvent> event) = 0;
    // From any thread: never waits for the main thread, and wakes its loop.
    virtual void PostAtInterrupt(std::unique_ptr<shellEvent> event) = 0;
    // Takes a child that nobody waits for; the loop waits for it once it has ended.
    virtual void KeepChild(ChildProcess child) = 0;
};

// The attributes of an issued command by key ("ToolIndex" an int, "LastCommandLine" a string, ...;
// "object" the object that issued it).
using commandAttributes = std::map<std::string, std::any>;

class shellApplication {
  public:
    virtual ~shellApplication() = default;
    // The "Last file" entries of the main window's "Window" menu.
    virtual void ClearLastFiles() = 0;
    virtual void AddLastFile(const std::string &path) = 0;
    // The editor commands of the preferences "editor general" (kind 1) and "editor error".
    virtual std::string EditorCommand(int kind) = 0;
    // The preferences "Show error window" and "Automatic raising".
    virtual int ShowErrorWindowPreference() = 0;
    virtual bool AutomaticRaising() = 0;
    // Whether a main project is open.
    virtual bool HasMainProject() = 0;
    // The main window, which leads the application's other windows (none before it exists).
    virtual kitui::Window *MainWindow() = 0;
    // Issues a command of the application's own command space by name.
    virtual void IssueCommand(const std::string &selector, commandAttributes attributes) = 0;
    // Told on the main thread as the end of a run's command is handled, before the run goes on:
    // what the run shows from then on comes in the time its tools take.
    virtual void CommandOfRunEnded() {}
};

} // namespace pwb
