#include "platform/trapsvc/trapsvc.h"

#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"
#include "support/base/searchpath.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
struct KnownType {
    const char *name;
    const char *description;
};
const KnownType kKnownTypes[] = {
    {"c1th", "QP44-C1 debug trap handler"},
    {"c2th", "QP44-C2/C4 debug trap handler"},
};

std::string forcedFailure;
void (*installObserver)(const TrapHandler &) = nullptr;

// The built-in C2/C4 handler: the trap-return instruction.
const unsigned char kTrapReturn[] = {0x60, 0xFB};
// Default trap vector table: a block of eight words per priority and trap group, 32 bytes apart;
// the breakpoint group is 0 and the low-priority blocks follow the four high-priority ones.
constexpr std::uint32_t kTrapBase = 0x80000040u;
constexpr std::uint32_t kBlockBytes = 32;
// Each priority's handler gets a workspace in the segment with 20 bytes below it.
constexpr std::uint32_t kWorkspaceOffset[2] = {24, 48};
constexpr std::uint32_t kMinimumSegment = 64;
// The built-in C1 handler: an exception block of eight words (the saved registers, then the
// handler's entry) followed by the exception-return instruction, entered through the breakpoint
// level's vector.
const unsigned char kExceptionReturn[] = {0x23, 0xF2};
constexpr std::uint32_t kC1BlockBytes = 32;
constexpr std::uint32_t kC1BreakpointVector = 0x8000003Cu;

std::string Format(const char *format, const std::string &a, std::uint32_t n = 0) {
    char text[512];
    std::snprintf(text, sizeof text, format, a.c_str(), static_cast<unsigned>(n));
    return text;
}
} // namespace

TrapHandler::TrapHandler(MemoryInterface *memory, std::string type, MemorySegmentList *segments,
                         TrapHandlerLoadedCallback loaded, void *user)
    : memory_(memory), type_(std::move(type)), segments_(segments), loaded_(loaded), user_(user) {}

TrapHandler::~TrapHandler() = default;

int TrapHandler::Fail(const std::string &text) {
    errorText_ = text;
    installed_ = 0;
    return 0;
}

bool TrapHandler::Mapped(std::uint32_t address, std::uint32_t length) const {
    return segments_ && segments_->IsRangeMapped(address, address + length - 1);
}

int TrapHandler::Install(int) {
    if (installObserver)
        installObserver(*this);
    if (!forcedFailure.empty())
        return Fail(forcedFailure);
    // A named handler file is read first, so that a missing file is what the error names.
    std::vector<unsigned char> bytes;
    if (!trapFileName.empty()) {
        std::string path;
        std::FILE *f = OpenOnSearchPath(trapFileName.c_str(), "rb", &path);
        if (!f)
            return Fail("cannot open trap handler file " + trapFileName);
        unsigned char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed)
            return Fail("cannot read trap handler file " + trapFileName);
    }
    MemorySegment *debug = nullptr;
    for (MemorySegment *s = segments_ ? segments_->First() : nullptr; s && !debug; s = s->next)
        if (s->attribute == MemorySegment::kDebug)
            debug = s;
    if (!debug)
        return Fail("no DEBUG memory segment to hold the trap handler");

    if (!trapFileName.empty()) {
        if (bytes.size() > debug->size)
            return Fail(Format("trap handler file %s does not fit into its segment of %u bytes", trapFileName,
                               debug->size));
        if (!bytes.empty())
            memory_->PokeBytes(debug->lowestAddress, static_cast<std::uint32_t>(bytes.size()), bytes.data(), 1);
    } else if (type_ == "c2th") {
        if (debug->size < kMinimumSegment)
            return Fail(Format("DEBUG segment %s is too small for the trap handler", debug->name));
        std::uint32_t handler = debug->lowestAddress;
        for (int priority = 0; priority < 2; ++priority) {
            std::uint32_t block = kTrapBase + kBlockBytes * 4 * priority;
            if (!Mapped(block, 16))
                return Fail(Format("%strap vector words at 0x%08x are not in target memory", "", block));
        }
        memory_->PokeBytes(handler, sizeof kTrapReturn, kTrapReturn, 1);
        for (int priority = 0; priority < 2; ++priority) {
            std::uint32_t block = kTrapBase + kBlockBytes * 4 * priority;
            memory_->PokeWord(block, 0xFFFF0000u, 1);                                // enables
            memory_->PokeWord(block + 4, 0x80000000u, 1);                            // status
            memory_->PokeWord(block + 8, handler + kWorkspaceOffset[priority], 1);   // W
            memory_->PokeWord(block + 12, handler, 1);                               // I
        }
    } else if (type_ == "c1th") {
        // An exception block whose handler returns at once, for the breakpoint level (-1).
        if (debug->size < kC1BlockBytes + sizeof kExceptionReturn)
            return Fail(Format("DEBUG segment %s is too small for the trap handler", debug->name));
        if (!Mapped(kC1BreakpointVector, 4))
            return Fail(Format("%strap vector words at 0x%08x are not in target memory", "", kC1BreakpointVector));
        const std::uint32_t block = debug->lowestAddress;
        memory_->PokeWord(block + kC1BlockBytes - 4, block + kC1BlockBytes, 1); // the handler's entry
        memory_->PokeBytes(block + kC1BlockBytes, sizeof kExceptionReturn, kExceptionReturn, 1);
        memory_->PokeWord(kC1BreakpointVector, block | 1u, 1);
    }
    installed_ = 1;
    errorText_.clear();
    if (loaded_)
        loaded_(user_, trapFileName.empty() ? type_.c_str() : trapFileName.c_str(), debug->lowestAddress, 0, 0);
    return 1;
}

int TrapHandler::SetRegister(const char *name, std::uint32_t value) {
    if (name && std::strcmp(name, "dcubaseaddr") == 0) {
        dcuBase_ = value;
        dcuBaseSet_ = true;
        return 1;
    }
    return 0;
}

int TrapHandler::GetRegister(const char *name, std::uint32_t *value) const {
    if (name && std::strcmp(name, "dcubaseaddr") == 0) {
        *value = dcuBase_;
        return 1;
    }
    return 0;
}

TrapHandler *NewTrapHandler(MemoryInterface *memory, const char *type, MemorySegmentList *segments,
                            TrapHandlerLoadedCallback loaded, void *user) {
    for (const KnownType &t : kKnownTypes)
        if (type && std::strcmp(type, t.name) == 0)
            return new TrapHandler(memory, type, segments, loaded, user);
    return nullptr;
}

void DeleteTrapHandler(TrapHandler *handler) { delete handler; }

void ListTrapHandler(TrapHandlerOutput output) {
    for (const KnownType &t : kKnownTypes)
        output((std::string("trap handler ") + t.name + ": " + t.description + "\n").c_str());
}

void ListTrapHandlerDetails(TrapHandlerOutput output, const TrapHandler *handler) {
    if (!handler)
        return;
    std::string text = "trap handler type " + handler->Type() + ", file " +
                       (handler->trapFileName.empty() ? std::string("(built in)") : handler->trapFileName) +
                       ", inform file " +
                       (handler->informFileName.empty() ? std::string("(none)") : handler->informFileName) +
                       (handler->IsInstalled() ? ", installed\n" : ", not installed\n");
    output(text.c_str());
}

void SetTrapHandlerForcedFailure(const std::string &text) { forcedFailure = text; }

void SetTrapHandlerInstallObserver(void (*observer)(const TrapHandler &handler)) { installObserver = observer; }
