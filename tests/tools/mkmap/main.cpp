// mkmap [-scale SYMBOLS SECTIONS | -unpadded | -scattered SEGMENTS | -same-names | -space-ends |
//        -top-segment] [-name-last] [-no-ignored] [-damage KIND]... OUTPUT
// Writes a linker map file: the example map, a scaled one, one with addresses written without
// leading zeros, or one of segments listed out of order; optionally damaged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/tools/mkmap/mkmap.h"

namespace {

// Returns the exit status itself, so callers can write return Usage(). A bad command line thus
// ends with 2, and an output that cannot be written ends with 1.
int Usage() {
    std::fprintf(
        stderr, "usage: mkmap [-scale SYMBOLS SECTIONS | -unpadded | -scattered SEGMENTS | -same-names | "
                "-space-ends | -top-segment] [-name-last] [-no-ignored] [-damage KIND]... OUTPUT\n"
                "kinds: segment-blank blank-line name-symbol operator-new early-reference no-output "
                "long-line wide-numbers name-in-names out-of-order operator-less past-section far-symbols\n");
    return 2;
}

// Matches the whole word, case included, and leaves damage untouched when it returns false. A new
// kind needs a row in this table as well as its word in the usage text.
bool ParseDamage(const char *word, mkmap::Damage &damage) {
    static const struct {
        const char *name;
        mkmap::Damage damage;
    } kinds[] = {{"segment-blank", mkmap::Damage::SegmentNameWithBlank},
                 {"blank-line", mkmap::Damage::BlanksOnlyLine},
                 {"name-symbol", mkmap::Damage::NameInSymbol},
                 {"operator-new", mkmap::Damage::OperatorNew},
                 {"early-reference", mkmap::Damage::EarlyReference},
                 {"no-output", mkmap::Damage::NoOutputFile},
                 {"long-line", mkmap::Damage::LongLine},
                 {"wide-numbers", mkmap::Damage::WideNumbers},
                 {"name-in-names", mkmap::Damage::NameInNames},
                 {"out-of-order", mkmap::Damage::OutOfOrder},
                 {"operator-less", mkmap::Damage::OperatorLess},
                 {"past-section", mkmap::Damage::PastSection},
                 {"far-symbols", mkmap::Damage::FarSymbols}};
    for (const auto &kind : kinds)
        if (std::strcmp(word, kind.name) == 0) {
            damage = kind.damage;
            return true;
        }
    return false;
}

} // namespace

// Words are handled from left to right, and a later map option replaces the whole description of
// an earlier one. The modifiers are therefore held aside and applied after the loop, so
// "-name-last -unpadded" means the same as "-unpadded -name-last".
int main(int argc, char **argv) {
    mkmap::Description description = mkmap::Example();
    bool nameLast = false, noIgnored = false;
    std::vector<mkmap::Damage> damages;
    const char *output = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // The bound makes sure both numbers exist; without them the word falls through to the
        // usage message. In "-scale 10 out", out is taken as the section count, atoi makes it 0,
        // and the run ends in usage for want of an output.
        if (word == "-scale" && i + 2 < argc) {
            description = mkmap::Scaled(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
            i += 2;
        } else if (word == "-unpadded") {
            description = mkmap::Unpadded();
        } else if (word == "-scattered" && i + 1 < argc) {
            description = mkmap::Scattered(std::atoi(argv[++i]));
        } else if (word == "-same-names") {
            description = mkmap::SameNames();
        } else if (word == "-space-ends") {
            description = mkmap::SpaceEnds();
        } else if (word == "-top-segment") {
            description = mkmap::TopSegment();
        } else if (word == "-name-last") {
            nameLast = true;
        } else if (word == "-no-ignored") {
            noIgnored = true;
        } else if (word == "-damage" && i + 1 < argc) {
            mkmap::Damage damage;
            if (!ParseDamage(argv[++i], damage))
                return Usage();
            damages.push_back(damage);
        } else if (word[0] != '-' && !output) {
            // Points into argv because word is a copy that dies with this pass of the loop. A
            // second plain word fails the test above and gives the usage message.
            output = argv[i];
        } else {
            return Usage();
        }
    }
    if (!output)
        return Usage();
    description.nameLast = nameLast;
    if (noIgnored)
        description.ignoredSections = false;
    description.damages = damages;
    // Binary mode keeps the line ends as "\n" on Windows too.
    std::ofstream out(output, std::ios::binary);
    out << mkmap::Write(description);
    // A failed open leaves the stream in a failed state and the insertion then writes nothing, so
    // this test catches that case too.
    if (!out) {
        std::fprintf(stderr, "mkmap: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
