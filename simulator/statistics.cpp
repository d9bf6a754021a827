// The cycle model: counters, memory ranges, access records, the instruction cost tables and
// records, cycle expressions, the prefetch buffer, the workspace cache and the cycles of each
// executed instruction.
#include "simulator/statistics.h"

#include "simulator/cores/blockcache.h"
#include "simulator/cores/decoder.h"
#include "simulator/segments.h"
#include "simulator/simulator.h"
#include "simulator/statstep.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace {

// One row group of a cost table, kept as text: CostTable splits the names and gives each of them
// the group's cycles and flush, so one literal pair serves a whole list of instructions.
struct CostGroup {
    // The cycles are a number, or an expression in the terms Evaluate knows; the flush is "0", "1"
    // or a condition on A such as "(A=0)". BuildRecords turns both into typed fields.
    const char *cycles, *flush, *names;
};

// The C2/C4 cost table, names grouped by equal values, in table order.
constexpr CostGroup kC2C4Costs[] = {
    {"1", "0",
     "adc add ajw alt and bcnt bitrevword bsub devlb devls devlw devsb devss devsw diff diss dup eqc "
     "fptesterr "
     "intdis ldc ldclock lddevid ldiff ldinf ldlp ldmemstart ldnl ldnlp ldpi ldpri ldprodid ldtimer lsum "
     "mint "
     "move2dinit nop not or pop resetch rev sb seterr sethalterr settimeslice shl shr ssub sthb sthf stlb "
     "stlf "
     "stnl sub sum testerr testhalterr testpranal wcnt wsub xdble xor"},
    {"2", "0",
     "bitrevnbits ccnt1 cflerr clockdis clockenb clrhalterr cs csngl csu csub0 cword enbc enbs gajw gintdis "
     "gintenb gt gtu intenb insertqueue ladd lshl lshr lsub reboot signal ss stclock stoperr sttimer talt"},
    {"3", "0",
     "altend altwt bitcnt cir ciru disc dist lend move mul norm prod runp satadd satsub saveh savel xword"},
    {"4", "0", "devmove enbt lmul satmul slmul tin wait"},
    {"5", "0", "fmul postnorm startp"},
    {"6", "0", "out taltwt"},
    {"7", "0", "ldtraph ldtrapped outbyte outword roundsn"},
    {"8", "0", "move2dall move2dnonzero move2dzero"},
    {"10", "0", "crcbyte div in ldiv ldshadow rem"},
    {"34", "0", "crcword"},
    {"0", "0", "lb lbx ldl ls lsx opr stl"},
    {"1/2", "0", "nfix pfix"},
    {"2", "1", "call causeerror cb cbu gcall iret j"},
    {"0", "1", "ret stopp"},
    {"5", "1", "endp"},
    {"1", "(A=0)", "cj"},
};

// Used for processor type 4 alone. Names such as timeslice and xbword have rows of their own here,
// so their aliases in kRowOf come into play only with the other table.
constexpr CostGroup kC1Costs[] = {
    {"1", "0",
     "adc add addc ajw and arot ashr bitld bitmask bitst dup gajw gt gtu ldc ldlp ldnl ldnlp ldpi ldprodid "
     "ldtdesc nop not or rev rot sbinc shl shr smacinit ssinc statusclr statusset statustst stnl sub subc "
     "wait "
     "wsub xbword xor xsword"},
    {"2", "0", "breakpoint dequeue ecall eqc eret io order orderu rmw run saturate signal smul unsign"},
    {"0", "0", "enqueue lbinc ldl lsinc lsxinc lwinc opr stl swinc"},
    {"3", "0", "biquad mul swap32 timeslice"},
    {"4", "0", "divstep mac smacloop stop umac"},
    {"2", "1", "fcall j jab"},
    {"1", "(A=0)", "cj"},
};

// Names whose row is spelled otherwise, and the names without a row that take a sibling's.
constexpr std::pair<const char *, const char *> kRowOf[] = {
    {"ldmemstartval", "ldmemstart"},
    {"postnormsn", "postnorm"},
    {"sulmul", "slmul"},
    {"sttraph", "ldtraph"},
    {"sttrapped", "ldtrapped"},
    {"stshadow", "ldshadow"},
    {"swapqueue", "insertqueue"},
    {"swaptimer", "insertqueue"},
    {"trapenb", "gintenb"},
    {"trapdis", "gintenb"},
    {"tret", "iret"},
    {"restart", "iret"},
    {"timeslice", "j"},
    {"unpacksn", "roundsn"},
    {"wsubdb", "wsub"},
    {"xbword", "xword"},
    {"xsword", "xword"},
};

// The cycles are those of the whole sequence, not of one member. ldl then ldc costs 0 here, while
// the two accounted for alone cost 0 + 1.
constexpr std::pair<const char *, double> kSequences[] = {
    {"ldl ldc", 0},   {"ldl ldlp", 0},     {"ldl ldl", 0},      {"ldl ldl ldl", 0},  {"ldnl ldc", 1},
    {"ldnl ldlp", 1}, {"ldnl ldl", 1},     {"ldnl ldl ldl", 1}, {"ldnl ldl ldl", 1}, {"stl ldc", 0},
    {"stl ldlp", 0},  {"stl ldl", 0},      {"stl ldl ldl", 0},  {"stnl ldlp", 1},    {"stnl ldc", 1},
    {"stnl ldl", 1},  {"stnl ldl ldc", 1},
};

// The C1 instructions that use the workspace pointer (one more cycle right after it moved).
constexpr const char *kUsesW[] = {"ldl", "ldnl", "fcall", "ajw", "timeslice", "stop"};

// On the C2 these names get hitCycles 0 in MakePlan, other names 1. ldl stands in the list, but
// BuildRecords excepts it when it sets the mark.
constexpr const char *kC2CacheAware[] = {
    "ldl",  "ldnl",  "cj",  "stl", "eqc",    "ldc",     "ldlp",    "stnl",   "adc",     "j",     "ajw",
    "call", "ldnlp", "rev", "lb",  "bsub",   "endp",    "diff",    "add",    "gcall",   "in",    "prod",
    "gt",   "wsub",  "out", "sub", "startp", "outbyte", "outword", "seterr", "resetch", "csub0", "stopp"};
constexpr const char *kC1CacheAware[] = {"j",   "ldlp", "ldnl", "ldc", "ldnlp", "adc",        "fcall",
                                         "cj",  "ajw",  "eqc",  "stl", "stnl",  "rev",        "dup",
                                         "rot", "arot", "add",  "sub", "mul",   "wsub",       "not",
                                         "and", "or",   "shl",  "shr", "jab",   "breakpoint", "timeslice"};

