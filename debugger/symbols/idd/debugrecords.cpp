#include "debugger/symbols/idd/debugrecords.h"

#include <cstring>
#include <string>

#include "debugger/symbols/idd/iddunits.h"
#include "support/base/allocate.h"
#include "support/base/error.h"
#include "support/base/exceptions.h"
#include "support/base/file.h"
#include "support/demangle/demangle.h"
#include "support/zobj/zobj.h"

namespace {

constexpr int kFormatError = 4;
constexpr std::int32_t kEndModuleTag = 3;
constexpr std::size_t kLatticeStringMax = 1023;

} // namespace

std::int32_t LatticeReader::Number() {
    if (AtEnd())
        ErrorFatal(kFormatError, "%s: Overrun while decoding lattice number", fileName_);
    unsigned first = bytes_[position_++];
    // Unsigned arithmetic: a long run of groups loses its high bits instead of overflowing.
    std::uint32_t value = first & 0x7Fu;
    if (first & 0x40u)
        value |= ~std::uint32_t{0x7F};
    unsigned byte = first;
    bool patchIndex = false;
    if (first == 0x80 && !patch_.empty() && !AtEnd() && (bytes_[position_] & 0x40u) == 0)
        patchIndex = true;
    while (byte & 0x80u) {
        if (AtEnd())
            ErrorFatal(kFormatError, "%s: Overrun while decoding lattice number", fileName_);
        byte = bytes_[position_++];
        value = (value << 7) | (byte & 0x7Fu);
    }
    auto number = static_cast<std::int32_t>(value);
    if (!patchIndex)
        return number;
    if (number < 0 || patch_.size() < 4 || static_cast<std::size_t>(number) > patch_.size() - 4)
        ErrorFatal(kFormatError, "%s: Illegal patch index %ld", fileName_, static_cast<long>(number));
    const unsigned char *word = patch_.data() + number;
    return static_cast<std::int32_t>(word[0] | (std::uint32_t{word[1]} << 8) |
                                     (std::uint32_t{word[2]} << 16) | (std::uint32_t{word[3]} << 24));
}

const char *LatticeReader::String() {
    std::int32_t length = Number();
    if (length < 0 || static_cast<std::size_t>(length) > bytes_.size() - position_)
        ErrorFatal(kFormatError, "%s: Buffer overrun while decoding lattice string", fileName_);
    if (static_cast<std::size_t>(length) > kLatticeStringMax)
        ErrorFatal(kFormatError, "%s: Lattice String too big", fileName_);
    char text[kDemangleSize];
    std::memcpy(text, bytes_.data() + position_, static_cast<std::size_t>(length));
    text[length] = '\0';
    position_ += static_cast<std::size_t>(length);
    demangle(text, text);
    return AllocPoolString(text);
}

bool LatticeReader::Record(DebugRecord &record) {
    record.kind = Number();
    record.number = Number();
    record.text = nullptr;
    record.dimensions.clear();
    std::int32_t *v = record.values;
    v[0] = v[1] = v[2] = v[3] = 0;
    auto numbers = [&](int count, int from = 0) {
        for (int i = from; i < from + count; ++i)
            v[i] = Number();
    };
    switch (record.kind) {
    case kStartFile:
    case kEndFile:
    case kEndseg:
    case kBeginscope:
    case kEndscope:
        break;
    case kWorkSpace:
        numbers(3);
        break;
    case kVariable: {
        numbers(2);
        std::int32_t count = Number();
        // Every pair takes two bytes at least: a damaged count cannot reserve more than is there.
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t offset = Number();
            record.dimensions.emplace_back(offset, Number());
        }
        v[2] = Number();
        record.text = String();
        break;
    }
    case kProcedure:
        numbers(4);
        record.text = String();
        break;
    case kConstant:
        numbers(3);
        record.text = String();
        break;
    case kFilename:
    case kPathName:
        record.text = String();
        break;
    case kLibpatch:
    case kVersion:
    case kLineMark:
        numbers(1);
        break;
    case kCodemark:
    case kAddressFix:
    case kObjLength:
        numbers(2);
        break;
    case kTypedef:
        numbers(1);
        record.text = String();
        numbers(3, 1);
        break;
    case kEnumMember:
        numbers(1);
        record.text = String();
        break;
    case kRecordMember:
    case kVariantMember:
        numbers(1);
        record.text = String();
        numbers(2, 1);
        break;
    case kIndirectCall:
        record.text = String();
        String();
        String();
        break;
    case kProcedureCall:
        numbers(1);
        record.text = String();
        numbers(1, 1);
        break;
    default:
        return false;
    }
    return true;
}

