// The statistics definition files (read, dumped, and the default one written from the memory
// map) and the statistics report.
#include "simulator/statistics.h"

#include "simulator/simulator.h"
#include "support/base/userfile.h"
#include "support/base/replacefile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace {

// Reads a whole line; only the first 127 characters count. False at the end of the file.
bool ReadLine(std::FILE *f, std::string *line) {
    line->clear();
    int c;
    // Tells an empty line from the end of the file: a lone newline returns true with empty text,
    // and a last line without a newline is still delivered.
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // Characters past the limit are read and dropped, so the next call starts on the next
        // line. The limit also means that a word of the line fits the 128-byte buffers in
        // ReadDefinitions.
        if (line->size() < 127)
            *line += static_cast<char>(c);
    }
    return any;
}

// An attribute that is neither RAM nor ROM is written as DEVICE.
const char *AttributeText(int attribute) { return attribute == kAttrRam ? "RAM" : attribute == kAttrRom ? "ROM" : "DEVICE"; }

// A count of cycles (or a bus width or page parameter) as a line of a definition file gives it: a
// whole number from 0 to 2^31 - 1. Nothing else fits the counters and sums the report is made of.
std::optional<int> CycleCount(const char *text) {
    char *end = nullptr;
    // strtoll sets errno only on failure and does not clear it, so an old ERANGE would make a good
    // number look out of range.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be the number: "4x", an empty text, "-1" and 2147483648 are all refused.
    // Blanks after the number are refused too, so callers pass a trimmed word.
    if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// Whether a cycle expression written over several words (its blanks normalised) reads as one:
// operands and operators in turn (an operator may lead), ending with an operand.
bool WellFormedExpression(const std::string &normalised) {
    // wantOperand says what may come next, and first allows an operator at the start. In "n - 4 +
    // 3" the flag flips with each word and ends false, so the text is accepted. "n 4" fails at its
    // second operand, and "4 +" fails at the end because an operand is still wanted.
    bool wantOperand = true, first = true;
    std::size_t from = 0;
    while (from < normalised.size()) {
        std::size_t to = normalised.find(' ', from);
        if (to == std::string::npos)
            to = normalised.size();
        const std::string_view t(normalised.data() + from, to - from);
        from = to + 1;
        // Words are judged whole: an operator is a single character, and an operand is one of the
        // listed letters or all digits. A glued "n-4" beside other words is therefore refused.
        const bool isOperator = t.size() == 1 && std::strchr("&*+-/<>|", t[0]);
        const bool isOperand =
            (t.size() == 1 && std::strchr("ABCSWInL", t[0])) ||
            (!t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }));
        if (isOperator && (!wantOperand || first)) {
            wantOperand = true;
        } else if (isOperand && wantOperand) {
            wantOperand = false;
        } else {
            return false;
        }
        first = false;
    }
    return !wantOperand;
}

} // namespace

