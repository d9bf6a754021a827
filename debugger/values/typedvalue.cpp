/*
 * Reads a value of a debug type out of target memory into a tree of TypedValue nodes and turns
 * such a tree into text. ValueReader::Read chooses by the type's kind and calls itself for
 * elements, members and targets; FormatObject joins reading and formatting. ReadBytes keeps its
 * last transfer as a cache, so arrays and structures first fetch their whole extent and their
 * parts are then copied from it. A device qualifier sets a flag that the next transfer uses up.
 * Types that contain themselves are stopped by the set of ids being read, by a depth count and by
 * a step limit in Resolve.
 */
#include "debugger/values/typedvalue.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/symbols/program.h"
#include "debugger/values/types.h"
#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"
#include "support/base/byteorder.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"

namespace {

// Qualifier flag of a type whose reads go straight to the device.
constexpr std::int32_t kDeviceQualifier = 0x10;
// Strings behind pointers are read in blocks of this many bytes.
constexpr std::uint32_t kStringBlock = 1024;
// An array or structure up to this size is read in one transfer before its parts.
constexpr std::uint64_t kPrefetchLimit = 1u << 20;
// Type nesting deeper than this can only come from a damaged unit.
constexpr int kMaxDepth = 256;
// Elements of no size all lie at the array's address, so memory never ends such an array; more of
// them than this come only from a damaged unit or an open slice, and are not read.
constexpr std::int32_t kMaxSizelessElements = 1024;

// Characters are integers of 8 bits here, which is how string display recognises them.
bool IsInteger(const DebugType &type) {
    return type.kind == DebugType::kSigned || type.kind == DebugType::kUnsigned;
}

// The size is used for display, not for the number of bytes read. A width with no size of its own,
// such as a bit-field of 3 bits, is shown as a word.
int IntegerSize(std::int32_t bits, int wordSize) {
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 4;
    default:
        return wordSize;
    }
}

// Division that rounds towards minus infinity, for bit offsets that may be negative in a damaged
// unit.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
    // C++ division cuts towards zero, so -3 / 8 is 0 with remainder -3; the remainder is not zero
    // and the signs differ, which takes off one and gives -1.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Marks a structure or array type as being read for as long as it is; entering one that is already
// being read is a type that contains itself, which only a damaged unit can give.
class Inside {
  public:
    Inside(std::set<std::int32_t> &entered, std::int32_t id) : entered_(entered), id_(id) {
        // When the insertion fails, this object is never completed and its destructor does not
        // run, so the mark stays with the outer reading that made it.
        if (!entered_.insert(id).second)
            DebugError(22, "type chain loops at type %d", static_cast<int>(id));
    }
    ~Inside() { entered_.erase(id_); }
    // A copy would erase the mark while the type is still being read.
    Inside(const Inside &) = delete;
    Inside &operator=(const Inside &) = delete;

  private:
    std::set<std::int32_t> &entered_;
    std::int32_t id_;
};

} // namespace

// The value is a pattern of 32 bits; size and sign only tell the formatter how to show it.
TypedValue TypedValue::Integer(std::uint32_t value, int size, bool isSigned) {
    TypedValue v;
    v.kind = kInteger;
    v.value = value;
    v.size = size;
    v.isSigned = isSigned;
    return v;
}

TypedValue TypedValue::Pointer(std::uint32_t value, int size) {
    TypedValue v;
    v.kind = kPointer;
    v.value = value;
    v.size = size;
    return v;
}

// Drops the text and child values but leaves the node usable as an empty value. The pointer must
// not be null.
void FreeTypedValue(TypedValue *value) { *value = TypedValue(); }

DebugType DatabaseTypes::Fetch(std::int32_t scuId, std::int32_t typeId) {
    DebugType type;
    if (!IddType(scuId, typeId, &type))
        RaiseDatabaseError();
    return type;
}

// ---- The reader ----

ValueReader::ValueReader(AddressSpace *space, MemoryInterface *memory, std::int32_t scuId, int wordSize,
                         TypeSource *types)
    : space(space), memory(memory), unit(scuId), wordSize(wordSize), types_(types),
      nextSynthetic_(INT_MIN + 1) {}

// The cache has no notion of age, so a reader kept while the target runs or memory is written
// needs this call before it sees the new bytes.
void ValueReader::ClearCache() {
    cached_ = false;
    cache_.clear();
}

