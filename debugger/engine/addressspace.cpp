/*
 * Gives plug-in services access to one address space's memory, registers and symbols, and manages
 * the objects that space owns. Target operations run inside GuardedRegion, so an error raised
 * while reading or writing ends as a result of 0, or as missing text, at the service boundary. The
 * space builds its trace configuration through the installed factory, creates its core on first
 * need from the CPUType variable, and gives kernel-awareness objects back through the installed
 * plug-in. Factory and plug-in are shared by all spaces, so a factory must be installed before the
 * spaces that should use it are constructed.
 */
#include "debugger/engine/addressspace.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/traceconfig.h"
#include "support/base/byteorder.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"

// ---- SpaceTargetServices: every operation under its own frame, never raising ----

namespace {
// The body's result counts only when the region ends without an error. A body that itself returns
// 0 and one that raised an error therefore look the same to the caller.
template <class Body> int Guarded(Body &&body) {
    int result = 0;
    if (GuardedRegion([&] { result = body(); }) != 0)
        return 0;
    return result;
}
} // namespace

// If the read raises an error the assignment is never reached, so the caller's value keeps its old
// content and only the 0 tells of the failure.
int SpaceTargetServices::ReadWord(std::uint32_t address, std::uint32_t *value, int device) {
    return Guarded([&] {
        *value = owner_.space->memory->PeekWord(address, device);
        return 1;
    });
}

int SpaceTargetServices::WriteWord(std::uint32_t address, std::uint32_t value, int device) {
    return Guarded([&] {
        owner_.space->memory->PokeWord(address, value, device);
        return 1;
    });
}

int SpaceTargetServices::ReadPeripheral(std::uint32_t address, int size, std::uint32_t *value) {
    return Guarded([&] {
        *value = owner_.space->memory->PeekPeripheral(address, size);
        return 1;
    });
}

int SpaceTargetServices::ReadWords(std::uint32_t address, int count, std::uint32_t *buffer) {
    return Guarded([&] {
        // An empty or negative count succeeds without touching memory or the buffer, and keeps a
        // negative number from becoming a huge size in the cast below.
        if (count <= 0)
            return 1;
        AddressSpace *space = owner_.space;
        std::uint32_t wordSize = static_cast<std::uint32_t>(space->WordSize());
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * wordSize);
        // The whole range is read into a local copy first. An error here leaves the caller's
        // buffer unchanged instead of half filled.
        space->memory->PeekBytes(address, static_cast<std::uint32_t>(bytes.size()), bytes.data(), 0);
        for (int i = 0; i < count; ++i)
            buffer[i] = GetU32LE(&bytes[static_cast<std::size_t>(i) * wordSize]);
        return 1;
    });
}

int SpaceTargetServices::LookupSymbol(const char *name, std::uint32_t *address) {
    // The lookup uses the program last chosen through SelectProgram, so that call has to come
    // first when another program's symbols are wanted.
    return Guarded([&] { return LookupProgramSymbol(owner_.space, owner_.selectedProgram, name, address); });
}

int SpaceTargetServices::GetRegister(const char *name, std::uint32_t *value) {
    return Guarded([&] { return owner_.space->registerInterface->GetRegister(name, value); });
}

int SpaceTargetServices::SetRegister(const char *name, std::uint32_t value) {
    // A result of 1 means only that no error was raised; nothing is read back to confirm the
    // value.
    return Guarded([&] {
        owner_.space->registerInterface->SetRegister(name, value);
        return 1;
    });
}

int SpaceTargetServices::ReadString(std::uint32_t address, std::string *text) {
    // Byte by byte up to the terminating zero, at most 255 characters: a string that ends just before
    // the end of target memory is still read whole.
    text->clear();
    for (std::uint32_t i = 0; i < 255; ++i) {
        unsigned char byte = 0;
        // Each byte has its own guard, so an error keeps what was read before it: "ab" followed by
        // unreadable memory returns 1 with "ab". Only an error on the first byte returns 0, which
        // sets an unreadable address apart from an empty string.
        if (GuardedRegion([&] { owner_.space->memory->PeekBytes(address + i, 1, &byte, 0); }) != 0)
            return i == 0 ? 0 : 1;
        if (byte == 0)
            break;
        text->push_back(static_cast<char>(byte));
    }
    return 1;
}

// Takes ownership of the task and hands it on. If describing it raises an error, text is never
// assigned and the result is empty.
std::string SpaceTargetServices::DescribeTask(std::unique_ptr<RtosTask> task) {
    std::string text;
    GuardedRegion([&] { text = DescribeSpaceTask(owner_.space, std::move(task)); });
    return text;
}

void SpaceTargetServices::Printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up the list it is given, so it works on a copy and the original
    // stays usable for the real formatting.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // One byte more than the measured length holds the terminating zero, which is trimmed
        // afterwards: "%d" with 42 measures 2, formats into 3 bytes and ends as 2 characters.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    GuardedRegion([&] { DebugOutput(text); });
}

void SpaceTargetServices::SelectProgram(int id) { owner_.selectedProgram = id; }

// The target services receive a reference to this object while it is still being constructed. They
// look up the space and the selected program through it when an operation runs, so they see later
// changes.
PluginServices::PluginServices(AddressSpace *owner)
    : targetServices(*this), commandServices(clcommandservices()), space(owner) {}

// ---- The trace-configuration factory and the kernel-awareness plug-in, installed at start-up ----

namespace {

TraceConfigFactory traceConfigFactory = nullptr;
AwarenessPlugin awarenessPlugin;

// An object goes back through the plug-in's release function when one is set, and is deleted
// otherwise. The function used is the one installed at the time of release, not at the time the
// object was made.
void ReleaseAwareness(RtosInterface *object) {
    if (awarenessPlugin.release)
        awarenessPlugin.release(object);
    else
        delete object;
}

} // namespace

