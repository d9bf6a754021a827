/*
 * Assembles a small recursive program from assembler text, describes it as a linked unit and as a
 * debug file, then renders and writes both beside a hex image and the C source. Build fixes the
 * label addresses first; the debug records, the section table and the code bytes are then taken
 * from those labels, so an edit to the assembler text moves them together. The C text and its line
 * numbers are not derived and have to be kept in step by hand. WriteFiles works from the finished
 * Program without assembling again.
 */
#include "tests/tools/recurseprog/recurseprog.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/tools/qasm/qasm.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace recurseprog {

namespace {

// One label before each statement; the comment names its line. A call leaves the return address in
// the callee's workspace word 0 and the argument in word 1. A scope's workspace is given back by the
// last instruction of its last statement, so that every statement runs on the workspace its scope
// describes.
const char kSource[] = R"(
        .org 0x80004000
main:   ajw -1                  ; 15: int main(void) {
m17:    ldc 4                   ; 17: v = fact(4);
        call fact
        stl 0
m18:    ldl 0                   ; 18: return v; }
        opr 5015
fact:   ajw -1                  ; 3: int fact(int n) {
f5:     ldl 2                   ; 5: if (n > 1) {
        ldc 1
        gt
        cj f11
        ajw -1                  ;    the nested block's workspace
f7:     ldl 3                   ; 7: k = n;
        stl 0
f8:     ldl 3                   ; 8: r = n * fact(n - 1);
        adc -1
        call fact
f8ret:  ldl 3
        mul
        stl 1
f9:     ldl 1                   ; 9: k = r;
        stl 0
        ajw 1                   ;    the nested block ends
f10:    j f12                   ; 10: } else
f11:    ldc 1                   ; 11: r = 1;
        stl 0
f12:    ldl 0                   ; 12: return r;
        ajw 1                   ;    the body's workspace ends
f13:    ret                     ; 13: }
codeend:
        .boot main
)";

const char kRecurseC[] = R"(int fact(int n);

int fact(int n) {
    int r;
    if (n > 1) {
        int k;
        k = n;
        r = n * fact(n - 1);
        k = r;
    } else
        r = 1;
    return r;
}

int main(void) {
    int v;
    v = fact(4);
    return v; }
)";

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The space goes in front of every byte but the first: {0x00, 0x80} gives "00 80", and no bytes
// give an empty text.
std::string HexBytes(const std::vector<unsigned char> &bytes) {
    std::string text;
    char piece[4];
    for (unsigned char byte : bytes) {
        std::snprintf(piece, sizeof piece, text.empty() ? "%02x" : " %02x", byte);
        text += piece;
    }
    return text;
}

