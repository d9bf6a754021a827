/*
 * These tests pin the simulator link's wire format by comparing encoder output with literal byte
 * lists, then feeding bodies back through the decoders. A body starts with a one-byte tag, and
 * multi-byte numbers follow with the lowest byte first. Decoders answer with an optional-like
 * result that is false when a body is too short or carries the wrong tag. Because the expected
 * bytes are written out, a layout change made equally in an encoder and its decoder still fails
 * here.
 */
#include "simlink/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace simlink {
namespace {

using Bytes = std::vector<unsigned char>;

// Runs an encoder on a zero-filled buffer and trims it to the length the encoder returns. The
// encoder sees only a bare pointer, so `room` must cover all it writes; the longest request in the
// table below takes 10 bytes. A plain function pointer is taken, so only lambdas without captures
// fit.
Bytes Encoded(std::uint32_t (*encode)(unsigned char *), std::size_t room = 64) {
    Bytes out(room);
    out.resize(encode(out.data()));
    return out;
}

TEST(Protocol, RequestsHaveTheirBytesAndDecodeBack) {
    struct Case {
        const char *name;
        Bytes body;
        Bytes expected;
    };
    // Static, so that the "write" lambda can use it without a capture and still convert to a
    // function pointer.
    static const unsigned char data[3] = {7, 8, 9};
    // The checks after the loop pick rows by index, so a new row belongs at the end. In "read",
    // the count 1019 is 0x03FB and travels in two bytes as FB 03, after the four address bytes.
    const Case cases[] = {
        {"read",
         Encoded([](unsigned char *o) { return EncodeReadMemory(o, 0x80001234u, 1019); }),
         {0, 0x34, 0x12, 0x00, 0x80, 0xFB, 0x03}},
        {"write",
         Encoded([](unsigned char *o) {
             return EncodeWriteMemory(o, 0x10, {data, 3});
         }),
         {1, 0x10, 0, 0, 0, 7, 8, 9}},
        {"get", Encoded([](unsigned char *o) { return EncodeGetRegister(o, 21); }), {2, 21}},
        {"set",
         Encoded([](unsigned char *o) { return EncodeSetRegister(o, 4, 0x80000103u); }),
         {3, 4, 0x03, 0x01, 0x00, 0x80}},
        {"break",
         Encoded([](unsigned char *o) { return EncodeAddressRequest(o, SIMREQ_SET_BREAKPOINT, 0x20u); }),
         {4, 0x20, 0, 0, 0}},
        {"watch",
         Encoded([](unsigned char *o) { return EncodeSetWatch(o, 1, 2, kWatchWrites); }),
         {6, 1, 0, 0, 0, 2, 0, 0, 0, 1}},
        {"profile", Encoded([](unsigned char *o) { return EncodeLoadProfile(o, 56); }), {22, 56, 0, 0, 0}},
        {"go", Encoded([](unsigned char *o) { return EncodeTagOnly(o, SIMREQ_GO); }), {9}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.body, c.expected) << c.name;
    EXPECT_EQ(DecodeReadMemory(cases[0].body)->count, 1019);
    EXPECT_EQ(DecodeReadMemory(cases[0].body)->address, 0x80001234u);
    EXPECT_EQ(DecodeWriteMemory(cases[1].body)->data.size(), 3u);
    EXPECT_EQ(*DecodeGetRegister(cases[2].body), 21);
    EXPECT_EQ(DecodeSetRegister(cases[3].body)->value, 0x80000103u);
    EXPECT_EQ(*DecodeAddressRequest(cases[4].body, SIMREQ_SET_BREAKPOINT), 0x20u);
    // The same well-formed body is refused when the caller asks for another tag.
    EXPECT_FALSE(DecodeAddressRequest(cases[4].body, SIMREQ_CLEAR_BREAKPOINT));
    EXPECT_EQ(DecodeSetWatch(cases[5].body)->kind, kWatchWrites);
    EXPECT_EQ(*DecodeLoadProfile(cases[6].body), 56u);
}

// Most of these bodies stop just one byte early: a read request takes 7 bytes and gets 6, a watch
// request takes 10 and gets 9. An empty body lacks even the tag.
TEST(Protocol, ABodyShortOfItsFieldsDoesNotDecode) {
    const Bytes empty;
    EXPECT_FALSE(DecodeReadMemory(Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(DecodeWriteMemory(Bytes{1, 1, 2, 3}));
    EXPECT_FALSE(DecodeGetRegister(Bytes{2}));
    EXPECT_FALSE(DecodeSetRegister(Bytes{3, 1, 2, 3, 4}));
    EXPECT_FALSE(DecodeSetWatch(Bytes{6, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(DecodeGetRegisterReply(Bytes{2, 1, 2, 3}));
    EXPECT_FALSE(DecodeWatchpoint(Bytes{15, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(DecodeInform(Bytes{19, 0, 0, 0, 0}));
    EXPECT_FALSE(DecodeInformValue(Bytes{24, 1, 2, 3, 4}));
    EXPECT_FALSE(DecodeReadMemoryReply(empty));
    EXPECT_FALSE(TagOf(empty));
}

TEST(Protocol, EventsCarryTheSettledLayout) {
    Bytes out(16);
    out.resize(EncodeInformValue(out.data(), 0x80004000u, 0x3804u));
    EXPECT_EQ(out, (Bytes{24, 0x00, 0x40, 0x00, 0x80, 0x04, 0x38, 0, 0}));
    EXPECT_EQ(DecodeInformValue(out)->value, 0x80004000u);
    // The resize above shrank the buffer to 9 bytes. It must grow again before the next encoder
    // writes its 14 bytes through the raw pointer.
    out.assign(16, 0);
    out.resize(EncodeWatchpoint(out.data(), 0x11, 0x80001000u, 4, true));
    EXPECT_EQ(out, (Bytes{15, 0x11, 0, 0, 0, 0x00, 0x10, 0x00, 0x80, 4, 0, 0, 0, 1}));
    EXPECT_EQ(DecodeWatchpoint(out)->address, 0x80001000u);
    EXPECT_EQ(DecodeWatchpoint(out)->length, 4u);
    EXPECT_EQ(DecodeWatchpoint(out)->access, 1);
    // An older simulator's event tells neither the access's length nor its kind.
    const auto older = DecodeWatchpoint(Bytes{15, 0x11, 0, 0, 0, 0x00, 0x10, 0x00, 0x80});
    // Nine bytes are enough to decode; the missing fields become length 0 and access -1, which
    // keeps "not told" apart from the 1 that a true flag gives.
    EXPECT_EQ(older->length, 0u);
    EXPECT_EQ(older->access, -1);
    // CLEAR_WATCH names the whole entry, or, from an older debugger, an address alone.
    out.assign(16, 0);
    out.resize(EncodeClearWatch(out.data(), 0x80001000u, 0x80001003u, kWatchReads));
    EXPECT_EQ(out, (Bytes{7, 0x00, 0x10, 0x00, 0x80, 0x03, 0x10, 0x00, 0x80, 0}));
    EXPECT_EQ(DecodeClearWatch(out)->entry->high, 0x80001003u);
    // The short form still decodes: the entry is absent, while the address is filled in.
    EXPECT_FALSE(DecodeClearWatch(Bytes{7, 0x00, 0x10, 0x00, 0x80})->entry);
    EXPECT_EQ(DecodeClearWatch(Bytes{7, 0x00, 0x10, 0x00, 0x80})->address, 0x80001000u);
    out.assign(16, 0);
    out.resize(EncodeInform(out.data(), 1, 2, 3));
    EXPECT_EQ(DecodeInform(out)->creg, 3u);
    // A simulation error text is cut so that its body stays within 1,024 bytes.
    Bytes error = EncodeSimulationError(std::string(2000, 'x'));
    EXPECT_EQ(error.size(), kMaxDebuggerBody);
    EXPECT_EQ(error.back(), 0);
    // The tag and the closing zero byte take the other two bytes of the body.
    EXPECT_EQ(DecodeSimulationError(error)->size(), kMaxDebuggerBody - 2);
    EXPECT_EQ(*DecodeSimulationError(EncodeSimulationError("bad\n")), "bad\n");
}

TEST(Protocol, RegisterListsRoundTripAndRefuseWhatRunsPastTheBody) {
    const Bytes none = EncodeRegisterList({});
    EXPECT_EQ(none, (Bytes{25, 0}));
    EXPECT_TRUE(DecodeRegisterList(none)->empty());
    const Bytes c2 = EncodeRegisterList(kC2C4RegisterTags);
    auto list = DecodeRegisterList(c2);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 23u);
    EXPECT_EQ((*list)[22].name, "clock1");
    // Entry 22 has tag 25, so a register's tag can't be derived from its place in the list.
    EXPECT_EQ((*list)[22].tag, 25);
    // In turn: no count, a name without its closing zero, a name without its tag, and a count of
    // two with only one entry.
    for (const Bytes &bad :
         {Bytes{25}, Bytes{25, 1, 'a', 'r'}, Bytes{25, 1, 'a', 0}, Bytes{25, 2, 'a', 0, 1}})
        EXPECT_FALSE(DecodeRegisterList(bad)) << bad.size();
}

TEST(Protocol, SegmentListsRoundTripWithinTheBodyLimitAndRefuseWhatRunsPastTheBody) {
    EXPECT_EQ(EncodeSegmentList({}), (Bytes{26, 0}));
    EXPECT_TRUE(DecodeSegmentList(Bytes{26, 0})->empty());
    const std::vector<MappedRange> map = {{0x3000, 0x1000}, {0x7fff0000, 0x10000}, {0x80000000, 0x200000}};
    const Bytes two = EncodeSegmentList(map);
    // Tag and count take one byte each, and every range takes eight, four for each of its two
    // numbers.
    EXPECT_EQ(two.size(), 2u + 8 * 3);
    EXPECT_EQ(*DecodeSegmentList(two), map);
    // More ranges than a body holds: the first ones, within the limit.
    const std::vector<MappedRange> many(300, MappedRange{0x1000, 4});
    // Uncut, 300 ranges would need 2 + 300 * 8 = 2,402 bytes.
    const Bytes cut = EncodeSegmentList(many);
    EXPECT_LE(cut.size(), kMaxDebuggerBody);
    EXPECT_EQ(DecodeSegmentList(cut)->size(), kMaxMappedRanges);
    // In turn: no count, a range with seven of its eight bytes, and an empty list under the
    // register list's tag.
    for (const Bytes &bad : {Bytes{26}, Bytes{26, 1, 0, 0, 0, 0, 4, 0, 0}, Bytes{25, 0}})
        EXPECT_FALSE(DecodeSegmentList(bad)) << bad.size();
}

// Event types are not the kind bytes sent in watch requests: type 1 means reads, which travel as
// 0, and type 2 means writes, which travel as 1.
TEST(Protocol, WatchKindsOfEventTypes) {
    EXPECT_EQ(*WatchKindOfEventType(1), kWatchReads);
    EXPECT_EQ(*WatchKindOfEventType(2), kWatchWrites);
    EXPECT_EQ(*WatchKindOfEventType(3), kWatchAccesses);
    EXPECT_FALSE(WatchKindOfEventType(0));
    EXPECT_FALSE(WatchKindOfEventType(4));
}

} // namespace
} // namespace simlink
