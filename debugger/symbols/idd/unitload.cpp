// Loading a compilation unit: its debug records turned into blocks, types and line information;
// the memory policy; the block listing.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "debugger/symbols/idd/debugrecords.h"
#include "debugger/symbols/idd/iddunits.h"
#include "support/base/allocate.h"
#include "support/base/error.h"
#include "support/base/exceptions.h"
#include "support/base/fatal.h"
#include "support/base/file.h"

namespace {

constexpr int kFormatError = 4;
// Used where one record refers to something the walk did not collect, such as a mark naming an
// unknown line record, or where DoScope is started on a record that opens no scope.
constexpr int kInternalError = 9;
// Counts the entries of lines_, the first of which belongs to the source file, so 255 files can be
// open inside each other.
constexpr std::size_t kMaxIncludeDepth = 256;
// Bounds the recursion of DoScope, which a damaged file could otherwise drive as deep as it has
// records. The module scope is one of the levels.
constexpr int kMaxScopeDepth = 4096;

// Workspace kinds, access methods and procedure kinds of the records.
enum : std::int32_t { kWorkspaceProc = 1, kWorkspaceSeq = 8 };
enum : std::int32_t {
    kAccessConst = 1,
    kAccessByval = 2,
    kAccessByref = 3,
    kAccessPlaced = 4,
    kAccessVoid = 5,
    kAccessLsbByval = 6,
    kAccessGsbByval = 8,
    kAccessOptimised = 10,
};
// Type codes of Typedef records.
enum : std::int32_t {
    kCodeArray = 30,
    kCodePointer = 31,
    kCodeEnum = 32,
    kCodeRecord = 33,
    kCodeVariant = 34,
    kCodeAlias = 35,
    kCodeQualifier = 36,
    kCodeUndef = 37,
    kCodeClass = 40,
};
// A bit in the flags of a qualifier record; when it is set, the qualifier refers to a packed copy
// of its target.
constexpr std::int32_t kPackedFlag = 8;

// Adds with wraparound. Addresses come from the file, and signed overflow would be undefined, so
// the sum is formed unsigned: 0x7fffffff plus 1 gives the lowest negative value.
std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A line entry: the record that made it, its scope block and its position.
struct LineEntry {
    std::int32_t scope;
    std::vector<std::int32_t> lines;
};

// A code address waiting for BuildRanges. lineIndex is the number of a record, a key of
// lineEntries_, and not a source line.
struct CodeMark {
    std::int32_t address;
    std::int32_t lineIndex; // -1: none
    std::int32_t scope;
};

// One load of a unit: the records, the position being walked and what the walk collects.
class Loader {
  public:
    // Takes the file name at construction, so the Loader must be made while the unit's file is the
    // current one, and unit.linkedUnit must not be null.
    Loader(SourceUnit &unit, LoadedUnit &info, const RecordTable &records)
        : unit_(unit), info_(info), records_(records), lku_(*unit.linkedUnit), file_(FileCurrentName()) {}

    void Load();

  private:
    const DebugRecord *Record(std::int32_t n) const { return records_.Get(n); }
    // Does not return: the error leaves through the GuardedRegion of IddLoadUnit. The text is
    // passed as an argument, so a percent sign in a file name is not taken for a format.
    [[noreturn]] void Fail(int code, const std::string &text) const { ErrorFatal(code, "%s", text.c_str()); }
    std::string File() const { return file_; }

    // A block's id is its index in info_.blocks, so blocks are only appended, never removed or
    // reordered. The new block is not yet among its parent's children; the caller adds it.
    DebugBlock &NewBlock(std::int32_t parent, std::int32_t kind) {
        DebugBlock &block = info_.blocks.emplace_back();
        block.id = static_cast<std::int32_t>(info_.blocks.size() - 1);
        block.parent = parent;
        block.kind = kind;
        info_.bytes += sizeof(DebugBlock);
        return block;
    }
    // Starts the type over: an id that is defined twice keeps nothing of the first definition. The
    // charged bytes are an estimate and grow on each call.
    DebugType &NewType(std::int32_t id, std::int32_t kind) {
        DebugType &type = info_.types[id];
        type = DebugType();
        type.id = id;
        type.kind = kind;
        info_.bytes += sizeof(DebugType) + 32;
        return type;
    }
    // Counts downward, which keeps ids made by the loader apart from the positive ones used in
    // records.
    std::int32_t Synthetic() { return info_.nextSyntheticType--; }

    // Replaces the innermost line but keeps the lines of the including files. lines_ is never
    // empty, which makes back() valid.
    ScopePath Position(std::int32_t line) const {
        std::vector<std::int32_t> lines = lines_;
        lines.back() = line;
        return ScopePath(unit_.sourceFile, lines.data(), static_cast<std::int32_t>(lines.size()), 0);
    }
    ScopePath CurrentPosition() const {
        return ScopePath(unit_.sourceFile, lines_.data(), static_cast<std::int32_t>(lines_.size()), 0);
    }
    // Copies the current lines, so the entry stays right after the walk enters or leaves files.
    void LineEntryAt(std::int32_t record, std::int32_t scope) { lineEntries_[record] = {scope, lines_}; }

    // (section, offset) of a record address.
    std::pair<std::int32_t, std::int32_t> Translate(std::int32_t address);
    void PredefinedTypes();
    std::int32_t DoScope(std::int32_t r, std::int32_t parent, std::int32_t adjustment, std::int32_t *blockId);
    std::int32_t Process(std::int32_t n, const DebugRecord &r, std::int32_t scope);
    void Variable(std::int32_t n, const DebugRecord &r, std::int32_t scope, const ScopePath &position);
    std::int32_t Procedure(std::int32_t n, const DebugRecord &r, std::int32_t scope);
    void Typedef(std::int32_t n, const DebugRecord &r, std::int32_t scope);
    std::int32_t NextLineMarkLine(std::int32_t n) const;
    void MarkSymbol(std::int32_t section, std::int32_t offset, std::int32_t block);
    std::int32_t SizeBits(std::int32_t id, int depth = 0);
    std::int32_t PackedCopy(std::int32_t id, int depth = 0);
    void CheckChains();
    void BuildRanges();

