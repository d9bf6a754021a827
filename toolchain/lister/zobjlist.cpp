// The ZOBJ record listings of the lister: the library index (N), the record dump (T), the symbol
// table (A), module information (M), exported names (E), unresolved imports (X) and section names
// (S), for the whole file or for the library members that define a name (R).
#include "toolchain/lister/zobjlist.h"

#include "support/demangle/demangle.h"
#include "toolchain/lister/decoder.h"
#include "toolchain/lister/dumps.h"
#include "toolchain/lister/lister.h"
#include "toolchain/zobj/zobj.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t kReportText = 128;
constexpr std::size_t kSymbolWidth = 25;
constexpr std::size_t kModuleWidth = 20;
// Name, blank, two-character separator, blank, module and blank: 25 + 1 + 2 + 1 + 20 + 1 = 50
// columns. NameLine uses it to keep the columns after the names aligned.
constexpr std::size_t kNameLineWidth = kSymbolWidth + 1 + 2 + 1 + kModuleWidth + 1;
constexpr long kSeekAtLeast = 512; // a skipped body this long is passed by a seek
constexpr std::int32_t kSmallText = 4096;
// Bits 8 to 13 of the section flags. LoadText dumps bytes as hex or code when none of them is set
// and otherwise hands the bytes to Table.
constexpr std::int32_t kTableFlags = 0x3F00;

const char *const kWrongFormat = "Input format does not correspond to command line options";

// The end of a listing: the status it ends with (the recovery point of the Part).
struct Failure {
    int status;
};

// ---- codes and their texts ----

struct FlagName {
    std::int32_t bit;
    const char *name;
};

// Names are printed in the order of the rows, not of the bits. Two rows share the text DEB, so a
// section with both 0x8 and 0x800 shows it twice.
constexpr FlagName kSectionFlagNames[] = {
    {0x2, "REA"},  {0x1, "WRI"},  {0x4, "EXE"},   {0x8, "DEB"},   {0x800, "DEB"}, {0x10, "VIR"},
    {0x80, "PRO"}, {0x40, "PRD"}, {0x100, "SYM"}, {0x200, "MAP"}, {0x20, "UND"},
};

constexpr FlagName kSymbolFlagNames[] = {
    {0x1, "LOC"},  {0x2, "EXP"},  {0x4, "IMP"},   {0x8, "WEA"},   {0x10, "CON"},  {0x20, "UNI"},
    {0x40, "PRO"}, {0x80, "ORI"}, {0x200, "DAT"}, {0x100, "ROU"}, {0x400, "NOT"}, {0x800, "COM"},
};

constexpr std::int32_t kSymbolUnique = 0x20;

// Each name brings its own leading blank, so the result can be put straight after a tag and is
// empty when no listed bit is set. With the section table, flags 0x3 give " REA WRI". Bits without
// a row are dropped silently.
template <std::size_t N> std::string FlagText(const FlagName (&names)[N], std::int32_t flags) {
    std::string text;
    for (const FlagName &f : names)
        if (flags & f.bit) {
            text += ' ';
            text += f.name;
        }
    return text;
}

// An unknown code gives a null pointer, so callers test the result before they print it with %s.
const char *LanguageName(std::int32_t code) {
    switch (code) {
    case NOT_KNOWN:
        return "NOT_KNOWN";
    case LINKED:
        return "LINKED";
    case OCCAM:
        return "OCCAM";
    case ANSI_C:
        return "ANSI_C";
    case FORTRAN_77:
        return "FORTRAN_77";
    case ISO_PASCAL:
        return "ISO_PASCAL";
    case MODULA_2:
        return "MODULA_2";
    case ADA:
        return "ADA";
    case ASSEMBLER:
        return "ASSEMBLER";
    case OCCAM_HARNESS:
        return "OCCAM_HARNESS";
    case CPLUSPLUS:
        return "C++";
    default:
        return nullptr;
    }
}

// The language padded to 14 characters; nothing for an unknown code.
std::string CompactLanguage(std::int32_t code) {
    const char *name = LanguageName(code);
    if (name == nullptr)
        return "";
    std::string text = name;
    // The longest name, OCCAM_HARNESS, has 13 characters, so at least one blank separates the
    // language from the next column.
    text.resize(14, ' ');
    return text;
}

struct Processor {
    const char *name;
    std::int32_t isa;
    std::int32_t mode;
    bool skipexact;
};

constexpr Processor kProcessors[] = {
    {"K340", 0x0E1E66FF, 0x0007E042, false},
    {"QP44", 0x0E1E66FF, 0x0007E042, false},
    {"QP44C1", 0x10110008, 0x0007E042, true},
};

// The rows that exact lookups keep first, then all rows: the first with the same instruction-set
// attributes and the same low 6 bits of the mode attributes.
const char *ProcessorName(std::int32_t isa, std::int32_t mode) {
    // The first round passes over rows marked skipexact and the second takes in the whole table.
    // Within a round the table order decides: K340 and QP44 carry equal attributes, so those
    // attributes answer K340. The mode comparison keeps the low 6 bits, for example 0x0007E042 &
    // 0x3F = 0x02.
    for (bool all : {false, true})
        for (const Processor &p : kProcessors)
            if ((all || !p.skipexact) && p.isa == isa && (p.mode & 0x3F) == (mode & 0x3F))
                return p.name;
    return nullptr;
}

std::string FullAttributes(std::int32_t isa, std::int32_t mode) {
    std::string text;
    bool second = (isa & ZOBJ_ISA_SERIES2) != 0;
    if ((isa & ZOBJ_ISA_ARCHITECTURE_MASK) == 0)
        text += " UNKNOWN ARCH";
    else if (second)
        text += " K7000";
    // The bits that must be set differ between the two series. A missing one adds " UNKNOWN" but
    // does not stop the decoding below.
    std::int32_t check = second ? ZOBJ_ISA_SERIES2_CHECK_MASK : ZOBJ_ISA_SERIES1_CHECK_MASK;
    if ((mode & ZOBJ_MODE_CHECK_MASK) != ZOBJ_MODE_CHECK_MASK || (isa & check) != check)
        text += " UNKNOWN";
    if (second) {
        text += FlagText<3>({{0x2000, "FULL"}, {0x4000, "GAMMA"}, {0x8000, "GAMMAE"}}, isa);
    } else {
        static constexpr FlagName features[] = {
            {0x1, "CORE"},
            {0x2, "FMUL"},
            {0x4, "FPSUP"},
            {0x8, "DUP"},
            {0x10, "WSUBDB"},
            {0x20, "MOVE2D"},
            {0x40, "CRC"},
            {0x80, "BITOPS"},
            {0x100, "FPUCORE"},
            {0x200, "FPTSTERR"},
            {0x400, "LDDEVID"},
            {0x800, "DBGSUP"},
            {0x1000, "TMRDIS"},
            {0x2000, "LDMSTVL"},
            {0x4000, "POP"},
            {0x2000000, "RMC_CORE1"},
            {0x4000000, "RMC_CORE2"},
            {0x8000000, "RMC_CORE3"},
        };
        text += FlagText(features, isa);
        // These two bits have the opposite sense to the table above: a clear bit means the feature
        // is there and gets printed.
        if ((isa & ZOBJ_ISA_NO_SEMAPHORE) == 0)
            text += " SEMAPHORE";
        if ((isa & ZOBJ_ISA_NO_DEVICE) == 0)
            text += " DEVICE";
    }
    std::int32_t word = mode & ZOBJ_MODE_WORD_SIZE_MASK;
    text += word == ZOBJ_MODE_BIT16 ? " BIT16" : word == ZOBJ_MODE_BIT32 ? " BIT32" : " BIT??";
    if (!second) {
        std::int32_t start = mode & ZOBJ_MODE_MEMORY_START_MASK;
        text += start == 0 ? " MS<=28" : start == 0x8 ? " MS=18" : start == 0x10 ? " MS=28" : " MS??";
    }
    std::int32_t call = mode & ZOBJ_MODE_CALL_KIND_MASK;
    text += call == 0x40000 ? " ICALL" : call == 0x80000 ? " FCALL" : " ?CALL";
    std::int32_t error = mode & ZOBJ_MODE_ERROR_MODE_MASK;
    text += error == 0 ? " X" : error == 0x80 ? " H" : error == 0x100 ? " S" : " ERR??";
    std::int32_t io = mode & ZOBJ_MODE_IO_MODE_MASK;
    text += io == 0 ? "" : io == 0x800 ? " Y" : " IO_??";
    return text;
}

