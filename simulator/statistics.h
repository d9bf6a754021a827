// Cycle statistics: the estimate of the processor cycles each executed instruction takes, from an
// instruction cost table, a model of the memory ranges, the instruction prefetch buffer and, on
// the C1 and C2 cores, a small workspace cache; the statistics definition files and the report.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Simulator;
struct InstructionRecord;
struct DecodedBlock;

// One range of the memory model, contiguous with the previous one.
struct MemoryRange {
    std::uint32_t low = 0x80000000u, high = 0;
    std::string type = "other"; // "pmdram" or "other"
    std::int32_t cycles = 2, pipelined = 1, busWidth = 32;
    std::int32_t pageWords = 0, pageHitCycles = 0;
    std::uint32_t pageLow = 1, pageHigh = 0; // the current page (none while low > high)
    bool pmdram = false;                     // type "pmdram"
    // The whole prefetch words filled in n cycles (n / pipelined) for small n, once the records
    // are built.
    static constexpr std::size_t kFillTable = 64;
    bool fillReady = false;
    std::array<std::int64_t, kFillTable> fillWords{};
    // The same fixed values the fetch and access models take from the fields above, derived with
    // the fill table: the bytes of a bus word, `pipelined` as a divisor and whether pages count.
    std::int64_t fetchWordBytes = 4;
    double pipelinedDivisor = 1;
    bool pages = false;
    // The bus transfers of a word access (at least one), and the bus width in bits that the
    // accesses take (32 where none is set).
    double wordTransfers = 1;
    std::int32_t busBits = 32;
    // The prefetch model's results, by whether the fetch starts in the current page, for a whole
    // number of cycles below kFetchCycles, the bytes of an instruction up to kFetchBytes and the
    // buffer's fill below kFetchFill (no buffer is larger): the cycles and the fill before a
    // flush, kept as they are first worked out (`buffer` < 0: not yet).
    static constexpr std::size_t kFetchCycles = 32, kFetchBytes = 8, kFetchFill = 16;
    struct FetchOutcome {
        double cycles = 0;
        std::int64_t buffer = -1;
    };
    mutable std::vector<FetchOutcome> fetchOutcomes{};
    // How many times the current page has moved (the plans of decoded blocks hold for one page).
    std::uint64_t pageMoves = 0;
};

// One program access of the instruction being executed (16 bytes, so that counting them is a
// shift).
struct AccessRecord {
    const InstructionRecord *instruction; // the instruction that made it
    std::uint32_t address;
    std::int16_t kind;
    std::int16_t bits;
};

// A list whose growing is out of line, so that a loop adding to it inline keeps its registers
// (the accesses of the instruction being accounted for, the members of a sequence).
template <class T> class GrowingList {
  public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    T &operator[](std::size_t i) { return items_[i]; }
    const T &operator[](std::size_t i) const { return items_[i]; }
    const T &front() const { return items_[0]; }
    T *begin() { return items_.data(); }
    T *end() { return items_.data() + count_; }
    const T *begin() const { return items_.data(); }
    const T *end() const { return items_.data() + count_; }
    void clear() { count_ = 0; }
    void push_back(const T &item) {
        if (count_ == room_) [[unlikely]]
            Grow();
        items_[count_++] = item;
    }

  private:
    [[gnu::noinline]] void Grow() {
        items_.resize(std::max<std::size_t>(16, 2 * items_.size()));
        room_ = items_.size();
    }
    std::vector<T> items_;
    std::size_t count_ = 0, room_ = 0; // (room_: the items' size, kept where one test reads it)
};

struct SequenceRecord {
    std::string text; // the names of the following instructions
    bool isNumber;
    double cycles;
    std::string expression;
};

// A point an opener's sequences reach: the names matched so far, joined by blanks, and whether a
// sequence record is exactly those names (the first such record gives the cycles).
struct SequenceState {
    std::string text;
    bool ends = false;
    double cycles = 0;
};

