// The make trace reader on any file: the input is read as a trace with both answers to the question
// of its flavour, and its target tree reduced.
#include "../pmproject.h"
#include "projectmanager/model/makefile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PmProject &f = ThePmProject();
    const kit::Path trace = f.dir.Join("trace.txt");
    kit::WriteWholeFile(trace, std::string(reinterpret_cast<const char *>(data), size));
    for (int answer : {1, 0}) {
        pwb::project p;
        p.SetToolset(f.ts.get());
        pwb::projectMakefile importer(&p, trace, 1, pwb::kFormatSun);
        if (!importer.OpenFile(nullptr))
            continue;
        f.shell.answers = {answer};
        int line = 0;
        importer.ReadTrace(&line);
    }
    f.shell.messages.clear();
    f.shell.TakeEvents();
    return 0;
}