// Builds the short attribute columns: processor, error mode, I/O mode and a closing blank. A blank
// stands for I/O mode 0, so the width holds whether or not the Y is shown; names longer than four
// characters push the rest to the right.
std::string CompactAttributes(std::int32_t isa, std::int32_t mode) {
    const char *name = ProcessorName(isa, mode);
    // ProcessorName answers K340 for the attributes that the K340 and QP44 rows share, as that row
    // comes first; the short form shows them as QP44.
    if (name != nullptr && std::strcmp(name, "K340") == 0)
        name = "QP44";
    if (name == nullptr) {
        std::int32_t arch = isa & ZOBJ_ISA_ARCHITECTURE_MASK;
        name = arch == ZOBJ_ISA_SERIES1 ? "K???" : arch == ZOBJ_ISA_SERIES2 ? "K7???" : "UNKNOWN ARCH";
    }
    std::int32_t error = mode & ZOBJ_MODE_ERROR_MODE_MASK;
    std::int32_t io = mode & ZOBJ_MODE_IO_MODE_MASK;
    char text[64];
    std::snprintf(text, sizeof text, "%-4s %s %s ", name,
                  error == 0       ? "X"
                  : error == 0x80  ? "H"
                  : error == 0x100 ? "S"
                                   : "?",
                  io == 0       ? " "
                  : io == 0x800 ? "Y"
                                : "?");
    return text;
}

// A ZOBJ integer from memory (a descriptor block); false when the bytes end first.
bool IntFromBytes(const std::string &bytes, std::size_t *at, std::int32_t *value) {
    // Any run of leading 255 bytes asks for the complement of the value that follows. The flag is
    // set and not toggled, so two prefixes mean the same as one. For example, 255 0 gives ~0,
    // which is -1.
    bool complement = false;
    while (*at < bytes.size() && static_cast<unsigned char>(bytes[*at]) == 255) {
        complement = true;
        ++*at;
    }
    if (*at >= bytes.size())
        return false;
    unsigned first = static_cast<unsigned char>(bytes[(*at)++]);
    std::uint32_t v = first;
    // First bytes up to 250 are the value itself; 251, 252 and 253 announce 1, 2 or 4 more bytes,
    // lowest first. The bytes 252 0x34 0x12 give 0x1234.
    int more = first == 251 ? 1 : first == 252 ? 2 : first == 253 ? 4 : 0;
    if (first == 254)
        return false;
    if (more > 0) {
        // *at is at most the size here, because the first byte was inside the block, so the
        // unsigned subtraction cannot wrap.
        if (bytes.size() - *at < static_cast<std::size_t>(more))
            return false;
        v = 0;
        for (int i = 0; i < more; ++i)
            v |= std::uint32_t{static_cast<unsigned char>(bytes[*at + i])} << (8 * i);
        *at += static_cast<std::size_t>(more);
    }
    *value = static_cast<std::int32_t>(complement ? ~v : v);
    return true;
}

// Turns a descriptor block into text: two integers, ws and vs, then the remaining bytes as they
// are. An empty block gives no text at all, which leaves the record on a single line.
std::string DescriptorText(const std::string &block) {
    if (block.empty())
        return "";
    std::size_t at = 0;
    std::int32_t ws = 0, vs = 0;
    bool read = IntFromBytes(block, &at, &ws) && IntFromBytes(block, &at, &vs);
    // If either integer is incomplete, both are shown as 0 and the rest of the block is dropped,
    // so no half-read value gets printed.
    if (!read) {
        ws = vs = 0;
        at = block.size();
    }
    // The special text needs ws of -1 and nothing after vs, as in the block 255 0 5. With further
    // bytes the same ws is printed as an ordinary number.
    if (read && ws == -1 && at == block.size())
        return " <ORIGIN DESCRIPTOR>";
    char head[64];
    std::snprintf(head, sizeof head, "\nws: %ld vs: %ld\n", static_cast<long>(ws), static_cast<long>(vs));
    return head + block.substr(at);
}

std::string Quoted(const std::string &text) { return " \"" + text + "\""; }

// ---- the reader ----

struct Record {
    long start = 0;
    std::int32_t tag = 0;
    long body = 0; // where the body starts
    // Taken from the length in the file. If that is negative, end lies before body and SkipTo
    // passes nothing.
    long end = 0;  // body + length
};

class ZobjReader {
  public:
    explicit ZobjReader(AioHandle *in) : in_(in) {}

