// The manager of the second-generation debug unit: four comparator registers in two pairs, one
// watchpoint, one trigger input, trigger-out and a jump-trace engine, at 0x3000.
#pragma once

#include "debugger/target/dcu/dcumanager.h"

#include <cstdint>
#include <vector>

namespace dcu2 {

// The register map.
inline constexpr std::uint32_t kBase = 0x3000;
// Gives a span of 0x1000 bytes from kBase, although the registers named below all lie in its first
// 0x90 bytes.
inline constexpr std::uint32_t kEnd = 0x4000;
inline constexpr std::uint32_t kStatus = 0x3000;
inline constexpr std::uint32_t kControl = 0x3004;
inline constexpr std::uint32_t kSignalling = 0x3008;
inline constexpr std::uint32_t kTriggerInProps = 0x300c;
// The pairs sit 0x20 apart, and each has two address registers but only one property word, at
// offset 0xc within its group. Whatever that word holds therefore applies to both comparators of
// the pair.
inline constexpr std::uint32_t kBreakpoint1 = 0x3020;
inline constexpr std::uint32_t kBreakpoint2 = 0x3024;
inline constexpr std::uint32_t kBreakpoint1Props = 0x302c;
inline constexpr std::uint32_t kBreakpoint3 = 0x3040;
inline constexpr std::uint32_t kBreakpoint4 = 0x3044;
inline constexpr std::uint32_t kBreakpoint3Props = 0x304c;
inline constexpr std::uint32_t kWatchpointLo = 0x3060;
inline constexpr std::uint32_t kWatchpointUp = 0x3064;
inline constexpr std::uint32_t kWatchpointMatch = 0x3068;
inline constexpr std::uint32_t kWatchpointProps = 0x306c;
inline constexpr std::uint32_t kIptr = 0x3080;
inline constexpr std::uint32_t kFrom = 0x3084;
inline constexpr std::uint32_t kJumpTraceAddr = 0x3088;
inline constexpr std::uint32_t kJumpTraceProps = 0x308c;

// A comparator register that holds nothing.
inline constexpr std::uint32_t kNoAddress = 0x80000000;
inline constexpr std::uint32_t kFillWord = 0xDEADBEEF;

// Unit event ids.
inline constexpr int kIdTriggerIn = 4;
// The unit events continue the numbering after the comparators, whose ids are 0 to 3, so one int
// can name either sort.
inline constexpr int kIdJumpTrace = 5;
inline constexpr int kIdWatchpoint = 6;

} // namespace dcu2

class DCU2Manager : public DCUManager {
  public:
    DCU2Manager();

    void Disconnect() override;
    void Reset() override;
    int ReleaseStall() override;
    int Stall() override;
    int TakeTrap() override;
    int ReleaseStallAndTakeTrap() override;
    int IsStoppedState() override;
    int IsTraceBufferFull() override;
    void OnStepped() override;
    void SetupSingleStep() override;
    void SetSignallingViaTAP() override;
    void PrepareForRelease() override;
    void WriteLock(int on) override;
    void CancelWriteLock(int on) override;
    int PeekDcuWord(std::uint32_t address, int size, std::uint32_t *out) override;
    int PokeDcuWord(std::uint32_t address, int size, std::uint32_t value) override;
    int StallForAccess() override;
    void SetTargetPokeEnable(int on) override;
    void SetTargetPeekEnable(int on) override;
    int SetJumpTrace(std::uint32_t base, std::uint32_t size, int mode, int kind, int whenFull,
                     int stall) override;
    void EnableJumpTrace() override;
    void DisableJumpTrace() override;
    int IsTracingEnabled() override;
    int IsTraceBufferSetup() override;
    void ClearJTFull() override;
    int TraceOnImmediate() override;
    int TraceOffImmediate() override;
    void TraceReset() override;
    int TraceGetTrace(std::uint32_t *out, int maxbytes, int startedInTrapHandler) override;
    int SetupCompare(int compareType, std::uint32_t address, std::uint32_t upper, std::uint32_t value,
                     std::uint32_t valueMask, int count, int invert, int ranged, int enabled, int action,
                     int enableId, int disableId, int triggerOut, int repeatOn, int repeatOff) override;
    int EnableCompare(int id) override;
    int DisableCompare(int id) override;
    int RemoveCompare(int id) override;
    int FindEventMatch(int *id, std::uint32_t *matchAddress) override;
    int ClearEventMatch() override;
    int FindTraceEventMatch(int *id, std::uint32_t *address, int *stopKind, int *full) override;
    int ClearTraceEventMatch() override;
    void Init() override;
    int IsDcuRange(std::uint32_t address, std::uint32_t length) override;
    int IsDcuAddress(std::uint32_t address) override;

    // The jump-trace size in words after rounding, and whether the buffer is set up.
    std::uint32_t TraceSize() const { return traceSize_; }

