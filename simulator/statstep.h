// The accounting of one executed instruction (the cycle model's per-step part), inline so that a
// run loop that knows the step's facts (a counted run) has it compiled into its loop: the tests of
// the facts it hands over go away there, and so do the call and the spilled registers of each step.
// The step-by-step path reaches the same code through `CycleStatistics::InstructionStatistics`.
#pragma once

#include "simulator/cores/blockcache.h"
#include "simulator/simulator.h"
#include "simulator/statistics.h"
#include "support/base/byteorder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

// n / d for n >= 0 and d > 0. Bus widths, word sizes and pages are powers of two nearly always, and a
// shift costs a fraction of a division on the per-instruction path.
template <class T> T Quotient(T n, T d) {
    using U = std::make_unsigned_t<T>;
    const auto u = static_cast<U>(d);
    return (u & (u - 1)) == 0 ? static_cast<T>(n >> std::countr_zero(u)) : n / d;
}

inline const StepRecords *CycleStatistics::StepRecordsOf(Simulator &sim, const DecodedBlock &block, std::size_t place) {
    if (place < blockRecords_.size()) [[likely]] {
        const BlockRecords &b = blockRecords_[place];
        if (b.decoding == block.decoding && b.records == recordsBuilt_ && b.processorType == recordsType_ &&
            b.processorType == sim.ProcessorType)
            return b.steps.data();
    }
    return MakeStepRecords(sim, block, place);
}

inline const BlockPlan *CycleStatistics::PlanOf(Simulator &sim, const DecodedBlock &block, std::size_t place,
                                                const StepRecords *records) {
    if (place < blockPlans_.size() && !opener_) [[likely]] {
        const BlockPlan &p = blockPlans_[place];
        if (p.fill == buffer_ && p.decoding == block.decoding && p.records == recordsBuilt_ &&
            p.processorType == sim.ProcessorType && active_ && sim.traceLevel < 8) {
            if (p.planned == 0)
                return nullptr; // (none can be made for this state)
            if (p.Holds())
                return &p;
        }
    }
    return MakePlan(sim, block, place, records);
}

inline const MemoryRange &CycleStatistics::RangeOf(Simulator &sim, std::uint32_t address, std::size_t &last) {
    // The last range holding the address counts; where no two ranges overlap that is the only one,
    // and accesses mostly stay in the range of the one before.
    const std::int32_t a = static_cast<std::int32_t>(address & ~3u);
    if (rangesDisjoint_) { // (then `last` is a range's index)
        const MemoryRange &r = ranges_[last];
        if (static_cast<std::int32_t>(r.low) <= a && a <= static_cast<std::int32_t>(r.high))
            return r;
    }
    return FindRange(sim, address, last);
}

inline void CycleStatistics::MovePage(MemoryRange &range, std::uint32_t address) {
    const std::uint32_t block =
        static_cast<std::uint32_t>(range.pageWords) * static_cast<std::uint32_t>(range.busBits) / 8;
    if (block != 0) {
        const std::uint32_t from = address - 0x80000000u;
        range.pageLow = 0x80000000u + Quotient(from, block) * block;
        range.pageHigh = range.pageLow + block - 1;
        ++range.pageMoves;
    }
}