    // Joins text and detail (at most 128 characters) and reports them through the input handle;
    // Error and above end the listing.
    void Report(int severity, const char *text, const std::string &detail = "") {
        std::string message = text;
        message += detail;
        if (message.size() > kReportText)
            message.resize(kReportText);
        aioerror(in_, severity, message.c_str(), 0, 0);
        // The throw unwinds to Run or zobjexpressiontext, so code after a severe report does not
        // run. After a warning Report returns, and the caller must go on with a usable position.
        if (severity >= AIO_ERROR)
            throw Failure{AIO_FAILURE};
    }
    static void Check(int status) {
        // Records are read field by field, so an end of input met here lies inside something
        // unfinished and counts as a failure. Other statuses are passed on unchanged.
        if (status != AIO_SUCCESS)
            throw Failure{status == AIO_END ? AIO_FAILURE : status};
    }
    long Tell() {
        long position = 0;
        Check(aiotell(in_, &position));
        return position;
    }
    void SeekTo(long position) { Check(aioseekbounded(in_, position, SEEK_SET, nullptr)); }
    std::int32_t Int() {
        std::int32_t value = 0;
        Check(zobjreadint(in_, &value, 1));
        return value;
    }
    std::uint32_t Word() {
        std::uint32_t value = 0;
        Check(aioreadword(in_, &value));
        return value;
    }
    // A string or block whose length is checked against the bytes up to limit before anything
    // is read (limit -1: the end of the file).
    std::string String(long limit = -1) {
        std::int32_t length = 0;
        Check(zobjreadlength(in_, &length));
        return Bytes(length, limit);
    }
    std::string Bytes(std::int32_t length, long limit = -1) {
        if (length < 0)
            Report(AIO_FATAL, "Invalid parameter value");
        // A short text in the file costs nothing to allocate: its read meets any end of input.
        if (limit >= 0 || length > kSmallText) {
            // The remaining bytes are compared before the buffer is allocated, so a damaged length
            // of, say, 2,000,000,000 ends in a report and not in a huge allocation. The two limits
            // give different messages: the end of the file or the end of a table.
            long left = (limit < 0 ? FileSize() : limit) - Tell();
            if (length > left)
                Report(AIO_SERIOUS, limit < 0 ? "Unexpected end of input" : kPastTable);
        }
        std::string text(static_cast<std::size_t>(length), '\0');
        if (length > 0) {
            void *place = text.data();
            Check(aioreadblock(in_, &place, 1, text.size(), nullptr, 0, 1));
        }
        return text;
    }
    // Passes n bytes: by a seek from 512 on, else byte by byte.
    void Skip(long n) {
        if (n <= 0)
            return;
        if (n >= kSeekAtLeast) {
            SeekTo(Tell() + n);
            return;
        }
        for (long i = 0; i < n; ++i)
            Check(aioreadbyte(in_, nullptr, 1));
    }
    // Passes the bytes up to position (none when the input is there or beyond); the position after.
    long SkipTo(long position) {
        // The input does not move backwards here. If a record's fields were read up to 100 and
        // position is 90, Skip gets -10 and does nothing, and the result is 100, so the caller
        // still learns where the input really stands.
        long here = Tell();
        Skip(position - here);
        return position > here ? position : here;
    }
    // The next record's tag and length; start is its position when the caller knows it.
    Record Next(long start = -1) {
        Record r;
        r.start = start >= 0 ? start : Tell();
        r.tag = Int();
        std::int32_t length = Int();
        r.body = Tell();
        r.end = r.body + length;
        return r;
    }
    // Requires a handle opened with an AioBoundedSeek as its extension. Expression decoding stays
    // clear of this call, so that zobjexpressiontext can work on a handle without one.
    long FileSize() { return static_cast<AioBoundedSeek *>(in_->extension)->filesize; }

    // An expression's text; recursion is bounded.
    void Expression(std::string *text, bool top, int depth = 0) {
        // The outermost call has depth 0, so kExpressionDepth operators may enclose an operand.
        // One more level is reported before its code is read, which keeps the stack use bounded
        // whatever the file holds.
        if (depth > kExpressionDepth)
            Report(AIO_SERIOUS, "Bad format: ", "expression nested too deeply");
        std::int32_t kind = Int();
        switch (kind) {
        case ZOBJ_EXPR_LITERAL:
            *text += std::to_string(Int());
            break;
        case ZOBJ_EXPR_LP:
            *text += "LP";
            break;
        case ZOBJ_EXPR_WL:
            *text += "WL";
            break;
        case ZOBJ_EXPR_SC:
            *text += "SC";
            break;
        case ZOBJ_EXPR_SV:
        case ZOBJ_EXPR_SS:
            *text += kind == ZOBJ_EXPR_SV ? "SV:" : "SS:";
            *text += std::to_string(Int());
            break;
        case ZOBJ_EXPR_PLUS:
        case ZOBJ_EXPR_MINUS:
        case ZOBJ_EXPR_TIMES:
        case ZOBJ_EXPR_DIVIDE:
        case ZOBJ_EXPR_REMAINDER:
            // An operator inside another operator gets parentheses, so the text needs no
            // precedence rules: (+ 1 (* 2 3)) becomes 1+(2*3). Arguments of MAX, MIN and AP are
            // passed with top set, as commas and the call's own parentheses already delimit them.
            if (!top)
                *text += '(';
            // The encoding is in prefix form: the operator's code comes first, then both operands
            // in full. The operator sign is picked by the distance of the code from
            // ZOBJ_EXPR_PLUS, so the five codes must stay consecutive and in the order of the
            // string.
            Expression(text, false, depth + 1);
            *text += "+-*/%"[kind - ZOBJ_EXPR_PLUS];
            Expression(text, false, depth + 1);
            if (!top)
                *text += ')';
            break;
        case ZOBJ_EXPR_MAX:
        case ZOBJ_EXPR_MIN:
            *text += kind == ZOBJ_EXPR_MAX ? "MAX(" : "MIN(";
            Expression(text, true, depth + 1);
            *text += ',';
            Expression(text, true, depth + 1);
            *text += ')';
            break;
        case ZOBJ_EXPR_AP:
            *text += "AP(";
            Expression(text, true, depth + 1);
            *text += ')';
            break;
        default:
            Report(AIO_SERIOUS, "Bad format: ", "unknown expression type");
        }
    }

    static constexpr const char *kPastTable = "Bad format: table runs past its bytes";

  protected:
    AioHandle *in_;
};

// ---- the listing ----

struct Entry {
    std::string name;
    std::int32_t sectionflags = 0;
    std::int32_t symbolflags = 0;
    std::int32_t origin = -1;
    // Set for SPECIFIC_SYMBOL records. The symbol table leaves the origin column blank without it,
    // so an origin of -1 read from a file is still shown as a number.
    bool hasorigin = false;
};

// A pending import of mode X; the imports of one name are chained through next.
struct Pending {
    std::string name;
    bool section;
    // Struck imports are marked and left in place: erasing them would shift the indices that next
    // and the maps hold, and would disturb the print order.
    bool struck = false;
    // Index of the previous import of the same name and kind, or kNoPending at the end of the
    // chain. It is an index because the vector may move its elements when it grows.
    std::size_t next;
};
constexpr std::size_t kNoPending = static_cast<std::size_t>(-1);

// What has been gathered about an open module. START_MODULE creates it, the records that follow
// fill it, and EndModule prints and removes it.
struct Module {
    std::int32_t isa = 0, mode = 0, language = 0;
    std::string mark, origin;
    std::vector<Entry> entries;
    std::vector<Pending> pending;
    // The latest pending import of each name, for sections and for symbols.
    std::unordered_map<std::string, std::size_t> pendingsections, pendingsymbols;
    // The origin from a VERSION record is preferred to the mark from START_MODULE; "?" stands in
    // when both are empty.
    std::string Name() const { return !origin.empty() ? origin : !mark.empty() ? mark : "?"; }
};

enum class Mode { Records, Symbols, Modules, Exports, Imports, Sections };

// Turns the chosen options into one walk over the records per mode. Run picks the modes and the
// starting place, Passes repeats the walk for each mode, and Walk hands each record to DumpRecord
// in mode T or to Collect in the others. DumpRecord prints at once, whereas Collect mostly gathers
// names until EndModule prints them. Both return the position after the record, which Walk needs
// for the next one. Failures travel as exceptions and end in Run.
class ZobjListing : public ZobjReader {
  public:
    ZobjListing(AioHandle *in, AioHandle *out, ListerOptions *options)
        : ZobjReader(in), out_(out), options_(options) {}

