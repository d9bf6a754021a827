// Typed values: C objects read out of target memory into a tree of values, and the text of such a
// tree as `print` writes it. The variable windows parse that text, so its layout is an interface.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debugger/symbols/idd/idd.h"

class AddressSpace;
class DebugProgram;
class MemoryInterface;

// A node of a value tree. The tree owns its members, elements and texts.
struct TypedValue {
    enum Kind : int {
        kInteger = 0,
        kFloat = 1,
        kArray = 2,
        kStruct = 3,
        kUnion = 4,
        kName = 5,   // a function's name
        kQuoted = 6, // an enumeration member's name or a string
        kPointer = 7,
        kClass = 8,
        kShown = 9, // printed by the kernel-awareness plug-in
    };
    int kind = kInteger;
    std::uint32_t value = 0;          // integer, pointer
    int size = 4;                     // integer: 1, 2 or 4 bytes; pointer: 2 or 4
    bool isSigned = true;             // integer
    double real = 0;                  // floating point
    std::string text;                 // structure, union and class: the type's name; kinds 5 and 6: the text
    std::vector<std::string> names;   // member names
    std::vector<TypedValue> elements; // array elements, members

    static TypedValue Integer(std::uint32_t value, int size, bool isSigned);
    static TypedValue Pointer(std::uint32_t value, int size);
};

// Releases what the tree holds and leaves an integer 0.
void FreeTypedValue(TypedValue *value);

// Integer formats of `print`; the numbers are FormatNumber's.
enum IntegerFormat : int {
    kHexFormat = 0,
    kDecimalFormat = 1,
    kOctalFormat = 3,
    kCharFormat = 4,
    kBinaryFormat = 5
};

struct FormatOptions {
    bool pretty = true;
    int format = kDecimalFormat;
    int indent = 2;     // blanks per level
    bool expand = true; // structures and classes with their members; off: "{...}"
};

// The text of a value tree.
std::string FormatTypedValue(const TypedValue &value, const FormatOptions &options);

// Where the types of an evaluation come from: the debug-information database, or a table of the
// caller's (tests, fuzzing).
class TypeSource {
  public:
    virtual ~TypeSource() = default;
    // The type of that id in the unit; raises error 22 when there is none.
    virtual DebugType Fetch(std::int32_t scuId, std::int32_t typeId) = 0;
};

// Types from the debug-information database: a failure is error 22 with the database's text.
class DatabaseTypes : public TypeSource {
  public:
    DebugType Fetch(std::int32_t scuId, std::int32_t typeId) override;
};

// The options of `print` that change what is read.
struct ReadOptions {
    std::int32_t elementLimit = -1; // -1: each array's own count
    bool strings = false;           // char arrays and char pointers as quoted text
    bool rtos = false;              // ask the space's kernel-awareness object first
};

// The state of one evaluation: the unit whose types are in use, the space and its memory, the word
// size, the options, the one-shot device flag and a read cache of the last block read.
class ValueReader {
  public:
    // space may be none (then no awareness object and no program lookups); types none: the
    // database.
    ValueReader(AddressSpace *space, MemoryInterface *memory, std::int32_t scuId, int wordSize,
                TypeSource *types = nullptr);

    // Reads a value of the type at the address and bit offset (0 to 7) into a value tree.
    TypedValue Read(const DebugType &type, std::uint32_t address, int bitOffset);

    // n bytes at the address, through the read cache. Address 0 is error 10 "tried to access
    // null"; zero bytes read nothing.
    void ReadBytes(std::uint32_t address, std::uint32_t n, unsigned char *buffer);
    // The pointer word at the address (aligned down to the word size) through the word read.
    std::uint32_t ReadPointerWord(std::uint32_t address);
    // Forgets the cached block (after a write).
    void ClearCache();

    // The type of that id in the current unit, and the same with aliases and qualifiers replaced
    // by their targets.
    DebugType Type(std::int32_t typeId);
    DebugType Resolve(const DebugType &type);
    // A type made by the evaluation (pointers to computed types, slices, integers of a symbol
    // without debug information), with an id that no unit uses.
    DebugType Synthetic(DebugType type);
    // The size of a value of the type in bits, -1 when it has none.
    std::int32_t SizeBits(const DebugType &type);
    // The name of the function at the address: error 10 "can't locate to function pointer 0x%08x"
    // when no program knows one.
    std::string FunctionAt(std::uint32_t address);

    AddressSpace *space;
    MemoryInterface *memory;
    std::int32_t unit;
    int wordSize;
    DebugProgram *program = nullptr; // static class members
    ReadOptions options;
    bool device = false; // the next read bypasses caches
    bool hasPosition = false;
    ScopePath position; // the definition of the last identifier

  private:
    TypedValue ReadInteger(const DebugType &type, std::uint32_t address, int bitOffset);
    TypedValue ReadArray(const DebugType &type, std::uint32_t address);
    TypedValue ReadStructure(const DebugType &type, std::uint32_t address);
    TypedValue ReadString(std::uint32_t address, std::uint32_t limit, bool clipToMemory);
    bool AwarenessPrints(const char *typeName, std::uint32_t address);

    TypeSource *types_; // none: the database
    std::map<std::int32_t, DebugType> synthetic_;
    std::int32_t nextSynthetic_;
    std::set<std::int32_t> entered_; // the structure and array types being read, against loops
    int depth_ = 0;
    bool cached_ = false;
    std::uint32_t cacheStart_ = 0;
    std::vector<unsigned char> cache_;
};

// Reads and formats the object of the type at the address (the value list of `where`).
std::string FormatObject(AddressSpace *space, MemoryInterface *memory, std::int32_t scuId,
                         const DebugType &type, std::uint32_t address, bool pretty, int indent, int format);