    SourceUnit &unit_;
    LoadedUnit &info_;
    const RecordTable &records_;
    LinkedUnit &lku_;
    std::string file_;
    // Added to the addresses of procedures and code marks; it stays 0 unless Load takes it from
    // the unit's first range.
    std::int32_t addressBase_ = 0;
    std::int32_t staticBaseType_ = 0;
    // The include path being walked, outermost file first. The last entry is the latest line seen
    // in the innermost file, 0 before its first LineMark.
    std::vector<std::int32_t> lines_{0};
    int openIncludes_ = 0;
    // True from a procedure to the next LineMark, the stretch in which variables are the
    // procedure's parameters.
    bool procedureSeen_ = false;
    int depth_ = 0;
    // Keyed by record number; BuildRanges resolves the line of each code mark here.
    std::map<std::int32_t, LineEntry> lineEntries_;
    std::vector<CodeMark> marks_;
    // The section that held the last translated address, tried first the next time.
    const SectionEntry *lastSection_ = nullptr;
    // Filled on first use by a const method, hence mutable.
    mutable std::vector<std::int32_t> nextLine_;
};

// Turns a record address into a section id and an offset after adding the linked unit's start
// address. If no section holds the sum, the result is section -1 with the sum itself as the
// offset.
std::pair<std::int32_t, std::int32_t> Loader::Translate(std::int32_t address) {
    std::int32_t sum = Add(address, lku_.startCodeAddress);
    // The equality test lets an empty section hold its own start address, since its last byte
    // would lie before it. The end is computed in 64 bits so that address plus size cannot
    // overflow.
    auto holds = [sum](const SectionEntry *s) {
        std::int64_t last = std::int64_t{s->address} + s->size - 1;
        return sum == s->address || (s->address <= sum && sum <= last);
    };
    if (!lastSection_ || !holds(lastSection_)) {
        lastSection_ = nullptr;
        for (const SectionEntry &s : lku_.sections)
            if (holds(&s)) {
                lastSection_ = &s;
                break;
            }
    }
    if (!lastSection_)
        return {-1, sum};
    // Subtracts unsigned, so sections at negative addresses give the same offset without signed
    // overflow.
    return {lastSection_->id, static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) -
                                                        static_cast<std::uint32_t>(lastSection_->address))};
}

// Enters the types that records may name without defining them. A basic type has two entries: an
// unnamed one with a synthetic id that holds kind and size, and a named alias with the fixed id.
// Only int, unsigned int and the pointers follow the unit's word size; long stays at 32 bits.
void Loader::PredefinedTypes() {
    const std::int32_t word = unit_.wordBits;
    auto base = [&](std::int32_t kind, std::int32_t bits) {
        std::int32_t id = Synthetic();
        NewType(id, kind).sizeBits = bits;
        return id;
    };
    auto alias = [&](std::int32_t id, std::int32_t target, const char *name) {
        DebugType &t = NewType(id, DebugType::kAlias);
        t.target = target;
        t.name = AllocPoolString(name);
    };
    alias(4, base(DebugType::kSigned, word), "int");
    alias(15, base(DebugType::kSigned, 8), "char");
    alias(Synthetic(), 15, "signed char");
    alias(5, base(DebugType::kSigned, 16), "short");
    alias(6, base(DebugType::kSigned, 32), "long");
    alias(8, base(DebugType::kFloat, 32), "float");
    alias(9, base(DebugType::kFloat, 64), "double");
    alias(3, base(DebugType::kUnsigned, 8), "unsigned char");
    alias(16, base(DebugType::kUnsigned, 16), "unsigned short");
    alias(17, base(DebugType::kUnsigned, 32), "unsigned long");
    alias(19, base(DebugType::kUnsigned, word), "unsigned int");
    alias(Synthetic(), 19, "unsigned");
    DebugType &pointer = NewType(20, DebugType::kPointer);
    pointer.sizeBits = word;
    std::int32_t function = Synthetic();
    NewType(function, DebugType::kFunction);
    info_.types[20].target = function;
    NewType(14, DebugType::kVoid);
    // The type given to "<GSB>" variables: a pointer to type 4, int.
    DebugType &staticBase = NewType(staticBaseType_, DebugType::kPointer);
    staticBase.target = 4;
    staticBase.sizeBits = word;
}

// Runs one load from start to end: types, then the walk over the records, then the checks and
// ranges that need the whole walk behind them. It may be called once per Loader, since the
// collected state is not reset.
void Loader::Load() {
    staticBaseType_ = Synthetic(); // reserved before any other synthetic id
    if (unit_.vxLink && !unit_.ranges.empty())
        addressBase_ = unit_.ranges.front().first;
    // Level 2 yields no blocks and no types, yet the unit counts as loaded.
    if (unit_.version.level == 2)
        return;
    // Level 0 is full information. The remaining levels are minimal: no predefined types, no
    // "<GSB>" or parameter lists, and code ranges without positions.
    info_.full = unit_.version.level == 0;
    if (info_.full)
        PredefinedTypes();
    // Must be the first block, because id 0 is used as the parent of the module's scope here and
    // as the starting point of the listing.
    DebugBlock &root = NewBlock(-1, DebugBlock::kDefinition);
    root.definition = DebugBlock::kModule;
    root.name = unit_.sourceFile;
    const std::int32_t zero = 0;
    root.position = ScopePath(unit_.sourceFile, &zero, 1, 0);
    std::int32_t body = -1;
    DoScope(0, 0, 0, &body);
    info_.blocks[0].body = body;
    // Runs after the walk because an alias may name a type defined by a later record.
    CheckChains();
    BuildRanges();
}

std::int32_t Loader::NextLineMarkLine(std::int32_t n) const {
    // The line of the first LineMark after every record number, made once in one backward pass.
    if (nextLine_.empty()) {
        nextLine_.assign(static_cast<std::size_t>(records_.Highest()) + 2, 0);
        for (std::int32_t i = records_.Highest(); i >= 0; --i) {
            const DebugRecord *r = Record(i + 1);
            nextLine_[static_cast<std::size_t>(i)] =
                r && r->kind == kLineMark ? r->values[0] : nextLine_[static_cast<std::size_t>(i) + 1];
        }
    }
    return n >= 0 && n <= records_.Highest() ? nextLine_[static_cast<std::size_t>(n)] : 0;
}

