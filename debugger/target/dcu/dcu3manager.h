// The manager of the third-generation debug unit. The unit describes itself: a capability register
// counts its trigger inputs, comparator units, capture units and range units and says whether it has
// a jump-trace engine; a sequence register says which of them take part in event sequencing. The
// manager groups the resources into blocks numbered with consecutive unit event ids and places the
// debugger's breakpoints, watches, trigger-in events and trace actions on them. Relations between
// events (when A fires, B is enabled or disabled) live in per-resource sequence blocks.
#pragma once

#include "debugger/target/dcu/dcumanager.h"
#include "debugger/target/dcu/jumptracedecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dcu3 {

// Register offsets from the unit base.
inline constexpr std::uint32_t kCapability = 0x000;
inline constexpr std::uint32_t kControl = 0x004;
inline constexpr std::uint32_t kSignalling = 0x008;
inline constexpr std::uint32_t kTraceEventStatus = 0x00C;
inline constexpr std::uint32_t kTriggerInStatus = 0x010;
inline constexpr std::uint32_t kCompareStatus = 0x014;
inline constexpr std::uint32_t kSequence = 0x040;
inline constexpr std::uint32_t kTriggerIn = 0x080; // + 4·i
inline constexpr std::uint32_t kJumpTrace = 0x100;
inline constexpr std::uint32_t kLastJump = 0x10C;
inline constexpr std::uint32_t kPartialWord = 0x114;
inline constexpr std::uint32_t kBufferStart = 0x118;
inline constexpr std::uint32_t kBufferEnd = 0x11C;
inline constexpr std::uint32_t kWritePointer = 0x120;
inline constexpr std::uint32_t kCompare = 0x200;       // control, value A, value B at + 16·i
inline constexpr std::uint32_t kCapture = 0x400;       // configuration, captured value at + 8·i
inline constexpr std::uint32_t kSequenceBlock = 0x500; // enable, disable word at + 8·k
inline constexpr std::uint32_t kWindow = 0x1000;

// A comparator value that holds nothing, and the control word of a free comparator unit.
inline constexpr std::uint32_t kFreeValue = 0x80000000;
inline constexpr std::uint32_t kFreeProperties = 0xF00;

// Jump-trace control and status bits.
inline constexpr std::uint32_t kJtEnabled = 1u << 0;
inline constexpr std::uint32_t kJtFull = 1u << 1;
inline constexpr std::uint32_t kJtStopModes = 3u << 2;
inline constexpr std::uint32_t kJtSignalFull = 1u << 4;
inline constexpr std::uint32_t kJtNoStall = 1u << 13;
inline constexpr std::uint32_t kJtContinue = 1u << 16;
inline constexpr std::uint32_t kJtSoftReset = 1u << 17;
inline constexpr std::uint32_t kJtWrapped = 1u << 18;
inline constexpr std::uint32_t kJtDataToWrite = 1u << 19; // DCU3_MASK_JUMPTRACE_DATA_TO_WRITE

// How often a wait on the unit reads its status before it goes on with what the unit has written.
inline constexpr int kStatusReadLimit = 1000;

// Capability and sequence register fields: lowest bit and width.
struct Field {
    int bit, width;
    std::uint32_t Of(std::uint32_t word) const { return (word >> bit) & ((1u << width) - 1); }
};
inline constexpr Field kFieldTriggerIn{0, 5};
inline constexpr Field kFieldJtr{5, 1};
inline constexpr Field kFieldCompare{6, 5};
inline constexpr Field kFieldCapture{11, 5};
inline constexpr Field kFieldWrange{16, 5};
inline constexpr Field kFieldMinorVersion{26, 3};
inline constexpr Field kFieldMajorVersion{29, 3};
inline constexpr Field kFieldTrigInEvents{16, 5};
inline constexpr Field kFieldJtrEvents{21, 1};
inline constexpr Field kFieldCompareEvents{22, 5};

} // namespace dcu3

class DCU3Manager;

enum DCU3BlockKind : int { kBlockTriggerIn, kBlockJtr, kBlockCompare, kBlockCapture, kBlockWrange };

