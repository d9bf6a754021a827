/*
 * Keeps the trace settings of one address space and the trace words brought up from its target.
 * SetJumpTrace sends the settings through the space's trace interface, Upload appends the
 * delivered words to the store, and Dump walks the store with a reader that is tied to it. Dump to
 * a file also writes a script of debugger commands, which Load runs before it reads the words
 * back, so the words meet the settings they were recorded with. Clear replaces store, reader and
 * counters together, and the other resets build on it.
 */
#include "debugger/target/traceconfig.h"

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/engine/userfiles.h"
#include "debugger/exec/events.h"
#include "debugger/symbols/program.h"
#include "memory/imagefiles.h"
#include "support/base/exceptions.h"
#include "support/base/replacefile.h"
#include "support/base/stringops.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <vector>

namespace {

// unique_ptr calls this only for a pointer that is not null, so a file that failed to open is
// never passed to fclose.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The register window of the second-generation debug unit, in the order the dumps show it.
struct UnitRegister {
    std::uint32_t address;
    // Must hold exactly one conversion for an unsigned value and its own line end, since
    // RegisterText passes one word and adds nothing.
    const char *format;
};
// Kept apart because PrintBufferVerbose shows these two alone; the full table below takes over the
// same entries, so both printouts agree.
constexpr UnitRegister kJumpTraceRegisters[] = {
    {0x3088, "DC JUMPTRACE ADDR reg     = 0x%08x\n"},
    {0x308c, "DC JUMPTRACE PROPS reg    = 0x%08x\n"},
};
constexpr UnitRegister kUnitRegisters[] = {
    {0x3004, "DC CONTROL reg            = 0x%08x\n"},
    {0x3000, "DC STATUS reg             = 0x%08x\n"},
    {0x3008, "DC SIGNALLING reg         = 0x%08x\n"},
    kJumpTraceRegisters[0],
    kJumpTraceRegisters[1],
    {0x3020, "DC BREAKPOINT 1 reg       = 0x%08x\n"},
    {0x3024, "DC BREAKPOINT 2 reg       = 0x%08x\n"},
    {0x302c, "DC BREAKPOINT 1 PROPS reg = 0x%08x\n"},
    {0x3040, "DC BREAKPOINT 3 reg       = 0x%08x\n"},
    {0x3044, "DC BREAKPOINT 4 reg       = 0x%08x\n"},
    {0x304c, "DC BREAKPOINT 3 PROPS reg = 0x%08x\n"},
    {0x3060, "DC WATCHPOINT LO reg      = 0x%08x\n"},
    {0x3064, "DC WATCHPOINT UP reg      = 0x%08x\n"},
    {0x306c, "DC WATCHPOINT PROPS reg   = 0x%08x\n"},
    {0x300c, "DC TRIGGER IN PROPS reg   = 0x%08x\n"},
    {0x3080, "DC IPTR reg               = 0x%08x\n"},
    {0x3084, "DC FROM reg               = 0x%08x\n"},
};

// The code relies on DebugError not returning: the line after the check follows the pointer.
TraceInterface &TraceOf(AddressSpace *space) {
    if (!space->trace)
        DebugError(38, ": connect to a target");
    return *space->trace;
}

// One text of register lines, each word read from the target.
std::string RegisterText(AddressSpace *space, std::span<const UnitRegister> registers) {
    if (!space->memory)
        DebugError(38, ": connect to a target");
    // Gathered whole before it is returned, so the caller prints no register line until the last
    // register has been read.
    std::string text;
    for (const UnitRegister &r : registers)
        text += FormatText(r.format, static_cast<unsigned>(space->memory->PeekWord(r.address, 0)));
    return text;
}

// A file opened for reading as named: only a regular file no larger than the bound of whole-file
// readers; none with the reason otherwise.
File OpenForReading(const std::string &name, std::string &why) {
    return File(OpenBoundedUserFile(name, why));
}

// The longest data file line (with its line end) a dump writes.
constexpr std::size_t kDumpLineLength = 1024;

} // namespace