void ValueReader::ReadBytes(std::uint32_t address, std::uint32_t n, unsigned char *buffer) {
    // Tested before the length, so even an empty read at address 0 is an error.
    if (address == 0)
        DebugError(10, "tried to access null");
    if (n == 0)
        return;
    std::uint64_t offset = address - static_cast<std::uint64_t>(cacheStart_);
    // Only a range lying wholly in the cache is served from it; a partial overlap is transferred
    // anew. The offset wraps when the address lies below the cache, but the comparison before it
    // keeps that value from being used.
    if (cached_ && !device && address >= cacheStart_ && offset + n <= cache_.size()) {
        std::memcpy(buffer, cache_.data() + offset, n);
        return;
    }
    // The cache is void until the transfer has succeeded, because a failure would leave it resized
    // with bytes that do not belong to any address.
    cached_ = false;
    cache_.resize(n);
    int direct = device ? 1 : 0;
    // Cleared before the transfer, so that a failing device read does not pass the flag on to the
    // next value.
    device = false;
    memory->PeekBytes(address, n, cache_.data(), direct);
    cached_ = true;
    cacheStart_ = address;
    std::memcpy(buffer, cache_.data(), n);
}

std::uint32_t ValueReader::ReadPointerWord(std::uint32_t address) {
    if (address == 0)
        DebugError(10, "tried to access null");
    // The address is rounded down to a whole word: 0x1003 becomes 0x1000 with words of 4 bytes and
    // 0x1002 with words of 2. This read neither uses nor changes the cache.
    std::uint32_t aligned = address & (wordSize == 2 ? ~1u : ~3u);
    int direct = device ? 1 : 0;
    device = false;
    std::uint32_t word = memory->PeekWord(aligned, direct);
    return wordSize == 2 ? word & 0xffffu : word;
}

DebugType ValueReader::Type(std::int32_t typeId) {
    // Types made by the reader are looked up first, since the type source knows nothing of their
    // ids.
    if (auto it = synthetic_.find(typeId); it != synthetic_.end())
        return it->second;
    // One database source is shared by the readers that were given no source of their own.
    static DatabaseTypes database;
    return (types_ ? types_ : &database)->Fetch(unit, typeId);
}

// Strips aliases and qualifiers to find the kind underneath. It does not set the device flag, so
// it can be used to look at a type without affecting the next read.
DebugType ValueReader::Resolve(const DebugType &type) {
    DebugType resolved = type;
    for (int steps = 0; resolved.kind == DebugType::kAlias || resolved.kind == DebugType::kQualified;
         ++steps) {
        // An alias chain that leads back to itself would never end without this limit. The error
        // names the type the search began with.
        if (steps > kMaxDepth)
            DebugError(22, "type chain loops at type %d", static_cast<int>(type.id));
        resolved = Type(resolved.target);
    }
    return resolved;
}

// Gives the type an id from a range that counts up from near the lowest 32-bit number. Type
// prefers these ids, so a type of the source with the same id would be hidden.
DebugType ValueReader::Synthetic(DebugType type) {
    type.id = nextSynthetic_++;
    synthetic_[type.id] = type;
    return type;
}

std::int32_t ValueReader::SizeBits(const DebugType &type) {
    // The lookup goes through Type, so that sizes also work for types made by Synthetic.
    return TypeSizeBits(type, wordSize, [this](std::int32_t id) { return Type(id); });
}

std::string ValueReader::FunctionAt(std::uint32_t address) {
    ProgramSection *section = space ? Programs().FindSection(space->spaceid, address) : nullptr;
    ScopePath position;
    std::string function;
    // Without an address space there is no section, and the error is raised just as for an address
    // in no known function.
    if (!section || !section->LocateAddress(address, &position, &function) || function.empty())
        DebugError(10, "can't locate to function pointer 0x%08x", static_cast<unsigned>(address));
    return function;
}

// True means the plug-in has already shown the value itself; callers then return a node that
// formats as nothing. The name is the one it is asked about, either an alias or the plain words
// for integers.
bool ValueReader::AwarenessPrints(const char *typeName, std::uint32_t address) {
    return options.rtos && space && space->awareness && typeName &&
           space->awareness->Print(typeName, address) != 0;
}