// A group of units of one kind with consecutive unit event ids.
class DCU3Block {
  public:
    DCU3Block(DCU3BlockKind kind, DCU3Manager *manager) : kind(kind), manager(manager) {}
    virtual ~DCU3Block() = default;

    bool Holds(int id) const { return numBlocks > 0 && id >= id_min && id <= id_max; }
    int Offset(int id) const { return (id - id_min) / ids_per_block; }

    DCU3BlockKind kind;
    int numBlocks = 0;
    int ids_per_block = 1;
    int id_min = -1;
    int id_max = -1;
    int numSequenced = 0;
    int seq_offset = -1;
    int numSequenced_events = 0;
    int seq_bit_start = -1;
    DCU3Manager *manager;
};

struct TriggerInUsage {
    int usageblock_id = 0;
    int BlockInUse = 0;
    std::uint32_t properties = 0;
    int action = 0;
    bool triggerOut = false; // the event asked for a trigger-out
};

class DCU3VarBlock : public DCU3Block {
  public:
    using DCU3Block::DCU3Block;
    // The control register of entry i.
    virtual std::uint32_t RegisterAddress(int i) const = 0;

    std::vector<TriggerInUsage> varBlockUsage;
};

class TriggerInBlock : public DCU3VarBlock {
  public:
    TriggerInBlock(DCU3Manager *manager, std::uint32_t base)
        : DCU3VarBlock(kBlockTriggerIn, manager), base_(base) {}
    std::uint32_t RegisterAddress(int i) const override {
        return base_ + dcu3::kTriggerIn + 4 * static_cast<std::uint32_t>(i);
    }

  private:
    std::uint32_t base_;
};

class JumpTraceBlock : public DCU3Block {
  public:
    explicit JumpTraceBlock(DCU3Manager *manager) : DCU3Block(kBlockJtr, manager) {}
    std::uint32_t control = 0; // the trace control word read by Init
};

struct CompareEntry {
    int BlockInUse = 0;
    int compare = 0; // CompareType of its event
    int action = 0;  // ActionType of its event
    std::uint32_t properties = dcu3::kFreeProperties;
    std::uint32_t valueA = dcu3::kFreeValue;
    std::uint32_t valueB = dcu3::kFreeValue;
    bool triggerOut = false; // the event asked for a trigger-out
};

class CompareBlock : public DCU3Block {
  public:
    explicit CompareBlock(DCU3Manager *manager) : DCU3Block(kBlockCompare, manager) {}
    std::vector<CompareEntry> entries;
};

struct CaptureEntry {
    int inUse = 0;
    std::uint32_t configuration = 0;
};

class CaptureBlock : public DCU3Block {
  public:
    explicit CaptureBlock(DCU3Manager *manager) : DCU3Block(kBlockCapture, manager) {}
    // Capture units 0 to min(numBlocks, 4) - 1 are set up by Init.
    int NumPreAssignedBlocks() const { return numBlocks < 4 ? numBlocks : 4; }
    std::vector<CaptureEntry> entries;
};

struct WrangeEntry {};

class WrangeBlock : public DCU3Block {
  public:
    explicit WrangeBlock(DCU3Manager *manager) : DCU3Block(kBlockWrange, manager) {}
    std::vector<WrangeEntry> entries;
};

// The manager's copy of one sequence block of the unit.
struct DCU3SequenceShadow {
    std::uint32_t enable = 0;
    std::uint32_t disable = 0;
};

class DCU3Manager : public DCUManager {
  public:
    // Reads the capability and sequence registers, builds the blocks and runs Init.
    DCU3Manager(std::uint32_t baseAddress, TapMonitor *monitor);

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

    // Sequencing.
    std::uint32_t sequence_event_bit(int id) const;
    int sequence_block_offset(int id) const;
    bool EnableDisableValid(int id) const { return sequence_block_offset(id) >= 0; }
    void write_sequence_block(int enable_disable_type, int seq_offset, std::uint32_t set_val,
                              std::uint32_t clr_val);
    void EnableDisableSet(int thisEvent, int controlEvent, int type);
    void RemoveEnableDisableValid(int id);
    bool IsSequencingEvent(int id) const;
    bool IsSequenced(int id) const;

    bool IsTriggerOutCompatible(int triggerOut) const;
    void WriteTriggerOut(int triggerOut);

