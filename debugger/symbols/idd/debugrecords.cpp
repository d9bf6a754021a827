/*
 * Turns the compiler's debug records, packed as lattice numbers and strings in COMMENT records,
 * into DebugRecord values and prints them as a raw listing. The current debug file is the shared
 * state: a unit's file is opened first, WalkUnitComments seeks in it and wraps each string in a
 * LatticeReader, and the visitor pulls records from that reader. IddReadUnitHeader stops at record
 * 0, while ReadUnitRecords and IddDumpRecords decode everything into a RecordTable by way of
 * DecodeInto. Format errors are raised with ErrorFatal; the two Idd functions catch them in a
 * GuardedRegion and close the file, whereas ReadUnitRecords leaves both to its caller.
 */
#include "debugger/symbols/idd/debugrecords.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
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
// Longest string accepted, without its terminator. String copies into a buffer of kDemangleSize
// bytes, so that size must stay above this limit.
constexpr std::size_t kLatticeStringMax = 1023;

} // namespace

// The top bit of a byte says another group follows, and bit 0x40 of the first byte is the sign. So
// 0x3F is 63, 0x7F is -1, and 0x81 0x00 is (1 << 7) | 0 = 128.
std::int32_t LatticeReader::Number() {
    if (AtEnd())
        ErrorFatal(kFormatError, "%s: Overrun while decoding lattice number", fileName_);
    unsigned first = bytes_[position_++];
    // Unsigned arithmetic: a long run of groups loses its high bits instead of overflowing.
    std::uint32_t value = first & 0x7Fu;
    // Sign extension: all bits above the first group are set, and the shifts for later groups keep
    // them set at the top.
    if (first & 0x40u)
        value |= ~std::uint32_t{0x7F};
    unsigned byte = first;
    // A leading 0x80 adds only zero bits, so a plain number needs it just to keep a following 0x40
    // bit from reading as the sign: 0x80 0x40 is 64. Where that bit is clear the prefix is
    // redundant, and it marks a patch index instead: 0x80 0x08 means the patch word at byte 8.
    // Without patch bytes the same pair is simply 8.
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
    // The index is a byte offset and four bytes are read from it, so 8 patch bytes allow 0 to 4.
    // The size is tested before the subtraction, which would otherwise wrap for a patch shorter
    // than 4.
    if (number < 0 || patch_.size() < 4 || static_cast<std::size_t>(number) > patch_.size() - 4)
        ErrorFatal(kFormatError, "%s: Illegal patch index %ld", fileName_, static_cast<long>(number));
    const unsigned char *word = patch_.data() + number;
    // Patch words are little-endian, unlike the lattice groups: 10 01 00 00 in hex gives 0x110.
    return static_cast<std::int32_t>(word[0] | (std::uint32_t{word[1]} << 8) |
                                     (std::uint32_t{word[2]} << 16) | (std::uint32_t{word[3]} << 24));
}

const char *LatticeReader::String() {
    std::int32_t length = Number();
    // Number never moves position_ past the end, so the subtraction cannot wrap. A length equal to
    // the bytes left is accepted.
    if (length < 0 || static_cast<std::size_t>(length) > bytes_.size() - position_)
        ErrorFatal(kFormatError, "%s: Buffer overrun while decoding lattice string", fileName_);
    if (static_cast<std::size_t>(length) > kLatticeStringMax)
        ErrorFatal(kFormatError, "%s: Lattice String too big", fileName_);
    char text[kDemangleSize];
    std::memcpy(text, bytes_.data() + position_, static_cast<std::size_t>(length));
    text[length] = '\0';
    position_ += static_cast<std::size_t>(length);
    demangle(text, text);
    // The pooled copy is what lets the text outlive this stack buffer and the reader.
    return AllocPoolString(text);
}