TypedValue ValueReader::Read(const DebugType &type, std::uint32_t address, int bitOffset) {
    // Catches loops that never enter an array or structure, such as an alias of itself, which the
    // set of entered ids does not see.
    if (depth_ >= kMaxDepth)
        DebugError(22, "type chain loops at type %d", static_cast<int>(type.id));
    // The count goes down again on each way out, so a reader stays usable after an error was
    // caught around one of its reads.
    struct Depth {
        int &depth;
        explicit Depth(int &d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } nested(depth_);

    switch (type.kind) {
    case DebugType::kSigned:
    case DebugType::kUnsigned:
        return ReadInteger(type, address, bitOffset);
    case DebugType::kFloat: {
        unsigned char bytes[8];
        TypedValue v;
        v.kind = TypedValue::kFloat;
        if (type.sizeBits == 32) {
            ReadBytes(address, 4, bytes);
            v.real = BytesToFloat(0, bytes);
        } else if (type.sizeBits == 64) {
            ReadBytes(address, 8, bytes);
            v.real = BytesToDouble(0, bytes);
        } else {
            DebugError(10, "unknown type");
        }
        return v;
    }
    case DebugType::kEnum: {
        unsigned char bytes[4];
        std::int32_t value = 0;
        if (type.sizeBits == 8) {
            ReadBytes(address, 1, bytes);
            // One byte is extended with zeros and two bytes by sign, so the same member value -2
            // can match 0xfffe but not 0xfe.
            value = bytes[0];
        } else if (type.sizeBits == 16) {
            ReadBytes(address, 2, bytes);
            value = static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
        } else if (type.sizeBits == 32) {
            ReadBytes(address, 4, bytes);
            value = static_cast<std::int32_t>(ExtractBitField(bytes, 0, 32, 0));
        } else {
            DebugError(10, "unknown type");
        }
        TypedValue v;
        v.kind = TypedValue::kQuoted;
        // When several members share a value, the first one gives the name.
        for (const DebugType::Member &member : type.members) {
            if (member.value == value) {
                v.text = member.name ? member.name : "";
                return v;
            }
        }
        v.text = FormatText("unknown enum value %d", static_cast<int>(value));
        return v;
    }
    case DebugType::kArray:
        return ReadArray(type, address);
    case DebugType::kStruct:
        return ReadStructure(type, address);
    case DebugType::kFunction: {
        TypedValue v;
        v.kind = TypedValue::kName;
        v.text = FunctionAt(address);
        return v;
    }
    case DebugType::kPointer: {
        // The size has to be checked before the read, because the buffer holds only 4 bytes.
        if (type.sizeBits != 16 && type.sizeBits != 32)
            DebugError(10, "pointer size %d", static_cast<int>(type.sizeBits / 8));
        unsigned char bytes[4];
        int size = type.sizeBits / 8;
        ReadBytes(address, static_cast<std::uint32_t>(size), bytes);
        std::uint32_t value = size == 2 ? static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8)
                                        : ExtractBitField(bytes, 0, 32, 0);
        if (options.strings) {
            // The target is resolved first, so a pointer to an alias of a character or to a const
            // one is shown as a string as well.
            DebugType target = Resolve(Type(type.target));
            if (IsInteger(target) && target.sizeBits == 8)
                return ReadString(value, UINT32_MAX, true);
        }
        return TypedValue::Pointer(value, size);
    }
    case DebugType::kVoid:
        return TypedValue::Pointer(ReadPointerWord(address), wordSize);
    case DebugType::kQualified:
        // The flag lasts until the next transfer. A structure takes it for the fetch of its whole
        // extent, and its members then come from those bytes.
        if (type.flags & kDeviceQualifier)
            device = true;
        return Read(Type(type.target), address, bitOffset);
    case DebugType::kAlias:
        // The plug-in is asked by the alias's name before the target is read, since that name is
        // lost further down.
        if (AwarenessPrints(type.name, address)) {
            TypedValue v;
            v.kind = TypedValue::kShown;
            return v;
        }
        return Read(Type(type.target), address, bitOffset);
    case DebugType::kUndefined:
        // With no type to go by, the address itself is the value and memory is not touched.
        return TypedValue::Pointer(wordSize == 2 ? address & 0xffffu : address, wordSize);
    default:
        DebugError(10, "unknown type");
    }
}

