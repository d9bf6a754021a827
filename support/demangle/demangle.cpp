#include "support/demangle/demangle.h"

#include <cstdint>
#include <cstring>

// The encoding, in short. A name with signature is a base name, then "__" and either "F" and the
// parameter types (a function), a class name (a member, with "F"... for a member function) or
// "L" block "__" function (a local name). Identifiers are length-prefixed ("3Bar"), qualified names
// are "Q" count "_" names, template argument lists follow "__pt__" (class templates), "__tm__"
// (function templates) or "__ps__" (partial specializations) as length "_" arguments. Types are
// letter codes read like C declarators from the outside in ("PFi_v" is a pointer to a function
// taking int and returning void).
//
// Every read goes through At(), which answers '\0' outside the current text, and every write
// through Put(), which keeps inside the 1,024-byte area; so a damaged name can neither read nor
// write out of bounds. Recursion depth and the total work of one call are bounded as well, so a
// crafted name cannot exhaust the stack or take exponential time.

namespace {
constexpr int kSize = static_cast<int>(kDemangleSize);

// Bounds on one call: nesting of the recursive rules, and the number of rule applications.
constexpr int kMaxNesting = 200;
constexpr int kMaxSteps = 1 << 18;

struct Operator {
    const char *code;
    const char *text;
};

// Operator codes in search order: the three-letter codes first, then the two-letter codes, then
// the three codes that take a type operand in value expressions.
constexpr Operator kOperators[] = {
    {"apl", "+="},    {"ami", "-="},       {"amu", "*="},  {"adv", "/="},     {"amd", "%="},
    {"aer", "^="},    {"aad", "&="},       {"aor", "|="},  {"ars", ">>="},    {"als", "<<="},
    {"nwa", "new[]"}, {"dla", "delete[]"}, {"nw", "new"},  {"dl", "delete"},  {"pl", "+"},
    {"mi", "-"},      {"ml", "*"},         {"dv", "/"},    {"md", "%"},       {"er", "^"},
    {"ad", "&"},      {"or", "|"},         {"co", "~"},    {"nt", "!"},       {"as", "="},
    {"lt", "<"},      {"gt", ">"},         {"ls", "<<"},   {"rs", ">>"},      {"eq", "=="},
    {"ne", "!="},     {"le", "<="},        {"ge", ">="},   {"aa", "&&"},      {"oo", "||"},
    {"pp", "++"},     {"mm", "--"},        {"cm", ","},    {"rm", "->*"},     {"rf", "->"},
    {"cl", "()"},     {"vc", "[]"},        {"cs", "cast"}, {"sz", "sizeof("}, {"af", "__ALIGNOF__("},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A run of const/volatile qualifiers in the order met, each kind once.
struct Qualifiers {
    char kinds[2] = {0, 0};
    int count = 0;
    void Add(char kind) {
        for (int i = 0; i < count; ++i)
            if (kinds[i] == kind)
                return;
        kinds[count++] = kind;
    }
};

const char *QualifierText(char kind) { return kind == 'C' ? "const" : "volatile"; }

// Where the types (or parameter lists) that start at each input position end, once known, so that
// the repeated passes over a signature do not parse the same text again and again. An entry is
// valid for the text bound and the literal bound it was found with.
class EndMemo {
  public:
    bool Find(int pos, int end, int literalBound, int *result) const {
        if (!(valid_[pos / 64] >> (pos % 64) & 1))
            return false;
        const Entry &entry = entries_[pos];
        if (entry.end != end || entry.literalBound != literalBound)
            return false;
        *result = entry.result;
        return true;
    }
    void Store(int pos, int end, int literalBound, int result) {
        valid_[pos / 64] |= std::uint64_t{1} << (pos % 64);
        entries_[pos] = {static_cast<std::int16_t>(end), static_cast<std::int16_t>(literalBound),
                         static_cast<std::int16_t>(result)};
    }

  private:
    struct Entry {
        std::int16_t end, literalBound, result;
    };
    std::uint64_t valid_[kSize / 64] = {};
    Entry entries_[kSize]; // read only where valid_ is set
};

bool ResolveClause(const char *text, char *result);

// The template state of one name with signature (see NameWithSignature).
struct TemplateRecord {
    int depth = 0;              // template argument lists begun in the current pass
    int markerPos = -1;         // input position of the "__S" marker, when one was recorded
    bool recording = false;     // "__S" markers store their position
    bool hold = false;          // lists write their real arguments until the marker is reached
    bool classTemplate = false; // a "__pt__" list was met: lists write their real arguments
    bool clauseWriting = false; // the clause pass: lists write "placeholder=argument" items
    bool clauseFirst = false;   // no clause item written yet
    int clauseOutput = 0;       // the output suppression in force around the clause pass
};

enum class ListKind { Specialization, ClassTemplate, FunctionTemplate };
enum class BaseKind { Plain, Constructor, Destructor };

class Decoder {
  public:
    Decoder(const char *in, int length) : in_(in), len_(length), literalBound_(length) {}

    // Decodes the whole input into out_; 0, or -1 for a name that is not a valid encoding.
    int Decode() {
        out_[0] = '\0';
        if (len_ > 0) {
            int end = Top();
            if (end != len_)
                error_ = true;
        }
        out_[count_ < kSize ? count_ : kSize - 1] = '\0';
        return error_ ? -1 : 0;
    }

    const char *Text() const { return out_; }

  private:
    // --- guards ------------------------------------------------------------------------------

    // Counts one rule application and one level of nesting for the lifetime of the object.
    struct Nest {
        explicit Nest(Decoder &decoder) : d(decoder) {
            if (++d.nesting_ > kMaxNesting || ++d.steps_ > kMaxSteps)
                d.error_ = true;
        }
        ~Nest() { --d.nesting_; }
        Decoder &d;
    };

    // Suppresses output for its lifetime (when on).
    struct Silence {
        explicit Silence(Decoder &decoder, bool on = true) : d(decoder), active(on) {
            if (active)
                ++d.suppress_;
        }
        ~Silence() {
            if (active)
                --d.suppress_;
        }
        Decoder &d;
        bool active;
    };

    // Makes a template record current for its lifetime (none: lists write their real arguments).
    struct RecordScope {
        RecordScope(Decoder &decoder, TemplateRecord *record) : d(decoder), saved(decoder.rec_) {
            d.rec_ = record;
        }
        ~RecordScope() { d.rec_ = saved; }
        Decoder &d;
        TemplateRecord *saved;
    };

    // --- input and output --------------------------------------------------------------------

    char At(int i, int end) const { return i >= 0 && i < end ? in_[i] : '\0'; }

    bool Starts(int i, int end, const char *literal) const {
        for (int k = 0; literal[k]; ++k)
            if (At(i + k, end) != literal[k])
                return false;
        return true;
    }

    int Fail(int pos) {
        error_ = true;
        return pos;
    }

    // Characters are written while nothing suppresses output; past the last byte of the area they
    // are only counted.
    void Put(char c) {
        if (error_ || suppress_ > 0)
            return;
        if (count_ < kSize - 1)
            out_[count_] = c;
        else
            out_[kSize - 1] = '\0';
        ++count_;
    }
    void Put(const char *text) {
        while (*text)
            Put(*text++);
    }
    void PutInput(int from, int to) {
        for (int i = from; i < to; ++i)
            Put(in_[i]);
    }
    void PutNumber(int value) {
        char digits[12];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && n < 11);
        while (n > 0)
            Put(digits[--n]);
    }

    // A count read from the input: one or more digits, at most the input length.
    int Count(int pos, int end, int *value) {
        *value = 0;
        if (!IsDigit(At(pos, end)))
            return Fail(pos);
        long total = 0;
        for (; IsDigit(At(pos, end)); ++pos)
            if (total <= len_)
                total = total * 10 + (in_[pos] - '0');
        if (total > len_) {
            *value = len_;
            return Fail(pos);
        }
        *value = static_cast<int>(total);
        return pos;
    }

    // A run of one or more digits that is copied as it stands (array bounds, block numbers).
    int Digits(int pos, int end) {
        int start = pos;
        while (IsDigit(At(pos, end)))
            ++pos;
        return pos == start ? Fail(pos) : pos;
    }

    bool AllZeros(int from, int to) const {
        for (int i = from; i < to; ++i)
            if (in_[i] != '0')
                return false;
        return true;
    }

    // The operator code at pos in search order, or none.
    const Operator *OperatorAt(int pos, int end) const {
        for (const Operator &op : kOperators)
            if (Starts(pos, end, op.code))
                return &op;
        return nullptr;
    }

    // --- top level ---------------------------------------------------------------------------

    int Top() {
        int end = len_;
        if (Starts(0, end, "__vtbl__"))
            return VirtualTable(8, end);
        static constexpr struct {
            const char *prefix;
            const char *text;
        } kFlags[] = {
            {"__CBI__", "can-be-instantiated flag for "},
            {"__DNI__", "do-not-instantiate flag for "},
            {"__TIR__", "template-instantiation-request flag for "},
            {"__LSG__", "initialization guard variable for "},
        };
        for (const auto &flag : kFlags)
            if (Starts(0, end, flag.prefix)) {
                Put(flag.text);
                return NameWithSignature(7, end);
            }
        if (Starts(0, end, "__TID_")) {
            Put("type identifier for ");
            return Type(6, end);
        }
        if (Starts(0, end, "__T_")) {
            Put("typeinfo for ");
            return Type(4, end);
        }
        if (Starts(0, end, "__VFE__")) {
            Put("surrogate in class ");
            int pos = Type(7, end);
            if (!Starts(pos, end, "__"))
                return Fail(pos);
            Put(" for ");
            return NameWithSignature(pos + 2, end);
        }
        if (Starts(0, end, "__Q"))
            return QualifiedName(2, end, false);
        if (Starts(0, end, "__STV__")) {
            // The text up to the next "__"; one right at its start does not count.
            for (int i = 8; i + 1 < end; ++i)
                if (in_[i] == '_' && in_[i + 1] == '_') {
                    PutInput(7, i);
                    return end;
                }
            return Fail(end);
        }
        if (Starts(0, end, "__STF__")) {
            NameWithSignature(7, end);
            return end;
        }
        if (Starts(0, end, "__") && IsDigit(At(2, end))) {
            int pos = Digits(2, end);
            if (IsLetter(At(pos, end))) {
                PutInput(pos, end);
                return end;
            }
            if (At(pos, end) == '_' && IsDigit(At(pos + 1, end))) {
                int rest = Digits(pos + 1, end);
                if (At(rest, end) == '_' && rest + 1 < end) {
                    PutInput(rest + 1, end);
                    return end;
                }
            }
            return Fail(pos);
        }
        return NameWithSignature(0, end);
    }

    int VirtualTable(int pos, int end) {
        Put("virtual function table for ");
        pos = VirtualTableClass(pos, end);
        if (Starts(pos, end, "__A")) {
            Put(" (ambiguous)");
            pos += 3;
        }
        for (int i = 0; i < 2 && !error_ && Starts(pos, end, "__"); ++i) {
            Put(" in ");
            pos = VirtualTableClass(pos + 2, end);
        }
        return pos;
    }

    // A class name, where a length prefix in front of a qualified name is skipped.
    int VirtualTableClass(int pos, int end) {
        int q = pos;
        while (IsDigit(At(q, end)))
            ++q;
        if (q > pos && At(q, end) == 'Q' && IsDigit(At(q + 1, end))) {
            int r = q + 1;
            while (IsDigit(At(r, end)))
                ++r;
            if (At(r, end) == '_') {
                int length;
                Count(pos, end, &length);
                if (error_ || q + length > end)
                    return Fail(q);
                int bound = q + length;
                int e = QualifiedName(q, bound, false);
                return e == bound ? e : Fail(e);
            }
        }
        return ClassName(pos, end, false);
    }

    // --- names -------------------------------------------------------------------------------

    // "Q" count "_" names, joined with "::"; with lastOnly only the last one is written.
    int QualifiedName(int pos, int end, bool lastOnly) {
        Nest nest(*this);
        if (error_ || At(pos, end) != 'Q')
            return Fail(pos);
        int count;
        pos = Count(pos + 1, end, &count);
        if (error_ || At(pos, end) != '_' || count < 1)
            return Fail(pos);
        ++pos;
        for (int i = 0; i < count && !error_; ++i) {
            bool write = !lastOnly || i == count - 1;
            if (i > 0 && !lastOnly)
                Put("::");
            Silence silence(*this, !write);
            pos = Name(pos, end);
        }
        return pos;
    }

    int ClassName(int pos, int end, bool lastOnly) {
        if (At(pos, end) == 'Q')
            return QualifiedName(pos, end, lastOnly);
        return Name(pos, end);
    }

    // A template parameter reference or a length-prefixed identifier.
    int Name(int pos, int end) {
        char c = At(pos, end);
        if (c == 'Z')
            return TemplateParameter(pos, end, false);
        if (!IsDigit(c))
            return Fail(pos);
        return Identifier(pos, end);
    }

    // A length-prefixed identifier, decoded by the base-name rule within its length. From 8
    // characters on, "__L" block "__" function inside it makes it a local name of that function.
    int Identifier(int pos, int end) {
        Nest nest(*this);
        if (error_)
            return pos;
        int length;
        pos = Count(pos, end, &length);
        if (error_ || length < 1 || length > end - pos)
            return Fail(pos);
        int start = pos;
        int stop = pos + length;
        BaseKind kind;
        if (length >= 8)
            for (int m = start + 1; m + 3 < stop; ++m)
                if (in_[m] == '_' && in_[m + 1] == '_' && in_[m + 2] == 'L' && IsDigit(in_[m + 3])) {
                    int e = EnclosingFunction(m + 3, stop);
                    if (e != stop)
                        return Fail(e);
                    e = BaseName(start, m, false, &kind);
                    return e == m ? stop : Fail(e);
                }
        int e = BaseName(start, stop, false, &kind);
        return e == stop ? stop : Fail(e);
    }

    // Block number "__" function with signature: writes the function, "[block n]" unless the
    // block is 0, and "::" (the local name follows).
    int EnclosingFunction(int pos, int end) {
        int blockStart = pos;
        int blockEnd = Digits(pos, end);
        if (error_ || !Starts(blockEnd, end, "__"))
            return Fail(blockEnd);
        int e;
        {
            RecordScope none(*this, nullptr);
            e = NameWithSignature(blockEnd + 2, end);
        }
        if (!AllZeros(blockStart, blockEnd)) {
            Put("[block ");
            PutInput(blockStart, blockEnd);
            Put(']');
        }
        Put("::");
        return e;
    }

    // Whether a "__" whose next character is at pos ends the base name of a name with signature:
    // a function signature, a local name or a class name follows.
    bool EndsNamePart(int pos, int end) const {
        char c = At(pos, end);
        return c == 'F' || c == 'L' || c == 'Q' || c == 'Z' || IsDigit(c);
    }

    void Marker(int pos) {
        if (!rec_)
            return;
        if (rec_->recording)
            rec_->markerPos = pos;
        else if (rec_->hold && rec_->markerPos == pos)
            rec_->hold = false;
    }

    // The text of a function, data or class name: a special member name or an identifier, then
    // the optional template parts. Within a name with signature (signature set) it ends at a "__";
    // otherwise at the end of its text.
    int BaseName(int pos, int end, bool signature, BaseKind *kind) {
        Nest nest(*this);
        *kind = BaseKind::Plain;
        if (error_)
            return pos;
        bool special = false;
        if (Starts(pos, end, "__")) {
            int q = pos + 2;
            if (Starts(q, end, "ct") || Starts(q, end, "dt")) {
                bool destructor = in_[q] == 'd';
                *kind = destructor ? BaseKind::Destructor : BaseKind::Constructor;
                if (destructor)
                    Put('~');
                if (classPos_ >= 0) {
                    RecordScope none(*this, nullptr);
                    ClassName(classPos_, classEnd_, true);
                }
                pos = q + 2;
                special = true;
            } else if (Starts(q, end, "op")) {
                Put("operator ");
                RecordScope none(*this, nullptr);
                pos = Type(q + 2, end);
                special = true;
            } else {
                for (const Operator &op : kOperators) {
                    int after = q + static_cast<int>(std::strlen(op.code));
                    if (Starts(q, end, op.code) && (after == end || Starts(after, end, "__"))) {
                        Put("operator ");
                        Put(op.text);
                        pos = after;
                        special = true;
                        break;
                    }
                }
            }
        }
        if (!special) {
            int stop = end;
            for (int i = pos + 1; i + 1 < end; ++i) {
                if (in_[i] != '_' || in_[i + 1] != '_' || At(i + 2, end) == '_')
                    continue;
                if (Starts(i, end, "__tm") || Starts(i, end, "__ps") || Starts(i, end, "__pt") ||
                    Starts(i, end, "__S") || (signature && EndsNamePart(i + 2, end))) {
                    stop = i;
                    break;
                }
            }
            if (stop <= pos)
                return Fail(pos);
            PutInput(pos, stop);
            pos = stop;
        }
        if (error_)
            return pos;

        bool specialization = false;
        if (Starts(pos, end, "__ps__")) {
            pos = TemplateArguments(pos + 6, end, ListKind::Specialization);
            specialization = true;
        }
        if (Starts(pos, end, "__S")) {
            Marker(pos);
            pos += 3;
        }
        bool classTemplate = Starts(pos, end, "__pt__");
        if (classTemplate || Starts(pos, end, "__tm__")) {
            // A partial specialization shows the arguments of its "__ps__" list only.
            Silence silence(*this, specialization && !(rec_ && rec_->clauseWriting));
            pos = TemplateArguments(pos + 6, end,
                                    classTemplate ? ListKind::ClassTemplate : ListKind::FunctionTemplate);
        }
        if (Starts(pos, end, "__S")) {
            Marker(pos);
            pos += 3;
        }
        if (pos < end && !(signature && Starts(pos, end, "__")))
            return Fail(pos);
        return pos;
    }

    // --- names with signature ----------------------------------------------------------------

    // A function or data name: base name, then nothing (a plain name), "__L" (a local name),
    // "__F" and a signature (a function), or "__" and a class name (a member, with a signature
    // for a member function).
    //
    // Function templates write placeholders ("T1", "N1", ...) in their argument lists and the
    // signature, then a clause " [with T1=int, ...]" that the final substitution resolves; class
    // templates write their arguments directly.
    int NameWithSignature(int pos, int end) {
        Nest nest(*this);
        if (error_)
            return pos;
        TemplateRecord record;
        RecordScope scope(*this, &record);
        int savedClassPos = classPos_;
        int savedClassEnd = classEnd_;
        classPos_ = -1;
        int e = SignatureBody(pos, end, record);
        classPos_ = savedClassPos;
        classEnd_ = savedClassEnd;
        return e;
    }

    int SignatureBody(int pos, int end, TemplateRecord &record) {
        BaseKind kind;
        int baseEnd;
        record.recording = true;
        {
            Silence silence(*this);
            baseEnd = BaseName(pos, end, true, &kind);
        }
        record.recording = false;
        if (error_)
            return baseEnd;
        bool needsClass = kind != BaseKind::Plain;

        if (baseEnd >= end) { // a plain name
            if (needsClass)
                return Fail(baseEnd);
            Names(record, -1, pos, end);
            return baseEnd;
        }
        int p = baseEnd + 2; // BaseName stopped at a "__"
        if (At(p, end) == 'L') {
            if (needsClass)
                return Fail(p);
            int e = EnclosingFunction(p + 1, end);
            Names(record, -1, pos, end);
            return e;
        }
        int classPos = -1;
        int typePos = p;
        if (At(p, end) != 'F') {
            if (record.markerPos < 0)
                record.recording = true;
            int classEnd;
            {
                Silence silence(*this);
                classEnd = ClassName(p, end, false);
            }
            record.recording = false;
            if (error_)
                return classEnd;
            classPos = classPos_ = p;
            classEnd_ = classEnd;
            if (classEnd >= end || Starts(classEnd, end, "__")) { // a static data member
                if (needsClass)
                    return Fail(classEnd);
                Names(record, classPos, pos, end);
                return classEnd;
            }
            typePos = classEnd;
            if (At(typePos, end) == 'S') // a static member function
                ++typePos;
        } else if (needsClass) {
            return Fail(p);
        }

        int q = typePos;
        while (At(q, end) == 'C' || At(q, end) == 'V')
            ++q;
        if (At(q, end) != 'F')
            return Fail(q);
        int typeEnd;
        {
            RecordScope none(*this, nullptr);
            Silence silence(*this);
            typeEnd = TypeLeading(typePos, end, false, true, {});
        }
        if (error_)
            return typeEnd;
        int nameStart = count_;
        {
            RecordScope none(*this, nullptr);
            TypeLeading(typePos, end, false, true, {}); // the return type
        }
        WriteNames(record, classPos, pos, end);
        {
            RecordScope none(*this, nullptr);
            TypeTrailing(typePos, end, false, {});
        }
        Clause(record, classPos, pos, end, nameStart);
        return typeEnd;
    }

    // Writes the names of the record's name and its clause.
    void Names(TemplateRecord &record, int classPos, int basePos, int end) {
        int nameStart = count_;
        WriteNames(record, classPos, basePos, end);
        Clause(record, classPos, basePos, end, nameStart);
    }

    // One pass over the class name ("::") and the base name.
    void WriteNames(TemplateRecord &record, int classPos, int basePos, int end) {
        record.depth = 0;
        if (classPos >= 0) {
            record.hold = record.markerPos >= 0;
            ClassName(classPos, end, false);
            Put("::");
        }
        BaseKind kind;
        BaseName(basePos, end, true, &kind);
        record.hold = false;
    }

    // The clause pass: decodes the names again in silence while the lists that wrote
    // placeholders write " [with " placeholder "=" argument ", " ... ; then "]". A clause that
    // was written is resolved at once within the text of its own name (from nameStart), so that
    // a name nested in another (a local name, a parameter type) does not substitute into the
    // text of the outer one.
    void Clause(TemplateRecord &record, int classPos, int basePos, int end, int nameStart) {
        if (error_ || record.classTemplate || record.depth == 0)
            return;
        record.clauseWriting = true;
        record.clauseFirst = true;
        record.clauseOutput = suppress_;
        {
            Silence silence(*this);
            WriteNames(record, classPos, basePos, end);
        }
        record.clauseWriting = false;
        if (!record.clauseFirst) {
            Put(']');
            if (record.clauseOutput == 0)
                ResolveWritten(nameStart);
        }
    }

    void ResolveWritten(int nameStart) {
        int written = count_ < kSize - 1 ? count_ : kSize - 1;
        if (error_ || nameStart >= written)
            return;
        char text[kSize];
        char resolved[kSize];
        std::memcpy(text, out_ + nameStart, static_cast<std::size_t>(written - nameStart));
        text[written - nameStart] = '\0';
        if (!ResolveClause(text, resolved))
            return;
        int length = static_cast<int>(std::strlen(resolved));
        if (length > kSize - 1 - nameStart)
            length = kSize - 1 - nameStart;
        std::memcpy(out_ + nameStart, resolved, static_cast<std::size_t>(length));
        count_ = nameStart + length;
    }

    // --- template arguments ------------------------------------------------------------------

    void Placeholder(bool nonType, int depth, int index) {
        const char *letters = nonType ? "NOP" : "TUV";
        if (depth <= 3) {
            Put(letters[depth - 1]);
        } else {
            Put(letters[0]);
            Put('_');
            PutNumber(depth);
            Put('_');
        }
        PutNumber(index);
    }

    // "Z" index ["_" depth] "Z": "T1", "U1", "V1", "T_4_1" (type) or "N1" ... (non-type).
    int TemplateParameter(int pos, int end, bool nonType) {
        int index;
        int depth = 1;
        int p = Count(pos + 1, end, &index);
        if (!error_ && At(p, end) == '_')
            p = Count(p + 1, end, &depth);
        if (error_ || At(p, end) != 'Z' || depth < 1)
            return Fail(p);
        Placeholder(nonType, depth, index);
        return p + 1;
    }

    // length "_" arguments: "<" arguments ">", or placeholders, or clause items.
    int TemplateArguments(int pos, int end, ListKind kind) {
        Nest nest(*this);
        if (error_)
            return pos;
        TemplateRecord *record = rec_;
        bool placeholders = false;
        int depth = 0;
        if (record && kind != ListKind::Specialization) {
            depth = ++record->depth;
            if (kind == ListKind::ClassTemplate)
                record->classTemplate = true;
            placeholders = !record->classTemplate && !record->hold;
        }
        bool clause = placeholders && record->clauseWriting;
        int length;
        pos = Count(pos, end, &length);
        if (error_ || At(pos, end) != '_')
            return Fail(pos);
        ++pos;
        int start = pos;
        int savedBound = literalBound_;
        literalBound_ = start + length < end ? start + length : end;
        RecordScope none(*this, nullptr); // arguments are not part of the name's own template state
        Put('<');
        for (int index = 1; !error_; ++index) {
            if (index > 1)
                Put(", ");
            bool nonType = At(pos, end) == 'X';
            if (!placeholders) {
                pos = Argument(pos, end);
            } else if (!clause) {
                Placeholder(nonType, depth, index);
                Silence silence(*this);
                pos = Argument(pos, end);
            } else {
                // Output is switched on for the item, unless the whole name is being parsed
                // in silence.
                int savedSuppress = suppress_;
                suppress_ = record->clauseOutput;
                Put(record->clauseFirst ? " [with " : ", ");
                record->clauseFirst = false;
                Placeholder(nonType, depth, index);
                Put('=');
                pos = Argument(pos, end);
                suppress_ = savedSuppress;
            }
            // The length bounds the list; a list also ends where no argument can follow.
            if (pos - start >= length || pos >= end || At(pos, end) == '_')
                break;
        }
        Put('>');
        literalBound_ = savedBound;
        return pos;
    }

    int Argument(int pos, int end) {
        if (At(pos, end) == 'X')
            return Value(pos + 1, end);
        return Type(pos, end);
    }

    // A non-type value: ["C" type] then an entity, a parameter, an expression or a literal.
    int Value(int pos, int end) {
        Nest nest(*this);
        if (error_)
            return pos;
        int typePos = -1;
        int typeEnd = -1;
        if (At(pos, end) == 'C') {
            typePos = pos + 1;
            typeEnd = pos = SkipType(typePos, end);
        }
        char c = At(pos, end);
        if (IsDigit(c)) {
            Put('&');
            return Entity(pos, end);
        }
        if (c == 'Z')
            return TemplateParameter(pos, end, true);
        if (c == 'O')
            return Expression(pos + 1, end);
        if (c == 'L') {
            if (At(pos + 1, end) == 'M')
                return MemberConstant(pos + 2, end, typePos);
            return Literal(pos + 1, end, typePos, typeEnd);
        }
        return Fail(pos);
    }

    // The length-prefixed name of an entity, decoded as a name with signature.
    int Entity(int pos, int end) {
        int length;
        pos = Count(pos, end, &length);
        if (error_ || length < 1 || length > end - pos)
            return Fail(pos);
        int stop = pos + length;
        int e = NameWithSignature(pos, stop);
        return e == stop ? stop : Fail(e);
    }

    // The digit count of a literal and its digits: one digit, two digits and "_", or "_" count "_".
    int LiteralDigits(int pos, int end, int *from, int *to) {
        int count = 0;
        char c = At(pos, end);
        if (c == '_') {
            pos = Count(pos + 1, end, &count);
            if (error_ || At(pos, end) != '_')
                return Fail(pos);
            ++pos;
        } else if (IsDigit(c)) {
            int two = (c - '0') * 10 + (At(pos + 1, end) - '0');
            int bound = literalBound_ < end ? literalBound_ : end;
            if (c != '0' && IsDigit(At(pos + 1, end)) && At(pos + 2, end) == '_' &&
                two <= bound - (pos + 3)) {
                count = two;
                pos += 3;
            } else {
                count = c - '0';
                pos += 1;
            }
        } else {
            return Fail(pos);
        }
        if (count < 1 || count > end - pos)
            return Fail(pos);
        *from = pos;
        *to = pos + count;
        return pos + count;
    }

    // "(type)" digits with d, n, p as ".", "-", "+"; for bool "true" or "false".
    int Literal(int pos, int end, int typePos, int typeEnd) {
        if (typePos < 0)
            return Fail(pos);
        int from, to;
        pos = LiteralDigits(pos, end, &from, &to);
        if (error_)
            return pos;
        if (typeEnd == typePos + 1 && in_[typePos] == 'b') {
            Put(AllZeros(from, to) ? "false" : "true");
            return pos;
        }
        Put('(');
        Type(typePos, end);
        Put(')');
        for (int i = from; i < to; ++i) {
            char c = in_[i];
            Put(c == 'd' ? '.' : c == 'n' ? '-' : c == 'p' ? '+' : c);
        }
        return pos;
    }

    // A pointer-to-member constant: "LM" digits "_" "L" literal, then "0" (a null pointer or a
    // virtual function by index) or, for a literal beginning with "n", a member name.
    int MemberConstant(int pos, int end, int typePos) {
        if (typePos < 0 || At(typePos, end) != 'M')
            return Fail(pos);
        pos = Digits(pos, end);
        if (error_ || At(pos, end) != '_' || At(pos + 1, end) != 'L')
            return Fail(pos);
        int from, to;
        pos = LiteralDigits(pos + 2, end, &from, &to);
        if (error_)
            return pos;
        if (At(pos, end) == '_')
            ++pos;
        if (in_[from] == 'n') {
            Put('&');
            ClassName(typePos + 1, end, false);
            Put("::");
            return Identifier(pos, end);
        }
        if (At(pos, end) != '0')
            return Fail(pos);
        if (to - from == 1 && in_[from] == '0') {
            Put('(');
            Type(typePos, end);
            Put(")0");
        } else {
            Put('&');
            ClassName(typePos + 1, end, false);
            Put("::virtual-function-");
            PutInput(from, to);
        }
        return pos + 1;
    }

    // Whether the "O" at pos closes an expression that has count operands so far: an "O" that
    // begins an operator code starts a nested operand while fewer than three were read.
    bool ExpressionEnds(int pos, int end, int count) const {
        if (pos >= end)
            return true;
        if (At(pos, end) != 'O' || count == 0)
            return false;
        return count >= 3 || !OperatorAt(pos + 1, end);
    }

    // operator code, operands, "O": in parentheses, the operator before one operand, between two,
    // and ":" before a third.
    int Expression(int pos, int end) {
        Nest nest(*this);
        if (error_)
            return pos;
        const Operator *op = OperatorAt(pos, end);
        if (!op)
            return Fail(pos);
        pos += static_cast<int>(std::strlen(op->code));
        Put('(');
        bool cast = std::strcmp(op->code, "cs") == 0;
        if (cast || std::strcmp(op->code, "sz") == 0 || std::strcmp(op->code, "af") == 0) {
            Put(cast ? "(" : op->text);
            pos = Type(pos, end);
            Put(')');
            if (cast)
                pos = Value(pos, end);
        } else {
            int count = 0;
            {
                Silence silence(*this);
                for (int p = pos; !error_ && count <= 3 && !ExpressionEnds(p, end, count); ++count)
                    p = Value(p, end);
            }
            if (error_ || count < 1 || count > 3)
                return Fail(pos);
            if (count == 1) {
                Put(op->text);
                pos = Value(pos, end);
            } else {
                pos = Value(pos, end);
                Put(op->text);
                pos = Value(pos, end);
                if (count == 3) {
                    Put(':');
                    pos = Value(pos, end);
                }
            }
        }
        if (error_ || At(pos, end) != 'O')
            return Fail(pos);
        Put(')');
        return pos + 1;
    }

    // --- types -------------------------------------------------------------------------------

    // A whole type: its leading and its trailing part around an empty name.
    int Type(int pos, int end) {
        TypeLeading(pos, end, false, false, {});
        return TypeTrailing(pos, end, false, {});
    }

    // The end of the type at pos, parsed in silence unless it is known already.
    int SkipType(int pos, int end) {
        int result;
        if (typeEnds_.Find(pos, end, literalBound_, &result))
            return result;
        Silence silence(*this);
        return TypeLeading(pos, end, false, false, {});
    }

    bool HasReturnType(int pos, int end) const {
        return At(pos, end) == '_' && At(pos + 1, end) != '_' && pos + 1 < end;
    }

    void QualifiersAfterSign(const Qualifiers &qualifiers, bool declaratorFollows) {
        for (int i = 0; i < qualifiers.count; ++i) {
            if (i > 0)
                Put(' ');
            Put(QualifierText(qualifiers.kinds[i]));
        }
        if (qualifiers.count > 0 && declaratorFollows)
            Put(' ');
    }

    // The part of a type written before the declared name. underPointer: the type sits under a
    // pointer, reference or member pointer (a function or array then opens a parenthesis);
    // declaratorFollows: something is written after this part (a basic type is then followed by
    // a blank). Returns the end of the type.
    int TypeLeading(int pos, int end, bool underPointer, bool declaratorFollows, Qualifiers qualifiers) {
        Nest nest(*this);
        if (error_)
            return pos;
        int e = LeadingPart(pos, end, underPointer, declaratorFollows, qualifiers);
        if (!error_)
            typeEnds_.Store(pos, end, literalBound_, e);
        return e;
    }

    int LeadingPart(int pos, int end, bool underPointer, bool declaratorFollows, Qualifiers qualifiers) {
        while (At(pos, end) == 'C' || At(pos, end) == 'V')
            qualifiers.Add(in_[pos++]);
        char c = At(pos, end);
        switch (c) {
        case 'P':
        case 'R': {
            int e = TypeLeading(pos + 1, end, true, true, {});
            Put(c == 'P' ? '*' : '&');
            QualifiersAfterSign(qualifiers, declaratorFollows);
            return e;
        }
        case 'M': {
            int member;
            {
                Silence silence(*this);
                member = ClassName(pos + 1, end, false);
            }
            int e = TypeLeading(member, end, true, true, {});
            ClassName(pos + 1, end, false);
            Put("::*");
            QualifiersAfterSign(qualifiers, declaratorFollows);
            return e;
        }
        case 'F': {
            int p;
            if (!parameterEnds_.Find(pos + 1, end, literalBound_, &p)) {
                Silence silence(*this);
                p = ParameterList(pos + 1, end);
            }
            int e = p;
            if (!error_ && HasReturnType(p, end))
                e = TypeLeading(p + 1, end, false, true, {});
            if (underPointer)
                Put('(');
            return e;
        }
        case 'A': {
            int element;
            {
                Silence silence(*this);
                element = ArrayBound(pos, end);
            }
            int e = TypeLeading(element, end, false, true, qualifiers);
            if (underPointer)
                Put('(');
            return e;
        }
        default:
            return BasicOrClass(pos, end, declaratorFollows, qualifiers);
        }
    }

    // The part of a type written after the declared name. Returns the end of the type.
    int TypeTrailing(int pos, int end, bool underPointer, Qualifiers qualifiers) {
        Nest nest(*this);
        if (error_)
            return pos;
        int start = pos;
        while (At(pos, end) == 'C' || At(pos, end) == 'V')
            qualifiers.Add(in_[pos++]);
        switch (At(pos, end)) {
        case 'P':
        case 'R':
            return TypeTrailing(pos + 1, end, true, {});
        case 'M': {
            int member;
            {
                Silence silence(*this);
                member = ClassName(pos + 1, end, false);
            }
            return TypeTrailing(member, end, true, {});
        }
        case 'F': {
            if (underPointer)
                Put(')');
            int p = ParameterList(pos + 1, end);
            for (int i = 0; i < qualifiers.count; ++i) {
                Put(' ');
                Put(QualifierText(qualifiers.kinds[i]));
            }
            if (!error_ && HasReturnType(p, end))
                return TypeTrailing(p + 1, end, false, {});
            return p;
        }
        case 'A': {
            if (underPointer)
                Put(')');
            int element = ArrayBound(pos, end);
            return TypeTrailing(element, end, false, qualifiers);
        }
        default:
            return SkipType(start, end);
        }
    }

    // "A" digits "_" or "A_" value "_": writes "[bound]" ("[]" for 0); returns the element type.
    int ArrayBound(int pos, int end) {
        int p = pos + 1;
        Put('[');
        if (At(p, end) == '_') {
            p = Value(p + 1, end);
        } else {
            int digits = p;
            p = Digits(p, end);
            if (!error_ && !AllZeros(digits, p))
                PutInput(digits, p);
        }
        if (error_ || At(p, end) != '_')
            return Fail(p);
        Put(']');
        return p + 1;
    }

    int BasicOrClass(int pos, int end, bool declaratorFollows, const Qualifiers &qualifiers) {
        char c = At(pos, end);
        const char *sign = "";
        if (IsDigit(c) || c == 'Q' || c == 'Z') {
            for (int i = 0; i < qualifiers.count; ++i) {
                Put(QualifierText(qualifiers.kinds[i]));
                Put(' ');
            }
            int e = ClassName(pos, end, false);
            if (declaratorFollows)
                Put(' ');
            return e;
        }
        if (c == 'S' || c == 'U') {
            sign = c == 'S' ? "signed " : "unsigned ";
            c = At(++pos, end);
        }
        const char *name = nullptr;
        switch (c) {
        case 'c':
            name = "char";
            break;
        case 's':
            name = "short";
            break;
        case 'i':
            name = "int";
            break;
        case 'l':
            name = "long";
            break;
        case 'L':
            name = "long long";
            break;
        case 'f':
            name = "float";
            break;
        case 'd':
            name = "double";
            break;
        case 'r':
            name = "long double";
            break;
        case 'b':
            name = "bool";
            break;
        case 'v':
            name = "void";
            break;
        case 'w':
            name = "wchar_t";
            break;
        default:
            return Fail(pos);
        }
        for (int i = 0; i < qualifiers.count; ++i) {
            Put(QualifierText(qualifiers.kinds[i]));
            Put(' ');
        }
        Put(sign);
        Put(name);
        if (declaratorFollows)
            Put(' ');
        return pos + 1;
    }

    // "(" parameters ")": "v" alone is "()", "ve" is "(...)"; "T" d repeats parameter d, "N" c d
    // writes parameter d c times; a final "e" adds "...". Ends at the end, at "e" or at "_".
    int ParameterList(int pos, int end) {
        Nest nest(*this);
        if (error_)
            return pos;
        int start = pos;
        Put('(');
        if (At(pos, end) == 'v') {
            char next = At(pos + 1, end);
            if (pos + 1 >= end || next == '_') {
                Put(')');
                return pos + 1;
            }
            if (next == 'e') {
                Put("...)");
                return pos + 2;
            }
            return Fail(pos + 1);
        }
        int starts[9] = {};
        int count = 0;
        while (!error_) {
            char c = At(pos, end);
            if (pos >= end || c == '_') {
                if (count == 0)
                    return Fail(pos);
                break;
            }
            if (c == 'e') {
                if (count == 0)
                    return Fail(pos);
                Put(", ...");
                ++pos;
                break;
            }
            if (count > 0)
                Put(", ");
            if (c == 'T' || c == 'N') {
                int times = 1;
                char ref = At(pos + 1, end);
                if (c == 'N') {
                    times = ref - '0';
                    ref = At(pos + 2, end);
                    if (times < 1 || times > 9)
                        return Fail(pos);
                }
                int number = ref - '0';
                if (number < 1 || number > 9 || number > count)
                    return Fail(pos);
                pos += c == 'N' ? 3 : 2;
                for (int k = 0; k < times && !error_; ++k) {
                    if (k > 0)
                        Put(", ");
                    Type(starts[number - 1], end);
                    if (count < 9)
                        starts[count] = starts[number - 1];
                    ++count;
                }
            } else {
                if (count < 9)
                    starts[count] = pos;
                ++count;
                pos = Type(pos, end);
            }
        }
        Put(')');
        if (!error_)
            parameterEnds_.Store(start, end, literalBound_, pos);
        return pos;
    }

    const char *in_;
    int len_;
    char out_[kSize];
    int count_ = 0;
    bool error_ = false;
    int suppress_ = 0;
    int steps_ = 0;
    int nesting_ = 0;
    int literalBound_;
    TemplateRecord *rec_ = nullptr;
    int classPos_ = -1; // the class being qualified, for constructor and destructor names
    int classEnd_ = 0;
    EndMemo typeEnds_;
    EndMemo parameterEnds_;
};

// --- template-clause substitution -----------------------------------------------------------

struct Pair {
    int name, nameLength, value, valueLength;
};

constexpr int kMaxPairs = 256;

bool Boundary(char c, const char *set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Resolves the first " [with ...]" clause of text: each placeholder "=" value pair of the clause is
// substituted into the text before it, and the clause is dropped. Returns false when there is none.
bool ResolveClause(const char *text, char *result) {
    const char *found = std::strstr(text, " [with ");
    if (!found)
        return false;
    int clause = static_cast<int>(found - text);

    Pair pairs[kMaxPairs];
    int pairCount = 0;
    auto addPair = [&](int from, int to) {
        while (from < to && text[from] == ' ')
            ++from;
        for (int i = from; i < to; ++i)
            if (text[i] == '=') {
                if (i > from && pairCount < kMaxPairs)
                    pairs[pairCount++] = {from, i - from, i + 1, to - i - 1};
                return;
            }
    };
    int paren = 0, angle = 0, bracket = 0;
    int i = clause + 7;
    int pairStart = i;
    for (; text[i]; ++i) {
        char c = text[i];
        if (c == '(') {
            ++paren;
        } else if (c == ')') {
            if (paren > 0)
                --paren;
        } else if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            if (bracket == 0 && paren == 0 && angle == 0)
                break;
            if (bracket > 0)
                --bracket;
        } else if (paren == 0 && c == '<') {
            ++angle;
        } else if (paren == 0 && c == '>') {
            if (angle > 0)
                --angle;
        } else if (c == ',' && paren == 0 && angle == 0 && bracket == 0) {
            addPair(pairStart, i);
            pairStart = i + 1;
        }
    }
    // A clause cut short by the end of the area loses its last pair: its value may be cut too.
    bool closed = text[i] != '\0';
    if (closed)
        addPair(pairStart, i);
    int after = closed ? i + 1 : i;

    int n = 0;
    auto put = [&](char c) {
        if (n < kSize - 1)
            result[n++] = c;
    };
    for (int k = 0; k < clause;) {
        const Pair *match = nullptr;
        if (k == 0 || Boundary(text[k - 1], "<( "))
            for (int p = 0; p < pairCount && !match; ++p)
                if (k + pairs[p].nameLength <= clause &&
                    std::strncmp(text + k, text + pairs[p].name,
                                 static_cast<std::size_t>(pairs[p].nameLength)) == 0 &&
                    Boundary(text[k + pairs[p].nameLength], ",> )"))
                    match = &pairs[p];
        if (match) {
            for (int v = 0; v < match->valueLength; ++v)
                put(text[match->value + v]);
            k += match->nameLength;
        } else {
            put(text[k++]);
        }
    }
    for (int k = after; text[k]; ++k)
        put(text[k]);
    result[n] = '\0';
    return true;
}
} // namespace

int demangle(const char *mangledName, char *output) {
    std::size_t length = ::strnlen(mangledName, kDemangleSize);
    if (length >= kDemangleSize) {
        std::memmove(output, mangledName, kDemangleSize - 1);
        output[kDemangleSize - 1] = '\0';
        return -1;
    }
    std::size_t skip =
        std::strncmp(mangledName, "__b_", 4) == 0 || std::strncmp(mangledName, "__p_", 4) == 0 ? 4 : 0;
    Decoder decoder(mangledName + skip, static_cast<int>(length - skip));
    if (decoder.Decode() != 0) {
        std::memmove(output, mangledName, length + 1);
        return -1;
    }
    // Template clauses were resolved as each name was written.
    std::strcpy(output, decoder.Text());
    return 0;
}