// The rows keep the order of the groups, and BuildRecords takes the first row with a matching
// name, so a name listed twice would get the cost of its earlier group.
std::vector<CostRow> CostTable(bool c1) {
    std::vector<CostRow> rows;
    for (const CostGroup &g :
         c1 ? std::span<const CostGroup>(kC1Costs) : std::span<const CostGroup>(kC2C4Costs)) {
        // Names are split at blanks, which is why each piece of a long literal has to end in a
        // blank: without it the last name of one piece would join the first of the next.
        std::istringstream names(g.names);
        for (std::string name; names >> name;)
            rows.push_back({name, g.cycles, g.flush});
    }
    return rows;
}

// Tells an expression that names registers or operand terms from a plain number. The lambda takes
// unsigned char because isalpha is undefined for negative char values.
bool HasLetter(const std::string &text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); });
}

// Whether a sequence text begins with the names matched so far followed by the next name (the
// text matched so far and the next name joined by a blank, compared as a prefix of characters).
// The names are a few characters long: a plain loop beats a call to memcmp here.
bool SequenceGoesOn(std::string_view text, std::string_view matched, std::string_view next) {
    const auto startsWith = [](std::string_view t, std::string_view p) {
        if (p.size() > t.size())
            return false;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (t[i] != p[i])
                return false;
        return true;
    };
    // Right after the opener nothing is matched yet, so there is no blank to step over and the
    // next name is compared with the start of the text.
    if (!matched.empty()) {
        // For text "ldl ldc" with "ldl" matched, the blank at index 3 proves that a whole name was
        // matched and "ldc" is left to compare. A text equal to the matched part has nothing more
        // to offer.
        if (!startsWith(text, matched) || text.size() == matched.size() || text[matched.size()] != ' ')
            return false;
        text.remove_prefix(matched.size() + 1);
    }
    // This is a prefix test on characters, so "ldl" fits the start of "ldlp" as well. Whether a
    // sequence really ends at a name is decided by the exact comparison in SequenceStateOf.
    return startsWith(text, next);
}

// The point of an opener's sequences whose names are `text`.
SequenceState SequenceStateOf(const InstructionRecord &opener, std::string text) {
    // The state starts as one that does not end a sequence; it stays so where the text is only the
    // beginning of a longer sequence.
    SequenceState state{std::move(text)};
    for (const SequenceRecord &q : opener.sequences)
        if (q.text == state.text) {
            // Only an exact match ends a sequence, and the first one found supplies the cycles, so
            // equal texts in the table do no more than the first of them.
            state.ends = true;
            state.cycles = q.cycles;
            break;
        }
    return state;
}

template <class List> bool Listed(const List &list, const char *name) {
    for (const char *n : list)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

// Gives the value of the term L: the hexadecimal digits of the operand, at least one, so 0 gives 1
// and 0x123 gives 3. A negative operand is complemented first, as its leading F digits would
// otherwise count, and takes one more: -1 becomes 0 and gives 2.
std::int64_t OperandLength(std::uint32_t operand) {
    const bool negative = static_cast<std::int32_t>(operand) < 0;
    std::uint32_t v = negative ? ~operand : operand;
    std::int64_t digits = 1;
    while (v > 15) {
        v >>= 4;
        ++digits;
    }
    return negative ? digits + 1 : digits;
}

} // namespace

// ---- switching and counters

void CycleStatistics::StatsOn(Simulator &sim, bool whole) {
    // The definitions are loaded once, at the first switching on; later calls keep the tables and
    // only start a new set of access records.
    if (!loaded_) {
        loaded_ = true;
        LoadStatDefinitions(sim);
    }
    // A served simulator goes on after refused definitions, without statistics: an earlier
    // report is not replaced by one of counts that mean nothing.
    if (refused_)
        return;
    active_ = true;
    sim.statisticsOn = true;
    sim.coreState.c2c4.cycleTiming = true;
    // The flag is only ever raised here: a later call without whole leaves an earlier request for
    // the whole program in force.
    if (whole)
        whole_ = true;
    ResetAccessRecords();
}

// Stops the accounting but leaves the counters, the tables and whole_ as they are, so the figures
// gathered so far can still be read.
void CycleStatistics::StatsOff(Simulator &sim) {
    active_ = false;
    sim.statisticsOn = false;
    sim.coreState.c2c4.cycleTiming = false;
}

// The setting takes precedence over accurate clocks, which need the cycle model running but do not
// ask for statistics of the whole program.
void CycleStatistics::ApplyStatSetting(Simulator &sim) {
    if (sim.GetSetting("RSIM_STAT"))
        StatsOnWhole(sim);
    else if (sim.accurateClocks)
        StatsOn(sim, false);
}

// Idle time is also part of the total and of both counters, so idle must not be added to total_
// again when the figures are put together.
void CycleStatistics::AddIdleCycles(double n) {
    idle += n;
    total_ += n;
    counterA_ += n;
    counterB_ += n;
}

// ---- expressions

std::string CycleStatistics::Normalise(const std::string &expression) {
    // Evaluate splits at blanks, so the operators are first set apart by blanks: "n*2+L" becomes
    // "n * 2 + L".
    std::string spaced;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (std::strchr("+-/*&>", c) || (c == '<' && i != 0)) {
            spaced += ' ';
            spaced += c;
            spaced += ' ';
        } else {
            spaced += c;
        }
    }
    // The second pass reduces each run of blanks to one and drops those at the ends, since an
    // operator that already had blanks around it now has two on each side.
    std::istringstream words(spaced);
    std::string out;
    for (std::string w; words >> w;)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Works strictly from left to right, without precedence or brackets: "A + 2 * 3" with A = 1 gives