template <bool kWordsOnly>
inline double CycleStatistics::MemoryCycles(Simulator &sim, const InstructionRecord &current,
                                            const StepFacts *facts) {
    if (accesses_.empty()) { // (most instructions make no program access)
        previousFirstWrite_ = 1;
        previousStl_ = false;
        previousStlAddress_ = 0;
        return 0;
    }
    double cycles = 0;
    const bool isC2 = sim.ProcessorType == 3, isC1 = !kWordsOnly && sim.ProcessorType == 4;
    std::uint32_t firstWrite = 1; // none
    // On the C1 core the dual-access instructions are charged for the first half of theirs.
    std::size_t count = accesses_.size();
    if (!kWordsOnly && current.halfAccesses)
        count = (count + 1) / 2;
    const std::uint32_t wptr = cacheOn_ ? (kWordsOnly || facts ? facts->workspace : sim.GetState(kTagWorkspace)) & ~3u : 0;
    const std::size_t cacheBytes = 4 * cacheFlags_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const AccessRecord &a = accesses_[i];
        MemoryRange &range = const_cast<MemoryRange &>(RangeOf(sim, a.address, lastDataRange_));
        const std::int32_t w = range.busBits;
        double c = range.cycles, p = range.pipelined;
        bool costed = false;
        const std::uint32_t word = a.address & ~3u;
        const bool write = a.kind >= 0 && a.kind <= 3;
        if (write && firstWrite == 1)
            firstWrite = word;
        if (cacheOn_) {
            if (wptr != cacheBase_) {
                std::fill(cacheFlags_.begin(), cacheFlags_.end(), std::uint8_t{0});
                cacheBase_ = wptr;
            }
            const std::uint32_t offset = word - cacheBase_;
            if (offset < cacheBytes) {
                const std::size_t k = offset / 4;
                if (!write && cacheFlags_[k]) {
                    ++cacheHits;
                    c = p = 0;
                    // (Accesses not named yet are the current instruction's.)
                    const InstructionRecord *made = a.instruction ? a.instruction : &current;
                    const bool aware = isC2 ? made->cacheAwareC2 : isC1 && made->cacheAwareC1;
                    if (!aware)
                        c = p = 1;
                    if (isC2 && previousStl_ && word == previousStlAddress_)
                        c = p = c + 1;
                    if (isC1 && word == previousFirstWrite_ && !(previousStl_ && previousStlAddress_ == wptr))
                        c = p = c + 1;
                    costed = true;
                } else {
                    cacheFlags_[k] = 1;
                }
            }
        }
        if (!costed && range.pages) {
            if (static_cast<std::int32_t>(range.pageLow) <= static_cast<std::int32_t>(a.address) &&
                static_cast<std::int32_t>(a.address) <= static_cast<std::int32_t>(range.pageHigh)) {
                ++pageHits;
                c = p = range.pageHitCycles;
            } else {
                MovePage(range, a.address);
            }
        }
        const double t = kWordsOnly || a.bits == 32 ? range.wordTransfers : std::max(1, Quotient(std::int32_t{a.bits}, w));
        cycles += i + 1 == count ? t * c : t * p;
    }
    previousFirstWrite_ = firstWrite;
    previousStl_ = current.isStl;
    previousStlAddress_ = previousStl_ ? accesses_.front().address & ~3u : 0;
    return cycles;
}

inline double CycleStatistics::FetchModel(const MemoryRange &range, double c, std::int64_t &fill, std::int64_t bytes,
                                          double instructionCycles, int wholeCycles) const {
    const std::int64_t wordBytes = range.fetchWordBytes;
    const double p = range.pipelinedDivisor;
    double cycles = 0;
    std::int64_t buffer = fill - bytes;
    std::int64_t filled = -1;
    if (buffer < 0) {
        const std::int64_t words = Quotient(-buffer + wordBytes - 1, wordBytes);
        cycles = static_cast<double>(words - 1) * p + c + static_cast<double>(fetchOverhead_);
        buffer += words * wordBytes;
    } else if (wholeCycles >= 0 && range.fillReady) {
        // (No fetch: the instruction's own whole cycles keep the bus busy.)
        filled = range.fillWords[static_cast<std::size_t>(wholeCycles)];
    }
    if (filled < 0) {
        // The words the buffer fills while the instruction runs: a small whole number of cycles
        // takes its quotient from the range's table, which holds the same divisions done once.
        const double busy = std::max(cycles, instructionCycles);
        if (range.fillReady && busy >= 0 && busy < MemoryRange::kFillTable) {
            const auto n = static_cast<std::size_t>(busy);
            if (static_cast<double>(n) == busy)
                filled = range.fillWords[n];
        }
        if (filled < 0)
            filled = static_cast<std::int64_t>(busy / p);
    }
    buffer += filled * wordBytes;
    if (buffer < 4) {
        buffer += wordBytes;
        cycles += p;
    }
    fill = std::min(buffer, bufferSize_);
    return cycles;
}

