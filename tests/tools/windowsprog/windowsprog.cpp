/*
 * Assembles a small fixed program and describes it in zobjgen's text form, once as a linked unit
 * and once as a debug file, beside a second debug file that is written out by hand. Build runs the
 * assembler first, because the descriptions take their code addresses from the resulting labels,
 * while data addresses come from the header's constants and are checked against the labels.
 * WriteFiles then renders the descriptions to bytes and writes them with the source texts. The
 * assembly text, the source texts and the line numbers in the record functions describe the same
 * program, so a change to one has to be carried into the others.
 */
#include "tests/tools/windowsprog/windowsprog.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/tools/qasm/qasm.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace windowsprog {

namespace {

// One label before each statement; the comment names its file and line. The modules follow one
// another: main.c, util.c, then the library member wlen.
const char kSource[] = R"(
        .org 0x80004000
main:   ajw -1                  ; main.c 12: int main(void) {
m14:    ldc 3                   ; 14: i = 3;
        stl 0
m15:    ldl 0                   ; 15: do { f(i);
        call f
m16:    ldl 0                   ; 16: g = i;
        ldc g
        stnl 0
s1:     ldc g                   ; step.h 1: g = g + 1;
        ldnl 0
        adc 1
        ldc g
        stnl 0
m18:    ldl 0                   ; 18: } while (--i);
        adc -1
        stl 0
        ldl 0
m18cj:  cj m19
        j m15
m19:    opr 5015                ; 19: return 0; }
f:      ajw -1                  ; util.c 3: int f(int n) {
f5:     ldl 2                   ; 5: t = h(n);
        call h
f5ret:  stl 0
f6:     ldl 0                   ; 6: return t + 1;
        adc 1
f7:     ajw 1                   ; 7: }
        ret
h:      ajw -1                  ; 9: int h(int v) {
h11:    ldl 2                   ; 11: r = v + v;
        ldl 2
        add
        stl 0
h12:    ldl 0                   ; 12: return r;
h13:    ajw 1                   ; 13: }
        ret
wlen:   ajw -1                  ; libw.lib: int wlen(const char *s) {
w3:     ldc 0                   ; for (n = 0; s[n]; n++);
        stl 0
wloop:  ldl 2
        ldl 0
        add
        lb
        cj w4
        ldl 0
        adc 1
        stl 0
        j wloop
w4:     ldl 0                   ; return n; }
        ajw 1
        ret
codeend:
        .org 0x80004800
g:      .word 0
rec:    .word 1, 2, 3
prec:   .word rec
table:  TABLE
text:   .ascii "hello"
        .space 11
trio:   .word 1, 2, 3, 4, 5, 6
dataend:
        .boot main
)";

const char kMainC[] = R"(#include "util.h"

struct inner { int x; int y; };
struct outer { int id; struct inner in; };
int g;
struct outer rec = { 1, { 2, 3 } };
struct outer *prec = &rec;
int table[100];
char text[16] = "hello";
struct inner trio[3] = { { 1, 2 }, { 3, 4 }, { 5, 6 } };

int main(void) {
    int i;
    i = 3;
    do { f(i);
        g = i;
#include "step.h"
    } while (--i);
    return 0; }
)";
const char kStepH[] = "g = g + 1;\n";
const char kUtilH[] = "int f(int n);\n";
const char kUtilC[] = R"(int h(int v);

int f(int n) {
    int t;
    t = h(n);
    return t + 1;
}

int h(int v) {
    int r;
    r = v + v;
    return r;
}
)";
const char kOtherC[] = R"(void other(void) {
}
)";

