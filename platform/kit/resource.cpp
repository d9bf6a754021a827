/*
 * Keeps typed values under unique keys in insertion order, and turns such dictionaries into text
 * and back. A dictionary is two parallel vectors; the typed getters and finders look the key up
 * with Get or Find and then ask the value for the wanted type. Parsing is one forward pass in
 * which ReadEntries, Value and Dict of Reader call each other, and the first fault ends it with an
 * exception. Writing mirrors this by appending to one string. Escape and QuotedChar must agree on
 * the escapes, or written text would not read back.
 */
#include "platform/kit/resource.h"

#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "support/base/numbers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kit {

// These are defined here because the header declares the class while ResValue is still incomplete,
// and a vector of ResValue can be copied or destroyed only once that type is complete.
ResDict::ResDict() = default;
ResDict::ResDict(const ResDict &) = default;
ResDict::ResDict(ResDict &&) noexcept = default;
ResDict &ResDict::operator=(const ResDict &) = default;
ResDict &ResDict::operator=(ResDict &&) noexcept = default;
ResDict::~ResDict() = default;

// Order counts: two dictionaries with the same entries added in a different order are unequal.
bool operator==(const ResDict &a, const ResDict &b) { return a.keys_ == b.keys_ && a.values_ == b.values_; }

const ResValue &ResDict::ValueAt(size_t i) const { return values_[i]; }
ResValue &ResDict::ValueAt(size_t i) { return values_[i]; }

// A plain scan, so a lookup costs time in proportion to the number of entries. Set never adds a
// key twice, so there is at most one match.
long ResDict::IndexOf(Name key) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return static_cast<long>(i);
    return -1;
}

const ResValue *ResDict::Find(Name key) const {
    long i = IndexOf(key);
    return i < 0 ? nullptr : &values_[static_cast<size_t>(i)];
}

ResValue *ResDict::Find(Name key) {
    long i = IndexOf(key);
    return i < 0 ? nullptr : &values_[static_cast<size_t>(i)];
}

const ResValue &ResDict::Get(Name key) const {
    if (const ResValue *v = Find(key))
        return *v;
    throw MissingResourceError("missing resource \"" + key.Text() + "\"");
}

ResValue &ResDict::Get(Name key) {
    if (ResValue *v = Find(key))
        return *v;
    throw MissingResourceError("missing resource \"" + key.Text() + "\"");
}

// The returned reference, like those from Get and Find, points into values_: adding or removing an
// entry can move the values and leave it dangling.
ResValue &ResDict::Set(Name key, ResValue value) {
    if (ResValue *v = Find(key)) {
        *v = std::move(value);
        return *v;
    }
    keys_.push_back(key);
    values_.push_back(std::move(value));
    return values_.back();
}

bool ResDict::Remove(Name key) {
    long i = IndexOf(key);
    if (i < 0)
        return false;
    // Erasing the same index from both vectors keeps each key paired with its value and the
    // remaining entries in order.
    keys_.erase(keys_.begin() + i);
    values_.erase(values_.begin() + i);
    return true;
}

namespace {
template <class T> const T &Typed(const ResDict &d, std::string_view key) {
    const T *p = d.Get(Name(key)).If<T>();
    if (!p)
        throw BadArgumentError("resource \"" + std::string(key) + "\" is of another type");
    return *p;
}
template <class T> T &Typed(ResDict &d, std::string_view key) {
    T *p = d.Get(Name(key)).If<T>();
    if (!p)
        throw BadArgumentError("resource \"" + std::string(key) + "\" is of another type");
    return *p;
}
template <class T> const T *Found(const ResDict &d, std::string_view key) {
    const ResValue *v = d.Find(Name(key));
    return v ? v->If<T>() : nullptr;
}
} // namespace

const std::string &ResDict::GetString(std::string_view key) const {
    const ResValue &v = Get(Name(key));
    if (const ResName *n = v.If<ResName>())
        return n->name.Text();
    return Typed<std::string>(*this, key);
}

Name ResDict::GetName(std::string_view key) const {
    const ResValue &v = Get(Name(key));
    if (const ResName *n = v.If<ResName>())
        return n->name;
    return Name(Typed<std::string>(*this, key));
}

