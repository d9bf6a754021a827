// The debug-information database: the linked units read from debug files (.dbg), their sections,
// linker symbols and compilation units, and the queries every symbolic command goes through.
//
// Queries take and return plain ids and copies of fixed records, so that no caller holds on to the
// database's memory across a load. No query raises: a failing one returns its failure value and
// records the database error (ErrorSet: the code and the text in ErrorMessage). Codes: 1 to 4 file
// and format errors of the readers, 6 an unknown symbol name, 7 an invalid id, 8 an invalid index,
// 9 an internal inconsistency.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A linked unit's summary.
struct IddLinkedUnitInfo {
    std::int32_t lkuId;
    const char *fileName;  // the debug file name given to IddLoad
    std::int32_t wordSize; // bytes: 2 or 4, 0 when the file named neither
    std::int32_t reserved;
};

// A compilation unit's summary; strings may be empty pointers.
struct IddScuInfo {
    std::int32_t scuId;
    const char *objectFile;
    const char *debugFile; // the debug file of its linked unit
    const char *sourceFile;
    std::int32_t codeSize; // bytes
    std::int32_t reserved;
    const char *commandDirectory;
    const char *commandLine;
};

// A compilation unit's version words.
struct IddVersion {
    std::int32_t scuId;
    std::int32_t level;    // 0 full, 1 minimal, 2 none
    std::int32_t language; // 1, 2 or 3
    std::int32_t flag;     // bit 15 of the version record
};

// A section of a linked unit that has a kind; also the result row of the section queries.
struct SectionEntry {
    std::int32_t id;   // global section id
    std::int32_t kind; // 1 code, 2 to 7 further kinds
    std::int32_t lkuId;
    const char *name;
    std::int32_t size;
    std::int32_t address;
};

inline constexpr std::int32_t kCodeSectionKind = 1;

// A linker symbol; also the result row of the symbol queries.
struct SymbolEntry {
    std::int32_t kind; // 0 code symbol, 1 data symbol
    const char *name;
    std::int32_t scuId;   // -1 when the symbol belongs to no module
    std::int32_t section; // global section id
    std::int32_t start;   // offset inside the section
    std::int32_t end;     // last offset that belongs to the symbol
    std::int32_t flags;   // bit 0 usage bit 1, bit 1 the name had a '%' suffix, bit 2 usage bit 4
};

inline constexpr std::int32_t kCodeSymbol = 0;
inline constexpr std::int32_t kDataSymbol = 1;

// A source position: the file, the lines of the include chain (for each include level from the
// unit's source file inwards the line of the include, last the line in the innermost file) and the
// index of the code range of that line. A position without a list has count -1.
class ScopePath {
  public:
    ScopePath() = default;
    // Copies the name and the lines; no list or a negative count gives count -1.
    ScopePath(const char *name, const std::int32_t *lines, std::int32_t count, std::int32_t statementIndex);

    // "<name line, line statement>", "<name>" without lines (or a first line 0), "<>" without a name.
    std::string Format() const;

    bool HasName() const { return hasName_; }
    const char *Name() const { return hasName_ ? name_.c_str() : nullptr; }
    std::int32_t Count() const { return static_cast<std::int32_t>(hasList_ ? lines_.size() : -1); }
    const std::vector<std::int32_t> &Lines() const { return lines_; }
    std::int32_t statementIndex = 0;

  private:
    bool hasName_ = false;
    std::string name_;
    bool hasList_ = false;
    std::vector<std::int32_t> lines_;
};

// The line lists compared element by element over the longer length (a missing line counts as 0):
// true when a's first differing line is smaller, or all are equal.
bool PrecedesOrEqual(const ScopePath &a, const ScopePath &b);
// Both named with equal names, equal counts and equal lines (the statement index is not compared).
bool SamePosition(const ScopePath &a, const ScopePath &b);

// A type of a compilation unit.
struct DebugType {
    enum Kind : std::int32_t {
        kSigned = 0,
        kUnsigned = 1,
        kFloat = 2,
        kEnum = 3,
        kArray = 4,
        kStruct = 5,
        kFunction = 6,
        kPointer = 7,
        kVoid = 8,
        kQualified = 9,
        kAlias = 10,
        kUndefined = 11,
    };
    struct Member {
        const char *name;
        std::int32_t type;  // structures
        std::int32_t value; // enumerations: the value; structures: the bit offset
        std::int32_t bits;  // structures: the bit size
    };
    std::int32_t id = 0;
    std::int32_t kind = kUndefined;
    std::int32_t sizeBits = 0;   // integer, float, enum, struct, pointer; array: the element's size
    std::int32_t target = 0;     // array element, pointer, qualified or alias target
    std::int32_t count = 0;      // array elements
    std::int32_t flags = 0;      // qualified: 1 const, 2 volatile, 8 packed, 16 device
    std::int32_t variant = 0;    // struct 0, union 1, class 2
    const char *name = nullptr;  // struct, alias
    std::vector<Member> members; // enum, struct
};