inline double CycleStatistics::FetchCycles(Simulator &sim, std::uint32_t iptr, std::int64_t bytes,
                                           double instructionCycles, bool flush, int wholeCycles) {
    const MemoryRange &range = RangeOf(sim, iptr, lastCodeRange_);
    // A first access in the range's current page takes the page's cycles.
    const bool pageHit = range.pages && static_cast<std::int32_t>(range.pageLow) <= static_cast<std::int32_t>(iptr) &&
                         static_cast<std::int32_t>(iptr) <= static_cast<std::int32_t>(range.pageHigh);
    // For whole cycles the outcome depends on the page hit, the fill, the bytes and the cycles
    // alone: it is worked out once.
    if (static_cast<std::uint64_t>(wholeCycles) < MemoryRange::kFetchCycles &&
        static_cast<std::uint64_t>(bytes - 1) < MemoryRange::kFetchBytes &&
        static_cast<std::uint64_t>(buffer_) < MemoryRange::kFetchFill) [[likely]] {
        const std::size_t slot =
            ((static_cast<std::size_t>(pageHit) * MemoryRange::kFetchBytes + static_cast<std::size_t>(bytes - 1)) *
                 MemoryRange::kFetchCycles +
             static_cast<std::size_t>(wholeCycles)) *
                MemoryRange::kFetchFill +
            static_cast<std::size_t>(buffer_);
        // (No outcome is kept before the first: the list is made then.)
        const MemoryRange::FetchOutcome *o =
            range.fetchOutcomes.empty() ? nullptr : range.fetchOutcomes.data() + slot;
        if (!o || o->buffer < 0) [[unlikely]]
            o = &FetchOutcomeOf(range, slot, pageHit, buffer_, bytes, wholeCycles);
        buffer_ = flush && o->buffer > 0 ? 0 : o->buffer;
        return o->cycles;
    }
    std::int64_t buffer = buffer_;
    const double cycles =
        FetchModel(range, pageHit ? range.pageHitCycles : range.cycles, buffer, bytes, instructionCycles, wholeCycles);
    if (flush && buffer > 0)
        buffer = 0;
    buffer_ = buffer;
    return cycles;
}

inline InstructionRecord *CycleStatistics::KnownNext(Simulator &sim, const StepFacts *facts) {
    if (!facts || !facts->nextKnown || sim.ProcessorType != recordsType_)
        return nullptr;
    InstructionRecord *r = RecordOf(facts->nextFunction, facts->nextOperand);
    return r && r->namedAsDecoded ? r : nullptr;
}

inline void CycleStatistics::Account(Simulator &sim, int function, std::uint32_t length, std::uint32_t operand,
                                     std::uint32_t oldIptr, std::uint32_t newIptr, const StepFacts *facts) {
    fetchBytes += length;
    InstructionRecord *record = RecordOf(function, operand);
    if (!record) [[unlikely]] {
        ResetAccessRecords();
        return;
    }
    AccountRecord(sim, record, [&] { return KnownNext(sim, facts); }, length, operand, oldIptr, newIptr, facts);
}

inline void CycleStatistics::AccountStep(Simulator &sim, const StepRecords &records, bool onBlock,
                                         std::uint32_t length, std::uint32_t operand, std::uint32_t oldIptr,
                                         std::uint32_t newIptr, const StepFacts &facts) {
    fetchBytes += length;
    if (records.plain && !opener_ && active_ && sim.traceLevel < 8) [[likely]] {
        // Accounted for alone, as below without the tests that cannot hold for it.
        InstructionRecord &record = *records.record;
        sequenceBytes_ += length;
        const double cycles = record.cycles;
        const double fetch = FetchCycles(sim, oldIptr, sequenceBytes_, cycles, records.flush, record.wholeCycles);
        const double memory = MemoryCycles(sim, record, &facts);
        const double total = cycles + memory + fetch;
        total_ += total;
        counterA_ += total;
        counterB_ += total;
        memoryCycles += memory;
        fetchCycles += fetch;
        record.total += total;
        ++record.count;
        counted += 1;
        ResetAccessRecords();
        sequenceBytes_ = 0;
        return;
    }
    if (!records.record) [[unlikely]] {
        ResetAccessRecords();
        return;
    }
    AccountRecord(sim, records.record, [&] { return onBlock ? records.next : nullptr; }, length, operand, oldIptr,
                  newIptr, &facts);
}