// Turns the memory map into a list of address ranges with their access costs, from which
// WriteSegmentFile makes its formats. A segment's own cycle model is used when it has one;
// otherwise the costs depend on the processor and on whether the segment lies in internal memory.
// One segment can give two entries.
std::vector<CycleStatistics::SegmentEntry> CycleStatistics::SegmentEntries(Simulator &sim) {
    const bool c1 = sim.ProcessorType == 4;
    // The top is the first address past internal memory. Seen as a signed number, 0x80000000 is
    // the lowest address, so comparisons with it run upwards from there.
    const std::int32_t top = static_cast<std::int32_t>(sim.memoryConfig.internalMemoryTop);
    std::vector<SegmentEntry> entries;
    auto entry = [&](const std::string &name, std::uint32_t base, std::uint32_t size, int attribute, int cycles,
                     int pipelined, int pageWords) {
        entries.push_back({name, base, size, attribute, cycles, pipelined, 32, pageWords, cycles, cycles});
    };
    std::vector<const SimSegment *> list;
    for (const auto &s : sim.segments.List())
        list.push_back(s.get());
    // Address order is required by the definition file: a line there gives only the end of its
    // range, and the reader starts each range where the one before it ended. The pointers are
    // sorted, so the simulator's own list keeps its order.
    std::sort(list.begin(), list.end(), [](const SimSegment *a, const SimSegment *b) { return a->First() < b->First(); });
    const int internalCycles = c1 ? 1 : 2;
    // A page size of 0 means no page mode. Processor type 4 thus gets ranges of type "other"
    // outside internal memory, and the other processors get "pmdram" with pages of 128 words.
    const int externalPipelined = c1 ? 4 : 2, externalPage = c1 ? 0 : 128;
    for (const SimSegment *s : list) {
        const MemoryBinding *b = sim.BindingOfSegment(*s);
        // A segment with no binding of its own takes the one that serves program reads at its base
        // address, if there is one.
        if (!b)
            b = sim.FindBinding(s->base, kProgramRead);
        if (b && (b->flags & MemoryBinding::kCycleModel)) {
            // The statement's cycle model; unset cycles as for a segment without one.
            const int cycles = b->cycles >= 0 ? b->cycles : s->Last() < top ? internalCycles : 4;
            // A negative value means that the figure was not given. With 6 cycles and no
            // pipelined, read or write figure, all three become 6, so a burst gains nothing.
            const int pipelined = b->pipe >= 0 ? b->pipe : cycles;
            entries.push_back({s->name, s->base, s->size, s->attribute, cycles, pipelined, b->busWidth, b->pageWords,
                               b->read >= 0 ? b->read : cycles, b->write >= 0 ? b->write : cycles});
            // A segment with its own model is not split at the top of internal memory, since its
            // figures hold for the whole of it.
            continue;
        }
        if (s->Last() < top) {
            entry(s->name, s->base, s->size, s->attribute, internalCycles, 1, 0);
        } else if (s->First() < top) {
            // The segment crosses the top, so it is split there. One from 0x80000000 with size
            // 0x3000 and a top of 0x80002000 gives an internal part of 0x2000 bytes and an
            // external part of 0x1000 bytes starting at the top.
            const std::uint32_t inside = static_cast<std::uint32_t>(top - s->First());
            entry(s->name + "_internal", s->base, inside, s->attribute, internalCycles, 1, 0);
            entry(s->name + "_external", s->base + inside, s->size - inside, s->attribute, 4, externalPipelined,
                  externalPage);
        } else {
            entry(s->name, s->base, s->size, s->attribute, 4, externalPipelined, externalPage);
        }
    }
    return entries;
}

