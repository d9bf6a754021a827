/*
 * Turns assembly text into bytes by address, and renders those as hex lines or a binary image. Run
 * parses the source into a list of statements, walks that list until no name's value, instruction
 * size or load address changes, then walks it once more to store the bytes. Symbols, sizes and
 * load address carry over from walk to walk, so the storing walk must follow a settled one.
 * ReadSource works apart from this: it expands includes into one text, which a caller then gives
 * to Assemble.
 */
#include "qasm.h"

#include "mnemonics.h"
#include "support/base/inputfiles.h"
#include "support/base/userfile.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace qasm {
namespace {

// Function codes sit in the high nibble, so a byte is the code or'ed with four bits of operand.
constexpr int kPfix = 0x20, kNfix = 0x60, kJ = 0x00, kCall = 0x90, kCj = 0xA0, kOpr = 0xF0;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Kind { None, Direct, Relative, Prefix, Operate, Org, Equ, Word, Byte, Ascii, Align, Space, Boot };

struct Statement {
    int line = 0;
    std::string label;
    Kind kind = Kind::None;
    int function = 0;
    std::vector<std::string> operands; // expressions (or the .equ name first)
    std::string text;                  // .ascii / .asciz contents
    std::uint32_t size = 0;            // grow-only size of an instruction
};

std::string Trim(const std::string &s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }
bool IsNameChar(char c) { return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Splits at commas outside quotes.
std::vector<std::string> SplitOperands(const std::string &text) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\'))
            quoted = !quoted;
        if (c == ',' && !quoted) {
            parts.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // Blank text gives no operand, while a trailing comma leaves an empty one, which Eval refuses
    // as incomplete.
    if (!Trim(current).empty() || !parts.empty())
        parts.push_back(Trim(current));
    return parts;
}

std::string StripComment(const std::string &line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\'))
            quoted = !quoted;
        if (line[i] == ';' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

std::string Unquote(const std::string &operand) {
    if (operand.size() < 2 || operand.front() != '"' || operand.back() != '"')
        throw Failure("a quoted text is expected");
    std::string out;
    for (std::size_t i = 1; i + 1 < operand.size(); ++i) {
        char c = operand[i];
        // The bound keeps the escaped character inside the closing quote. An escape without a
        // meaning of its own gives the character itself, which is how an escaped backslash or
        // quote works.
        if (c == '\\' && i + 2 < operand.size()) {
            char e = operand[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
        } else {
            out += c;
        }
    }
    return out;
}

class Assembler {
  public:
    explicit Assembler(const Options &options) : options_(options) {}

    Result Run(const std::string &source) {
        Result result;
        int line = 0;
        try {
            std::size_t start = 0;
            // With <= an empty source still counts as one line. At the end start becomes size + 1,
            // which stops the loop.
            while (start <= source.size()) {
                std::size_t end = source.find('\n', start);
                if (end == std::string::npos)
                    end = source.size();
                ++line;
                Parse(line, source.substr(start, end - start));
                start = end + 1;
            }
            // The boot jumps go behind the parsed statements because they set their own origins,
            // which would move any code after them.
            if (!bootLabel_.empty() && !options_.binary)
                AddBootJumps(line);
            Layout();
            Emit(result.image);
            result.image.symbols = symbols_;
            result.ok = true;
        } catch (const Failure &f) {
            // currentLine_ is 0 when no statement is being handled, as when the layout does not
            // settle; the last line read is named then. main skips the first four characters of
            // this text, so it must go on starting with "line".
            result.error = "line " + std::to_string(currentLine_ ? currentLine_ : line) + ": " + f.what();
        }
        return result;
    }

  private:
    void Parse(int line, const std::string &raw) {
        currentLine_ = line;
        std::string text = Trim(StripComment(raw));
        Statement st;
        st.line = line;
        std::size_t colon = text.find(':');
        // Without a quote find gives npos, which is above the colon. In .ascii "a:b" the quote
        // comes first, so that colon ends no label.
        if (colon != std::string::npos && text.find('"') > colon) {
            std::string name = Trim(text.substr(0, colon));
            bool plain = !name.empty() && IsNameStart(name[0]);
            for (char c : name)
                plain = plain && IsNameChar(c);
            if (plain) {
                Declare(name);
                st.label = name;
                text = Trim(text.substr(colon + 1));
            }
        }
        if (text.empty()) {
            if (!st.label.empty())
                statements_.push_back(st);
            currentLine_ = 0;
            return;
        }
        std::size_t space = text.find_first_of(" \t");
        std::string word = text.substr(0, space);
        std::string rest = space == std::string::npos ? "" : Trim(text.substr(space));
        std::vector<std::string> operands = SplitOperands(rest);
        auto expect = [&](std::size_t n) {
            if (operands.size() != n)
                throw Failure("'" + word + "' takes " + std::to_string(n) + " operand" + (n == 1 ? "" : "s"));
        };
        if (word[0] == '.') {
            static const std::map<std::string, Kind> kDirectives = {
                {".org", Kind::Org},     {".equ", Kind::Equ},     {".word", Kind::Word},   {".byte", Kind::Byte},
                {".ascii", Kind::Ascii}, {".asciz", Kind::Ascii}, {".align", Kind::Align}, {".space", Kind::Space},
                {".boot", Kind::Boot}};
            auto d = kDirectives.find(word);
            if (d == kDirectives.end())
                throw Failure("unknown directive '" + word + "'");
            st.kind = d->second;
            switch (st.kind) {
            case Kind::Equ:
                expect(2);
                Declare(operands[0]);
                break;
            case Kind::Word:
            case Kind::Byte:
                if (operands.empty())
                    throw Failure("'" + word + "' needs a value");
                break;
            case Kind::Ascii:
                expect(1);
                st.text = Unquote(operands[0]);
                if (word == ".asciz")
                    st.text += '\0';
                break;
            case Kind::Boot:
                expect(1);
                bootLabel_ = operands[0];
                st.kind = Kind::None;
                break;
            default:
                expect(1);
                break;
            }
            st.operands = operands;
        } else if (auto f = DirectFunction(word, options_.family)) {
            // j has the function code 0, so the branch tests whether a code was found, not its
            // value. Size 1 is the smallest start, from which Walk grows it.
            st.function = *f;
            st.size = 1;
            expect(1);
            st.operands = operands;
            if (*f == kPfix || *f == kNfix)
                st.kind = Kind::Prefix;
            else if (*f == kJ || *f == kCj || *f == kCall)
                st.kind = Kind::Relative;
            else if (*f == kOpr)
                st.kind = Kind::Operate;
            else
                st.kind = Kind::Direct;
        } else if (auto code = OperateCode(word, options_.family)) {
            st.kind = Kind::Operate;
            st.function = kOpr;
            st.size = 1;
            if (!operands.empty())
                throw Failure("'" + word + "' takes no operand");
            // The code goes in as decimal text, so Walk treats the mnemonic like opr with a
            // number; a negative code relies on the leading minus that Eval accepts.
            st.operands = {std::to_string(*code)};
        } else {
            throw Failure("unknown mnemonic '" + word + "'");
        }
        statements_.push_back(st);
        currentLine_ = 0;
    }

    // A label or .equ name may be defined once: a second definition would make the layout swing
    // between the two values, or silently take the last one.
    void Declare(const std::string &name) {
        if (!declared_.insert(name).second)
            throw Failure("'" + name + "' is defined twice");
    }

    // Takes the last source line's number, so an undefined boot label is reported there. The jump
    // to the label is an ordinary relative one that may grow; the top one is given as bytes
    // because its distance is fixed.
    void AddBootJumps(int line) {
        Statement org;
        org.line = line;
        org.kind = Kind::Org;
        org.operands = {"0x7FFFFFA4"};
        statements_.push_back(org);
        Statement jump;
        jump.line = line;
        jump.kind = Kind::Relative;
        jump.function = kJ;
        jump.size = 1;
        jump.operands = {bootLabel_};
        statements_.push_back(jump);
        org.operands = {"0x7FFFFFFE"};
        statements_.push_back(org);
        Statement top;
        top.line = line;
        top.kind = Kind::Byte;
        top.operands = {"0x65", "0x04"}; // nfix 5; j 4: back 92 bytes to 0x7FFFFFA4
        statements_.push_back(top);
    }

    // Sums the terms from left to right. A minus counts as a sign at the very start alone, so "-a
    // + 3" is read but "3 + -1" is a bad expression.
    std::int64_t Eval(const std::string &expression) {
        std::size_t i = 0;
        const std::string &e = expression;
        auto skip = [&] {
            while (i < e.size() && (e[i] == ' ' || e[i] == '\t'))
                ++i;
        };
        std::int64_t total = 0;
        int sign = 1;
        bool first = true;
        for (;;) {
            skip();
            if (first && i < e.size() && e[i] == '-') {
                sign = -1;
                ++i;
                skip();
            }
            first = false;
            if (i >= e.size())
                throw Failure("incomplete expression '" + e + "'");
            std::int64_t term = 0;
            if (std::isdigit(static_cast<unsigned char>(e[i]))) {
                std::size_t used = 0;
                try {
                    // Base 0 lets stoull tell the base from the prefix: 0x10 is 16 and 010 is 8. A
                    // letter right behind the number is not used up here and fails at the operator
                    // check below.
                    term = static_cast<std::int64_t>(std::stoull(e.substr(i), &used, 0));
                } catch (const std::exception &) {
                    throw Failure("bad number in '" + e + "'");
                }
                i += used;
            } else if (IsNameStart(e[i])) {
                std::size_t j = i;
                while (j < e.size() && IsNameChar(e[j]))
                    ++j;
                std::string name = e.substr(i, j - i);
                i = j;
                auto s = symbols_.find(name);
                if (s != symbols_.end()) {
                    // Names read back as signed: an .equ of -1 is stored as 0xFFFFFFFF and comes
                    // out as -1, so the range checks of .space and pfix refuse it.
                    term = static_cast<std::int32_t>(s->second);
                } else if (final_) {
                    throw Failure("undefined name '" + name + "'");
                } else {
                    // Before the last walk an unknown name counts as 0 and is marked, since its
                    // definition may stand further down.
                    unresolved_ = true;
                }
            } else {
                throw Failure("bad expression '" + e + "'");
            }
            total += sign * term;
            skip();
            if (i >= e.size())
                return total;
            if (e[i] == '+')
                sign = 1;
            else if (e[i] == '-')
                sign = -1;
            else
                throw Failure("bad expression '" + e + "'");
            ++i;
        }
    }

    std::int32_t Eval32(const std::string &expression) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(Eval(expression)));
    }

    // One walk over the statements; emits bytes when an image is given. Returns whether anything
    // changed (a label's value or an instruction's size).
    bool Walk(Image *image) {
        bool changed = false;
        std::uint32_t address = options_.binary ? loadAddress_ : 0;
        bool sawBytes = false, sawOrg = false;
        // In the final walk a value that differs from the settled one is an error, as bytes
        // already stored may rest on the old one.
        auto define = [&](const std::string &name, std::uint32_t value) {
            auto s = symbols_.find(name);
            if (s == symbols_.end() || s->second != value) {
                if (final_)
                    throw Failure("'" + name + "' does not settle");
                symbols_[name] = value;
                changed = true;
            }
        };
        auto put = [&](std::uint8_t b) {
            if (image)
                image->bytes[address] = b;
            ++address;
            sawBytes = true;
        };
        for (Statement &st : statements_) {
            currentLine_ = st.line;
            // The label takes the address before its statement acts: on an .org line it names the
            // old address, on an .align line the place before the padding.
            if (!st.label.empty())
                define(st.label, address);
            switch (st.kind) {
            case Kind::None:
            case Kind::Boot:
                break;
            case Kind::Org:
                if (options_.binary) {
                    // The first .org is skipped unevaluated, as the walk already began at
                    // loadAddress_; it must stand before the first byte.
                    if (sawBytes || sawOrg)
                        throw Failure("a binary image has one origin: the loader's");
                    sawOrg = true;
                } else {
                    address = static_cast<std::uint32_t>(Eval(st.operands[0]));
                }
                break;
            case Kind::Equ:
                define(st.operands[0], static_cast<std::uint32_t>(Eval(st.operands[1])));
                break;
            case Kind::Word:
                for (const std::string &o : st.operands) {
                    std::uint32_t v = static_cast<std::uint32_t>(Eval(o));
                    for (int k = 0; k < 4; ++k)
                        put(static_cast<std::uint8_t>(v >> (8 * k)));
                }
                break;
            case Kind::Byte:
                for (const std::string &o : st.operands)
                    put(static_cast<std::uint8_t>(Eval(o)));
                break;
            case Kind::Ascii:
                for (char c : st.text)
                    put(static_cast<std::uint8_t>(c));
                break;
            case Kind::Align: {
                std::int64_t n = Eval(st.operands[0]);
                if (n < 1)
                    throw Failure(".align needs a positive value");
                // From address 5 with n = 4 this puts three zero bytes and stops at 8.
                while (address % static_cast<std::uint32_t>(n))
                    put(0);
                break;
            }
            case Kind::Space: {
                std::int64_t n = Eval(st.operands[0]);
                if (n < 0 || n > 0x1000000)
                    throw Failure(".space needs a size from 0 to 16 MiB");
                for (std::int64_t k = 0; k < n; ++k)
                    put(0);
                break;
            }
            case Kind::Prefix: {
                std::int64_t n = Eval(st.operands[0]);
                if (n < 0 || n > 15)
                    throw Failure("a prefix byte takes a nibble (0 to 15)");
                put(static_cast<std::uint8_t>(st.function | n));
                break;
            }
            case Kind::Direct:
            case Kind::Operate:
            case Kind::Relative: {
                // Cleared for this one operand, since Eval only sets the flag and an earlier
                // statement may have left it on.
                unresolved_ = false;
                std::int32_t operand = Eval32(st.operands[0]);
                if (unresolved_) { // sized once its names are known
                    // No change is noted here: when the name is defined later in the walk, define
                    // notes it and so forces another walk.
                    address += st.size;
                    break;
                }
                // The operand counts from the next instruction, which begins at address + size.
                // For "l: j l" at 0 the first walk gets 0 - 1 = -1, which needs two bytes, so size
                // becomes 2; the second gets 0 - 2 = -2, encoded as 60 0E.
                if (st.kind == Kind::Relative)
                    operand = static_cast<std::int32_t>(static_cast<std::uint32_t>(operand) - (address + st.size));
                std::vector<std::uint8_t> bytes = Encode(st.function, operand);
                // Bytes made for the old size are dropped, because a larger instruction also
                // shifts its relative operand; the next walk encodes it again.
                if (bytes.size() > st.size) {
                    if (final_)
                        throw Failure("an instruction's size does not settle");
                    st.size = static_cast<std::uint32_t>(bytes.size());
                    changed = true;
                    address += st.size;
                    break;
                }
                // The padding goes in front, so the instruction still ends at address + size, the
                // point a relative operand was counted from.
                for (std::size_t k = bytes.size(); k < st.size; ++k)
                    put(static_cast<std::uint8_t>(kPfix)); // pfix 0 changes no operand
                for (std::uint8_t b : bytes)
                    put(b);
                break;
            }
            }
        }
        currentLine_ = 0;
        // Places the image by its own length. With the default options and n = 10, 0x7FFFFFFF - 92
        // - 40 - 10 + 1 is 0x7FFFFF72, rounded down to 0x7FFFFF70, and 40 more gives 0x7FFFFF98.
        // The ten bytes then end below 0x7FFFFFA4, where the top 92 bytes begin. A new address can
        // change label operands and their sizes, so it counts as a change.
        if (options_.binary) {
            std::uint32_t n = address - loadAddress_;
            std::uint32_t load = ((options_.romTop - options_.topJump - options_.bounceJump - n + 1) & ~3u) +
                                 options_.bounceJump;
            if (load != loadAddress_) {
                if (final_)
                    throw Failure("the image's load address does not settle");
                loadAddress_ = load;
                changed = true;
            }
        }
        return changed;
    }

    void Layout() {
        // The bound stops a source with no stable layout: .equ a, a + 1 gives a new value on each
        // walk.
        for (int pass = 0; pass < 1000; ++pass) {
            if (!Walk(nullptr))
                return; // a name still unknown now is undefined: the emitting walk says so
        }
        throw Failure("the layout does not settle");
    }

    void Emit(Image &image) {
        // Set before the walk, so that unknown names and late changes become errors instead of
        // being left to another walk.
        final_ = true;
        Walk(&image);
        image.loadAddress = loadAddress_;
    }

    Options options_;
    std::vector<Statement> statements_;
    std::map<std::string, std::uint32_t> symbols_;
    // Names seen by Parse. symbols_ cannot serve for the duplicate check, as each walk defines the
    // same names again.
    std::set<std::string> declared_;
    std::string bootLabel_;
    // Stays 0 for hex text; in binary mode the first walk starts at 0 and later ones at the
    // address computed from the length.
    std::uint32_t loadAddress_ = 0;
    bool final_ = false;
    bool unresolved_ = false;
    int currentLine_ = 0;
};

} // namespace

// The high bits go first, as prefixes made by recursion. For 0x12C with function 0xA0, 300 >> 4 is
// 18, which gives 21 22, and the low nibble C makes AC. A negative operand hands its complement to
// nfix: -17 becomes 16, and 16 >> 4 is 1, so 61, then 4F for ldc. The complement is not negative,
// so nfix appears at most once and the recursion ends, after eight bytes at the longest.
std::vector<std::uint8_t> Encode(int function, std::int32_t operand) {
    std::vector<std::uint8_t> bytes;
    if (operand >= 16) {
        bytes = Encode(kPfix, operand >> 4);
    } else if (operand < 0) {
        bytes = Encode(kNfix, static_cast<std::int32_t>(~static_cast<std::uint32_t>(operand)) >> 4);
    }
    bytes.push_back(static_cast<std::uint8_t>(function | (static_cast<std::uint32_t>(operand) & 15)));
    return bytes;
}

Result Assemble(const std::string &source, const Options &options) {
    // Each call needs a new Assembler: the symbols, statements and final flag of one run would
    // spoil the next.
    Assembler assembler(options);
    return assembler.Run(source);
}

std::string HexText(const Image &image) {
    std::string out;
    char buffer[16];
    std::uint32_t next = 0;
    int onLine = 0;
    for (const auto &[address, byte] : image.bytes) {
        // The map runs in address order, so a byte that does not follow its predecessor marks a
        // gap. next has no meaning until the line holds a byte.
        if (onLine == 16 || (onLine > 0 && address != next)) {
            out += '\n';
            onLine = 0;
        }
        if (onLine == 0) {
            std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(address));
            out += buffer;
        }
        std::snprintf(buffer, sizeof buffer, " %02X", static_cast<unsigned>(byte));
        out += buffer;
        ++onLine;
        next = address + 1;
    }
    if (onLine)
        out += '\n';
    return out;
}

std::string BinaryImage(const Image &image) {
    std::string out(1, '\0');
    if (image.bytes.empty())
        return out;
    std::uint32_t first = image.bytes.begin()->first;
    std::uint32_t last = image.bytes.rbegin()->first;
    // One header byte plus the span from first to last; addresses in between that hold no byte
    // stay zero.
    out.resize(1 + (last - first + 1), '\0');
    for (const auto &[address, byte] : image.bytes)
        out[1 + (address - first)] = static_cast<char>(byte);
    return out;
}

} // namespace qasm