// The two functions named `local` of the second kind: main.c's, placed before f, and util.c's static
// one, placed before the library member; each follows its module's last line.
const char kMainLocal[] = R"(
mloc:   ajw -1                  ; main.c 21: int local(void) { return 0; }
        ldc 0
        ajw 1
        ret
)";
// The leading newline only keeps the literal readable; Build cuts it off before inserting the
// text.
const char kUtilLocal[] = R"(
uloc:   ajw -1                  ; util.c 15: static int local(void) { return 1; }
        ldc 1
        ajw 1
        ret
)";
const char kMainLocalC[] = "\nint local(void) { return 0; }\n";
const char kUtilLocalC[] = "\nstatic int local(void) { return 1; }\n";

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Each byte but the first brings its own leading space, so 0x00 and 0x40 give "00 40". A piece is
// at most a space, two digits and the terminator, which fills the four characters exactly.
std::string HexBytes(const std::vector<unsigned char> &bytes) {
    std::string text;
    char piece[4];
    for (unsigned char byte : bytes) {
        std::snprintf(piece, sizeof piece, text.empty() ? "%02x" : " %02x", byte);
        text += piece;
    }
    return text;
}

// Lowest byte first: 0x80004000 becomes 00 40 00 80.
std::vector<unsigned char> Word(std::uint32_t value) {
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// The bytes of [from, to) of the image (zero where it has none).
std::vector<unsigned char> Bytes(const qasm::Image &image, std::uint32_t from, std::uint32_t to) {
    std::vector<unsigned char> bytes;
    for (std::uint32_t address = from; address < to; ++address) {
        auto at = image.bytes.find(address);
        bytes.push_back(at == image.bytes.end() ? 0 : at->second);
    }
    return bytes;
}

// Writes the records of one module, numbered from 0; `line` marks a statement at a label.
class Records {
  public:
    // Only a reference to the labels is kept, so the map must outlive this object.
    explicit Records(const std::map<std::string, std::uint32_t> &labels) : labels_(labels) {}
    // Puts the running number between the record's first word and the rest: as record 5, "LineMark
    // 12" becomes "LineMark 5 12". The rest keeps its leading space, and a lone word such as
    // "Endseg" just gets the number.
    Records &Add(const std::string &record) {
        std::istringstream words(record);
        std::string kind, rest;
        words >> kind;
        std::getline(words, rest);
        out_ << kind << " " << n_++ << rest << "\n";
        return *this;
    }
    void Line(int number, const char *label) {
        // Taken before Add raises the count, so that the code mark refers to the line mark written
        // just ahead of it: with the count at 7, the line mark is record 7 and the code mark is
        // "Codemark 8 7" with the offset.
        int mark = n_;
        Add("LineMark " + std::to_string(number));
        Add("Codemark " + std::to_string(mark) + " " + Offset(label));
    }
    // A procedure's own scope (its first instruction runs on the caller's call workspace); its code
    // begins at the label, which is its name unless given.
    void Function(int number, const char *name, int kind, int workspace, const char *label = nullptr) {
        // A separate label is needed where two functions share a name, since the label map holds a
        // name only once. No Endseg is written here: the caller adds the inner workspace record
        // and the lines, then closes the function with two Endseg records.
        label = label ? label : name;
        Add("LineMark " + std::to_string(number));
        Add("Procedure " + std::to_string(kind) + " " + Offset(label) + " " + std::to_string(workspace) +
            " 0 \"" + name + "\"");
        Add("WorkSpace 1 0 0");
        Line(number, label);
    }
    // A function of one statement at the label, named `local`.
    void Local(int number, int kind, const char *label) {
        Function(number, "local", kind, 20, label);
        Add("WorkSpace 8 1 0");
        Add("Endseg");
        Add("Endseg");
    }
    // Code offsets count from kCodeBase, so main at 0x80004000 gives 0x00000000. A label the
    // assembler did not define makes at() throw.
    std::string Offset(const char *label) const { return Hex(labels_.at(label) - kCodeBase); }
    std::string Text() const { return "DEBUG_RECORDS\n" + out_.str() + "END_RECORDS\n"; }

  private:
    const std::map<std::string, std::uint32_t> &labels_;
    std::ostringstream out_;
    int n_ = 0;
};

// Follows main.c from top to bottom, as the numbering in Records depends on the order of the
// calls. Types 40 to 45 are defined before the variables that use them.
std::string MainRecords(const Program &p) {
    Records r(p.labels);
    r.Add("Version 6");
    r.Add("Filename \"main.c\"");
    r.Add("LineMark 1");
    r.Add("LineMark 3");
    // The struct's size is in bytes but its members' places and widths are in bits: inner has 8
    // bytes, with y at bit 32. In outer, id takes 32 bits and in takes 64, which makes the 12
    // bytes.
    r.Add("Typedef 40 \"inner\" 33 8 2");
    r.Add("RecordMember 4 \"x\" 0 32");
    r.Add("RecordMember 4 \"y\" 32 32");
    r.Add("LineMark 4");
    r.Add("Typedef 41 \"outer\" 33 12 2");
    r.Add("RecordMember 4 \"id\" 0 32");
    r.Add("RecordMember 40 \"in\" 32 64");
    r.Add("Typedef 42 \"\" 31 41 0");
    r.Add("Typedef 43 \"\" 30 4 100");
    r.Add("Typedef 44 \"\" 30 15 16");
    r.Add("Typedef 45 \"\" 30 40 3");
    // A variable outside a procedure takes the line of the line mark that follows it.
    struct Global {
        int type;
        std::uint32_t offset;
        const char *name;
        int line;
    } globals[] = {{4, kG, "g", 5},           {41, kRec, "rec", 6},   {42, kPrec, "prec", 7},
                   {43, kTable, "table", 8},  {44, kText, "text", 9}, {45, kTrio, "trio", 10}};
    // These addresses count from the code base although the variables lie in the data: g gets
    // 0x80004800 - 0x80004000 = 0x800 and rec 0x804. The symbol table in DebugDescription gives
    // the same variables as offsets in the data section instead.
    for (const Global &global : globals) {
        r.Add("Variable " + std::to_string(global.type) + " 1 0 " + Hex(kDataBase + global.offset - kCodeBase) +
              " \"" + global.name + "\"");
        r.Add("LineMark " + std::to_string(global.line));
    }
    r.Function(12, "main", 1, 20);
    r.Add("WorkSpace 8 1 0");
    r.Add("Variable 4 2 0 -1 \"i\"");
    r.Line(14, "m14");
    r.Line(15, "m15");
    r.Line(16, "m16");
    r.Add("LineMark 17");
    r.Add("StartFile");
    r.Add("Filename \"step.h\"");
    r.Line(1, "s1");
    r.Add("EndFile");
    r.Line(18, "m18");
    r.Line(19, "m19");
    r.Add("Endseg");
    r.Add("Endseg");
    // Build inserts the label mloc under the same condition; without it the lookup in Offset would
    // throw.
    if (p.kind == Kind::kNameListedTwice)
        r.Local(21, 1, "mloc");
    return r.Text();
}

// util.c, compiled with minimal information: procedures, their workspaces and lines only.
std::string UtilRecords(const Program &p) {
    Records r(p.labels);
    r.Add("Version 6");
    r.Add("Filename \"util.c\"");
    r.Add("LineMark 1");
    r.Function(3, "f", 0, 20);
    r.Add("WorkSpace 8 1 0");
    r.Line(5, "f5");
    r.Line(6, "f6");
    r.Add("Endseg");
    r.Line(7, "f7");
    r.Add("Endseg");
    r.Function(9, "h", 0, 20);
    r.Add("WorkSpace 8 1 0");
    r.Line(11, "h11");
    r.Line(12, "h12");
    r.Add("Endseg");
    r.Line(13, "h13");
    r.Add("Endseg");
    if (p.kind == Kind::kNameListedTwice)
        r.Local(15, 0, "uloc");
    return r.Text();
}

std::string WlenRecords(const Program &p) {
    Records r(p.labels);
    r.Add("Version 6");
    r.Add("Filename \"libw.lib\"");
    r.Function(1, "wlen", 0, 20);
    r.Add("WorkSpace 8 1 0");
    r.Add("Variable 4 2 0 -1 \"n\"");
    r.Line(3, "w3");
    r.Line(4, "w4");
    r.Add("Endseg");
    r.Add("Endseg");
    return r.Text();
}

// Joins the section table, the symbols, the module map and the records of the three modules, which
// stand in the same order as their rows in the map. Each @name in the map pairs with the MARK of
// that name ahead of a module.
std::string DebugDescription(const Program &p) {
    auto at = [&](const char *label) { return Hex(p.labels.at(label) - kCodeBase); };
    // The offset of the last byte before the label, as the map gives inclusive ranges. main.c runs
    // from 0 to the byte before f and util.c from f to the byte before wlen, so the inserted
    // functions `local` fall inside their own modules' ranges.
    auto last = [&](const char *label) { return Hex(p.labels.at(label) - kCodeBase - 1); };
    const std::uint32_t codeSize = p.labels.at("codeend") - kCodeBase;
    std::ostringstream d;
    d << "DEBUG_FILE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\n"
      << "HEADER_SECTION \"header\" " << Hex(kCodeBase) << "\n"
      << "RAW_DEBUG \"debug\" <>\nPATCH_BYTES \"patch\" <00 00 00 00>\n"
      << "SECTION_TABLE \"sections\"\n"
      << "ROW 0 \".text\" " << Hex(kCodeBase) << " " << Hex(codeSize) << " 6\n"
      << "ROW 1 \".data\" " << Hex(kDataBase) << " " << Hex(kDataSize) << " 3\n"
      << "END_TABLE\nSYMBOL_TABLE \"symbols\"\n"
      << "ROW 0x100 \"main\" 0 1 \"\" 0 " << at("main") << "\n"
      << "ROW 0x100 \"f\" 1 2 \"\" 0 " << at("f") << "\n"
      << "ROW 0x100 \"h\" 1 3 \"\" 0 " << at("h") << "\n"
      << "ROW 0x100 \"wlen\" 2 4 \"\" 0 " << at("wlen") << "\n";
    const std::pair<const char *, std::uint32_t> data[] = {{"g", kG},         {"rec", kRec},   {"prec", kPrec},
                                                           {"table", kTable}, {"text", kText}, {"trio", kTrio}};
    // The four functions above took 1 to 4, so the data symbols get 5 to 10 and the two functions
    // `local` 11 and 12.
    int id = 5;
    for (const auto &[name, offset] : data)
        d << "ROW 0x200 \"" << name << "\" 0 " << id++ << " \"\" 1 " << Hex(offset) << "\n";
    // Both rows carry the same name and differ in module number, id and offset: 0 is main.c and 1
    // is util.c.
    if (p.kind == Kind::kNameListedTwice) {
        d << "ROW 0x100 \"local\" 0 " << id++ << " \"\" 0 " << at("mloc") << "\n";
        d << "ROW 0x100 \"local\" 1 " << id++ << " \"\" 0 " << at("uloc") << "\n";
    }
    d << "END_TABLE\nMODULE_MAP \"modules\"\n"
      << "ROW \"main.zob\" \"/src\" \"main.c\" \"\" \"qp44cc -c -g main.c\" \"/src\" @main -1 0 0 0 "
      << last("f") << "\n"
      << "ROW \"util.zob\" \"/src\" \"util.c\" \"\" \"qp44cc -c -g1 util.c\" \"/src\" @util -1 0 0 " << at("f")
      << " " << last("wlen") << "\n"
      << "ROW \"libw.lib\" \"/lib\" \"libw.lib\" \"\" \"qp44lib -c libw.lib wlen.zob\" \"/lib\" @wlen -1 0 0 " << at("wlen")
      << " " << last("codeend") << "\n"
      << "END_TABLE\n"
      << "START_MODULE 0x0E1E66FF 0x7E042 2 \"main.zob\"\nMARK main\n" << MainRecords(p) << "END_MODULE\n"
      << "START_MODULE 0x0E1E66FF 0x7E042 2 \"util.zob\"\nMARK util\n" << UtilRecords(p) << "END_MODULE\n"
      << "START_MODULE 0x0E1E66FF 0x7E042 2 \"libw.lib\"\nMARK wlen\n" << WlenRecords(p) << "END_MODULE\n"
      << "END_MODULE\n";
    return d.str();
}

// Describes three loaded pieces: the region block at kRegionTop, the code up to codeend and the
// data. The gap between codeend and kDataBase is left out, so the code section has the same size
// as in the debug file.
std::string LinkedUnitDescription(const Program &p, const qasm::Image &image) {
    // The block is 16 bytes: eight zeros, then the region's base and size as words, 00 40 00 80
    // and 00 40 00 00. Base plus size, 0x80004000 + 0x4000, is kRegionTop, where the block itself
    // is placed.
    std::vector<unsigned char> region(8, 0);
    for (std::uint32_t word : {kCodeBase, kRegionSize})
        for (unsigned char byte : Word(word))
            region.push_back(byte);
    const std::uint32_t codeEnd = p.labels.at("codeend");
    std::ostringstream d;
    d << "LINKED_UNIT\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\nVERSION \"qp44link\" \"windows\"\n"
      << "SYMBOL 0x82 \"origin\"\n"
      << "SECTION 2 0 \"region\" " << Hex(kRegionTop) << " :region\nSET_LOAD_POINT $region\n"
      << "LOAD_TEXT <" << HexBytes(region) << ">\n"
      << "DEFINE_SYMBOL 0 " << Hex(p.labels.at("main")) << "\nDEFINE_MAIN 0\n"
      << "SECTION 6 0 \".text\" " << Hex(kCodeBase) << " :code\nSET_LOAD_POINT $code\n"
      << "LOAD_TEXT <" << HexBytes(Bytes(image, kCodeBase, codeEnd)) << ">\n"
      << "SECTION 3 0 \".data\" " << Hex(kDataBase) << " :data\nSET_LOAD_POINT $data\n"
      << "LOAD_TEXT <" << HexBytes(Bytes(image, kDataBase, kDataBase + kDataSize)) << ">\nEND_MODULE\n";
    return d.str();
}

// Nothing is assembled for this program, so the record numbers are written by hand and must stay
// consecutive. Codemark 5 refers to LineMark 2 and Codemark 7 to LineMark 6. Its 0x10 bytes of
// code make the inclusive range 0 to 0xf, at a base beyond the first program's data.
std::string SecondDescription() {
    return "DEBUG_FILE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\n"
           "HEADER_SECTION \"header\" " +
           Hex(kSecondBase) +
           "\nRAW_DEBUG \"debug\" <>\nPATCH_BYTES \"patch\" <00 00 00 00>\n"
           "SECTION_TABLE \"sections\"\nROW 0 \".text\" " +
           Hex(kSecondBase) +
           " 0x10 6\nEND_TABLE\nSYMBOL_TABLE \"symbols\"\nROW 0x100 \"other\" 0 1 \"\" 0 0\nEND_TABLE\n"
           "MODULE_MAP \"modules\"\n"
           "ROW \"other.zob\" \"/src\" \"other.c\" \"\" \"qp44cc -c -g other.c\" \"/src\" @other -1 0 0 0 0xf\n"
           "END_TABLE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"other.zob\"\nMARK other\nDEBUG_RECORDS\n"
           "Version 0 6\nFilename 1 \"other.c\"\nLineMark 2 1\nProcedure 3 1 0 16 0 \"other\"\n"
           "WorkSpace 4 1 0 0\nCodemark 5 2 0\nLineMark 6 2\nCodemark 7 6 1\nEndseg 8\nEND_RECORDS\n"
           "END_MODULE\nEND_MODULE\n";
}

} // namespace