// 9, not 7. Registers are read from the simulator at the time of the call, so the result depends
// on when it is made. An empty expression gives 0.
std::int64_t CycleStatistics::Evaluate(Simulator &sim, const std::string &expression, std::uint32_t operand,
                                       std::uint32_t iptr) {
    std::istringstream tokens(expression);
    std::int64_t value = 0;
    // Starting from 0 and '+' makes the first operand the value itself, and lets a leading minus
    // work: "- 3" gives 0 - 3.
    char op = '+';
    for (std::string t; tokens >> t;) {
        if (t.size() == 1 && std::strchr("&*+-/<>|", t[0])) {
            op = t[0];
            continue;
        }
        std::int64_t x = 0;
        // The three registers have consecutive state numbers from 36. As with the other register
        // and operand terms, the 32-bit value is sign-extended, so 0xFFFFFFFF counts as -1.
        if (t == "A" || t == "B" || t == "C")
            x = static_cast<std::int32_t>(sim.GetState(36 + (t[0] - 'A')));
        else if (t == "S")
            x = static_cast<std::int32_t>(sim.GetState(kTagStatus));
        else if (t == "W")
            x = static_cast<std::int32_t>(sim.GetState(kTagStartWptr));
        else if (t == "I")
            x = static_cast<std::int32_t>(iptr);
        else if (t == "n")
            x = static_cast<std::int32_t>(operand);
        else if (t == "L")
            x = OperandLength(operand);
        else
            x = std::strtoll(t.c_str(), nullptr, 10);
        // 64-bit signed, wrapping instead of trapping.
        const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
        switch (op) {
        case '&':
            value &= x;
            break;
        case '*':
            value = static_cast<std::int64_t>(u(value) * u(x));
            break;
        case '+':
            value = static_cast<std::int64_t>(u(value) + u(x));
            break;
        case '-':
            value = static_cast<std::int64_t>(u(value) - u(x));
            break;
        case '/':
            // A zero divisor would trap, and so would the smallest value divided by -1, whose
            // result does not fit; both give 0. Other divisions drop the fraction, so 3 / 2 is 1.
            value = x == 0 || (x == -1 && value == INT64_MIN) ? 0 : value / x;
            break;
        case '<':
            // Shift counts outside 0 to 31 give 0. The left shift goes through the unsigned type
            // so that bits leaving the top simply drop off; the right shift below works on the
            // signed value and keeps its sign.
            value = x < 0 || x > 31 ? 0 : static_cast<std::int64_t>(u(value) << x);
            break;
        case '>':
            value = x < 0 || x > 31 ? 0 : value >> x;
            break;
        case '|':
            value |= x;
            break;
        default:
            break;
        }
    }
    return value;
}

// ---- definitions

void CycleStatistics::SetDefaults(int processorType) {
    // Puts the built-in ranges, costs and sequences in place of the current ones. The instruction
    // records and the derived fields of the ranges still have to be made from them by
    // BuildRecords.
    ranges_.clear();
    if (processorType == 4) {
        // Addresses are ordered as signed numbers, so 0x80000000 is the lowest and a range may run
        // from 0x80002000 up through 0 to 0x7FEFFFFF. The three ranges meet without a gap and
        // cover the whole address space.
        ranges_.push_back({0x80000000u, 0x80001FFFu, "other", 1, 1, 32});
        ranges_.push_back({0x80002000u, 0x7FEFFFFFu, "other", 4, 4, 32});
        ranges_.push_back({0x7FF00000u, 0x7FFFFFFFu, "other", 7, 7, 32});
    } else {
        ranges_.push_back({0x80000000u, 0x80003FFFu, "other", 2, 1, 32});
        ranges_.push_back({0x80004000u, 0x7FEFFFFFu, "pmdram", 4, 2, 32, 128, 2, 1, 0, true});
        ranges_.push_back({0x7FF00000u, 0x7FFFFFFFu, "other", 7, 5, 32});
    }
    costs_ = CostTable(processorType == 4);
    sequenceTable_.clear();
    // The C1 gets an empty sequence table, so none of its records opens a sequence and each
    // instruction is accounted for alone.
    if (processorType != 4)
        for (const auto &[text, cycles] : kSequences)
            sequenceTable_.emplace_back(text, cycles);
    bufferSize_ = processorType == 3 || processorType == 4 ? 8 : 12;
    fetchOverhead_ = processorType == 4 ? 1 : 2;
    buffer_ = 0;
    // The old answer belongs to the ranges just replaced, as do the remembered indices below;
    // false is the cautious value until BuildRecords has compared the new ranges.
    rangesDisjoint_ = false;
    lastCodeRange_ = lastDataRange_ = 0;
}