// The statistics of one instruction name of the active core.
struct InstructionRecord {
    std::string name;
    bool isNumber = true;
    double cycles = 1;
    std::string expression, flush;
    // Derived from the name and the flush text when the records are built, so that the
    // per-instruction accounting compares no strings.
    enum class Flush : std::uint8_t { Never, Always, IfAZero, IfAOne } flushWhen = Flush::Never;
    bool isStl = false;        // a store to the workspace the next load may find in the cache
    bool isCj = false;         // the conditional jump, counted when taken
    bool readsA = false;       // the conditional jump, or a flush that depends on A
    bool halfAccesses = false; // C1 dual-access instructions, charged for half of their accesses
    // Whether a workspace-cache hit of its accesses is free, on the C2 and on the C1 core.
    bool cacheAwareC2 = false, cacheAwareC1 = false;
    // Its cycles where they are a small whole number (an index of the ranges' fill tables), else -1.
    std::int8_t wholeCycles = -1;
    double total = 0;
    long count = 0;
    std::vector<SequenceRecord> sequences;
    bool opens = false; // whether it has sequences (opens one where none is pending)
    // Whether a sequence names it (so that it may take a share of a sequence's total).
    bool inSequences = false;
    // The points its sequences have reached so far; the first is the start, nothing matched.
    std::vector<SequenceState> states;
    // Whether the look-ahead decoder names the instruction by this record's name (not so for the
    // names it replaces by a pseudo-operation's or leaves empty), and, if so, whether it is one
    // of the C1 instructions that use the workspace pointer.
    bool namedAsDecoded = false, usesW = false;
    // Its place among the records of the core (direct, operate, then negative codes).
    std::size_t id = 0;
    // An opener's sequence steps asked about so far: at [point * records + id of the next
    // instruction], the point that instruction's name leads to (kNoState: none; kNotAsked).
    std::vector<std::size_t> steps;
};

// What a run loop that has just run a step knows of it, so that the accounting reads no register
// through the core's state table and decodes no code: A before the step, the workspace pointer
// after it and, where a decoded block holds it, the instruction at the new iptr.
struct StepFacts {
    std::uint32_t prevA = 0, workspace = 0;
    bool nextKnown = false;
    int nextFunction = 0;
    std::uint32_t nextOperand = 0;
};

// The records of a decoded step for the accounting: its own and, where the look-ahead decoder
// names the next step of the block by it, the next step's (else null).
struct StepRecords {
    InstructionRecord *record = nullptr, *next = nullptr;
    // A plain step for the accounting: its record's cycles a small whole number, no sequence
    // opened, A not read, a flush always or never (`flush`), its bytes few, not on the C1 core.
    bool plain = false, flush = false;
};

