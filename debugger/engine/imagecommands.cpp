#include "debugger/engine/imagecommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/userfiles.h"
#include "memory/imagefiles.h"
#include "support/base/exceptions.h"
#include "support/base/replacefile.h"
#include "support/base/searchpath.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"

const char kFillHelp[] =
    "fill file [-a[ddress] addr] [-h[ex]] [-s[record]] [-b[inary]] [-d[evice]]\n  fill memory "
    "from a hex (default), srecord or binary file\n  a binary file needs -address\n";
const char kDumpHelp[] =
    "dump filename address length [-h[ex]] [-s[record]] [-b[inary]] [-d[evice]]\n  write memory "
    "to a hex (default), srecord or binary file\n";
const char kCopyHelp[] =
    "copy sourceaddrspace destaddrspace\n  copy memory and cpu registers of one address space "
    "to another\n";
const char kCompareHelp[] =
    "compare sourceaddrspace destaddrspace\n  compare memory and cpu registers of two "
    "address spaces\n";

namespace {

constexpr CLArgSpec kFlag = {kCLArgFlag, nullptr};

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Files written by the commands are opened as named, never along the search path. The new
// contents go beside the old file, which stays as it was until it is committed (a failure on the
// way leaves it, and no fragment).
std::unique_ptr<ReplacingFile> OpenForWriting(const std::string &name) { return ReplaceUserFile(name); }

// Closes a file that was written: error 44 when anything written to it was lost.
void FinishWrite(ReplacingFile &file) {
    if (!file.Close())
        DebugError(44, ": can't write file %s: %s", file.name().c_str(), file.why().c_str());
}

void PutInPlace(ReplacingFile &file) {
    if (!file.Replace())
        DebugError(44, ": can't write file %s: %s", file.name().c_str(), file.why().c_str());
}

void Write(ReplacingFile &file, const std::string &text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.file()) != text.size())
        DebugError(44, ": can't write file %s: %s", file.name().c_str(), std::strerror(errno));
}

// The registers of the space's table that belong to the group "cpu", in table order.
template <class Visit> void ForEachCpuRegister(AddressSpace *space, Visit &&visit) {
    if (!space->registers)
        return;
    for (const auto &reg : space->registers->Registers())
        if (reg->group && reg->group->name == "cpu")
            visit(reg->name.c_str());
}

// The parts of the range [low, low + size) that lie in the given ranges, in address order.
std::vector<std::pair<std::uint32_t, std::uint32_t>>
RangesWithin(const std::vector<std::pair<std::uint32_t, std::uint32_t>> &ranges, std::uint32_t low,
             std::uint32_t size) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
    const std::uint64_t end = std::uint64_t{low} + size;
    for (const auto &[base, length] : ranges) {
        const std::uint64_t from = std::max<std::uint64_t>(low, base);
        const std::uint64_t to = std::min<std::uint64_t>(end, std::uint64_t{base} + length);
        if (from < to)
            found.emplace_back(from, to);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
    std::uint64_t reached = low;
    for (auto [from, to] : found) {
        from = std::max(from, reached); // ranges that overlap give their bytes once
        if (from < to) {
            pieces.emplace_back(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from));
            reached = to;
        }
    }
    return pieces;
}

MemoryInterface &MemoryOf(AddressSpace *space) {
    if (!space->memory)
        DebugError(38, ": connect to a target");
    return *space->memory;
}

// A relative name in a script is found beside the script first (a saved core dump names its image
// so), then as given and along the search path.
std::string BesideTheScript(const char *name) {
    const char *script = clcurrentfile();
    if (!name || name[0] == '/' || !script)
        return name ? name : "";
    const char *slash = std::strrchr(script, '/');
    if (!slash)
        return name;
    std::string beside = std::string(script, static_cast<std::size_t>(slash - script) + 1) + name;
    std::error_code error;
    return std::filesystem::exists(beside, error) ? beside : std::string(name);
}

} // namespace