    // Catches Failure and returns its status. What was printed before the failure stays in the
    // output.
    int Run() {
        try {
            SeekTo(0);
            end_ = FileSize();
            ListerOptions &o = *options_;
            // A hex dump or a disassembly is part of the record dump, so asking for either turns
            // that mode on. This changes the caller's options.
            if (o.hexcode || o.disassemblecode)
                o.fulldecode = true;
            // The listings come out in this fixed order, whatever order the options were given in.
            std::vector<Mode> modes;
            if (o.fulldecode)
                modes.push_back(Mode::Records);
            if (o.allsymbols)
                modes.push_back(Mode::Symbols);
            if (o.moduleinfo)
                modes.push_back(Mode::Modules);
            if (o.externalnames)
                modes.push_back(Mode::Exports);
            if (o.externalrefs)
                modes.push_back(Mode::Imports);
            if (o.sectionnames)
                modes.push_back(Mode::Sections);
            // A reference narrows the other listings and shows nothing by itself. With the index
            // listing as the only other option it is accepted, and the passes then have no mode to
            // run.
            if (o.reference && modes.empty() && !o.libraryindex)
                Report(AIO_SERIOUS, "Must supply additional ZOBJ options with reference ", *o.reference);
            if (o.libraryindex)
                listindex();
            if (!o.reference) {
                Passes(modes, 0);
                return AIO_SUCCESS;
            }
            SeekTo(0);
            Record header = Next();
            if (!IsHeader(header.tag, true))
                Report(AIO_SERIOUS, kWrongFormat);
            SkipTo(header.end);
            if (Next().tag != LIB_INDEX_START)
                Report(AIO_SERIOUS, kWrongFormat);
            // The input now stands right after LIB_INDEX_START, so the search begins at the first
            // index entry. A hit leaves the input at the member's module and returns where the
            // index goes on.
            long after = findindexentry(*o.reference);
            if (after < 0)
                Report(AIO_SERIOUS, "No entry in library index for ", *o.reference);
            reference_ = true;
            // A name may have several entries, and each one gets its member listed. Tell is
            // evaluated before the passes start, so every mode returns to the same module;
            // afterwards the input goes back into the index behind the entry just used. Finding no
            // further entry ends the loop without a report, unlike the first search.
            while (after >= 0) {
                Passes(modes, Tell());
                SeekTo(after);
                after = findindexentry(*o.reference);
            }
            return AIO_SUCCESS;
        } catch (const Failure &failure) {
            return failure.status;
        }
    }

  private:
    static bool IsHeader(std::int32_t tag, bool debugfile) {
        return tag == LINKABLE || tag == LINKED_UNIT || (debugfile && tag == DEBUG_FILE);
    }

    void Print(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        int status = aiovprintf(out_, nullptr, format, args);
        // The argument list is closed before the status is checked, because Check may throw.
        va_end(args);
        Check(status);
    }
    // Writes the text by its length and without a format, so percent signs and null bytes in names
    // go out unchanged.
    void Put(const std::string &text) { Check(aiowriteblock(out_, text.data(), 1, text.size(), nullptr)); }
    static void PadTo(std::string *text, std::size_t size) {
        if (text->size() < size)
            text->resize(size, ' ');
    }

    // The first mode starts where the input already stands, so the caller must have placed it at
    // start. Later modes seek back there, since the walk before them has moved the input.
    void Passes(const std::vector<Mode> &modes, long start) {
        bool first = true;
        for (Mode mode : modes) {
            if (!first)
                SeekTo(start);
            first = false;
            Walk(mode);
        }
    }

    // ---- index ----

    void listindex() {
        // The first record is passed by its length, whatever its tag; the test that this is a
        // library is the LIB_INDEX_START that must come next.
        SeekTo(0);
        Record header = Next();
        SkipTo(header.end);
        Record r = Next();
        if (r.tag != LIB_INDEX_START)
            Report(AIO_SERIOUS, kWrongFormat);
        SkipTo(r.end);
        for (;;) {
            r = Next();
            if (r.tag == LIB_INDEX_END)
                break;
            if (r.tag != INDEX_ENTRY) {
                Report(AIO_WARNING, "Bad format: ", "unknown record  in library index");
                SkipTo(r.end);
                continue;
            }
            std::uint32_t offset = Word();
            std::int32_t isa = Int(), mode = Int(), language = Int();
            // The descriptor is read and dropped, because the name lies behind it and is reached
            // by reading in order.
            String();
            std::string name = String();
            Print("%08lX %-*s %s%s\n", static_cast<unsigned long>(offset), static_cast<int>(kSymbolWidth),
                  cutname(name, kSymbolWidth).c_str(), CompactLanguage(language).c_str(),
                  CompactAttributes(isa, mode).c_str());
        }
        // Run calls Passes next, and its first walk does not seek by itself.
        SeekTo(0);
    }

    // From the current position: the position after the first INDEX_ENTRY of the name, with the
    // input at its module offset; -1 when a record that is no entry comes first.
    long findindexentry(const std::string &name) {
        for (;;) {
            Record r = Next();
            if (r.tag != INDEX_ENTRY)
                return -1;
            std::uint32_t offset = Word();
            Int();
            Int();
            Int();
            String();
            std::string entry = String();
            if (entry == name) {
                // The place in the index is noted before the jump to the module; without it the
                // search for further entries of the name could not resume.
                long after = Tell();
                SeekTo(static_cast<long>(offset));
                return after;
            }
            SkipTo(r.end);
        }
    }

    // ---- one mode over the file or one member ----

    void Walk(Mode mode) {
        // One object serves several walks, so everything gathered by the previous one is cleared:
        // open modules, ids, section flags and the export sets.
        mode_ = mode;
        modules_.clear();
        idcounter_ = 0;
        sectionflags_ = 0;
        groupset_ = false;
        exportedsections_.clear();
        exportedsymbols_.clear();
        // With a reference the walk starts at an offset from the index, inside the file, so there
        // is no file header to check or pass.
        if (!reference_) {
            Record header = Next();
            // A debug file is accepted as input in the other modes but not for the section names.
            if (!IsHeader(header.tag, mode != Mode::Sections))
                Report(AIO_SERIOUS, kWrongFormat);
            if (mode == Mode::Records)
                Print("%08lX %s\n", static_cast<unsigned long>(static_cast<std::uint32_t>(header.start)),
                      zobjtagname(header.tag));
            SkipTo(header.end);
        }
        int depth = 0;
        long after = Tell();
        for (;;) {
            // Next takes the position from the previous step and so saves a Tell. DumpRecord and
            // Collect must therefore return the place where the input really stands.
            Record r = Next(after);
            after = mode == Mode::Records ? DumpRecord(r) : Collect(r);
            if (r.tag == START_MODULE)
                ++depth;
            else if (r.tag == END_MODULE)
                --depth;
            // A member ends with the END_MODULE that closes its outermost module. For a whole
            // file, the record dump also requires that this END_MODULE ends exactly at the end of
            // the file, while the other modes stop at the end of the file after any record. If the
            // condition is not met, the loop goes on to read another record.
            if (reference_) {
                if (r.tag == END_MODULE && depth == 0)
                    break;
            } else if (mode == Mode::Records) {
                if (r.tag == END_MODULE && depth == 0 && after == end_)
                    break;
            } else if (after == end_) {
                break;
            }
        }
    }

    // ---- T: the record dump ----

    void Labelled(const char *label, std::int32_t value) {
        Print(" %s: %ld", label, static_cast<long>(value));
    }
    std::string ExpressionText() {
        std::string text = " ";
        Expression(&text, true);
        return text;
    }

    // Chooses the instruction set for what follows in the module: LOAD_PREFIX mnemonics and
    // disassembled LOAD_TEXT. Attributes that match no processor get the C2C4 variant, and the
    // text QP66 in the extra option raises C1 to C1Plus.
    void StartModule(std::int32_t isa, std::int32_t mode) {
        const char *name = ProcessorName(isa, mode);
        bool c1 = name != nullptr && (std::strcmp(name, "QP44C1") == 0 || std::strcmp(name, "C1") == 0);
        options_->decodervariant = c1 ? kVariantC1 : kVariantC2C4;
        if (c1 && options_->extra && options_->extra->find("QP66") != std::string::npos)
            options_->decodervariant = kVariantC1Plus;
    }