// The debug records of recurse.c, numbered from 0.
class Records {
  public:
    // Keeps a reference and no copy, so the label map has to outlive the Records.
    explicit Records(const std::map<std::string, std::uint32_t> &labels) : labels_(labels) {}
    void Add(const std::string &record) {
        // Puts the running number between the kind and the fields: "LineMark 1" added as the third
        // record becomes "LineMark 2 1". rest still begins with the blank that separates it from
        // the number.
        std::istringstream words(record);
        std::string kind, rest;
        words >> kind;
        std::getline(words, rest);
        out_ << kind << " " << n_++ << rest << "\n";
    }
    // A statement of the line beginning at the label.
    void Line(int number, const char *label) {
        // Taken before Add advances n_, so the Codemark can refer to its LineMark: with n_ at 7,
        // the LineMark gets 7 and the Codemark, numbered 8, carries 7 as its first field.
        int mark = n_;
        Add("LineMark " + std::to_string(number));
        Add("Codemark " + std::to_string(mark) + " " + Offset(label));
    }
    // A function with full information: its scope (entered on the caller's call workspace, no
    // adjustment) holds the parameters, the int variables named, at the given workspace offsets.
    void Function(int number, const char *name, const std::vector<std::pair<const char *, int>> &parameters) {
        // The function's name is also looked up as a label. The scope opened here stays open, and
        // the caller closes it with an Endseg after the function's last line.
        Add("LineMark " + std::to_string(number));
        Add("Procedure 1 " + Offset(name) + " 20 0 \"" + name + "\"");
        Add("WorkSpace 1 0 0");
        for (const auto &[parameter, offset] : parameters)
            Variable(parameter, offset);
        Line(number, name);
    }
    // A scope whose workspace lies one word below its parent's, with its int variables.
    void Scope(const std::vector<std::pair<const char *, int>> &locals) {
        // Stays open until the caller adds an Endseg. The offsets still count from the frame base,
        // not from this lower workspace: the nested block stores k with stl 0, yet k is given as
        // -2.
        Add("WorkSpace 8 1 0");
        for (const auto &[local, offset] : locals)
            Variable(local, offset);
    }
    void Variable(const char *name, int offset) {
        Add("Variable 4 2 0 " + std::to_string(offset) + " \"" + name + "\"");
    }
    // The subtraction relies on kCodeBase being equal to the .org of the assembler text.
    std::string Offset(const char *label) const { return Hex(labels_.at(label) - kCodeBase); }
    std::string Text() const { return "DEBUG_RECORDS\n" + out_.str() + "END_RECORDS\n"; }

  private:
    const std::map<std::string, std::uint32_t> &labels_;
    std::ostringstream out_;
    int n_ = 0;
};

std::string RecurseRecords(const Program &p) {
    Records r(p.labels);
    r.Add("Version 6");
    r.Add("Filename \"recurse.c\"");
    r.Add("LineMark 1");
    r.Function(kFactLine, "fact", {{"n", 1}});
    r.Scope({{"r", -1}});
    r.Line(kIfLine, "f5");
    r.Scope({{"k", -2}});
    r.Line(kParameterReadLine, "f7");
    r.Line(kRecursionLine, "f8");
    r.Line(kAfterRecursionLine, "f9");
    r.Add("Endseg");
    r.Line(kElseLine, "f10");
    r.Line(kBaseCaseLine, "f11");
    r.Line(kReturnLine, "f12");
    r.Add("Endseg");
    r.Line(kFactEndLine, "f13");
    r.Add("Endseg");
    r.Function(kMainLine, "main", {});
    r.Scope({{"v", -1}});
    r.Line(kCallLine, "m17");
    r.Line(kMainReturnLine, "m18");
    r.Add("Endseg");
    r.Add("Endseg");
    return r.Text();
}

// Symbol values are offsets into the code, while the header and the section row carry the full
// base address. The module's row ends with codeSize - 1, the last byte and not one past it.
std::string DebugDescription(const Program &p) {
    auto at = [&](const char *label) { return Hex(p.labels.at(label) - kCodeBase); };
    const std::uint32_t codeSize = p.labels.at("codeend") - kCodeBase;
    std::ostringstream d;
    d << "DEBUG_FILE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\n"
      << "HEADER_SECTION \"header\" " << Hex(kCodeBase) << "\n"
      << "RAW_DEBUG \"debug\" <>\nPATCH_BYTES \"patch\" <00 00 00 00>\n"
      << "SECTION_TABLE \"sections\"\n"
      << "ROW 0 \".text\" " << Hex(kCodeBase) << " " << Hex(codeSize) << " 6\n"
      << "END_TABLE\nSYMBOL_TABLE \"symbols\"\n"
      << "ROW 0x100 \"main\" 0 1 \"\" 0 " << at("main") << "\n"
      << "ROW 0x100 \"fact\" 0 2 \"\" 0 " << at("fact") << "\n"
      << "END_TABLE\nMODULE_MAP \"modules\"\n"
      << "ROW \"recurse.zob\" \"/src\" \"recurse.c\" \"\" \"qp44cc -c -g recurse.c\" \"/src\" @recurse -1 0 0 0 "
      << Hex(codeSize - 1) << "\n"
      << "END_TABLE\n"
      << "START_MODULE 0x0E1E66FF 0x7E042 2 \"recurse.zob\"\nMARK recurse\n" << RecurseRecords(p) << "END_MODULE\n"
      << "END_MODULE\n";
    return d.str();
}