// Makes one record for each name of the active core, then derives what the per-instruction code
// needs from the records and ranges. It has to run again after a change of core, costs, sequences
// or ranges, because the results are copies and not links to the tables.
void CycleStatistics::BuildRecords(Simulator &sim) {
    const CoreOperations &core = sim.ActiveCore;
    auto rowOf = [&](const std::string &name) -> const CostRow * {
        for (const CostRow &r : costs_)
            if (r.name == name)
                return &r;
        // Aliases are tried only when the name has no row of its own: timeslice finds its 3 cycles
        // in the C1 table, but on the C2 and C4 it takes the 2 cycles and the flush of j.
        for (const auto &[alias, row] : kRowOf)
            if (name == alias)
                for (const CostRow &r : costs_)
                    if (r.name == row)
                        return &r;
        // An instruction without a row is not an error: its record keeps the default cost it was
        // created with.
        return nullptr;
    };
    // The names the sequences hold.
    std::vector<std::string> sequenceNames;
    // Collects every name that occurs in a sequence, as opener or later member. Such an
    // instruction may receive a share of a sequence's cycles, and MakePlan must not count its
    // cycles by passes.
    for (const auto &[text, cycles] : sequenceTable_) {
        std::istringstream words(text);
        for (std::string word; words >> word;)
            if (std::find(sequenceNames.begin(), sequenceNames.end(), word) == sequenceNames.end())
                sequenceNames.push_back(word);
    }
    auto make = [&](const char *name) {
        InstructionRecord r;
        r.name = name ? name : "???";
        // The look-ahead decoder gives an operate code without a name a pseudo-operation's name.
        r.namedAsDecoded = name && r.name != "???";
        r.usesW = name && Listed(kUsesW, name);
        if (const CostRow *row = rowOf(r.name)) {
            // Only a text with a letter needs evaluating at run time; the others are converted
            // once here.
            r.isNumber = !HasLetter(row->cycles);
            if (r.isNumber)
                r.cycles = std::strtod(row->cycles.c_str(), nullptr);
            else
                r.expression = Normalise(row->cycles);
            r.flush = row->flush;
        }
        using Flush = InstructionRecord::Flush;
        // The text is compared once here, so the accounting of an instruction only tests an
        // enumeration. A flush text other than these three means no flush.
        r.flushWhen = r.flush == "1"       ? Flush::Always
                      : r.flush == "(A=0)" ? Flush::IfAZero
                      : r.flush == "(A=1)" ? Flush::IfAOne
                                           : Flush::Never;
        r.isStl = r.name == "stl";
        r.halfAccesses = sim.ProcessorType == 4 && (r.name == "smacloop" || r.name == "biquad");
        r.cacheAwareC2 = r.name != "ldl" && Listed(kC2CacheAware, r.name.c_str());
        r.cacheAwareC1 = r.name != "ldl" && Listed(kC1CacheAware, r.name.c_str());
        // The blank after the name keeps "ldl" from taking the sequences of "ldlp". What is stored
        // is the rest of the text: "ldl ldl ldc" would give "ldl ldc" in the record of ldl.
        for (const auto &[text, cycles] : sequenceTable_)
            if (text.rfind(r.name + " ", 0) == 0)
                r.sequences.push_back({text.substr(r.name.size() + 1), true, cycles, ""});
        r.opens = !r.sequences.empty();
        r.inSequences = r.opens || std::find(sequenceNames.begin(), sequenceNames.end(), r.name) != sequenceNames.end();
        // State 0 is the point right after the opener, with nothing matched. Sequences are entered
        // at that index, so it must be the first state made.
        if (r.opens)
            r.states.push_back(SequenceStateOf(r, ""));
        return r;
    };
    direct_.clear();
    operate_.clear();
    negative_.clear();
    for (int i = 0; i < core.DirectNameCount(); ++i)
        direct_.push_back(make(core.DirectName(i)));
    for (int i = 0; i < core.OperateNameCount(); ++i)
        operate_.push_back(make(core.OperateName(i)));
    for (int i = 0; i < core.NegativeNameCount(); ++i)
        negative_.push_back(make(core.NegativeName(i)));
    directCount_ = direct_.size();
    operateCount_ = operate_.size();
    negativeCount_ = negative_.size();
    recordCount_ = 0;
    // The ids run through the three lists without a gap. StepFrom uses them as the column of a
    // table recordCount_ wide, so two records must not share one.
    for (auto *list : {&direct_, &operate_, &negative_})
        for (InstructionRecord &r : *list)
            r.id = recordCount_++;
    constexpr std::size_t kCj = 0xA, kLddevid = 380;
    if (kCj < direct_.size())
        direct_[kCj].isCj = true;
    for (auto *list : {&direct_, &operate_, &negative_})
        for (InstructionRecord &r : *list) {
            // Marks the records whose accounting has to know A: the conditional jump and those
            // with a conditional flush. They are kept out of the plain steps.
            r.readsA = r.isCj || r.flushWhen == InstructionRecord::Flush::IfAZero ||
                       r.flushWhen == InstructionRecord::Flush::IfAOne;
            // A small whole number is kept as an integer for the table lookups: 2 stays 2, while
            // 2.5 gives -1, meaning "not usable as an index". The range is tested before the cast
            // to int, which is undefined for values that do not fit.
            r.wholeCycles = r.isNumber && r.cycles >= 0 && r.cycles < static_cast<double>(MemoryRange::kFillTable) &&
                                    r.cycles == static_cast<double>(static_cast<int>(r.cycles))
                                ? static_cast<std::int8_t>(r.cycles)
                                : std::int8_t{-1};
        }
    if (sim.ProcessorType == 3 && kLddevid < operate_.size())
        operate_[kLddevid].namedAsDecoded = false; // no C2 instruction: the decoder names it "???"
    // MakeStepRecords compares this with the current type, so records made for one core are not
    // handed out after a switch to another.
    recordsType_ = sim.ProcessorType;

    // (The last range found is tried first only where there is one.)
    rangesDisjoint_ = !ranges_.empty();
    {
        // (The ranges by their low ends, in the signed order of the lookup, from the lowest address.)
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (const MemoryRange &r : ranges_)
            spans.emplace_back(static_cast<std::int32_t>(r.low), static_cast<std::int32_t>(r.high));
        std::sort(spans.begin(), spans.end());
        // Starts one below the lowest address, in 64 bits so that this fits. A range then extends
        // the covered part only if it begins no later than one past its end; after a gap the
        // sorted ranges that follow all begin too late, and the total falls short of INT32_MAX.
        std::int64_t covered = std::int64_t{INT32_MIN} - 1;
        for (const auto &[low, high] : spans)
            if (low <= covered + 1)
                covered = std::max(covered, high);
        rangesCoverAll_ = covered >= INT32_MAX;
    }
    // Two ranges overlap when each begins no later than the other ends. One overlapping pair is
    // enough, since then the last range found need not be the one that a search from the end would
    // give.
    for (std::size_t i = 0; i < ranges_.size(); ++i)
        for (std::size_t j = i + 1; j < ranges_.size(); ++j)
            if (static_cast<std::int32_t>(ranges_[i].low) <= static_cast<std::int32_t>(ranges_[j].high) &&
                static_cast<std::int32_t>(ranges_[j].low) <= static_cast<std::int32_t>(ranges_[i].high))
                rangesDisjoint_ = false;
    lastCodeRange_ = lastDataRange_ = 0;
    // The entries remember an opener's record and a state index, and both belong to the lists just
    // rebuilt.
    lookahead_.assign(256, Lookahead{});
    for (MemoryRange &r : ranges_) {
        const double p = r.pipelined > 0 ? r.pipelined : 1;
        // The transfer count for n words, rounded down: with pipelined 2, five words give 2. A
        // divisor that is not positive was replaced by 1 above, so there is no division by zero.
        for (std::size_t n = 0; n < r.fillWords.size(); ++n)
            r.fillWords[n] = static_cast<std::int64_t>(static_cast<double>(n) / p);
        r.fillReady = true;
        // Bytes moved by one bus transfer: 4 for 32 bits, 2 for 16. The lower limit of 1 keeps a
        // bus narrower than 8 bits from giving 0.
        r.fetchWordBytes = std::max<std::int64_t>((r.busWidth > 0 ? r.busWidth : 32) / 8, 1);
        r.pipelinedDivisor = p;
        r.pages = r.pmdram && r.pageWords > 0;
        r.busBits = r.busWidth > 0 ? r.busWidth : 32;
        r.wordTransfers = std::max(1, Quotient(32, r.busBits));
        // The stored outcomes were worked out from the previous timings; FetchOutcomeOf fills them
        // in again on demand.
        r.fetchOutcomes.clear();
    }
    // The cached step records and plans carry the number of the build they were made from. Raising
    // it makes them all stale at once, without visiting them.
    ++recordsBuilt_;
    ++plansChanged_;
}

// Works out one entry of the range's fetch table and keeps it. The caller chooses the slot, which
// must stand for exactly this combination of page hit, fill, bytes and cycles, or a later lookup
// would get the result of another one.
const MemoryRange::FetchOutcome &CycleStatistics::FetchOutcomeOf(const MemoryRange &range, std::size_t slot,
                                                                 bool pageHit, std::int64_t buffer,
                                                                 std::int64_t bytes, int wholeCycles) const {
    // The table is allocated at the first outcome asked for, so ranges that code is never fetched
    // from take no room.
    if (range.fetchOutcomes.empty())
        range.fetchOutcomes.resize(2 * MemoryRange::kFetchBytes * MemoryRange::kFetchCycles * MemoryRange::kFetchFill);
    MemoryRange::FetchOutcome &o = range.fetchOutcomes[slot];
    o.cycles = FetchModel(range, pageHit ? range.pageHitCycles : range.cycles, buffer, bytes, wholeCycles,
                          wholeCycles);
    // Stored after the model has run, so that the outcome holds the fill the fetch leaves behind
    // and not the one it started from.
    o.buffer = buffer;
    return o;
}