// Ties a symbol to the block that defines it, provided the symbol starts exactly at the offset; an
// address in the middle of a symbol marks nothing. The table belongs to the linked unit and runs
// parallel to byName, so it is not dropped with the unit's blocks and relies on a reload giving
// the same ids.
void Loader::MarkSymbol(std::int32_t section, std::int32_t offset, std::int32_t block) {
    const SymbolEntry *symbol = IddSymbolAt(lku_.lkuId, section, offset);
    if (symbol && symbol->start == offset)
        lku_.functionBlocks[static_cast<std::size_t>(symbol - lku_.byName.data())] = block;
}

// Walks the records of one scope, beginning behind the record r that opens it, and answers the
// number of the first record after its end. Nested scopes come back here through Process. The new
// block's id goes out through blockId, and adding it to the parent is the caller's task.
std::int32_t Loader::DoScope(std::int32_t r, std::int32_t parent, std::int32_t adjustment,
                             std::int32_t *blockId) {
    const DebugRecord *opening = Record(r);
    if (++depth_ > kMaxScopeDepth)
        Fail(kFormatError, File() + ": Scopes nested too deeply at record " + std::to_string(r));
    const std::int32_t scope = NewBlock(parent, DebugBlock::kScope).id;
    info_.blocks[static_cast<std::size_t>(scope)].adjustment = adjustment;
    *blockId = scope;
    std::int32_t endKind = -1;
    if (opening && opening->kind == kWorkSpace) {
        endKind = kEndseg;
        // A nonzero third value in a procedure's workspace is the frame offset of the static base,
        // which is shown as a variable of its own ahead of the parameters.
        if (info_.full && opening->values[0] == kWorkspaceProc && opening->values[2] != 0) {
            DebugBlock &gsb = NewBlock(scope, DebugBlock::kDefinition);
            gsb.definition = DebugBlock::kVariable;
            gsb.name = AllocPoolString("<GSB>");
            gsb.type = staticBaseType_;
            gsb.access = DebugBlock::kFrameValue;
            gsb.value = opening->values[2];
            gsb.position = CurrentPosition();
            info_.blocks[static_cast<std::size_t>(scope)].children.push_back(gsb.id);
        } else if (!info_.full) {
            // With minimal information a code mark may name a record that is no LineMark, such as
            // this workspace, an end record or a gap in the numbering. Each gets a line entry, or
            // BuildRanges would fail to resolve the mark.
            LineEntryAt(r, scope);
        }
    } else if (opening && opening->kind == kBeginscope) {
        endKind = kEndscope;
    } else if (opening && opening->kind == kVersion && r == 0) {
        // The module scope has no end record and normally runs to the end of the table. A second
        // version record stops it, and the check after the loop then reports the missing end.
        endKind = kVersion;
    } else {
        Fail(kInternalError, "Invalid record passed to DoScope");
    }
    std::int32_t n = r + 1;
    const std::int32_t highest = records_.Highest();
    while (n <= highest) {
        const DebugRecord *record = Record(n);
        // Record numbers can have gaps; a missing number is stepped over.
        if (!record) {
            if (!info_.full)
                LineEntryAt(n, scope);
            ++n;
            continue;
        }
        // Only the matching end closes a scope. An Endscope inside a workspace goes to Process and
        // is reported there as an extra one.
        if (record->kind == endKind)
            break;
        n = Process(n, *record, scope);
    }
    // Running off the end of the table is accepted for any scope, so scopes left open by the last
    // record close here without an error.
    if (n <= highest) {
        const DebugRecord *end = Record(n);
        if (!end || (end->kind != kEndseg && end->kind != kEndscope))
            Fail(kFormatError, File() + ": Cannot locate ENDSEG/ENDSCOPE debug record");
        if (!info_.full)
            LineEntryAt(n, scope);
        ++n;
    }
    --depth_;
    return n;
}