// Makes the first store and reader, so the other methods can use both without a null check.
TraceConfig::TraceConfig(AddressSpace *space) : SpaceTraceConfig(space) { ResetStore(); }

TraceConfig::~TraceConfig() = default;

// ---- Tracing on and off, the store ----

void TraceConfig::RemoveTraceEvents(std::uint32_t actions) {
    EventTable &table = Events();
    bool found = false;
    // The walk only marks the events and takes them from their space's own table; the shared table
    // is purged after the walk, so its position is not disturbed.
    for (DebugEvent *event = table.First(); event; event = table.Next()) {
        const bool traceAction = event->action == kActionTraceStart || event->action == kActionTraceStop;
        // The mask test alone would not do: another kind of action whose value shares a bit with
        // the mask would pass it, so the two trace actions are asked for by name first.
        if (event->removed || !traceAction || (event->action & actions) == 0)
            continue;
        event->removed = 1;
        found = true;
        if (event->space && event->space->events)
            event->space->events->Remove(event);
    }
    // This walk is closed first, so Walking below can only speak of a walk that was begun
    // elsewhere.
    table.End();
    if (!found)
        return;
    // Such an outer walk may still stand on a marked event, so the purge is put off.
    if (table.Walking())
        table.DeferPurge();
    else
        table.Purge();
}

// Start events have nothing left to do once tracing is on, while stop events stay and can still
// end it. The unit is switched first: without a target the command ends there and the events are
// kept.
void TraceConfig::TraceOn() {
    TraceOf(Space()).TraceOn();
    RemoveTraceEvents(kActionTraceStart);
}

// Tracing ended by hand drops the start events too, so that no event left over switches it on
// again.
void TraceConfig::TraceOff() {
    TraceOf(Space()).TraceOff();
    RemoveTraceEvents(kActionTraceStart | kActionTraceStop);
}

void TraceConfig::Clear() {
    auto store = std::make_unique<TraceStore>();
    // The reader moves to the new store before the old store is released, so it never refers to a
    // destroyed one. If an allocation throws, the old pair is still in place.
    reader_ = std::make_unique<TraceReader>(store.get());
    store_ = std::move(store);
    wordsUploaded_ = 0;
    buffersUploaded_ = 0;
}

// Used where the one-shot setting must go as well; Clear alone leaves it as it was.
void TraceConfig::ResetStore() {
    Clear();
    oneShot_ = false;
}

// The events and the store come first, so they are reset even when the last step finds no target
// and ends in an error.
void TraceConfig::Reset() {
    RemoveTraceEvents(kActionTraceStart | kActionTraceStop);
    ResetStore();
    TraceOf(Space()).TraceReset();
}

void TraceConfig::SetJumpTrace() {
    TraceInterface &trace = TraceOf(Space());
    // The unit's earlier trace setup is dropped before the new settings arrive.
    trace.TraceReset();
    const std::uint32_t recordMode = ((record_ & kRecordFrom) ? 2u : 0u) + ((record_ & kRecordTo) ? 4u : 0u);
    // Wrapping goes before one-shot: 2 with wrap on, whatever oneShot_ says, 0 for one-shot, and 1
    // when neither is set.
    const std::uint32_t fullMode = wrap_ ? 2u : oneShot_ ? 0u : 1u;
    // The order is the one the interface reads. A buffer of 1024 words at 0x80010000 that records
    // both addresses, without wrap, one-shot or stall, gives 0x80010000, 1024, 6, 0, 1, 0; the
    // fourth word is 0 in any setting.
    const std::uint32_t words[6] = {
        location_, static_cast<std::uint32_t>(size_), recordMode, 0, fullMode, stall_ ? 1u : 0u};
    trace.SetJumpTrace(words);
}