int32_t ResDict::GetInteger(std::string_view key) const { return Typed<int32_t>(*this, key); }
char ResDict::GetCharacter(std::string_view key) const { return Typed<char>(*this, key); }
bool ResDict::GetBoolean(std::string_view key) const { return Typed<bool>(*this, key); }
const std::vector<std::string> &ResDict::GetStrings(std::string_view key) const {
    return Typed<std::vector<std::string>>(*this, key);
}
const std::vector<int32_t> &ResDict::GetIntegers(std::string_view key) const {
    return Typed<std::vector<int32_t>>(*this, key);
}
const std::vector<ResDict> &ResDict::GetDicts(std::string_view key) const {
    return Typed<std::vector<ResDict>>(*this, key);
}
std::vector<ResDict> &ResDict::GetDicts(std::string_view key) {
    return Typed<std::vector<ResDict>>(*this, key);
}
const ResDict &ResDict::GetDict(std::string_view key) const { return Typed<ResDict>(*this, key); }
ResDict &ResDict::GetDict(std::string_view key) { return Typed<ResDict>(*this, key); }

const std::string *ResDict::FindString(std::string_view key) const {
    const ResValue *v = Find(Name(key));
    if (!v)
        return nullptr;
    if (const ResName *n = v->If<ResName>())
        return &n->name.Text();
    return v->If<std::string>();
}
const int32_t *ResDict::FindInteger(std::string_view key) const { return Found<int32_t>(*this, key); }
// The pointer is to the single stored character, not to text with a terminating zero.
const char *ResDict::FindCharacter(std::string_view key) const { return Found<char>(*this, key); }
const bool *ResDict::FindBoolean(std::string_view key) const { return Found<bool>(*this, key); }
const std::vector<std::string> *ResDict::FindStrings(std::string_view key) const {
    return Found<std::vector<std::string>>(*this, key);
}
const std::vector<int32_t> *ResDict::FindIntegers(std::string_view key) const {
    return Found<std::vector<int32_t>>(*this, key);
}
const std::vector<ResDict> *ResDict::FindDicts(std::string_view key) const {
    return Found<std::vector<ResDict>>(*this, key);
}
const ResDict *ResDict::FindDict(std::string_view key) const { return Found<ResDict>(*this, key); }
ResDict *ResDict::FindDict(std::string_view key) {
    ResValue *v = Find(Name(key));
    return v ? v->If<ResDict>() : nullptr;
}

// An entry of another type counts as absent here too, because FindDict gives null for it; Set then
// replaces its value and keeps its place.
ResDict &ResDict::EnsureDict(std::string_view key) {
    if (ResDict *d = FindDict(key))
        return *d;
    return *Set(Name(key), ResDict()).If<ResDict>();
}

// ---- the text format ----

namespace {

// Parses one text. It holds only views and pointers to the text, name and check, so these must
// outlive it, and it serves a single ReadFile call because its position is not reset.
class Reader {
  public:
    Reader(std::string_view text, const std::string &name, const ResEntryCheck *check = nullptr)
        : text_(text), name_(name), check_(check) {}

    ResDict ReadFile() {
        ResDict d = ReadEntries(false);
        SkipSpace();
        if (pos_ < text_.size())
            Fail("unexpected text");
        return d;
    }

  private:
    // Reports the current line_, so a caller that has read past the faulty entry must set line_
    // back first.
    [[noreturn]] void Fail(const std::string &message) { throw ResourceFormatError(name_, line_, message); }

    // Blanks, tabs and line ends.
    void SkipSpace() {
        // Line ends are counted here alone; that suffices because a quoted text or character may
        // not contain a raw one.
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++pos_;
        }
    }

