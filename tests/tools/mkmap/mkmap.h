// mkmap: writes linker map files for the tests, the fuzz corpus and the benchmarks, from a
// description of the linked unit: its segments, sections and regions, symbols and their file
// references, with options that place the "Name" column last or damage the file in known ways.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mkmap {

struct Segment {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::string type = "CODE";
};

struct Section {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::string type = "CODE";
    std::string segment;
    std::optional<std::string> sb = "-";
};

struct Reference {
    std::string source;
    std::optional<std::string> module;
};

struct Symbol {
    std::string name;
    std::uint32_t address = 0;
    std::string type = "FUNC";
    std::string section;
    std::string source = "main.c";
    std::string module = "main.zo";
    // No references: the reference map has "<No References>" for it.
    std::vector<Reference> references;
};

// Known ways to damage a map file.
enum class Damage {
    SegmentNameWithBlank, // a segment line of five words
    BlanksOnlyLine,       // a data line of blanks only in the segment map
    NameInSymbol,         // a symbol whose name contains "Name", read as a column header
    OperatorNew,          // a symbol line of seven words, named "operator new"
    EarlyReference,       // a reference continuation line before any symbol line
    NoOutputFile,         // every heading but "MAP OUTPUT FILE"
    LongLine,             // a symbol whose name makes its line 5,000 characters long
    WideNumbers,          // lines whose numbers do not fit: a start of 76 bits, a size of -5, a section
                          // of "0xZZZZ abc", a symbol at a 20-digit address
    NameInNames,          // "helper" named getName, a symbol _ZN4Node7getNameEv and a source Names.c:
                          // symbol lines that hold "Name" but are no column headers
    OutOfOrder,           // "main" listed after "helper" in the symbol map
    OperatorLess,         // a symbol named "operator<" (no '>' on its line), without references
    PastSection,          // a symbol at the end of section rodata, where no section lies
    FarSymbols,           // a segment of 2 GiB below the others holding one symbol at its start
};

struct Description {
    std::string unit = "example.lku";
    std::vector<Segment> segments;
    std::vector<Section> sections;
    std::vector<Symbol> symbols;
    bool nameLast = false;       // "Name" as the last column of the symbol and reference maps
    bool ignoredSections = true; // the three passed-over sections, with lines of their own
    bool padAddresses = true;    // addresses in eight digits ("0x000000f0"); else without leading zeros
    std::vector<Damage> damages;
};

// Two segments, four sections and regions, five symbols, one of them without references.
Description Example();
// N symbols spread over M sections of one segment.
Description Scaled(int symbols, int sections);
// Three segments listed out of address order, with addresses written without leading zeros, so that
// their texts order otherwise than their numbers ("0xf0" after "0x100", "0x2000" after "0x10000").
Description Unpadded();
// N segments of 16 bytes listed in a scattered order, each with one section and one symbol.
Description Scattered(int segments);
// Two static functions named "init" of two sources, one in the text section, one in the data, each
// with its own references, between symbols of names of their own.
Description SameNames();
// 1-byte segments at the very ends of the 32-bit space: at 0, 0x10, 0xfffffff0 and 0xfffffffe.
Description SpaceEnds();
// A segment of 4096 bytes at 0xfffff000 (ending at 0x100000000) whose sections are listed tail
// first, and one low segment.
Description TopSegment();

// The map file's text.
std::string Write(const Description &description);

} // namespace mkmap