void FillCommand() {
    const char *file = nullptr;
    std::int32_t address = 0;
    std::int32_t hasAddress = 0, hex = 0, srecord = 0, binary = 0, device = 0;
    const CLArgSpec fileSpec[] = {{kCLArgString, &file}};
    const CLArgForm forms[] = {{1, fileSpec}};
    const CLOption options[] = {
        {"a", &hasAddress, {kCLArgInt, &address}},
        {"address", &hasAddress, {kCLArgInt, &address}},
        {"h", &hex, kFlag},
        {"hex", &hex, kFlag},
        {"s", &srecord, kFlag},
        {"srecord", &srecord, kFlag},
        {"b", &binary, kFlag},
        {"binary", &binary, kFlag},
        {"d", &device, kFlag},
        {"device", &device, kFlag},
    };
    const CLArgDescriptor descriptor = {1, forms, 10, options};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("fill");
    AddressSpace *space = CurrentSpace();

    int kind = binary ? kImageBinary : srecord ? kImageSRecord : kImageHex;
    // Nothing was loaded when these fail: the messages say what was wrong (an argument, the file
    // and the system's reason), not "load failed".
    if (kind == kImageBinary && !hasAddress)
        DebugError(36, ": must specify an address when filling a binary file");
    std::string why;
    const std::string found = BesideTheScript(file);
    File stream(OpenUserFileAlongSearchPath(found.c_str(), why));
    if (!stream)
        DebugError(44, ": can't open file %s: %s", file, why.c_str());
    std::uint32_t offset = hasAddress ? static_cast<std::uint32_t>(address) : 0;
    ImageReader::Result result = FillImage(MemoryOf(space), stream.get(), kind, offset, device ? 1 : 0);
    stream.reset();
    if (result == ImageReader::kRefused)
        DebugError(31, ": %s is not %s file", file, ImageKindText(kind));
    if (result == ImageReader::kReadError)
        DebugError(44, ": can't read file %s", file);
}

void DumpCommand() {
    const char *file = nullptr;
    std::int32_t address = 0, length = 0;
    std::int32_t hex = 0, srecord = 0, binary = 0, device = 0;
    const CLArgSpec specs[] = {{kCLArgString, &file}, {kCLArgInt, &address}, {kCLArgInt, &length}};
    const CLArgForm forms[] = {{3, specs}};
    const CLOption options[] = {
        {"h", &hex, kFlag},           {"hex", &hex, kFlag},       {"s", &srecord, kFlag},
        {"srecord", &srecord, kFlag}, {"b", &binary, kFlag},      {"binary", &binary, kFlag},
        {"d", &device, kFlag},        {"device", &device, kFlag},
    };
    const CLArgDescriptor descriptor = {1, forms, 8, options};
    clparseargs(&descriptor, 0, nullptr);
    AddressSpace *space = CurrentSpace();
    if (length < 0)
        DebugError(36, ": length %d < 0", length);
    // The range is checked before any file is made: it may not run past the top of the address space.
    if (static_cast<std::uint64_t>(static_cast<std::uint32_t>(address)) + static_cast<std::uint64_t>(length) >
        0x100000000ull)
        DebugError(36, ": range 0x%08x + %d runs past 0xffffffff", static_cast<unsigned>(address), length);

    // -h wins over -b, and -b over -s; none of them means hex.
    int kind = hex ? kImageHex : binary ? kImageBinary : srecord ? kImageSRecord : kImageHex;
    std::unique_ptr<ReplacingFile> stream = OpenForWriting(file);
    if (!DumpImage(MemoryOf(space), stream->file(), kind, static_cast<std::uint32_t>(address),
                   static_cast<std::uint32_t>(length), device ? 1 : 0))
        DebugError(44, ": can't write file %s: %s", file, std::strerror(errno));
    FinishWrite(*stream);
    PutInPlace(*stream);
}