// Returns the records of the block's steps from a cache indexed by the block's place, filling them
// in when the decoding, the build of the records or the processor type differs from what is
// stored. Null tells the caller that there are no records to use.
const StepRecords *CycleStatistics::MakeStepRecords(Simulator &sim, const DecodedBlock &block, std::size_t place) {
    static_assert(std::tuple_size_v<decltype(BlockRecords::steps)> == DecodedBlock::kMaxSteps);
    if (recordsType_ != sim.ProcessorType || place >= BlockCache::kEntries)
        return nullptr;
    if (blockRecords_.empty())
        blockRecords_.resize(BlockCache::kEntries);
    BlockRecords &b = blockRecords_[place];
    if (b.decoding != block.decoding || b.records != recordsBuilt_ || b.processorType != sim.ProcessorType) {
        b.decoding = block.decoding;
        b.records = recordsBuilt_;
        b.processorType = sim.ProcessorType;
        InstructionRecord *after = nullptr; // the record of the step after the one being filled in
        // Goes backwards because each step also stores the record of the one after it. The last
        // step has none, as the code that follows is not part of the block.
        for (int i = block.count; i-- > 0;) {
            const DecodedStep &d = block.steps[static_cast<std::size_t>(i)];
            InstructionRecord *r = RecordOf(HandlerFunction(d.alone), d.operand);
            using Flush = InstructionRecord::Flush;
            // A plain step is one whose cost can be taken straight from the fetch table: fixed
            // small whole cycles, no dependence on A, no sequence begun by it and no more code
            // bytes than the table covers.
            const bool plain = r && sim.ProcessorType != 4 && r->isNumber && r->wholeCycles >= 0 &&
                               static_cast<std::size_t>(r->wholeCycles) < MemoryRange::kFetchCycles && !r->readsA &&
                               !r->opens && !r->halfAccesses &&
                               (r->flushWhen == Flush::Never || r->flushWhen == Flush::Always) &&
                               static_cast<std::size_t>(d.end - d.start) <= MemoryRange::kFetchBytes;
            b.steps[static_cast<std::size_t>(i)] = {r, after, plain, r && r->flushWhen == Flush::Always};
            // Where the look-ahead decoder would give a different name, null is stored, which
            // sends the question to that decoder.
            after = r && r->namedAsDecoded ? r : nullptr;
        }
    }
    return b.steps.data();
}

// Remembers the answers of SequenceStep, which compares strings, in a table with one row for each
// state and one column for each record id. With 400 records, state 2 and id 7 use slot 2 * 400 + 7
// = 807. A refusal, kNoState, is remembered too and differs from kNotAsked.
std::size_t CycleStatistics::StepFrom(InstructionRecord &opener, std::size_t from, const InstructionRecord &next) {
    const std::size_t slot = from * recordCount_ + next.id;
    if (slot < opener.steps.size() && opener.steps[slot] != kNotAsked)
        return opener.steps[slot];
    // Grows by whole rows. The row width is fixed while a record lives, so answers already stored
    // keep their slots.
    if (slot >= opener.steps.size())
        opener.steps.resize((from + 1) * recordCount_, kNotAsked);
    return opener.steps[slot] = SequenceStep(opener, from, next.name);
}

