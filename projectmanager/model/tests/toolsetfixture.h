// A toolset built from the application's resource file, with its plug-in replaced by a stand-in.
#pragma once

#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "stubplugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <dlfcn.h>

namespace pwbtest {

using pwb::RecordingShell;
using pwb::toolset;

// Keeps a stand-in plug-in loaded so that a test can set its answers before the toolset loads it.
class StubHandle {
  public:
    explicit StubHandle(const std::string &name) {
        // Loading the same file again gives the same library with a higher use count, so the
        // toolset sees the answers set through this handle.
        handle_ =
            ::dlopen((std::string(QP44_STUB_ROOT) + "/lib/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << ::dlerror();
        // A stub without this function leaves state null, so tests that set answers need a stub
        // that has it.
        auto of = reinterpret_cast<StubState *(*)()>(::dlsym(handle_, "StubStateOf"));
        state = of ? of() : nullptr;
        if (state)
            *state = StubState();
    }
    ~StubHandle() {
        if (handle_)
            ::dlclose(handle_);
    }
    // Points into the library's own data, so it is valid only while the library stays loaded.
    StubState *state = nullptr;

  private:
    void *handle_ = nullptr;
};

class ToolsetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pm_toolset.XXXXXX";
        // mkdtemp writes the final name into the array, which is why it can't be a string literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = kit::Path(pattern);
        ::setenv("QP44ROOT", QP44_STUB_ROOT, 1);
        // Read afresh for each test, so edits to the dictionaries don't leak into the next one.
        resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        UseStub("pmstub_full");
    }
    void TearDown() override {
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    kit::ResDict &Qp44() { return resources.GetDict("qp44"); }
    kit::ResDict &Structure() { return Qp44().GetDict("structure"); }
    void UseStub(const char *name) { Structure().Set(kit::Name("DLL"), kit::ResValue(name)); }
    kit::Path Config() { return dir.Join("pwbmini.vr"); }
    toolset &Make(const kit::ResDict *preferences = nullptr) {
        // The old toolset goes first: its destructor clears the shell's command pointer, which
        // would otherwise hit the new toolset. References from an earlier Make are dead after
        // this.
        ts.reset();
        kit::WriteResourceFile(Config(), resources);
        ts = std::make_unique<toolset>(resources, preferences, kit::Name("qp44"), Config(), "2.10");
        return *ts;
    }
    static kit::Name N(const char *s) { return kit::Name(s); }
    // A new project of the toolset with its makefile in a directory.
    std::unique_ptr<pwb::project> MakeProject(const kit::Path &directory, const char *makefile = "p.mak") {
        auto p = std::make_unique<pwb::project>();
        // The project gets a plain pointer, so Make must come first and the toolset must outlive
        // the project.
        p->SetToolset(ts.get());
        p->InitNewProject(directory.Join(makefile), 0);
        return p;
    }

    // Declared before ts, so it is destroyed after the toolset that reports to it.
    RecordingShell shell;
    kit::Path dir;
    kit::ResDict resources;
    std::unique_ptr<toolset> ts;
};

} // namespace pwbtest