void SetTraceConfigFactory(TraceConfigFactory factory) { traceConfigFactory = factory; }

std::unique_ptr<SpaceTraceConfig> MakeTraceConfig(AddressSpace *space) {
    if (traceConfigFactory)
        return traceConfigFactory(space);
    return std::make_unique<SpaceTraceConfig>(space);
}

void SetAwarenessPlugin(const AwarenessPlugin &plugin) { awarenessPlugin = plugin; }

const AwarenessPlugin &CurrentAwarenessPlugin() { return awarenessPlugin; }

// ---- AddressSpace ----

AddressSpace::AddressSpace() : registers(std::make_unique<RegisterTable>()) {
    // The factory sees a space that has its registers but no services yet, so it must not use
    // them. An error is reported and leaves the space without a trace configuration, and
    // construction continues.
    if (GuardedRegion([this] { traceConfig = MakeTraceConfig(this); }) != 0) {
        std::fputs("Couldn't instantiate a TraceConfig object\n", stdout);
        traceConfig.reset();
    }
    services = std::make_unique<PluginServices>(this);
}

AddressSpace::~AddressSpace() {
    hasName = false;
    name.clear();
    core.reset();
    // Awareness is released while the registers, services and trace configuration still exist, so
    // its release can still reach them; the core is already gone.
    ReleaseKernelAwareness();
    awarenessName.clear();
    registers.reset();
    services.reset();
    traceConfig.reset();
    DeleteProfileData(profileData);
    profileData = nullptr;
}

// Looks up a name such as "CPUType[2]". It fails only when the variable is missing or unset: an
// integer is converted to decimal text, and a value of another type succeeds with empty text.
bool SpaceVariableText(const char *array, int id, std::string *text) {
    std::string path = std::string(array) + "[" + std::to_string(id) + "]";
    CLVariable *variable = clfindpath(clglobalscope(), path.c_str());
    if (!variable || !variable->set)
        return false;
    *text = variable->value.type() == kCLString    ? variable->value.text()
            : variable->value.type() == kCLInteger ? std::to_string(variable->value.integer())
                                                   : std::string();
    return true;
}

// The core is created once and kept, so a later change to CPUType does not affect a space that
// already has one. An undefined variable and an unknown machine name raise different errors.
CpuCore *AddressSpace::GetCore() {
    if (core)
        return core.get();
    std::string text;
    if (!SpaceVariableText("CPUType", spaceid, &text))
        DebugError(20, ": variable CPUType[%d] not defined, use processor command", spaceid);
    core = CreateCpuCore(text.c_str());
    if (!core)
        DebugError(19, "Machine %s", text.c_str());
    return core.get();
}

// Returns null where GetCore would raise an error. A failed attempt is not remembered, so a later
// call tries again, and a core made here is the one GetCore then returns.
CpuCore *AddressSpace::CoreIfKnown() {
    std::string text;
    if (!core && SpaceVariableText("CPUType", spaceid, &text))
        core = CreateCpuCore(text.c_str());
    return core.get();
}

void AddressSpace::PokeTargetWord(std::uint32_t address, std::uint32_t value, int device) {
    memory->PokeWord(address, value, device);
}

void AddressSpace::List(int detail) {
    std::string head = "space " + std::to_string(spaceid) + " ";
    if (hasName)
        head += name + " ";
    DebugOutput(head);
    // The core's name when one can be made; a listing raises no error for a missing or unknown one.
    if (CpuCore *known = CoreIfKnown())
        DebugOutput(std::string(known->GetName()) + " ");
    if (IsConnected()) {
        // An error while asking for the state or the task drops this part of the listing and the
        // rest goes on. The text is written only once complete, so no half message appears.
        GuardedRegion([this] {
            if (execution && execution->IsStopped()) {
                std::string text = "stopped ";
                if (stoppingTask)
                    text += "by task " + std::to_string(TaskIdOf(stoppingTask)) + " ";
                DebugOutput(text);
            }
        });
    }
    // The short form ends here without a newline, leaving the line open for the caller.
    if (!detail)
        return;
    DebugOutput("\n");
    if (!segments)
        return;
    for (MemorySegment *s = segments->First(); s; s = s->next)
        DebugOutput(s->name + " " + s->GetAttributeName() + " segment: " + FormatHex32(s->lowestAddress) +
                    " - " + FormatHex32(s->HighestAddress()) + "\n");
}

void AddressSpace::SetProfileData(ProfileState *data) {
    // The space owns the profile data and deletes the old one when it is replaced. Setting the
    // same pointer again must not delete it, as it would then be kept after being freed.
    if (data != profileData)
        DeleteProfileData(profileData);
    profileData = data;
}

void AddressSpace::SetKernelAwareness(const char *newName, RtosInterface *object) {
    // The old object is released only when a different one takes its place, so passing the current
    // object again just changes the name. A null name is recorded separately from an empty one.
    if (awareness && awareness != object)
        ReleaseAwareness(awareness);
    awareness = object;
    hasAwarenessName = newName != nullptr;
    awarenessName = newName ? newName : "";
}

void AddressSpace::ReleaseKernelAwareness() {
    if (awareness)
        ReleaseAwareness(awareness);
    // Clearing the pointer makes a second call, such as the destructor's, harmless. The stored
    // name is left as it is.
    awareness = nullptr;
}

void RequireStopped(AddressSpace *space) {
    // A null space or one without an execution object passes silently; the error is raised only
    // when there is an execution that is not stopped.
    if (space && space->execution && !space->execution->IsStopped())
        DebugError(14);
}