template <class Next>
inline void CycleStatistics::AccountRecord(Simulator &sim, InstructionRecord *record, Next next, std::uint32_t length,
                                           std::uint32_t operand, std::uint32_t oldIptr, std::uint32_t newIptr,
                                           const StepFacts *facts) {
    using Flush = InstructionRecord::Flush;
    // A before the instruction, read only where a conditional jump or flush needs it.
    const std::uint32_t prevA = record->readsA ? (facts ? facts->prevA : sim.GetState(36)) : 0;
    if (record->isCj && prevA == 0)
        ++conditionalJumps;
    // Sequences: the instruction opens or continues one while the names that follow begin one of
    // the opener's sequence records. An instruction that neither continues nor opens one (the most
    // of them) is accounted for alone, its accesses all its own.
    const bool alone = !opener_ && !record->opens;
    if (!alone) {
        if (!opener_) {
            opener_ = record;
            members_.clear();
            sequenceState_ = 0;
        }
        members_.push_back(record);
        for (std::size_t i = accesses_.size(); i > 0 && !accesses_[i - 1].instruction; --i)
            accesses_[i - 1].instruction = record;
    }
    sequenceBytes_ += length;
    if (!alone && !opener_->sequences.empty()) {
        // Where the next name leads depends on the opener, the point reached and the name only:
        // the step is kept with the next instruction's record or look-ahead entry.
        std::size_t to;
        if (const InstructionRecord *n = next()) {
            const std::size_t slot = sequenceState_ * recordCount_ + n->id;
            if (slot < opener_->steps.size() && opener_->steps[slot] != kNotAsked) [[likely]]
                to = opener_->steps[slot];
            else
                to = AskStep(*opener_, slot, n->name);
        } else {
            to = LookaheadStep(sim, newIptr);
        }
        if (to != kNoState) {
            sequenceState_ = to;
            return; // the sequence goes on
        }
    }
    const std::size_t members = alone ? 1 : members_.size();
    double cycles = record->isNumber ? record->cycles : InstructionCycles(sim, *record, operand, oldIptr);
    int wholeCycles = record->wholeCycles;
    if (members > 1 && opener_->states[sequenceState_].ends) {
        cycles = opener_->states[sequenceState_].cycles;
        wholeCycles = -1;
    }
    const bool flush = record->flushWhen != Flush::Never &&
                       (record->flushWhen == Flush::Always || (record->flushWhen == Flush::IfAZero && prevA == 0) ||
                        (record->flushWhen == Flush::IfAOne && prevA == 1));
    const double fetch = FetchCycles(sim, oldIptr, sequenceBytes_, cycles, flush, wholeCycles);
    const double memory = MemoryCycles(sim, *record, facts);
    double extra = 0;
    if (sim.ProcessorType == 4) {
        // One more cycle when the workspace pointer moved and the next instruction uses it.
        const std::uint32_t w = facts ? facts->workspace : sim.GetState(kTagWorkspace);
        if (w != rememberedW_) {
            const InstructionRecord *n = next();
            if (n ? n->usesW : NextUsesW(sim, newIptr))
                extra = 1;
            else
                rememberedW_ = w;
        }
    }
    const double total = cycles + memory + fetch + extra;
    total_ += total;
    counterA_ += total;
    counterB_ += total;
    memoryCycles += memory;
    fetchCycles += fetch;
    if (active_) {
        if (alone) {
            record->total += total;
            ++record->count;
            counted += 1;
        } else {
            const double share = total / static_cast<double>(members);
            for (InstructionRecord *m : members_) {
                m->total += share;
                ++m->count;
                counted += 1;
            }
        }
        if (sim.traceLevel >= 8) [[unlikely]]
            TraceStep(sim, *record, members, memory, total);
    }
    ResetAccessRecords();
    if (!alone) {
        opener_ = nullptr;
        members_.clear();
        sequenceState_ = 0;
    }
    sequenceBytes_ = 0;
}

inline void CycleStatistics::EndPlanned(const PlannedStep &last, bool jumped, const PlannedSums &sums, double memory,
                                        double counters) {
    // (Whole numbers of cycles: the sum does not depend on the order of its terms.)
    total_ += sums.cycles + memory;
    AddToCounters(counters);
    memoryCycles += memory;
    fetchCycles += sums.fetch;
    fetchBytes += sums.bytes;
    counted += sums.counted;
    buffer_ = jumped ? last.fillTaken : last.fillAfter;
    if (last.kind == PlannedStep::kGoesOn) {
        sequenceState_ = last.sequenceState;
        sequenceBytes_ = last.sequenceBytes;
    } else {
        sequenceState_ = 0;
        sequenceBytes_ = 0;
    }
}

