// mapdump MAPFILE: reads a linker map file through the reader plug-in qp44mem.so, loaded by name as
// the memory map viewer loads it, and prints the tree: one line per entry with its address range,
// and for symbols their size, columns and file references.
#include <cstdio>
#include <memory>
#include <string>

#include "mapview/mapentry.h"
#include "mapview/pwbmem/pwbmem.h"
#include "mapview/qp44mem/qp44mem.h"
#include "support/base/standardoutput.h"

namespace {

void Print(mapEntry *entry, int depth) {
    for (; entry; entry = entry->GetSibling()) {
        std::printf("%*s%s %s", depth * 2, "", entry->GetName() ? entry->GetName() : "(none)", entry->GetAddress());
        if (entry->GetEndAddress())
            std::printf(" - %s", entry->GetEndAddress());
        if (entry->IsFinal()) {
            std::printf(" size %u", static_cast<unsigned>(entry->GetDimension()));
            for (int column = 2; column < 6; ++column)
                if (const char *text = entry->GetInfoAt(column))
                    std::printf(" %s", text);
            // The plug-in's symbols are this program's mapEntrySymbol, built from the same source.
            if (entry->GetLevel() == 3)
                for (const mapFileReference &r : static_cast<mapEntrySymbol *>(entry)->References())
                    std::printf(" [%s%s%s]", r.source.c_str(), r.module ? " " : "", r.module ? r.module->c_str() : "");
        }
        std::printf("\n");
        Print(entry->GetChild(), depth + 1);
    }
}

} // namespace

int main(int argc, char **argv) {
    // A tree that could not be written (a full disk, /dev/full) ends the run with status 1.
    CheckStandardOutputAtExit();
    if (argc != 2) {
        std::fprintf(stderr, "usage: mapdump MAPFILE\n");
        return 2;
    }
    std::string why;
    std::optional<PwbPlugin> plugin = LoadPwbPlugin("qp44mem.so", why);
    if (!plugin || !plugin->createReadMapFile) {
        std::fprintf(stderr, "mapdump: Unable to open dynamic library qp44mem.so: %s\n",
                     plugin ? "it has no CreateReadMapFile" : why.c_str());
        return 1;
    }
    std::unique_ptr<ReadMapFile> reader(plugin->createReadMapFile());
    reader->SetReporter([](const std::string &message) { std::printf("%s\n", message.c_str()); });
    std::unique_ptr<mapEntry> root(reader->OpenMapFile(argv[1]));
    if (!root) {
        std::printf("%s\n", UnableToOpenMessage(argv[1], reader.get()).c_str());
        return 1;
    }
    Print(root.get(), 0);
    return 0;
}