void TraceConfig::Upload() {
    // Made of words rather than bytes, so that the storage is aligned for the span taken from it
    // below.
    std::vector<std::uint32_t> buffer(kUploadBytes / 4);
    int bytes =
        TraceOf(Space()).TraceGetTrace(reinterpret_cast<unsigned char *>(buffer.data()), kUploadBytes);
    // The kernel reports what it delivered; nothing outside the buffer is taken.
    if (bytes < 0)
        bytes = 0;
    // Counts whole words only: 10 bytes delivered give 2 words, and the last 2 bytes are dropped.
    const std::size_t words = std::min<std::size_t>(static_cast<std::size_t>(bytes), kUploadBytes) / 4;
    try {
        store_->Append(std::span<const std::uint32_t>(buffer.data(), words));
    } catch (const std::bad_alloc &) {
        DebugError(43, "Could not store trace address");
    }
    // Counted after the append, so a store that ran out of memory does not raise the totals. A
    // buffer that delivered no words still counts as a buffer.
    wordsUploaded_ += static_cast<std::int64_t>(words);
    ++buffersUploaded_;
}

// ---- Printouts ----

void TraceConfig::Print() {
    std::string text =
        FormatText("Number of trace words uploaded to host = %lld\n", static_cast<long long>(wordsUploaded_));
    text += FormatText("Number of trace buffers uploaded to host = %lld\n",
                       static_cast<long long>(buffersUploaded_));
    TraceInterface &trace = TraceOf(Space());
    // The start and stop lines appear only once a buffer is set up; the two totals above are
    // printed in either case.
    if (trace.IsTraceBufferSetup()) {
        DebugEvent *start = nullptr;
        DebugEvent *stop = nullptr;
        EventTable &table = Events();
        // A later event overwrites an earlier one, so with several start events the last in table
        // order is shown. Events marked as removed may still be in the table and are passed over.
        for (DebugEvent *event = table.First(); event; event = table.Next()) {
            if (event->removed)
                continue;
            if (event->action == kActionTraceStart)
                start = event;
            else if (event->action == kActionTraceStop)
                stop = event;
        }
        table.End();
        // A start event is named even if tracing is already on; the unit's state is asked only
        // when there is none.
        if (start)
            text += FormatText("Start Type = EVENT %d\n", static_cast<int>(start->eventid));
        else
            text += trace.GetTraceState() ? "Start Type = IMMEDIATE\n" : "Start Type = NONE\n";
        // One-shot hides a stop event that may exist beside it.
        if (oneShot_)
            text += "Stop Type = ONE SHOT\n";
        else if (stop)
            text += FormatText("Stop Type = EVENT %d\n", static_cast<int>(stop->eventid));
        else
            text += "Stop Type = NONE\n";
    }
    DebugOutput(text);
}

void TraceConfig::PrintVerbose() {
    Print();
    DebugOutput(RegisterText(Space(), kUnitRegisters));
}

void TraceConfig::PrintBuffer() {
    std::string text = FormatText("Size of trace buffer   = %d words\n", static_cast<int>(size_));
    text += FormatText("Base address of buffer = 0x%08x\n", static_cast<unsigned>(location_));
    if (record_ & kRecordFrom)
        text += "Storing Jump-From addresses\n";
    if (record_ & kRecordTo)
        text += "Storing Jump-To addresses\n";
    text += stall_ ? "Stalling to store trace addresses\n" : "Not stalling to store trace addresses\n";
    text += wrap_ ? "Wrapping around when jump-trace becomes full\n"
                  : "Downloading when jump-trace becomes full\n";
    // Asked before anything is printed, so without a target the command gives its error and no
    // partial settings.
    text += TraceOf(Space()).IsTraceBufferSetup() ? "Buffer set up\n" : "Buffer not set up\n";
    DebugOutput(text);
}

void TraceConfig::PrintBufferVerbose() {
    PrintBuffer();
    DebugOutput(RegisterText(Space(), kJumpTraceRegisters));
}

// ---- Trace files ----