// Processes record n inside the scope; answers the number of the next record to process.
std::int32_t Loader::Process(std::int32_t n, const DebugRecord &r, std::int32_t scope) {
    std::vector<std::int32_t> &children = info_.blocks[static_cast<std::size_t>(scope)].children;
    switch (r.kind) {
    case kStartFile: {
        ++openIncludes_;
        const DebugRecord *before = Record(n - 1);
        // A StartFile without a LineMark right before it opens no level, since the line of the
        // inclusion would be unknown.
        if (before && before->kind == kLineMark) {
            const DebugRecord *name = Record(n + 1);
            if (!name || name->kind != kFilename)
                Fail(kFormatError, File() + ": Can't find the filename tag!");
            std::int32_t line = before->values[0];
            bool ownFile =
                line == 1 && unit_.sourceFile && name->text && std::strcmp(name->text, unit_.sourceFile) == 0;
            if (!ownFile) {
                if (lines_.size() >= kMaxIncludeDepth)
                    Fail(kFormatError, File() + ": Exceeded the maximum include depth of " +
                                           std::to_string(kMaxIncludeDepth));
                lines_.back() = line;
                info_.includes[lines_] = name->text;
                lines_.push_back(0);
            }
        }
        return n + 1;
    }
    case kEndFile:
        // An EndFile with no file open is ignored, and the source file's own entry is never
        // popped, so lines_ keeps at least one element.
        if (openIncludes_ > 0) {
            --openIncludes_;
            if (lines_.size() > 1)
                lines_.pop_back();
        }
        return n + 1;
    case kWorkSpace: {
        if (r.values[0] != kWorkspaceProc && r.values[0] != kWorkspaceSeq)
            Fail(kFormatError,
                 File() + ": Unknown workspace segment type (" + std::to_string(r.values[0]) + ")");
        std::int32_t block = -1;
        // DoScope processes the whole nested scope and answers the record behind it, so this loop
        // does not see the inner records again.
        std::int32_t next = DoScope(n, scope, r.values[1], &block);
        info_.blocks[static_cast<std::size_t>(scope)].children.push_back(block);
        return next;
    }
    case kBeginscope: {
        std::int32_t block = -1;
        std::int32_t next = DoScope(n, scope, 0, &block);
        info_.blocks[static_cast<std::size_t>(scope)].children.push_back(block);
        return next;
    }
    case kEndseg:
    case kEndscope:
        Fail(kFormatError, File() + ": Extra endscope/endseg record at record " + std::to_string(n));
    case kVariable: {
        // Parameters stand between the procedure and its first LineMark and take the procedure's
        // line. Other variables precede the line they belong to, so they take the next LineMark's.
        std::int32_t line = procedureSeen_ ? lines_.back() : NextLineMarkLine(n);
        Variable(n, r, scope, Position(line));
        return n + 1;
    }
    case kProcedure:
        return Procedure(n, r, scope);
    case kConstant: {
        // These two names make no block, but their record number gets a line entry so that a code
        // mark can refer to it.
        if (r.text && (std::strcmp(r.text, "$ps") == 0 || std::strcmp(r.text, "$pc") == 0)) {
            LineEntryAt(n, scope);
            return n + 1;
        }
        DebugBlock &block = NewBlock(scope, DebugBlock::kDefinition);
        block.definition = DebugBlock::kVariable;
        block.name = r.text;
        block.type = r.values[0];
        block.access = DebugBlock::kConstant;
        block.position = Position(NextLineMarkLine(n));
        // The low word, then the high word, each little-endian.
        for (std::int32_t word : {r.values[2], r.values[1]})
            for (int i = 0; i < 4; ++i)
                block.constant.push_back(
                    static_cast<unsigned char>(static_cast<std::uint32_t>(word) >> (8 * i)));
        info_.blocks[static_cast<std::size_t>(scope)].children.push_back(block.id);
        return n + 1;
    }
    case kTypedef:
        Typedef(n, r, scope);
        return n + 1;
    case kLineMark:
        lines_.back() = r.values[0];
        // Stored under the record number, which is what the code marks refer to; a later LineMark
        // for the same source line makes a separate entry.
        lineEntries_[n] = {scope, lines_};
        procedureSeen_ = false;
        return n + 1;
    case kCodemark:
        // Only collected here. A range ends where the next mark begins, and the marks need not
        // come in address order, so ranges wait for BuildRanges.
        marks_.push_back({Add(r.values[1], addressBase_), r.values[0], scope});
        return n + 1;
    case kLibpatch:
        // Has no line, so it becomes a code range even in a full unit. Its address is taken
        // without addressBase_.
        marks_.push_back({r.values[0], -1, scope});
        return n + 1;
    // Nothing to do at this point: file names and type members are read by StartFile and Typedef,
    // which look ahead to them.
    case kFilename:
    case kAddressFix:
    case kEnumMember:
    case kRecordMember:
    case kVariantMember:
    case kIndirectCall:
    case kProcedureCall:
        return n + 1;
    default:
        (void)children;
        Fail(kFormatError, File() + ": Unknown debug record " + std::to_string(r.kind));
    }
}

// Maps the record's access method to that of the block. Several methods share kOptimised, and an
// unlisted one fails the load before a block is made.
void Loader::Variable(std::int32_t, const DebugRecord &r, std::int32_t scope, const ScopePath &position) {
    std::int32_t access = 0;
    switch (r.values[1]) {
    case kAccessConst:
        access = DebugBlock::kStatic;
        break;
    case kAccessByval:
        access = DebugBlock::kFrameValue;
        break;
    case kAccessByref:
        access = DebugBlock::kFrameReference;
        break;
    case kAccessPlaced:
    case kAccessVoid:
    case kAccessLsbByval:
    case kAccessGsbByval:
    case kAccessOptimised:
        access = DebugBlock::kOptimised;
        break;
    default:
        Fail(kFormatError, File() + ": Unknown variable access method (" + std::to_string(r.values[1]) + ")");
    }
    DebugBlock &block = NewBlock(scope, DebugBlock::kDefinition);
    block.definition = DebugBlock::kVariable;
    block.name = r.text;
    block.type = r.values[0];
    block.access = access;
    block.position = position;
    block.value = r.values[2];
    // For a static variable the value is an address, replaced here by a section and an offset. For
    // the others it stays the number from the record.
    if (access == DebugBlock::kStatic) {
        auto [section, offset] = Translate(r.values[2]);
        block.section = section;
        block.value = offset;
        MarkSymbol(section, offset, block.id);
    }
    info_.blocks[static_cast<std::size_t>(scope)].children.push_back(block.id);
}

// Makes the function's block and then walks its body, which must open with a workspace record
// directly behind the procedure. It answers the record after that body.
std::int32_t Loader::Procedure(std::int32_t n, const DebugRecord &r, std::int32_t scope) {
    std::int32_t functionKind = 0;
    switch (r.values[0]) {
    case 0:
    case 1:
        break;
    case 8:
    case 9:
        // Kind 1 is listed as a trap function and kind 2 as an interrupt function.
        functionKind = 1;
        break;
    case 10:
    case 11:
        functionKind = 2;
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        // These kinds define no function. The walk goes on with the very next record, so a
        // workspace behind it is treated as an ordinary nested scope.
        return n + 1;
    default:
        Fail(kFormatError, File() + ": Expected a procedure record");
    }
    const DebugRecord *workspace = Record(n + 1);
    if (!workspace || workspace->kind != kWorkSpace || workspace->values[0] != kWorkspaceProc)
        Fail(kFormatError, File() + ": Can't find workspace record for procedure");
    DebugBlock &block = NewBlock(scope, DebugBlock::kDefinition);
    const std::int32_t id = block.id;
    block.definition = DebugBlock::kFunctionDef;
    block.name = r.text;
    block.workspace = r.values[2];
    block.functionKind = functionKind;
    auto [section, offset] = Translate(Add(r.values[1], addressBase_));
    block.section = section;
    block.value = offset;
    block.position = Position(lines_.back());
    if (info_.full) {
        std::vector<const char *> parameters;
        // Looks ahead without consuming anything: the same Variable records are processed again in
        // the body, where they get their blocks. The first LineMark ends the parameters.
        for (std::int32_t i = n + 2; i <= records_.Highest(); ++i) {
            const DebugRecord *p = Record(i);
            if (p && p->kind == kLineMark)
                break;
            if (p && p->kind == kVariable)
                parameters.push_back(p->text);
        }
        if (workspace->values[2] != 0)
            parameters.push_back(AllocPoolString("<GSB>"));
        block.parameters = std::move(parameters);
    }
    info_.blocks[static_cast<std::size_t>(scope)].children.push_back(id);
    MarkSymbol(section, offset, id);
    // Set before the body is walked, so that the parameters in it take the procedure's line.
    procedureSeen_ = true;
    std::int32_t body = -1;
    std::int32_t next = DoScope(n + 1, id, workspace->values[1], &body);
    // Stored through the id, because the walk of the body has appended further blocks since this
    // one was made.
    info_.blocks[static_cast<std::size_t>(id)].body = body;
    return next;
}