namespace {

// Appends to text, so an included file lands at the place of its .include line. A failure leaves
// the lines read so far in text.
bool ReadSourceAt(const std::filesystem::path &path, int depth, std::string &text, std::string &error,
                  InputFiles *read) {
    if (read)
        read->Add(path.string(), depth == 0 ? "source file" : "included file");
    // Only a regular file, and no more of it than a user file may hold: a pipe or a device named
    // by mistake is refused with the reason instead of waiting or reading without end.
    std::string contents, why;
    if (!ReadUserFile(path.string(), contents, why)) {
        error = "cannot open " + path.string() + ": " + why;
        return false;
    }
    std::istringstream in(contents);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, 8, ".include") == 0) {
            std::size_t open = line.find('"', at), close = line.rfind('"');
            // close <= open covers a line with a single quote mark. The source has depth 0, so a
            // file that includes itself ends here with an error after eight nested includes.
            if (open == std::string::npos || close <= open || depth >= 8) {
                error = path.string() + ": bad .include line: " + line;
                return false;
            }
            if (!ReadSourceAt(path.parent_path() / line.substr(open + 1, close - open - 1), depth + 1, text, error,
                              read))
                return false;
            continue;
        }
        // getline takes the newline off; putting it back keeps an included file's last line apart
        // from the line that follows it.
        text += line + "\n";
    }
    return true;
}

} // namespace

namespace qasm {

bool ReadSource(const std::string &path, std::string &text, std::string &error, InputFiles *read) {
    text.clear();
    return ReadSourceAt(path, 0, text, error, read);
}

} // namespace qasm