// Walks the block once as the accounting would and stores for each step the cycles, fetches, bytes
// and counts summed before it, so that a run may stop at any planned step and still find its
// totals. The plan covers the leading steps up to the first one it cannot foretell; null means
// that it covers none.
const BlockPlan *CycleStatistics::MakePlan(Simulator &sim, const DecodedBlock &block, std::size_t place,
                                           const StepRecords *records) {
    static_assert(std::tuple_size_v<decltype(BlockPlan::steps)> == DecodedBlock::kMaxSteps + 1);
    // Planned only where the accounting of each step depends on nothing but the code and the state
    // it is entered with: no sequence pending, no trace lines, not the C1 core (its workspace cycle
    // depends on the workspace pointer), a buffer fill that the fetch tables know; and where no
    // access can lack a range (whose fatal error would come in the middle of a run of planned steps).
    if (!records || opener_ || !active_ || !rangesCoverAll_ || sim.traceLevel >= 8 || sim.ProcessorType == 4 ||
        place >= BlockCache::kEntries || buffer_ < 0 || static_cast<std::size_t>(buffer_) >= MemoryRange::kFetchFill ||
        !PlannedCosts::Suits(*this))
        return nullptr;
    if (blockPlans_.empty())
        blockPlans_.resize(BlockCache::kEntries);
    BlockPlan &p = blockPlans_[place];
    ++plansChanged_;
    p.decoding = block.decoding;
    p.records = recordsBuilt_;
    p.processorType = sim.ProcessorType;
    // The fetch times below follow from this fill, so the plan holds only for entering the block
    // with the same fill.
    p.fill = buffer_;
    p.planned = 0;
    p.range = nullptr;
    p.handlersSet = false;
    using Flush = InstructionRecord::Flush;
    // Whole numbers add up exactly in a double whatever the order, which the summing by blocks and
    // passes relies on. The upper limit also keeps the cast defined.
    const auto whole = [](double c) {
        return c >= 0 && c < 1e9 && c == static_cast<double>(static_cast<std::int64_t>(c));
    };
    // fill follows the prefetch buffer from step to step; bytes gathers the code of the current
    // instruction or pending sequence until it is accounted for.
    std::int64_t fill = buffer_, bytes = 0;
    InstructionRecord *opener = nullptr;
    std::size_t state = 0, members = 0;
    int openedAt = 0; // the step that opened the pending sequence
    // A sequence runs in one piece: its steps move no workspace pointer and make at most one word
    // access each, and those after the first only read workspace words (whose place in the data
    // window the run looks at before the sequence begins) or touch registers alone.
    const auto sequenceStep = [](int handler, bool opens) {
        switch (handler) {
        case 0x7: // ldl
        case 0x4: // ldc
        case 0x1: // ldlp
            return true;
        case 0x3: // ldnl
        case 0xD: // stl
        case 0xE: // stnl
            return opens;
        default: return false;
        }
    };
    // The sums over the steps planned so far.
    PlannedStep sums;
    // Whether the instruction or sequence of the step is the plan's first, and whether the one
    // before was an stl accounted for alone (on the C2 the workspace cache costs a read of the
    // word it stored one more cycle).
    bool firstUnit = true, afterStl = false;
    const bool c2 = sim.ProcessorType == 3;
    // (The last step is followed by code that the block does not hold: it is planned only where it
    // is accounted for alone whatever follows.)
    for (int i = 0; i < block.count; ++i) {
        const DecodedStep &d = block.steps[static_cast<std::size_t>(i)];
        InstructionRecord *r = records[i].record;
        // A record whose cycles or flush depend on the registers, or are not whole numbers. (A
        // conditional jump followed by the block's next step did not jump: A was not 0.)
        if (!r || !r->isNumber || !whole(r->cycles) || r->halfAccesses || d.alone >= PlannedStep::kCheckFollowers)
            break;
        // A conditional jump with operand 0 is left out because its target is the next step: going
        // on there would not show that A was not 0.
        if (r->readsA && !(r->isCj && d.operand != 0 && r->flushWhen != Flush::IfAOne))
            break;
        if (i + 1 == block.count && (opener || r->opens))
            break;
        const bool flush = r->flushWhen == Flush::Always;
        // The range of its fetch, the same for all the steps planned, and whether the fetch starts
        // in the range's current page.
        const std::uint32_t iptr = block.address + d.start;
        const std::int32_t at = static_cast<std::int32_t>(iptr & ~3u);
        const MemoryRange *range = nullptr;
        // Searched from the end, as in FindRange, so that a later range wins over an earlier one
        // it overlaps.
        for (std::size_t k = ranges_.size(); k > 0 && !range; --k)
            if (static_cast<std::int32_t>(ranges_[k - 1].low) <= at && at <= static_cast<std::int32_t>(ranges_[k - 1].high))
                range = &ranges_[k - 1];
        // The plan keeps one range and one page state, so it ends where the code passes into
        // another range.
        if (!range || (p.range && range != p.range))
            break;
        p.range = range;
        p.pageMoves = range->pageMoves;
        const bool pageHit = range->pages && static_cast<std::int32_t>(range->pageLow) <= static_cast<std::int32_t>(iptr) &&
                             static_cast<std::int32_t>(iptr) <= static_cast<std::int32_t>(range->pageHigh);
        PlannedStep &step = p.steps[static_cast<std::size_t>(i)];
        // The slot held the sums stored by the previous round; it is cleared and gets them back
        // below, together with the details of the step.
        step = PlannedStep{};
        step.record = r;
        step.index = static_cast<std::uint8_t>(i);
        // Inside a pending sequence this is the step of its opener, the last point at which the
        // accounting was complete.
        step.first = static_cast<std::uint8_t>(opener ? openedAt : i);
        step.hitCycles = c2 && r->cacheAwareC2 ? 0 : 1;
        // The step before the plan's first unit is unknown and may have been an stl, so the check
        // is needed there as well.
        step.stlCheck = c2 && (firstUnit || afterStl);
        // Adding kCheckFollowers to a handler number marks it below, so the plain numbers must all
        // lie under that value to stay distinguishable.
        static_assert(kFastOperate + kFastOperateCodes.size() <= PlannedStep::kCheckFollowers);
        step.op = d.alone;
        step.operand = d.operand;
        step.next = block.address + d.end;
        step.cyclesBefore = sums.cyclesBefore;
        step.fetchBefore = sums.fetchBefore;
        step.bytesBefore = sums.bytesBefore;
        step.countedBefore = sums.countedBefore;
        step.fillAfter = static_cast<std::int32_t>(fill);
        bytes += d.end - d.start;
        double cycles = r->cycles;
        int wholeCycles = r->wholeCycles;
        bool ends = true;
        if (opener || r->opens) {
            step.opens = !opener;
            if (!opener) {
                opener = r;
                openedAt = i;
                state = 0;
                members = 0;
            }
            ++members;
            const InstructionRecord *next = records[i].next;
            // Without a known next name it cannot be told whether the sequence goes on. The opener
            // is still set, so the plan is cut back to it after the loop.
            if (!next)
                break; // (named by the look-ahead decoder)
            const std::size_t to = StepFrom(*opener, state, *next);
            // An opener whose next instruction does not continue a sequence is accounted for alone
            // and is free of these limits; only members of a real sequence must satisfy them.
            if ((to != kNoState || members > 1) && !sequenceStep(d.alone, members == 1))
                break;
            if (members > 1 && d.alone == 0x7) { // (a workspace read after the first step)
                // The opener collects the workspace offsets that later members read, in bytes
                // (operand 3 gives 12), so that they can be looked at before the sequence starts.
                PlannedStep &begins = p.steps[static_cast<std::size_t>(openedAt)];
                if (begins.followers == begins.followerOffsets.size())
                    break;
                begins.followerOffsets[begins.followers++] = 4 * d.operand;
                // With a single follower both entries hold its offset, so looking at the two of
                // them gives the same answer as looking at one.
                if (begins.followers == 1)
                    begins.followerOffsets[1] = begins.followerOffsets[0];
                // Added only once, however many followers there are; a second addition would turn
                // the number into that of no handler.
                if (begins.op < PlannedStep::kCheckFollowers)
                    begins.op = static_cast<std::uint8_t>(begins.op + PlannedStep::kCheckFollowers);
            }
            if (to != kNoState) {
                // The step adds no cycles yet. It only records the state and the bytes so far,
                // from which the step-by-step accounting could go on if the run stops here.
                step.kind = PlannedStep::kGoesOn;
                step.sequenceState = static_cast<std::uint32_t>(to);
                step.sequenceBytes = static_cast<std::int32_t>(bytes);
                state = to;
                ends = false;
            } else {
                // The cycles of the whole sequence replace those of its last member: for ldl, ldc
                // the 0 of the sequence stands instead of the 1 of ldc. wholeCycles becomes -1
                // because the record's number no longer applies.
                if (members > 1 && opener->states[state].ends) {
                    cycles = opener->states[state].cycles;
                    wholeCycles = -1;
                    if (!whole(cycles))
                        break;
                }
                step.kind = members > 1 ? PlannedStep::kEndsSequence : PlannedStep::kAlone;
                step.members = static_cast<double>(members);
            }
        }
        if (ends) {
            // One fetch for the unit as a whole: its bytes are those of all the members, and the
            // cycles it takes are those of the sequence.
            const double fetch =
                FetchModel(*range, pageHit ? range->pageHitCycles : range->cycles, fill, bytes, cycles, wholeCycles);
            // (A conditional jump that jumps flushes where A = 0 does.)
            step.fillTaken = static_cast<std::int32_t>(
                (flush || r->flushWhen == Flush::IfAZero) && fill > 0 ? 0 : fill);
            // A flush throws away only what is in the buffer; a fill that is zero or below stays
            // as it is.
            if (flush && fill > 0)
                fill = 0;
            step.cycles = cycles + fetch;
            step.fillAfter = static_cast<std::int32_t>(fill);
            // (Its record's cycles and count added by passes, where no sequence can give it a share
            // and each pass's cycles times the passes of a run stay exact.)
            if (step.kind == PlannedStep::kAlone && !r->inSequences && r->namedAsDecoded && step.cycles < 0x1p20) {
                // Below 2^20 cycles a step, up to 2^33 passes stay within the 2^53 up to which a
                // double holds whole numbers exactly.
                const bool accesses = d.alone == 0x7 || d.alone == 0x3 || d.alone == 0xD || d.alone == 0xE ||
                                      d.alone == 0x9 || d.alone == OperateHandler(32);
                step.kind = accesses ? PlannedStep::kCounted : PlannedStep::kQuiet;
            }
            sums.cyclesBefore += step.cycles;
            sums.fetchBefore += fetch;
            // Outside a sequence members is 0, yet the step is one instruction, hence the minimum
            // of 1.
            sums.countedBefore += static_cast<double>(std::max<std::size_t>(members, 1));
            afterStl = members <= 1 && d.alone == 0xD;
            firstUnit = false;
            opener = nullptr;
            state = members = 0;
            bytes = 0;
        }
        // Bytes grow at each step, even within a pending sequence, whereas cycles and counts are
        // added only when the unit ends.
        sums.bytesBefore += d.end - d.start;
        p.planned = i + 1;
        p.steps[static_cast<std::size_t>(i + 1)] = sums;
        p.steps[static_cast<std::size_t>(i + 1)].index = static_cast<std::uint8_t>(i + 1);
    }
    // A step that broke off the loop may already have cleared this slot, so the sums of the
    // planned steps are written again.
    p.steps[static_cast<std::size_t>(p.planned)] = sums;
    p.steps[static_cast<std::size_t>(p.planned)].index = static_cast<std::uint8_t>(p.planned);
    // (Set once the steps' handlers and kinds are final: an opener's handler takes kCheckFollowers
    // where a later member of its sequence reads the workspace.)
    for (int i = 0; i < p.planned; ++i) {
        PlannedStep &step = p.steps[static_cast<std::size_t>(i)];
        // Handler and kind are packed into one number, so that a single selection settles both.
        step.dispatch = static_cast<std::uint16_t>(step.op + PlannedStep::kDispatchStride * step.kind);
    }
    // (A sequence that the plan does not cover to its end is left to the step-by-step accounting
    // from its first step, whose sums are those before it.)
    if (opener)
        p.planned = openedAt;
    return p.planned > 0 ? &p : nullptr;
}