void OpenUnitDebugFile(const SourceUnit &unit) {
    if (FileOpen(unit.debugFile))
        return;
    if (!unit.debugFileDefaulted && unit.path != nullptr && unit.path[0] != '\0') {
        ErrorPrintf("couldn't open %s, trying %s\n", unit.debugFile, unit.path);
        if (FileOpen(unit.path))
            return;
        std::string joined = std::string(unit.path) + "/" + unit.debugFile;
        ErrorPrintf("couldn't open %s, trying %s\n", unit.path, joined.c_str());
        if (FileOpen(joined.c_str()))
            return;
    }
    ErrorFatal(2, "couldn't open \"%s\"\n", unit.debugFile);
}

void WalkUnitComments(const SourceUnit &unit, std::span<const unsigned char> patch,
                      const std::function<bool(LatticeReader &)> &visit) {
    FileSeek(unit.debugOffset);
    RecordBuffer record;
    for (;;) {
        FileReadRecordHeader(record);
        if (record.tag == kEndModuleTag)
            return;
        if (record.tag != kCommentTag) {
            if (record.length > 0)
                FileSkip(record.length);
            continue;
        }
        FileReadRecordBody(record);
        int printFlag = 0;
        RecordIsComment(record, printFlag);
        if (printFlag == 1)
            continue;
        const char *text = nullptr;
        std::int32_t length = 0;
        RecordReadString(record, text, length);
        LatticeReader reader(std::span<const unsigned char>(reinterpret_cast<const unsigned char *>(text),
                                                            static_cast<std::size_t>(length)),
                             patch, FileCurrentName());
        if (!visit(reader))
            return;
    }
}

void CheckUnitVersion(SourceUnit &unit, const DebugRecord *record0) {
    unit.version = {unit.scuId, 2, 1, 0};
    if (record0 == nullptr)
        return;
    const char *file = FileCurrentName();
    if (record0->kind != kVersion || record0->number != 0)
        ErrorFatal(kFormatError, "%s: First record must be a version", file);
    std::int32_t bits = record0->values[0];
    if ((bits & 1) != 0 || (bits & 2) == 0)
        ErrorFatal(kFormatError, "%s: NextItem convention not supported", file);
    std::int32_t language = 0;
    switch (bits & 0x7C) {
    case 4:
        language = 1;
        break;
    case 16:
        language = 2;
        break;
    case 32:
        language = 3;
        break;
    default:
        ErrorFatal(kFormatError, "%s: Unsupported language %ld", file, static_cast<long>(bits & 0x7C));
    }
    unit.version = {unit.scuId, (bits & 0x800) ? 1 : 0, language, (bits >> 15) & 1};
}

int IddReadUnitHeader(SourceUnit &unit) {
    int failed = GuardedRegion([&] {
        OpenUnitDebugFile(unit);
        DebugRecord record;
        bool any = false;
        bool found = false;
        WalkUnitComments(unit, unit.patch, [&](LatticeReader &reader) {
            while (!reader.AtEnd() && reader.Record(record)) {
                any = true;
                if (record.number == 0) {
                    found = true;
                    return false;
                }
            }
            return true;
        });
        if (any && !found)
            ErrorFatal(kFormatError, "%s: First record must be a version", FileCurrentName());
        CheckUnitVersion(unit, found ? &record : nullptr);
    });
    FileClose();
    if (failed) {
        unit.version = {unit.scuId, 2, 1, 0};
        return 0;
    }
    unit.headerRead = 1;
    return 1;
}