std::string TraceConfig::IncludeText() const {
    // The lines are debugger commands that Load runs in this order: processor, memory segments,
    // programs and last the buffer settings.
    AddressSpace *space = Space();
    std::string text;
    CpuCore *core = nullptr;
    // When the core cannot be had, the processor line is left out and the dump goes on.
    GuardedRegion([&] { core = space->GetCore(); });
    if (core)
        text += std::string("processor ") + core->GetName() + "\n";
    if (MemorySegmentList *segments = space->GetSegmentList()) {
        for (const MemorySegment *segment = segments->First(); segment; segment = segment->next) {
            if (!IsDumpedSegment(*segment))
                continue;
            // The name is quoted so that one holding blanks still reads back as a single word.
            text += "memory " + QuoteCommandWord(segment->name) +
                    FormatText(" 0x%08x %u %s\n", static_cast<unsigned>(segment->lowestAddress),
                               static_cast<unsigned>(segment->size), segment->GetAttributeName());
        }
    }
    for (DebugProgram *program : Programs().Programs(false))
        if (!program->lkuName.empty())
            text += "program -new " + QuoteCommandWord(program->lkuName) + "\n";
    // Addresses and sizes are target words: written as the signed numbers the command reads back.
    text += FormatText("tracebuffer -size %d -location %d", static_cast<int>(size_),
                       static_cast<int>(static_cast<std::int32_t>(location_)));
    if (record_ & kRecordFrom)
        text += " -f";
    if (record_ & kRecordTo)
        text += " -t";
    // Both this and the stall setting are written out in either state, so that loading overrides
    // whatever was set before.
    text += wrap_ ? " -wrap" : " -nowrap";
    text += stall_ ? " -stall" : " -nostall";
    text += "\n";
    return text;
}

// Gives an empty text for an address in no known section, a single blank for one whose section has
// no position for it, and otherwise the blank, the position and, if known, " in name()".
std::string TraceConfig::Annotation(std::uint32_t address) const {
    std::string text;
    // A dump goes on without the position when the debug information cannot be read.
    GuardedRegion([&] {
        ProgramSection *section = Programs().FindSection(Space()->spaceid, address);
        if (!section)
            return;
        // Set before the lookup, so that the blank stands even when LocateAddress finds nothing.
        text = " ";
        ScopePath position;
        std::string function;
        if (!section->LocateAddress(address, &position, &function))
            return;
        text += position.Format();
        if (!function.empty())
            text += " in " + function + "()";
    });
    return text;
}

