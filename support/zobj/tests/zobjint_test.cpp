/*
 * Checks the ZOBJ integer codec on byte lists in memory. Decode feeds a list to ZobjDecodeInt and
 * returns the status, value and bytes consumed together. The shared vectors are encoded and
 * decoded back, while hand-written lists cover longer forms, repeated 255 prefixes and short or
 * refused input.
 */
#include "support/zobj/zobjint.h"

#include <gtest/gtest.h>

#include "support/zobj/tests/zobjintvectors.h"

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<int>;

struct Decoded {
    ZobjDecodeStatus status;
    std::int32_t value;
    std::size_t used;
};

Decoded Decode(const Bytes &bytes, ZobjComplementRun policy) {
    std::size_t pos = 0;
    // A decode that stores nothing leaves 12345 here, which lets a test prove the value was
    // untouched.
    std::int32_t value = 12345;
    // Past the last byte the source yields -1, which no byte can equal, and pos stays put, so used
    // never exceeds the input size.
    auto status = ZobjDecodeInt([&] { return pos < bytes.size() ? bytes[pos++] : -1; }, &value, policy);
    return {status, value, pos};
}


} // namespace

TEST(ZobjInt, WritesTheShortestFormAndReadsItBack) {
    for (const auto &v : kZobjIntVectors) {
        const Bytes bytes(v.bytes.begin(), v.bytes.end());
        unsigned char out[kZobjIntMaxSize];
        std::size_t n = ZobjEncodeInt(v.value, out);
        EXPECT_EQ(Bytes(out, out + n), bytes) << v.value;
        EXPECT_EQ(ZobjIntSize(v.value), n) << v.value;
        // These forms hold at most one 255 prefix, so the policy must not matter: -1 is 255 0.
        for (auto policy : {ZobjComplementRun::Accept, ZobjComplementRun::Reject}) {
            Decoded d = Decode(bytes, policy);
            EXPECT_EQ(d.status, ZobjDecodeStatus::Ok) << v.value;
            EXPECT_EQ(d.value, v.value);
            EXPECT_EQ(d.used, v.bytes.size());
        }
    }
}

TEST(ZobjInt, ReadsForeignButValidForms) {
    struct Case {
        Bytes bytes;
        std::int32_t value;
    } cases[] = {
        {{253, 255, 255, 255, 255}, -1}, // the 32-bit pattern as stored
        {{251, 0x10}, 16},               // a longer form than needed
        {{255, 251, 0xFF}, -256},
        {{253, 0x78, 0x56, 0x34, 0x12}, 0x12345678},
    };
    for (const auto &c : cases) {
        Decoded d = Decode(c.bytes, ZobjComplementRun::Reject);
        EXPECT_EQ(d.status, ZobjDecodeStatus::Ok);
        EXPECT_EQ(d.value, c.value);
    }
}

TEST(ZobjInt, ComplementRunsFollowThePolicy) {
    // Two 255s complement once, not twice, giving -6 rather than 5; the 9 stays unread.
    Decoded accepted = Decode({255, 255, 5, 9}, ZobjComplementRun::Accept);
    EXPECT_EQ(accepted.status, ZobjDecodeStatus::Ok);
    EXPECT_EQ(accepted.value, ~5);
    EXPECT_EQ(accepted.used, 3u);

    Decoded rejected = Decode({255, 255, 5}, ZobjComplementRun::Reject);
    EXPECT_EQ(rejected.status, ZobjDecodeStatus::ComplementRun);
    EXPECT_EQ(rejected.value, 12345); // untouched
}

TEST(ZobjInt, ShortAndRefusedInputs) {
    struct Case {
        Bytes bytes;
        ZobjDecodeStatus status;
    } cases[] = {
        {{}, ZobjDecodeStatus::End},
        {{251}, ZobjDecodeStatus::Incomplete},
        {{252, 1}, ZobjDecodeStatus::Incomplete},
        {{253, 1, 2, 3}, ZobjDecodeStatus::Incomplete},
        {{255}, ZobjDecodeStatus::Incomplete},
        {{255, 255}, ZobjDecodeStatus::Incomplete},
        {{254, 0, 0, 0, 0, 0, 0, 0, 0}, ZobjDecodeStatus::EightByte},
        {{255, 254}, ZobjDecodeStatus::EightByte},
    };
    // Under Accept, 255 255 still waits for its number, hence Incomplete; End is expected only for
    // input without a single byte.
    for (const auto &c : cases) {
        EXPECT_EQ(Decode(c.bytes, ZobjComplementRun::Accept).status, c.status) << c.bytes.size();
    }
}
