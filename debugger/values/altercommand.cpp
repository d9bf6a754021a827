// The `alter` command: changes the saved registers of the stopped context task and hands them to
// the kernel awareness, which brings the target task up to date.
#include <cstdint>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/symbols/program.h"
#include "debugger/values/task.h"
#include "support/cl/cl.h"

namespace {

// The saved register of that name: error 42 with the name when the task has none.
RegisterPair &SavedRegister(DebugTask &task, const char *name) {
    // A task without a kernel task gets the same error as an unknown name. The reference leads
    // into the kernel task, so a caller's write changes the saved value that SetTaskRegisters is
    // later given.
    RegisterPair *pair = task.kernelTask ? task.kernelTask->FindRegister(name) : nullptr;
    if (!pair)
        DebugError(42, "%s", name);
    return *pair;
}

} // namespace

const char kAlterHelp[] = "alter [value] -f[rame] frameid -r[egister] name -s[tatement] statement\n"
                          "  change the saved registers of the stopped task\n";

// Parses the options, edits the saved registers held on the host, then renews the backtrace and
// passes the task on. A positional value goes with -r and is tried first, then -f, then -s, so -f
// wins when both are given.
void AlterCommand() {
    std::int32_t value = 0, hasFrame = 0, frameid = 0, hasRegister = 0, hasStatement = 0;
    const char *registerName = nullptr;
    const char *statement = nullptr;
    const CLArgSpec valueSpec[] = {{kCLArgInt, &value}};
    const CLArgForm forms[] = {{0, nullptr}, {1, valueSpec}};
    const CLOption options[] = {{"f", &hasFrame, {kCLArgInt, &frameid}},
                                {"frame", &hasFrame, {kCLArgInt, &frameid}},
                                {"r", &hasRegister, {kCLArgString, &registerName}},
                                {"register", &hasRegister, {kCLArgString, &registerName}},
                                {"s", &hasStatement, {kCLArgString, &statement}},
                                {"statement", &hasStatement, {kCLArgString, &statement}}};
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    bool withValue = clparseargs(&descriptor, 0, nullptr) == 1;
    theDebugger->commandTable->EnterCommand("alter");

    DebugTask &task = *Tasks().Current();
    if (!task.stopped)
        DebugError(5, "can only alter stopped tasks");
    if (withValue) {
        if (!hasRegister)
            DebugError(36, ": value only required for register update");
        // The bit pattern is kept: -1 is stored as 0xffffffff.
        SavedRegister(task, registerName).value = static_cast<std::uint32_t>(value);
    } else if (hasFrame) {
        task.FullBacktrace();
        Frame *frame = task.backtrace ? task.backtrace->Find(frameid) : nullptr;
        if (!frame)
            DebugError(2, "%d", frameid);
        // Both registers are looked up before either is written, so a missing wptr raises error 42
        // with iptr unchanged.
        std::uint32_t iptr = frame->iptr, wptr = frame->wptr;
        RegisterPair &iptrPair = SavedRegister(task, "iptr");
        RegisterPair &wptrPair = SavedRegister(task, "wptr");
        iptrPair.value = iptr;
        wptrPair.value = wptr;
    } else if (hasStatement) {
        ScopePath position;
        if (!ParseStatementText(statement, &position))
            DebugError(6, "%s", statement);
        // The statement is looked up in the program of the frame where the task last stopped, and
        // in the current program when that frame has none.
        const Frame *top = task.LastStopFrame();
        DebugProgram *program =
            top && top->section && top->section->program ? top->section->program : Programs().Current();
        std::uint32_t first = 0, last = 0;
        std::int32_t scuId = -1, blockId = -1;
        program->StatementRange(position, &first, &last, &scuId, &blockId);
        // Only the start of the range is used, and wptr keeps its value.
        SavedRegister(task, "iptr").value = first;
    }
    // The frames found before belong to the old register values, so the backtrace is renewed
    // before the awareness gets the registers.
    task.Backtrace();
    if (task.space && task.space->awareness && task.kernelTask)
        task.space->awareness->SetTaskRegisters(task.kernelTask.get());
}
