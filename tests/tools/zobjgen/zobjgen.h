// Test fixtures in the ZOBJ format, written record by record with the project's own writer
// (writerecord and the integer codec) from a short text description. Objects, libraries of objects
// or of linked units, linked units and debug files, including malformed ones made on purpose.
//
// The description, one item a line ('#' starts a comment outside quotes):
//   RECORD fields...      a record by its name (LINKABLE, START_MODULE, SECTION, ...) and its fields
//                         in order: integers (decimal, 0x, negative), "strings" (C escapes, \xNN),
//                         <hex bytes> for blocks (LOAD_TEXT, descriptors), expressions written as
//                         nested kinds: 5, (+ 1 (* 2 3)), (LP), (SV 3), (MAX a b), (AP x), or a bare
//                         kind number such as (99 1 2) for a malformed one.
//                         SECTION, SYMBOL, SPECIFIC_SYMBOL and LOCAL_SYMBOLS may end in :name, which
//                         names the id they take; $name stands for that id later in the module.
//   TAG n <hex>           a record of any tag with this body (length measured)
//   RAW <hex>             bytes as they are
//   DEPENDENCIES "f"...   an object's dependency list (after a first COMMENT, written if missing)
//   LINKER_SYMBOL_TABLE   a linker symbol table comment; ENTRY kind fields... lines; END_TABLE
//   HEADER_SECTION "name" start-address
//   SECTION_TABLE "name" / SYMBOL_TABLE "name" / MODULE_MAP "name", then ROW fields... lines, END_TABLE
//   RAW_DEBUG "name" <hex> / PATCH_DATA "name" <hex>
//                         the table sections of a linked unit or debug file; the header's offsets
//                         are those of the SECTION records opening the tables, computed.
//   PATCH_BYTES "name" <hex>
//                         a patch data table section whose LOAD_TEXT holds exactly these bytes (the
//                         byte count of LOAD_TEXT is their only length)
//   MARK name             names the file offset of the next record; @name in a ROW field writes it
//                         (computed like the header's offsets)
//   DEBUG_RECORDS, then REC items... lines, END_RECORDS
//                         one COMMENT record (print flag 0) carrying debug records: each REC line is
//                         integers (shortest lattice numbers), "strings" (lattice strings), %n (a
//                         patch index for offset n) and <hex> bytes as they are; a line may start
//                         with a record kind's name instead of REC and its kind number (Version,
//                         Procedure, WorkSpace, Variable, LineMark, Codemark, Typedef, ...)
//   LIBRARY LINKABLE|LINKED_UNIT   a library: header, index, members, in this order whatever the
//                         order of the lines:
//   INDEX "name" n [isa mode language] [<descriptor>]
//                         an index entry for the n-th object (counted from 0 over the members by
//                         their "1st" START_MODULE records); attributes default to that module's
//   MEMBER ... ENDMEMBER  a member described inline;  MEMBER FILE path  a member from a file (a
//                         library's members are taken from after its LIB_INDEX_END)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zobjgen {

using Bytes = std::vector<unsigned char>;

// A description that cannot be rendered; the text names the line.
struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The shortest encoding of an integer, through the shared codec.
Bytes EncodeInt(std::int32_t value);
// A ZOBJ string or block: the length, then the bytes.
Bytes EncodeString(std::string_view text);
// The shortest lattice number of a value: signed big-endian groups of 7 bits, bit 7 set on every
// byte but the last. It never begins with 0x80 followed by a byte with bit 6 clear.
Bytes EncodeLattice(std::int32_t value);
// A patch index: 0x80, then the lattice number of the offset into the unit's patch bytes.
Bytes EncodePatchIndex(std::int32_t offset);
// A lattice string: its length as a lattice number, then its bytes.
Bytes EncodeLatticeString(std::string_view text);

// One field of a record body.
struct Field {
    enum class Kind { Integer, Word, String, Raw };
    Kind kind;
    std::int64_t value = 0;
    std::string bytes; // String: the text (any bytes); Raw: bytes written as they are
};
inline Field IntField(std::int64_t value) { return {Field::Kind::Integer, value, {}}; }
inline Field WordField(std::int64_t value) { return {Field::Kind::Word, value, {}}; }
inline Field StringField(std::string text) { return {Field::Kind::String, 0, std::move(text)}; }
inline Field RawField(std::string bytes) { return {Field::Kind::Raw, 0, std::move(bytes)}; }

// Writes records into memory through an abstract i/o buffer handle.
class Writer {
  public:
    Writer();
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // One record through writerecord; the length is measured by it.
    void Record(std::int32_t tag, const std::vector<Field> &fields);
    void Raw(const Bytes &bytes);
    std::size_t Offset() const;
    Bytes Contents() const;

  private:
    struct Impl;
    Impl *impl_;
};

// One record as read back: where it starts, its tag and its body.
struct RecordView {
    std::size_t offset;
    std::int32_t tag;
    Bytes body;
};
// Splits a file into records with the shared codec; throws DescriptionError on a malformed frame.
std::vector<RecordView> ReadRecords(const Bytes &file);
// Reads fields from a body: integers, strings, words.
class BodyReader {
  public:
    explicit BodyReader(const Bytes &body, std::size_t start = 0) : body_(body), pos_(start) {}
    std::int32_t Int();
    std::string String();
    std::uint32_t Word();
    std::size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= body_.size(); }

  private:
    const Bytes &body_;
    std::size_t pos_;
};

class Generator;
// A keyword added by a later fixture: it receives the generator and the rest of the line.
using KeywordHandler = std::function<void(Generator &, std::string_view rest)>;

// Renders a description into a file.
class Generator {
  public:
    // The directory that MEMBER FILE paths are relative to.
    explicit Generator(std::string basedir = ".");
    Bytes Render(std::string_view description);
    void AddKeyword(const std::string &name, KeywordHandler handler);

    // For keyword handlers: the writer of the current pass and a record of fields parsed from text.
    Writer &Out();
    std::vector<Field> ParseFields(std::string_view text);

  private:
    struct Pass;
    int MarkKey(const std::string &name);
    std::int32_t MarkOffset(Pass &pass, const std::string &name);
    Bytes RenderOnce(const std::vector<std::string> &lines, std::map<int, std::int64_t> &offsets);
    Bytes RenderLibrary(const std::vector<std::string> &lines, std::size_t first);
    std::string basedir_;
    std::map<std::string, KeywordHandler> keywords_;
    std::map<std::string, int> marks_;
    Pass *pass_ = nullptr;
};

} // namespace zobjgen