// Enters one type under the id from the record and, for named kinds, a definition block in the
// scope. The member records that follow are read ahead; Process later steps over them.
void Loader::Typedef(std::int32_t n, const DebugRecord &r, std::int32_t scope) {
    const std::int32_t id = r.values[0], code = r.values[1], detail = r.values[2], count = r.values[3];
    auto unknown = [&] {
        Fail(kFormatError, File() + ": Unknown typedef record (" + std::to_string(code) + ")");
    };
    // The members are the records that follow; a count beyond the records there is refused first.
    auto members = [&](std::int32_t expected, std::int32_t other, DebugType &type) {
        // Checked before the loop so that a huge count costs nothing: record 1 of a table ending
        // at 2 can have at most one member.
        if (count < 0 || count > records_.Highest() - n)
            unknown();
        for (std::int32_t i = 1; i <= count; ++i) {
            const DebugRecord *m = Record(n + i);
            if (!m || (m->kind != expected && m->kind != other))
                unknown();
            // Enum members carry a value only, so their type and size are 0. Record members carry
            // type, bit offset and size in bits.
            if (m->kind == kEnumMember)
                type.members.push_back({m->text, 0, m->values[0], 0});
            else
                type.members.push_back({m->text, m->values[0], m->values[1], m->values[2]});
        }
        info_.bytes += type.members.size() * sizeof(DebugType::Member);
    };
    const char *prefix = nullptr;
    switch (code) {
    case kCodeArray: {
        // Measured before NewType clears the entry, and it is the size of one element, not of the
        // array. An element type not defined yet gives -1.
        std::int32_t element = SizeBits(detail);
        DebugType &t = NewType(id, DebugType::kArray);
        t.target = detail;
        t.sizeBits = element;
        t.count = count;
        break;
    }
    case kCodePointer: {
        DebugType &t = NewType(id, DebugType::kPointer);
        t.target = detail;
        t.sizeBits = unit_.wordBits;
        break;
    }
    case kCodeEnum: {
        // Built apart and moved in once the members are read. The assignment replaces what NewType
        // has set, so id and kind must be filled in here too.
        DebugType t;
        t.id = id;
        t.kind = DebugType::kEnum;
        t.sizeBits = unit_.wordBits;
        t.name = r.text;
        members(kEnumMember, kEnumMember, t);
        NewType(id, DebugType::kEnum) = std::move(t);
        prefix = "enum ";
        break;
    }
    case kCodeRecord:
    case kCodeVariant:
    case kCodeClass: {
        DebugType t;
        t.id = id;
        t.kind = DebugType::kStruct;
        t.name = r.text;
        t.variant = code == kCodeRecord ? 0 : code == kCodeVariant ? 1 : 2;
        // The record gives the size in bytes, the type holds bits: 8 bytes become 64.
        t.sizeBits = static_cast<std::int32_t>(static_cast<std::uint32_t>(detail) * 8u);
        members(kRecordMember, kVariantMember, t);
        NewType(id, DebugType::kStruct) = std::move(t);
        prefix = code == kCodeRecord ? "struct " : code == kCodeVariant ? "union " : "class ";
        break;
    }
    case kCodeAlias: {
        DebugType &t = NewType(id, DebugType::kAlias);
        t.target = detail;
        t.name = r.text;
        prefix = "";
        break;
    }
    case kCodeQualifier: {
        // The copy is made before the entry for this id is touched, because it adds types of its
        // own and needs the target to exist already.
        std::int32_t target = count & kPackedFlag ? PackedCopy(detail) : detail;
        DebugType &t = NewType(id, DebugType::kQualified);
        t.flags = count;
        t.target = target;
        break;
    }
    case kCodeUndef:
        NewType(id, DebugType::kUndefined);
        break;
    default:
        unknown();
    }
    // Arrays, pointers, qualifiers and undefined types leave prefix null and get no block. An
    // alias has an empty prefix, which still makes one.
    if (prefix) {
        DebugBlock &block = NewBlock(scope, DebugBlock::kDefinition);
        block.definition = DebugBlock::kTypeDef;
        block.name = AllocPoolString((std::string(prefix) + (r.text ? r.text : "")).c_str());
        block.type = id;
        block.position = Position(NextLineMarkLine(n));
        info_.blocks[static_cast<std::size_t>(scope)].children.push_back(block.id);
    }
}

// Answers the size of a type in bits, following aliases and qualifiers to the type behind them, or
// -1 if an id on the way is not defined.
std::int32_t Loader::SizeBits(std::int32_t id, int depth) {
    auto it = info_.types.find(id);
    if (it == info_.types.end())
        return -1;
    // A chain that does not repeat visits each type at most once, so going deeper than the number
    // of types proves a cycle. CheckChains has not run yet when this is called during the walk.
    if (depth > static_cast<int>(info_.types.size()))
        Fail(kFormatError, File() + ": Type " + std::to_string(id) + " refers to itself");
    const DebugType &t = it->second;
    switch (t.kind) {
    case DebugType::kArray:
        // The stored size is that of one element: 32 bits times 10 gives 320. The product wraps
        // instead of overflowing.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(t.sizeBits) *
                                         static_cast<std::uint32_t>(t.count));
    case DebugType::kStruct:
        for (const LoadedUnit::PackedCopy &p : info_.packed)
            if (p.copy == id)
                return p.bits;
        return t.sizeBits;
    case DebugType::kFunction:
        return unit_.wordBits;
    case DebugType::kVoid:
    case DebugType::kUndefined:
        return 0;
    case DebugType::kQualified:
    case DebugType::kAlias:
        return SizeBits(t.target, depth + 1);
    default:
        return t.sizeBits;
    }
}