TypedValue ValueReader::ReadInteger(const DebugType &type, std::uint32_t address, int bitOffset) {
    bool isSigned = type.kind == DebugType::kSigned;
    if (AwarenessPrints(isSigned ? "int" : "uint", address)) {
        TypedValue v;
        v.kind = TypedValue::kShown;
        return v;
    }
    int size = IntegerSize(type.sizeBits, wordSize);
    // A value holds 32 bits at most, so a wider integer is cut to its low 32 bits.
    int width = std::clamp<int>(type.sizeBits, 0, 32);
    // A width of 0 would make the sign test below shift by -1.
    if (width == 0)
        return TypedValue::Integer(0, size, isSigned);
    unsigned char bytes[8] = {};
    // Rounds up to whole bytes: offset 3 and width 5 need 1 byte, offset 4 and width 6 need 2.
    // With an offset below 8, a field of 32 bits can touch 5 bytes, hence the 64-bit sum.
    auto n = static_cast<std::uint32_t>((bitOffset + width + 7) / 8);
    ReadBytes(address, n, bytes);
    std::uint64_t all = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        all |= std::uint64_t{bytes[i]} << (8 * i);
    auto value = static_cast<std::uint32_t>(all >> bitOffset);
    // For the byte 0xed with offset 3 and width 5, the shift gives 0x1d. Its bit 4 is set, so a
    // signed field is filled with ones above and becomes 0xfffffffd, which is -3. Width 32 is left
    // out because shifting a 32-bit number by 32 is undefined.
    if (width < 32) {
        value &= (1u << width) - 1;
        if (isSigned && (value >> (width - 1)) & 1)
            value |= ~((1u << width) - 1);
    }
    return TypedValue::Integer(value, size, isSigned);
}

// Serves two uses. Behind a pointer the length is unknown, so the string also ends at an
// unprintable byte and blocks are clipped to readable memory; for an array the count is the limit
// and only a zero ends it early.
TypedValue ValueReader::ReadString(std::uint32_t address, std::uint32_t limit, bool clipToMemory) {
    TypedValue v;
    v.kind = TypedValue::kQuoted;
    unsigned char block[kStringBlock];
    std::uint32_t done = 0;
    while (done < limit) {
        std::uint32_t at = address + done;
        std::uint32_t n = std::min(kStringBlock, limit - done);
        // A block stops at the end of the readable memory around it, so that a string just before
        // that end can be read whole.
        std::uint32_t high = 0;
        MemorySegmentList *segments = clipToMemory && space ? space->GetSegmentList() : nullptr;
        // The high address is the last readable one, so 0x17f8 to 0x17ff is 8 bytes. The sum is
        // done in 64 bits because a full address range would not fit in 32.
        if (segments && segments->HighestContiguous(at, &high) && high >= at)
            n = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::uint64_t{high} - at + 1));
        ReadBytes(at, n, block);
        for (std::uint32_t i = 0; i < n; ++i) {
            unsigned char c = block[i];
            // Tab to carriage return count as printable, so text of several lines is not cut
            // short.
            bool printable = (c >= 0x20 && c < 0x7f) || (c >= '\t' && c <= '\r');
            if (c == 0 || (clipToMemory && !printable))
                return v;
            v.text += static_cast<char>(c);
        }
        done += n;
        // The sum wraps to a smaller number at the top of the 32-bit range; going on would read
        // from address 0 and fail a string that was already complete.
        if (at + n < at) // the end of the address range
            break;
    }
    return v;
}

