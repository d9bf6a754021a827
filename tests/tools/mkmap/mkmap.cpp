/*
 * Builds descriptions of linker maps and renders a description as the text of a map file. The
 * builder functions fill in segments, sections and symbols, the caller may then adjust flags and
 * damages, and Write produces the listing. Write works on its own copy in two stages: damages that
 * alter the lists come first, then the tables are written in a fixed order, with the remaining
 * damages put in where their text belongs. The functions share no state, but several damages look
 * for the names, positions and addresses that Example uses.
 */
#include "tests/tools/mkmap/mkmap.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace mkmap {

namespace {

// Padded, 0x100 becomes "0x00000100"; unpadded, "0x100". The longest result is ten characters and
// a terminator, which fits the buffer.
std::string Hex(std::uint32_t value, bool pad = true) {
    char text[16];
    std::snprintf(text, sizeof text, pad ? "0x%08x" : "0x%x", static_cast<unsigned>(value));
    return text;
}

// Asks just whether the kind is present, so a damage given twice acts once and the order of the
// list has no effect.
bool Has(const Description &d, Damage damage) {
    return std::find(d.damages.begin(), d.damages.end(), damage) != d.damages.end();
}

void Heading(std::string &out, const std::string &title) {
    out += "\n" + title + "\n" + std::string(title.size(), '=') + "\n\n";
}

// A row with the name first, or last when the description asks for it.
std::string Row(bool nameLast, const std::string &name, const std::vector<std::string> &rest) {
    // Columns are joined by two blanks and not aligned. The test for an empty line keeps a
    // separator from leading the row when the name goes last: name n with a and b gives "n  a  b"
    // or "a  b  n".
    std::string line;
    if (!nameLast)
        line = name;
    for (const std::string &word : rest)
        line += (line.empty() ? "" : "  ") + word;
    if (nameLast)
        line += (line.empty() ? "" : "  ") + name;
    return line + "\n";
}

} // namespace

// Write's damages depend on this content: main must be the first symbol for OutOfOrder,
// NameInNames looks for helper and message, and PastSection relies on where rodata ends. Change
// them together.
Description Example() {
    Description d;
    // Addresses of eight significant digits (the on-chip memory), so that the tree, which compares
    // address texts, sees them in numeric order next to the end addresses it writes itself.
    d.segments = {{"code", 0x80000000, 0x1000, "CODE"}, {"data", 0x80002000, 0x800, "DATA"}};
    d.sections = {{"text", 0x80000000, 0x400, "CODE", "code", "-"},
                  {"rodata", 0x80000400, 0x100, "CONST", "code", "-"},
                  {"bss", 0x80002000, 0x200, "DATA", "data", "sb0"},
                  {"stack", 0x80002400, 0x400, "DATA", "data", "-"}};
    // The reference lists cover the different forms: main has two references, counter has none,
    // and helper's reference names a library where its own module is util.zo.
    d.symbols = {{"main", 0x80000000, "FUNC", "text", "main.c", "main.zo", {{"main.c", "main.zo"}, {"start.s", "start.zo"}}},
                 {"helper", 0x80000100, "FUNC", "text", "util.c", "util.zo", {{"util.c", "libutil.lib"}}},
                 {"message", 0x80000400, "DATA", "rodata", "main.c", "main.zo", {{"main.c", "main.zo"}}},
                 {"counter", 0x80002000, "DATA", "bss", "main.c", "main.zo", {}},
                 {"buffer", 0x80002010, "DATA", "bss", "util.c", "util.zo", {{"util.c", "util.zo"}}}};
    return d;
}

// Spreads the symbols 16 bytes apart over equal, adjoining sections that together fill one
// segment. The total must fit in the 0x80000000 bytes above the base, since the 32-bit sums would
// wrap.
Description Scaled(int symbols, int sections) {
    Description d;
    sections = std::max(sections, 1);
    // Rounds up so that no symbol is left over: 10 symbols in 3 sections give 12 / 3 = 4 a
    // section. With no symbols this is 0, but then the loop that divides by it does not run.
    std::uint32_t perSection = static_cast<std::uint32_t>((symbols + sections - 1) / sections);
    // The minimum keeps sections from having size 0 when there are no symbols.
    std::uint32_t sectionSize = std::max<std::uint32_t>(perSection * 16, 16);
    const std::uint32_t base = 0x80000000;
    d.segments = {{"code", base, sectionSize * static_cast<std::uint32_t>(sections), "CODE"}};
    for (int s = 0; s < sections; ++s)
        d.sections.push_back({"sect" + std::to_string(s), base + sectionSize * static_cast<std::uint32_t>(s),
                              sectionSize, "CODE", "code", "-"});
    // With 10 symbols in 3 sections of 64 bytes, symbol 9 falls in section 2 at offset 1 * 16, so
    // its address is 0x80000000 + 128 + 16 = 0x80000090.
    for (int i = 0; i < symbols; ++i) {
        std::uint32_t s = static_cast<std::uint32_t>(i) / perSection;
        std::uint32_t address = base + s * sectionSize + (static_cast<std::uint32_t>(i) % perSection) * 16;
        d.symbols.push_back({"symbol_" + std::to_string(i), address, "FUNC", "sect" + std::to_string(s), "file.c",
                             "file.zo", {{"file.c", "file.zo"}}});
    }
    d.ignoredSections = false;
    return d;
}