// A step of a decoded block as its accounting goes when the block is entered with a given fill of
// the prefetch buffer and no sequence pending, and the block's next step follows it: everything
// but its memory accesses is known then (its record, where its sequence goes, its cycles and fetch
// cycles, the buffer's fill after it), so that only the memory model is left to each run.
struct PlannedStep {
    // kCounted: accounted for alone, with a record that no sequence names, so that its total only
    // ever takes whole numbers: a run of planned steps adds the step's memory cycles to it as it
    // runs and its cycles and count by the plan's passes where it ends (BlockPlan::passesTo).
    // kQuiet: the same for an instruction that makes no access (it has no memory cycles to add).
    // (kAlone and after: a step accounted for alone.)
    enum Kind : std::uint8_t { kGoesOn, kEndsSequence, kAlone, kCounted, kQuiet };
    InstructionRecord *record = nullptr;
    double cycles = 0; // where it ends what it is accounted with: its cycles and its fetch cycles
    double members = 1; // where it ends a sequence: the sequence's steps
    std::uint32_t sequenceState = 0; // kGoesOn: the point of the opener's sequences it reaches
    std::int32_t sequenceBytes = 0;  // kGoesOn: the bytes of the pending sequence after it
    std::int32_t fillAfter = 0;      // the buffer's fill after it
    std::int32_t fillTaken = 0;      // the same after it as a conditional jump that jumps
    Kind kind = kAlone;
    bool opens = false; // kGoesOn: it opens the sequence
    // The step that begins what it is accounted with (itself where it is alone), in the plan.
    std::uint8_t first = 0;
    // The cycles of a workspace-cache hit of its accesses before the one a store just before adds
    // (0 for an instruction that is cache-aware on the C2).
    std::uint8_t hitCycles = 1;
    // On the C2: whether a read of it may hit a word that an stl accounted for alone stored just
    // before (in the plan's first instruction or sequence, or after such an stl), so that the run
    // loop looks at that word.
    bool stlCheck = false;
    // An opener whose sequence goes on to read workspace words (at most two, at these byte offsets
    // from the workspace pointer): a run of planned steps begins the sequence only where the data
    // window holds them, so that the whole sequence runs in one piece (where it reads one, both
    // offsets are that one's).
    std::uint8_t followers = 0;
    std::array<std::uint32_t, 2> followerOffsets{};
    // Its handler (DecodedStep::alone), with kCheckFollowers added for an opener with followers:
    // one load tells the run loop both (a value above every handler's, close to them, so that the
    // run loop's dispatch is one table).
    static constexpr std::uint8_t kCheckFollowers = 40;
    std::uint8_t op = 0;
    // What the run loop dispatches on: `op` and `kind` at once (op + kDispatchStride × kind), so
    // that each of its cases knows how its step ends without a look at the kind.
    static constexpr int kDispatchStride = 2 * kCheckFollowers;
    std::uint16_t dispatch = 0;
    // The planned loop's handler for `dispatch`, set where a run first takes the plan
    // (BlockPlan::handlersSet), so that a step reaches the next one's handler with one load.
    mutable void (*handler)() = nullptr;
    // Its place in the plan (that of the sums after the last step: the number of steps).
    std::uint8_t index = 0;
    // Its decoded step's operand, and the address of the instruction after it.
    std::uint32_t operand = 0, next = 0;
    // The sums over the plan's steps before it (whole numbers, so that a run of steps adds the
    // difference of two of them): cycles and fetch cycles, bytes, and the instructions accounted
    // for (a sequence's members where it ends).
    double cyclesBefore = 0, fetchBefore = 0, countedBefore = 0;
    long bytesBefore = 0;
};

// The sums of a run of planned steps (of the plans' steps run, without the memory cycles).
struct PlannedSums {
    double cycles = 0, fetch = 0, counted = 0;
    long bytes = 0;
    // The steps of a plan from `first` to before `end` added.
    void Add(const PlannedStep &first, const PlannedStep &end) {
        cycles += end.cyclesBefore - first.cyclesBefore;
        fetch += end.fetchBefore - first.fetchBefore;
        counted += end.countedBefore - first.countedBefore;
        bytes += end.bytesBefore - first.bytesBefore;
    }
};

// The plan of a decoded block's leading steps for the state the accounting enters it with (the
// buffer's fill, no sequence pending): it holds while the current page of the range that the
// block's code lies in stays where it was.
struct BlockPlan {
    std::uint64_t decoding = 0, records = 0;
    int processorType = -1;
    std::int64_t fill = -1;
    int planned = 0; // the steps it covers
    const MemoryRange *range = nullptr;
    std::uint64_t pageMoves = 0;
    // The steps, then one that holds the sums over all of them.
    std::array<PlannedStep, 17> steps{};
    bool Holds() const { return range->pageMoves == pageMoves; }
    // The passes a run of planned steps made through the steps, by the place where each ended (one
    // that began at a later place counts -1 there): the steps' counts and the kCounted and kQuiet
    // steps' cycles are added from them where the run ends (CycleStatistics::AddPasses), each
    // step's by the passes that ended after it. `run`: the run that counted here last (CountPasses).
    mutable std::array<long, 17> passesTo{};
    mutable std::uint64_t run = 0;
    // Whether the steps' handlers are set (PlannedStep::handler; MakePlan clears it).
    mutable bool handlersSet = false;
};

struct CostRow {
    std::string name, cycles, flush;
};