    bool Peek(char c) {
        SkipSpace();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    void Expect(char c) {
        if (!Peek(c))
            Fail(std::string("'") + c + "' expected");
        ++pos_;
    }

    std::string Word() {
        SkipSpace();
        size_t start = pos_;
        while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    int Hex(char c) {
        const int value = HexDigitValue(c);
        if (value < 0)
            Fail("bad \\x escape");
        return value;
    }

    // One character of a quoted text, escapes resolved.
    char QuotedChar() {
        // A raw line end cannot stand in a quoted text, so a forgotten closing quote is reported
        // on its own line instead of swallowing the following ones.
        if (pos_ >= text_.size() || text_[pos_] == '\n')
            Fail("unterminated text");
        char c = text_[pos_++];
        if (c != '\\')
            return c;
        if (pos_ >= text_.size())
            Fail("unterminated text");
        char e = text_[pos_++];
        switch (e) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case '\\':
        case '"':
        case '\'':
            return e;
        case 'x': {
            // Exactly two digits are taken, and both must lie within the text before they are
            // read. For \x1f the value is 1 * 16 + 15 = 31.
            if (pos_ + 2 > text_.size())
                Fail("bad \\x escape");
            int v = Hex(text_[pos_]) * 16 + Hex(text_[pos_ + 1]);
            pos_ += 2;
            return static_cast<char>(v);
        }
        default:
            Fail(std::string("unknown escape \\") + e);
        }
    }

    std::string Quoted() {
        Expect('"');
        std::string s;
        while (pos_ < text_.size() && text_[pos_] != '"')
            s += QuotedChar();
        if (pos_ >= text_.size())
            Fail("unterminated text");
        ++pos_;
        return s;
    }

    int32_t Integer() {
        SkipSpace();
        size_t start = pos_;
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+'))
            ++pos_;
        // Letters are taken along with digits, so hexadecimal forms stay whole and 12ab is refused
        // as one bad number rather than split.
        while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        std::string word(text_.substr(start, pos_ - start));
        errno = 0;
        char *end = nullptr;
        // Base 0 lets the prefix choose: 0x103 gives 259, and 010 is octal and gives 8.
        long long v = std::strtoll(word.c_str(), &end, 0);
        // The range spans both signed and unsigned 32-bit numbers: 4294967295 is accepted and
        // stored as -1, while 4294967296 is refused. The test of *end catches a lone sign and
        // stray letters.
        if (word.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX)
            Fail("bad number \"" + word + "\"");
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }

    template <class T, class F> std::vector<T> List(F item) {
        Expect('[');
        std::vector<T> list;
        if (Peek(']')) {
            ++pos_;
            return list;
        }
        // A comma calls for another item, so a trailing one as in [1, ] fails in item().
        for (;;) {
            list.push_back(item());
            if (Peek(',')) {
                ++pos_;
                continue;
            }
            Expect(']');
            return list;
        }
    }

    ResDict Dict() {
        Expect('{');
        // Dictionaries nest by recursion, so the limit bounds the call stack: 200 open braces are
        // accepted and the next one fails.
        if (++depth_ > kMaxDepth)
            Fail("dictionaries nested too deep");
        ResDict d = ReadEntries(true);
        --depth_;
        // ReadEntries also returns at the end of the text, and this is what then reports the
        // missing brace.
        Expect('}');
        return d;
    }

    ResValue Value() {
        SkipSpace();
        if (pos_ >= text_.size())
            Fail("value expected");
        char c = text_[pos_];
        if (c == '"')
            return ResValue(Quoted());
        if (c == '{')
            return ResValue(Dict());
        if (c == '\'') {
            ++pos_;
            char ch = QuotedChar();
            if (pos_ >= text_.size() || text_[pos_] != '\'')
                Fail("unterminated character");
            ++pos_;
            return ResValue(ch);
        }
        if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)))
            return ResValue(Integer());
        std::string w = Word();
        if (w == "true")
            return ResValue(true);
        if (w == "false")
            return ResValue(false);
        if (w == "name")
            return ResValue(Name(Quoted()));
        if (w == "strings")
            return ResValue(List<std::string>([this] { return Quoted(); }));
        if (w == "ints")
            return ResValue(List<int32_t>([this] { return Integer(); }));
        if (w == "dicts")
            return ResValue(List<ResDict>([this] {
                // Every dictionary of the list gets the same "#", without an index, so a check
                // sees the same path for the same key in each of them.
                path_.push_back(Name("#"));
                ResDict d = Dict();
                path_.pop_back();
                return d;
            }));
        Fail("unknown value \"" + w + "\"");
    }

    // Stops at the end of the text or, when nested, at the closing brace, which is left for Dict
    // to consume. At the top level a brace fails as a missing key.
    ResDict ReadEntries(bool nested) {
        ResDict d;
        for (;;) {
            SkipSpace();
            if (pos_ >= text_.size() || (nested && text_[pos_] == '}'))
                return d;
            // The value may run over many lines, so the key's line is kept for faults that concern
            // the entry as a whole.
            int line = line_;
            std::string key = Quoted();
            Expect('=');
            Name k(key);
            // The key must be on path_ before Value runs, since entries inside a nested dictionary
            // are checked during that call and their paths include it.
            path_.push_back(k);
            ResValue v = Value();
            if (d.Has(k)) {
                line_ = line;
                Fail("entry \"" + key + "\" given twice");
            }
            // The check runs before Set, so it sees a complete value and a refused one never
            // enters the dictionary. The path is a view of path_, valid only during the call.
            if (check_) {
                if (std::string fault = (*check_)(path_, v); !fault.empty()) {
                    line_ = line;
                    Fail(fault);
                }
            }
            path_.pop_back();
            d.Set(k, std::move(v));
        }
    }

    std::string_view text_;
    const std::string &name_;
    const ResEntryCheck *check_;
    std::vector<Name> path_; // the keys of the entry being read, outermost first
    static constexpr int kMaxDepth = 200;
    size_t pos_ = 0;
    int line_ = 1;
    int depth_ = 0;
};

