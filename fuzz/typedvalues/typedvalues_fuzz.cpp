// Typed values over target memory: each input describes a few types, as a damaged debug file can
// give them, and the bytes of the memory they are read from. The value of one of them is read and
// formatted with the options the input chooses.
//
// Input: byte 0 the options (bit 0 string display, bit 1 pretty, bit 2 structure expansion, bits 3
// to 5 the integer format, bit 6 an element limit); byte 1 the type read (low 3 bits) and the
// element limit (the rest); then five type records of 8 bytes (kind, size in bits, target, count or
// flags or variant, member count, member types three bits each (40 + the bits), member bit offset step,
// member size); the rest is memory at 0x1000. Types 45 to 47 are a 32-bit int, a char and an unsigned short.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debugger/values/tests/typebuilder.h"
#include "debugger/values/typedvalue.h"
#include "support/base/exceptions.h"

namespace {

constexpr std::uint32_t kBase = 0x1000;
constexpr std::size_t kRecords = 5;
constexpr std::size_t kMaxMemory = 4096;
constexpr int kFormats[] = {kHexFormat, kDecimalFormat, kOctalFormat, kCharFormat, kBinaryFormat};
const char *const kNames[] = {"a", "b", "c"};

// The types 40 to 47: five described by the input (all made first, so that they can refer to each
// other and to themselves), then the three fixed ones.
class FuzzTypes : public TypeSource {
  public:
    FuzzTypes(const std::uint8_t *records) {
        for (std::size_t i = 0; i < kRecords; ++i) {
            const std::uint8_t *r = records + 8 * i;
            DebugType &t = types_[static_cast<std::int32_t>(40 + i)];
            t.id = static_cast<std::int32_t>(40 + i);
            t.kind = r[0] % 13; // 12 is no kind
            t.sizeBits = r[1];
            t.target = 40 + r[2] % 8;
            t.count = r[3] % 8; // bounded: nested arrays multiply their counts
            t.flags = r[3];
            t.variant = r[3] % 3;
            t.name = "T";
            for (int m = 0; m < r[4] % 4; ++m) {
                std::int32_t type = 40 + (r[5] >> (3 * m) & 7);
                t.members.push_back(
                    {kNames[m], type, t.kind == DebugType::kEnum ? r[5 + m] : r[6] * m, r[7]});
            }
        }
        Fixed(45, DebugType::kSigned, 32);
        Fixed(46, DebugType::kSigned, 8);
        Fixed(47, DebugType::kUnsigned, 16);
    }

    DebugType Fetch(std::int32_t, std::int32_t typeId) override {
        auto it = types_.find(typeId);
        if (it == types_.end())
            DebugError(22, "Invalid type id (%d)", static_cast<int>(typeId));
        return it->second;
    }

  private:
    void Fixed(std::int32_t id, std::int32_t kind, std::int32_t bits) {
        DebugType &t = types_[id];
        t.id = id;
        t.kind = kind;
        t.sizeBits = bits;
    }
    std::map<std::int32_t, DebugType> types_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    constexpr std::size_t kHeader = 2 + 8 * kRecords;
    if (size < kHeader)
        return 0;
    FuzzTypes types(data + 2);
    std::size_t memorySize = std::min(size - kHeader, kMaxMemory);
    ByteMemory memory(kBase, memorySize);
    memory.bytes.assign(data + kHeader, data + kHeader + memorySize);

    FormatOptions format;
    format.pretty = data[0] & 2;
    format.expand = data[0] & 4;
    format.format = kFormats[(data[0] >> 3 & 7) % 5];
    std::string text;
    GuardedRegion([&] {
        ValueReader reader(nullptr, &memory, 0, 4, &types);
        reader.options.strings = data[0] & 1;
        reader.options.elementLimit = data[0] & 0x40 ? data[1] >> 3 : -1;
        DebugType root = types.Fetch(0, 40 + (data[1] & 7));
        text = FormatTypedValue(reader.Read(root, kBase, 0), format);
    });
    return 0;
}
