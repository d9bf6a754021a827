// The contract between the debugger and the simulator it serves: the layout of the shared pipe
// records, the framing, every request and event with its fields, the size limits and the register
// tags. Both programs build and read every message through the helpers below, so that the two
// sides agree byte for byte by construction.
//
// A message is a 4-byte little-endian length word and that many body bytes. The first body byte is
// the tag; the fields follow packed, little-endian. The profile chunks that follow LOAD_PROFILE and
// answer UPLOAD_PROFILE carry no tag. Decoders check the tag and that the body holds every field;
// a body too short for its fields does not decode.
#pragma once

#include "support/base/byteorder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace simlink {

// ---- the pipe records in the shared mapping

inline constexpr std::uint32_t kPipeBufferSize = 8192;

// One one-way pipe. The three handle words hold descriptor numbers, which are the same in both
// processes; `count` and `buffer` are touched only under the lock (count is also read without it,
// as a hint that data waits). `errorText` is 0: each process keeps its error text itself.
struct PipeRecord {
    std::uint32_t readyToWriteEvent;
    std::uint32_t readyToReadEvent;
    std::uint32_t lockMutex;
    std::uint32_t count;
    unsigned char buffer[kPipeBufferSize];
    std::uint32_t errorText;
};
static_assert(offsetof(PipeRecord, readyToWriteEvent) == 0);
static_assert(offsetof(PipeRecord, readyToReadEvent) == 4);
static_assert(offsetof(PipeRecord, lockMutex) == 8);
static_assert(offsetof(PipeRecord, count) == 12);
static_assert(offsetof(PipeRecord, buffer) == 16);
static_assert(offsetof(PipeRecord, errorText) == 8208);
static_assert(sizeof(PipeRecord) == 8212);

// The pair: record 0 carries simulator to debugger, record 1 debugger to simulator.
inline constexpr std::size_t kToDebuggerRecord = 0;
inline constexpr std::size_t kToSimulatorRecord = sizeof(PipeRecord);
inline constexpr std::size_t kPipePairSize = 2 * sizeof(PipeRecord);
static_assert(kToSimulatorRecord == 8212 && kPipePairSize == 16424);

// The simulator's option that names the mapping's descriptor: "-childof <n>".
inline constexpr const char *kChildOfOption = "childof";

// ---- size limits

inline constexpr std::uint32_t kMaxDebuggerBody = 1024; // the debugger sends and accepts at most this
inline constexpr std::uint32_t kLargestBlock = 1019;    // data bytes of one debugger memory transfer
inline constexpr std::uint32_t kMaxRequestBody = 2048;  // the simulator accepts requests up to this
inline constexpr std::uint32_t kMaxReadCount = 2047;    // the largest READ the simulator serves
// The bounds of a packed profile tree's total length (its empty form is 56 bytes).
inline constexpr std::uint32_t kMinProfileLength = 56;
inline constexpr std::uint32_t kMaxProfileLength = 16u << 20;

// ---- tags

enum RequestTag : std::uint8_t {
    SIMREQ_READ_MEMORY = 0,
    SIMREQ_WRITE_MEMORY = 1,
    SIMREQ_GET_REGISTER = 2,
    SIMREQ_SET_REGISTER = 3,
    SIMREQ_SET_BREAKPOINT = 4,
    SIMREQ_CLEAR_BREAKPOINT = 5,
    SIMREQ_SET_WATCH = 6,
    SIMREQ_CLEAR_WATCH = 7,
    SIMREQ_CLEAR_ALL = 8,
    SIMREQ_GO = 9,
    SIMREQ_STOP = 10,
    SIMREQ_STEP = 11,
    SIMREQ_EXIT = 12,
    SIMREQ_RESTART = 13,
    SIMREQ_PROFILE_OFF = 20,
    SIMREQ_PROFILE_ON = 21,
    SIMREQ_LOAD_PROFILE = 22,
    SIMREQ_UPLOAD_PROFILE = 23,
    SIMREQ_LIST_REGISTERS = 25,
    // The simulator's memory map: the ranges a debugger's read finds memory in.
    SIMREQ_LIST_SEGMENTS = 26,
};

