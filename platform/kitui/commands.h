// Command spaces: dictionaries of command functions (name -> function) and of command states (name ->
// enabled or disabled), owned by a window or by the application. A command issued on a window is looked
// up in its space, then in the spaces of the windows it follows, then in the application's. Menu entries
// and buttons take their enabled state from the first space along that road that holds a state for their
// command, and follow it when a state dictionary is added, replaced or changed.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/resource.h"

#include <exception>
#include <functional>
#include <unordered_map>
#include <memory>
#include <vector>

namespace kitui {

class Object;
class Window;

// The attribute dictionary of a command: the predefined keys and any others the caller adds.
struct Attributes {
    kit::Name selector;       // the command's name
    Object *object = nullptr; // the item or menu entry that issued it, if any
    Window *window = nullptr; // the window whose space answered (none for the application's)
    Window *origin = nullptr; // the window the command was issued to, before its leaders were searched
    kit::Name argument;
    kit::ResDict more;
};

// Answers whether the command was carried out.
using CommandFunction = std::function<bool(Attributes &)>;
using CommandFunctions = std::unordered_map<kit::Name, CommandFunction>;
using CommandStates = std::unordered_map<kit::Name, bool>;

class CommandSpace {
  public:
    // The first dictionary added is searched first.
    int AddFunctions(CommandFunctions functions);
    void ReplaceFunctions(int index, CommandFunctions functions);
    // The function for the name, or null.
    const CommandFunction *FindFunction(kit::Name name) const;

    int AddStates(CommandStates states);
    void ReplaceStates(int index, CommandStates states);
    // Changes a state dictionary in place, then propagates.
    void ChangeStates(int index, const std::function<void(CommandStates &)> &change);
    const CommandStates &States(int index) const { return *states_.at(static_cast<std::size_t>(index)); }
    int StateDictionaries() const { return static_cast<int>(states_.size()); }
    // The state of the command in this space: null when no dictionary holds one.
    const bool *FindState(kit::Name name) const;

    // Updates the menu entries and buttons that may take their state from this space.
    void Propagate();
    // Called by Propagate (the owner sets it: a window's updates its own and its followers' clients).
    std::function<void()> propagate;
    // Set on the application's space by the program: a command function that ends with an exception
    // is reported through it, the command counts as not carried out and the program goes on. Unset,
    // the exception passes on to the caller.
    std::function<void(const std::exception &)> failure;

  private:
    std::vector<std::unique_ptr<CommandFunctions>> functions_;
    std::vector<std::unique_ptr<CommandStates>> states_;
};

// A menu entry or button: something with a command whose enabled state follows the command state.
class CommandClient {
  public:
    virtual ~CommandClient() = default;
    virtual kit::Name CommandName() const = 0;
    // The state found for the command, told only when it changes.
    virtual void CommandStateChanged(bool enabled) = 0;
    // The last state told (true until a state was found).
    bool CommandEnabled() const { return commandEnabled_; }
    // Asks the window's spaces for the state and tells it when it changed.
    void UpdateCommandState(const Window *window);

  protected:
    bool commandEnabled_ = true;
};

} // namespace kitui