// Writes the same segment entries in one of three formats. Failed writes are not reported from
// here, so a caller that cares must test the stream afterwards.
void CycleStatistics::WriteSegmentFile(Simulator &sim, std::FILE *f, SegmentFileKind kind) {
    const std::vector<SegmentEntry> entries = SegmentEntries(sim);
    switch (kind) {
    case SegmentFileKind::kStatsDefinition:
        std::fputs("#qp44sim default cycle stats input file, file format:\n#memory segment_name base_addr length type\n"
                   "#addressCycles\taddress\t\ttype\tcycles\tpipe\tbus\tpm1\tpm2\n",
                   f);
        for (const SegmentEntry &e : entries) {
            // The segment line starts with a hash, so ReadDefinitions skips it; it tells a reader
            // of the file which segment the next line stands for.
            std::fprintf(f, "#\n#memory %s 0x%x 0x%x %s\n", e.name.c_str(), static_cast<unsigned>(e.base),
                         static_cast<unsigned>(e.size), AttributeText(e.attribute));
            // The address is that of the last byte: base 0x80000000 with size 0x2000 is written as
            // #80001fff. A gap between two segments falls to the later one when the file is read
            // back. For page mode the last column repeats the pipelined cycles as the cost of a
            // hit in the page.
            std::fprintf(f, "addressCycles\t#%x\t%s\t%d\t%d\t%d\t%d\t%d\n", static_cast<unsigned>(e.base + e.size - 1),
                         e.pageWords != 0 ? "pmdram" : "other", e.cycles, e.pipelined, e.busWidth, e.pageWords,
                         e.pageWords != 0 ? e.pipelined : 0);
        }
        break;
    case SegmentFileKind::kSeamlessMap:
        std::fputs("map memory range ${cpu_name} illegal 0x0 0xffffffff\n", f);
        for (const SegmentEntry &e : entries) {
            const unsigned first = static_cast<unsigned>(e.base), last = static_cast<unsigned>(e.base + e.size - 1);
            // Wait states are the cycles beyond the first, so an access of 4 cycles is written as
            // 3.
            std::fprintf(f, "map memory range ${cpu_name} hwsw 0x%x 0x%x -label %s -read_wait %d -write_wait %d\n", first,
                         last, e.name.c_str(), e.read - 1, e.write - 1);
            std::fprintf(f, "optimize memory on ${cpu_name} 0x%x 0x%x\n", first, last);
        }
        break;
    case SegmentFileKind::kSeamlessCommands:
        std::fputs("##qp44sim Seamless command procedure to use cve.dll\nproc cve_dll {\n"
                   "\tsimdll -file cve.dll -init cve_init -close cve_close\t\\\n"
                   "\t\t -sig cve_signal -siglevel 10 -poll_all -alu\n\n",
                   f);
        for (const SegmentEntry &e : entries) {
            std::fprintf(f, "\tmemory %s 0x%x 0x%x %s\n", e.name.c_str(), static_cast<unsigned>(e.base),
                         static_cast<unsigned>(e.size), "DEVICE");
            std::fprintf(f, "\tsimmem %s -read %d -write %d -mem cve_mem\n\n", e.name.c_str(), e.read, e.write);
        }
        std::fputs("}\n", f);
        break;
    }
}