// Without padding, the order of address texts differs from numeric order: "0x10000" sorts before
// "0x2000", and "0xf0" after "0x100". The symbol last sits on the final byte of segment low,
// 0xfff.
Description Unpadded() {
    Description d;
    d.segments = {
        {"high", 0x10000, 16, "DATA"}, {"low", 0x0, 0x1000, "CODE"}, {"mid", 0x2000, 0x100, "DATA"}};
    d.sections = {{"data", 0x10000, 16, "DATA", "high", "-"},
                  {"vectors", 0x0, 0x100, "CODE", "low", "-"},
                  {"text", 0x100, 0xf00, "CODE", "low", "-"},
                  {"bss", 0x2000, 0x100, "DATA", "mid", "-"}};
    d.symbols = {{"counter", 0x10000, "DATA", "data", "main.c", "main.zo", {{"main.c", "main.zo"}}},
                 {"reset", 0x0, "FUNC", "vectors", "start.s", "start.zo", {{"start.s", "start.zo"}}},
                 {"nmi", 0xf0, "FUNC", "vectors", "start.s", "start.zo", {{"start.s", "start.zo"}}},
                 {"main", 0x100, "FUNC", "text", "main.c", "main.zo", {{"main.c", "main.zo"}}},
                 {"helper", 0x200, "FUNC", "text", "util.c", "util.zo", {{"util.c", "util.zo"}}},
                 {"last", 0xfff, "FUNC", "text", "util.c", "util.zo", {{"util.c", "util.zo"}}},
                 {"buffer", 0x2010, "DATA", "bss", "main.c", "main.zo", {{"main.c", "main.zo"}}}};
    d.padAddresses = false;
    return d;
}

Description Scattered(int segments) {
    Description d;
    // Segment i goes to place i * step modulo n, a permutation when step and n share no factor.
    std::uint32_t n = static_cast<std::uint32_t>(std::max(segments, 1)), step = 7919;
    // 7919 is prime, so the step changes just when n is a multiple of it; n = 7919 takes 7920. For
    // n = 4 the step stays, and the places come out as 0, 3, 2, 1.
    while (std::gcd(n, step) != 1)
        ++step;
    for (std::uint32_t i = 0; i < n; ++i) {
        // The product needs 64 bits, as it passes 32 from i = 542363. A wrapped product could give
        // two segments the same place.
        std::uint32_t place = static_cast<std::uint32_t>((std::uint64_t{i} * step) % n);
        // Names carry the place, not the position in the listing, so segN starts at N * 16
        // wherever it is listed.
        std::string name = std::to_string(place);
        d.segments.push_back({"seg" + name, place * 16, 16, "CODE"});
        d.sections.push_back({"sect" + name, place * 16, 16, "CODE", "seg" + name, "-"});
        d.symbols.push_back({"symbol_" + name,
                             place * 16,
                             "FUNC",
                             "sect" + name,
                             "file.c",
                             "file.zo",
                             {{"file.c", "file.zo"}}});
    }
    d.ignoredSections = false;
    return d;
}

// init is both a function in text and a variable in bss. Rows of the reference map hold no
// address, so there the two differ just by source and module, a.c against v.c.
Description SameNames() {
    Description d;
    d.segments = {{"code", 0x80000000, 0x1000, "CODE"}, {"data", 0x80002000, 0x800, "DATA"}};
    d.sections = {{"text", 0x80000000, 0x400, "CODE", "code", "-"},
                  {"bss", 0x80002000, 0x200, "DATA", "data", "sb0"}};
    d.symbols = {{"main", 0x80000000, "FUNC", "text", "main.c", "main.zo", {{"main.c", "main.zo"}}},
                 {"init", 0x80000100, "FUNC", "text", "a.c", "a.zo", {{"a.c", "a.zo"}}},
                 {"helper", 0x80000300, "FUNC", "text", "a.c", "a.zo", {{"a.c", "a.zo"}}},
                 {"init", 0x80002000, "DATA", "bss", "v.c", "v.zo", {{"v.c", "v.zo"}, {"w.c", "w.zo"}}},
                 {"counter", 0x80002040, "DATA", "bss", "v.c", "v.zo", {}}};
    return d;
}