  private:
    // Kept apart from the enabled flag, so a comparator can be switched off and still count as
    // occupied; only kFree marks it as available.
    enum class Reg { kFree, kSingle, kTraceStart, kTraceStop, kRange, kHeld };
    struct RegisterState {
        Reg kind = Reg::kFree;
        bool enabled = false;
    };
    // Shared by the watchpoint and the trigger input, which need no range or held state as the
    // comparators do.
    enum class Use { kNone, kStop, kTraceStart, kTraceStop };
    // The comparators appear here only as pairs, so a Source alone doesn't say which of the two
    // registers matched.
    enum class Source { kNone, kPair1, kPair2, kWatchpoint, kTriggerIn, kFull };

    // Meaningful for ids 0 to 3 only: a unit event id such as 4 would also give pair 2.
    static int Pair(int id) { return id < 2 ? 1 : 2; }
    // Flips the lowest bit, so 0 and 1 name each other, as do 2 and 3. Check that the id is a
    // comparator first, since 4 gives 5, which is past the end of registers_.
    static int Partner(int id) { return id ^ 1; }
    // Takes a pair number, not an id. Id 3 must go through Pair() to become 2, which selects
    // 0x304c; passing an id of 1 directly would look right and select the wrong pair for id 2 or 3
    // callers alike.
    static std::uint32_t PairProps(int pair) {
        return pair == 1 ? dcu2::kBreakpoint1Props : dcu2::kBreakpoint3Props;
    }
    // A lookup is needed because the addresses aren't evenly spaced: stepping four bytes per id
    // from 0x3020 would give 0x3028 for id 2, whereas the third comparator is at 0x3040.
    static std::uint32_t RegisterAddress(int id);
    static std::uint32_t SourceProps(Source source);

    // The bit is an index from 0 to 31, not a mask: bit 10 becomes 0x400. WordIO gets the bits to
    // clear first and the bits to set second, so the helper below swaps the two.
    bool SetBit(std::uint32_t address, int bit) { return WordIO(address, 0, 1u << bit); }
    bool ClearBit(std::uint32_t address, int bit) { return WordIO(address, 1u << bit, 0); }
    int Guarded(std::uint32_t clear, std::uint32_t set);
    bool Controllable(int id) const;
    int CommonChecks(int action, int enableId, int disableId, int triggerOut, bool checkTriggerOut = true);
    bool TriggerOutClash(int triggerOut) const;
    void Relations(int sourceBit, int enableId, int disableId);
    void RecomputeSignalling();
    void TraceAction(int pair, int action);
    int SetupCode(std::uint32_t address, std::uint32_t upper, int count, int invert, int ranged, int enabled,
                  int action, int enableId, int disableId, int triggerOut, int repeatOn, int repeatOff);
    int SetupWatch(int compareType, std::uint32_t address, std::uint32_t upper, int enabled, int action,
                   int enableId, int disableId, int triggerOut);
    int SetupTriggerIn(int action, int enableId, int disableId, int triggerOut);
    bool Shareable(int partner, int enabled, int action, int enableId, int disableId, int triggerOut);
    void CommonRemoval(int id, int sourceBit);
    void MarkSetUp(int flag);
    void ReadWords(std::uint32_t address, std::uint32_t count, std::vector<std::uint32_t> *out);

    // Indexed by comparator id, 0 to 3; each entry starts out free and disabled.
    RegisterState registers_[4];
    bool pair2Held_ = false;
    Use watch_ = Use::kNone;
    int watchKind_ = -1;
    // Starts true even though watch_ starts as kNone, so this flag alone doesn't show that a
    // watchpoint exists.
    bool watchEnabled_ = true;
    Use triggerIn_ = Use::kNone;
    // Seven entries, enough for ids 0 to 6: four comparators and three unit events.
    int triggerOut_[7] = {};
    Source eventSource_ = Source::kNone;
    Source traceSource_ = Source::kNone;
    bool stepping_ = false;
    // Together these cover the whole of pair 2: its property word and both address registers.
    std::uint32_t savedProps3_ = 0, savedBreak3_ = 0, savedBreak4_ = 0;
    bool savedSignalling2_ = false;
    // The first index picks the register and the second the bit, so savedBits_[2][1] is bit 10 of
    // the watchpoint properties.
    bool savedBits_[3][2] = {}; // JUMPTRACE, BREAKPOINT 1, WATCHPOINT PROPS: bits 2 and 10
    bool setUp_[5] = {};        // mode, when-full, size, base, stall
    // Counted in words, while TraceGetTrace takes its limit in bytes: 256 words need 1024 bytes.
    std::uint32_t traceSize_ = 0;
    std::uint32_t traceBase_ = 0;
    bool storeFrom_ = false, storeTo_ = false, wrap_ = false, stall_ = false;
    int downloads_ = 0;
};