enum EventTag : std::uint8_t {
    SIMEVT_BREAKPOINT = 14,
    SIMEVT_WATCHPOINT = 15,
    SIMEVT_STEPPED = 16,
    SIMEVT_ERROR_FLAG = 17,
    SIMEVT_SIMULATION_ERROR = 18,
    SIMEVT_INFORM = 19,
    SIMEVT_INFORM_VALUE = 24,
    SIMEVT_STOPPED = 100,
};

// Body lengths of the fixed-size messages.
inline constexpr std::uint32_t kReadMemoryLength = 7;
inline constexpr std::uint32_t kWriteMemoryHeader = 5;
inline constexpr std::uint32_t kGetRegisterLength = 2;
inline constexpr std::uint32_t kGetRegisterReplyLength = 5;
inline constexpr std::uint32_t kSetRegisterLength = 6;
inline constexpr std::uint32_t kAddressRequestLength = 5; // SET/CLEAR_BREAKPOINT, CLEAR_WATCH
inline constexpr std::uint32_t kSetWatchLength = 10;
inline constexpr std::uint32_t kLoadProfileLength = 5;
inline constexpr std::uint32_t kWatchpointLength = 9;
// A watchpoint event that also says which access hit: its length and whether it wrote.
inline constexpr std::uint32_t kWatchpointAccessLength = 14;
// A CLEAR_WATCH that names the whole entry (as SET_WATCH set it), not only an address.
inline constexpr std::uint32_t kClearWatchEntryLength = 10;
inline constexpr std::uint32_t kInformLength = 13;
inline constexpr std::uint32_t kInformValueLength = 9;

// Watch access kinds of SET_WATCH.
enum WatchKind : std::uint8_t { kWatchReads = 0, kWatchWrites = 1, kWatchAccesses = 2 };
// The access kind of a debugger event type (1 read, 2 write, 3 access watch); none for the others.
std::optional<std::uint8_t> WatchKindOfEventType(std::uint32_t type);

// ---- register tags the simulator lists

struct RegisterTag {
    const char *name;
    std::uint8_t tag;
};
inline constexpr std::array<RegisterTag, 23> kC2C4RegisterTags{{
    {"areg", 1},      {"breg", 2},       {"creg", 3},      {"wptr", 4},    {"iptr", 5},    {"fptr0", 6},
    {"bptr0", 7},     {"status", 8},     {"enables", 9},   {"fptr1", 10},  {"bptr1", 11},  {"timer0", 12},
    {"timer1", 13},   {"shareg", 14},    {"shbreg", 15},   {"shcreg", 16}, {"shwptr", 17}, {"shiptr", 18},
    {"shstatus", 19}, {"shenables", 20}, {"priority", 23}, {"clock0", 24}, {"clock1", 25},
}};
inline constexpr std::array<RegisterTag, 8> kC1RegisterTags{{
    {"areg", 1},
    {"breg", 2},
    {"creg", 3},
    {"wptr", 4},
    {"iptr", 5},
    {"status", 8},
    {"tdesc", 21},
    {"ioreg", 22},
}};

using Body = std::span<const unsigned char>;

// The tag of a body (as the byte it is), none for an empty body.
inline std::optional<std::uint8_t> TagOf(Body body) {
    return body.empty() ? std::nullopt : std::optional<std::uint8_t>(body[0]);
}

// ---- encoders: each writes the whole body into `out` (which must hold it) and returns its length

// A body that is the tag alone (GO, STOP, STEP, EXIT, RESTART, CLEAR_ALL, the profile switches,
// UPLOAD_PROFILE, LIST_REGISTERS, and the one-byte replies and events).
std::uint32_t EncodeTagOnly(unsigned char *out, std::uint8_t tag);
std::uint32_t EncodeReadMemory(unsigned char *out, std::uint32_t address, std::uint16_t count);
std::uint32_t EncodeWriteMemory(unsigned char *out, std::uint32_t address,
                                std::span<const unsigned char> data);
