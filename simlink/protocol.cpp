/*
 * Turns typed requests, replies and events into message bodies and back, each encoder mirrored by
 * a decoder that reads the same offsets. Fixed-size encoders fill a buffer of the caller's and
 * return the length to send; the two lists and the error text build their own vector. A decoder
 * first passes its tag and smallest length through Holds and reads fields only after that, so a
 * mismatch yields an empty optional. The functions keep no state and may be called in any order,
 * but a changed offset must change on both sides together.
 */
#include "simlink/protocol.h"

#include <algorithm>
#include <cstring>

namespace simlink {

// The kinds on the wire count from 0 and the event types from 1, so type 1 becomes 0, 2 becomes 1
// and 3 becomes 2. Any other type gives an empty optional, which callers must tell apart from the
// valid kind 0.
std::optional<std::uint8_t> WatchKindOfEventType(std::uint32_t type) {
    switch (type) {
    case 1:
        return kWatchReads;
    case 2:
        return kWatchWrites;
    case 3:
        return kWatchAccesses;
    default:
        return std::nullopt;
    }
}

std::uint32_t EncodeTagOnly(unsigned char *out, std::uint8_t tag) {
    out[0] = tag;
    return 1;
}

std::uint32_t EncodeReadMemory(unsigned char *out, std::uint32_t address, std::uint16_t count) {
    out[0] = SIMREQ_READ_MEMORY;
    PutU32LE(out + 1, address);
    PutU16LE(out + 5, count);
    return kReadMemoryLength;
}

// The body carries no data count: the receiver takes everything after the 5-byte header as data.
// With kLargestBlock, 1,019 bytes, the body is 5 + 1019 = 1024, exactly kMaxDebuggerBody. No limit
// is checked here, so the caller must size both the data and the buffer.
std::uint32_t EncodeWriteMemory(unsigned char *out, std::uint32_t address,
                                std::span<const unsigned char> data) {
    out[0] = SIMREQ_WRITE_MEMORY;
    PutU32LE(out + 1, address);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!data.empty())
        std::memcpy(out + kWriteMemoryHeader, data.data(), data.size());
    return kWriteMemoryHeader + static_cast<std::uint32_t>(data.size());
}

std::uint32_t EncodeGetRegister(unsigned char *out, std::uint8_t registerTag) {
    out[0] = SIMREQ_GET_REGISTER;
    out[1] = registerTag;
    return kGetRegisterLength;
}

std::uint32_t EncodeSetRegister(unsigned char *out, std::uint8_t registerTag, std::uint32_t value) {
    out[0] = SIMREQ_SET_REGISTER;
    out[1] = registerTag;
    PutU32LE(out + 2, value);
    return kSetRegisterLength;
}

std::uint32_t EncodeAddressRequest(unsigned char *out, std::uint8_t tag, std::uint32_t address) {
    out[0] = tag;
    PutU32LE(out + 1, address);
    return kAddressRequestLength;
}

std::uint32_t EncodeSetWatch(unsigned char *out, std::uint32_t low, std::uint32_t high, std::uint8_t kind) {
    out[0] = SIMREQ_SET_WATCH;
    PutU32LE(out + 1, low);
    PutU32LE(out + 5, high);
    out[9] = kind;
    return kSetWatchLength;
}

// Writes the SET_WATCH body and then replaces its tag, so both requests keep one field layout.
// Their length constants must stay equal for this to hold.
std::uint32_t EncodeClearWatch(unsigned char *out, std::uint32_t low, std::uint32_t high, std::uint8_t kind) {
    EncodeSetWatch(out, low, high, kind);
    out[0] = SIMREQ_CLEAR_WATCH;
    return kClearWatchEntryLength;
}

// The total length travels where an address request has its address, so kLoadProfileLength has to
// match kAddressRequestLength.
std::uint32_t EncodeLoadProfile(unsigned char *out, std::uint32_t totalLength) {
    return EncodeAddressRequest(out, SIMREQ_LOAD_PROFILE, totalLength);
}

std::uint32_t EncodeReadMemoryReply(unsigned char *out, std::span<const unsigned char> data) {
    out[0] = SIMREQ_READ_MEMORY;
    if (!data.empty())
        std::memcpy(out + 1, data.data(), data.size());
    return 1 + static_cast<std::uint32_t>(data.size());
}

std::uint32_t EncodeGetRegisterReply(unsigned char *out, std::uint32_t value) {
    out[0] = SIMREQ_GET_REGISTER;
    PutU32LE(out + 1, value);
    return kGetRegisterReplyLength;
}