// The memory model of a run of planned steps (C2/C4 words, ranges that do not overlap, a workspace
// cache of at most 64 words), its state kept in locals of the run loop rather than in the
// statistics object: the cache's flags as a bit mask, the range of the last data access with its
// costs, the counts. Loaded where the run starts and put back where it ends (Store). Each access is
// costed as it is made: the cache's and the pages' state change with each access in order, as the
// model's walk at the end of an instruction (or of its sequence) changes them, and the workspace
// pointer the walk would see is the one after the access's step (no step of a sequence moves it).
// An access is costed as a pipelined one; where the instruction or its sequence ends, the last
// access's difference to a full one is added (all are whole numbers of cycles, so the sum is the
// walk's).
class PlannedCosts {
  public:
    [[gnu::always_inline]] PlannedCosts(Simulator &sim, CycleStatistics &stats)
        : sim_(sim), stats_(stats), cacheOn_(stats.cacheOn_),
          cacheBytes_(static_cast<std::uint32_t>(4 * stats.cacheFlags_.size())), base_(stats.cacheBase_),
          stlKey_(stats.previousStl_ ? stats.previousStlAddress_ : kNoStl), lastWrite_(stats.previousFirstWrite_),
          highest_(static_cast<std::int32_t>(stats.highestAddress)) {
        for (std::size_t k = 0; k < stats.cacheFlags_.size(); ++k)
            if (stats.cacheFlags_[k])
                flags_ |= std::uint64_t{1} << k;
        Use(stats.ranges_[stats.lastDataRange_]);
    }
    // The data window of the run (its base, its words for a direct read and where they are): the
    // workspace words in it are read by LocalHit.
    [[gnu::always_inline]] void Window(std::uint32_t dataBase, std::uint32_t readWords, std::uint32_t writeWords,
                                       unsigned char *data) {
        dataBase_ = dataBase;
        readWords_ = readWords;
        writeWords_ = writeWords;
        data_ = data;
        Refresh();
    }
    // A read of workspace word `m` (at workspace + 4 m) by a step after which the workspace pointer
    // is `workspace`, where it is a cache hit that the model's walk would cost as Access does with
    // nothing else changed: the word into `value`, costed. False, with nothing changed, otherwise
    // (Access then costs it). The words for which this holds while the cache's base is the
    // workspace pointer are worked out where the base changes (Refresh): each in the cache, the
    // range of the cache's first word and the data window, and at or below the highest address (so
    // that neither the range nor the highest address need a look here). A hit is costed by that
    // range and leaves the range of the last data access as it is: that range only spares the
    // search of the next access, whose range is looked at again.
    [[gnu::always_inline]] bool LocalHit(std::uint32_t workspace, std::uint32_t m, unsigned hitCycles, bool stlCheck,
                                         std::uint32_t *value) {
        const std::uint64_t bit = m < 64 ? std::uint64_t{1} << m : 0;
        if (workspace != localBase_ || !(localCached_ & bit))
            return false;
        *value = GetU32LE(localData_ + 4 * std::size_t{m});
        ++localHits_;
        memory_ += localHitCost_[hitCycles + static_cast<unsigned>(stlCheck && Key(units_, workspace + 4 * m) == stlKey_)];
        last_ = 0;
        return true;
    }
    // Where a write of workspace word `m` by a step after which the workspace pointer is
    // `workspace` goes in the data window, where it is one of the words LocalHit may take and the
    // window takes it directly; null otherwise. Nothing is changed: LocalWrite costs it.
    [[gnu::always_inline]] unsigned char *LocalTarget(std::uint32_t workspace, std::uint32_t m) const {
        const std::uint64_t bit = m < 64 ? std::uint64_t{1} << m : 0;
        if (workspace != localBase_ || !(localWrites_ & bit))
            return nullptr;
        return localData_ + 4 * std::size_t{m};
    }
    // The write of workspace word `m` at `address` that LocalTarget placed, costed as Access costs
    // it (the highest address and the cache's base need no look, and its range is the one of the
    // cache's first word).
    [[gnu::always_inline]] void LocalWrite(std::uint32_t address, std::uint32_t m) {
        if (range_ != localRange_) [[unlikely]]
            Use(*localRange_);
        ++localStores_;
        if (writeUnit_ != units_) {
            writeUnit_ = units_;
            unitWrite_ = address;
        }
        flags_ |= std::uint64_t{1} << m;
        localCached_ |= std::uint64_t{1} << m; // (a word LocalTarget gives is one of localWords_)
        Uncached(address);
    }
    // Whether a run of planned steps can keep the model's state so: the plans are made only then.
    static bool Suits(const CycleStatistics &stats) {
        return stats.rangesDisjoint_ && stats.cacheFlags_.size() <= 64;
    }
    // A word access at the address by a step after which the workspace pointer is `workspace`;
    // `hitCycles` and `stlCheck`: its step's (PlannedStep).
    [[gnu::always_inline]] void Access(std::uint32_t address, bool write, std::uint32_t workspace,
                                       unsigned hitCycles, bool stlCheck) {
        ++words_;
        const std::uint32_t word = address & ~3u;
        if (write && writeUnit_ != units_) {
            writeUnit_ = units_;
            unitWrite_ = word;
        }
        // (One test for the range and the highest address: an access at or below both, in the
        // range, changes neither.)
        if (static_cast<std::int32_t>(word) < low_ || static_cast<std::int32_t>(address) > under_) [[unlikely]]
            Outside(address);
        if (cacheOn_) {
            if ((workspace & ~3u) != base_) [[unlikely]]
                Rebase(workspace & ~3u);
            const std::uint32_t offset = word - base_;
            if (offset < cacheBytes_) {
                const std::uint64_t bit = std::uint64_t{1} << (offset / 4);
                if (!write && (flags_ & bit)) {
                    ++hits_;
                    // (On the C2, a word that the instruction before stored with stl costs one more:
                    // looked at here where the plan cannot tell.)
                    memory_ += hitCost_[hitCycles + static_cast<unsigned>(stlCheck && Key(units_, word) == stlKey_)];
                    last_ = 0;
                    return;
                }
                flags_ |= bit;
                localCached_ |= bit & localWords_;
            }
        }
        Uncached(address);
    }
    // The cost of an access that is no cache hit: by the range's page, or a pipelined one.
    [[gnu::always_inline]] void Uncached(std::uint32_t address) {
        if (pages_) {
            if (static_cast<std::int32_t>(range_->pageLow) <= static_cast<std::int32_t>(address) &&
                static_cast<std::int32_t>(address) <= static_cast<std::int32_t>(range_->pageHigh)) {
                ++pageHits_;
                memory_ += pageHit_;
                last_ = 0;
                return;
            }
            if (pageMask_ != 0) { // (as MovePage, for a page of a power of two bytes)
                const std::uint32_t low = 0x80000000u + ((address - 0x80000000u) & pageMask_);
                range_->pageLow = low;
                range_->pageHigh = low + pageSpan_;
                ++range_->pageMoves;
            } else {
                CycleStatistics::MovePage(*range_, address);
            }
            if (range_ == code_) {
                pageMoved = true;
                limit = -std::numeric_limits<double>::infinity();
            }
        }
        memory_ += pipelined_;
        last_ = lastExtra_;
    }
    // The word an stl accounted for alone stored (the next instruction's cache hits look at it).
    void Stored(std::uint32_t address) { stlKey_ = Key(units_ + 1, address & ~3u); }
    // The end of an instruction accounted for alone, or of a sequence: its memory cycles. (Stored
    // is given only an stl accounted for alone.)
    [[gnu::always_inline]] double End() {
        const double memory = static_cast<double>(memory_ + last_);
        memory_ = last_ = 0;
        ++units_;
        return memory;
    }
    // The end of an instruction accounted for alone that made no access, numbered (the run loop
    // numbers it only where a step after it looks at the numbers: the first of the next plan,
    // whose look at the word an stl stored needs the stl to be the instruction just before, and
    // the state put back; within a plan the look is made only right after an stl).
    [[gnu::always_inline]] void EndQuiet() { ++units_; }
    // The state put back into the statistics object.
    [[gnu::always_inline]] void Store() {
        CycleStatistics &s = stats_;
        for (std::size_t k = 0; k < s.cacheFlags_.size(); ++k)
            s.cacheFlags_[k] = static_cast<std::uint8_t>(flags_ >> k & 1u);
        s.cacheBase_ = base_;
        s.previousStl_ = stlKey_ >> 32 == static_cast<std::uint64_t>(units_);
        s.previousStlAddress_ = s.previousStl_ ? static_cast<std::uint32_t>(stlKey_) : 0;
        s.previousFirstWrite_ = units_ == 0 ? lastWrite_ : writeUnit_ == units_ - 1 ? unitWrite_ : 1;
        s.highestAddress = static_cast<std::uint32_t>(highest_);
        s.wordAccesses += words_ + localHits_ + localStores_;
        s.cacheHits += static_cast<double>(hits_ + localHits_);
        s.pageHits += static_cast<double>(pageHits_);
    }
    // The range that the current plan's code lies in: an access that moves its page ends the
    // plan's hold (pageMoved), one that moves another's does not.
    [[gnu::always_inline]] void Code(const MemoryRange *range) { code_ = range; }
    // An access moved the current page of the code's range (the plan no longer holds).
    bool pageMoved = false;
    // The most steps of one run: the instructions it ends are numbered in 32 bits (Key).
    static constexpr std::int64_t kMostSteps = std::int64_t{1} << 30;
    // The run loop's limit of the cycles before it looks at the clocks: -infinity once an access
    // moved a page, so that one test finds both.
    double limit = 0;