// With a name the words go to name.trc and the commands of IncludeText to name.in; without one
// they are printed and no file is touched. A negative count takes the words up to the end.
void TraceConfig::Dump(const char *name, bool source, std::int64_t start, std::int64_t count) {
    // Both files are written beside any earlier ones, which they replace only once both are
    // complete: a dump that fails leaves the earlier pair as it was.
    std::unique_ptr<ReplacingFile> data;
    std::unique_ptr<ReplacingFile> include;
    if (name) {
        // Only a regular file (or none yet) of either name takes the dump: a directory can take no
        // file, and a device or a pipe is no file to keep.
        auto open = [](const std::string &file, const char *what) {
            // Asked before the replacing file is made, so a refused name gets its reason without
            // anything being opened for it.
            std::string why = UserFileWriteRefusal(file);
            std::unique_ptr<ReplacingFile> made;
            if (why.empty()) {
                made = std::make_unique<ReplacingFile>(file);
                if (!made->IsOpen())
                    why = made->why();
            }
            if (!why.empty())
                DebugError(46, ": couldn't open trace %s file %s: %s", what, file.c_str(), why.c_str());
            return made;
        };
        data = open(std::string(name) + ".trc", "data");
        include = open(std::string(name) + ".in", "include");
        const std::string text = IncludeText();
        // Closing is part of the check, because buffered text may fail to reach the disk only
        // then. The file does not take its final name until the data file is complete too.
        if (std::fwrite(text.data(), 1, text.size(), include->file()) != text.size() || !include->Close())
            DebugError(46, ": couldn't write data to include file: %s", std::strerror(errno));
    }

    TraceReader &reader = *reader_;
    // The reader is kept between commands and may stand where the last dump ended.
    reader.Rewind();
    // A start past the words dumps none (the files are still written).
    const bool any = reader.Seek(start);

    std::string out;
    // Lines are gathered and written in blocks of about 64 KB. It uses the data file without a
    // test, so it must be called only when there is one.
    auto flush = [&] {
        if (!out.empty() && std::fwrite(out.data(), 1, out.size(), data->file()) != out.size())
            DebugError(46, ": couldn't write data to trace file: %s", std::strerror(errno));
        out.clear();
    };
    bool jumpFrom = true; // with both kinds recorded the words alternate, a jump-from word first
    // done counts from the start record, not from the start of the store: start 10 and count 4
    // give the words 10 to 13.
    for (std::int64_t done = 0; any && !reader.AtEnd() && (count < 0 || done < count); ++done, reader.Advance()) {
        std::uint32_t word = reader.Word();
        // Printed jump-from words are shown less 1, so 0x80000103 appears as 0x80000102. A file
        // keeps the words as stored, because Load has to get back the same values.
        if (!data) {
            if (record_ == kRecordFrom)
                word -= 1;
            else if (record_ == (kRecordFrom | kRecordTo)) {
                if (jumpFrom)
                    word -= 1;
                jumpFrom = !jumpFrom;
            }
        }
        char hex[kTraceWordLength];
        FormatTraceWord(word, hex);
        // Built from the array's full length, so it does not depend on a terminator.
        std::string line(hex, sizeof hex);
        if (source) {
            line += Annotation(word);
            // Cut to 1023 characters, which leaves room for the line end within the limit of 1024.
            if (line.size() > kDumpLineLength - 1)
                line.resize(kDumpLineLength - 1);
        }
        line += '\n';
        if (data) {
            out += line;
            if (out.size() >= 65536)
                flush();
        } else {
            DebugOutput(line);
        }
    }
    if (data) {
        flush();
        // The last buffered words may fail only on closing, so this is checked before either
        // earlier file is replaced.
        if (!data->Close())
            DebugError(46, ": couldn't write data to trace file: %s", std::strerror(errno));
        // Both files are closed by now. The data file takes its name only if the include file
        // could take its own.
        if (!include->Replace() || !data->Replace())
            DebugError(46, ": couldn't write data to trace file: %s", std::strerror(errno));
    }
}

// Both files are opened before anything is reset, so a missing or refused one leaves the present
// trace as it is.
void TraceConfig::Load(const char *name) {
    const std::string dataName = std::string(name) + ".trc";
    const std::string includeName = std::string(name) + ".in";
    std::string why;
    File data = OpenForReading(dataName, why);
    if (!data)
        DebugError(46, ": couldn't open trace data file %s: %s", dataName.c_str(), why.c_str());
    // Opened only as a test and closed again at once; the include command below opens the file for
    // itself.
    if (!OpenForReading(includeName, why))
        DebugError(46, ": couldn't open trace include file %s: %s", includeName.c_str(), why.c_str());
    // Must come before the script and the words: a later reset would throw away what they bring
    // in.
    ResetStore();
    // The name is data: quoted, so that it is included whatever it holds.
    theDebugger->Execute("include " + QuoteCommandWord(includeName) + "\n");
    // The words are read after the script has restored the record settings that Dump needs to show
    // them. The two failure cases have no break and rely on DebugError not returning.
    switch (ReadTraceData(data.get(), *store_, &wordsUploaded_)) {
    case TraceFileStatus::kEnd:
        break;
    case TraceFileStatus::kNoMemory:
        DebugError(43, ": failure to store trace address.");
    case TraceFileStatus::kReadError:
        DebugError(46, ": couldn't read trace data record");
    }
}

TraceConfig &TraceConfigOf(AddressSpace *space) {
    // The cast gives null both for a space without a configuration and for one of another type, so
    // a single check covers the two.
    auto *config = dynamic_cast<TraceConfig *>(space->traceConfig.get());
    if (!config)
        DebugError(43);
    return *config;
}
