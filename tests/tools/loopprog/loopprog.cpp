/*
 * Assembles a small looping program from embedded text and describes the result twice, as debug
 * information and as a linked unit, each rendered to bytes. Build drives everything: it picks
 * main's ending, has qasm assemble the source, copies out the code bytes and labels, and only then
 * writes the descriptions, which read both. Addresses come from the labels, so the instructions
 * may change length without edits elsewhere. Source line numbers, variable slots and the initial
 * data are written by hand in the descriptions and must be kept in step with the assembly text.
 */
#include "tests/tools/loopprog/loopprog.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tests/tools/qasm/qasm.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace loopprog {

namespace {

// One label before each statement; the comment names its line.
const char kSource[] = R"(
        .org 0x80004000
main:   ajw -2                  ; 3: int main(void) {
m5:     ldc 100                 ; 5: for (k = 100; k; k--);
        stl 1
spin:   ldl 1
        cj spun
        ldl 1
        adc -1
        stl 1
        j spin
spun:
m6:     ldc 3                   ; 6: i = 3;
        stl 0
m7:     call f                  ; 7: do { f();
m8:     ldl 0                   ; 8: g = i;
        ldc g
        stnl 0
m9:     ldl 0                   ; 9: } while (--i);
        adc -1
        stl 0
        ldl 0
m9cj:   cj m10
        j m7
m10:    opr 5015                ; 10: return 0; }
f:      ajw -1                  ; 13: void f(void) {
f15:    ldc 7                   ; 15: t = 7;
        stl 0
f16:    ldl 0                   ; 16: t = t + 1;
        adc 1
        stl 0
f17:    ajw 1                   ; 17: }
        ret
fend:
        .org 0x80004800
g:      .word 0
)";

// main's end as a program under a debugger ends: an exit through the host I/O service (code 11
// in the request block at 0x80004900, raised with INFORM, waited for), then the report that the
// program has ended (code 32, never answered). STATUS stands for the exit status (0 to 15, so that
// the code keeps its size).
const char kHostExit[] = R"(m10:    ldc 11
        ldc 0x80004900
        stnl 6
        ldc STATUS
        ldc 0x80004900
        stnl 8
        ldc 1
        ldc 0x80004900
        stnl 5
        ldc 0x80004900
        opr 10000
exited: ldc 0x80004900
        ldnl 5
        eqc 0
        cj exited
        ldc 32
        ldc 0x80004900
        stnl 6
        ldc 1
        ldc 0x80004900
        stnl 5
        ldc 0x80004900
        opr 10000
ended:  j ended)";

// Eight digits are padded with zeros, so 0x800 becomes "0x00000800"; with the prefix and the NUL
// that takes 11 of the 16 characters.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// A blank goes before each byte except the first, which is recognised by the text still being
// empty: {1, 0xab} gives "01 ab". No bytes give an empty string.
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

// The debug records of loop.c. Each function has its own scope (no workspace adjustment: its first
// instruction runs on the caller's call workspace) and a body scope behind its `ajw`, whose
// adjustment leads back to the call workspace; the locals live in the body.
std::string DebugRecords(const Program &p) {
    // The running number of the records. Each record, Endseg included, must take exactly one
    // number, because a Codemark refers to its LineMark by number.
    int n = 0;
    std::ostringstream r;
    // Code positions are written relative to kCodeBase, so main, the first label, is 0. An unknown
    // label makes at() throw.
    auto offset = [&](const char *label) { return Hex(p.labels.at(label) - kCodeBase); };
    auto line = [&](int number, const char *label) {
        // Kept before n moves on, so that the Codemark can name the LineMark just written: main's
        // entry gives "LineMark 7 3" and then "Codemark 8 7 0x00000000".
        int mark = n;
        r << "LineMark " << n++ << " " << number << "\n";
        r << "Codemark " << n++ << " " << mark << " " << offset(label) << "\n";
    };
    r << "DEBUG_RECORDS\nVersion " << n++ << " 6\n";
    r << "Filename " << n++ << " \"loop.c\"\n";
    // A variable outside a procedure takes the line of the line mark that follows it.
    r << "Variable " << n++ << " 4 1 0 " << Hex(kDataBase - kCodeBase) << " \"g\"\n";
    r << "LineMark " << n++ << " 1\n";
    // Opens a function and its outer scope but closes neither; the caller writes the matching
    // Endseg records. The name serves both as the assembly label and as the name shown in the
    // records, so the two must be equal.
    auto function = [&](int number, const char *name, int kind, int workspace) {
        // The entry's line mark inside the procedure's scope, so that its code lies in the function.
        r << "LineMark " << n++ << " " << number << "\n";
        r << "Procedure " << n++ << " " << kind << " " << offset(name) << " " << workspace << " 0 \"" << name
          << "\"\n";
        r << "WorkSpace " << n++ << " 1 0 0\n";
        line(number, name);
    };
    function(3, "main", 1, 24);
    // The 2 matches main's `ajw -2`. Slots count in words from the call workspace: i, stored with
    // `stl 0`, is at -2 and k, stored with `stl 1`, at -1.
    r << "WorkSpace " << n++ << " 8 2 0\n";
    r << "Variable " << n++ << " 4 2 0 -2 \"i\"\n";
    r << "Variable " << n++ << " 4 2 0 -1 \"k\"\n";
    line(5, "m5");
    line(6, "m6");
    line(7, "m7");
    line(8, "m8");
    line(9, "m9");
    line(10, "m10");
    r << "Endseg " << n++ << "\n";
    r << "Endseg " << n++ << "\n";
    function(13, "f", 0, 20);
    // One word for `ajw -1`, which puts t, local 0, at -1.
    r << "WorkSpace " << n++ << " 8 1 0\n";
    r << "Variable " << n++ << " 4 2 0 -1 \"t\"\n";
    line(15, "f15");
    line(16, "f16");
    r << "Endseg " << n++ << "\n";
    line(17, "f17");
    r << "Endseg " << n++ << "\n";
    r << "END_RECORDS\n";
    return r.str();
}