// Reads a definition file over the defaults already in place. Range lines are collected in a local
// list that replaces ranges_ at the very end, so a refused file leaves the earlier ranges alone.
// Instruction lines change costs_ at once, so those read before an error stay changed. A file
// without a single range line is an error.
void CycleStatistics::ReadDefinitions(Simulator &sim, std::FILE *f, const std::string &name) {
    bool anyRange = false;
    std::vector<MemoryRange> ranges;
    std::string line;
    int lineNumber = 0;
    // Reports the value and marks the definitions as refused, but does not leave ReadDefinitions:
    // SimFatal may return, so each caller must return after it.
    auto refuse = [&](const char *what, const char *value) {
        sim.SimFatal("cycle stat file %s line %d: %s %s is not a cycle count from 0 to %d\n", name.c_str(), lineNumber,
                     what, value, INT32_MAX);
        refused_ = true;
    };
    while (ReadLine(f, &line)) {
        ++lineNumber;
        char word[128] = "";
        if (std::sscanf(line.c_str(), "%127s", word) != 1 || word[0] == '#')
            continue;
        if (std::strcmp(word, "addressCycles") == 0) {
            // sscanf leaves the fields it does not reach untouched, so these texts are the
            // defaults for a short line. "addressCycles #80001fff other 3" means 3 cycles, 1
            // pipelined cycle, a 32-bit bus and no parameters.
            char address[128] = "", type[128] = "", numbers[5][128] = {"2", "1", "32", "0", "0"};
            std::sscanf(line.c_str(), "%*s %127s %127s %127s %127s %127s %127s %127s", address, type, numbers[0],
                        numbers[1], numbers[2], numbers[3], numbers[4]);
            int values[5] = {};
            static const char *const kFields[5] = {"cycles", "pipelined cycles", "bus width", "parameter",
                                                   "parameter"};
            for (int i = 0; i < 5; ++i) {
                // The fields are scanned as text and converted here because a %d would read "4x"
                // as 4 without complaint.
                std::optional<int> value = CycleCount(numbers[i]);
                if (!value) {
                    refuse(kFields[i], numbers[i]);
                    return;
                }
                values[i] = *value;
            }
            const int cycles = values[0], pipelined = values[1], bus = values[2], param1 = values[3],
                      param2 = values[4];
            MemoryRange r;
            // A range starts one above the end of the previous line's, so the order of the lines
            // carries meaning: after a line for #80001fff the next range begins at 0x80002000.
            r.low = ranges.empty() ? 0x80000000u : ranges.back().high + 1;
            r.high = ParseSettingNumber(address);
            r.type = std::string(type).substr(0, 15);
            r.cycles = cycles;
            r.pipelined = pipelined;
            r.busWidth = bus;
            // The two parameters have a meaning for page-mode memory only. For other types they
            // must still be valid numbers but are not stored.
            if (r.type == "pmdram") {
                r.pmdram = true;
                r.pageWords = param1;
                r.pageHitCycles = param2;
            }
            ranges.push_back(r);
            anyRange = true;
            continue;
        }
        // "<instruction> ... Cycles = <expr> ... Flush = <expr>"
        const std::string instruction = std::string(word).substr(0, 20);
        // The word after the key; the cycles take every word up to the flush (or the line's end),
        // so that an expression written with blanks ("n - 4 + 3") is read whole.
        auto field = [&](const char *key) -> std::string {
            // The key must appear with its blanks exactly as written, the form WriteDefinitions
            // prints. A line without it gives an empty field, which the code below takes as no
            // change.
            const std::size_t at = line.find(key);
            if (at == std::string::npos)
                return {};
            const std::size_t from = at + std::strlen(key);
            std::string text;
            if (key[0] == 'C') {
                // Cutting at the flush key keeps it out of the expression: from "Cycles = 2 + n
                // Flush = 1" the cycles are "2 + n" and the flush is "1".
                const std::size_t flush = line.find("Flush = ", from);
                text = line.substr(from, flush == std::string::npos ? std::string::npos : flush - from);
            } else {
                text = line.substr(from);
                text = text.substr(0, text.find_first_of(" \t\r\v\f"));
            }
            // The carriage return is among the characters trimmed, so a file with CR LF line ends
            // reads the same.
            const std::size_t first = text.find_first_not_of(" \t\r\v\f");
            if (first == std::string::npos)
                return {};
            const std::size_t last = text.find_last_not_of(" \t\r\v\f");
            return text.substr(first, last - first + 1);
        };
        // A plain number of cycles must be one a count can have; an expression is worked out as
        // the instruction runs.
        for (const char *key : {"Cycles = ", "Flush = "}) {
            const std::string value = field(key);
            // Letters or operators after the first character make an expression ("2+n/4", "(A=0)").
            const bool expression =
                std::any_of(value.begin(), value.end(), [](unsigned char c) { return std::isalpha(c); }) ||
                (value.size() > 1 && value.find_first_of("&*+-/<>|()=", 1) != std::string::npos);
            // A sign in first place does not make an expression, so "-4" is checked as a plain
            // number and refused, while "2+n/4" is left for later.
            if (!value.empty() && !expression && !CycleCount(value.c_str())) {
                refuse(key[0] == 'C' ? "Cycles" : "Flush", value.c_str());
                return;
            }
            // Several words must make one expression: words that do not would be taken for
            // operands worth nothing.
            if (value.find_first_of(" \t\v\f") != std::string::npos && !WellFormedExpression(Normalise(value))) {
                sim.SimFatal("cycle stat file %s line %d: Cycles %s is not a cycle expression\n", name.c_str(),
                             lineNumber, value.c_str());
                refused_ = true;
                return;
            }
        }
        for (CostRow &row : costs_) {
            // Two names also stand for a table row with a shorter name: a line for "postnormsn"
            // changes the row "postnorm" as well.
            const bool named = row.name == instruction || (instruction == "ldmemstartval" && row.name == "ldmemstart") ||
                               (instruction == "postnormsn" && row.name == "postnorm");
            if (!named)
                continue;
            // An empty field keeps the value the row has, so a line may change the cycles, the
            // flush or both.
            if (std::string c = field("Cycles = "); !c.empty())
                row.cycles = c;
            if (std::string fl = field("Flush = "); !fl.empty())
                row.flush = fl;
        }
        // Looks for the exact name, without the two aliases above, so an alias line can change the
        // shorter row and also get a row of its own. A new row without cycles costs 1.
        bool inTable = std::any_of(costs_.begin(), costs_.end(), [&](const CostRow &r) { return r.name == instruction; });
        if (!inTable) // a name without a row of its own gets one
            costs_.push_back({instruction, field("Cycles = ").empty() ? "1" : field("Cycles = "), field("Flush = ")});
    }
    if (!anyRange) {
        sim.SimFatal("Could not find any cycle stat data in\nthe cycle stat file: %s.\nUse -dumpstatdef file to "
                     "generate a file and then edit it to your requirements.\n",
                     name.c_str());
        return;
    }
    // Reached only when no line was refused and at least one range was found, so ranges_ is not
    // left empty by a file.
    ranges_ = ranges;
}