Description SpaceEnds() {
    Description d;
    // The last segment ends at 0xfffffffe + 1 = 0xffffffff, the highest end that 32 bits can hold;
    // one more byte would make the end wrap to 0.
    d.segments = {{"zero", 0x0, 1, "CODE"},
                  {"sixteen", 0x10, 1, "DATA"},
                  {"nearend", 0xfffffff0, 1, "DATA"},
                  {"last", 0xfffffffe, 1, "DATA"}};
    d.sections = {{"z", 0x0, 1, "CODE", "zero", "-"},
                  {"s", 0x10, 1, "DATA", "sixteen", "-"},
                  {"n", 0xfffffff0, 1, "DATA", "nearend", "-"},
                  {"l", 0xfffffffe, 1, "DATA", "last", "-"}};
    d.symbols = {{"reset", 0x0, "FUNC", "z", "start.s", "start.zo", {{"start.s", "start.zo"}}},
                 {"flag", 0xfffffffe, "DATA", "l", "main.c", "main.zo", {}}};
    d.ignoredSections = false;
    return d;
}

Description TopSegment() {
    Description d;
    // Segment top ends exactly at 2^32, so its end computed in 32 bits is 0. Its sections leave
    // gaps at 0xfffff000 and 0xfffff800, each 0x400 bytes long.
    d.segments = {{"top", 0xfffff000, 4096, "DATA"}, {"low", 0x80000000, 0x100, "CODE"}};
    // The sections listed tail first, then the middle one.
    d.sections = {{"tail", 0xfffffc00, 0x400, "DATA", "top", "-"},
                  {"middle", 0xfffff400, 0x400, "DATA", "top", "-"},
                  {"text", 0x80000000, 0x100, "CODE", "low", "-"}};
    d.symbols = {{"stack_top", 0xfffffffc, "DATA", "tail", "start.s", "start.zo", {{"start.s", "start.zo"}}},
                 {"main", 0x80000000, "FUNC", "text", "main.c", "main.zo", {{"main.c", "main.zo"}}}};
    d.ignoredSections = false;
    return d;
}