    // Prints one record; the position after it.
    long DumpRecord(const Record &r) {
        Print("%08lX ", static_cast<unsigned long>(static_cast<std::uint32_t>(r.start)));
        const char *name = zobjtagname(r.tag);
        switch (r.tag) {
        case LINKABLE:
        case LINKED_UNIT:
        case DEBUG_FILE:
        case END_MODULE:
        case REP_END:
        case LIB_INDEX_START:
        case LIB_INDEX_END:
            Print("%s\n", name);
            break;
        case START_MODULE: {
            std::int32_t isa = Int(), mode = Int(), language = Int();
            std::string mark = String();
            StartModule(isa, mode);
            const char *lang = LanguageName(language);
            Print("START_MODULE%s lang: %s%s\n", FullAttributes(isa, mode).c_str(),
                  lang != nullptr ? lang : "", Quoted(mark).c_str());
            // Ids are not stored in the records but follow from their order. SECTION, SYMBOL,
            // SPECIFIC_SYMBOL and LOCAL_SYMBOLS draw on one counter, which starts again at 0 in
            // each module.
            idcounter_ = 0;
            break;
        }
        case SECTION: {
            std::int32_t sectionflags = Int(), symbolflags = Int();
            std::string section = String();
            std::int32_t value = Int();
            // Kept after the record, because the section's flags decide how later LOAD_TEXT and
            // COMMENT bytes are shown.
            sectionflags_ = sectionflags;
            Print("SECTION%s%s%s ad: 0x%X id: %lld\n", FlagText(kSectionFlagNames, sectionflags).c_str(),
                  FlagText(kSymbolFlagNames, symbolflags).c_str(), Quoted(section).c_str(),
                  static_cast<unsigned>(value), static_cast<long long>(idcounter_++));
            break;
        }
        case SYMBOL: {
            std::int32_t flags = Int();
            std::string symbol = String();
            Print("SYMBOL%s%s id: %lld\n", FlagText(kSymbolFlagNames, flags).c_str(), Quoted(symbol).c_str(),
                  static_cast<long long>(idcounter_++));
            break;
        }
        case SPECIFIC_SYMBOL: {
            std::int32_t flags = Int();
            std::string symbol = String();
            std::int32_t origin = Int();
            Print("SPECIFIC_SYMBOL%s%s", FlagText(kSymbolFlagNames, flags).c_str(), Quoted(symbol).c_str());
            Labelled("origin", origin);
            Print(" id: %lld\n", static_cast<long long>(idcounter_++));
            break;
        }
        case LOCAL_SYMBOLS: {
            std::int32_t count = Int();
            // In 64 bits: a count from the file near the 32-bit limit must not overflow the ids.
            Print("LOCAL_SYMBOLS number: %ld ids: %lld to %lld\n", static_cast<long>(count),
                  static_cast<long long>(idcounter_), static_cast<long long>(idcounter_ + count - 1));
            // With the counter at 5, a count of 3 prints "5 to 7" and the next id is 8. A count of
            // 0 prints "5 to 4" and uses up no id.
            idcounter_ += count;
            break;
        }
        case SET_LOAD_POINT:
        case DEFINE_LABEL:
        case KILL_ID:
        case DEFINE_MAIN:
            Print("%s", name);
            Labelled("id", Int());
            Print("\n");
            break;
        case DEFINE_SYMBOL: {
            std::int32_t id = Int();
            Print("DEFINE_SYMBOL");
            Labelled("id", id);
            Print("%s\n", ExpressionText().c_str());
            break;
        }
        case ADJUST_POINT:
            Print("ADJUST_POINT%s\n", ExpressionText().c_str());
            break;
        case LOAD_PREFIX: {
            std::int32_t size = Int();
            std::string expression = ExpressionText();
            std::int32_t code = Int();
            const char *mnemonic = directmnemonic(options_->decodervariant, code);
            Print("LOAD_PREFIX");
            Labelled("size", size);
            Print("%s instr: ", expression.c_str());
            // The report comes in the middle of the line, but as a warning it returns, and the
            // line is then finished with an empty mnemonic.
            if (mnemonic == nullptr)
                Report(AIO_WARNING, "Bad format: ", "unknown instruction");
            Print("%s\n", mnemonic != nullptr ? mnemonic : "");
            break;
        }
        case LOAD_EXPR: {
            std::int32_t size = Int();
            Print("LOAD_EXPR");
            Labelled("size", size);
            Print("%s\n", ExpressionText().c_str());
            break;
        }
        case LOAD_ZEROS:
            Print("LOAD_ZEROS");
            Labelled("bytes", Int());
            Print("\n");
            break;
        case ALIGN:
            Print("ALIGN");
            Labelled("modulo", Int());
            Print("\n");
            break;
        case BYTE_PATCH:
        case WORD_PATCH: {
            // The three parts go into locals in the order of the file. Read as arguments of one
            // call, they could be taken in any order, as C++ does not fix it.
            std::string location = ExpressionText();
            std::int32_t size = Int();
            std::string value = ExpressionText();
            Print("%s location%s", name, location.c_str());
            Labelled("size", size);
            Print("%s\n", value.c_str());
            break;
        }
        case REP_START:
            Print("REP_START");
            Labelled("number", Int());
            Print("\n");
            break;
        case DESCRIPTOR: {
            std::int32_t id = Int(), language = Int();
            std::string block = String();
            const char *lang = LanguageName(language);
            Print("DESCRIPTOR");
            Labelled("id", id);
            Print(" lang: %s%s\n", lang != nullptr ? lang : "", DescriptorText(block).c_str());
            break;
        }
        case INDEX_ENTRY: {
            std::uint32_t offset = Word();
            std::int32_t isa = Int(), mode = Int(), language = Int();
            std::string block = String();
            std::string entry = String();
            const char *lang = LanguageName(language);
            Print("INDEX_ENTRY %s: #%08lX%s lang: %s%s%s\n", "pos", static_cast<unsigned long>(offset),
                  FullAttributes(isa, mode).c_str(), lang != nullptr ? lang : "",
                  DescriptorText(block).c_str(), Quoted(entry).c_str());
            break;
        }
        case MESSAGE: {
            std::int32_t level = Int();
            std::string text = String();
            const char *levels[] = {"NORMAL", "WARNING", "ERROR"};
            // The range is checked before the array is indexed. The Report throws, so levels[level
            // - 1] is not reached with a level outside the three names.
            if (level < ZOBJ_MESSAGE_NORMAL || level > ZOBJ_MESSAGE_ERROR)
                Report(AIO_SERIOUS, "Bad format: ", "unknown error level");
            Print("MESSAGE err: %s%s\n", levels[level - 1], Quoted(text).c_str());
            break;
        }
        case VERSION: {
            std::string tool = String();
            std::string origin = String();
            Print("VERSION %s: %s %s: %s\n", "tool", tool.c_str(), "origin", origin.c_str());
            break;
        }
        case LOAD_TEXT:
            LoadText();
            break;
        case COMMENT:
            Comment();
            break;
        default:
            Report(AIO_WARNING, "Bad format: ", "unknown record type");
            break;
        }
        // Whatever part of the body was not read is passed by the record's length. This is also
        // how a record with an unknown tag is stepped over.
        return SkipTo(r.end);
    }