    std::uint32_t baseAddress() const { return base_; }
    const TriggerInBlock &trigger_in() const { return triggerIn_; }
    const JumpTraceBlock &jtr() const { return jtr_; }
    const CompareBlock &compare() const { return compare_; }
    const CaptureBlock &capture() const { return capture_; }
    const WrangeBlock &wrange() const { return wrange_; }
    const std::vector<DCU3SequenceShadow> &shadows() const { return shadows_; }
    int minor_version() const { return static_cast<int>(dcu3::kFieldMinorVersion.Of(capability_)); }
    int major_version() const { return static_cast<int>(dcu3::kFieldMajorVersion.Of(capability_)); }
    int num_trig_in_events() const { return static_cast<int>(dcu3::kFieldTrigInEvents.Of(sequence_)); }
    int jtr_support_events() const { return static_cast<int>(dcu3::kFieldJtrEvents.Of(sequence_)); }
    int num_compare_events() const { return static_cast<int>(dcu3::kFieldCompareEvents.Of(sequence_)); }
    int matchedTraceEvent() const { return matchedTraceEvent_; }
    int TriggerOutType() const { return triggerOutType_; }
    const JumpTraceDecoder &Decoder() const { return *decoder_; }

  private:
    std::uint32_t Reg(std::uint32_t offset) const { return base_ + offset; }
    std::uint32_t CompareReg(int unit, int word) const {
        return base_ + dcu3::kCompare + 16 * static_cast<std::uint32_t>(unit) +
               4 * static_cast<std::uint32_t>(word);
    }
    std::uint32_t CaptureReg(int unit, int word) const {
        return base_ + dcu3::kCapture + 8 * static_cast<std::uint32_t>(unit) +
               4 * static_cast<std::uint32_t>(word);
    }
    void BuildBlock(DCU3Block *block, const dcu3::Field &field, int events);
    void DescribeBlock(const DCU3Block &block, const char *name) const;
    DCU3Block *BlockOf(int id);
    const DCU3Block *BlockOf(int id) const;
    // Sequence indices that the sequencing relations of events use: those below the capture units'.
    int RelationIndexEnd() const;

    int Guarded(std::uint32_t clear, std::uint32_t set);
    void CaptureSetSeqDisable();
    void EnableCaptureBlocks();
    void JumptraceSoftReset();
    void SetJumpTraceBuffer(std::uint32_t start, std::uint32_t size);
    void SetJumpTraceMode(int mode);
    void SetJumpTraceStall(int stall);
    void ReadTraceBuffer(std::uint32_t status);
    // Appends words [from, to) of the trace buffer to the decoder's data; false when it is full.
    bool AppendBufferWords(std::uint32_t from, std::uint32_t to, std::uint32_t *count);
    std::uint32_t ClampPointer(std::uint32_t pointer) const;

    std::uint32_t SetupCompareActionSeq(int id, int action, int enableId, int disableId, int triggerOut);
    int SetupTriggerIn(int action, int triggerOut, int enableId, int disableId);
    int SetupShared(std::uint32_t address);
    bool TriggerOutInUse() const;
    void ForgetTriggerOut();

    std::uint32_t base_;
    std::uint32_t capability_ = 0;
    std::uint32_t sequence_ = 0;
    TriggerInBlock triggerIn_;
    JumpTraceBlock jtr_;
    CompareBlock compare_;
    CaptureBlock capture_;
    WrangeBlock wrange_;
    int nextSequenceIndex_ = 1;
    int nextSequenceBit_ = 0;
    int nextId_ = 0;
    std::vector<DCU3SequenceShadow> shadows_;
    int triggerOutType_ = kTriggerOutNone;
    bool traceConfigured_ = false;
    std::uint32_t traceStart_ = 0, traceSize_ = 0, traceEnd_ = 0;
    bool storeTo_ = false, storeFrom_ = false;
    int traceMode_ = 0, traceStall_ = 0, traceKind_ = 0, whenFull_ = 0;
    int matchedTraceEvent_ = DCU_NO_EVENT;
    bool stepping_ = false;
    std::unique_ptr<JumpTraceDecoder> decoder_;
};
