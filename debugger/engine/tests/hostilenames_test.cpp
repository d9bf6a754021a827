// Names and values that the engine pastes into command text it runs or writes for a later run: each
// must come back exactly, and a command planted in one must never run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/startup.h"
#include "debugger/engine/tests/testfrontend.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"

namespace fs = std::filesystem;

namespace {

// Every mark that can end a word, a string, a statement or a line, or start a comment or a
// substitution. The planted statement sets `pwned`.
const char *const kHostileNames[] = {
    "a b",
    "x 0;pwned=1;y",
    "q\"); pwned = 1; (\"",
    "back\\slash\\",
    "c##pwned=1",
    "#",
    "{pwned=1}",
    "}pwned=1{",
    "n\npwned=1",
    "$pwned",
    "t\tx\\\"y",
};

class HostileNamesTest : public testing::Test {
  protected:
    void SetUp() override {
        home = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "hostile.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::current_path(dir);
        const char *source = std::getenv("QP44_TEST_SRC");
        ASSERT_NE(source, nullptr);
        frontEnd.Ok(std::string("include ") + source + "/stdcfg/qp44run.cfg");
        clremovevariable("pwned");
    }
    void TearDown() override {
        EXPECT_EQ(clisset("pwned"), 0) << "a planted statement ran";
        clremovevariable("pwned");
        clremovevariable("CPUType");
        fs::current_path(home);
        fs::remove_all(dir);
    }

    fs::path home;
    fs::path dir;
    TestFrontEnd frontEnd;
};

TEST_F(HostileNamesTest, CoreSaveThenLoadKeepsEveryRegisterName) {
    int saved = frontEnd.Result("core");
    frontEnd.Ok("processor qp44c2");
    frontEnd.Ok("memory ram 0x80000000 16 RAM");
    std::uint32_t value = 0x100;
    for (const char *name : kHostileNames) {
        frontEnd.Ok("register " + QuoteCommandWord(name) + " -cpu");
        frontEnd.Ok("modify -register " + QuoteCommandWord(name) + " " + std::to_string(++value));
    }
    frontEnd.Ok("core -save snap");
    // core -load runs the script in a fresh space, where the names are unknown registers.
    frontEnd.Result("core -load snap.in");
    // Read back in a space that knows them.
    int loaded = frontEnd.Result("core");
    frontEnd.Ok("processor qp44c2");
    for (const char *name : kHostileNames)
        frontEnd.Ok("register " + QuoteCommandWord(name) + " -cpu");
    frontEnd.Ok("include snap.in");
    AddressSpace *space = Spaces().Find(loaded);
    ASSERT_NE(space, nullptr);
    value = 0x100;
    for (const char *name : kHostileNames) {
        SCOPED_TRACE(name);
        std::uint32_t got = 0;
        ASSERT_TRUE(space->registerInterface->GetRegister(name, &got));
        EXPECT_EQ(got, ++value);
    }
    EXPECT_EQ(frontEnd.Result("compare " + std::to_string(saved) + " " + std::to_string(loaded)), 0);
}

TEST_F(HostileNamesTest, DefineValuesReadBackExactly) {
    StartupOptions options;
    for (const char *name : kHostileNames)
        options.defines.push_back(std::string("v=") + name);
    std::vector<std::string> lines = StartupCheckLines(options);
    ASSERT_EQ(lines.size(), std::size(kHostileNames));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(kHostileNames[i]);
        frontEnd.Ok(lines[i]);
        const char *got = clgetstringvariable("v");
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got), kHostileNames[i]);
    }
    clremovevariable("v");
}

TEST_F(HostileNamesTest, DefineNamesMustBeVariableNames) {
    for (const char *name : kHostileNames)
        EXPECT_FALSE(clisvariablename(DefineName(std::string(name) + "=1").c_str())) << name;
    for (const char *name : {"", "1x", "x.y", "a[1]", "while", "write", "core"})
        EXPECT_FALSE(clisvariablename(name)) << name;
    for (const char *name : {"x", "_x1", "CPUType", "long_name_2"})
        EXPECT_TRUE(clisvariablename(name)) << name;
    EXPECT_EQ(DefineName("n=12=3"), "n");
    EXPECT_EQ(DefineName("flag"), "flag");
}

TEST_F(HostileNamesTest, DisplayProcedureGetsTheRegisterNameExactly) {
    frontEnd.Result("core");
    frontEnd.Ok("processor qp44c2");
    frontEnd.Ok("memory periph 0x80001000 0x100 PERIPHERAL");
    frontEnd.Ok("proc show { write ($2) ; $$ = 0 }");
    for (const char *name : kHostileNames) {
        SCOPED_TRACE(name);
        frontEnd.Ok("register " + QuoteCommandWord(name) + " 0x80001000 -p show");
        EXPECT_EQ(frontEnd.Ok("display -r " + QuoteCommandWord(name)), std::string(name) + "\n");
        frontEnd.Ok("register -d " + QuoteCommandWord(name));
    }
    // Only a name is pasted bare as the procedure.
    frontEnd.Ok("register odd 0x80001000 -p " + QuoteCommandWord("show;pwned=1"));
    EXPECT_EQ(frontEnd.Fails("display -r odd"), "display error-invalid display procedure show;pwned=1");
}

} // namespace