TypedValue ValueReader::ReadArray(const DebugType &type, std::uint32_t address) {
    Inside inside(entered_, type.id);
    // A negative limit means none was set; a limit of 0 or more replaces the count in either
    // direction.
    std::int32_t count = options.elementLimit >= 0 ? options.elementLimit : type.count;
    if (count < 0)
        count = 0;
    DebugType element = Type(type.target);
    if (options.strings) {
        DebugType resolved = Resolve(element);
        if (IsInteger(resolved) && resolved.sizeBits == 8)
            return ReadString(address, static_cast<std::uint32_t>(count), false);
    }
    // The type's size is the step between elements. A negative one is treated as 0, so the
    // elements all share one address.
    std::int64_t bits = std::max<std::int32_t>(type.sizeBits, 0);
    if (bits == 0)
        count = std::min(count, kMaxSizelessElements);
    std::uint64_t total = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(bits / 8);
    // One transfer for the whole array when it can be had; each element is read on its own else.
    if (!device && bits % 8 == 0 && total > 0 && total <= kPrefetchLimit) {
        std::vector<unsigned char> all(total);
        // The copied bytes are dropped; what counts is that ReadBytes now has them cached. A
        // failure is ignored here because the elements are then read one by one, and the error
        // comes from the first that cannot be read.
        GuardedRegion([&] { ReadBytes(address, static_cast<std::uint32_t>(total), all.data()); });
    }
    TypedValue v;
    v.kind = TypedValue::kArray;
    // The reservation is capped so that a huge count does not claim memory before the first
    // elements have been read.
    v.elements.reserve(static_cast<std::size_t>(std::min<std::int32_t>(count, 4096)));
    for (std::int32_t i = 0; i < count; ++i) {
        // Computed in 64 bits, since step times index can exceed 32. With a step of 1 bit, element
        // 10 lies in byte 1 at bit 2.
        std::int64_t offset = bits * i;
        auto at = static_cast<std::uint32_t>(address + static_cast<std::uint64_t>(offset / 8));
        v.elements.push_back(Read(element, at, static_cast<int>(offset % 8)));
    }
    return v;
}

TypedValue ValueReader::ReadStructure(const DebugType &type, std::uint32_t address) {
    Inside inside(entered_, type.id);

    TypedValue v;
    v.kind = type.variant == 1   ? TypedValue::kUnion
             : type.variant == 2 ? TypedValue::kClass
                                 : TypedValue::kStruct;
    v.text = type.name ? type.name : "";
    // The extent is the end of the furthest member, rounded up to bytes: two words at bits 0 and
    // 32 give (32 + 32 + 7) / 8 = 8. A structure without members reads nothing.
    std::int64_t end = 0;
    for (const DebugType::Member &member : type.members)
        end = std::max<std::int64_t>(end, (std::int64_t{member.value} + member.bits + 7) / 8);
    if (end > 0 && static_cast<std::uint64_t>(end) <= kPrefetchLimit) {
        std::vector<unsigned char> all(static_cast<std::size_t>(end));
        // Unlike the array's fetch this one is not guarded, so a structure that cannot be read
        // whole fails here, before its members.
        ReadBytes(address, static_cast<std::uint32_t>(end), all.data());
    }
    for (const DebugType::Member &member : type.members) {
        DebugType memberType = Type(member.type);
        DebugType resolved = Resolve(memberType);
        // A bit-field is read as a copy of its integer type cut to the member's width, which keeps
        // the sign of that type. A member of full width keeps its declared type, so its aliases
        // and qualifiers still take effect.
        if (IsInteger(resolved) && member.bits > 0 && member.bits != resolved.sizeBits) {
            resolved.sizeBits = member.bits;
            memberType = resolved;
        }
        // A bit offset of -3 gives byte -1 and bit 5, so the bit passed on stays between 0 and 7.
        // Adding the byte as an unsigned number wraps and lands one below the address.
        std::int64_t byte = FloorDivide(member.value, 8);
        int bit = static_cast<int>(member.value - byte * 8);
        v.names.emplace_back(member.name ? member.name : "");
        v.elements.push_back(
            Read(memberType, static_cast<std::uint32_t>(address + static_cast<std::uint64_t>(byte)), bit));
    }
    return v;
}

// ---- Formatting ----

namespace {

// Appends one value tree to a single string. The level is the nesting depth: whoever starts a new
// line writes the indentation, so a nested value begins right where its name ended.
class Formatter {
  public:
    explicit Formatter(const FormatOptions &options) : options_(options) {}

    void Value(const TypedValue &v, int level) {
        switch (v.kind) {
        case TypedValue::kInteger:
            Integer(v);
            break;
        case TypedValue::kFloat:
            out_ += FormatText("%g", v.real);
            break;
        case TypedValue::kArray:
            Array(v, level);
            break;
        case TypedValue::kStruct:
        case TypedValue::kUnion:
            Structure(v, level);
            break;
        case TypedValue::kName:
            out_ += v.text;
            break;
        case TypedValue::kQuoted:
            out_ += '"' + v.text + '"';
            break;
        case TypedValue::kPointer:
            out_ += v.size == 2 ? FormatText("0x%04x", static_cast<unsigned>(v.value & 0xffffu))
                                : FormatHex32(v.value);
            break;
        case TypedValue::kClass: {
            // Shared by the whole descent through the base parts, so that commas fall right
            // between the members of different classes.
            bool first = true;
            if (!options_.expand || v.elements.empty()) {
                out_ += "{...}";
                break;
            }
            out_ += options_.pretty ? "{\n" : "{";
            ClassMembers(v, level, first);
            out_ += options_.pretty ? "\n" + Indent(level) + "}" : "}";
            break;
        }
        default: // shown by the kernel-awareness plug-in
            break;
        }
    }