// passesTo[k] counts the runs that ended after k steps. Going from the end, the running sum gives
// the passes of each step: with 5 runs ended after three steps and 2 after one, the third and
// second steps get 5 and the first gets 7.
void CycleStatistics::AddPasses(const BlockPlan &plan) {
    // (Each step's passes are those that ended after it, and it was accounted for in each: every
    // step's count, and the cycles of the kCounted and kQuiet ones, whole numbers added in any
    // order.)
    long passes = 0;
    for (std::size_t k = plan.passesTo.size() - 1; k > 0; --k) {
        passes += plan.passesTo[k];
        plan.passesTo[k] = 0;
        const PlannedStep &step = plan.steps[k - 1];
        if (passes != 0) {
            step.record->count += passes;
            if (step.kind >= PlannedStep::kCounted)
                step.record->total += static_cast<double>(passes) * step.cycles;
        }
    }
    // Runs that ended before the first step accounted for no instruction, so this entry is only
    // cleared.
    plan.passesTo[0] = 0;
}

void CycleStatistics::AddPasses() {
    // The steps of a plan point to the records, so the passes have to be added while those records
    // still stand, and before the counts are read.
    for (const BlockPlan *plan : passed_)
        AddPasses(*plan);
    passed_.clear();
}

// ---- per instruction


const MemoryRange &CycleStatistics::FindRange(Simulator &sim, std::uint32_t address, std::size_t &last) {
    // Compares the word address as a signed number and searches from the end, so the range defined
    // last wins. The index goes to last, which lets a caller try the same range first next time.
    const std::int32_t a = static_cast<std::int32_t>(address & ~3u);
    for (std::size_t i = ranges_.size(); i > 0; --i) {
        const MemoryRange &r = ranges_[i - 1];
        if (static_cast<std::int32_t>(r.low) <= a && a <= static_cast<std::int32_t>(r.high)) {
            last = i - 1;
            return r;
        }
    }
    sim.SimFatal(
        "Serious error in cycle definition memory ranges.\nCheck the format of the cycle stat file\n");
    // Gives the caller something valid to refer to should the fatal error return; last is left
    // unchanged in that case.
    static const MemoryRange kNone;
    return kNone;
}

// An expression sees the registers as they are at this moment, so the call has to be made while
// they still hold what the costs refer to.
double CycleStatistics::InstructionCycles(Simulator &sim, const InstructionRecord &r, std::uint32_t operand,
                                          std::uint32_t iptr) {
    return r.isNumber ? r.cycles : static_cast<double>(Evaluate(sim, r.expression, operand, iptr));
}

// For callers that have not decoded the instruction: function and length come from the code at
// oldIptr, while the operand passed on is the caller's and not the decoded one.
void CycleStatistics::InstructionStatistics(Simulator &sim, std::uint32_t operand, std::uint32_t oldIptr,
                                            std::uint32_t newIptr) {
    std::uint32_t length = 0, decodedOperand = 0;
    int prefixes = 0;
    const int function = DecodeInstruction(sim, oldIptr, &length, &decodedOperand, &prefixes);
    InstructionStatistics(sim, function, length, operand, oldIptr, newIptr);
}

void CycleStatistics::InstructionStatistics(Simulator &sim, int function, std::uint32_t length,
                                            std::uint32_t operand, std::uint32_t oldIptr,
                                            std::uint32_t newIptr, const StepFacts *facts) {
    Account(sim, function, length, operand, oldIptr, newIptr, facts);
}

// The counterpart of StepFrom for the pending sequence when only the next name is known. The slot
// must belong to the row of sequenceState_, as the table is grown just to the end of that row.
std::size_t CycleStatistics::AskStep(InstructionRecord &opener, std::size_t slot, std::string_view name) {
    if (slot >= opener.steps.size())
        opener.steps.resize((sequenceState_ + 1) * recordCount_, kNotAsked);
    return opener.steps[slot] = SequenceStep(opener, sequenceState_, name);
}

