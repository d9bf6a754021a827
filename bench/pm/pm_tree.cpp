// A project of 100 modules with 100 sources each (10,000 sources), the stand-in plug-in giving
// targets and three dependencies per source: building and loading, the up-to-date check, lookups.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "stubplugin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace pwb;

namespace {

// Creates the file if needed and sets its access and modification times to a fixed second, so time
// comparisons do not depend on when the benchmark runs.
void Touch(const kit::Path &path, int64_t seconds) {
    if (!path.Exists())
        kit::WriteWholeFile(path, "");
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.ToString().c_str(), times, 0);
}

// Holds the files, the plug-in, the toolset and the project that the benchmarks share. The
// constructor makes all but the project, which waits for Build().
struct Tree {
    Tree() {
        char pattern[] = "/tmp/pm_tree_bench.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_STUB_ROOT, 1);
        stub = ::dlopen((std::string(QP44_STUB_ROOT) + "/lib/pmstub_full.so").c_str(), RTLD_NOW);
        // Three dependencies go with the three headers created below: dep.h, dep1.h and dep2.h.
        reinterpret_cast<StubState *(*)()>(::dlsym(stub, "StubStateOf"))()->dependencies = 3;
        resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        resources.GetDict("qp44").GetDict("structure").Set(kit::Name("DLL"), kit::ResValue("pmstub_full"));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        for (int m = 0; m < 100; ++m) {
            Touch(dir.Join("m" + std::to_string(m) + ".lku"), 100);
            for (int s = 0; s < 100; ++s)
                Touch(dir.Join("s" + std::to_string(m) + "_" + std::to_string(s) + ".c"), 100);
        }
        for (const char *f : {"dep.h", "dep1.h", "dep2.h"})
            Touch(dir.Join(f), 100);
        // The outputs are stamped 200 and all the inputs 100, so every output is newer than its
        // inputs. UpToDate relies on this.
        Touch(dir.Join("C Compile.out"), 200);
        Touch(dir.Join("Link.out"), 200);
    }
    ~Tree() {
        // The order matters: the project holds a plain pointer to the toolset, and the toolset
        // uses the plug-in. Left to the members' own destruction, both would go only after
        // dlclose.
        p.reset();
        ts.reset();
        ::dlclose(stub);
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    void Build() {
        // The old project is freed before the new one is made, so two never exist at once. From
        // the second build on, this teardown is part of the measured time.
        p.reset();
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(dir.Join("big.mak"), 0);
        for (int m = 0; m < 100; ++m) {
            projectElement *module =
                p->Root()->AddChild(dir.Join("m" + std::to_string(m) + ".lku"), 0, 1, nullptr);
            for (int s = 0; s < 100; ++s)
                module->AddChild(dir.Join("s" + std::to_string(m) + "_" + std::to_string(s) + ".c"), 0, 1,
                                 nullptr);
        }
        // Dependencies are loaded once from the root, when the whole tree is in place.
        p->Root()->LoadDependencies(0);
    }
    RecordingShell shell;
    kit::Path dir;
    void *stub = nullptr;
    kit::ResDict resources;
    std::unique_ptr<toolset> ts;
    std::unique_ptr<project> p;
};

// The tree is made at the first call and kept until the program ends, so its 10,100 source and
// module files are written once for all the benchmarks.
Tree &TheTree() {
    static Tree tree;
    return tree;
}

void BuildAndLoad(benchmark::State &state) {
    Tree &t = TheTree();
    for (auto _ : state) {
        t.Build();
        t.shell.Events().ProcessAll([](const kit::ClientEvent &) {});
    }
}
BENCHMARK(BuildAndLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void UpToDate(benchmark::State &state) {
    Tree &t = TheTree();
    // A project left by BuildAndLoad is used again; if a filter left that benchmark out, one is
    // built here, before the timing starts.
    if (!t.p)
        t.Build();
    for (auto _ : state) {
        BuildSteps steps;
        t.p->Root()->Collect(steps, 1);
        // Any collected row means that something would be rebuilt, and the time would then not be
        // that of a pure check.
        if (!steps.rows.empty())
            state.SkipWithError("the tree is not up to date");
    }
}
BENCHMARK(UpToDate)->Unit(benchmark::kMillisecond);

void FindEveryElement(benchmark::State &state) {
    Tree &t = TheTree();
    if (!t.p)
        t.Build();
    std::vector<kit::Name> tags;
    // Only the sources, two levels below the root, give tags; the modules themselves are not
    // looked up. A pass is thus 10,000 lookups.
    for (projectElement *m = t.p->Root()->FirstChild(); m; m = m->Next())
        for (projectElement *s = m->FirstChild(); s; s = s->Next())
            tags.push_back(s->GetOptionTag());
    for (auto _ : state)
        for (kit::Name tag : tags)
            benchmark::DoNotOptimize(t.p->FindElement(tag));
}
BENCHMARK(FindEveryElement)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