// A block of a compilation unit: a scope, the code range of a source line, a code range without a
// line, or a definition.
struct DebugBlock {
    enum Kind : std::int32_t { kScope = 0, kLineRange = 1, kCodeRange = 2, kDefinition = 3 };
    enum Definition : std::int32_t { kVariable = 0, kFunctionDef = 1, kTypeDef = 2, kModule = 3 };
    enum Access : std::int32_t {
        kFrameValue = 0,
        kFrameReference = 1,
        kOptimised = 2,
        kConstant = 3,
        kStatic = 4
    };
    std::int32_t id = 0;
    std::int32_t parent = -1;
    std::int32_t kind = kScope;
    // Scope.
    std::int32_t adjustment = 0;
    std::vector<std::int32_t> children;
    // Line range and definition.
    ScopePath position;
    // Line and code ranges; static variables and functions (section and offset).
    std::int32_t section = -1;
    std::int32_t first = 0;
    std::int32_t last = 0;
    // Definition.
    std::int32_t definition = kVariable;
    const char *name = nullptr;
    std::int32_t type = 0;                // variable, type definition
    std::int32_t access = kFrameValue;    // variable
    std::int32_t value = 0;               // variable: frame offset or section offset
    std::vector<unsigned char> constant;  // variable of access kConstant
    std::int32_t body = -1;               // function, module
    std::vector<const char *> parameters; // function
    std::int32_t workspace = 0;           // function
    std::int32_t functionKind = 0;        // 0 normal, 1 trap, 2 interrupt
};

// ---- Linked units ----

// Reads the debug file's tables into a new linked unit: its lku id, or -1 with the database error.
// A failed load leaves nothing behind but pooled names.
std::int32_t IddLoad(const char *debugFileName);
// 1, or 0 with code 7 "Invalid lku id (%d)".
int IddUnload(std::int32_t lkuId);

int IddLinkedUnit(std::int32_t lkuId, IddLinkedUnitInfo *info);

// ---- Compilation units ----

std::int32_t IddScuCount(std::int32_t lkuId);
// index: 0-based, in module-map order.
int IddScuByIndex(std::int32_t lkuId, std::int32_t index, IddScuInfo *info);
int IddScu(std::int32_t scuId, IddScuInfo *info);
// Reads the unit's version record first when it has not been read.
int IddScuVersion(std::int32_t scuId, IddVersion *version);
// The file of a position in the unit: its source file for a position of fewer than 2 lines, else
// the include file under the position's lines without the last one (loads the unit), or none.
const char *IddFileOfPosition(std::int32_t scuId, const ScopePath &position);

// ---- Loaded compilation units: types and blocks (each loads the unit when it is not) ----

// Loads the unit's debug information (shared by every member of its ring): 1, or 0.
int IddLoadUnit(std::int32_t scuId);
int IddType(std::int32_t scuId, std::int32_t typeId, DebugType *type);
// The unit's types in id order; the pointers stay valid while the unit stays loaded.
const DebugType *IddTypeFirst(std::int32_t scuId);
const DebugType *IddTypeNext(std::int32_t scuId, const DebugType *type);
int IddBlock(std::int32_t scuId, std::int32_t blockId, DebugBlock *block);
// Block 0 (the module definition), then the blocks in id order.
const DebugBlock *IddBlockFirst(std::int32_t scuId);
const DebugBlock *IddBlockNext(std::int32_t scuId, const DebugBlock *block);
// The range block that holds the offset of the section (the innermost, latest line), or -1.
std::int32_t IddBlockOfAddress(std::int32_t scuId, std::int32_t sectionId, std::int32_t offset);
// The line-range block at the position (full information only), or -1.
std::int32_t IddBlockOfPosition(std::int32_t scuId, const ScopePath &position);
// The function or static variable defined at the symbol, or -1.
std::int32_t IddFunctionBlockOfSymbol(const SymbolEntry &symbol);

// The raw listing of the unit's debug records on the stream: 1, or 0.
int IddDumpRecords(std::int32_t scuId, std::FILE *out);
// The processed listing of the unit's blocks, printed with ErrorPrintf.
void IddDumpBlocks(std::int32_t scuId);

// ---- Sections ----

std::int32_t IddSectionCount(std::int32_t lkuId);
int IddSectionByIndex(std::int32_t lkuId, std::int32_t index, SectionEntry *entry);
int IddSection(std::int32_t sectionId, SectionEntry *entry);
// The global id of the section of the linked unit that holds the address, or -1.
std::int32_t IddSectionOfAddress(std::int32_t lkuId, std::int32_t address);
// The compilation unit whose code range holds the offset of the section, or -1.
std::int32_t IddScuOfAddress(std::int32_t sectionId, std::int32_t offset);

// ---- Linker symbols of one linked unit ----

std::int32_t IddSymbolCount(std::int32_t lkuId);
int IddSymbolByNameOrder(std::int32_t lkuId, std::int32_t index, SymbolEntry *entry);
int IddSymbolByAddressOrder(std::int32_t lkuId, std::int32_t index, SymbolEntry *entry);
// The name-ordered array itself and its length; none for an unknown lku id.
const SymbolEntry *IddSymbolTable(std::int32_t lkuId, std::int32_t *count);
// The name-order index of the first symbol with exactly that name, or -1.
std::int32_t IddSymbolByName(std::int32_t lkuId, const char *name, SymbolEntry *entry);
// The symbols whose short name (the name up to its first '(') begins with the prefix.
std::int32_t IddSymbolPrefixCount(std::int32_t lkuId, const char *prefix);
// 1 with the n-th (from 1) of them in name order, else 0.
int IddSymbolByPrefix(std::int32_t lkuId, const char *prefix, std::int32_t n, SymbolEntry *entry);
// The symbol whose range holds the offset of the section, or none. With a name, only a symbol of
// that name among those holding the offset.
const SymbolEntry *IddSymbolAt(std::int32_t lkuId, std::int32_t sectionId, std::int32_t offset,
                               const char *name = nullptr);
