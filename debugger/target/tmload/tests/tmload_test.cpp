/*
 * Runs the target-module loader against the test modules' shared libraries under a temporary
 * installation root. The suite setup builds that root and sets the environment before the first
 * load. Each test then goes through Create, which captures standard error around the call and
 * returns the module together with the split texts and the messages. The tests share the root, the
 * environment and the working directory, so a test that moves a file or changes a variable or the
 * directory puts it back before it checks the outcome.
 */
#include "debugger/target/tmload/tmload.h"

#include "support/base/searchpath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

class NullSink : public DcuMessageSink {
  public:
    int OnDcuMessage(DcuMessage *) override { return 1; }
};

// Every test of this program loads the test modules from one installation root made before the
// first load: its lib is the test modules' folder and its stdcfg holds a boot image, so that a
// module's own search list (set once, when the library is attached) can be seen.
class TmLoadTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps two runs on one machine out of each other's root.
        root_ = new fs::path(fs::temp_directory_path() / ("tmload-root-" + std::to_string(::getpid())));
        fs::create_directories(*root_ / "stdcfg");
        fs::create_directory_symlink(fs::path(QP44_TEST_ROOT) / "lib", *root_ / "lib");
        // The temporary stream is closed at the end of this statement, so the boot image is
        // complete before a module looks for it.
        std::ofstream(*root_ / "stdcfg" / "tmzeb.rcu") << "image";
        ::setenv("QP44ROOT", root_->c_str(), 1);
        ::unsetenv("TMDebugXK");
        ::unsetenv("HKDebug");
    }
    static void TearDownTestSuite() {
        // Removes the link named lib but not the folder it points to, since remove_all does not
        // follow symbolic links.
        fs::remove_all(*root_);
        delete root_;
    }

    struct Result {
        std::unique_ptr<TapMonitor> tm;
        std::string kind, name, parameters, stderrText;
    };
    Result Create(const std::string &text) {
        Result r;
        char kind[256], name[256], parameters[256];
        testing::internal::CaptureStderr();
        // The loader empties the three buffers before it refuses a long text, so copying them
        // below reads terminated strings even when no module was made.
        r.tm.reset(CreateTargetModule(text.c_str(), &sink_, kind, name, parameters, sizeof kind));
        r.stderrText = testing::internal::GetCapturedStderr();
        r.kind = kind;
        r.name = name;
        r.parameters = parameters;
        return r;
    }

    static fs::path *root_;
    NullSink sink_;
};

fs::path *TmLoadTest::root_ = nullptr;

TEST_F(TmLoadTest, ConnectTextsAndModuleKinds) {
    // The expected kind is the one after the aliases, not the word typed. In "zeb host a b" the
    // name ends before the second blank, so the parameters are " a b" with that blank kept. Blanks
    // before the kind or the name are skipped.
    struct Case {
        const char *text;
        const char *kind;
        const char *name;
        const char *parameters;
    } cases[] = {
        {"tcp unit0", "zop_k910", "unit0", ""},
        {"ppi lpt1", "zop_ppi", "lpt1", ""},
        {"zeb host", "zeb_soc", "host", ""},
        {"zun_soc host", "zeb_soc", "host", ""},
        {"zun_ppi lpt1", "zeb_ppi", "lpt1", ""},
        {"zun_usb usb", "zun_usb", "usb", ""},
        {"zeb host a b", "zeb_soc", "host", " a b"},
        {"  zeb_ppi   lpt2  -x", "zeb_ppi", "lpt2", "  -x"},
        {"Zeb host", "Zeb", "host", ""}, // aliases are compared exactly
        {"zeb", "zeb_soc", "", ""},
    };
    for (const Case &c : cases) {
        Result r = Create(c.text);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.name, c.name) << c.text;
        EXPECT_EQ(r.parameters, c.parameters) << c.text;
        // The library tried is named after the module kind (it may exist in the build once built).
        if (!r.tm) {
            EXPECT_EQ(r.stderrText, "cannot open tm_" + std::string(c.kind) + ".so\n") << c.text;
        }
    }
}

TEST_F(TmLoadTest, LongTextGivesNothingAndSaysNothing) {
    // "testkind " has 9 characters: with 247 more the text reaches the refused length of 256, with
    // 246 it stays at 255 and loads.
    Result r = Create("testkind " + std::string(247, 'x'));
    EXPECT_FALSE(r.tm);
    EXPECT_EQ(r.stderrText, "");
    Result shorter = Create("testkind " + std::string(246, 'x'));
    EXPECT_TRUE(shorter.tm);
}