  private:
    // An access below the current range, or above its top or the highest address: the highest
    // address moved, and the range of the address used where it lies outside.
    [[gnu::noinline]] void Outside(std::uint32_t address) {
        highest_ = std::max(highest_, static_cast<std::int32_t>(address));
        const std::int32_t word = static_cast<std::int32_t>(address & ~3u);
        if (word < low_ || word > high_)
            Use(stats_.FindRange(sim_, address, stats_.lastDataRange_));
        else
            under_ = std::min(high_, highest_);
        if (localByHighest_ && highest_ >= localNext_) // (a word more at or below the highest address)
            Refresh();
    }
    [[gnu::always_inline]] void Use(const MemoryRange &range) {
        range_ = &const_cast<MemoryRange &>(range);
        low_ = static_cast<std::int32_t>(range.low);
        high_ = static_cast<std::int32_t>(range.high);
        under_ = std::min(high_, highest_);
        // (A page of a power of two bytes moves by a mask; MovePage moves any other, or none.)
        const std::uint32_t block =
            static_cast<std::uint32_t>(range.pageWords) * static_cast<std::uint32_t>(range.busBits) / 8;
        pageMask_ = block != 0 && (block & (block - 1)) == 0 ? ~(block - 1) : 0;
        pageSpan_ = block - 1;
        // (Whole numbers of cycles, summed exactly in integers.)
        const auto transfers = static_cast<std::int64_t>(range.wordTransfers);
        pipelined_ = transfers * range.pipelined;
        lastExtra_ = transfers * range.cycles - pipelined_;
        pageHit_ = transfers * range.pageHitCycles;
        for (unsigned c = 0; c < hitCost_.size(); ++c)
            hitCost_[c] = transfers * c;
        pages_ = range.pages;
    }
    // The workspace words that LocalHit may take (Find), and those of them that the cache holds.
    void Refresh() {
        Find();
        localCached_ = flags_ & localWords_;
    }
    // The cache emptied for a new base (out of line: the loop's accesses seldom move it).
    [[gnu::noinline]] void Rebase(std::uint32_t base) {
        flags_ = 0;
        base_ = base;
        Refresh();
    }
    // The workspace words that LocalHit may take, for the cache's current base and the highest
    // address: those of the cache from the first to the last that lie in the range of the first, at
    // or below the highest address and in the data window (without a wrap of its offsets).
    void Find() {
        localWords_ = localWrites_ = 0;
        localBase_ = base_;
        localByHighest_ = false;
        const std::int64_t words = cacheBytes_ / 4;
        const std::int64_t first = static_cast<std::int32_t>(base_);
        const std::uint32_t offset = base_ - dataBase_;
        if (!cacheOn_ || words == 0 || first + 4 * (words - 1) > std::numeric_limits<std::int32_t>::max() ||
            (offset & 3u) || offset / 4 >= readWords_)
            return;
        // (The range is looked up without moving the one of the last data access.)
        std::size_t hint = stats_.lastDataRange_;
        const MemoryRange &range = stats_.RangeOf(sim_, base_, hint);
        localRange_ = &const_cast<MemoryRange &>(range);
        const auto transfers = static_cast<std::int64_t>(range.wordTransfers);
        for (unsigned c = 0; c < localHitCost_.size(); ++c)
            localHitCost_[c] = transfers * c;
        // (Signed bounds, as Access compares them; k: a word's index in the cache.)
        const std::int64_t low = std::max<std::int64_t>(static_cast<std::int32_t>(range.low), first);
        const std::int64_t others = std::min<std::int64_t>(
            {static_cast<std::int32_t>(range.high), first + 4 * (words - 1),
             first + 4 * (std::int64_t{readWords_} - offset / 4 - 1)});
        // (Where the highest address bounds them, a higher one may add words: Outside finds them.)
        localByHighest_ = highest_ < others;
        const std::int64_t high = std::min<std::int64_t>(others, highest_);
        localNext_ = low;
        if (low > high)
            return;
        const std::int64_t k0 = (low - first + 3) / 4, k1 = (high - first) / 4;
        localNext_ = first + 4 * (k1 + 1);
        if (k0 > k1)
            return;
        const std::uint64_t upTo = k1 == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (k1 + 1)) - 1;
        localWords_ = upTo & ~((std::uint64_t{1} << k0) - 1);
        localData_ = data_ + offset;
        // (Of those, the words the window takes directly for a write.)
        if (offset / 4 < writeWords_) {
            const std::int64_t k2 = std::min<std::int64_t>(k1, std::int64_t{writeWords_} - offset / 4 - 1);
            if (k0 <= k2)
                localWrites_ = localWords_ & (k2 == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (k2 + 1)) - 1);
        }
    }
    Simulator &sim_;
    CycleStatistics &stats_;
    const bool cacheOn_;
    const std::uint32_t cacheBytes_;
    std::uint64_t flags_ = 0;
    std::uint32_t base_;
    // The word an stl accounted for alone stored, with the number of the instruction after it (the
    // one whose cache hits look at it): kNoStl where none.
    static constexpr std::uint64_t kNoStl = ~std::uint64_t{0};
    static std::uint64_t Key(long unit, std::uint32_t word) {
        return static_cast<std::uint64_t>(unit) << 32 | word;
    }
    std::uint64_t stlKey_;
    // The first write of the instruction before the run (1: none), and the last first write of an
    // instruction (or sequence) in the run with its number (`writeUnit_`, counted from the run's
    // start as `units_` counts their ends), so that an end need not move it.
    std::uint32_t lastWrite_, unitWrite_ = 1;
    long units_ = 0, writeUnit_ = -1;
    std::int32_t highest_;
    long words_ = 0, hits_ = 0, pageHits_ = 0;
    // The range of the last data access: its signed bounds and its costs of a word access in
    // cycles (pipelined, a full one's more, a page hit).
    MemoryRange *range_ = nullptr;
    const MemoryRange *code_ = nullptr;
    std::int32_t low_ = 0, high_ = -1;
    // The lower of the range's top and the highest address (signed, as they are compared).
    std::int32_t under_ = -1;
    // The current range's page as an address mask (0: moved by MovePage) and its bytes less one.
    std::uint32_t pageMask_ = 0, pageSpan_ = 0;
    std::int64_t pipelined_ = 0, lastExtra_ = 0, pageHit_ = 0;
    // The costs of a workspace-cache hit of 0, 1 and 2 cycles.
    std::array<std::int64_t, 3> hitCost_{};
    bool pages_ = false;
    // The data window, and the workspace words that LocalHit takes (bits of the cache's words)
    // while the workspace pointer is `localBase_`, where they are, and the hits it took.
    std::uint32_t dataBase_ = 0, readWords_ = 0, writeWords_ = 0;
    unsigned char *data_ = nullptr;
    std::uint64_t localWords_ = 0, localWrites_ = 0;
    // Those of them that the cache holds (flags_ & localWords_, kept as either changes).
    std::uint64_t localCached_ = 0;
    std::uint32_t localBase_ = 0;
    unsigned char *localData_ = nullptr;
    // The range of the cache's first word, the costs of a hit there, and whether the highest
    // address bounds the words.
    MemoryRange *localRange_ = nullptr;
    std::array<std::int64_t, 3> localHitCost_{};
    bool localByHighest_ = false;
    // (Where it does, the lowest word a higher one would add.)
    std::int64_t localNext_ = 0;
    long localHits_ = 0, localStores_ = 0;
    // The current instruction's (or sequence's) memory cycles so far, each access as a pipelined
    // one, and the last access's difference to a full one.
    std::int64_t memory_ = 0, last_ = 0;
};