std::uint32_t EncodeGetRegister(unsigned char *out, std::uint8_t registerTag);
std::uint32_t EncodeSetRegister(unsigned char *out, std::uint8_t registerTag, std::uint32_t value);
// SET_BREAKPOINT, CLEAR_BREAKPOINT and CLEAR_WATCH: the tag and one address.
std::uint32_t EncodeAddressRequest(unsigned char *out, std::uint8_t tag, std::uint32_t address);
std::uint32_t EncodeSetWatch(unsigned char *out, std::uint32_t low, std::uint32_t high, std::uint8_t kind);
// CLEAR_WATCH of the entry with that range and kind: laid out as SET_WATCH.
std::uint32_t EncodeClearWatch(unsigned char *out, std::uint32_t low, std::uint32_t high, std::uint8_t kind);
std::uint32_t EncodeLoadProfile(unsigned char *out, std::uint32_t totalLength);
// Replies.
std::uint32_t EncodeReadMemoryReply(unsigned char *out, std::span<const unsigned char> data);
std::uint32_t EncodeGetRegisterReply(unsigned char *out, std::uint32_t value);
// LIST_REGISTERS reply: at most 255 entries (the count is one byte).
std::vector<unsigned char> EncodeRegisterList(std::span<const RegisterTag> registers);
// One range of the simulator's memory map.
struct MappedRange {
    std::uint32_t base, size;
    bool operator==(const MappedRange &) const = default;
};
// LIST_SEGMENTS reply: the tag, a one-byte count and each range's base and size; at most
// kMaxMappedRanges ranges, so that the body stays within kMaxDebuggerBody.
inline constexpr std::size_t kMaxMappedRanges = (kMaxDebuggerBody - 2) / 8;
std::vector<unsigned char> EncodeSegmentList(std::span<const MappedRange> ranges);
// Events.
// The iptr of the instruction that made the access, the accessed address, the access's length in
// bytes and 1 when it wrote (0 when it read).
std::uint32_t EncodeWatchpoint(unsigned char *out, std::uint32_t state, std::uint32_t address, std::uint32_t length,
                               bool write);
// The text is cut so that the body stays within kMaxDebuggerBody.
std::vector<unsigned char> EncodeSimulationError(std::string_view text);
std::uint32_t EncodeInform(unsigned char *out, std::uint32_t areg, std::uint32_t breg, std::uint32_t creg);
std::uint32_t EncodeInformValue(unsigned char *out, std::uint32_t value, std::uint32_t address);

// ---- decoders: the fields of a body, none when the tag differs or a field runs past the end

struct ReadMemoryRequest {
    std::uint32_t address;
    std::uint16_t count;
};
std::optional<ReadMemoryRequest> DecodeReadMemory(Body body);
struct WriteMemoryRequest {
    std::uint32_t address;
    Body data;
};
std::optional<WriteMemoryRequest> DecodeWriteMemory(Body body);
std::optional<std::uint8_t> DecodeGetRegister(Body body);
struct SetRegisterRequest {
    std::uint8_t registerTag;
    std::uint32_t value;
};
std::optional<SetRegisterRequest> DecodeSetRegister(Body body);
std::optional<std::uint32_t> DecodeAddressRequest(Body body, std::uint8_t tag);
struct SetWatchRequest {
    std::uint32_t low, high;
    std::uint8_t kind;
};
std::optional<SetWatchRequest> DecodeSetWatch(Body body);
// CLEAR_WATCH: the address alone (the first entry whose low or high it is), or the whole entry.
struct ClearWatchRequest {
    std::uint32_t address;
    std::optional<SetWatchRequest> entry;
};
std::optional<ClearWatchRequest> DecodeClearWatch(Body body);
std::optional<std::uint32_t> DecodeLoadProfile(Body body);

// The data of a READ_MEMORY reply (the body after the tag).
std::optional<Body> DecodeReadMemoryReply(Body body);
std::optional<std::uint32_t> DecodeGetRegisterReply(Body body);
struct RegisterEntry {
    std::string name;
    std::uint8_t tag;
};
// None when the count, a name or a tag runs past the body.
std::optional<std::vector<RegisterEntry>> DecodeRegisterList(Body body);
// None when the ranges the count names run past the body.
std::optional<std::vector<MappedRange>> DecodeSegmentList(Body body);

struct WatchpointEvent {
    std::uint32_t state, address;
    std::uint32_t length = 0; // 0: not told (an older simulator)
    int access = -1;          // 0 a read, 1 a write, -1 not told
};
std::optional<WatchpointEvent> DecodeWatchpoint(Body body);
// The text up to its zero byte (or the end of the body).
std::optional<std::string> DecodeSimulationError(Body body);
struct InformEvent {
    std::uint32_t areg, breg, creg;
};
std::optional<InformEvent> DecodeInform(Body body);
struct InformValueEvent {
    std::uint32_t value, address;
};
std::optional<InformValueEvent> DecodeInformValue(Body body);

} // namespace simlink