class CycleStatistics {
  public:
    // The memory map as a file: one entry per segment with its cycle model (a segment across the
    // internal memory top in two), written as a statistics definition or as one of the two
    // Seamless files.
    enum class SegmentFileKind { kStatsDefinition, kSeamlessMap, kSeamlessCommands };
    struct SegmentEntry {
        std::string name;
        std::uint32_t base, size;
        int attribute, cycles, pipelined, busWidth, pageWords, read, write;
    };
    static std::vector<SegmentEntry> SegmentEntries(Simulator &sim);
    static void WriteSegmentFile(Simulator &sim, std::FILE *f, SegmentFileKind kind);
    // ---- switching
    void StatsOn(Simulator &sim, bool whole);
    void StatsOnWhole(Simulator &sim) { StatsOn(sim, true); }
    void StatsOff(Simulator &sim);
    bool StatsActive() const { return active_; }
    void ApplyStatSetting(Simulator &sim);

    // ---- counters
    double TotalCycles() const { return total_; }
    void AddToTotalCycles(double n) { total_ += n; }
    void AddIdleCycles(double n);
    double GetCycleCounterA() const { return counterA_; }
    void SetCycleCounterA(double v) { counterA_ = v; }
    double GetCycleCounterB() const { return counterB_; }
    void SetCycleCounterB(double v) { counterB_ = v; }

    // ---- per access and per instruction
    // (`made`: the instruction that makes it, where it is a member of a sequence; otherwise named
    // once the instruction is known.)
    void RecordMemoryAccess(std::uint32_t address, int size, int kind, const InstructionRecord *made = nullptr) {
        accesses_.push_back({made, address, static_cast<std::int16_t>(kind), static_cast<std::int16_t>(size * 8)});
        if (static_cast<std::int32_t>(address) > static_cast<std::int32_t>(highestAddress))
            highestAddress = address;
        (size == 4 ? wordAccesses : size == 2 ? halfAccesses : byteAccesses) += 1;
    }
    void ResetAccessRecords() { accesses_.clear(); }
    void InstructionStatistics(Simulator &sim, std::uint32_t operand, std::uint32_t oldIptr,
                               std::uint32_t newIptr);
    // The same for an instruction whose function byte and length the fetch has just given; `facts`
    // (when given) holds what the accounting would otherwise read from the core and the code.
    void InstructionStatistics(Simulator &sim, int function, std::uint32_t length, std::uint32_t operand,
                               std::uint32_t oldIptr, std::uint32_t newIptr, const StepFacts *facts = nullptr);
    // The same, compiled into the loop that includes "simulator/statstep.h" (a counted run).
    [[gnu::always_inline]] inline void Account(Simulator &sim, int function, std::uint32_t length,
                                               std::uint32_t operand, std::uint32_t oldIptr,
                                               std::uint32_t newIptr, const StepFacts *facts);
    // The same for a step of a decoded block whose records `StepRecordsOf` gave; `onBlock`: the
    // next step of the block is the instruction at the new iptr.
    [[gnu::always_inline]] inline void AccountStep(Simulator &sim, const StepRecords &records, bool onBlock,
                                                   std::uint32_t length, std::uint32_t operand,
                                                   std::uint32_t oldIptr, std::uint32_t newIptr,
                                                   const StepFacts &facts);
    // The records of the steps of a decoded block (its place in the block cache, and which decoding
    // gave it); null where there are none (no records, or records of another core).
    inline const StepRecords *StepRecordsOf(Simulator &sim, const DecodedBlock &block, std::size_t place);
    std::uint64_t RecordsBuilt() const { return recordsBuilt_; }
    // A count bumped wherever a plan is made (again) or the records are built again: a plan found
    // for a block while it stays the same is still the one PlanOf gives for that block and state.
    std::uint64_t PlansChanged() const { return plansChanged_; }
    // The plan of a decoded block's leading steps for the current state of the accounting, from the
    // records that StepRecordsOf gave; null where there is none.
    inline const BlockPlan *PlanOf(Simulator &sim, const DecodedBlock &block, std::size_t place,
                                   const StepRecords *records);
    // Whether a sequence is pending (its members' accounting waits for its last member).
    bool SequencePending() const { return opener_ != nullptr; }
    // The end of a run of planned steps with these sums and memory cycles: the totals, the
    // prefetch buffer and the pending sequence as after its last step (`jumped`: a conditional jump
    // that jumped), and `counters` cycles added to the cycle counters (those of the steps that
    // AddToCounters has not given them).
    inline void EndPlanned(const PlannedStep &last, bool jumped, const PlannedSums &sums, double memory,
                           double counters);
    // A run of planned steps begins (BeginPasses), counts passes through a plan's steps (its
    // BlockPlan::passesTo, after CountPasses for the plan) and ends with AddPasses, which adds the
    // steps' counts and the kCounted and kQuiet steps' cycles to their records. AddPassesAt adds
    // those of the plan kept for a block's place before it is made again.
    void BeginPasses() { ++plannedRun_; }
    void CountPasses(const BlockPlan &plan) {
        if (plan.run != plannedRun_) {
            plan.run = plannedRun_;
            passed_.push_back(&plan);
        }
    }
    void AddPassesAt(std::size_t place) {
        if (place < blockPlans_.size())
            AddPasses(blockPlans_[place]);
    }
    void AddPasses();
    // Cycles added to the cycle counters alone (a tick inside a run of planned steps looks at them).
    void AddToCounters(double cycles) {
        counterA_ += cycles;
        counterB_ += cycles;
    }
    // Whether the totals and the counters hold whole numbers (small enough that sums of whole
    // numbers added to them are exact in any grouping).
    bool SumsWhole() const {
        const auto whole = [](double x) { return x == std::trunc(x) && std::fabs(x) < 0x1p52; };
        return whole(total_) && whole(counterA_) && whole(counterB_) && whole(memoryCycles) && whole(fetchCycles) &&
               whole(counted);
    }
    // The cost-table cycles of the last executed instruction (state item 31); -1 when it has none.
    int LastInstructionCycles(Simulator &sim);