namespace {

// A definition file is closed on every way out of the reading, a fatal error (which a served
// simulator survives) included.
struct FileCloser {
    void operator()(std::FILE *f) const {
        if (f)
            std::fclose(f);
    }
};
using DefinitionFile = std::unique_ptr<std::FILE, FileCloser>;

// What WriteSegmentFile writes, as text (empty when no memory could be had for it).
std::string SegmentFileText(Simulator &sim, CycleStatistics::SegmentFileKind kind) {
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *f = open_memstream(&buffer, &size);
    if (!f)
        return {};
    CycleStatistics::WriteSegmentFile(sim, f, kind);
    // The buffer and its size are certain only after a flush or a close, so the stream must be
    // closed before the text is copied. The buffer then belongs to this function, which frees it.
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

// Prepares the cost tables for a run. The defaults for the processor come first, and one source is
// read over them: the file in RSIM_STATDEF, else a file generated from the memory map under the
// name in RSIM_STATDEF_CFG, else the same text in a temporary file. If a named file cannot be
// opened, the method returns before the records are built.
void CycleStatistics::LoadStatDefinitions(Simulator &sim) {
    SetDefaults(sim.ProcessorType);
    // Processor types 3 and 4 always have the cache; for the others the mere presence of
    // RSIM_WCACHE turns it on.
    cacheOn_ = sim.ProcessorType == 3 || sim.ProcessorType == 4 || sim.GetSetting("RSIM_WCACHE").has_value();
    std::size_t cacheWords = 16;
    // A negative size or a text without a number gives 0 words. Without the setting the size is
    // 16.
    if (auto v = sim.GetSetting("RSIM_WCACHESIZE"))
        cacheWords = static_cast<std::size_t>(std::max(0L, std::strtol(v->c_str(), nullptr, 10)));
    cacheFlags_.assign(cacheWords, 0);
    if (auto file = sim.GetSetting("RSIM_STATDEF")) {
        std::string why;
        DefinitionFile f(OpenUserFile(*file, why));
        if (!f) {
            sim.SimFatal("Could not open cycle stats definition file %s: %s.\n", file->c_str(), why.c_str());
            return;
        }
        ReadDefinitions(sim, f.get(), *file);
        // ReadLine returns false for a read error just as for the end of the file, so the stream's
        // error flag is what tells a broken read from a complete one.
        if (std::ferror(f.get()))
            sim.UserFileFailed("Could not read cycle stats definition file %s: %s.\n", *file, errno);
    } else if (auto cfg = sim.GetSetting("RSIM_STATDEF_CFG")) {
        // A file the user keeps: written whole beside an earlier one. The definitions are read from
        // the text written, so that a name standing for a device or a pipe is not read back.
        std::string text = SegmentFileText(sim, SegmentFileKind::kStatsDefinition);
        std::string why;
        const ReplaceOutcome outcome = sim.WriteOutputFile(
            *cfg, "cfg stat definition file", [&](std::FILE *f) { std::fwrite(text.data(), 1, text.size(), f); },
            &why);
        // Not being able to write this file is only a warning: the defaults set above stay in
        // force and the run goes on. Definitions are read back only when the file was really
        // replaced.
        if (outcome == ReplaceOutcome::kNotOpened) {
            sim.SimWarning("Unable to create temporary name for default cfg stat file %s: %s\n", cfg->c_str(),
                           why.c_str());
        } else if (outcome == ReplaceOutcome::kReplaced) {
            if (!sim.quiet)
                sim.SimInfo("-- qp44sim created cfg stat definition file %s\n", cfg->c_str());
            // The stream reads straight from the string's memory, so the text must outlive it and
            // must not change while it is open. An empty text opens nothing and ends in the error
            // below.
            DefinitionFile f(text.empty() ? nullptr : fmemopen(text.data(), text.size(), "r"));
            if (!f) {
                sim.SimFatal("Could not open cycle stats definition file %s.\n", cfg->c_str());
                return;
            }
            ReadDefinitions(sim, f.get(), *cfg);
        }
    } else {
        // A private temporary file, removed as soon as it has been made (its descriptor stays
        // open for the reading, also on a fatal error). A folder that cannot take it leaves the
        // built-in definitions, with a warning that says where and why.
        const char *dir = std::getenv("TMPDIR");
        // A TMPDIR that is set but empty counts as not set.
        const std::string folder = dir && *dir ? dir : "/tmp";
        std::string pattern = folder + "/qp44simXXXXXX";
        // mkstemp creates the file and writes the chosen name over the X characters, so it needs a
        // string it may change, and the pattern then holds the real name for unlink and for
        // messages.
        const int fd = mkstemp(pattern.data());
        DefinitionFile f(fd >= 0 ? fdopen(fd, "w+") : nullptr);
        // Saved at once, because unlink may change errno before the warning is printed.
        const int error = errno;
        if (fd >= 0)
            unlink(pattern.c_str());
        if (!f) {
            // The descriptor is open but no stream took it over, so it must be closed by hand.
            // When fdopen succeeds the stream owns it, and closing it here as well would close it
            // twice.
            if (fd >= 0)
                close(fd);
            sim.SimWarning("Unable to create temporary name for default cfg stat file in %s: %s\n", folder.c_str(),
                           std::strerror(error));
        } else {
            WriteSegmentFile(sim, f.get(), SegmentFileKind::kStatsDefinition);
            // Written data may still sit in the stream's buffer, so a full disk can show up only
            // at the flush. On failure nothing is read and the defaults stay.
            if (std::fflush(f.get()) != 0 || std::ferror(f.get())) {
                sim.SimWarning("Unable to write default cfg stat file in %s: %s\n", folder.c_str(),
                               std::strerror(errno));
            } else {
                // Going back to the start is needed for the reading, and a stream open for both
                // ways requires a repositioning or flush between writing and reading.
                std::rewind(f.get());
                ReadDefinitions(sim, f.get(), pattern);
            }
        }
    }
    // Must follow the reading, so that the records are built from the definitions as the chosen
    // file left them.
    BuildRecords(sim);
    highestAddress = 0x80000000u;
    fetchBytes = 0;
    wordAccesses = halfAccesses = byteAccesses = 0;
}

// Writes the built-in definitions of the current processor type for the user to edit. SetDefaults
// runs first, so definitions read earlier do not show in the file. ReadSettings calls this after
// setting the processor type and then exits.
void CycleStatistics::DumpStatDefinitions(Simulator &sim, const std::string &file) {
    SetDefaults(sim.ProcessorType);
    std::string why;
    const ReplaceOutcome outcome = sim.WriteOutputFile(
        file, "cycle definition file",
        [&](std::FILE *f) {
            sim.SimInfo("Dumping cycle statistics definition file: %s\n", file.c_str());
            WriteDefinitions(f);
        },
        &why);
    if (outcome == ReplaceOutcome::kNotOpened)
        sim.SimFatal("Unable to open file name %s to output cycle definition data (%s), example usage: -dumpstatdef "
                     "app.cdf\n",
                     file.c_str(), why.c_str());
}

// Prints ranges_ and costs_ in the form ReadDefinitions takes, with explanations as lines starting
// with a hash, which the reader skips. The first range serves as the worked example in the
// heading, so ranges_ must not be empty.
void CycleStatistics::WriteDefinitions(std::FILE *f) const {
    const std::string hashes(78, '#');
    const MemoryRange &first = ranges_.front();
    std::fprintf(f, "%s\n#\n# RSIM STAT DEFINITION FILE\n\n", hashes.c_str());
    std::fputs("# addressCycles <address> <type> <cycles> <pipelined> <bus width> <param 1> <param 2>\n"
               "# Each range ends at <address> and begins one above the end of the previous range;\n"
               "# the first begins at #80000000. An access to the range takes <cycles> cycles.\n"
               "# Pipelined cycles = cycles taken by each further access of a burst.\n"
               "# Bus width = width of the range's bus in bits.\n"
               "# Type pmdram: page-mode DRAM.\n"
               "# Type param 1 = size in words of page\n"
               "# Type param 2 = number of cycles for subsequent accesses in page\n",
               f);
    // With 4 cycles and 2 pipelined cycles the line ends in "(4+2=6) cycles".
    std::fprintf(f, "# %08x to take %d cycles. Two pipelined accesses would take (%d+%d=%d) cycles.\n",
                 static_cast<unsigned>(first.high), first.cycles, first.cycles, first.pipelined,
                 first.cycles + first.pipelined);
    std::fprintf(f, "#\n#\n#\n%s\n#\n#\n#\n", hashes.c_str());
    std::fputs("#               address     type    cycles  pipelined  bus     type     type\n", f);
    std::fputs("#                                            cycles   width   param 1  param 2\n", f);
    std::fputs("#\n", f);
    // The hash before the hexadecimal address is part of the number: ParseSettingNumber needs it
    // to read the digits as hexadecimal.
    for (const MemoryRange &r : ranges_)
        std::fprintf(f, "addressCycles  #%08x %8s %6d %8d %8d %8d %7d\n", static_cast<unsigned>(r.high), r.type.c_str(),
                     r.cycles, r.pipelined, r.busWidth, r.pageWords, r.pageHitCycles);
    std::fputs("#\n#\n#\n# The following table defined the number of cycles taken (excluding\n"
               "# read/writes) for each instruction. Please leave this alone unless\n"
               "# you know what you're doing!\n#\n#\n#\n# instruction       cycles             flush\n\n",
               f);
    for (const CostRow &row : costs_) {
        std::fprintf(f, "%-16s   Cycles = %-6s ", row.name.c_str(), row.cycles.c_str());
        // An empty flush is left out altogether; on reading, a missing key means that the row
        // keeps its own value.
        if (!row.flush.empty())
            std::fprintf(f, "   Flush = %s\n", row.flush.c_str());
        else
            std::fputs("\n", f);
    }
    std::fputs("\n#\n# End of stat definition file.\n#\n\n", f);
}

// Puts the report beside the boot file, with the name cut at its first dot and in capitals:
// "out/app.v2.hex" gives "out/APP.STA". The directory keeps its case. An empty name, or one that
// starts with a dot, gives "DEFAULT.STA".
std::string CycleStatistics::ReportName(const std::string &bootFile) {
    const std::size_t slash = bootFile.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : bootFile.substr(0, slash + 1);
    std::string base = (slash == std::string::npos ? bootFile : bootFile.substr(slash + 1));
    base = base.substr(0, base.find('.'));
    if (base.empty())
        base = "default";
    for (char &c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return directory + base + ".STA";
}

void CycleStatistics::PrintStats(Simulator &sim) {
    if (!whole_ || reported_)
        return;
    // Set before the writing starts, so a second call returns at once even if the first attempt
    // failed.
    reported_ = true;
    const std::string name = ReportName(sim.bootFileName);
    std::string why;
    const ReplaceOutcome outcome = sim.WriteOutputFile(
        name, "stat file",
        [&](std::FILE *f) {
            if (!sim.quiet)
                sim.SimInfo("See %s for stats info.\n", name.c_str());
            WriteReport(sim, f);
        },
        &why);
    if (outcome == ReplaceOutcome::kNotOpened)
        sim.SimFatal("qp44sim stat.c printStats Cannot open stat file '%s': %s\n\r", name.c_str(), why.c_str());
}

void CycleStatistics::WriteReport(Simulator &sim, std::FILE *f) {
    const bool c1 = sim.ProcessorType == 4;
    // Idle time is taken out here, and the percentages of the table are shares of this figure.
    const double busy = total_ - idle;
    std::fprintf(f, "\nCycles (excluding idle time)         =  %8.0f\n", busy);
    std::fprintf(f, "Idle time                            =  %8.0f\n", idle);
    std::fprintf(f, "Instructions                         =  %8.0f\n", counted);
    std::fprintf(f, "Max address                          = #%8x\n", static_cast<unsigned>(highestAddress));
    // Pointers to the records of the three tables, so that they can be filtered and sorted without
    // touching the tables.
    std::vector<InstructionRecord *> all;
    for (auto *table : {&direct_, &operate_, &negative_})
        for (InstructionRecord &r : *table)
            all.push_back(&r);
    long jumps = 0;
    // The instructions counted as jumps differ between processor type 4 and the rest. They are
    // found by name, so these texts must match the record names and the label printed below.
    const std::vector<std::string> jumpNames =
        c1 ? std::vector<std::string>{"j", "cj", "fcall", "jab", "eret"}
           : std::vector<std::string>{"j", "cj", "lend", "call", "gcall", "ret"};
    for (const InstructionRecord *r : all)
        if (std::find(jumpNames.begin(), jumpNames.end(), r->name) != jumpNames.end())
            jumps += r->count;
    std::fprintf(f, "Jumps %s     =  %8ld\n", c1 ? "(j/cj/fcall/jab/eret)     " : "(j/cj/lend/call/gcall/ret)", jumps);
    std::fprintf(f, "Conditional Jumps taken              =  %8ld\n", conditionalJumps);
    std::fprintf(f, "Ifetches [cycles]                    =  %8ld [%.0f]\n", fetchBytes, fetchCycles);
    std::fprintf(f, "Memory accesses [cycles]             =  %8ld [%.0f]\n", wordAccesses + halfAccesses + byteAccesses,
                 memoryCycles);
    std::fprintf(f, "Page Mode Dram hits                  =  %8.0f\n", pageHits);
    if (sim.ProcessorType == 3 || c1)
        std::fprintf(f, "Workspace cache hits                 =  %8.0f\n", cacheHits);
    std::fputs("\nInstruction        cycles      %   tot %     count    %      av\n", f);
    std::vector<InstructionRecord *> listed;
    for (InstructionRecord *r : all)
        if (r->count != 0 && r->name != "???")
            listed.push_back(r);
    // The most expensive instructions come first. The stable sort keeps table order among equal
    // totals, so the same run gives the same report.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const InstructionRecord *a, const InstructionRecord *b) { return a->total > b->total; });
    double running = 0;
    for (const InstructionRecord *r : listed) {
        // With 1000 busy cycles, an instruction that ran 100 times for 250 cycles gets 25.00
        // percent and an average of 2.500. A run without busy cycles shows 0.
        const double percent = busy != 0 ? r->total * 100.0 / busy : 0;
        running += percent;
        std::fprintf(f, "%-16s %8.0f  %5.2f  %6.2f  %8ld %4.1f %7.3f\n", r->name.c_str(), r->total, percent, running,
                     r->count, counted != 0 ? static_cast<double>(r->count) * 100.0 / counted : 0.0,
                     r->total / static_cast<double>(r->count));
    }
}
