// The options folder reader on any file: the input is the options folder of a fresh project of the
// "qp44" toolset, loaded in each of the three load modes, the questions answered yes and no in turn.
#include "../pmproject.h"
#include "projectmanager/model/optfolder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PmProject &f = ThePmProject();
    const kit::Path folder = f.dir.Join("fuzz.opt");
    kit::WriteWholeFile(folder, std::string(reinterpret_cast<const char *>(data), size));
    for (int mode = 1; mode <= 3; ++mode) {
        pwb::project p;
        p.SetToolset(f.ts.get());
        p.InitNewProject(f.dir.Join("fuzz.mak"), 0);
        pwb::projectElement *module = p.Root()->AddChild(f.dir.Join("app.lku"), 0, 1, nullptr);
        module->AddChild(f.dir.Join("src.c"), 0, 1, nullptr);
        f.shell.answers = {mode == 2 ? 0 : 1, 1, 0, 1};
        pwb::optionsFolder(&p, f.ts.get()).Load(folder, mode, 0);
        p.Close(0);
    }
    f.shell.messages.clear();
    f.shell.TakeEvents();
    return 0;
}