void SaveCoreDump(AddressSpace *space, const char *name) {
    CoreDumpNames names = MakeCoreDumpNames(name);
    // A name such as snap.hex names both files; writing one would destroy the other.
    if (names.script == names.image)
        DebugError(36, ": %s would be both script and image", name);
    // Both files are written whole before either replaces an old one.
    std::unique_ptr<ReplacingFile> script = OpenForWriting(names.script);
    std::unique_ptr<ReplacingFile> image = OpenForWriting(names.image);
    MemoryInterface &memory = MemoryOf(space);

    // The processor line whenever the space has a core or can make one from CPUType.
    CpuCore *core = nullptr;
    GuardedRegion([&] { core = space->GetCore(); });
    std::string text;
    if (core)
        text += std::string("processor ") + core->GetName() + "\n";

    // A target that tells where it has memory (a simulator) is read there alone: a segment the
    // debugger declares wider than the target's memory keeps its line, with the bytes that exist.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mapped;
    const bool knowsMap = space->MappedRanges(&mapped);
    if (MemorySegmentList *segments = space->GetSegmentList()) {
        for (const MemorySegment *segment = segments->First(); segment; segment = segment->next) {
            if (!IsDumpedSegment(*segment))
                continue;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
            if (knowsMap)
                pieces = RangesWithin(mapped, segment->lowestAddress, segment->size);
            else
                pieces.emplace_back(segment->lowestAddress, segment->size);
            for (const auto &[low, size] : pieces)
                if (!DumpImage(memory, image->file(), kImageHex, low, size, 0))
                    DebugError(44, ": can't write file %s: %s", names.image.c_str(), std::strerror(errno));
            char line[64];
            std::snprintf(line, sizeof line, " 0x%08x %u %s\n", static_cast<unsigned>(segment->lowestAddress),
                          static_cast<unsigned>(segment->size), segment->GetAttributeName());
            text += "memory " + QuoteCommandWord(segment->name) + line;
        }
    }
    FinishWrite(*image);

    // The image is named as it sits beside the script: the dump loads from any folder.
    const std::size_t slash = names.image.find_last_of('/');
    text += "fill " + QuoteCommandWord(slash == std::string::npos ? names.image : names.image.substr(slash + 1)) + "\n";
    ForEachCpuRegister(space, [&](const char *reg) {
        std::uint32_t value = 0;
        if (!space->registerInterface || !space->registerInterface->GetRegister(reg, &value))
            return;
        char line[64];
        std::snprintf(line, sizeof line, " 0x%08x\n", static_cast<unsigned>(value));
        text += "modify -register " + QuoteCommandWord(reg) + line;
    });
    for (const std::string &program : SpaceProgramFiles(space))
        text += "program -new " + QuoteCommandWord(program) + "\n";
    Write(*script, text);
    FinishWrite(*script);
    PutInPlace(*image);
    PutInPlace(*script);
}

namespace {

// The two spaces named by the arguments of copy and compare.
void ParseTwoSpaces(const char *command, AddressSpace **source, AddressSpace **destination) {
    std::int32_t sourceId = 0, destinationId = 0;
    const CLArgSpec specs[] = {{kCLArgInt, &sourceId}, {kCLArgInt, &destinationId}};
    const CLArgForm forms[] = {{2, specs}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand(command);
    *source = Spaces().Find(sourceId);
    *destination = Spaces().Find(destinationId);
}

RegisterInterface &RegistersOf(AddressSpace *space) {
    if (!space->registerInterface)
        DebugError(38, ": connect to a target");
    return *space->registerInterface;
}

} // namespace

void CopyCommand() {
    AddressSpace *source = nullptr;
    AddressSpace *destination = nullptr;
    ParseTwoSpaces("copy", &source, &destination);
    // The registers are read, and each is looked for in the destination, before anything is
    // written: a register the destination's core does not have leaves both spaces as they were.
    std::vector<std::pair<std::string, std::uint32_t>> registers;
    ForEachCpuRegister(source, [&](const char *reg) {
        std::uint32_t value = 0, present = 0;
        if (!RegistersOf(source).GetRegister(reg, &value))
            return;
        if (!RegistersOf(destination).GetRegister(reg, &present))
            DebugError(42, "register %s not in address space %d", reg, destination->spaceid);
        registers.emplace_back(reg, value);
    });
    if (MemorySegmentList *segments = source->GetSegmentList())
        CopySegments(*segments, MemoryOf(source), MemoryOf(destination));
    for (const auto &[reg, value] : registers)
        RegistersOf(destination).SetRegister(reg.c_str(), value);
}

void CompareCommand() {
    AddressSpace *source = nullptr;
    AddressSpace *destination = nullptr;
    ParseTwoSpaces("compare", &source, &destination);
    bool differed = false;
    if (MemorySegmentList *segments = source->GetSegmentList())
        differed =
            CompareSegments(*segments, MemoryOf(source), MemoryOf(destination), [](std::uint32_t address) {
                DebugPrintf("address %08x different\n", static_cast<unsigned>(address));
            });
    ForEachCpuRegister(source, [&](const char *reg) {
        std::uint32_t mine = 0;
        std::uint32_t theirs = 0;
        if (!RegistersOf(source).GetRegister(reg, &mine))
            return;
        // A register the destination does not have differs too; it shows as 0 there.
        if (RegistersOf(destination).GetRegister(reg, &theirs) && theirs == mine)
            return;
        differed = true;
        DebugPrintf("register %s src %08x dst %08x\n", reg, static_cast<unsigned>(mine),
                    static_cast<unsigned>(theirs));
    });
    clsetresultint(differed ? 1 : 0);
}