    void LoadText() {
        std::int32_t count = Int();
        if (count < 0)
            Report(AIO_FATAL, "Invalid parameter value");
        long bytes = Tell();
        // Comparing with the bytes left, before the end position is formed, catches a count that
        // runs past the file.
        if (count > end_ - bytes)
            Report(AIO_SERIOUS, "Unexpected end of input");
        long end = bytes + count;
        Print("LOAD_TEXT bytes: %ld", static_cast<long>(count));
        // Bytes of a section with table flags are not instructions, so they go to Table even when
        // a dump was asked for.
        if ((options_->hexcode || options_->disassemblecode) && (sectionflags_ & kTableFlags) == 0) {
            Print("\n");
            // The dump is labelled with positions in the file, not with load addresses.
            auto address = static_cast<std::uint32_t>(bytes);
            Check(options_->disassemblecode ? codedump(in_, out_, static_cast<std::uint64_t>(count), address,
                                                       1, options_->decodervariant)
                                            : hexdump(in_, out_, static_cast<std::uint64_t>(count), address));
            // The walk continues from the end of the counted bytes, wherever the dump left the
            // input.
            SeekTo(end);
            return;
        }
        Table(end);
        Print("\n");
    }

    // The table a LOAD_TEXT (or an unprinted comment) holds under the current section flags; the
    // input is then at the end of its bytes.
    void Table(long end) {
        // The flags are tested in a fixed order and the first match decides the layout. If none
        // matches, nothing is printed and the bytes are passed.
        std::int32_t flags = sectionflags_;
        // The position is checked after each integer, so a damaged record count cannot carry the
        // loops far: the first integer that ends behind the table is reported and ends the
        // listing.
        auto integer = [this, end] {
            std::int32_t value = Int();
            if (Tell() > end)
                Report(AIO_SERIOUS, kPastTable);
            return value;
        };
        auto text = [this, end] {
            std::string s = String(end);
            // An empty string is shown as the word NULL, so that its line in the record is not
            // blank.
            return s.empty() ? std::string("NULL") : s;
        };
        // Going through 32 unsigned bits keeps a negative value at eight digits: -1 prints as
        // ffffffff even where long has 64 bits.
        auto hex = [](std::int32_t v) { return static_cast<unsigned long>(static_cast<std::uint32_t>(v)); };
        if (flags & ZOBJ_SECTION_SYMBOL_TABLE) {
            std::int32_t n = integer();
            Print("\n  Number of records : %ld", static_cast<long>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                std::int32_t usage = integer();
                std::string name = text();
                std::int32_t modnum = integer(), id = integer();
                std::string origin = text();
                std::int32_t section = integer(), offset = integer();
                Print("\n  Record : %d\n    usage      : %lx\n    name       : %s\n    modnum     : %ld\n"
                      "    ZOBJ id   : %ld\n    origin     : %s\n    section id : %ld\n    offset     : %ld",
                      i, hex(usage), name.c_str(), static_cast<long>(modnum), static_cast<long>(id),
                      origin.c_str(), static_cast<long>(section), static_cast<long>(offset));
            }
        } else if (flags & ZOBJ_SECTION_HEADER) {
            std::int32_t v[6];
            for (std::int32_t &x : v)
                x = integer();
            Print("\n  raw debug section  offset    : %lx\n  patch data section offset    : %lx\n"
                  "  module map section offset    : %lx\n  symbol table section offset  : %lx\n"
                  "  section table section offset : %lx\n  start code address           : %lx",
                  hex(v[0]), hex(v[1]), hex(v[2]), hex(v[3]), hex(v[4]), hex(v[5]));
        } else if (flags & ZOBJ_SECTION_SECTION_TABLE) {
            std::int32_t n = integer();
            Print("\n  Number of records : %ld", static_cast<long>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                std::int32_t id = integer();
                std::string name = text();
                std::int32_t address = integer(), size = integer(), type = integer();
                Print("\n  Record : %d\n    section id : %ld\n    name       : %s\n    address    : %lx\n"
                      "    size       : %ld\n    type       : %ld",
                      i, static_cast<long>(id), name.c_str(), hex(address), static_cast<long>(size),
                      static_cast<long>(type));
            }
        } else if (flags & ZOBJ_SECTION_MODULE_MAP) {
            std::int32_t n = integer();
            Print("\n  Number of records : %ld", static_cast<long>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                std::string s[6];
                for (std::string &x : s)
                    x = text();
                std::int32_t v[6];
                for (std::int32_t &x : v)
                    x = integer();
                Print("\n  Record : %d\n    object file  : %s\n    path         : %s\n    source file  : %s\n"
                      "    debug file   : %s\n    command line : %s\n    command dir  : %s\n"
                      "    debug offset : %lx\n    patch offset : %ld\n    patch length : %ld\n"
                      "    section id   : %ld\n    code start   : %lx\n    code end     : %lx",
                      i, s[0].c_str(), s[1].c_str(), s[2].c_str(), s[3].c_str(), s[4].c_str(), s[5].c_str(),
                      hex(v[0]), static_cast<long>(v[1]), static_cast<long>(v[2]), static_cast<long>(v[3]),
                      hex(v[4]), hex(v[5]));
            }
        }
        // Drops what the table did not use, and all of the bytes when no layout applied, so that
        // the next record is found.
        SeekTo(end);
    }

    void Comment() {
        std::int32_t copy = Int(), print = Int();
        Print("COMMENT%s", copy != 0 ? " COPY" : "");
        // A printable comment is shown as quoted text. Any other is a block of bytes: either a
        // linker symbol table, known by its heading and version, or a table under the current
        // section flags.
        if (print != 0) {
            Print(" PRINT%s\n", Quoted(String()).c_str());
            return;
        }
        std::int32_t length = 0;
        Check(zobjreadlength(in_, &length));
        if (length < 0)
            Report(AIO_FATAL, "Invalid parameter value");
        long text = Tell();
        if (length > end_ - text)
            Report(AIO_SERIOUS, "Unexpected end of input");
        long end = text + length;
        // A shorter block cannot hold the heading. Reading it anyway would run past the comment's
        // bytes.
        if (length >= static_cast<std::int32_t>(ZOBJ_LINKER_SYMBOL_TABLE_LENGTH)) {
            std::string head = Bytes(static_cast<std::int32_t>(ZOBJ_LINKER_SYMBOL_TABLE_LENGTH), end);
            if (head == ZOBJ_LINKER_SYMBOL_TABLE && Tell() < end) {
                std::int32_t version = Int();
                if (Tell() <= end && version == ZOBJ_LINKER_SYMBOL_TABLE_VERSION) {
                    LinkerSymbolTable(end);
                    Print("\n");
                    return;
                }
            }
            // The heading or version did not match, so the bytes read for the test are given back
            // and Table sees the block from its start.
            SeekTo(text);
        }
        Print(" bytes: %ld", static_cast<long>(length));
        Table(end);
        Print("\n");
    }