std::vector<unsigned char> EncodeRegisterList(std::span<const RegisterTag> registers) {
    // The count must fit its byte: 256 would be stored as 0. Entries past the 255th are dropped,
    // and the loop uses the same clamped number, so count and contents agree.
    const std::size_t count = std::min<std::size_t>(registers.size(), 255);
    std::vector<unsigned char> body{SIMREQ_LIST_REGISTERS, static_cast<unsigned char>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view name = registers[i].name;
        // Each entry is the name, a zero byte and the tag; "areg" with tag 1 takes six bytes. The
        // zero is needed because no name length is sent.
        body.insert(body.end(), name.begin(), name.end());
        body.push_back(0);
        body.push_back(registers[i].tag);
    }
    return body;
}

std::vector<unsigned char> EncodeSegmentList(std::span<const MappedRange> ranges) {
    // The limit works out as (1024 - 2) / 8 = 127 ranges, a body of 2 + 8 * 127 = 1018 bytes.
    // Further ranges are left out without notice to the caller.
    const std::size_t count = std::min(ranges.size(), kMaxMappedRanges);
    std::vector<unsigned char> body(2 + 8 * count);
    body[0] = SIMREQ_LIST_SEGMENTS;
    body[1] = static_cast<unsigned char>(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Range 0 has its base at offset 2 and its size at 6, range 1 at 10 and 14.
        PutU32LE(&body[2 + 8 * i], ranges[i].base);
        PutU32LE(&body[6 + 8 * i], ranges[i].size);
    }
    return body;
}

std::uint32_t EncodeWatchpoint(unsigned char *out, std::uint32_t state, std::uint32_t address, std::uint32_t length,
                               bool write) {
    out[0] = SIMEVT_WATCHPOINT;
    PutU32LE(out + 1, state);
    PutU32LE(out + 5, address);
    PutU32LE(out + 9, length);
    out[13] = write ? 1 : 0;
    return kWatchpointAccessLength;
}

std::vector<unsigned char> EncodeSimulationError(std::string_view text) {
    // Two bytes are set aside for the tag and the closing zero, so at most 1,022 characters are
    // kept.
    text = text.substr(0, std::min<std::size_t>(text.size(), kMaxDebuggerBody - 2));
    std::vector<unsigned char> body{SIMEVT_SIMULATION_ERROR};
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return body;
}

std::uint32_t EncodeInform(unsigned char *out, std::uint32_t areg, std::uint32_t breg, std::uint32_t creg) {
    out[0] = SIMEVT_INFORM;
    PutU32LE(out + 1, areg);
    PutU32LE(out + 5, breg);
    PutU32LE(out + 9, creg);
    return kInformLength;
}

std::uint32_t EncodeInformValue(unsigned char *out, std::uint32_t value, std::uint32_t address) {
    out[0] = SIMEVT_INFORM_VALUE;
    PutU32LE(out + 1, value);
    PutU32LE(out + 5, address);
    return kInformValueLength;
}

namespace {
// Whether the body carries the tag and at least `length` bytes.
bool Holds(Body body, std::uint8_t tag, std::size_t length) {
    // The size is tested first so that an empty body is never indexed; this relies on callers
    // passing a length of at least 1. Longer bodies pass too, and fixed-size decoders ignore the
    // extra bytes.
    return body.size() >= length && body[0] == tag;
}
} // namespace

std::optional<ReadMemoryRequest> DecodeReadMemory(Body body) {
    if (!Holds(body, SIMREQ_READ_MEMORY, kReadMemoryLength))
        return std::nullopt;
    return ReadMemoryRequest{GetU32LE(&body[1]), GetU16LE(&body[5])};
}

std::optional<WriteMemoryRequest> DecodeWriteMemory(Body body) {
    if (!Holds(body, SIMREQ_WRITE_MEMORY, kWriteMemoryHeader))
        return std::nullopt;
    // The data is a view into the body, not a copy, so the message buffer must stay unchanged
    // while the request is in use. A body of just the header gives empty data.
    return WriteMemoryRequest{GetU32LE(&body[1]), body.subspan(kWriteMemoryHeader)};
}

std::optional<std::uint8_t> DecodeGetRegister(Body body) {
    if (!Holds(body, SIMREQ_GET_REGISTER, kGetRegisterLength))
        return std::nullopt;
    return body[1];
}

std::optional<SetRegisterRequest> DecodeSetRegister(Body body) {
    if (!Holds(body, SIMREQ_SET_REGISTER, kSetRegisterLength))
        return std::nullopt;
    return SetRegisterRequest{body[1], GetU32LE(&body[2])};
}

std::optional<std::uint32_t> DecodeAddressRequest(Body body, std::uint8_t tag) {
    if (!Holds(body, tag, kAddressRequestLength))
        return std::nullopt;
    return GetU32LE(&body[1]);
}

std::optional<SetWatchRequest> DecodeSetWatch(Body body) {
    if (!Holds(body, SIMREQ_SET_WATCH, kSetWatchLength))
        return std::nullopt;
    return SetWatchRequest{GetU32LE(&body[1]), GetU32LE(&body[5]), body[9]};
}