std::string LinkedUnitDescription(const Program &p, const qasm::Image &image) {
    // Eight zero bytes, then the region's base and size with the lowest byte first: 0x80004000
    // becomes 00 40 00 80 and 0x4000 becomes 00 40 00 00.
    std::vector<unsigned char> region(8, 0);
    for (std::uint32_t word : {kCodeBase, kRegionSize})
        for (int shift = 0; shift < 32; shift += 8)
            region.push_back(static_cast<unsigned char>(word >> shift));
    std::vector<unsigned char> code;
    // Walks the addresses and not the image's entries, so that a gap becomes zero bytes and the
    // code after it keeps its place. Bytes the image holds outside this range stay out.
    for (std::uint32_t address = kCodeBase; address < p.labels.at("codeend"); ++address) {
        auto at = image.bytes.find(address);
        code.push_back(at == image.bytes.end() ? 0 : at->second);
    }
    std::ostringstream d;
    d << "LINKED_UNIT\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\nVERSION \"qp44link\" \"recurse\"\n"
      << "SYMBOL 0x82 \"origin\"\n"
      << "SECTION 2 0 \"region\" " << Hex(kRegionTop) << " :region\nSET_LOAD_POINT $region\n"
      << "LOAD_TEXT <" << HexBytes(region) << ">\n"
      << "DEFINE_SYMBOL 0 " << Hex(p.labels.at("main")) << "\nDEFINE_MAIN 0\n"
      << "SECTION 6 0 \".text\" " << Hex(kCodeBase) << " :code\nSET_LOAD_POINT $code\n"
      << "LOAD_TEXT <" << HexBytes(code) << ">\nEND_MODULE\n";
    return d.str();
}

} // namespace

Program Build() {
    qasm::Result assembled = qasm::Assemble(kSource);
    if (!assembled.ok)
        throw std::runtime_error("recurse.s: " + assembled.error);
    Program p;
    // Has to come before the two descriptions, which read p.labels.
    p.labels = assembled.image.symbols;
    // The workspaces of main and of five calls of fact take well under a page below kRegionTop.
    if (p.labels.at("codeend") >= kRegionTop - 0x1000u)
        throw std::runtime_error("recurse.s: the code runs into the workspaces");
    p.hexText = qasm::HexText(assembled.image);
    p.debugDescription = DebugDescription(p);
    p.linkedUnitDescription = LinkedUnitDescription(p, assembled.image);
    p.sources = {{"recurse.c", kRecurseC}};
    return p;
}

bool WriteFiles(const Program &program, const std::string &directory, std::string &error) {
    auto write = [&](const std::string &name, const std::string &bytes) {
        std::ofstream out(directory + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, so that a failure to flush the last bytes counts too.
        out.close();
        if (!out)
            error = "cannot write " + directory + "/" + name;
        return static_cast<bool>(out);
    };
    auto render = [](const std::string &description) {
        zobjgen::Bytes bytes = zobjgen::Generator().Render(description);
        return std::string(bytes.begin(), bytes.end());
    };
    try {
        // Each text is rendered before its file is opened. The first failure skips the rest, and
        // files already written stay in the directory.
        if (!write("recurse.lku", render(program.linkedUnitDescription)) ||
            !write("recurse.dbg", render(program.debugDescription)) || !write("recurse.hex", program.hexText))
            return false;
    } catch (const std::exception &failure) {
        error = failure.what();
        return false;
    }
    for (const auto &[name, text] : program.sources)
        if (!write(name, text))
            return false;
    return true;
}

} // namespace recurseprog