    // Moves the text out, so it is the last call on a formatter.
    std::string Take() { return std::move(out_); }

  private:
    std::string Indent(int level) const {
        return std::string(static_cast<std::size_t>(level * options_.indent), ' ');
    }

    void Integer(const TypedValue &v) {
        char text[72];
        int format = options_.format;
        int sizeCode = v.size == 1 ? 0 : v.size == 2 ? 1 : 2;
        // Decimal is the one format that depends on sign. Its size code is set to the full word
        // because a char of -1 is held as 0xffffffff and cutting it to a byte is not wanted here.
        if (format == kDecimalFormat) {
            format = v.isSigned ? 1 : 2;
            sizeCode = 2; // the value is already extended to 32 bits
        }
        FormatNumber(v.value, sizeCode, format, text, 0);
        out_ += text;
    }

    void Array(const TypedValue &v, int level) {
        if (v.elements.empty()) {
            out_ += "[...]";
            return;
        }
        // The first element decides for the whole array: integers share a line, other kinds take a
        // line each when pretty.
        bool lines = options_.pretty && v.elements.front().kind != TypedValue::kInteger;
        out_ += lines ? "[\n" : "[";
        for (std::size_t i = 0; i < v.elements.size(); ++i) {
            if (i)
                out_ += lines ? ",\n" : ", ";
            if (lines)
                out_ += Indent(level + 1);
            Value(v.elements[i], level + 1);
        }
        out_ += lines ? "\n" + Indent(level) + "]" : "]";
    }

    void Structure(const TypedValue &v, int level) {
        if (!options_.expand || v.elements.empty()) {
            out_ += "{...}";
            return;
        }
        out_ += options_.pretty ? "{\n" : "{";
        for (std::size_t i = 0; i < v.elements.size(); ++i) {
            if (i)
                out_ += options_.pretty ? ",\n" : ", ";
            if (options_.pretty)
                out_ += Indent(level + 1);
            out_ += v.names[i] + " = ";
            Value(v.elements[i], level + 1);
        }
        out_ += options_.pretty ? "\n" + Indent(level) + "}" : "}";
    }

    // The members of a class: those of its base parts in place, its own as "Class::name = value".
    void ClassMembers(const TypedValue &v, int level, bool &first) {
        for (std::size_t i = 0; i < v.elements.size(); ++i) {
            const TypedValue &member = v.elements[i];
            if (member.kind == TypedValue::kClass) {
                // The level is passed on unchanged, so members of base parts line up with the
                // class's own. The part's member name is not written.
                ClassMembers(member, level, first);
                continue;
            }
            // Only a member actually written clears the mark, so a base part without members
            // leaves no stray comma.
            if (!first)
                out_ += options_.pretty ? ",\n" : ", ";
            first = false;
            if (options_.pretty)
                out_ += Indent(level + 1);
            out_ += v.text + "::" + v.names[i] + " = ";
            Value(member, level + 1);
        }
    }

    // Held by reference, so the options must outlive the formatter.
    const FormatOptions &options_;
    std::string out_;
};

} // namespace

std::string FormatTypedValue(const TypedValue &value, const FormatOptions &options) {
    Formatter formatter(options);
    formatter.Value(value, 0);
    return formatter.Take();
}

std::string FormatObject(AddressSpace *space, MemoryInterface *memory, std::int32_t scuId,
                         const DebugType &type, std::uint32_t address, bool pretty, int indent, int format) {
    // Without an address space words are taken as 4 bytes. No type source is given, so types come
    // from the database, and the reader's own options stay at their defaults.
    ValueReader reader(space, memory, scuId, space ? space->WordSize() : 4);
    TypedValue value = reader.Read(type, address, 0);
    FormatOptions options;
    options.pretty = pretty;
    options.indent = indent;
    options.format = format;
    return FormatTypedValue(value, options);
}