    // ---- definitions and report
    void DumpStatDefinitions(Simulator &sim, const std::string &file);
    void PrintStats(Simulator &sim);
    void FreeStatTables();
    // Evaluates a cycle expression (left to right, no precedence) with the operand and old iptr.
    static std::int64_t Evaluate(Simulator &sim, const std::string &expression, std::uint32_t operand,
                                 std::uint32_t iptr);
    // One blank around each operator (a leading '<' excepted), blanks collapsed.
    static std::string Normalise(const std::string &expression);
    // The report's name beside the boot file.
    static std::string ReportName(const std::string &bootFile);

    const std::vector<MemoryRange> &Ranges() const { return ranges_; }
    double pageHits = 0, cacheHits = 0, memoryCycles = 0, fetchCycles = 0, idle = 0, counted = 0;
    long conditionalJumps = 0;
    long wordAccesses = 0, halfAccesses = 0, byteAccesses = 0, fetchBytes = 0;
    std::uint32_t highestAddress = 0x80000000u;

  private:
    friend class PlannedCosts;
    // The instruction at an address as the look-ahead decoder names it. Entries are kept for the
    // addresses that follow sequence openers and used only while the code bytes they were decoded
    // from are unchanged, so rewritten code is named afresh.
    struct Lookahead {
        std::uint32_t address = 0;
        std::uint32_t length = 0; // 0: no entry
        std::array<unsigned char, 8> bytes{};
        std::string_view name;
        bool usesW = false; // C1: an instruction that uses the workspace pointer
        // The last sequence step asked about: from a point of an opener's sequences, the point this
        // name leads to (kNoState: the sequence ends before it).
        const InstructionRecord *opener = nullptr;
        std::size_t from = 0, to = 0;
    };
    static constexpr std::size_t kNoState = static_cast<std::size_t>(-1);
    static constexpr std::size_t kNotAsked = static_cast<std::size_t>(-2);
    std::size_t recordCount_ = 0;
    // The point of the opener's sequences that the name leads to from `from`, or kNoState.
    static std::size_t SequenceStep(InstructionRecord &opener, std::size_t from, std::string_view name);
    Lookahead &NextInstruction(Simulator &sim, std::uint32_t address);
    // The record of the instruction the facts name at the new iptr, where it names it as the
    // look-ahead decoder would; null otherwise.
    inline InstructionRecord *KnownNext(Simulator &sim, const StepFacts *facts);
    // The sequence step of the pending opener from the point reached, asked afresh and kept at
    // `slot` of its table.
    std::size_t AskStep(InstructionRecord &opener, std::size_t slot, std::string_view name);
    // The same for the instruction at an address that no decoded block holds.
    std::size_t LookaheadStep(Simulator &sim, std::uint32_t address);
    // Whether the instruction at an address uses the workspace pointer (C1).
    bool NextUsesW(Simulator &sim, std::uint32_t address);
    // The "istat" trace lines of an instruction (or a sequence) accounted for.
    void TraceStep(Simulator &sim, const InstructionRecord &record, std::size_t members, double memory,
                   double total);
    // A code byte as the look-ahead decoder reads it: 0 outside memory with a store or in a device.
    unsigned CodeByte(Simulator &sim, std::uint32_t address);