// Each record starts with its kind and number; the kind alone fixes what follows, as there is no
// length field. An unlisted kind therefore cannot be stepped over, and false makes the callers
// drop the rest of the string. By then record already holds the new kind and number.
bool LatticeReader::Record(DebugRecord &record) {
    record.kind = Number();
    record.number = Number();
    record.text = nullptr;
    // Callers reuse one DebugRecord for a whole walk, so pairs left from an earlier Variable must
    // go.
    record.dimensions.clear();
    std::int32_t *v = record.values;
    v[0] = v[1] = v[2] = v[3] = 0;
    // Reads count numbers into v starting at index from, which lets a kind resume after its
    // string.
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
            // Read in a statement of its own because the evaluation order of call arguments is
            // unspecified, and the offset comes before the access in the stream.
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
    // The string sits between the numbers: v[0] comes before it, v[1] to v[3] after it. Reading in
    // another order would take string bytes for numbers.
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
        // These two strings are not kept, but they must be consumed for the next record to start
        // at the right byte.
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
    std::string why;
    if (OpenDebugFile(unit.debugFile, why))
        return;
    // The reason given is the debug file's own; the places tried after it only stand in for it.
    if (!unit.debugFileDefaulted && unit.path != nullptr && unit.path[0] != '\0') {
        std::string other;
        ErrorPrintf("couldn't open %s, trying %s\n", unit.debugFile, unit.path);
        if (OpenDebugFile(unit.path, other))
            return;
        // The path has just been tried as a file itself; now it serves as a directory, so "lib"
        // and "a.dbg" give "lib/a.dbg".
        std::string joined = std::string(unit.path) + "/" + unit.debugFile;
        ErrorPrintf("couldn't open %s, trying %s\n", unit.path, joined.c_str());
        if (OpenDebugFile(joined.c_str(), other))
            return;
    }
    ErrorFatal(2, "couldn't open \"%s\": %s\n", unit.debugFile, why.c_str());
}

// The unit's debug file must already be the current file, since the offset is sought in whatever
// is open.
void WalkUnitComments(const SourceUnit &unit, std::span<const unsigned char> patch,
                      const std::function<bool(LatticeReader &)> &visit) {
    FileSeek(unit.debugOffset);
    RecordBuffer record;
    for (;;) {
        FileReadRecordHeader(record);
        if (record.tag == kEndModuleTag)
            return;
        // Only the header has been read here, so the body is skipped by its length to land on the
        // next header.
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
        // The reader is local to this pass and only views the bytes, so visit must copy out what
        // it wants to keep.
        LatticeReader reader(std::span<const unsigned char>(reinterpret_cast<const unsigned char *>(text),
                                                            static_cast<std::size_t>(length)),
                             patch, FileCurrentName());
        if (!visit(reader))
            return;
    }
}

void CheckUnitVersion(SourceUnit &unit, const DebugRecord *record0) {
    // Level 2 and language 1 stand for a unit without records, and remain in place if a check
    // below raises an error.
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
    // The mask takes bits 2 to 6 together, so exactly one of 4, 16 or 32 must be set; 8 or a
    // combination such as 20 is refused.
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
    // For example 0x8812 passes the bit 0 and bit 1 checks, has 0x10 under the mask for language
    // 2, 0x800 for level 1, and bit 15 for flag 1.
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
                    // Ending the walk here leaves record 0 untouched in record for
                    // CheckUnitVersion.
                    return false;
                }
            }
            return true;
        });
        // A unit with no records at all is valid and gets the default version; one that has
        // records but none numbered 0 is an error.
        if (any && !found)
            ErrorFatal(kFormatError, "%s: First record must be a version", FileCurrentName());
        CheckUnitVersion(unit, found ? &record : nullptr);
    });
    // Runs after success and failure alike, and only after the region, whose error texts still
    // need the current file name.
    FileClose();
    if (failed) {
        // The failure may have come before CheckUnitVersion set anything, so the defaults are
        // written again.
        unit.version = {unit.scuId, 2, 1, 0};
        return 0;
    }
    unit.headerRead = 1;
    return 1;
}

// ---- The record table ----

DebugRecord *RecordTable::Get(std::int32_t number) const {
    if (number < 0)
        return nullptr;
    // Number 2050 is slot 2 of page 2. A page that exists can still hold null for a number that
    // was not stored.
    auto page = pages_.find(number / kPageSize);
    return page == pages_.end() ? nullptr : (*page->second)[static_cast<std::size_t>(number % kPageSize)];
}

