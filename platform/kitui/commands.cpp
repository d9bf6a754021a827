/*
 * Looks up command functions and states in dictionaries searched in the order they were added, so
 * the first one holding a name decides. State changes end in Propagate, which calls the owner's
 * hook. Clients refresh through UpdateCommandState and are told only when their state differs from
 * the last one told.
 */
#include "platform/kitui/commands.h"

#include "platform/kitui/window.h"

namespace kitui {

int CommandSpace::AddFunctions(CommandFunctions functions) {
    functions_.push_back(std::make_unique<CommandFunctions>(std::move(functions)));
    // No dictionary is ever removed, so the index stays valid: the third one added gets 2.
    return static_cast<int>(functions_.size()) - 1;
}

void CommandSpace::ReplaceFunctions(int index, CommandFunctions functions) {
    *functions_.at(static_cast<std::size_t>(index)) = std::move(functions);
}

const CommandFunction *CommandSpace::FindFunction(kit::Name name) const {
    for (auto &dict : functions_)
        if (auto it = dict->find(name); it != dict->end())
            return &it->second;
    return nullptr;
}

int CommandSpace::AddStates(CommandStates states) {
    states_.push_back(std::make_unique<CommandStates>(std::move(states)));
    Propagate();
    return static_cast<int>(states_.size()) - 1;
}

void CommandSpace::ReplaceStates(int index, CommandStates states) {
    *states_.at(static_cast<std::size_t>(index)) = std::move(states);
    Propagate();
}

void CommandSpace::ChangeStates(int index, const std::function<void(CommandStates &)> &change) {
    change(*states_.at(static_cast<std::size_t>(index)));
    Propagate();
}

const bool *CommandSpace::FindState(kit::Name name) const {
    for (auto &dict : states_)
        if (auto it = dict->find(name); it != dict->end())
            return &it->second;
    return nullptr;
}

void CommandSpace::Propagate() {
    if (propagate)
        propagate();
}

void CommandClient::UpdateCommandState(const Window *window) {
    kit::Name name = CommandName();
    if (!name)
        return;
    const bool *state = FindCommandState(window, name);
    // A command with no state in any space counts as enabled.
    bool enabled = state ? *state : true;
    if (enabled == commandEnabled_)
        return;
    // Stored before the call, so a nested update from CommandStateChanged that finds the same
    // state stops at the test above.
    commandEnabled_ = enabled;
    CommandStateChanged(enabled);
}

} // namespace kitui
