// Types and memory for reading typed values without a debug file: a table of hand-built types and
// a memory of bytes at a base address that counts its transfers.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "debugger/engine/output.h"
#include "debugger/values/typedvalue.h"
#include "memory/memoryinterface.h"

// A table of types, built one call a type; each call answers the new type's id.
class TypeTable : public TypeSource {
  public:
    // The unit number is ignored, so an id gives the same type whatever the unit. An unknown id
    // has to leave through DebugError, because the return after it would dereference the end
    // iterator.
    DebugType Fetch(std::int32_t, std::int32_t typeId) override {
        auto it = types_.find(typeId);
        if (it == types_.end())
            DebugError(22, "Invalid type id (%d)", static_cast<int>(typeId));
        return it->second;
    }

    std::int32_t Integer(std::int32_t bits, bool isSigned) {
        return Add(isSigned ? DebugType::kSigned : DebugType::kUnsigned,
                   [&](DebugType &t) { t.sizeBits = bits; });
    }
    std::int32_t Float(std::int32_t bits) {
        return Add(DebugType::kFloat, [&](DebugType &t) { t.sizeBits = bits; });
    }
    // Members: name and value.
    std::int32_t Enum(std::int32_t bits, std::vector<std::pair<const char *, std::int32_t>> members) {
        // An enumerator's value goes in the slot where Struct puts a member's bit offset; the type
        // and width slots stay 0.
        return Add(DebugType::kEnum, [&](DebugType &t) {
            t.sizeBits = bits;
            for (auto &[name, value] : members)
                t.members.push_back({name, 0, value, 0});
        });
    }
    struct Field {
        const char *name;
        std::int32_t type;
        std::int32_t bitOffset;
        std::int32_t bits;
    };
    // variant 0 struct, 1 union, 2 class.
    std::int32_t Struct(const char *name, std::int32_t bytes, int variant, std::vector<Field> fields) {
        // The reader takes the extent of a structure from its members, not from the size stored
        // here, so the members' offsets and widths are what decide how many bytes are read.
        return Add(DebugType::kStruct, [&](DebugType &t) {
            t.name = name;
            t.sizeBits = bytes * 8;
            t.variant = variant;
            for (const Field &f : fields)
                t.members.push_back({f.name, f.type, f.bitOffset, f.bits});
        });
    }
    // A structure's member of the structure's own type, as a damaged unit can have.
    void AddMember(std::int32_t structure, Field field) {
        types_[structure].members.push_back({field.name, field.type, field.bitOffset, field.bits});
    }
    // Lets a type refer to itself, which cannot be said while it is built because its id is known
    // only afterwards.
    void SetTarget(std::int32_t type, std::int32_t target) { types_[type].target = target; }
    std::int32_t Array(std::int32_t element, std::int32_t elementBits, std::int32_t count) {
        // The size stored is the step from one element to the next, not the size of the whole
        // array: 64 bits and a count of 2 put the second element 8 bytes in.
        return Add(DebugType::kArray, [&](DebugType &t) {
            t.target = element;
            t.sizeBits = elementBits;
            t.count = count;
        });
    }
    std::int32_t Pointer(std::int32_t target, std::int32_t bits = 32) {
        return Add(DebugType::kPointer, [&](DebugType &t) {
            t.target = target;
            t.sizeBits = bits;
        });
    }
    std::int32_t Function() {
        return Add(DebugType::kFunction, [](DebugType &) {});
    }
    std::int32_t Void() {
        return Add(DebugType::kVoid, [](DebugType &) {});
    }
    std::int32_t Undefined() {
        return Add(DebugType::kUndefined, [](DebugType &) {});
    }
    std::int32_t Qualified(std::int32_t target, std::int32_t flags) {
        return Add(DebugType::kQualified, [&](DebugType &t) {
            t.target = target;
            t.flags = flags;
        });
    }
    std::int32_t Alias(const char *name, std::int32_t target) {
        return Add(DebugType::kAlias, [&](DebugType &t) {
            t.name = name;
            t.target = target;
        });
    }
    std::int32_t Other(std::int32_t kind) {
        return Add(kind, [](DebugType &) {});
    }

    // Unlike Fetch, an id that is not in the table is added as a blank type instead of raising an
    // error, so pass only ids the table has handed out.
    const DebugType &operator[](std::int32_t id) { return types_[id]; }

  private:
    // The id is taken before the fill runs, and argument calls run before the outer call.
    // Array(Integer(32, true), 32, 3) on a new table therefore makes the integer 40 and the array
    // 41.
    template <class Fill> std::int32_t Add(std::int32_t kind, Fill fill) {
        std::int32_t id = next_++;
        DebugType &t = types_[id];
        t.id = id;
        t.kind = kind;
        fill(t);
        return id;
    }
    std::map<std::int32_t, DebugType> types_;
    // Expected error texts in the tests name ids 40 and 41, so another start value breaks them.
    std::int32_t next_ = 40;
};

// Bytes at a base address; any access outside them fails as a core dump's does (error 41). Counts
// the transfers and the device reads.
class ByteMemory : public MemoryInterface {
  public:
    // The bytes start as zeros, and tests rely on this for the parts they do not set.
    ByteMemory(std::uint32_t base, std::size_t size) : base(base), bytes(size) {}

    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override {
        // Counted before the range check, so a transfer that fails counts too.
        ++transfers;
        devices += device ? 1 : 0;
        Check(address, length);
        // An empty transfer just past the last byte passes the check, but indexing the vector
        // there would be out of range.
        if (length)
            std::memcpy(buffer, &bytes[address - base], length);
    }
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer, int) override {
        Check(address, length);
        if (length)
            std::memcpy(&bytes[address - base], buffer, length);
    }
    std::uint32_t PeekWord(std::uint32_t address, int device) override {
        ++transfers;
        devices += device ? 1 : 0;
        Check(address, 4);
        const unsigned char *p = &bytes[address - base];
        // The top byte is widened to unsigned first, since as a plain int a value of 0x80 or more
        // would be shifted into the sign bit.
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    void PokeWord(std::uint32_t address, std::uint32_t value, int) override { Set(address, value); }
    void MemSet(std::uint32_t, std::uint32_t, unsigned char, int) override {}

    // Writes a little-endian word.
    void Set(std::uint32_t address, std::uint32_t value) {
        Check(address, 4);
        for (int i = 0; i < 4; ++i)
            bytes[address - base + static_cast<std::uint32_t>(i)] =
                static_cast<unsigned char>(value >> (8 * i));
    }
    void SetBytes(std::uint32_t address, std::vector<unsigned char> values) {
        Check(address, static_cast<std::uint32_t>(values.size()));
        std::memcpy(&bytes[address - base], values.data(), values.size());
    }

    std::uint32_t base;
    std::vector<unsigned char> bytes;
    int transfers = 0;
    int devices = 0;

  private:
    // With base 0x1000 and 0x800 bytes, 4 bytes at 0x17fc end exactly at 0x800 and pass, while 4
    // at 0x1800 reach 0x804 and fail. The test against the base comes first because the
    // subtraction would wrap below it, and the sum is 64 bits wide so that a large length cannot
    // wrap.
    void Check(std::uint32_t address, std::uint32_t length) const {
        if (address < base || std::uint64_t{address} - base + length > bytes.size())
            DebugError(41, "address 0x%08x not known", static_cast<unsigned>(address));
    }
};