    void LoadStatDefinitions(Simulator &sim);
    void SetDefaults(int processorType);
    void ReadDefinitions(Simulator &sim, std::FILE *f, const std::string &name);
    // The text of a dumped definition file: the current ranges and cost rows.
    void WriteDefinitions(std::FILE *f) const;
    // The statistics report's text.
    void WriteReport(Simulator &sim, std::FILE *f);
    void BuildRecords(Simulator &sim);
    InstructionRecord *RecordOf(int function, std::uint32_t operand) {
        if (function != 0xF0) {
            const std::size_t i = static_cast<std::size_t>(function >> 4);
            return i < directCount_ ? &direct_[i] : nullptr;
        }
        const std::int32_t code = static_cast<std::int32_t>(operand);
        if (code >= 0)
            return static_cast<std::size_t>(code) < operateCount_ ? &operate_[static_cast<std::size_t>(code)]
                                                                   : nullptr;
        const std::uint64_t magnitude = -static_cast<std::int64_t>(code);
        return magnitude < negativeCount_ ? &negative_[magnitude] : nullptr;
    }
    // The range of an address; `last` keeps the index of the one found for the next call.
    inline const MemoryRange &RangeOf(Simulator &sim, std::uint32_t address, std::size_t &last);
    const MemoryRange &FindRange(Simulator &sim, std::uint32_t address, std::size_t &last);
    // An access outside the current page of a page-mode range: the page becomes the block that
    // holds the address.
    static void MovePage(MemoryRange &range, std::uint32_t address);
    // The memory cycles of the accesses recorded for the instruction being accounted for, and the
    // fetch cycles of its bytes; both run once per executed instruction and are inlined there.
    // `kWordsOnly`: every access is a word's, on the C2 or C4 core, and `facts` is given (a planned
    // step's), so that the tests that cannot hold then drop out.
    template <bool kWordsOnly = false>
    [[gnu::always_inline]] inline double MemoryCycles(Simulator &sim, const InstructionRecord &current,
                                                      const StepFacts *facts);
    [[gnu::always_inline]] inline double FetchCycles(Simulator &sim, std::uint32_t iptr, std::int64_t bytes,
                                                     double instructionCycles, bool flush, int wholeCycles);
    // The prefetch model of one instruction's bytes from a fill of the buffer: its fetch cycles, and
    // the fill after it (before a flush). `c`: the cycles of a first access.
    [[gnu::always_inline]] inline double FetchModel(const MemoryRange &range, double c, std::int64_t &buffer,
                                                    std::int64_t bytes, double instructionCycles,
                                                    int wholeCycles) const;
    [[gnu::noinline]] const MemoryRange::FetchOutcome &FetchOutcomeOf(const MemoryRange &range, std::size_t slot,
                                                                      bool pageHit, std::int64_t buffer,
                                                                      std::int64_t bytes, int wholeCycles) const;
    // The accounting once the record is known; `next()` gives the record of the next instruction
    // where the step's facts name it (KnownNext).
    template <class Next>
    [[gnu::always_inline]] inline void AccountRecord(Simulator &sim, InstructionRecord *record, Next next,
                                                     std::uint32_t length, std::uint32_t operand,
                                                     std::uint32_t oldIptr, std::uint32_t newIptr,
                                                     const StepFacts *facts);
    double InstructionCycles(Simulator &sim, const InstructionRecord &r, std::uint32_t operand,
                             std::uint32_t iptr);