// Makes a copy of a struct with its members placed bit by bit, and answers the copy's id. Through
// an alias or qualifier, the whole chain is copied so that the original types keep their layout.
std::int32_t Loader::PackedCopy(std::int32_t id, int depth) {
    // A type is packed once; later qualifiers on the same source share the copy.
    for (const LoadedUnit::PackedCopy &p : info_.packed)
        if (p.source == id)
            return p.copy;
    auto it = info_.types.find(id);
    if (it == info_.types.end())
        Fail(kFormatError, File() + ": qualified type " + std::to_string(id) + " nonexistant ");
    if (depth > static_cast<int>(info_.types.size()))
        Fail(kFormatError, File() + ": Type " + std::to_string(id) + " refers to itself");
    // A copy by value, since the recursion and NewType below add entries to the map and the source
    // must stay unchanged.
    DebugType copy = it->second;
    std::int32_t bits = 0;
    if (copy.kind == DebugType::kStruct) {
        std::uint32_t offset = 0;
        for (DebugType::Member &m : copy.members) {
            // Each member starts where the one before it ended: sizes of 8 and 32 bits give
            // offsets 0 and 8 and a total of 40. Gaps of the original layout disappear.
            m.value = static_cast<std::int32_t>(offset);
            offset += static_cast<std::uint32_t>(m.bits);
        }
        bits = static_cast<std::int32_t>(offset);
    } else if (copy.kind == DebugType::kQualified || copy.kind == DebugType::kAlias) {
        // The inner copy is finished first, so it receives its synthetic id before the outer one.
        copy.target = PackedCopy(copy.target, depth + 1);
        bits = SizeBits(copy.target, depth + 1);
    } else {
        Fail(kFormatError, File() + ": packed type " + std::to_string(id) + " not a record ");
    }
    copy.id = Synthetic();
    if (copy.kind == DebugType::kStruct)
        copy.sizeBits = bits;
    std::int32_t copyId = copy.id;
    NewType(copyId, copy.kind) = std::move(copy);
    info_.packed.push_back({id, copyId, bits});
    return copyId;
}

// Every alias and qualifier chain ends: later users follow them without a guard of their own.
void Loader::CheckChains() {
    // Starts from each type in turn and fails once more steps were taken than there are types,
    // which only a cycle can cause. A chain that reaches an undefined id counts as ended.
    for (const auto &[id, type] : info_.types) {
        std::int32_t at = id;
        for (std::size_t steps = 0;; ++steps) {
            auto it = info_.types.find(at);
            if (it == info_.types.end() ||
                (it->second.kind != DebugType::kAlias && it->second.kind != DebugType::kQualified))
                break;
            if (steps > info_.types.size())
                Fail(kFormatError, File() + ": Type " + std::to_string(id) + " refers to itself");
            at = it->second.target;
        }
    }
}

// Turns the collected marks into ranges, adds each to its scope, and builds the two sorted indexes
// of line and range blocks. Block ids for ranges follow address order and come after those of the
// definitions.
void Loader::BuildRanges() {
    std::stable_sort(marks_.begin(), marks_.end(), [](const CodeMark &a, const CodeMark &b) {
        // At equal addresses the lower record number goes first, and a mark without a line, with
        // -1, before all others. This decides which mark keeps just one byte.
        return a.address != b.address ? a.address < b.address : a.lineIndex < b.lineIndex;
    });
    struct Placed {
        std::int32_t section, offset;
        const LineEntry *line;
        const SymbolEntry *symbol;
        std::int32_t scope;
    };
    std::vector<Placed> placed;
    placed.reserve(marks_.size());
    for (const CodeMark &m : marks_) {
        auto [section, offset] = Translate(m.address);
        const LineEntry *line = nullptr;
        if (m.lineIndex != -1) {
            // The pointer kept in placed stays valid because nothing is added to the map from here
            // on.
            auto it = lineEntries_.find(m.lineIndex);
            if (it == lineEntries_.end())
                Fail(kInternalError,
                     File() + ": Unable to locate line info (" + std::to_string(m.lineIndex) + ")");
            line = &it->second;
        }
        placed.push_back({section, offset, line, IddSymbolAt(lku_.lkuId, section, offset), m.scope});
    }
    // The end offset of a symbol is inclusive.
    auto inside = [](const SymbolEntry *s, const Placed &p) {
        return s && s->section == p.section && s->start <= p.offset && p.offset <= s->end;
    };
    // The symbol that the current run of marks lies in. It moves on only when the next mark falls
    // outside it.
    const SymbolEntry *current = placed.empty() ? nullptr : placed.front().symbol;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed &m = placed[i];
        std::int32_t last = m.offset;
        if (i + 1 == placed.size()) {
            // The last mark extends to the end of its symbol, or covers a single offset if there
            // is none.
            last = current ? current->end : m.offset;
        } else {
            const Placed &next = placed[i + 1];
            // The byte before the next mark. Two marks at one offset would give an end before the
            // start, so the earlier then covers just that offset.
            auto before = [&] { return next.offset == m.offset ? m.offset : Add(next.offset, -1); };
            // Within one symbol ranges meet: marks at 0 and 0x20 in a symbol ending at 0x7f give 0
            // to 0x1f and 0x20 to 0x7f. When the next mark lies in another symbol, the range stops
            // at the end of its own and does not run across the gap.
            if (current && inside(current, next)) {
                last = before();
            } else {
                last = current ? current->end : before();
                current = next.symbol;
            }
        }
        // A mark with a line belongs to the scope where that line was recorded, which can differ
        // from the scope holding the mark.
        std::int32_t scope = m.line ? m.line->scope : m.scope;
        if (scope < 0 || static_cast<std::size_t>(scope) >= info_.blocks.size() ||
            info_.blocks[static_cast<std::size_t>(scope)].kind != DebugBlock::kScope)
            Fail(kInternalError, File() + ": Can't find the scope (" + std::to_string(scope) + ") in " +
                                     (info_.full ? "UpdateFullBlock()" : "UpdateMinimalBlock()"));
        bool lineRange = m.line && info_.full;
        DebugBlock &block = NewBlock(scope, lineRange ? DebugBlock::kLineRange : DebugBlock::kCodeRange);
        block.section = m.section;
        block.first = m.offset;
        block.last = last;
        if (lineRange) {
            block.position = ScopePath(unit_.sourceFile, m.line->lines.data(),
                                       static_cast<std::int32_t>(m.line->lines.size()), 0);
            info_.lineBlocks.push_back(block.id);
        }
        info_.blocks[static_cast<std::size_t>(scope)].children.push_back(block.id);
        info_.rangeBlocks.push_back(block.id);
    }
    auto blockAt = [&](std::int32_t id) -> const DebugBlock & {
        return info_.blocks[static_cast<std::size_t>(id)];
    };
    // Ordered by section, then first offset, then last, so ranges of one section lie together.
    std::stable_sort(info_.rangeBlocks.begin(), info_.rangeBlocks.end(), [&](std::int32_t a, std::int32_t b) {
        const DebugBlock &x = blockAt(a), &y = blockAt(b);
        if (x.section != y.section)
            return x.section < y.section;
        return x.first != y.first ? x.first < y.first : x.last < y.last;
    });
    // Fewer lines come first, so positions in included files sort behind those of the source file.
    // Ties go by block id, which is address order.
    std::stable_sort(info_.lineBlocks.begin(), info_.lineBlocks.end(), [&](std::int32_t a, std::int32_t b) {
        const DebugBlock &x = blockAt(a), &y = blockAt(b);
        if (x.position.Count() != y.position.Count())
            return x.position.Count() < y.position.Count();
        if (x.position.Lines() != y.position.Lines())
            return x.position.Lines() < y.position.Lines();
        return a < b;
    });
    for (std::size_t i = 0; i < info_.lineBlocks.size(); ++i) {
        DebugBlock &block = info_.blocks[static_cast<std::size_t>(info_.lineBlocks[i])];
        if (i > 0) {
            const DebugBlock &previous = blockAt(info_.lineBlocks[i - 1]);
            if (SamePosition(block.position, previous.position)) {
                block.position.statementIndex = previous.position.statementIndex + 1;
                continue;
            }
        }
        block.position.statementIndex = 0;
    }
    info_.bytes += info_.lineBlocks.size() * 4 + info_.rangeBlocks.size() * 4 + lineEntries_.size() * 16;
}

} // namespace

