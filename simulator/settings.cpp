/*
 * Maps option words to slots and stores one NAME=value text in each slot. FindOptionRow turns a
 * word into a table row, OptionSlotRow turns that into the row to write, and Write fills it; Find
 * searches by setting name and ignores rows. The table's order matters: the OptionRow constants
 * and the short-form rule both rely on positions.
 */
#include "simulator/settings.h"

#include <cstring>
#include <strings.h>

namespace {
// The option name table: short and long forms on consecutive rows. The rows "pt" and "ptype" hold
// the processor-type slot; their words themselves are not options. The last two rows are reserved.
const char *const kOptionNames[kSettingSlots] = {
    "a",       "attach",      "ac",      "accurateclocks", "as",      "assert",      "b",          "bootfile",
    "br",      "bootrom",     "c1",      "core1",          "c2",      "core2",       "c4",         "core4",
    "c4a",     "core4a",      "c4b",     "core4b",         "child",   "childof",     "clk",        "clockrate",
    "cve_map", "cve_cfg",     "devid",   "prodid",         "ds",      "dumpstatdef", "emi",        "emicheck",
    "ev",      "event",       "f",       "cfg",            "h",       "help",        "i",          "icntstep",
    "ip",      "iptr",        "l",       "lnostd",         "m",       "memsize",     "n",          "nomemcheck",
    "nw",      "nomemwarn",   "noic",    "p",              "proc",    "perf",        "pt",         "ptype",
    "q",       "quiet",       "r",       "romsize",        "s",       "stat",        "sd",         "statdef",
    "qv",      "appargs",     "t",       "trace",          "tl",      "tracelog",    "u",          "userif",
    "ua",      "userifargs",  "undef",   "v",              "version", "wa",          "wd",         "wp",
    "wptr",    "zau",         "zattachuif", "zd",          "zdebug",  "zds",         "zdebugsimos", "zdu",
    "zdebuguif", "zt",        "ztrapinfo", "",             "",
};
} // namespace

const char *OptionName(int row) {
    return row >= 0 && row < static_cast<int>(kSettingSlots) ? kOptionNames[row] : "";
}

// For example "b" is row 6 and gives 7, the row of "bootfile". Names not listed, such as "l" or
// "child", keep their own row.
int OptionSlotRow(int row) {
    static const char *const shortForms[] = {"a",  "ac", "as",  "b",  "br", "c1", "c2", "c4", "c4a", "c4b",
                                             "clk", "devid", "ds", "emi", "ev", "f", "h", "i", "ip", "m",
                                             "n",  "nw", "p",   "pt", "q",  "r",  "s",  "sd", "qv", "t",
                                             "tl", "u",  "ua",  "v",  "wp", "zau", "zd", "zds", "zdu", "zt"};
    // An out-of-range row has the name "", which matches no short form, so it comes back
    // unchanged.
    for (const char *s : shortForms)
        if (std::strcmp(OptionName(row), s) == 0)
            return row + 1;
    return row;
}

int FindOptionRow(const char *word) {
    // A lone "-" names no option.
    if (!word || word[0] != '-' || word[1] == '\0')
        return -1;
    for (std::size_t row = 0; row < kSettingSlots; ++row)
        if (kOptionNames[row][0] != '\0' && strcasecmp(word + 1, kOptionNames[row]) == 0)
            return static_cast<int>(row);
    return -1;
}

void SettingsBlock::Clear() {
    for (std::string &s : slots_)
        s.clear();
}

// The row is not checked, so a -1 from FindOptionRow must be dropped first. Any earlier text in
// the slot is replaced.
void SettingsBlock::Write(int row, const std::string &name, const std::string &value) {
    slots_[row] = name + "=" + value;
}

std::optional<std::string> SettingsBlock::Find(const char *name) const {
    std::size_t length = std::strlen(name);
    for (const std::string &s : slots_) {
        // The first '=' ends the name, so "A=B=C" gives "B=C" for "A". An empty value is still
        // found, as an empty string.
        std::size_t eq = s.find('=');
        if (!s.empty() && eq == length && s.compare(0, eq, name) == 0)
            return s.substr(eq + 1);
    }
    return std::nullopt;
}