std::string Write(const Description &description) {
    Description d = description;
    // The far segment covers everything below 0x80000000 and so ends where Example's code begins.
    // As farstart becomes the first symbol, OutOfOrder has no effect when combined with this
    // damage.
    if (Has(d, Damage::FarSymbols)) {
        d.segments.insert(d.segments.begin(), {"far", 0x0, 0x80000000u, "DATA"});
        d.sections.insert(d.sections.begin(), {"farsect", 0x0, 0x80000000u, "DATA", "far", "-"});
        d.symbols.insert(d.symbols.begin(),
                         {"farstart", 0x0, "DATA", "farsect", "far.c", "far.zo", {{"far.c", "far.zo"}}});
    }
    for (Symbol &s : d.symbols) {
        if (Has(d, Damage::NameInNames) && s.name == "helper")
            s.name = "getName";
        if (Has(d, Damage::NameInNames) && s.name == "message") {
            s.source = "Names.c";
            s.references = {{"Names.c", "Names.zo"}};
        }
    }
    // Needs at least two symbols already in the list, or the insert position lies past the end. In
    // Example the new symbol lands between 0x80000100 and 0x80000400, so address order holds, and
    // its mangled name contains the renamed getName.
    if (Has(d, Damage::NameInNames))
        d.symbols.insert(d.symbols.begin() + 2, {"_ZN4Node7getNameEv",
                                                 0x80000200,
                                                 "FUNC",
                                                 "text",
                                                 "node.cpp",
                                                 "node.zo",
                                                 {{"node.cpp", "node.zo"}}});
    if (Has(d, Damage::OutOfOrder) && d.symbols.size() >= 2 && d.symbols[0].name == "main")
        std::swap(d.symbols[0], d.symbols[1]);
    if (Has(d, Damage::OperatorLess))
        d.symbols.push_back({"operator<", 0x80000380, "FUNC", "text", "less.cpp", "less.zo", {}});
    // rodata covers 0x80000400 to 0x800004ff, so this address is the first byte after the section
    // the symbol claims.
    if (Has(d, Damage::PastSection))
        d.symbols.push_back(
            {"pastend", 0x80000500, "DATA", "rodata", "main.c", "main.zo", {{"main.c", "main.zo"}}});
    std::string out = "Linker map listing\n";
    if (!Has(d, Damage::NoOutputFile)) {
        Heading(out, "MAP OUTPUT FILE");
        out += "Output file: " + d.unit + "\n";
    }

    Heading(out, "Segment Map");
    out += "Name        Start       Size        Type\n----        -----       ----        ----\n";
    if (Has(d, Damage::BlanksOnlyLine))
        out += "      \n";
    for (const Segment &s : d.segments)
        out += s.name + "  " + Hex(s.start, d.padAddresses) + "  " + std::to_string(s.size) + "  " + s.type +
               "\n";
    // Written as raw text because a 32-bit start cannot hold the value: 19 hex digits take more
    // than 64 bits.
    if (Has(d, Damage::WideNumbers))
        out += "wide  0x123456789ABCDEF0123  16  DATA\nnegative  0x90000000  -5  DATA\n";
    // Split at blanks, this row has five words where the others have four.
    if (Has(d, Damage::SegmentNameWithBlank))
        out += "bad seg  0x80009000  16  DATA\n";

    if (d.ignoredSections) {
        Heading(out, "Module Contribution Map");
        out += "Module      Section     Size\n------      -------     ----\nmain.zo  text  1 2 3 4 5 6 7 8\n";
    }

    Heading(out, "Section/Region Map");
    out += "Name        Start       Size        Type        Segment     SB\n";
    out += "----        -----       ----        ----        -------     --\n";
    for (const Section &s : d.sections) {
        out += s.name + "  " + Hex(s.start, d.padAddresses) + "  " + std::to_string(s.size) + "  " + s.type +
               "  " + s.segment;
        // A section without an sb value ends its row after the segment, one column short. That
        // differs from "-", which is written like other text.
        out += s.sb ? "  " + *s.sb + "\n" : "\n";
    }
    if (Has(d, Damage::WideNumbers))
        out += "lettered  0xZZZZ  abc  CODE  code  -\n";

    if (d.ignoredSections) {
        Heading(out, "Onstartup Section Map");
        out += "a b c d e f g h i j\n";
        Heading(out, "Onshutdown Section Map");
        out += "a\n";
    }

    Heading(out, "Symbol Map");
    out += d.nameLast ? "Address     Type  Section  Source  Module  Name\n" : "Name  Address  Type  Section  Source  Module\n";
    out += "-------     ----  -------  ------  ------  ----\n";
    // Symbols added to this copy appear in both the symbol map and the reference map. The rows for
    // WideNumbers and OperatorNew go straight into the text, so the reference map lacks them.
    std::vector<Symbol> symbols = d.symbols;
    if (Has(d, Damage::NameInSymbol))
        symbols.push_back({"FileName", 0x80000200, "FUNC", "text", "main.c", "main.zo", {}});
    // The other columns add 41 characters, making a row of 4991 before the line end; in the
    // reference map it is 4967.
    if (Has(d, Damage::LongLine))
        symbols.push_back({std::string(4950, 'x'), 0x80000300, "FUNC", "text", "main.c", "main.zo", {}});
    for (const Symbol &s : symbols)
        out +=
            Row(d.nameLast, s.name, {Hex(s.address, d.padAddresses), s.type, s.section, s.source, s.module});
    if (Has(d, Damage::WideNumbers))
        out += Row(d.nameLast, "far", {"12345678901234567890", "FUNC", "text", "far.c", "far.zo"});
    if (Has(d, Damage::OperatorNew))
        out += Row(d.nameLast, "operator new", {Hex(0x80000380), "FUNC", "text", "new.cpp", "new.zo"});

    Heading(out, "Symbol File Reference Map");
    out += d.nameLast ? "Source      Module      Name\n" : "Name        Source      Module\n";
    out += "------      ------      ----\n";
    // Has the form of a continuation row, but comes before any symbol it could belong to.
    if (Has(d, Damage::EarlyReference))
        out += "early.c  early.zo\n";
    for (const Symbol &s : symbols) {
        if (s.references.empty()) {
            // The name comes first here even when nameLast is set.
            out += s.name + "  <No References>\n";
            continue;
        }
        const Reference &first = s.references.front();
        // A missing module is written as "-" to keep three columns; with two, the row would look
        // like a continuation row of source and module.
        out += Row(d.nameLast, s.name, {first.source, first.module.value_or("-")});
        // Further references leave out the name and belong to the symbol above: init in SameNames
        // gives "init  v.c  v.zo", then "w.c  w.zo". Without a module the row is the source alone.
        for (std::size_t i = 1; i < s.references.size(); ++i) {
            const Reference &r = s.references[i];
            out += r.source + (r.module ? "  " + *r.module : std::string()) + "\n";
        }
    }
    return out;
}

} // namespace mkmap