std::string DebugDescription(const Program &p) {
    const std::uint32_t codeSize = static_cast<std::uint32_t>(p.code.size());
    std::ostringstream d;
    // Two modules are nested here: the outer one holds the tables, the inner one the records. The
    // module map's row points to the inner one through @loop, which MARK loop defines. That row
    // ends with the offset of the last code byte, hence the size less one.
    d << "DEBUG_FILE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\n"
      << "HEADER_SECTION \"header\" " << Hex(kCodeBase) << "\n"
      << "RAW_DEBUG \"debug\" <>\nPATCH_BYTES \"patch\" <00 00 00 00>\n"
      << "SECTION_TABLE \"sections\"\n"
      << "ROW 0 \".text\" " << Hex(kCodeBase) << " " << Hex(codeSize) << " 6\n"
      << "ROW 1 \".data\" " << Hex(kDataBase) << " 0x4 3\n"
      << "END_TABLE\nSYMBOL_TABLE \"symbols\"\n"
      << "ROW 0x100 \"main\" 0 1 \"\" 0 " << Hex(p.labels.at("main") - kCodeBase) << "\n"
      << "ROW 0x100 \"f\" 0 2 \"\" 0 " << Hex(p.labels.at("f") - kCodeBase) << "\n"
      << "ROW 0x200 \"g\" 0 3 \"\" 1 0\n"
      << "END_TABLE\nMODULE_MAP \"modules\"\n"
      << "ROW \"loop.zob\" \"/src\" \"loop.c\" \"\" \"qp44cc -c -g loop.c\" \"/src\" @loop -1 0 0 0 "
      << Hex(codeSize - 1) << "\n"
      << "END_TABLE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"loop.zob\"\nMARK loop\n"
      << DebugRecords(p) << "END_MODULE\nEND_MODULE\n";
    return d.str();
}

std::string LinkedUnitDescription(const Program &p) {
    // Sixteen bytes: eight zeros, then the region's base and its size. The base is kCodeBase, and
    // 0x80004000 + 0x4000 gives kRegionTop, so these three constants have to change together.
    std::vector<unsigned char> region(8, 0);
    for (std::uint32_t word : {kCodeBase, kRegionSize})
        for (unsigned char byte : Word(word))
            region.push_back(byte);
    std::ostringstream d;
    // Unlike the debug records, main is defined here by its full address. The four zero bytes of
    // .data are g's initial value; they are not taken from the assembled image, so a change to g's
    // `.word` must be repeated here.
    d << "LINKED_UNIT\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\nVERSION \"qp44link\" \"loop\"\n"
      << "SYMBOL 0x82 \"origin\"\n"
      << "SECTION 2 0 \"region\" " << Hex(kRegionTop) << " :region\nSET_LOAD_POINT $region\n"
      << "LOAD_TEXT <" << HexBytes(region) << ">\n"
      << "DEFINE_SYMBOL 0 " << Hex(p.labels.at("main")) << "\nDEFINE_MAIN 0\n"
      << "SECTION 6 0 \".text\" " << Hex(kCodeBase) << " :code\nSET_LOAD_POINT $code\n"
      << "LOAD_TEXT <" << HexBytes(p.code) << ">\n"
      << "SECTION 3 0 \".data\" " << Hex(kDataBase) << " :data\nSET_LOAD_POINT $data\n"
      << "LOAD_TEXT <00 00 00 00>\nEND_MODULE\n";
    return d.str();
}

} // namespace

Program Build(Ending ending, int exitStatus) {
    std::string source = kSource;
    if (ending == Ending::kHostExit) {
        // Checked only for the host exit; the simulator's ending ignores the status.
        if (exitStatus < 0 || exitStatus > 15)
            throw std::runtime_error("exit status " + std::to_string(exitStatus) + " is not 0 to 15");
        std::string hostExit = kHostExit;
        hostExit.replace(hostExit.find("STATUS"), 6, std::to_string(exitStatus));
        const std::string exitEscape = "m10:    opr 5015";
        source.replace(source.find(exitEscape), exitEscape.size(), hostExit);
    }
    qasm::Result assembled = qasm::Assemble(source);
    if (!assembled.ok)
        throw std::runtime_error("loop.s: " + assembled.error);
    Program p;
    p.labels = assembled.image.symbols;
    // Stops at fend, which leaves out g's word at kDataBase. Only the bytes are kept, so they have
    // to arrive in ascending address order for an index into code to equal the offset from
    // kCodeBase.
    for (const auto &[address, byte] : assembled.image.bytes)
        if (address >= kCodeBase && address < p.labels.at("fend"))
            p.code.push_back(byte);
    // An address without a byte would shift all later code down against its labels; the count then
    // falls short of fend - kCodeBase.
    if (p.code.size() != p.labels.at("fend") - kCodeBase)
        throw std::runtime_error("loop.s: the code has a gap");
    p.debugDescription = DebugDescription(p);
    p.linkedUnitDescription = LinkedUnitDescription(p);
    zobjgen::Generator generator;
    p.debugFile = generator.Render(p.debugDescription);
    p.linkedUnit = generator.Render(p.linkedUnitDescription);
    return p;
}

} // namespace loopprog
