// The plug-in's include scan on any source file: the input is the project's source, whose includes
// are scanned through the project's include table in both forms.
#include "../pmproject.h"
#include "toolsetplugin/qp44o18.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PmProject &f = ThePmProject();
    kit::WriteWholeFile(f.dir.Join("src.c"), std::string(reinterpret_cast<const char *>(data), size));
    for (bool makefile : {true, false}) {
        f.p->ClearDependencyTables(0);
        pwb::PathList list;
        qp44o18::BuildDependencyList(f.p.get(), f.source, f.ts.get(), kit::Name("C Compile"), &list,
                                     makefile);
    }
    f.shell.messages.clear();
    return 0;
}