// Keeps the answer in the look-ahead entry, along with the opener and state it was asked for, so a
// loop that meets the same sequence again compares no strings. A sequence must be pending, since
// opener_ is dereferenced.
std::size_t CycleStatistics::LookaheadStep(Simulator &sim, std::uint32_t address) {
    Lookahead &next = NextInstruction(sim, address);
    if (next.opener != opener_ || next.from != sequenceState_) {
        next.opener = opener_;
        next.from = sequenceState_;
        next.to = SequenceStep(*opener_, sequenceState_, next.name);
    }
    return next.to;
}

bool CycleStatistics::NextUsesW(Simulator &sim, std::uint32_t address) {
    return NextInstruction(sim, address).usesW;
}

// An instruction alone gets one full line; the members of a sequence each get a line with an equal
// share, so 3 cycles over two members show as 1.5. The counts are divisors, so the instruction
// must already have been counted.
void CycleStatistics::TraceStep(Simulator &sim, const InstructionRecord &record, std::size_t members,
                                double memory, double total) {
    if (members == 1)
        std::fprintf(sim.traceStream, "istat %s ifetches=%d mem=%6.3f tot=%6.3f av=%6.3f gtot=%8.1f\n",
                     record.name.c_str(), static_cast<int>(sequenceBytes_), memory, total,
                     record.total / static_cast<double>(record.count), total_);
    else
        for (InstructionRecord *m : members_)
            std::fprintf(sim.traceStream, "istat %s tot=%6.3f av=%6.3f\n", m->name.c_str(),
                         total / static_cast<double>(members), m->total / static_cast<double>(m->count));
}

// Moves an opener's matching on by one name. For ldl, the name ldl leads from state 0 to "ldl", a
// second one to "ldl ldl", and add from either gives kNoState.
std::size_t CycleStatistics::SequenceStep(InstructionRecord &opener, std::size_t from,
                                          std::string_view name) {
    const std::string matched = opener.states[from].text;
    const bool goesOn =
        std::any_of(opener.sequences.begin(), opener.sequences.end(),
                    [&](const SequenceRecord &q) { return SequenceGoesOn(q.text, matched, name); });
    if (!goesOn)
        return kNoState;
    const std::string text = matched.empty() ? std::string(name) : matched + ' ' + std::string(name);
    // An existing state is reused and new ones go to the end, so the indices kept in the step
    // tables, look-ahead entries and plans stay valid.
    for (std::size_t i = 0; i < opener.states.size(); ++i)
        if (opener.states[i].text == text)
            return i;
    opener.states.push_back(SequenceStateOf(opener, text));
    return opener.states.size() - 1;
}

// Reads the segment's store directly, without a simulated memory access. Addresses outside any
// segment, in a device, or beyond the bytes actually stored read as 0.
unsigned CycleStatistics::CodeByte(Simulator &sim, std::uint32_t address) {
    const SimSegment *s = sim.segments.FindSegment(address);
    if (!s || !s->backing || s->attribute == kAttrDevice)
        return 0;
    const std::uint64_t offset = address - s->base;
    return offset < s->backingBytes ? s->backing[offset] : 0;
}

auto CycleStatistics::NextInstruction(Simulator &sim, std::uint32_t address) -> Lookahead & {
    const CoreOperations &core = sim.ActiveCore;
    const std::array<NameFunction, 3> names = {core.DirectName, core.OperateName, core.NegativeName};
    // Names depend on the core, so a change of its naming functions or of the processor type
    // empties the cache. It is also set up here after FreeStatTables has cleared it.
    if (lookahead_.empty() || names != lookaheadNames_ || sim.ProcessorType != lookaheadType_) {
        lookahead_.assign(256, Lookahead{});
        lookaheadNames_ = names;
        lookaheadType_ = sim.ProcessorType;
    }
    // Each address has one possible entry, chosen by mixing its two low bytes: 0x80001234 uses
    // 0x34 ^ 0x12 = 0x26. Another address with the same result replaces it, so the reference
    // returned should not be kept over a later call.
    Lookahead &e = lookahead_[(address ^ address >> 8) & 0xFF];
    // The address alone is not enough: the code there may have been overwritten since, so the
    // entry counts only if its bytes are still the same. Length 0 marks an entry that is empty or
    // was not kept.
    if (e.length != 0 && e.address == address) {
        // The code bytes, from one segment's store where it holds them all.
        const SimSegment *s = sim.segments.FindSegment(address);
        const std::uint64_t offset = s ? std::uint64_t{address - s->base} : 0;
        if (s && s->backing && s->attribute != kAttrDevice && offset + e.length <= s->size &&
            offset + e.length <= s->backingBytes) {
            if (std::memcmp(s->backing + offset, e.bytes.data(), e.length) == 0)
                return e;
        } else {
            // Code that crosses the end of a segment's store, or has none, is compared byte by
            // byte under the same rules by which CodeByte filled the entry.
            std::uint32_t k = 0;
            while (k < e.length && CodeByte(sim, address + k) == e.bytes[k])
                ++k;
            if (k == e.length)
                return e;
        }
    }
    int function = 0;
    std::uint32_t operand = 0, length = 0;
    int prefixes = 0;
    const char *name = InstructionNameAt(sim, address, &function, &operand);
    DecodeInstruction(sim, address, &length, &operand, &prefixes);
    // Starting from a blank entry also drops the remembered sequence step, which belonged to the
    // previous instruction.
    e = Lookahead{};
    e.address = address;
    e.name = name ? name : "";
    e.usesW = name && Listed(kUsesW, name);
    // Long prefix chains are decoded every time.
    if (length <= e.bytes.size()) {
        // Set only when the bytes fit; otherwise the length stays 0, which the test above takes as
        // a miss.
        e.length = length;
        for (std::uint32_t k = 0; k < length; ++k)
            e.bytes[k] = static_cast<unsigned char>(CodeByte(sim, address + k));
    }
    return e;
}

// Gives the table cost of the instruction at the start pointer, without fetches or memory accesses
// and with a fraction cut off. -1 means that there is no record or that the cost is an expression.
int CycleStatistics::LastInstructionCycles(Simulator &sim) {
    int function = 0;
    std::uint32_t operand = 0;
    InstructionNameAt(sim, sim.GetState(kTagStartIptr), &function, &operand);
    const InstructionRecord *r = RecordOf(function, operand);
    return r && r->isNumber ? static_cast<int>(r->cycles) : -1;
}

void CycleStatistics::FreeStatTables() {
    directCount_ = operateCount_ = negativeCount_ = 0;
    // Cached step records and plans hold pointers into the lists cleared below; the new numbers
    // keep them from matching any more.
    ++recordsBuilt_;
    ++plansChanged_;
    opener_ = nullptr; // (a pending sequence's records go with the tables)
    members_.clear();
    sequenceState_ = 0;
    sequenceBytes_ = 0;
    direct_.clear();
    operate_.clear();
    negative_.clear();
    accesses_.clear();
    lookahead_.clear();
}