// The number must not be negative: its remainder would turn into a huge index. DecodeInto refuses
// such records before calling.
DebugRecord *RecordTable::Set(const DebugRecord &record) {
    std::unique_ptr<Page> &page = pages_[record.number / kPageSize];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(nullptr);
    }
    // Pages hold plain pointers into records_. Appending to a deque does not move its elements, so
    // they stay valid as the table grows, which a vector would not guarantee. A replaced record
    // stays in the deque but Get no longer finds it.
    DebugRecord *stored = &records_.emplace_back(record);
    (*page)[static_cast<std::size_t>(record.number % kPageSize)] = stored;
    highest_ = std::max(highest_, record.number);
    return stored;
}

namespace {

// Applies an AddressFix to its target: a Variable gets the address as its offset, a Procedure as
// its address. false when the target is missing or of another kind.
bool ApplyFix(RecordTable &table, std::int32_t target, std::int32_t address) {
    DebugRecord *record = table.Get(target);
    if (!record)
        return false;
    if (record->kind == kVariable)
        record->values[2] = address;
    else if (record->kind == kProcedure)
        record->values[1] = address;
    else
        return false;
    return true;
}

// Decodes every record of a string into the table; negative record numbers are refused.
void DecodeInto(LatticeReader &reader, RecordTable &table,
                std::vector<std::pair<std::int32_t, std::int32_t>> *fixes) {
    // Counts the whole string, even when an unread kind ends decoding early; CheckRecordNumbers
    // uses the sum as its limit.
    table.stringBytes += reader.Size();
    DebugRecord record;
    while (!reader.AtEnd() && reader.Record(record)) {
        if (record.number < 0)
            ErrorFatal(kFormatError, "%s: Illegal record number %ld", FileCurrentName(),
                       static_cast<long>(record.number));
        table.Set(record);
        // A fix is tried at once and queued only if its target is not there yet or has another
        // kind. Null fixes turns fixing off, leaving the targets as they were decoded.
        if (record.kind == kAddressFix && fixes && !ApplyFix(table, record.values[0], record.values[1]))
            fixes->emplace_back(record.values[0], record.values[1]);
    }
}

// No sound file has more records than bytes: every record takes two at least.
void CheckRecordNumbers(const RecordTable &table) {
    // With 10 bytes read, the highest number may be 9. This also bounds IddDumpRecords, which
    // prints a line for every number up to the highest. The first test keeps the -1 of an empty
    // table out of the unsigned comparison.
    if (table.Highest() >= 0 && static_cast<std::size_t>(table.Highest()) >= table.stringBytes)
        ErrorFatal(kFormatError, "%s: Illegal record number %ld", FileCurrentName(),
                   static_cast<long>(table.Highest()));
}

} // namespace

// All members decode into one table, so a later member's record replaces an earlier one of the
// same number.
void ReadUnitRecords(SourceUnit &unit, RecordTable &table) {
    SourceUnit *member = &unit;
    do {
        OpenUnitDebugFile(*member);
        // The list belongs to one member and is settled before the next is opened, so a fix can
        // reach records of earlier members but not of later ones.
        std::vector<std::pair<std::int32_t, std::int32_t>> fixes;
        WalkUnitComments(*member, member->patch, [&](LatticeReader &reader) {
            DecodeInto(reader, table, &fixes);
            return true;
        });
        // Fixes that came before their target are applied once more; one whose target never came
        // is passed over.
        for (const auto &[target, address] : fixes)
            ApplyFix(table, target, address);
        // A unit without a ring stands for itself, which ends the loop after one pass; otherwise
        // the links are followed until they lead back to unit.
        member = member->ring ? member->ring : member;
    } while (member != &unit);
    // Has to wait for the last member, because stringBytes and the highest number both run over
    // the whole ring.
    CheckRecordNumbers(table);
}

// ---- The raw listing ----