// ---- Loading, unloading and the memory policy ----

void IddSetMemoryLimit(std::size_t bytes) { Database().memoryLimit = bytes; }

// Units linked through ring share one load and are dropped together, whichever member is passed.
// Pointers to their blocks and types must not be used afterwards. Answers false if nothing was
// loaded.
bool IddUnloadUnit(SourceUnit &unit) {
    if (!unit.loaded)
        return false;
    IddDatabase &db = Database();
    // Taking the smaller value keeps the unsigned total from wrapping below zero.
    db.loadedBytes -= std::min(db.loadedBytes, unit.info ? unit.info->bytes : 0);
    --db.loadedCount;
    SourceUnit *member = &unit;
    do {
        member->info.reset();
        member->loaded = 0;
        // A unit without a ring is its own successor, which ends the loop after one turn.
        member = member->ring ? member->ring : member;
    } while (member != &unit);
    return true;
}

// Frees one loaded unit, with its ring, per call, starting from the back of the list. The answer
// is 0 when nothing was left to free.
int IddFreeSomeMemory() {
    std::vector<SourceUnit *> &scus = Database().scus;
    for (auto it = scus.rbegin(); it != scus.rend(); ++it)
        if (IddUnloadUnit(**it))
            return 1;
    return 0;
}

// Loads a unit unless it already is, and answers 1, or 0 with the error set. Results are published
// only after the whole load has succeeded.
int IddLoadUnit(std::int32_t scuId) {
    SourceUnit *unit = FindSourceUnit(scuId);
    if (!unit) {
        ErrorSet(7, "Invalid SCU id (%d)", scuId);
        return 0;
    }
    if (unit->loaded)
        return 1;
    IddDatabase &db = Database();
    // Room is made before reading, when the size of the new unit is not known, so the limit can be
    // exceeded by it. The count ends the loop when nothing is loaded any more and the other
    // allocations alone are over the limit.
    while (AllocTotal() + db.loadedBytes > db.memoryLimit && db.loadedCount > 0)
        if (!IddFreeSomeMemory())
            break;
    auto info = std::make_shared<LoadedUnit>();
    // Errors raised while reading or walking end up here as a nonzero result, so control still
    // reaches the FileClose below.
    int failed = GuardedRegion([&] {
        RecordTable records;
        ReadUnitRecords(*unit, records);
        // The version of record 0, read again with the records of the whole ring.
        const DebugRecord *first = records.Get(0);
        // Records without a number 0 are refused here. A table with no records passes on with a
        // null first.
        if (records.Highest() >= 0 && !first)
            ErrorFatal(4, "%s: First record must be a version", FileCurrentName());
        CheckUnitVersion(*unit, first);
        unit->headerRead = 1;
        Loader(*unit, *info, records).Load();
        // Blocks and types keep pointers to the records' text, so those bytes are charged to the
        // unit as well.
        info->bytes += records.stringBytes;
    });
    FileClose();
    if (failed)
        return 0;
    // Hands the same information to each member of the ring. The version is copied too, but each
    // member keeps its own SCU id in it.
    SourceUnit *member = unit;
    do {
        member->info = info;
        member->loaded = 1;
        member->headerRead = 1;
        member->version = unit->version;
        member->version.scuId = member->scuId;
        member = member->ring ? member->ring : member;
    } while (member != unit);
    // Counted once for the whole ring, matching the single decrement in IddUnloadUnit.
    ++db.loadedCount;
    db.loadedBytes += info->bytes;
    return 1;
}