    void LinkerSymbolTable(long end) {
        auto integer = [this, end] {
            std::int32_t value = Int();
            if (Tell() > end)
                Report(AIO_SERIOUS, kPastTable);
            return value;
        };
        Print(" %s", ZOBJ_LINKER_SYMBOL_TABLE);
        // This integer is read to get past it, and its value is not shown.
        integer();
        std::int32_t n = integer();
        Print(" number of entries: %ld\n", static_cast<long>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            Print("Entry %5ld: ", static_cast<long>(i));
            std::int32_t kind = integer(), length = integer();
            long body = Tell();
            // The entry's length is compared with the bytes left, which avoids forming an end
            // position from an unchecked value. Entries of unknown kind are then passed by this
            // length; the known kinds are read field by field.
            if (length < 0 || length > end - body)
                Report(AIO_SERIOUS, kPastTable);
            if (kind != ZOBJ_LST_SYMBOL && kind != ZOBJ_LST_SPECIFIC_SYMBOL) {
                Report(AIO_WARNING, "Bad format: ", "unknown symbol table entry type");
                SkipTo(body + length);
                continue;
            }
            std::int32_t flags = integer();
            std::string name = String(end);
            std::int32_t module = integer(), id = integer();
            std::string value = ExpressionText();
            // Expression knows no limit, so the position is checked once the whole expression has
            // been read and before the entry is printed.
            if (Tell() > end)
                Report(AIO_SERIOUS, kPastTable);
            Print("%s%s%s", kind == ZOBJ_LST_SYMBOL ? "SYMBOL" : "SPECIFIC SYMBOL",
                  FlagText(kSymbolFlagNames, flags).c_str(), Quoted(name).c_str());
            Labelled("module", module);
            Labelled("id", id);
            Print("%s", value.c_str());
            if (kind == ZOBJ_LST_SPECIFIC_SYMBOL)
                Labelled("origin", integer());
            Print("\n");
        }
        SeekTo(end);
    }

    // ---- A, M, E, X, S ----

    Module &Current() {
        if (modules_.empty())
            modules_.emplace_back(); // records outside any module belong to a nameless one
        return modules_.back();
    }

    std::string SymbolName(const std::string &name) const {
        return options_->nodemangle ? name : demanglename(name);
    }

    // Takes what the mode needs of one record; the position after it.
    long Collect(const Record &r) {
        switch (r.tag) {
        case START_MODULE: {
            Module module;
            module.isa = Int();
            module.mode = Int();
            module.language = Int();
            module.mark = String();
            // Mode M prints as the records arrive; the modes that list names wait for END_MODULE,
            // because the module's origin comes in a later VERSION record.
            if (mode_ == Mode::Modules)
                Print("MODULE:  %s%s%s\n", CompactLanguage(module.language).c_str(),
                      CompactAttributes(module.isa, module.mode).c_str(), module.mark.c_str());
            modules_.push_back(std::move(module));
            break;
        }
        case END_MODULE:
            EndModule();
            break;
        case VERSION: {
            std::string tool = String();
            std::string origin = String();
            if (mode_ == Mode::Modules)
                Print("VERSION: %s %s\n", cutname(tool, kSymbolWidth).c_str(),
                      cutname(origin, kSymbolWidth).c_str());
            Module &module = Current();
            module.origin = origin;
            // Successive modules with the same origin and instruction set form a group that shares
            // its exports. With origins a, a, b and equal attributes, the sets survive the second
            // VERSION and are cleared at the third, so exports from a no longer satisfy imports in
            // b.
            if (mode_ == Mode::Imports && (!groupset_ || origin != grouporigin_ || module.isa != groupisa_)) {
                groupset_ = true;
                grouporigin_ = origin;
                groupisa_ = module.isa;
                exportedsections_.clear();
                exportedsymbols_.clear();
            }
            break;
        }
        case COMMENT:
            if (mode_ == Mode::Modules) {
                // The copy flag is of no use here but has to be read to reach the print flag
                // behind it.
                Int();
                std::int32_t print = Int();
                if (print != 0)
                    Print("COMMENT: %s\n", String().c_str());
            }
            break;
        case MESSAGE:
            if (mode_ == Mode::Modules) {
                Int();
                Print("MESSAGE: %s\n", String().c_str());
            }
            break;
        case SECTION: {
            Entry e;
            e.sectionflags = Int();
            e.symbolflags = Int();
            e.name = String();
            sectionflags_ = e.sectionflags;
            Name(e, true);
            break;
        }
        case SYMBOL:
        case SPECIFIC_SYMBOL: {
            Entry e;
            e.symbolflags = Int();
            e.name = String();
            if (r.tag == SPECIFIC_SYMBOL) {
                e.origin = Int();
                e.hasorigin = true;
            }
            Name(e, false);
            break;
        }
        default:
            break; // LOAD_TEXT included: its bytes are skipped whatever they hold
        }
        return SkipTo(r.end);
    }

    // Decides which names the current mode keeps. Imports are handled apart, since whether one is
    // listed depends on exports that may still follow.
    void Name(Entry &e, bool section) {
        const std::int32_t unique_or_origin = kSymbolUnique | ZOBJ_SYMBOL_ORIGIN;
        switch (mode_) {
        case Mode::Symbols:
            if (!section)
                e.name = SymbolName(e.name);
            Current().entries.push_back(std::move(e));
            break;
        case Mode::Exports:
            // An export is listed unless it is marked unique or as an origin. Sections must also
            // have no section flags, and symbols must have no '@' in the raw name, which is why
            // this is tested before demangling.
            if ((e.symbolflags & ZOBJ_SYMBOL_EXPORTED) && !(e.symbolflags & unique_or_origin) &&
                (section ? e.sectionflags == 0 : e.name.find('@') == std::string::npos)) {
                if (!section)
                    e.name = SymbolName(e.name);
                Current().entries.push_back(std::move(e));
            }
            break;
        case Mode::Sections:
            // A section is left out when the debug flag is its sole flag; combined with another
            // flag it is still listed.
            if (section && e.sectionflags != ZOBJ_SECTION_DEBUG)
                Current().entries.push_back(std::move(e));
            break;
        case Mode::Imports:
            if (!section || e.sectionflags == 0)
                Import(e, section);
            break;
        default:
            break;
        }
    }

    // X: exports join the group's set of their kind and strike out pending imports of the name;
    // imports that the group does not export yet wait for the end of their module.
    void Import(const Entry &e, bool section) {
        auto &exported = section ? exportedsections_ : exportedsymbols_;
        if (e.symbolflags & ZOBJ_SYMBOL_EXPORTED) {
            exported.insert(e.name);
            // modules_ holds the modules that have not ended yet, so an export can strike an
            // import in an enclosing module too. Imports of modules already closed have been
            // printed and are out of reach.
            for (Module &m : modules_) {
                auto &latest = section ? m.pendingsections : m.pendingsymbols;
                if (auto it = latest.find(e.name); it != latest.end())
                    for (std::size_t i = it->second; i != kNoPending; i = m.pending[i].next)
                        m.pending[i].struck = true;
            }
        }
        // The export above is entered first, so a name that is both exported and imported does not
        // wait here.
        if ((e.symbolflags & ZOBJ_SYMBOL_IMPORTED) && !(e.symbolflags & (kSymbolUnique | ZOBJ_SYMBOL_ORIGIN)) &&
            exported.count(e.name) == 0) {
            Module &m = Current();
            // For a new name the map yields kNoPending, for a known one the index of its latest
            // import, and that becomes the new element's next. Two imports of f at indices 0 and 1
            // leave the map at 1 and the chain 1, 0, end, so one export strikes both.
            auto [it, added] = (section ? m.pendingsections : m.pendingsymbols).try_emplace(e.name, kNoPending);
            m.pending.push_back({e.name, section, false, it->second});
            it->second = m.pending.size() - 1;
        }
    }