// The whole-entry form is tried first, because its 10 bytes would also satisfy the 5-byte address
// form and lose the high bound and kind. For an entry, address repeats its low bound. A body of 5
// to 9 bytes decodes as an address alone.
std::optional<ClearWatchRequest> DecodeClearWatch(Body body) {
    if (Holds(body, SIMREQ_CLEAR_WATCH, kClearWatchEntryLength)) {
        const SetWatchRequest entry{GetU32LE(&body[1]), GetU32LE(&body[5]), body[9]};
        return ClearWatchRequest{entry.low, entry};
    }
    if (auto address = DecodeAddressRequest(body, SIMREQ_CLEAR_WATCH))
        return ClearWatchRequest{*address, std::nullopt};
    return std::nullopt;
}

std::optional<std::uint32_t> DecodeLoadProfile(Body body) {
    return DecodeAddressRequest(body, SIMREQ_LOAD_PROFILE);
}

std::optional<Body> DecodeReadMemoryReply(Body body) {
    if (!Holds(body, SIMREQ_READ_MEMORY, 1))
        return std::nullopt;
    // This too is a view into the body. No count is sent, so a caller learns how many bytes
    // arrived only from its size.
    return body.subspan(1);
}

std::optional<std::uint32_t> DecodeGetRegisterReply(Body body) {
    if (!Holds(body, SIMREQ_GET_REGISTER, kGetRegisterReplyLength))
        return std::nullopt;
    return GetU32LE(&body[1]);
}

std::optional<std::vector<MappedRange>> DecodeSegmentList(Body body) {
    if (!Holds(body, SIMREQ_LIST_SEGMENTS, 2))
        return std::nullopt;
    const std::size_t count = body[1];
    // Checked before any range is read: a count of 2 needs 18 bytes. A count of 0 passes and gives
    // an empty list, which differs from a failed decode.
    if (body.size() < 2 + 8 * count)
        return std::nullopt;
    std::vector<MappedRange> ranges;
    ranges.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        ranges.push_back({GetU32LE(&body[2 + 8 * i]), GetU32LE(&body[6 + 8 * i])});
    return ranges;
}

std::optional<std::vector<RegisterEntry>> DecodeRegisterList(Body body) {
    if (!Holds(body, SIMREQ_LIST_REGISTERS, 2))
        return std::nullopt;
    const std::size_t count = body[1];
    std::vector<RegisterEntry> list;
    list.reserve(count);
    std::size_t at = 2;
    for (std::size_t i = 0; i < count; ++i) {
        // The start never lies past the end: the check below ensures zero + 2 is at most the body
        // size. If the entries run out before the count does, the search starts at the end, finds
        // nothing and the decode fails.
        const auto end = std::find(body.begin() + static_cast<std::ptrdiff_t>(at), body.end(), 0);
        const std::size_t zero = static_cast<std::size_t>(end - body.begin());
        if (zero + 1 >= body.size()) // the zero byte and the tag after it must be there
            return std::nullopt;
        list.push_back({std::string(reinterpret_cast<const char *>(&body[at]), zero - at), body[zero + 1]});
        // Steps over the zero byte and the tag; for "areg" starting at 2, the zero is at 6, the
        // tag at 7 and the next name at 8.
        at = zero + 2;
    }
    return list;
}

std::optional<WatchpointEvent> DecodeWatchpoint(Body body) {
    if (!Holds(body, SIMEVT_WATCHPOINT, kWatchpointLength))
        return std::nullopt;
    WatchpointEvent event{GetU32LE(&body[1]), GetU32LE(&body[5])};
    // The short form leaves length at 0 and access at -1, meaning not told. Bodies of 10 to 13
    // bytes are treated as short as well, so a partial length or access is never read.
    if (body.size() >= kWatchpointAccessLength) {
        event.length = GetU32LE(&body[9]);
        event.access = body[13] ? 1 : 0;
    }
    return event;
}

std::optional<std::string> DecodeSimulationError(Body body) {
    if (!Holds(body, SIMEVT_SIMULATION_ERROR, 1))
        return std::nullopt;
    const auto text = body.subspan(1);
    // Without a zero byte the search returns the end, and the whole remainder becomes the text; a
    // body of the tag alone gives an empty string.
    const auto end = std::find(text.begin(), text.end(), 0);
    return std::string(text.begin(), end);
}

std::optional<InformEvent> DecodeInform(Body body) {
    if (!Holds(body, SIMEVT_INFORM, kInformLength))
        return std::nullopt;
    return InformEvent{GetU32LE(&body[1]), GetU32LE(&body[5]), GetU32LE(&body[9])};
}

std::optional<InformValueEvent> DecodeInformValue(Body body) {
    if (!Holds(body, SIMEVT_INFORM_VALUE, kInformValueLength))
        return std::nullopt;
    return InformValueEvent{GetU32LE(&body[1]), GetU32LE(&body[5])};
}

} // namespace simlink
