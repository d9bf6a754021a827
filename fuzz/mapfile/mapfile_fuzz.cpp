// Linker map files: the reader of the qp44mem plug-in on arbitrary text, and the symbol list and the
// diagram of the tree it makes. Seeds: the maps of tests/tools/mkmap (plain, "Name" last, damaged).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mapview/mapdoc.h"
#include "mapview/pwbmem/memoryview.h"
#include "mapview/qp44mem/qp44mem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The reader takes a path: hand it the input through a memory file.
    static int fd = memfd_create("mapfile", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ReadQP44MapFile reader;
    reader.SetReporter([](const std::string &) {});
    mapEntry *root = reader.OpenMapFile(path.c_str());

    // Everything below the root as the viewer's list shows it, and each level in the diagram.
    CMapDoc document;
    CSymbolView list(document, MapVariant::Viewer);
    CMemoryView diagram(document, nullptr);
    document.AddView(&list);
    document.AddView(&diagram);
    document.SetTree(root);
    diagram.Resize(400, 300);
    if (root) {
        document.UpdateAllViews(nullptr, root->GetName() ? root->GetName() : "", false);
        diagram.Paint(16, 8);
        for (mapEntry *segment = root->GetChild(); segment; segment = segment->GetSibling())
            if (segment->GetName()) {
                document.UpdateAllViews(nullptr, segment->GetName(), false);
                diagram.Paint(16, 8);
            }
        for (std::size_t i = 0; i < list.Count(); ++i)
            list.ItemEntry(i)->GetDimension();
    }
    return 0;
}