// Edits the assembly text, assembles it, checks the layout and only then makes the descriptions.
Program Build(Kind kind) {
    std::string source = kSource;
    if (kind == Kind::kNameListedTwice) {
        // The newline in the search text makes the label match only at the start of a line, and
        // the + 1 inserts behind that newline. The inserted text ends with a newline of its own,
        // so f: still begins a line.
        source.insert(source.find("\nf:") + 1, std::string(kMainLocal).substr(1));
        source.insert(source.find("\nwlen:") + 1, std::string(kUtilLocal).substr(1));
    }
    std::string table;
    // Makes ten rows of ten values, 0, 3, 6 up to 297. The first row has no line break because it
    // follows the label "table:" on its line; k = 10, 20 and so on start a new .word line.
    for (int k = 0; k < 100; ++k)
        table += (k % 10 == 0 ? (k ? "\n        .word " : ".word ") : ", ") + std::to_string(3 * k);
    // The search minds case, so it finds the placeholder and not the label "table:" before it.
    source.replace(source.find("TABLE"), 5, table);
    qasm::Result assembled = qasm::Assemble(source);
    if (!assembled.ok)
        throw std::runtime_error("windows.s: " + assembled.error);
    Program p;
    // The kind and the labels must be set before the descriptions are made, as those functions
    // read both.
    p.kind = kind;
    p.labels = assembled.image.symbols;
    // The records use the header's fixed offsets, so a changed data item has to stop the build
    // here. The 100 words of table take 0x190 bytes, which puts text at 0x14 + 0x190 = 0x1a4, the
    // value of kText.
    if (p.labels.at("dataend") != kDataBase + kDataSize || p.labels.at("trio") != kDataBase + kTrio ||
        p.labels.at("text") != kDataBase + kText || p.labels.at("table") != kDataBase + kTable)
        throw std::runtime_error("windows.s: the data does not lie where the debug records say");
    // The code has to end below 0x80004800, which leaves it less than 0x800 bytes; a codeend equal
    // to kDataBase is refused too.
    if (p.labels.at("codeend") >= kDataBase)
        throw std::runtime_error("windows.s: the code runs into the data");
    p.hexText = qasm::HexText(assembled.image);
    p.debugDescription = DebugDescription(p);
    p.linkedUnitDescription = LinkedUnitDescription(p, assembled.image);
    p.secondDescription = SecondDescription();
    p.sources = {{"main.c", kMainC}, {"step.h", kStepH}, {"util.h", kUtilH},
                 {"util.c", kUtilC}, {"other.c", kOtherC}};
    if (kind == Kind::kNameListedTwice) {
        p.sources["main.c"] += kMainLocalC;
        p.sources["util.c"] += kUtilLocalC;
    }
    return p;
}

