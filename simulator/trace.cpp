// The instruction trace: a text line per traced instruction with the registers before it and, from
// level 2 on, the status, enables and queue registers whenever they change. Its level is set at
// start-up, switched at the instruction counts of a schedule, or changed by escape instructions.
#include "simulator/simulator.h"

#include "simulator/cores/decoder.h"
#include "simulator/cores/escapes.h"

#include "isa/processor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

constexpr const char *kProgram = "qp44sim";
constexpr const char *kTitle = "QP44 CPU simulator";
constexpr const char *kVersion = "7.2";

// The simulator's own type numbers for three core models, looked up once here for the comparisons
// with ProcessorType below.
const int kC1 = isa::SimulatorProcessorType(isa::CoreModel::C1);
const int kC2 = isa::SimulatorProcessorType(isa::CoreModel::C2);
const int kC4B = isa::SimulatorProcessorType(isa::CoreModel::C4B);
constexpr int kOpr = 0xF0;

// The status of these instructions is not traced on C4B and C2: the text that stands in its place.
constexpr const char *kStatusHidden = "- ----- ----- - -- -- - - -------- ------ - - - - --";
// Held as string_view so that std::find compares the letters of a mnemonic, not its address.
constexpr std::string_view kStatusHiding[] = {"sttimer", "swapqueue", "ldclock", "insertqueue", "reboot",
                                              "stlf",    "sthf",      "stlb",    "sthb"};

// C2/C4 state items the trace shows.
enum TraceTag : int {
    kTagFptr0 = 6,
    kTagBptr0 = 7,
    kTagFptr1 = 10,
    kTagBptr1 = 11,
    kTagTimer0 = 12,
    kTagTimer1 = 13,
    kTagTdesc = 21, // C1
    kTagIoreg = 22, // C1
    kTagClock0 = 24,
    kTagClock1 = 25,
    kTagTrapEnables = 39,
    kTagClockEnabledHigh = 54,
    kTagClockEnabledLow = 55,
    kTagLowTickCountdown = 57,
    kTagGlobalEnables = 60,
    kTagErrorFlag = 61,
    kTagAnalyse = 64,
    kTagHaltOnError = 65,
    kTagTimesliceCount = 68,
    kTagInterruptsDisabled = 69,
};

void AppendHex(std::string &text, std::uint32_t value) {
    // Eight digits and the terminator.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
    text += digits;
}

// "%08x" of the value, or dashes for the undefined value.
void AppendWord(std::string &text, std::uint32_t value, std::uint32_t undefined) {
    if (value == undefined)
        text += "--------";
    else
        AppendHex(text, value);
}

// Bits from `high` down to `low` as "1" and "0", with a blank before each bit of `blanks`.
void AppendBits(std::string &text, std::uint32_t value, int high, int low,
                std::initializer_list<int> blanks) {
    for (int bit = high; bit >= low; --bit) {
        if (std::find(blanks.begin(), blanks.end(), bit) != blanks.end())
            text += ' ';
        text += (value >> bit & 1u) ? '1' : '0';
    }
}

char Flag(std::uint32_t value) { return value != 0 ? '1' : '0'; }

// "%d.%ld" read from p: how many of the two numbers converted; p moves past what was read when
// both did. Numbers out of range saturate.
int ScanTraceItem(const char *&p, int &level, long &count) {
    char *end = nullptr;
    errno = 0;
    const long first = std::strtol(p, &end, 10);
    if (end == p)
        return 0;
    level = static_cast<int>(std::clamp<long>(first, INT_MIN, INT_MAX));
    // "3" gives a level alone, and so does "3.", since no number follows the dot.
    if (*end != '.')
        return 1;
    const char *second = end + 1;
    count = std::strtol(second, &end, 10);
    if (end == second)
        return 1;
    // p moves only here, so after a result of 0 or 1 it still stands at the start of the item.
    p = end;
    return 2;
}

} // namespace

// Without the setting the mode is "0", which turns the trace off altogether.
void Simulator::ReadTraceMode() { ParseTraceMode(GetSetting("RSIM_TRACEMODE").value_or("0")); }

// Turns the mode text into a schedule and a starting level. "2.0,3.500" starts at level 2 and goes
// to 3 at instruction 500; "2" alone becomes the pair {1, 2}. Items must stand in rising order of
// count, because only the pair at traceNext is compared: in "2.500,1.100" the second is not looked
// at until 500 is reached. Text that doesn't begin with a number leaves the schedule empty, with
// traceUsed on and level 0.
void Simulator::ParseTraceMode(const std::string &text) {
    traceUsed = true;
    traceSchedule.clear();
    int startLevel = 0;
    int level = 0;
    long count = 0;
    const char *p = text.c_str();
    const int converted = ScanTraceItem(p, level, count);
    if (converted == 1) {
        // One level: from the first instruction on.
        traceSchedule.push_back({1, level});
        // A lone 0 stops TraceInstruction at its first test. "0.0" starts at level 0 too, but
        // leaves traceUsed on, so the level can still be raised later.
        if (level == 0)
            traceUsed = false;
    } else if (converted == 2) {
        // level.count items, each followed by one separator character.
        p = text.c_str();
        // Reads the first item again, as the scan above only told the two forms apart. The loop
        // ends at the first item that is not a full pair.
        while (ScanTraceItem(p, level, count) == 2) {
            traceSchedule.push_back({static_cast<std::uint32_t>(count), level});
            if (count == 0)
                startLevel = level;
            // Without this the step over the separator would pass the terminator.
            if (*p == '\0')
                break;
            ++p;
        }
    }
    // The formatters return no empty text, so the first record at a high enough level writes these
    // lines in full.
    lastStatusText.clear();
    lastEnablesText.clear();
    lastQueueText.clear();
    // A register that already holds this value gets no line until it changes.
    lastTdesc = lastIoreg = 0x80000000u;
    traceNext = 0;
    SeekTraceSchedule();
    SetTraceLevel(*this, startLevel);
}