    // Prints what the module gathered, in the layout of the mode, then closes it. An END_MODULE
    // without an open module is handled as the end of an empty, nameless one.
    void EndModule() {
        if (modules_.empty())
            modules_.emplace_back();
        Module &m = modules_.back();
        std::string attributes = CompactAttributes(m.isa, m.mode);
        std::string language = CompactLanguage(m.language);
        std::string module = m.Name();
        switch (mode_) {
        case Mode::Symbols: {
            // Module name and attributes are the same on each line of the module, so this part is
            // built once.
            std::string tail = ' ' + cutname(module, kModuleWidth);
            tail.resize(std::max(tail.size(), kModuleWidth + 1), ' ');
            tail += attributes;
            tail += '\n';
            std::string lines;
            int number = 0;
            for (const Entry &e : m.entries) {
                std::size_t start = lines.size();
                lines += cutname(e.name, kSymbolWidth);
                PadTo(&lines, start + kSymbolWidth);
                lines += ' ';
                // Each flag has a fixed column with its letter or a dash. Section flags 0x6 give
                // "R-X-" and then "- " for the missing V.
                static constexpr FlagName sectionletters[] = {{0x2, "R"}, {0x1, "W"}, {0x4, "X"}, {0x8, "D"}};
                for (const FlagName &f : sectionletters)
                    lines += (e.sectionflags & f.bit) ? f.name : "-";
                lines += (e.sectionflags & 0x10) ? "V " : "- ";
                static constexpr FlagName symbolletters[] = {{0x1, "L"},  {0x2, "E"},  {0x4, "I"},
                                                             {0x8, "W"},  {0x10, "C"}, {0x20, "U"},
                                                             {0x40, "P"}, {0x80, "O"}, {0x800, "T"}};
                for (const FlagName &f : symbolletters)
                    lines += (e.symbolflags & f.bit) ? f.name : "-";
                // " %-4d" with the number, " %-4ld" with the origin or five blanks.
                lines += ' ';
                std::size_t field = lines.size();
                // Counts the listed names from 0 in each module. It can differ from the id in the
                // record dump, where LOCAL_SYMBOLS also uses up ids.
                lines += std::to_string(number++);
                PadTo(&lines, field + 4);
                lines += ' ';
                field = lines.size();
                if (e.hasorigin)
                    lines += std::to_string(e.origin);
                PadTo(&lines, field + 4);
                lines += tail;
                // Lines are collected and written in pieces of about 64 KiB, which saves a write
                // per symbol and still bounds the memory for a large module.
                if (lines.size() >= (1u << 16)) {
                    Put(lines);
                    lines.clear();
                }
            }
            Put(lines);
            break;
        }
        case Mode::Exports:
        case Mode::Sections:
            for (const Entry &e : m.entries)
                Put(NameLine(e.name, mode_ == Mode::Exports ? "->" : "<-", module) + language + attributes +
                    "\n");
            break;
        case Mode::Imports:
            // Symbols are demangled here and not when they are collected, because exports and
            // imports are matched by their raw names.
            for (const Pending &p : m.pending)
                if (!p.struck)
                    Put(NameLine(p.section ? p.name : SymbolName(p.name), "<-", module) + language +
                        attributes + "\n");
            break;
        default:
            break;
        }
        // The reference m ends with this line. In nested modules the enclosing one becomes current
        // again.
        modules_.pop_back();
    }

    // "%-25s %s %-20s " with both names cut; with ZW the names stay whole and the columns after
    // them stay aligned.
    std::string NameLine(const std::string &name, const char *separator, const std::string &module) const {
        // Wide output differs from the normal layout only if one of the names would be cut.
        if (!options_->wide || (name.size() <= kSymbolWidth && module.size() <= kModuleWidth)) {
            std::string line = cutname(name, kSymbolWidth);
            line.resize(std::max(line.size(), kSymbolWidth), ' ');
            line += ' ';
            line += separator;
            line += ' ';
            std::string cut = cutname(module, kModuleWidth);
            cut.resize(std::max(cut.size(), kModuleWidth), ' ');
            return line + cut + ' ';
        }
        std::string line = name + ' ' + separator + ' ' + module + ' ';
        // A name of 30 and a module of 5 characters take 40 columns and are padded to 50. With a
        // module of 20 the line has 55, so the remaining columns go to the next line behind 50
        // blanks.
        if (line.size() < kNameLineWidth)
            line.resize(kNameLineWidth, ' ');
        else if (line.size() > kNameLineWidth)
            line += '\n' + std::string(kNameLineWidth, ' ');
        return line;
    }

    AioHandle *out_;
    ListerOptions *options_;
    long end_ = 0;
    bool reference_ = false;
    Mode mode_ = Mode::Records;
    std::int64_t idcounter_ = 0;
    std::int32_t sectionflags_ = 0;
    std::vector<Module> modules_;
    // False until the first VERSION of a walk in mode X, when there is no earlier origin to
    // compare with.
    bool groupset_ = false;
    std::string grouporigin_;
    std::int32_t groupisa_ = 0;
    std::unordered_set<std::string> exportedsections_, exportedsymbols_;
};

} // namespace

// Runs the listing and returns its status. The options are not just read: fulldecode may be
// switched on, and decodervariant follows the modules met in the record dump.
int listzobj(AioHandle *in, AioHandle *out, ListerOptions *options) {
    ZobjListing listing(in, out, options);
    return listing.Run();
}

// Decodes one expression from the current position, without the outer parentheses. If it fails,
// text may hold the part decoded so far.
int zobjexpressiontext(AioHandle *in, std::string *text) {
    ZobjReader reader(in);
    try {
        text->clear();
        reader.Expression(text, true);
        return AIO_SUCCESS;
    } catch (const Failure &failure) {
        return failure.status;
    }
}

// A cut name has exactly width characters, the last being '$': "abcdef" at width 4 gives "abc$". A
// width of 0 means no cutting, which also keeps width - 1 from wrapping.
std::string cutname(std::string_view name, std::size_t width) {
    if (name.size() <= width || width == 0)
        return std::string(name);
    std::string cut(name.substr(0, width - 1));
    cut += '$';
    return cut;
}

// Splits the name at '@', demangles the pieces one by one and joins them with ':'. A '%' ends the
// part that is shown.
std::string demanglename(std::string_view name) {
    // Cut first, so that any piece with its terminator fits into part.
    if (name.size() > kDemangleSize - 1)
        name = name.substr(0, kDemangleSize - 1);
    name = name.substr(0, name.find('%'));
    std::string text;
    char part[kDemangleSize];
    char output[kDemangleSize];
    std::size_t start = 0;
    for (;;) {
        std::size_t at = name.find('@', start);
        std::string_view piece =
            name.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        // The piece is a view into the longer name and has no null byte at its end, so it is
        // copied and terminated for demangle.
        std::memcpy(part, piece.data(), piece.size());
        part[piece.size()] = '\0';
        demangle(part, output);
        text += output;
        // The test follows the demangling, so the piece after the last '@' is handled too, even
        // when it is empty.
        if (at == std::string_view::npos)
            break;
        text += ':';
        start = at + 1;
    }
    return text;
}
