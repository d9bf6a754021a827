// The bundled demo dump is exactly what `core -save` writes of it: loading demo.in from the demo
// folder on the search path and saving it again in an empty directory gives the same two files.
#include "debugger/engine/tests/programrunner.h"

#include <gtest/gtest.h>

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

} // namespace
