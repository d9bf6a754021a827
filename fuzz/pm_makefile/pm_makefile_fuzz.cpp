// The project makefile reader on any file: the input is the makefile of a project of the "qp44"
// toolset, read beside a fixed options folder and a sub-project it may reference.
#include "../pmproject.h"
#include "projectmanager/model/makefile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Files {
    explicit Files(const kit::Path &dir) {
        kit::WriteWholeFile(dir.Join("fuzz.opt"),
                            "PWB_VERSION= 2.10\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\n"
                            "PWB_C_COMPILER= -g \n#PWB_C_COMPILER__app.lku@src.c= -O1 \n"
                            "PWB_USER_DEFINED_MACRO_LIST= SRC \nSRC= .\n");
        kit::WriteWholeFile(dir.Join("sub.mak"), "#BEGIN_RESERVED\nPWB_VERSION=2.10\nPWB_FORMAT=PC\n"
                                                 "PWB_INCLUDE=fuzz.opt\nall: $(FIRST_ITEM) $(LAST_ITEM)\n"
                                                 "#END_RESERVED\n");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PmProject &f = ThePmProject();
    static Files files(f.dir);
    const kit::Path makefile = f.dir.Join("fuzz.mak");
    kit::WriteWholeFile(makefile, std::string(reinterpret_cast<const char *>(data), size));
    pwb::project p;
    p.SetToolset(f.ts.get());
    p.SetDirectory(f.dir);
    {
        pwb::projectMakefile reader(&p, makefile, 0, pwb::kFormatSun);
        kit::DirectoryScope scope(f.dir);
        reader.Read();
    }
    p.Close(0);
    f.shell.messages.clear();
    f.shell.TakeEvents();
    return 0;
}