// Only the quote in use is escaped, so ' stays bare within a string. Line ends have to be escaped
// because the reader refuses raw ones; bytes from 0x80 up go out unchanged.
void Escape(std::string &out, char quote, std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    out += quote;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == quote) {
            out += '\\';
            out += c;
        } else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else
            out += c;
    }
    out += quote;
}

void WriteEntries(std::string &out, const ResDict &d, int depth);

void WriteDict(std::string &out, const ResDict &d, int depth) {
    if (d.Size() == 0) {
        out += "{}";
        return;
    }
    out += "{\n";
    WriteEntries(out, d, depth + 1);
    out.append(static_cast<size_t>(depth) * 4, ' ');
    out += '}';
}

void WriteValue(std::string &out, const ResValue &v, int depth) {
    // A type added to the variant needs an overload here and a matching branch in Reader::Value.
    struct Visitor {
        std::string &out;
        int depth;
        void operator()(const std::string &s) { Escape(out, '"', s); }
        void operator()(const ResName &n) {
            out += "name ";
            Escape(out, '"', n.name.Text());
        }
        // Numbers are written in signed decimal, so one read as 0xffffffff comes back as -1; the
        // value is kept, not the spelling.
        void operator()(int32_t i) { out += std::to_string(i); }
        // The explicit length of 1 lets a zero character through, written as '\x00'.
        void operator()(char c) { Escape(out, '\'', std::string_view(&c, 1)); }
        void operator()(bool b) { out += b ? "true" : "false"; }
        void operator()(const std::vector<std::string> &l) {
            out += "strings [";
            for (size_t i = 0; i < l.size(); ++i) {
                if (i)
                    out += ", ";
                Escape(out, '"', l[i]);
            }
            out += ']';
        }
        void operator()(const std::vector<int32_t> &l) {
            out += "ints [";
            for (size_t i = 0; i < l.size(); ++i) {
                if (i)
                    out += ", ";
                out += std::to_string(l[i]);
            }
            out += ']';
        }
        void operator()(const ResDict &d) { WriteDict(out, d, depth); }
        void operator()(const std::vector<ResDict> &l) {
            if (l.empty()) {
                out += "dicts []";
                return;
            }
            out += "dicts [\n";
            // At depth 0 each dictionary of the list starts at 4 blanks, its entries at 8, and the
            // closing bracket at 0.
            for (size_t i = 0; i < l.size(); ++i) {
                out.append(static_cast<size_t>(depth + 1) * 4, ' ');
                WriteDict(out, l[i], depth + 1);
                out += i + 1 < l.size() ? ",\n" : "\n";
            }
            out.append(static_cast<size_t>(depth) * 4, ' ');
            out += ']';
        }
    };
    std::visit(Visitor{out, depth}, v.Get());
}

void WriteEntries(std::string &out, const ResDict &d, int depth) {
    for (size_t i = 0; i < d.Size(); ++i) {
        out.append(static_cast<size_t>(depth) * 4, ' ');
        Escape(out, '"', d.KeyAt(i).Text());
        out += " = ";
        WriteValue(out, d.ValueAt(i), depth);
        out += '\n';
    }
}

} // namespace

ResDict ParseResourceText(std::string_view text, const std::string &name) {
    return Reader(text, name).ReadFile();
}

ResDict ParseResourceText(std::string_view text, const std::string &name, const ResEntryCheck &check) {
    // An empty std::function would throw when called, so it is taken as no check.
    return Reader(text, name, check ? &check : nullptr).ReadFile();
}

ResDict ReadResourceFile(const Path &path) {
    std::string text = ReadWholeFile(path);
    return ParseResourceText(text, path.ToString());
}

std::string FormatResourceText(const ResDict &dict) {
    std::string out;
    WriteEntries(out, dict, 0);
    return out;
}

void WriteResourceFile(const Path &path, const ResDict &dict) {
    // The whole text is built before WriteWholeFile is called, so a failure in formatting leaves
    // the file untouched.
    WriteWholeFile(path, FormatResourceText(dict));
}

} // namespace kit