// Loads on demand, so a caller needs no separate IddLoadUnit; null means the error is set.
SourceUnit *LoadedSourceUnit(std::int32_t scuId) {
    if (!IddLoadUnit(scuId))
        return nullptr;
    return FindSourceUnit(scuId);
}

// ---- The block listing ----

namespace {

// Gives <"hello.c" [22 7]> with a space behind it, the lines outermost first. The statement index
// is not part of it.
std::string PositionText(const ScopePath &p) {
    std::string text = std::string("<\"") + (p.Name() ? p.Name() : "") + "\" [";
    for (std::size_t i = 0; i < p.Lines().size(); ++i)
        text += (i ? " " : "") + std::to_string(p.Lines()[i]);
    return text + "]> ";
}

std::string DefinitionText(const DebugBlock &b) {
    char buffer[256];
    std::string text;
    switch (b.definition) {
    case DebugBlock::kVariable:
        std::snprintf(buffer, sizeof buffer, "Variable \"%s\" Type %d Section %d ", b.name ? b.name : "",
                      b.type, b.section);
        text = buffer;
        switch (b.access) {
        case DebugBlock::kFrameValue:
            text += "Value " + std::to_string(b.value) + " ";
            break;
        case DebugBlock::kFrameReference:
            text += "Reference " + std::to_string(b.value) + " ";
            break;
        case DebugBlock::kOptimised:
            text += "Optimised ";
            break;
        case DebugBlock::kConstant: {
            text += "Constant ";
            const std::vector<unsigned char> &c = b.constant;
            // Puts four little-endian bytes together. The top byte is widened to unsigned first;
            // shifted as an int it could turn negative and spread ones into the upper half of a
            // longer type.
            auto word = [&](std::size_t at) {
                return static_cast<unsigned long>(c[at] | (c[at + 1] << 8) | (c[at + 2] << 16) |
                                                  (static_cast<std::uint32_t>(c[at + 3]) << 24));
            };
            if (c.size() == 2) {
                std::snprintf(buffer, sizeof buffer, "0x%04x ", static_cast<unsigned>(c[0] | (c[1] << 8)));
            } else if (c.size() == 4) {
                std::snprintf(buffer, sizeof buffer, "0x%08lx ", word(0));
            } else if (c.size() == 8) {
                // The high word is printed first although it is stored last: the bytes of 42 read
                // 0x000000000000002a.
                std::snprintf(buffer, sizeof buffer, "0x%08lx%08lx ", word(4), word(0));
            } else {
                // A constant of another size is listed byte by byte in stored order. The break
                // skips the append below, which would add the buffer's last byte again.
                std::string bytes = "[ ";
                for (unsigned char byte : c) {
                    std::snprintf(buffer, sizeof buffer, "%02x ", byte);
                    bytes += buffer;
                }
                text += bytes + "] ";
                break;
            }
            text += buffer;
            break;
        }
        case DebugBlock::kStatic:
            text += "Constant offset " + std::to_string(b.value) + " ";
            break;
        default:
            text += "Unknown ";
        }
        break;
    case DebugBlock::kFunctionDef: {
        static const char *const kKinds[] = {"Function ", "Trap Function ", "Interrupt Function "};
        // A kind outside the table is listed as a plain function.
        text = kKinds[b.functionKind >= 0 && b.functionKind <= 2 ? b.functionKind : 0];
        std::snprintf(buffer, sizeof buffer, "Section %d Offset %d ", b.section, b.value);
        text += buffer;
        text += std::string("\"") + (b.name ? b.name : "") + "\" ";
        text += "Block " + std::to_string(b.body) + " ";
        text += "Used " + std::to_string(b.workspace) + " (";
        for (std::size_t i = 0; i < b.parameters.size(); ++i)
            text += (i ? "," : "") + std::string(b.parameters[i] ? b.parameters[i] : "");
        text += ") ";
        break;
    }
    case DebugBlock::kTypeDef:
        text = std::string("Type \"") + (b.name ? b.name : "") + "\" Id " + std::to_string(b.type) + " ";
        break;
    case DebugBlock::kModule:
        text = std::string("Module \"") + (b.name ? b.name : "") + "\" Block " + std::to_string(b.body) + " ";
        break;
    }
    return text + PositionText(b.position);
}

// Prints a block and then what it contains, two spaces deeper per level: the children of a scope,
// or the body of a function or module. A block that cannot be read prints the error and ends only
// its own branch.
void DumpBlock(std::int32_t scuId, std::int32_t id, int depth) {
    DebugBlock b;
    if (!IddBlock(scuId, id, &b)) {
        ErrorPrintf("Database error %s\n", ErrorMessage);
        return;
    }
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += "Block " + std::to_string(b.id) + " Parent " + std::to_string(b.parent) + " ";
    char range[96];
    std::snprintf(range, sizeof range, "Section %d Range %d-%d ", b.section, b.first, b.last);
    switch (b.kind) {
    case DebugBlock::kScope:
        line += "WorkSpace adjustment " + std::to_string(b.adjustment);
        break;
    case DebugBlock::kLineRange:
        line += "Bump " + PositionText(b.position) + "[" + std::to_string(b.position.statementIndex) + "] " +
                range;
        break;
    case DebugBlock::kCodeRange:
        line += std::string("Codemark ") + range;
        break;
    case DebugBlock::kDefinition:
        line += "Def " + DefinitionText(b);
        break;
    default:
        line += "Unknown type";
    }
    ErrorPrintf("%s\n", line.c_str());
    if (b.kind == DebugBlock::kScope)
        for (std::int32_t child : b.children)
            DumpBlock(scuId, child, depth + 1);
    else if (b.kind == DebugBlock::kDefinition &&
             (b.definition == DebugBlock::kFunctionDef || b.definition == DebugBlock::kModule) && b.body >= 0)
        DumpBlock(scuId, b.body, depth + 1);
}

} // namespace

// Loads the unit first, so a failed load is reported once, and then lists from block 0, the
// module.
void IddDumpBlocks(std::int32_t scuId) {
    if (!LoadedSourceUnit(scuId)) {
        ErrorPrintf("Database error %s\n", ErrorMessage);
        return;
    }
    DumpBlock(scuId, 0, 0);
}