void Simulator::SeekTraceSchedule() {
    // A pair with count 0 only gave the starting level: no instruction has that count, and a pair
    // that never matches would hold back every pair behind it.
    while (traceNext < traceSchedule.size() && traceSchedule[traceNext].count == 0)
        ++traceNext;
    // 0 can stand for a used-up schedule because pairs with count 0 have just been skipped.
    traceNextCount = traceNext < traceSchedule.size() ? traceSchedule[traceNext].count : 0;
}

void Simulator::TraceHeader() {
    if (!traceUsed || traceHeaderWritten)
        return;
    traceHeaderWritten = true;
    const std::time_t now = std::time(nullptr);
    std::fprintf(traceStream, "-- %s %s %s Trace\n", kProgram, kTitle, kVersion);
    // ctime's text ends in its own newline, so an empty line follows.
    std::fprintf(traceStream, "-- Generated on %s\n", std::ctime(&now));
    FlushTrace();
}

// Pushes buffered text out and reports a failure, but only when traceFile is set. The flush can
// succeed although an earlier write failed; ferror still remembers that, and EIO stands in for the
// error number.
void Simulator::FlushTrace() {
    const int error = std::fflush(traceStream) == 0 ? 0 : errno;
    if (traceFile && (error != 0 || std::ferror(traceStream)))
        TraceFileFailure(error != 0 ? error : EIO);
}

// Builds the operand and name part of the record. The name also goes back through mnemonic,
// because TraceInstruction needs it to decide whether the status is hidden.
std::string Simulator::FormatInstructionField(std::uint32_t iptr, const char **mnemonic) {
    int function = 0;
    std::uint32_t operand = 0;
    const char *name = InstructionNameAt(*this, iptr, &function, &operand);
    *mnemonic = name;
    std::string field = "N ";
    // An opr whose name differs from the pseudo-op name of its operand is a named operation, and
    // its operand shows as dashes. Other functions, and an opr under its pseudo-op name, show the
    // operand in hex.
    const bool known = function != kOpr || name != PseudoOpName(static_cast<std::int32_t>(operand));
    if (function == kOpr && known)
        field += "--------";
    else
        AppendHex(field, operand);
    field += " O ";
    field += name;
    return field;
}

// C1 shows the status as one hex word. The other cores show bits 31 to 0 in groups, with dashes
// for bits 25 to 21 and bit 14, followed by the flags after the X. This makes 52 characters;
// kStatusHidden has the same groups, so a change here must be made there too.
std::string Simulator::StatusText() {
    const std::uint32_t status = GetState(kTagStatus);
    std::string text;
    if (ProcessorType == kC1) {
        AppendHex(text, status);
        return text;
    }
    text.reserve(56);
    for (int bit = 31; bit >= 0; --bit) {
        if (bit == 30 || bit == 25 || bit == 20 || bit == 19 || bit == 17 || bit == 15 || bit == 13 ||
            bit == 5)
            text += ' ';
        if (bit <= 25 && bit >= 21)
            text += '-';
        else if (bit == 14)
            text += " -";
        else
            text += (status >> bit & 1u) ? '1' : '0';
    }
    text += " X ";
    text += Flag(GetState(kTagAnalyse));
    text += ' ';
    text += Flag(GetState(kTagErrorFlag));
    text += ' ';
    text += Flag(GetState(kTagHaltOnError));
    text += " 0";
    text += Flag(GetState(kTagInterruptsDisabled));
    return text;
}

std::string Simulator::EnablesText() {
    std::string text;
    AppendBits(text, GetState(kTagTrapEnables), 13, 0, {5});
    text += " U ";
    AppendBits(text, GetState(kTagGlobalEnables), 7, 0, {3});
    return text;
}