// Stops at the first failure and leaves the files already written in place. The directory must
// exist, as opening a file does not create it.
bool WriteFiles(const Program &program, const std::string &directory, std::string &error) {
    auto write = [&](const std::string &name, const std::string &bytes) {
        std::ofstream out(directory + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test lets an error in flushing the last bytes count as a failed
        // write.
        out.close();
        if (!out)
            error = "cannot write " + directory + "/" + name;
        return static_cast<bool>(out);
    };
    // May throw on a description it cannot render, so the calls stand inside the try block.
    // Rendering comes before write opens the file, and a failure there leaves no empty file
    // behind.
    auto render = [](const std::string &description) {
        zobjgen::Bytes bytes = zobjgen::Generator().Render(description);
        return std::string(bytes.begin(), bytes.end());
    };
    try {
        if (program.kind == Kind::kNameListedTwice) {
            if (!write("twice.lku", render(program.linkedUnitDescription)) ||
                !write("twice.dbg", render(program.debugDescription)))
                return false;
        } else if (!write("windows.lku", render(program.linkedUnitDescription)) ||
                   !write("windows.dbg", render(program.debugDescription)) ||
                   !write("second.dbg", render(program.secondDescription)) || !write("windows.hex", program.hexText)) {
            return false;
        }
    } catch (const std::exception &failure) {
        error = failure.what();
        return false;
    }
    // The source texts are written for both kinds, other.c among them.
    for (const auto &[name, text] : program.sources)
        if (!write(name, text))
            return false;
    return true;
}

} // namespace windowsprog
