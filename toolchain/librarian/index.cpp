// The library index: entry sizes, the sort order and the duplicate check.
#include "toolchain/librarian/librarian.h"

#include "toolchain/zobj/zobj.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

// Adds the encoded widths of the numbers to the raw lengths of name and descriptor. Both sizes go
// stale if one of those fields, the mode, the language or the isa changes afterwards.
void sizeindexentry(IndexEntry &entry) {
    auto namelength = static_cast<std::int32_t>(entry.name.size());
    auto descriptorlength = static_cast<std::int32_t>(entry.descriptor.size());
    entry.bodysize = static_cast<std::int32_t>(zobjintsize(namelength) + zobjintsize(entry.mode) +
                                               zobjintsize(entry.language) + zobjintsize(entry.isa) +
                                               zobjintsize(descriptorlength)) +
                     descriptorlength + namelength + 4;
    // Needs the bodysize just computed: the record adds the widths of the body length and of the
    // INDEX_ENTRY number.
    entry.recordsize =
        static_cast<std::int32_t>(zobjintsize(entry.bodysize) + zobjintsize(INDEX_ENTRY)) + entry.bodysize;
}

// A negative result puts a first. Zero means that origin, name, mode and isa agree; file and id
// play no part, so equal entries from different files meet in the duplicate check.
int compareindexentries(const IndexEntry &a, const IndexEntry &b) {
    if (a.origin != b.origin)
        return a.origin ? -1 : 1;
    // Bytes as unsigned values; a name that is a prefix of the other comes first.
    std::size_t common = std::min(a.name.size(), b.name.size());
    if (int c = std::memcmp(a.name.data(), b.name.data(), common))
        return c;
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size() ? -1 : 1;
    bool aflag = a.mode & 0x800, bflag = b.mode & 0x800;
    if (aflag != bflag)
        return aflag ? -1 : 1;
    // More set bits win before the larger number does: with equal modes, isa 3 (two bits) precedes
    // isa 4 (one bit). The casts are needed because popcount takes unsigned types only.
    auto bits = [](const IndexEntry &e) {
        return std::popcount(static_cast<std::uint32_t>(e.isa)) +
               std::popcount(static_cast<std::uint32_t>(e.mode));
    };
    if (int abits = bits(a), bbits = bits(b); abits != bbits)
        return abits > bbits ? -1 : 1;
    if (a.isa != b.isa)
        return a.isa > b.isa ? -1 : 1;
    if (a.mode != b.mode)
        return a.mode > b.mode ? -1 : 1;
    return 0;
}

void sortindexentries(std::vector<IndexEntry> &entries, const std::vector<std::string> &files,
                      const DuplicateReport &report) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IndexEntry &a, const IndexEntry &b) { return compareindexentries(a, b) < 0; });

    // The name of the first entry of a file with an id: what a specific value refers to.
    std::map<std::pair<int, std::int64_t>, const std::string *> byid;
    // emplace keeps the first name for a repeated key, so this has to follow the sort. The map
    // points into entries, which must not be reordered or resized while it is in use.
    for (const IndexEntry &e : entries)
        byid.emplace(std::pair(e.file, static_cast<std::int64_t>(e.id)), &e.name);
    auto referenced = [&](const IndexEntry &e) -> const std::string * {
        auto found = byid.find(std::pair(e.file, e.specific));
        return found == byid.end() ? nullptr : found->second;
    };
    auto warn = [&](const IndexEntry &a, const IndexEntry &b, bool evenifcommon) {
        if (a.file != b.file) {
            if (evenifcommon || !a.common)
                report(a, "Bad format: symbol " + a.name + " also exported by " + files[b.file]);
        } else {
            report(a, "Bad format: multiply exported symbol " + a.name);
        }
    };

    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        IndexEntry &a = entries[i], &b = entries[i + 1];
        // An entry already marked as the second of a pair is skipped, so three equal entries give
        // at most one message.
        if (a.reported || compareindexentries(a, b) != 0)
            continue;
        a.reported = b.reported = true;
        if (a.specific < 0 || b.specific < 0) {
            warn(a, b, false);
            continue;
        }
        // Non-negative specific values clash only if both lead to entries of the same name and the
        // module origins match. Otherwise the marks are withdrawn, and b is still compared with
        // its next neighbour.
        const std::string *aname = referenced(a), *bname = referenced(b);
        if (aname && bname && *aname == *bname && a.moduleorigin == b.moduleorigin)
            warn(a, b, true);
        else
            a.reported = b.reported = false;
    }
}

std::string defaultlibraryname(const std::string &input) {
    std::size_t start = input.find_last_of("/:\\]");
    start = start == std::string::npos ? 0 : start + 1;
    std::string stem = input.substr(start);
    // Just the last extension goes, and a leading dot stays: "obj/foo.bar.o" gives "foo.bar.lib",
    // while ".o" gives ".o.lib".
    if (std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    return stem.empty() ? std::string() : stem + ".lib";
}
