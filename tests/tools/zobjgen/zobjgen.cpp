/*
 * Turns a line-based description into the bytes of a ZOBJ file, and splits such bytes into records
 * again. Generator::Render hands a library to RenderLibrary and renders other descriptions in
 * passes: each line goes through a Scanner, becomes Fields and is written by the pass's Writer
 * into a memory buffer. A pass holds the ids, names and open table, while marks and keywords
 * belong to the Generator and last from pass to pass. Offsets found by one pass are written by the
 * next, until a pass finds the offsets it was given. RenderLibrary renders its members first,
 * reads them back for their objects, and puts an index in front.
 */
#include "tests/tools/zobjgen/zobjgen.h"

#include "support/zobj/zobjint.h"
#include "toolchain/zobj/zobj.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zobjgen {

// Encodes into a buffer of the largest possible size and keeps just the bytes used, so the
// result's length varies with the value.
Bytes EncodeInt(std::int32_t value) {
    unsigned char out[kZobjIntMaxSize];
    std::size_t n = ZobjEncodeInt(value, out);
    return Bytes(out, out + n);
}

// The length goes first and nothing ends the text, so it may hold zero bytes: x, 0, y becomes 3,
// x, 0, y.
Bytes EncodeString(std::string_view text) {
    Bytes bytes = EncodeInt(static_cast<std::int32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Gives the shortest form: 63 is 3F and -1 is 7F. 64 needs two bytes, 80 40, because bit 0x40 of a
// lone 40 would read as a sign; 300 is 82 2C.
Bytes EncodeLattice(std::int32_t value) {
    // Groups of 7 bits from the low end, until the remaining value is what the sign extension of
    // the first group gives back; then the groups are written high to low.
    Bytes groups;
    std::int64_t v = value;
    for (;;) {
        groups.push_back(static_cast<unsigned char>(v & 0x7F));
        std::int64_t rest = v >> 7;
        bool negative = (v & 0x40) != 0;
        // Stopping needs both conditions: nothing but sign bits may remain, and the top bit of
        // this group must agree with that sign. Without the second, 64 would come back negative.
        if ((rest == 0 && !negative) || (rest == -1 && negative))
            break;
        v = rest;
    }
    Bytes out(groups.rbegin(), groups.rend());
    // The high bit says that another group follows, so the last byte goes without it.
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        out[i] |= 0x80;
    return out;
}

// Puts an extra zero group with its continuation bit before the number: offset 5 becomes 80 05,
// where the plain number is 05, and offset 64 becomes 80 80 40.
Bytes EncodePatchIndex(std::int32_t offset) {
    Bytes out{0x80};
    Bytes rest = EncodeLattice(offset);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// As EncodeString, but with the length as a lattice number.
Bytes EncodeLatticeString(std::string_view text) {
    Bytes out = EncodeLattice(static_cast<std::int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// ---- Writer ----

namespace {
// Error callback of the i/o handles. It copies the message into the Writer's report, replacing the
// one before, so that Record and Raw can add it to the exception they throw.
void KeepReport(int, const char *message, void *data) { *static_cast<std::string *>(data) = message; }
} // namespace

// The owner handle carries the error callback, the other handle is the one written to, and the
// buffer collects the bytes. The callback holds the address of report, so this struct must stay in
// place until the handles are closed.
struct Writer::Impl {
    AioHandle *owner = nullptr;
    AioHandle *handle = nullptr;
    BufDescriptor *buffer = nullptr;
    std::string report;
};

// A constructor that throws gets no destructor call, so each failure path releases what has been
// made up to then.
Writer::Writer() : impl_(new Impl) {
    if (aiocreate(&impl_->owner, nullptr, nullptr) != AIO_SUCCESS) {
        delete impl_;
        throw DescriptionError("cannot create an abstract i/o handle");
    }
    aioseterrorfunction(impl_->owner, KeepReport);
    aioseterrordata(impl_->owner, &impl_->report);
    if (bufopen(&impl_->handle, &impl_->buffer, 0, 4096, impl_->owner, 1) != AIO_SUCCESS) {
        aioclose(impl_->owner);
        delete impl_;
        throw DescriptionError("cannot open a memory buffer");
    }
}

// Undoes the constructor in reverse: the handle on the buffer goes before the buffer itself, then
// the owner, and last the struct whose report the owner points to.
Writer::~Writer() {
    aioclose(impl_->handle);
    bufdelete(impl_->buffer);
    aioclose(impl_->owner);
    delete impl_;
}

// Builds a format and its values side by side; each directive must find its values in the same
// order. An integer 0 and the string ab give "%d %d %b " with the values 0, 2, pointer, 2. The
// pointers lead into fields, which therefore has to live until writerecord returns.
void Writer::Record(std::int32_t tag, const std::vector<Field> &fields) {
    std::string format;
    std::vector<RecordValue> values;
    for (const Field &f : fields) {
        switch (f.kind) {
        case Field::Kind::Integer:
            format += "%d ";
            values.emplace_back(static_cast<std::int32_t>(f.value));
            break;
        case Field::Kind::Word:
            format += "%u ";
            values.emplace_back(static_cast<std::uint32_t>(f.value));
            break;
        case Field::Kind::String: // length and bytes, so that a text may hold any byte
            format += "%d %b ";
            values.emplace_back(static_cast<std::int32_t>(f.bytes.size()));
            values.emplace_back(static_cast<const void *>(f.bytes.data()));
            values.emplace_back(f.bytes.size());
            break;
        // Carries no length of its own, which suits expressions that are already encoded and
        // bodies that are given whole.
        case Field::Kind::Raw:
            format += "%b ";
            values.emplace_back(static_cast<const void *>(f.bytes.data()));
            values.emplace_back(f.bytes.size());
            break;
        }
    }
    if (writerecord(impl_->handle, tag, format.c_str(), values) != AIO_SUCCESS)
        throw DescriptionError("cannot write a record: " + impl_->report);
}

// Adds neither tag nor length, so the bytes need not form a record. They still count in Offset,
// and later table offsets stay right.
void Writer::Raw(const Bytes &bytes) {
    if (aiowriteblock(impl_->handle, bytes.data(), 1, bytes.size(), nullptr) != AIO_SUCCESS)
        throw DescriptionError("cannot write bytes: " + impl_->report);
}

// The buffer position is the number of bytes written so far, which is also the file offset of the
// next record.
std::size_t Writer::Offset() const { return impl_->buffer->position; }

// Copies up to the position, not the whole block, which may be larger than what was written.
Bytes Writer::Contents() const { return Bytes(impl_->buffer->block, impl_->buffer->block + Offset()); }

// ---- reading back ----

namespace {

// Reads one integer and moves pos past the bytes it took. The callback gives -1 at end, so a
// number cut short by the end of a body is never completed from the bytes behind it. The offset in
// the message is where reading stopped.
std::int32_t DecodeAt(const Bytes &bytes, std::size_t &pos, std::size_t end) {
    std::int32_t value = 0;
    auto next = [&]() -> int { return pos < end ? bytes[pos++] : -1; };
    if (ZobjDecodeInt(next, &value, ZobjComplementRun::Accept) != ZobjDecodeStatus::Ok)
        throw DescriptionError("malformed ZOBJ integer at offset " + std::to_string(pos));
    return value;
}

} // namespace

// Splits a file into tag, length and body without looking into the bodies, so unknown tags pass.
// Each offset is that of the tag: 1 0 29 2 AA BB gives records at 0 and 2. An empty file gives an
// empty list.
std::vector<RecordView> ReadRecords(const Bytes &file) {
    std::vector<RecordView> records;
    std::size_t pos = 0;
    while (pos < file.size()) {
        std::size_t start = pos;
        std::int32_t tag = DecodeAt(file, pos, file.size());
        std::int32_t length = DecodeAt(file, pos, file.size());
        // The length is compared with what is left, not added to pos, so a huge value cannot
        // overflow. The sign is tested first because the cast would turn a negative length into a
        // large one.
        if (length < 0 || static_cast<std::size_t>(length) > file.size() - pos)
            throw DescriptionError("record at offset " + std::to_string(start) + " runs past the end");
        records.push_back({start, tag, Bytes(file.begin() + static_cast<long>(pos),
                                             file.begin() + static_cast<long>(pos) + length)});
        pos += static_cast<std::size_t>(length);
    }
    return records;
}

std::int32_t BodyReader::Int() { return DecodeAt(body_, pos_, body_.size()); }

// Takes the length, then that many bytes, zero bytes included; a length that is negative or longer
// than the rest of the body throws.
std::string BodyReader::String() {
    std::int32_t n = Int();
    if (n < 0 || static_cast<std::size_t>(n) > body_.size() - pos_)
        throw DescriptionError("string runs past the body");
    std::string text(body_.begin() + static_cast<long>(pos_), body_.begin() + static_cast<long>(pos_) + n);
    pos_ += static_cast<std::size_t>(n);
    return text;
}

// Words have a fixed four bytes, lowest first, unlike the integers of varying size: 00 01 00 00 is
// 256.
std::uint32_t BodyReader::Word() {
    if (body_.size() - pos_ < 4)
        throw DescriptionError("word runs past the body");
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
        w |= static_cast<std::uint32_t>(body_[pos_ + static_cast<std::size_t>(i)]) << (8 * i);
    pos_ += 4;
    return w;
}

// ---- the description ----

namespace {

// Table sections of a linked unit, in the order of the header's offsets.
enum TableKind { RawDebug = 0, PatchData = 1, ModuleMap = 2, SymbolTable = 3, SectionTable = 4 };
// Indexed by TableKind, so both lists must keep the same order. The header section is not among
// them; TableSection treats its kind, 5, on its own.
constexpr std::int32_t kTableFlags[] = {ZOBJ_SECTION_DEBUG2, 0x400, ZOBJ_SECTION_MODULE_MAP,
                                        ZOBJ_SECTION_SYMBOL_TABLE, ZOBJ_SECTION_SECTION_TABLE};

// Field letters of each record: i integer, s string, b block, e expression, w word.
const char *Signature(int tag) {
    // The letters drive the field loop in RenderOnce. A tag without a case takes no fields, so
    // LINKABLE or END_MODULE followed by a value is refused as having too many.
    switch (tag) {
    case START_MODULE:
        return "iiis";
    case SET_LOAD_POINT:
    case LOAD_ZEROS:
    case ALIGN:
    case DEFINE_MAIN:
    case LOCAL_SYMBOLS:
    case DEFINE_LABEL:
    case KILL_ID:
    case REP_START:
        return "i";
    case ADJUST_POINT:
        return "e";
    case LOAD_TEXT:
        return "b";
    case LOAD_PREFIX:
        return "iei";
    case LOAD_EXPR:
    case DEFINE_SYMBOL:
        return "ie";
    case SECTION:
        return "iisi";
    case BYTE_PATCH:
    case WORD_PATCH:
        return "eie";
    case COMMENT:
        return "iis";
    case MESSAGE:
        return "is";
    case INDEX_ENTRY:
        return "wiiibs";
    case DESCRIPTOR:
        return "iib";
    case VERSION:
        return "ss";
    case SYMBOL:
        return "is";
    case SPECIFIC_SYMBOL:
        return "isi";
    default:
        return "";
    }
}

// Searches the library's own tag names, so a description spells records as zobjtagname does. Tags
// without a name are passed over, and 0 means that the word names no record.
int TagByName(std::string_view name) {
    for (int tag = 1; tag <= kZobjHighestTag; ++tag) {
        const char *n = zobjtagname(tag);
        if (n != nullptr && name == n)
            return tag;
    }
    return 0;
}

// Returns -1 for anything but a hex digit; callers use the same -1 for a digit that is not there.
// The cast matters because tolower is undefined for negative values other than EOF.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads the tokens of one line.
class Scanner {
  public:
    using Resolver = std::function<std::int32_t(const std::string &)>;
    // The text is a view, so the line must outlive the scanner. The resolver is called when
    // Integer meets a $name.
    Scanner(std::string_view text, Resolver resolve) : text_(text), resolve_(std::move(resolve)) {}

    // A # ends the line only where a token could begin. Inside a quoted string or in the middle of
    // a word it is an ordinary character, because this runs between tokens.
    void SkipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '#')
            pos_ = text_.size();
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= text_.size();
    }
    // Shows the first character of the next token, by which callers choose how to read it, and
    // gives a zero character at the end of the line.
    char Peek() {
        SkipBlanks();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    // Stops at parentheses as well as blanks, so that (LP) needs no spaces. The result is empty at
    // the end of the line or when a parenthesis comes next.
    std::string Word() {
        SkipBlanks();
        std::size_t start = pos_;
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) &&
               text_[pos_] != '(' && text_[pos_] != ')')
            ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }
    // Judges by the first character alone; Integer still has to check the rest of the word.
    bool IsInteger() {
        char c = Peek();
        return c == '$' || c == '-' || std::isdigit(static_cast<unsigned char>(c));
    }
    // Takes decimal, 0x hex and, as base 0 implies, octal after a leading 0. The range joins
    // signed and unsigned 32-bit numbers, so 0x80000000 may be written as such; callers that need
    // a signed value cast it and keep the bits.
    std::int64_t Integer() {
        std::string w = Word();
        if (!w.empty() && w[0] == '$')
            return resolve_(w.substr(1));
        char *end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so an old value would look like a
        // failure.
        errno = 0;
        long long v = std::strtoll(w.c_str(), &end, 0);
        if (w.empty() || *end != '\0' || errno != 0)
            throw DescriptionError("not an integer: \"" + w + "\"");
        if (v < -2147483648LL || v > 4294967295LL)
            throw DescriptionError("integer out of range: " + w);
        return v;
    }
    // Handles the escapes n, r, t, 0 and x; a backslash before another character yields that
    // character, which is how a quote or a backslash gets into a string.
    std::string String() {
        if (Peek() != '"')
            throw DescriptionError("expected a quoted string");
        ++pos_;
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c != '\\' || pos_ >= text_.size()) {
                out += c;
                continue;
            }
            char e = text_[pos_++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            // Takes exactly two hex digits: \x414 is the letter A followed by the digit 4.
            case 'x': {
                int hi = pos_ < text_.size() ? HexDigit(text_[pos_]) : -1;
                int lo = pos_ + 1 < text_.size() ? HexDigit(text_[pos_ + 1]) : -1;
                if (hi < 0 || lo < 0)
                    throw DescriptionError("bad \\x escape");
                out += static_cast<char>(hi * 16 + lo);
                pos_ += 2;
                break;
            }
            default:
                out += e;
            }
        }
        if (pos_ >= text_.size())
            throw DescriptionError("unterminated string");
        ++pos_;
        return out;
    }
    // Blanks may stand anywhere, even between the two digits of a byte. The string returned is a
    // carrier for raw bytes, and <> gives an empty one.
    std::string Block() {
        if (Peek() != '<')
            throw DescriptionError("expected a <hex> block");
        ++pos_;
        std::string out;
        // Holds the first digit of a byte until the second arrives. -1 means none is waiting, so a
        // digit left over at the end shows an odd count.
        int high = -1;
        while (pos_ < text_.size() && text_[pos_] != '>') {
            char c = text_[pos_++];
            if (std::isspace(static_cast<unsigned char>(c)))
                continue;
            int d = HexDigit(c);
            if (d < 0)
                throw DescriptionError(std::string("bad hex digit '") + c + "'");
            if (high < 0) {
                high = d;
            } else {
                out += static_cast<char>(high * 16 + d);
                high = -1;
            }
        }
        if (pos_ >= text_.size() || high >= 0)
            throw DescriptionError("unterminated or odd <hex> block");
        ++pos_;
        return out;
    }
    // An expression: an integer is a literal; otherwise a parenthesised kind with its operands.
    Bytes Expression() {
        // Writes the kind first and then each operand, by recursion: (+ 1 (* 2 3)) becomes PLUS,
        // literal 1, TIMES, literal 2, literal 3. A bare 5 and (LIT 5) give the same bytes.
        Bytes out;
        if (Peek() != '(') {
            Append(out, ZOBJ_EXPR_LITERAL);
            Append(out, static_cast<std::int32_t>(Integer()));
            return out;
        }
        ++pos_;
        std::string head = Word();
        static const std::map<std::string, std::pair<int, int>> kinds = {
            // name -> kind, operands (-1: one integer)
            {"LIT", {ZOBJ_EXPR_LITERAL, -1}}, {"LP", {ZOBJ_EXPR_LP, 0}},      {"SV", {ZOBJ_EXPR_SV, -1}},
            {"SS", {ZOBJ_EXPR_SS, -1}},       {"WL", {ZOBJ_EXPR_WL, 0}},      {"+", {ZOBJ_EXPR_PLUS, 2}},
            {"-", {ZOBJ_EXPR_MINUS, 2}},      {"*", {ZOBJ_EXPR_TIMES, 2}},    {"/", {ZOBJ_EXPR_DIVIDE, 2}},
            {"%", {ZOBJ_EXPR_REMAINDER, 2}},  {"MAX", {ZOBJ_EXPR_MAX, 2}},    {"MIN", {ZOBJ_EXPR_MIN, 2}},
            {"AP", {ZOBJ_EXPR_AP, 1}},        {"SC", {ZOBJ_EXPR_SC, 0}},
        };
        auto it = kinds.find(head);
        if (it != kinds.end()) {
            Append(out, it->second.first);
            // This integer belongs to the kind itself and goes without a literal kind in front.
            // The operands in the loop below are full expressions, so a number there does get one.
            if (it->second.second < 0)
                Append(out, static_cast<std::int32_t>(Integer()));
            for (int i = 0; i < it->second.second; ++i) {
                Bytes sub = Expression();
                out.insert(out.end(), sub.begin(), sub.end());
            }
        } else {
            // A bare kind number, malformed on purpose: its operands are integers or expressions.
            Scanner number(head, resolve_);
            Append(out, static_cast<std::int32_t>(number.Integer()));
            // The end of the line stops the loop too, and the check after it then reports the
            // missing parenthesis.
            while (Peek() != ')' && !AtEnd()) {
                if (Peek() == '(') {
                    Bytes sub = Expression();
                    out.insert(out.end(), sub.begin(), sub.end());
                } else {
                    // Written as it stands: (99 1 (LP)) gives 99, 1 and the kind of LP, with no
                    // literal kind before the 1.
                    Append(out, static_cast<std::int32_t>(Integer()));
                }
            }
        }
        // Surplus operands of a named kind end up here as well, as in (LP 1).
        if (Peek() != ')')
            throw DescriptionError("expected ')' in an expression");
        ++pos_;
        return out;
    }

  private:
    static void Append(Bytes &out, std::int32_t value) {
        Bytes b = EncodeInt(value);
        out.insert(out.end(), b.begin(), b.end());
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    Resolver resolve_;
};

// Moves encoded bytes into the string form that fields carry; the length is kept, so zero bytes
// survive.
std::string AsText(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// The fields of a free-form row: integers, strings, <blocks> (raw), expressions, and @marks (the
// file offset a MARK line names, as an integer).
Bytes RowBytes(Scanner &s, const std::function<std::int32_t(const std::string &)> &mark = nullptr) {
    // Items are joined without a count or separator, so the reader has to know the layout of the
    // row. Blocks go in bare, while strings get their length in front.
    Bytes row;
    while (!s.AtEnd()) {
        Bytes item;
        char c = s.Peek();
        // Without a mark function an @ falls through to Integer, which refuses it.
        if (c == '@' && mark)
            item = EncodeInt(mark(s.Word().substr(1)));
        else if (c == '"')
            item = EncodeString(s.String());
        else if (c == '<') {
            std::string block = s.Block();
            item.assign(block.begin(), block.end());
        } else if (c == '(')
            item = s.Expression();
        else
            item = EncodeInt(static_cast<std::int32_t>(s.Integer()));
        row.insert(row.end(), item.begin(), item.end());
    }
    return row;
}

// The index of a line plus one is the number shown in errors, so blank lines are kept. A final
// newline gives one more, empty line, which the callers skip. Dropping a trailing carriage return
// lets files with CRLF line ends through.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Empty for a blank line or one that holds only a comment.
std::string FirstWord(std::string_view line) {
    Scanner s(line, nullptr);
    return s.AtEnd() ? std::string() : s.Word();
}

} // namespace

// The state of one rendering pass.
struct Generator::Pass {
    Writer out;
    std::map<int, std::int64_t> previous; // table offsets of the pass before
    std::map<int, std::int64_t> found;    // table offsets of this pass
    // This stack and names grow at START_MODULE and shrink at END_MODULE together. The bottom
    // level, for the file itself, is never popped, so back() is always valid.
    std::vector<int> counters{0};         // id counter per open module (the outermost is the file's)
    std::vector<std::map<std::string, int>> names{{}};
    // Tells whether a COMMENT line or a dependency list has come since the last header record;
    // DEPENDENCIES adds an empty COMMENT when none has.
    bool commentSeen = false;
    // An open multi-line table.
    int table = -1; // a TableKind, -2 for the linker symbol table, -3 for debug records
    std::string tableName;
    // Rows are collected here because their count, or the total length, has to be written before
    // them.
    Bytes rows;
    int rowCount = 0;

    // Returns the first of n consecutive ids and moves the module's counter past them: with the
    // counter at 2, taking 3 returns 2 and leaves 5. Taking 0 changes nothing.
    int TakeIds(int n) {
        int first = counters.back();
        // Counts near the 32-bit limit (fixtures of damaged files) wrap as the record's id would.
        counters.back() = static_cast<int>(static_cast<unsigned>(first) + static_cast<unsigned>(n));
        return first;
    }
    // Looks only in the innermost open module, since ids count per module and an outer id would
    // mean something else here. A name must be set on an earlier line.
    std::int32_t Resolve(const std::string &name) {
        auto it = names.back().find(name);
        if (it == names.back().end())
            throw DescriptionError("unknown id name $" + name);
        return it->second;
    }
    // SECTION, SET_LOAD_POINT and LOAD_TEXT of a table section.
    void TableSection(int kind, const std::string &name, const Bytes &contents) {
        // Noted before anything is written, so the offset leads to the SECTION record itself. A
        // second section of the same kind replaces the offset of the first.
        found[kind] = static_cast<std::int64_t>(out.Offset());
        std::int32_t flags = kind == 5 ? ZOBJ_SECTION_HEADER : kTableFlags[kind];
        // The section uses up an id like a SECTION line does, so a table in the middle of a module
        // moves the ids after it by one.
        int id = TakeIds(1);
        out.Record(SECTION, {IntField(flags),
                             IntField(0),
                             StringField(name),
                             IntField(0)});
        out.Record(SET_LOAD_POINT, {IntField(id)});
        out.Record(LOAD_TEXT, {StringField(AsText(contents))});
    }
};

// The items of a debug record line: integers as shortest lattice numbers, "strings" as lattice
// strings, %n as a patch index for offset n, <hex> as bytes written as they are.
// The kind number of a debug record by its name, or -1.
static int DebugRecordKind(const std::string &name) {
    // REC can write kinds that have no name here, as its first item: REC 17 5 gives the same two
    // bytes as LineMark 5.
    static const std::map<std::string, int> kinds = {
        {"StartFile", 0},     {"EndFile", 1},        {"NextItem", 2},     {"WorkSpace", 3},     {"Endseg", 4},
        {"Variable", 5},      {"Beginscope", 6},     {"Endscope", 7},     {"Procedure", 9},     {"Constant", 10},
        {"Filename", 11},     {"Libpatch", 12},      {"Version", 13},     {"Codemark", 14},     {"AddressFix", 15},
        {"LineMark", 17},     {"Typedef", 22},       {"ObjLength", 23},   {"EnumMember", 24},   {"RecordMember", 25},
        {"VariantMember", 26}, {"PathName", 27},     {"Indirect_Call", 34}, {"Procedure_Call", 35},
    };
    auto it = kinds.find(name);
    return it == kinds.end() ? -1 : it->second;
}

// Joins the items with no count or end mark: "ab" 300 %5 becomes 02 61 62 82 2C 80 05. It differs
// from RowBytes in using lattice numbers throughout.
static Bytes LatticeItems(Scanner &s) {
    Bytes out;
    while (!s.AtEnd()) {
        char c = s.Peek();
        Bytes item;
        if (c == '"') {
            item = EncodeLatticeString(s.String());
        } else if (c == '<') {
            std::string block = s.Block();
            item.assign(block.begin(), block.end());
        } else if (c == '%') {
            std::string offset = s.Word().substr(1);
            Scanner number(offset, nullptr);
            item = EncodePatchIndex(static_cast<std::int32_t>(number.Integer()));
        } else {
            item = EncodeLattice(static_cast<std::int32_t>(s.Integer()));
        }
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

// Gives each name a key on first use, 1000 for the first and 1001 for the next, whether a MARK
// line or an @ reference comes first. The map belongs to the Generator, so keys stay the same from
// pass to pass, which the comparison in Render relies on.
int Generator::MarkKey(const std::string &name) {
    // Marks share the offsets map with the table kinds (0 to 5), above them.
    auto it = marks_.find(name);
    if (it == marks_.end())
        it = marks_.emplace(name, 1000 + static_cast<int>(marks_.size())).first;
    return it->second;
}

// Answers from the pass before, because a row may refer to a mark further down. The first pass
// gets 0 throughout, and so does a name that no MARK line sets.
std::int32_t Generator::MarkOffset(Pass &pass, const std::string &name) {
    auto it = pass.previous.find(MarkKey(name));
    return static_cast<std::int32_t>(it != pass.previous.end() ? it->second : 0);
}

Generator::Generator(std::string basedir) : basedir_(std::move(basedir)) {}

// A second handler for the same name replaces the first. Handlers are looked up before the
// built-in words, so they can take over one of these, but not inside an open table.
void Generator::AddKeyword(const std::string &name, KeywordHandler handler) { keywords_[name] = std::move(handler); }

// Meant for keyword handlers, as the Writer lives only as long as a pass. Records written directly
// through it take no ids from the module's counter.
Writer &Generator::Out() {
    if (pass_ == nullptr)
        throw DescriptionError("no rendering in progress");
    return pass_->out;
}

// Reads fields without a signature, choosing each kind by its first character. A <block> gets a
// length here, unlike in RowBytes. A $name is looked up in the running pass, so it needs one.
std::vector<Field> Generator::ParseFields(std::string_view text) {
    Scanner s(text, [this](const std::string &n) { return pass_->Resolve(n); });
    std::vector<Field> fields;
    while (!s.AtEnd()) {
        char c = s.Peek();
        if (c == '"')
            fields.push_back(StringField(s.String()));
        else if (c == '<')
            fields.push_back(StringField(s.Block()));
        else if (c == '(')
            fields.push_back(RawField(AsText(s.Expression())));
        else
            fields.push_back(IntField(s.Integer()));
    }
    return fields;
}

// The first line that is neither blank nor a comment decides whether this is a library; LIBRARY
// further down is not recognised as such.
Bytes Generator::Render(std::string_view description) {
    std::vector<std::string> lines = SplitLines(description);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string first = FirstWord(lines[i]);
        if (first.empty())
            continue;
        if (first == "LIBRARY")
            return RenderLibrary(lines, i);
        break;
    }
    // The header's offsets depend on their own encoded sizes: render until they settle.
    std::map<int, std::int64_t> offsets;
    // Without tables or marks the first pass finds no offsets and its bytes are returned at once.
    // Otherwise the first pass writes zeros, and the longer encodings of real offsets can move the
    // tables again in the next, so at least two passes are needed.
    for (int round = 0; round < 16; ++round) {
        std::map<int, std::int64_t> before = offsets;
        Bytes bytes = RenderOnce(lines, offsets);
        // The bytes were written from before, and offsets is where the tables and marks really
        // came to lie. Equal maps mean that the file states its own positions correctly.
        if (offsets == before)
            return bytes;
    }
    throw DescriptionError("table offsets do not settle");
}

// Takes the offsets of the previous pass and, on success, replaces them with those of this one; an
// exception leaves them alone. The Pass is new each time, so ids and names start over.
Bytes Generator::RenderOnce(const std::vector<std::string> &lines, std::map<int, std::int64_t> &offsets) {
    Pass pass;
    pass.previous = offsets;
    // pass_ points to a local, so it has to be put back however this function ends. Restoring the
    // earlier value, not null, lets a keyword handler call Render on the same Generator and go on
    // with its own pass afterwards.
    Pass *outer = pass_;
    pass_ = &pass;
    struct Restore {
        Generator *g;
        Pass *p;
        ~Restore() { g->pass_ = p; }
    } restore{this, outer};

    for (std::size_t n = 0; n < lines.size(); ++n) {
        // One try per line, so that errors from the scanner, the writer and keyword handlers all
        // get the line number added in one place.
        try {
            Scanner s(lines[n], [&](const std::string &name) { return pass.Resolve(name); });
            if (s.AtEnd())
                continue;
            std::string word = s.Word();
            // An open record list or table is dealt with before anything else, so its lines have
            // their own vocabulary and neither keywords nor record names apply there.
            if (pass.table == -3) {
                if (word == "END_RECORDS") {
                    pass.out.Record(COMMENT, {IntField(0), IntField(0), StringField(AsText(pass.rows))});
                    pass.table = -1;
                } else if (word == "REC") {
                    Bytes record = LatticeItems(s);
                    pass.rows.insert(pass.rows.end(), record.begin(), record.end());
                } else if (int kind = DebugRecordKind(word); kind >= 0) {
                    // A named kind is just a first lattice number; the items of the line follow it
                    // as they do for REC.
                    Bytes record = EncodeLattice(kind);
                    Bytes rest = LatticeItems(s);
                    record.insert(record.end(), rest.begin(), rest.end());
                    pass.rows.insert(pass.rows.end(), record.begin(), record.end());
                } else {
                    throw DescriptionError("expected REC, a record kind or END_RECORDS, not " + word);
                }
                continue;
            }
            if (pass.table != -1) {
                if (word == "END_TABLE") {
                    if (pass.table == -2) {
                        // The title is followed directly by the encoded version, a zero, the entry
                        // count and the entries, all inside the one string of a COMMENT record.
                        std::string text = ZOBJ_LINKER_SYMBOL_TABLE;
                        Bytes head = EncodeInt(ZOBJ_LINKER_SYMBOL_TABLE_VERSION);
                        Bytes skipped = EncodeInt(0);
                        Bytes count = EncodeInt(pass.rowCount);
                        text += AsText(head) + AsText(skipped) + AsText(count) + AsText(pass.rows);
                        pass.out.Record(COMMENT, {IntField(0),
                                                  IntField(0),
                                                  StringField(text)});
                    } else {
                        // The count is known only now, and the name was kept from the opening
                        // line, so the whole section is written here.
                        Bytes contents = EncodeInt(pass.rowCount);
                        contents.insert(contents.end(), pass.rows.begin(), pass.rows.end());
                        pass.TableSection(pass.table, pass.tableName, contents);
                    }
                    pass.table = -1;
                } else if (word == "ROW" && pass.table >= 0) {
                    // Only rows of table sections can use @marks; entries of the linker symbol
                    // table pass no mark function.
                    Bytes row = RowBytes(s, [&](const std::string &name) { return MarkOffset(pass, name); });
                    pass.rows.insert(pass.rows.end(), row.begin(), row.end());
                    ++pass.rowCount;
                } else if (word == "ENTRY" && pass.table == -2) {
                    // The body is encoded before its length can be written: ENTRY 2 2 "main" 0 1
                    // (LIT 5) has kind 2 and a body of 10 bytes, so it starts with 2 10.
                    std::int32_t kind = static_cast<std::int32_t>(s.Integer());
                    Bytes body = RowBytes(s);
                    Bytes k = EncodeInt(kind);
                    Bytes len = EncodeInt(static_cast<std::int32_t>(body.size()));
                    pass.rows.insert(pass.rows.end(), k.begin(), k.end());
                    pass.rows.insert(pass.rows.end(), len.begin(), len.end());
                    pass.rows.insert(pass.rows.end(), body.begin(), body.end());
                    ++pass.rowCount;
                } else {
                    throw DescriptionError("expected ROW, ENTRY or END_TABLE, not " + word);
                }
                continue;
            }
            if (auto k = keywords_.find(word); k != keywords_.end()) {
                // Only blanks come before the first word, so the first match is the word itself.
                // The handler gets the rest of the line unparsed, comment included, and can pass
                // it to ParseFields.
                std::size_t at = lines[n].find(word) + word.size();
                k->second(*this, std::string_view(lines[n]).substr(at));
                continue;
            }
            if (word == "MARK") {
                // Marks the place of whatever is written next.
                pass.found[MarkKey(s.Word())] = static_cast<std::int64_t>(pass.out.Offset());
            } else if (word == "DEBUG_RECORDS") {
                pass.table = -3;
                pass.rows.clear();
            } else if (word == "RAW") {
                std::string block = s.Block();
                pass.out.Raw(Bytes(block.begin(), block.end()));
            } else if (word == "TAG") {
                // The block becomes the body as it is, without the count that a record's block
                // field gets, and a missing block means an empty body.
                std::int32_t tag = static_cast<std::int32_t>(s.Integer());
                std::string body = s.AtEnd() ? std::string() : s.Block();
                pass.out.Record(tag, {RawField(body)});
            } else if (word == "DEPENDENCIES") {
                std::string list;
                while (!s.AtEnd())
                    list += (list.empty() ? "" : "\n") + s.String();
                // The list is recognised by its place as the record after the first COMMENT, so an
                // empty COMMENT goes first if there has been none.
                if (!pass.commentSeen)
                    pass.out.Record(COMMENT, {IntField(0),
                                              IntField(1),
                                              StringField("")});
                pass.commentSeen = true;
                pass.out.Record(COMMENT, {IntField(0),
                                          IntField(0),
                                          StringField(list)});
            } else if (word == "LINKER_SYMBOL_TABLE") {
                pass.table = -2;
                pass.rows.clear();
                pass.rowCount = 0;
            } else if (word == "SECTION_TABLE" || word == "SYMBOL_TABLE" || word == "MODULE_MAP") {
                // Nothing is written yet; the section comes out at END_TABLE, and its offset is
                // taken there.
                pass.table = word == "SECTION_TABLE" ? SectionTable : word == "SYMBOL_TABLE" ? SymbolTable : ModuleMap;
                pass.tableName = s.String();
                pass.rows.clear();
                pass.rowCount = 0;
            } else if (word == "RAW_DEBUG" || word == "PATCH_DATA") {
                std::string name = s.String();
                std::string block = s.Block();
                // This count is part of the section's contents and comes on top of the length that
                // LOAD_TEXT adds: 350 bytes are stored as the encoded 350 and then the bytes.
                Bytes contents = EncodeInt(static_cast<std::int32_t>(block.size()));
                contents.insert(contents.end(), block.begin(), block.end());
                pass.TableSection(word == "RAW_DEBUG" ? RawDebug : PatchData, name, contents);
            } else if (word == "PATCH_BYTES") {
                std::string name = s.String();
                std::string block = s.Block();
                // Uses the same offset slot as PATCH_DATA but adds no count, so the block controls
                // the entire contents.
                pass.TableSection(PatchData, name, Bytes(block.begin(), block.end()));
            } else if (word == "HEADER_SECTION") {
                std::string name = s.String();
                std::int32_t start = static_cast<std::int32_t>(s.Integer());
                Bytes contents;
                // The loop runs in TableKind order, which fixes the order of the offsets in the
                // file.
                for (int kind = RawDebug; kind <= SectionTable; ++kind) {
                    auto it = pass.previous.find(kind);
                    // The tables usually come after their header, so their offsets are known only
                    // from the pass before. A table that the description lacks keeps 0.
                    Bytes b = EncodeInt(static_cast<std::int32_t>(it != pass.previous.end() ? it->second : 0));
                    contents.insert(contents.end(), b.begin(), b.end());
                }
                Bytes b = EncodeInt(start);
                contents.insert(contents.end(), b.begin(), b.end());
                pass.TableSection(5, name, contents);
            } else if (int tag = TagByName(word); tag != 0) {
                std::vector<Field> fields;
                for (const char *f = Signature(tag); *f != '\0'; ++f) {
                    if (s.AtEnd())
                        throw DescriptionError(word + " lacks a field");
                    switch (*f) {
                    case 'i':
                        fields.push_back(IntField(s.Integer()));
                        break;
                    case 'w':
                        fields.push_back(WordField(s.Integer()));
                        break;
                    case 's':
                        fields.push_back(StringField(s.String()));
                        break;
                    case 'b':
                        // A block may also be given as a quoted string; both forms are written
                        // with a length.
                        fields.push_back(StringField(s.Peek() == '"' ? s.String() : s.Block()));
                        break;
                    case 'e':
                        fields.push_back(RawField(AsText(s.Expression())));
                        break;
                    }
                }
                std::string label;
                // The :label can stand only after the last field, and the name is kept without its
                // colon.
                if (s.Peek() == ':')
                    label = s.Word().substr(1);
                if (!s.AtEnd())
                    throw DescriptionError(word + " has more fields than it takes");
                // LOCAL_SYMBOLS takes as many ids as its count says, and its label names the
                // first: with 3 :locals, $locals is the lowest of the three.
                int ids = tag == SECTION || tag == SYMBOL || tag == SPECIFIC_SYMBOL ? 1
                          : tag == LOCAL_SYMBOLS                                    ? static_cast<int>(fields[0].value)
                                                                                    : 0;
                if (!label.empty() && tag != SECTION && tag != SYMBOL && tag != SPECIFIC_SYMBOL &&
                    tag != LOCAL_SYMBOLS)
                    throw DescriptionError(word + " takes no id to name");
                // Returns to the ids and names of the enclosing module. An END_MODULE with no open
                // module is still written, but leaves the file's own level in place.
                if (tag == END_MODULE && pass.counters.size() > 1) {
                    pass.counters.pop_back();
                    pass.names.pop_back();
                }
                pass.out.Record(tag, fields);
                // The new level is opened after the record, and the module starts with id 0 and no
                // names.
                if (tag == START_MODULE) {
                    pass.counters.push_back(0);
                    pass.names.emplace_back();
                }
                if (tag == COMMENT)
                    pass.commentSeen = true;
                // Each header record starts afresh, so a DEPENDENCIES line after it needs a
                // COMMENT of its own.
                if (tag == LINKABLE || tag == LINKED_UNIT || tag == DEBUG_FILE)
                    pass.commentSeen = false;
                // A negative count is written as it was given but takes no ids.
                int first = pass.TakeIds(ids < 0 ? 0 : ids);
                if (!label.empty())
                    pass.names.back()[label] = first;
            } else {
                throw DescriptionError("unknown record or keyword " + word);
            }
        } catch (const DescriptionError &e) {
            throw DescriptionError("line " + std::to_string(n + 1) + ": " + e.what());
        }
    }
    // An open list or table would otherwise vanish from the output without a word, since its rows
    // are written only at its end line.
    if (pass.table == -3)
        throw DescriptionError("DEBUG_RECORDS lacks its END_RECORDS");
    if (pass.table != -1)
        throw DescriptionError("a table lacks its END_TABLE");
    offsets = pass.found;
    return pass.out.Contents();
}

// Works in two steps: the lines are read, with member bytes and objects gathered on the way, and
// the index is then made from both. INDEX lines may therefore come before the members they refer
// to. Objects are numbered from 0 through all members in order.
Bytes Generator::RenderLibrary(const std::vector<std::string> &lines, std::size_t first) {
    struct Entry {
        std::string name;
        int object = 0;
        // False means that the three values below are unset and the index takes those of the
        // object's module.
        bool attributes = false;
        std::int32_t isa = 0, mode = 0, language = 0;
        std::string descriptor;
        std::size_t line = 0;
    };
    struct Object {
        std::size_t offset; // in the member data
        std::int32_t isa, mode, language;
    };
    int header = 0;
    std::vector<Entry> entries;
    Bytes members;
    std::vector<Object> objects;

    // Appends a member and lists its objects. If the member is itself a library, its header and
    // index are left out, because the new index replaces them.
    auto addMember = [&](const Bytes &file) {
        std::vector<RecordView> records = ReadRecords(file);
        std::size_t from = 0;
        if (records.size() >= 2 && records[1].tag == LIB_INDEX_START) {
            // Stays at the end of the file if the index has no end record, so such a member adds
            // nothing.
            from = file.size();
            for (std::size_t i = 0; i < records.size(); ++i) {
                if (records[i].tag == LIB_INDEX_END) {
                    from = i + 1 < records.size() ? records[i + 1].offset : file.size();
                    break;
                }
            }
        }
        int depth = 0;
        for (const RecordView &r : records) {
            if (r.offset < from)
                continue;
            if (r.tag == START_MODULE) {
                BodyReader body(r.body);
                std::int32_t isa = body.Int(), mode = body.Int(), language = body.Int();
                // An object begins at an outer module whose string is ZOBJ_MARK_FIRST; other outer
                // modules belong to the object before. With 100 bytes gathered, from at 40 and the
                // record at 52, the offset is 112. This needs members.size() from before the
                // insertion below.
                if (depth == 0 && body.String() == ZOBJ_MARK_FIRST)
                    objects.push_back({members.size() + (r.offset - from), isa, mode, language});
                ++depth;
            } else if (r.tag == END_MODULE && depth > 0) {
                --depth;
            }
        }
        members.insert(members.end(), file.begin() + static_cast<long>(from), file.end());
    };

    for (std::size_t n = first; n < lines.size(); ++n) {
        try {
            Scanner s(lines[n], nullptr);
            if (s.AtEnd())
                continue;
            std::string word = s.Word();
            if (word == "LIBRARY") {
                if (header != 0)
                    throw DescriptionError("a second LIBRARY line");
                std::string kind = s.Word();
                header = TagByName(kind);
                if (header != LINKABLE && header != LINKED_UNIT && header != DEBUG_FILE)
                    throw DescriptionError("LIBRARY takes LINKABLE, LINKED_UNIT or DEBUG_FILE");
            } else if (word == "INDEX") {
                Entry e;
                e.name = s.String();
                // The number is checked only when the index is built, as the members may not have
                // been read yet; the line is kept for that message.
                e.object = static_cast<int>(s.Integer());
                e.line = n;
                // The attributes come as a set: one integer here requires all three. A line that
                // goes straight to its <descriptor> takes them from the object.
                if (s.IsInteger()) {
                    e.attributes = true;
                    e.isa = static_cast<std::int32_t>(s.Integer());
                    e.mode = static_cast<std::int32_t>(s.Integer());
                    e.language = static_cast<std::int32_t>(s.Integer());
                }
                if (!s.AtEnd())
                    e.descriptor = s.Block();
                entries.push_back(e);
            } else if (word == "MEMBER") {
                if (!s.AtEnd()) {
                    if (s.Word() != "FILE")
                        throw DescriptionError("MEMBER takes FILE path, or nothing");
                    // The path is a plain word and cannot contain blanks or parentheses. A
                    // relative one starts from the base directory.
                    std::string path = s.Word();
                    if (!path.empty() && path[0] != '/')
                        path = basedir_ + "/" + path;
                    std::ifstream in(path, std::ios::binary);
                    if (!in)
                        throw DescriptionError("cannot read " + path);
                    addMember(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
                    continue;
                }
                // Gathers the lines up to the matching ENDMEMBER. A nested pair is copied along
                // with the rest, for the inner rendering to deal with.
                std::string inner;
                int depth = 1;
                std::size_t m = n + 1;
                for (; m < lines.size(); ++m) {
                    Scanner t(lines[m], nullptr);
                    std::string w = t.AtEnd() ? std::string() : t.Word();
                    // MEMBER FILE has no ENDMEMBER, so only a MEMBER that stands alone opens a
                    // level.
                    if (w == "MEMBER" && t.AtEnd())
                        ++depth; // a library described inside the member
                    if (w == "ENDMEMBER" && --depth == 0)
                        break;
                    inner += lines[m] + "\n";
                }
                if (m >= lines.size())
                    throw DescriptionError("MEMBER lacks its ENDMEMBER");
                // The member gets its own marks and passes but shares the directory and keywords;
                // handlers receive this inner Generator, so Out leads to the member's bytes. An
                // error inside shows two line numbers: that of the MEMBER line, then the one
                // within the member.
                Generator sub(basedir_);
                sub.keywords_ = keywords_;
                addMember(sub.Render(inner));
                // Continues after ENDMEMBER, since the loop adds one.
                n = m;
            } else {
                throw DescriptionError("a library holds LIBRARY, INDEX and MEMBER lines, not " + word);
            }
        } catch (const DescriptionError &e) {
            throw DescriptionError("line " + std::to_string(n + 1) + ": " + e.what());
        }
    }

    // The index size does not depend on the offsets (they are fixed-size words): write it once to
    // measure it, then for real.
    auto index = [&](std::size_t base) {
        // base is the file offset at which the member data will begin. Both runs write the same
        // records, and only the offset words differ.
        Writer out;
        out.Record(header, {});
        out.Record(LIB_INDEX_START, {});
        for (const Entry &e : entries) {
            if (e.object < 0 || static_cast<std::size_t>(e.object) >= objects.size())
                throw DescriptionError("line " + std::to_string(e.line + 1) + ": no object " +
                                       std::to_string(e.object) + " among the members");
            const Object &o = objects[static_cast<std::size_t>(e.object)];
            out.Record(INDEX_ENTRY, {WordField(static_cast<std::int64_t>(base + o.offset)),
                                     IntField(e.attributes ? e.isa : o.isa),
                                     IntField(e.attributes ? e.mode : o.mode),
                                     IntField(e.attributes ? e.language : o.language),
                                     StringField(e.descriptor),
                                     StringField(e.name)});
        }
        out.Record(LIB_INDEX_END, {});
        return out.Contents();
    };
    // Checked before the index is built, because header is the tag of its first record.
    if (header == 0)
        throw DescriptionError("a library needs its LIBRARY line");
    // If the index takes 60 bytes, an object at 12 in the member data gets the offset 72, which is
    // where it lies once the members are appended.
    Bytes file = index(index(0).size());
    file.insert(file.end(), members.begin(), members.end());
    return file;
}

} // namespace zobjgen
