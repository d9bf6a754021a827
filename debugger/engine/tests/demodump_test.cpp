// The bundled demo dump is exactly what `core -save` writes of it: loading demo.in from the demo
// folder on the search path and saving it again in an empty directory gives the same two files.
#include "debugger/engine/tests/programrunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qp44test;

namespace {

TEST(DemoDump, SavingTheLoadedDemoReproducesItsFiles) {
    const std::string demo = std::string(QP44_SOURCE_DIR) + "/demo";
    TempDir work;
    RunResult run = RunDebugger({"-d", "-l", demo, "-c", "demo.in"},
                                RunOptions().WorkDir(work.Path()).Input("core -s demo\nquit\n"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(ReadFile(work / "demo.in").empty());
    EXPECT_EQ(ReadFile(work / "demo.in"), ReadFile(demo + "/demo.in"));
    EXPECT_EQ(ReadFile(work / "demo.hex"), ReadFile(demo + "/demo.hex"));
}

// A saved dump names its image as it sits beside the script: it loads from any folder, and the
// image beside the script wins over a file of the same name in the working folder.
TEST(DemoDump, ADumpLoadsFromAnyFolder) {
    const std::string demo = std::string(QP44_SOURCE_DIR) + "/demo";
    TempDir work;
    std::filesystem::create_directories(work / "saved");
    RunResult saved = RunDebugger({"-d", "-l", demo, "-c", "demo.in"},
                                  RunOptions().WorkDir(work.Path()).Input("core -s saved/snap\nquit\n"));
    ASSERT_EQ(saved.status, 0) << saved.output;
    EXPECT_NE(ReadFile(work / "saved/snap.in").find("\nfill snap.hex\n"), std::string::npos)
        << ReadFile(work / "saved/snap.in");
    WriteFile(work / "snap.hex", "not an image\n");
    const struct {
        std::string folder; // where the debugger starts
        std::string dump;   // the dump as named on its command line
    } cases[] = {
        {QP44_SOURCE_DIR, "demo/demo.in"},
        {work.Path().string(), "saved/snap.in"},
        {work.Path().string(), work / "saved/snap.in"},
        {demo, "demo.in"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dump);
        RunResult run = RunDebugger({"-d", "-c", c.dump},
                                    RunOptions().WorkDir(c.folder).Env("HOME", work.Path().string()).Input("display 0x80000200 1\nquit\n"));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
    }
}

} // namespace