// One string for the whole line, so a change in a single pointer, timer or enable writes all of
// them again.
std::string Simulator::QueuePointerText() {
    std::string text = "qptr ";
    auto pointer = [&](const char *label, int tag) {
        text += label;
        AppendWord(text, GetState(tag), UndefinedValue);
        text += ' ';
    };
    // Shown as a signed decimal number, with no dashes for the undefined value.
    auto enabled = [&](int tag) { text += "E " + std::to_string(static_cast<int>(GetState(tag))) + " "; };
    // Its pointers sit under the tags that the other cores use for their second pair.
    if (ProcessorType == kC1) { // the C1 core's one queue
        pointer("F ", kTagFptr1);
        pointer("B ", kTagBptr1);
        return text;
    }
    pointer("F ", kTagFptr0);
    pointer("B ", kTagBptr0);
    pointer("T ", kTagTimer0);
    enabled(kTagClockEnabledHigh);
    pointer("F ", kTagFptr1);
    pointer("B ", kTagBptr1);
    pointer("T ", kTagTimer1);
    enabled(kTagClockEnabledLow);
    return text;
}

// Applies a due level change first, so that it already holds for this instruction and can wake a
// trace standing at level 0. The record is then gathered in one string, where the lines from level
// 2 on appear only if they differ from the last ones written. Returns true only when a record was
// written.
bool Simulator::TraceInstruction() {
    if (!traceUsed)
        return false;
    traceWritten = true;
    if (traceNextCount != 0 && traceNextCount == instructionCount) {
        // Read before SeekTraceSchedule moves traceNext on to the next usable pair.
        const int level = traceSchedule[traceNext].level;
        ++traceNext;
        SeekTraceSchedule();
        SetTraceLevel(*this, level);
    }
    if (traceLevel == 0)
        return false;

    const bool c1 = ProcessorType == kC1;
    const std::uint32_t iptr = GetState(kTagIptr);
    // Leaves room for a count of 33 digits beside the fixed text.
    char head[48];
    std::snprintf(head, sizeof head, "\nicnt %.0f\ninst I ", instructionCount);
    std::string line = head;
    AppendHex(line, iptr);
    const std::uint32_t workspace = GetState(kTagWorkspace);
    line += " W ";
    // Tested before the priority is merged in, since that could change the undefined value. On
    // cores other than C1 a priority of 1 turns 80001000 into 80001001.
    if (workspace == UndefinedValue)
        line += "--------";
    else
        AppendHex(line, c1 ? workspace : workspace | GetState(kTagPriority));
    static constexpr struct {
        const char *label;
        int tag;
    } kStack[] = {{" A ", kTagAreg}, {" B ", kTagBreg}, {" C ", kTagCreg}};
    for (const auto &r : kStack) {
        line += r.label;
        AppendWord(line, GetState(r.tag), UndefinedValue);
    }
    line += ' ';
    const char *mnemonic = "";
    line += FormatInstructionField(iptr, &mnemonic);
    line += '\n';

    // An undefined status also holds back the enables and the C1 registers.
    if (traceLevel >= 2 && GetState(kTagStatus) != UndefinedValue) {
        std::string status = StatusText();
        if ((ProcessorType == kC4B || ProcessorType == kC2) &&
            std::find(std::begin(kStatusHiding), std::end(kStatusHiding), mnemonic) !=
                std::end(kStatusHiding))
            status = kStatusHidden;
        // The dashes count as a status text: a run of hiding instructions writes them once, and
        // the next ordinary instruction writes its status again even if no bit changed.
        if (status != lastStatusText) {
            line += "stat S " + status + "\n";
            lastStatusText = std::move(status);
        }
        if (c1) {
            const struct {
                const char *label;
                int tag;
                std::uint32_t *last;
            } registers[] = {{"tdesc ", kTagTdesc, &lastTdesc}, {"ioreg ", kTagIoreg, &lastIoreg}};
            // Compared by value, each against its own last one, so a change in one register does
            // not repeat the other.
            for (const auto &r : registers) {
                const std::uint32_t value = GetState(r.tag);
                if (value == *r.last)
                    continue;
                *r.last = value;
                line += r.label;
                AppendWord(line, value, UndefinedValue);
                line += '\n';
            }
        } else if (std::string enables = EnablesText(); enables != lastEnablesText) {
            // The dashes fill the columns of status bits 31 to 14, which puts the trap enables
            // under bits 13 to 0 of the stat line.
            line += "enab T - ----- ----- - -- -- - - " + enables + "\n";
            lastEnablesText = std::move(enables);
        }
    }
    if (traceLevel >= 3 && !c1) {
        if (std::string queues = QueuePointerText(); queues != lastQueueText) {
            line += queues + "\n";
            lastQueueText = std::move(queues);
        }
    }
    std::fwrite(line.data(), 1, line.size(), traceStream);
    FlushTrace();
    return true;
}

// Adds a clock line from level 7 on while a process is active. It does not flush, so the line may
// wait in the buffer until the next record.
void Simulator::TraceClocks() {
    if (traceLevel < 7 || ProcessorType == kC1 || !ActiveCore.ProcessActive(*this))
        return;
    std::fprintf(traceStream, "clks %08x %08x %d %d\n", static_cast<unsigned>(GetState(kTagClock0)),
                 static_cast<unsigned>(GetState(kTagClock1)), static_cast<int>(GetState(kTagTimesliceCount)),
                 static_cast<int>(GetState(kTagLowTickCountdown)));
}
