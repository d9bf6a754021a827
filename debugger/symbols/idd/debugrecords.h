// Debug records: the compiler's description of a compilation unit, a stream of small records in
// lattice numbers and strings carried by the COMMENT records of the unit's module in a debug file.
// Private to the database.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct SourceUnit;

// Record kinds.
enum DebugRecordKind : std::int32_t {
    kStartFile = 0,
    kEndFile = 1,
    kNextItem = 2,
    kWorkSpace = 3,
    kEndseg = 4,
    kVariable = 5,
    kBeginscope = 6,
    kEndscope = 7,
    kProcedure = 9,
    kConstant = 10,
    kFilename = 11,
    kLibpatch = 12,
    kVersion = 13,
    kCodemark = 14,
    kAddressFix = 15,
    kLineMark = 17,
    kTypedef = 22,
    kObjLength = 23,
    kEnumMember = 24,
    kRecordMember = 25,
    kVariantMember = 26,
    kPathName = 27,
    kIndirectCall = 34,
    kProcedureCall = 35,
};

// One decoded record. The numbers are in the order the kind writes them:
//   WorkSpace: kind, adjustment, static-base offset      Variable: type, access, offset (+ dims)
//   Procedure: kind, address, workspace size, vector     Constant: type, high word, low word
//   Libpatch: address   Version: bits   LineMark: line   Codemark: line-record index, address
//   AddressFix: target record number, address            ObjLength: index, length
//   Typedef: type id, type code, two details             EnumMember: value
//   RecordMember, VariantMember: type, bit offset, bit size
//   Procedure_Call: address, may-be-inlined flag
// text is the record's string (name, file name, path; the first of Indirect_Call), pooled.
struct DebugRecord {
    std::int32_t kind = 0;
    std::int32_t number = 0;
    std::int32_t values[4] = {0, 0, 0, 0};
    const char *text = nullptr;
    std::vector<std::pair<std::int32_t, std::int32_t>> dimensions; // Variable: (offset, access) pairs
};

// Decodes the lattice numbers, strings and records of one COMMENT string. Errors are raised as
// database errors (code 4) naming the file being read.
class LatticeReader {
  public:
    // patch: the unit's patch bytes, which resolve patch indexes; empty when it has none.
    LatticeReader(std::span<const unsigned char> bytes, std::span<const unsigned char> patch,
                  const char *fileName)
        : bytes_(bytes), patch_(patch), fileName_(fileName) {}

    bool AtEnd() const { return position_ >= bytes_.size(); }
    std::size_t Size() const { return bytes_.size(); }
    // A signed number in big-endian 7-bit groups, or the patch word it indexes.
    std::int32_t Number();
    // A number n and n bytes (at most 1,023), demangled and pooled.
    const char *String();
    // The next record: true, or false for a kind that is not read (which ends the string).
    bool Record(DebugRecord &record);

  private:
    std::span<const unsigned char> bytes_;
    std::span<const unsigned char> patch_;
    const char *fileName_;
    std::size_t position_ = 0;
};

// Opens the unit's debug file as the current file: its debug file name, then (for a name from the
// module map and a unit with a path) the path and the path joined with the name, each failure
// printed with ErrorPrintf. None opens: code 2 "couldn't open \"%s\"\n".
void OpenUnitDebugFile(const SourceUnit &unit);

// From the unit's debug offset in the current file up to END_MODULE, hands the string of every
// COMMENT record whose print flag is not 1 to visit, which returns false to stop the walk.
// patch: the patch bytes that resolve patch indexes.
void WalkUnitComments(const SourceUnit &unit, std::span<const unsigned char> patch,
                      const std::function<bool(LatticeReader &)> &visit);

// Checks record 0 (none when the unit has no record 0) and fills the unit's version words; raises
// the version errors.
void CheckUnitVersion(SourceUnit &unit, const DebugRecord *record0);

// Reads the unit's records only as far as record 0 and sets its version words: 1, or 0 with the
// database error (the header stays unread, level 2 and language 1).
int IddReadUnitHeader(SourceUnit &unit);

// The records of one read, indexed by record number: pages of 1,024 entries made on demand, the
// page index sparse, so that a record number never makes the table allocate in proportion to it.
class RecordTable {
  public:
    static constexpr std::int32_t kPageSize = 1024;

    // The record of that number, or none.
    DebugRecord *Get(std::int32_t number) const;
    // Stores a copy; a later record replaces an earlier one of the same number.
    DebugRecord *Set(const DebugRecord &record);
    // The highest record number stored, -1 when none.
    std::int32_t Highest() const { return highest_; }
    // The bytes of the debug-record strings read.
    std::size_t stringBytes = 0;

  private:
    using Page = std::array<DebugRecord *, kPageSize>;
    std::deque<DebugRecord> records_;
    std::unordered_map<std::int32_t, std::unique_ptr<Page>> pages_;
    std::int32_t highest_ = -1;
};

// Reads the records of the unit and of every further member of its ring into the table, applying
// AddressFix records; then checks that the highest record number is smaller than the bytes read.
// Failures are raised as database errors.
void ReadUnitRecords(SourceUnit &unit, RecordTable &table);

// The text of a record in the raw listing.
std::string RecordText(const DebugRecord &record);
