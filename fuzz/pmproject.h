// A toolset "qp44" with the real plug-in and a project of one module and one source in a temporary
// directory, made once for the plug-in's fuzz targets.
#pragma once

#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <cstdlib>
#include <memory>

#include <unistd.h>

// Builds the toolset and the project in a new temporary directory and keeps them, with the
// recording shell, for all inputs of a process. The directory comes first because the later paths
// are joined to it, and the toolset comes before the project that is pointed at it. What an input
// leaves in the shell or the directory stays for the next one unless the target clears it.
struct PmProject {
    PmProject() {
        // A writable array, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/pm_plugin_fuzz.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<pwb::toolset>(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"),
                                            "2.10");
        p = std::make_unique<pwb::project>();
        p->SetToolset(ts.get());
        p->InitNewProject(dir.Join("app.mak"), 0);
        kit::WriteWholeFile(dir.Join("local.h"), "#include \"src.c\"\n#include <sys.h>\n");
        module = p->Root()->AddChild(dir.Join("app.lku"), 0, 1, nullptr);
        source = module->AddChild(dir.Join("src.c"), 0, 1, nullptr);
    }
    pwb::RecordingShell shell;
    kit::Path dir;
    std::unique_ptr<pwb::toolset> ts;
    std::unique_ptr<pwb::project> p;
    pwb::projectElement *module = nullptr, *source = nullptr;
};

inline PmProject &ThePmProject() {
    // Made on the first call and never deleted.
    static PmProject *fixture = new PmProject;
    return *fixture;
}
