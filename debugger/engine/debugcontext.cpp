/*
 * Keeps a linked stack of context records and gives commands access to the top one. Setters go
 * through Record, which creates the first record on demand, while getters look at the top record
 * alone and never search the ones below. SetVariables copies the four ids into global
 * command-language variables after a push, a pop or the setting of an id. The checks rely on
 * DebugError not returning, so a rejected id is never stored.
 */
#include "debugger/engine/debugcontext.h"

#include <string>

#include "debugger/engine/output.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "support/cl/cl.h"

namespace {
void SetGlobalInt(const char *name, int value) {
    clstore(makevariable(clglobalscope(), name), CLValue::Integer(value));
}
} // namespace

DebugContext::~DebugContext() {
    // Iteratively, so that a deep stack does not recurse through the records' destructors.
    while (top_)
        top_ = std::move(top_->below);
}

DebugContextRecord &DebugContext::Record() {
    if (!top_)
        top_ = std::make_unique<DebugContextRecord>();
    return *top_;
}

void DebugContext::SetVariables() const {
    const DebugContextRecord empty;
    // Without a record, the default one stands in, so all four variables become -1.
    const DebugContextRecord &r = top_ ? *top_ : empty;
    SetGlobalInt("spaceid", r.spaceDefined ? r.spaceId : -1);
    SetGlobalInt("programid", r.programDefined ? r.programId : -1);
    SetGlobalInt("taskid", r.taskDefined ? r.taskId : -1);
    SetGlobalInt("frameid", r.frameDefined ? r.frameId : -1);
}

void DebugContext::Push() {
    auto record = std::make_unique<DebugContextRecord>();
    // The new record inherits nothing from the one it covers, so every field starts out undefined.
    record->below = std::move(top_);
    top_ = std::move(record);
    SetVariables();
}

void DebugContext::Pop() {
    if (!top_)
        DebugError(40, "no context to pop");
    // The move empties the old record's below pointer before that record is freed, so the rest of
    // the stack survives. Popping the last record leaves none, which is a valid state.
    top_ = std::move(top_->below);
    SetVariables();
}

void DebugContext::Clear() {
    DebugContextRecord &r = Record();
    // Assigning a fresh record also replaces below with null, which would free every record
    // underneath, so the link is set aside and put back.
    std::unique_ptr<DebugContextRecord> below = std::move(r.below);
    r = DebugContextRecord();
    r.below = std::move(below);
}

void DebugContext::SetSpace(int id) {
    // Called only for its check: an unknown id raises the error before a record is created or
    // changed.
    spaces_.Find(id);
    DebugContextRecord &r = Record();
    r.spaceDefined = 1;
    r.spaceId = id;
    SetVariables();
}

void DebugContext::SetProgram(int id) {
    if (!ProgramExists(id))
        DebugError(0, "setting context");
    DebugContextRecord &r = Record();
    r.programDefined = 1;
    r.programId = id;
    SetVariables();
}

void DebugContext::SetTask(int id) {
    if (!TaskExists(id))
        DebugError(1, "setting context");
    DebugContextRecord &r = Record();
    r.taskDefined = 1;
    r.taskId = id;
    SetVariables();
}

void DebugContext::SetFrame(int id) {
    DebugContextRecord &r = Record();
    // A frame number has meaning only within a task, and the lookup below needs the task id of
    // this same record.
    if (!r.taskDefined)
        DebugError(40, "can't set frame without task defined");
    if (!FrameExists(r.taskId, id))
        DebugError(2, "setting context");
    r.frameDefined = 1;
    r.frameId = id;
    SetVariables();
}

// Neither this nor SetAddress checks its value or refreshes the variables, which carry ids only.
void DebugContext::SetLocation(const ScopePath &location) {
    DebugContextRecord &r = Record();
    r.locationDefined = 1;
    r.location = location;
}

void DebugContext::SetAddress(std::uint32_t address) {
    DebugContextRecord &r = Record();
    r.addressDefined = 1;
    r.address = address;
}

// On a 0 result the output is left untouched, here and in the other getters, so a caller can
// preset a default.
int DebugContext::GetSpace(int *id) const {
    if (!top_ || !top_->spaceDefined)
        return 0;
    *id = top_->spaceId;
    return 1;
}

int DebugContext::GetProgram(int *id) const {
    if (!top_ || !top_->programDefined)
        return 0;
    *id = top_->programId;
    return 1;
}

int DebugContext::GetTask(int *id) const {
    if (!top_ || !top_->taskDefined)
        return 0;
    *id = top_->taskId;
    return 1;
}

int DebugContext::GetFrame(int *id) const {
    if (!top_ || !top_->frameDefined)
        return 0;
    *id = top_->frameId;
    return 1;
}

int DebugContext::GetLocation(ScopePath *location) const {
    if (!top_ || !top_->locationDefined)
        return 0;
    *location = top_->location;
    return 1;
}

int DebugContext::GetAddress(std::uint32_t *address) const {
    if (!top_ || !top_->addressDefined)
        return 0;
    *address = top_->address;
    return 1;
}

// Stored outside the stack, so Push, Pop and Clear leave it alone, and it may be set while there
// is no record.
void DebugContext::SetCurrentProgram(int id) {
    currentProgramSet_ = 1;
    currentProgram_ = id;
}

int DebugContext::GetCurrentProgram(int *id) const {
    if (!currentProgramSet_)
        return 0;
    *id = currentProgram_;
    return 1;
}

void DebugContext::ClearCurrentProgram() {
    currentProgramSet_ = 0;
    currentProgram_ = -1;
}

void DebugContext::Show() const {
    if (!top_)
        return;
    const DebugContextRecord &r = *top_;
    // The defined flag decides what is printed, so an unset id reads as undefined and not as -1.
    auto line = [](const char *label, int defined, int value) {
        return std::string(label) + " = " + (defined ? std::to_string(value) : std::string("undefined")) +
               "\n";
    };
    std::string text = line("spaceid", r.spaceDefined, r.spaceId);
    text += line("programid", r.programDefined, r.programId);
    // The one line taken from the context itself and not from the top record.
    text += line("current programid", currentProgramSet_, currentProgram_);
    text += line("taskid", r.taskDefined, r.taskId);
    text += line("frameid", r.frameDefined, r.frameId);
    text += "location = " + (r.locationDefined ? r.location.Format() : std::string("undefined")) +
            "\n";
    if (r.addressDefined) {
        // Eight hexadecimal digits and the terminator need 9 of the 16 bytes.
        char address[16];
        std::snprintf(address, sizeof address, "%08x", static_cast<unsigned>(r.address));
        text += std::string("address = ") + address + "\n";
    } else {
        text += "address = undefined\n";
    }
    // The text goes out in a single call, so it reaches the capture, or the terminal and log, as
    // one piece.
    DebugOutput(text);
}