    bool active_ = false, whole_ = false, loaded_ = false, reported_ = false;
    bool refused_ = false; // a definition file was refused: no statistics, no report
    double total_ = 0, counterA_ = 0, counterB_ = 0;
    std::vector<MemoryRange> ranges_;
    GrowingList<AccessRecord> accesses_;
    std::vector<CostRow> costs_;
    std::vector<std::pair<std::string, double>> sequenceTable_;
    std::vector<InstructionRecord> direct_, operate_, negative_;
    std::size_t directCount_ = 0, operateCount_ = 0, negativeCount_ = 0; // their sizes
    // A pending sequence.
    InstructionRecord *opener_ = nullptr;
    GrowingList<InstructionRecord *> members_;
    std::size_t sequenceState_ = 0; // the point reached in the opener's sequences
    std::int64_t sequenceBytes_ = 0;
    // Prefetch buffer and workspace cache.
    std::int64_t buffer_ = 0, bufferSize_ = 8, fetchOverhead_ = 2;
    bool cacheOn_ = false;
    std::vector<std::uint8_t> cacheFlags_; // per word of the cache: whether it holds the word
    std::uint32_t cacheBase_ = 1; // none yet
    bool previousStl_ = false;
    std::uint32_t previousStlAddress_ = 0;
    std::uint32_t previousFirstWrite_ = 1; // none
    std::uint32_t rememberedW_ = 1;        // type 4: the workspace pointer of the last W cycle
    // The ranges that held the last fetch and the last data access, tried first while no two ranges
    // overlap.
    bool rangesDisjoint_ = false;
    // Whether every address lies in a range (so that no access can find none: the plans need that).
    bool rangesCoverAll_ = false;
    std::size_t lastCodeRange_ = 0, lastDataRange_ = 0;
    // Look-ahead entries, for the core whose names they hold.
    std::vector<Lookahead> lookahead_;
    using NameFunction = const char *(*)(int);
    std::array<NameFunction, 3> lookaheadNames_{};
    int lookaheadType_ = -1;
    int recordsType_ = -1; // the processor type whose names the records hold
    // Which building of the records is current (the step records below name it).
    std::uint64_t recordsBuilt_ = 1;
    std::uint64_t plansChanged_ = 1;
    // The step records of decoded blocks, by their place in the block cache.
    struct BlockRecords {
        std::uint64_t decoding = 0, records = 0;
        int processorType = -1;
        std::array<StepRecords, 16> steps{};
    };
    std::vector<BlockRecords> blockRecords_;
    const StepRecords *MakeStepRecords(Simulator &sim, const DecodedBlock &block, std::size_t place);
    // The plans of decoded blocks, by their place in the block cache: one per block, for the state
    // it was last entered with.
    std::vector<BlockPlan> blockPlans_;
    const BlockPlan *MakePlan(Simulator &sim, const DecodedBlock &block, std::size_t place,
                              const StepRecords *records);
    // The plans whose passes the current run of planned steps counts, and its number.
    std::vector<const BlockPlan *> passed_;
    std::uint64_t plannedRun_ = 0;
    static void AddPasses(const BlockPlan &plan);
    // The point an opener's sequences reach from `from` with the next instruction's record (kept in
    // the opener's table of steps asked about).
    std::size_t StepFrom(InstructionRecord &opener, std::size_t from, const InstructionRecord &next);
};