namespace {

// A code outside the table, negative or at a null entry yields other, so damaged records can still
// be listed.
const char *Name(const char *const *names, std::size_t count, std::int32_t code,
                 const char *other = "Unknown") {
    return code >= 0 && static_cast<std::size_t>(code) < count && names[code] ? names[code] : other;
}

// The position in each of these tables is the code in the record, so entries cannot be reordered
// or dropped; null holds the place of a code without a name.
const char *const kWorkspaceNames[] = {nullptr, "Proc", "Par",     "Rep Par", nullptr,
                                       "Main",  "Run",  "Pri Par", "Seq"};
const char *const kAccessNames[] = {nullptr,     "Const",      "Byval",     "Byref",
                                    "Placed",    "VoidAccess", "LSB_Byval", "LSB_Byref",
                                    "GSB_Byval", "GSB_Byref",  "Optimised"};
const char *const kProcedureNames[] = {"Proc",     "Function",     "ScProc",        "ScFunction",
                                       "LibProc",  "LibFunction",  "ForwardProc",   "ForwardFunction",
                                       "TrapProc", "TrapFunction", "InterruptProc", "InterruptFunction"};

// Codes fall into 0 to 20, 30 to 37, and 40. Anything else keeps its number, so 25 gives "Type
// 25".
std::string TypeCodeName(std::int32_t code) {
    static const char *const kLow[] = {
        "Channel", "Timer",  "bool",   "Byte",     "Integer", "Int16", "Int32",
        "Int64",   "Real32", "Real64", "Protocol", "Casetag", "Port",  "Chanpointer",
        "Void",    "Int8",   "Bit16",  "Bit32",    "Bit64",   "Uint",  "Funcpointer"};
    static const char *const kHigh[] = {"Array",   "Pointer", "Enum",      "Record",
                                        "Variant", "Alias",   "Qualifier", "Undef"};
    if (code >= 0 && code <= 20)
        return kLow[code];
    if (code >= 30 && code <= 37)
        return kHigh[code - 30];
    if (code == 40)
        return "Class";
    return "Type " + std::to_string(code);
}

std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char *format, ...) {
    // vsnprintf cuts longer text to 1,199 characters instead of overrunning the buffer.
    char buffer[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace

std::string RecordText(const DebugRecord &r) {
    const std::int32_t *v = r.values;
    // Kinds without a string leave text null, which neither %s nor string concatenation accepts.
    const char *text = r.text ? r.text : "";
    switch (r.kind) {
    case kStartFile:
        return "StartFile";
    case kEndFile:
        return "EndFile";
    case kNextItem:
        return "NextItem";
    case kEndseg:
        return "Endseg";
    case kBeginscope:
        return "Beginscope";
    case kEndscope:
        return "Endscope";
    case kWorkSpace:
        return std::string("WorkSpace : ") + Name(kWorkspaceNames, std::size(kWorkspaceNames), v[0]) +
               Printf(" %d %d", v[1], v[2]);
    case kVariable: {
        std::string out = Printf("Variable Type %d Access ", v[0]) +
                          Name(kAccessNames, std::size(kAccessNames), v[1]) + " ";
        if (!r.dimensions.empty())
            out += Printf("Dimensions %d ", static_cast<int>(r.dimensions.size()));
        for (const auto &[offset, access] : r.dimensions)
            out += Printf("DimOffset %d DimAccess ", offset) +
                   Name(kAccessNames, std::size(kAccessNames), access) + " ";
        return out + Printf(" Offset %d ", v[2]) + Printf("Name \"%s\"", text);
    }
    case kProcedure:
        return Name(kProcedureNames, std::size(kProcedureNames), v[0]) +
               Printf(" \"%s\" Address %d (%x) WorkSpace %d Vector %d", text, v[1],
                      static_cast<unsigned>(v[1]), v[2], v[3]);
    case kConstant:
        return "Constant " + TypeCodeName(v[0]) + Printf(" \"%s\" Hi %d Lo %d", text, v[1], v[2]);
    case kFilename:
        return Printf("Filename \"%s\" ", text);
    case kLibpatch:
        return Printf("Libpatch Address %d (#%x)", v[0], static_cast<unsigned>(v[0]));
    case kVersion:
        return Printf("Version #%x", static_cast<unsigned>(v[0]));
    case kCodemark:
        return Printf("Codemark Index %d Address %d (#%x)", v[0], v[1], static_cast<unsigned>(v[1]));
    case kAddressFix:
        return Printf("AddressFix Index %d Address %d (%x)", v[0], v[1], static_cast<unsigned>(v[1]));
    case kLineMark:
        return Printf("LineMark Line %d", v[0]);
    case kTypedef: {
        std::string out = Printf("Typedef TypeRef %d Name \"%s\" ", v[0], text) + TypeCodeName(v[1]) + " ";
        // The type code decides what the last two numbers mean; the cases use the same codes as
        // TypeCodeName, such as 31 for Pointer and 36 for Qualifier.
        switch (v[1]) {
        case 30:
            return out + Printf("TypeRef %d ArrayElem %d", v[2], v[3]);
        case 31:
        case 35:
            return out + Printf("TypeRef %d", v[2]);
        case 32:
            return out + Printf("EnumElem %d", v[3]);
        case 33:
        case 34:
        case 40:
            return out + Printf("ByteSize %d FieldElem %d", v[2], v[3]);
        case 36:
            out += Printf("TypeRef %d ", v[2]);
            // The qualifier bits combine: 3 prints "Volatile Const ".
            if (v[3] & 2)
                out += "Volatile ";
            if (v[3] & 1)
                out += "Const ";
            if (v[3] & 8)
                out += "Packed ";
            if (v[3] & 16)
                out += "Device ";
            return out;
        default:
            return out;
        }
    }
    case kObjLength:
        return Printf("ObjLength Index %d Length %d", v[0], v[1]);
    case kEnumMember:
        return Printf("EnumMember Value %d Name ", v[0]) + "\"" + text + "\"";
    case kRecordMember:
    case kVariantMember:
        return Printf("%s TypeRef %d Name \"%s\" BitOffset %d BitSize %d",
                      r.kind == kRecordMember ? "RecordMember" : "VariantMember", v[0], text, v[1], v[2]);
    case kPathName:
        return Printf("PathName \"%s\"", text);
    case kIndirectCall:
        return Printf("Indirect_Call \"%s\"", text);
    case kProcedureCall:
        // Going through 32 bits first stops sign extension where long has 64 bits: -1 prints as
        // ffffffff.
        return Printf("Procedure_Call Address %lx \"%s\" %s",
                      static_cast<unsigned long>(static_cast<std::uint32_t>(v[0])), text,
                      v[1] ? "<may be inlined>" : "");
    default:
        return "Unknown";
    }
}

// Lists one unit as it was written: other ring members are not read, and only the unit's own debug
// file name is tried. Everything is decoded before the first line is printed, so a failure prints
// no partial listing.
int IddDumpRecords(std::int32_t scuId, std::FILE *out) {
    SourceUnit *unit = FindSourceUnit(scuId);
    if (!unit) {
        ErrorSet(7, "Invalid SCU id (%d)", scuId);
        return 0;
    }
    RecordTable table;
    int failed = GuardedRegion([&] {
        if (std::string why; !OpenDebugFile(unit->debugFile, why))
            ErrorFatal(2, "couldn't open \"%s\": %s\n", unit->debugFile, why.c_str());
        // With no patch bytes a patch index is listed as the index itself, and the null below
        // keeps AddressFix records from changing their targets.
        WalkUnitComments(*unit, {}, [&](LatticeReader &reader) {
            DecodeInto(reader, table, nullptr);
            return true;
        });
        CheckRecordNumbers(table);
    });
    FileClose();
    if (failed)
        return 0;
    int level = 0;
    for (std::int32_t n = 0; n <= table.Highest(); ++n) {
        const DebugRecord *r = table.Get(n);
        if (!r) {
            std::fprintf(out, "%d : MISSING\n", n);
            continue;
        }
        std::fprintf(out, "%d : %s%s\n", n, std::string(static_cast<std::size_t>(level) * 2, ' ').c_str(),
                     RecordText(*r).c_str());
        // The level changes after printing, so an opening record stands outside its contents and a
        // closing one is indented with them. The test against 0 matters for unmatched closers: a
        // negative level would become a huge string length.
        if (r->kind == kStartFile || r->kind == kWorkSpace || r->kind == kBeginscope)
            ++level;
        else if ((r->kind == kEndFile || r->kind == kEndseg || r->kind == kEndscope) && level > 0)
            --level;
    }
    return 1;
}