TEST_F(TmLoadTest, FactoryReceivesItsFiveArguments) {
    char sink[32];
    // The sink's address is put into text so that it can be compared with the second argument in
    // the module's report.
    std::snprintf(sink, sizeof sink, "%p", static_cast<void *>(&sink_));
    Result plain = Create("testkind dev");
    ASSERT_TRUE(plain.tm);
    EXPECT_EQ(plain.stderrText, "");
    EXPECT_EQ(plain.tm->GetErrorText(), "args 0 " + std::string(sink) + " 0 1 1");
    ::setenv("TMDebugXK", "", 1);
    // The loader asks only whether TMDebugXK exists, so setting it turns the third argument from 0
    // to 1.
    Result debug = Create("testkind dev");
    ::unsetenv("TMDebugXK");
    // The variable is already removed here, because a failing ASSERT leaves the test at once and
    // would otherwise leave it set for later tests.
    ASSERT_TRUE(debug.tm);
    EXPECT_EQ(debug.tm->GetErrorText(), "args 0 " + std::string(sink) + " 1 1 1");
}

TEST_F(TmLoadTest, LoadFailuresAndTheirMessages) {
    // The kinds holding a slash or a dot are refused by the name check before any folder is
    // searched, yet give the same message as a library that is not found. The whole of standard
    // error is compared, so "tm == NULL" must come without a line end.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"nosuch dev", "cannot open tm_nosuch.so\n"},
        {"nofactory dev", "cannot  find CreateTM function in tm_nofactory.so\n"},
        {"nullfactory dev", "tm == NULL"},
        {"../lib/tm_testkind dev", "cannot open tm_../lib/tm_testkind.so\n"},
        {"a/b dev", "cannot open tm_a/b.so\n"},
        {"test.kind dev", "cannot open tm_test.kind.so\n"},
    };
    for (const Case &c : cases) {
        Result r = Create(c.text);
        EXPECT_FALSE(r.tm) << c.text;
        EXPECT_EQ(r.stderrText, c.message) << c.text;
    }
}

TEST_F(TmLoadTest, WorkingDirectoryIsNeverSearched) {
    fs::path work = *root_ / "work";
    fs::create_directories(work);
    // The copy gets a kind name of its own, so that a load could succeed only by looking in the
    // working directory.
    fs::copy_file(*root_ / "lib" / "tm_testkind.so", work / "tm_cwdkind.so");
    fs::path old = fs::current_path();
    fs::current_path(work);
    Result r = Create("cwdkind dev");
    fs::current_path(old);
    EXPECT_FALSE(r.tm);
    EXPECT_EQ(r.stderrText, "cannot open tm_cwdkind.so\n");
}

TEST_F(TmLoadTest, ModuleKeepsItsOwnSearchList) {
    int before = 0;
    GetSearchDirectories(&before);
    Result r = Create("testkind where");
    ASSERT_TRUE(r.tm);
    EXPECT_EQ(r.tm->Connect("where", ""), 0);
    // Compared as paths, so a doubled separator in the module's answer makes no difference.
    EXPECT_EQ(fs::path(r.tm->GetErrorText()), *root_ / "stdcfg" / "tmzeb.rcu");
    int after = 0;
    GetSearchDirectories(&after);
    EXPECT_EQ(after, before); // the loading program's list is its own
}

TEST_F(TmLoadTest, CommonConnectSteps) {
    Result r = Create("testkind dev");
    ASSERT_TRUE(r.tm);
    EXPECT_EQ(r.tm->Connect("nolink", ""), 0);
    EXPECT_STREQ(r.tm->GetErrorText(), "cannot open link");
    EXPECT_EQ(r.tm->Connect("textlink", ""), 0);
    EXPECT_STREQ(r.tm->GetErrorText(), "device refused");
    // With the boot image gone the same "nolink" call reports the missing image instead of the
    // link, which shows that the image is looked up before the link is opened.
    fs::rename(*root_ / "stdcfg" / "tmzeb.rcu", *root_ / "stdcfg" / "away");
    EXPECT_EQ(r.tm->Connect("nolink", ""), 0);
    // Put back before the check, since other tests look for the same image.
    fs::rename(*root_ / "stdcfg" / "away", *root_ / "stdcfg" / "tmzeb.rcu");
    EXPECT_STREQ(r.tm->GetErrorText(), "cannot find tmzeb.rcu");
}

} // namespace
