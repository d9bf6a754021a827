// The toolset plug-in through the toolset, on trees made by tests/tools/mkproject: dependencies of
// 500 sources that include 50 of 1,000 shared headers, command lines of 10,000 sources, and the
// compiler message parser over 100,000 lines.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

using namespace pwb;

namespace {

// A temporary directory with a toolset and a project of one module and the given number of C
// sources, removed with the object.
struct Tree {
    Tree(int sources, bool generated) {
        char pattern[] = "/tmp/qp44o18_bench.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        // The counts passed to mkproject are fixed, so a generated tree goes with sources = 500;
        // otherwise this constructor writes no source files and the paths are just entries in the
        // project.
        if (generated)
            std::system((std::string(MKPROJECT) + " '" + dir.ToString() + "' bench 500 1000 50").c_str());
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(dir.Join("app.mak"), 0);
        module = p->Root()->AddChild(dir.Join("app.lku"), 0, 1, nullptr);
        for (int s = 0; s < sources; ++s)
            elements.push_back(module->AddChild(dir.Join("s" + std::to_string(s) + ".c"), 0, 1, nullptr));
    }
    ~Tree() {
        // The project was given a raw pointer to the toolset, so it goes first; the directory goes
        // last, when neither is left to use it.
        p.reset();
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    RecordingShell shell;
    kit::Path dir;
    std::unique_ptr<toolset> ts;
    std::unique_ptr<project> p;
    projectElement *module = nullptr;
    // Pointers into the project's tree, not to be used after p is reset.
    std::vector<projectElement *> elements;
};

void Dependencies(benchmark::State &state) {
    Tree t(500, true);
    // 0 clears the dependency tables before each pass, outside the timing; 1 fills them once
    // beforehand, in a pass that isn't added to listed.
    bool filled = state.range(0) != 0;
    size_t listed = 0;
    if (filled)
        for (projectElement *e : t.elements) {
            PathList list;
            t.ts->GetActionMakefileDependencies(t.p.get(), e, kit::Name("C Compile"), &list);
        }
    for (auto _ : state) {
        if (!filled) {
            state.PauseTiming();
            t.p->ClearDependencyTables(0);
            state.ResumeTiming();
        }
        for (projectElement *e : t.elements) {
            // A new list for each source, so that size() counts that source's dependencies alone.
            PathList list;
            t.ts->GetActionMakefileDependencies(t.p.get(), e, kit::Name("C Compile"), &list);
            listed += list.size();
        }
    }
    state.counters["files scanned"] = t.p->GetDependencyTable("")->Count();
    state.counters["listed per pass"] = static_cast<double>(listed) / static_cast<double>(state.iterations());
}
BENCHMARK(Dependencies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void CommandLinesOf10000(benchmark::State &state) {
    Tree t(10000, false);
    // 1 asks for the makefile's command lines, 0 for those to execute; one iteration covers all
    // 10,000 sources, so the time shown is for the whole set.
    bool makefile = state.range(0) != 0;
    for (auto _ : state)
        for (projectElement *e : t.elements) {
            std::vector<CommandLines> lines;
            std::vector<std::string> pcOs;
            if (makefile)
                t.ts->GetActionMakefileCommandLines(t.p.get(), e, kit::Name("C Compile"), &lines, 0);
            else
                t.ts->GetActionExecuteCommandLines(t.p.get(), e, kit::Name("C Compile"), &lines, 0, &pcOs);
        }
}
BENCHMARK(CommandLinesOf10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Parser(benchmark::State &state) {
    // No sources are needed, as the tree only supplies the toolset that hands out the parser.
    Tree t(0, false);
    GetParseDataDllFn parse = t.ts->GetParseDataDll();
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i)
        lines.push_back(i % 2 ? "\"src/file" + std::to_string(i) + ".c\", line " + std::to_string(i) +
                                    ": warning #177: unused"
                              : "qp44cc-qp44icc-Error-file" + std::to_string(i) + ".c(" + std::to_string(i) +
                                    ")- bad");
    for (auto _ : state)
        for (const std::string &l : lines) {
            int type = 0;
            Value d, f, n, c;
            parse(l, &type, &d, &f, &n, &c, kit::Name("C_COMPILER"));
            benchmark::DoNotOptimize(type);
        }
}
BENCHMARK(Parser)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
