/*
 * Feeds small macro files to ReadImportedMacroFile and compares the macros gathered and the
 * messages shown. Include lines bring in further files, whose definitions join the same result;
 * known names and name pairs then decide which definitions are dropped, with messages. The two
 * line parsers are checked alone at the end.
 */
#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/project.h"

using namespace pwb;
using kit::Name;
using pwbtest::ToolsetTest;

namespace {

using Message = RecordingShell::Message;

class MacroFiles : public ToolsetTest {
  protected:
    void Write(const std::string &name, const std::string &text) {
        kit::WriteWholeFile(dir.Join(name), text);
    }
    // Gives back 0, or the number of the message for the failure, such as 14 and 122 below.
    int Read(const std::string &name, NamedValues &macros, const NamedValues *known = nullptr,
             const std::vector<std::pair<std::string, std::string>> *pairs = nullptr) {
        auto p = MakeProject(dir);
        return ts->ReadImportedMacroFile(name, p.get(), &macros, known, pairs);
    }
    void SetUp() override {
        ToolsetTest::SetUp();
        Make();
    }
};

TEST_F(MacroFiles, DefinitionsAndIncludes) {
    std::string longValue(300, 'v');
    // INCDIR stands before the include line that uses it, which so becomes sub/more.mac. The later
    // A = 2 wins over A = 1.
    Write("top.mac", "# comment\nA = 1\nINCDIR = sub\ninclude $(INCDIR)/more.mac\n  include top.mac\n"
                     "A = 2\nEQ = B = C\nNOVALUE =\n= novalue\n-include other.mac\nLONG = " +
                         longValue + "\n");
    ::mkdir(dir.Join("sub").ToString().c_str(), 0700);
    Write("sub/more.mac", "M = from include\n");
    NamedValues macros;
    EXPECT_EQ(Read("top.mac", macros), 0);
    EXPECT_EQ(
        macros,
        (NamedValues{
            {"INCDIR", "sub"}, {"M", "from include"}, {"A", "2"}, {"EQ", "B = C"}, {"LONG", longValue}}));
    // The file that includes itself costs one message; the lines after that include are still
    // read.
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 123, {dir.Join("top.mac").ToString()}}}));
}

TEST_F(MacroFiles, FailuresAndChecks) {
    NamedValues macros;
    EXPECT_EQ(Read("absent.mac", macros), 14);
    EXPECT_EQ(Read("", macros), 14);
    Write("empty.mac", "");
    // The empty file brings no message of its own, but with nothing defined anywhere the whole
    // read ends with 122.
    Write("comments.mac", "# one\n#A = 1\ninclude empty.mac\ninclude\ninclude nowhere.mac\n");
    shell.messages.clear();
    EXPECT_EQ(Read("comments.mac", macros), 122);
    EXPECT_EQ(shell.messages,
              (std::vector<Message>{{1, 14, {""}}, {1, 14, {"nowhere.mac"}}, {1, 122, {"comments.mac"}}}));

    Write("checks.mac", "PWB_X = 1\nY = PWB_Z\nKNOWN = 1\nUSES = KNOWN\nP1 = x\nQ = P1\nP2 = y\nOK = fine\n");
    NamedValues known = {{"KNOWN", "k"}};
    std::vector<std::pair<std::string, std::string>> pairs = {{"P1", "P2"}};
    shell.messages.clear();
    EXPECT_EQ(Read("checks.mac", macros, &known, &pairs), 0);
    // Of eight definitions one is left: a definition goes when its name or its value meets a
    // reserved, known or paired name.
    EXPECT_EQ(macros, (NamedValues{{"OK", "fine"}}));
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 101, {"PWB_Z"}},
                                                    {1, 102, {"PWB_X"}},
                                                    {1, 103, {"KNOWN"}},
                                                    {1, 104, {"KNOWN"}},
                                                    {1, 103, {"P1"}},
                                                    {1, 104, {"P1"}},
                                                    {1, 103, {"P2"}}}));

    // A chain of includes deeper than the limit stops with 1,123.
    for (int i = 0; i < 70; ++i)
        Write("c" + std::to_string(i) + ".mac", "V" + std::to_string(i) + " = " + std::to_string(i) +
                                                    "\ninclude c" + std::to_string(i + 1) + ".mac\n");
    shell.messages.clear();
    EXPECT_EQ(Read("c0.mac", macros), 0);
    // Each file defines one macro, so the count of macros equals the number of files read before
    // the stop.
    EXPECT_EQ(macros.size(), toolset::kMaxMacroIncludeDepth);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].number, 123);
}

TEST(MacroLines, IncludeAndDefinitionLines) {
    struct Case {
        const char *line;
        Value include;
    } includes[] = {
        {"include a.mac", "a.mac"},   {" \tinclude  b c  ", "b c"}, {"include", ""},
        {"-include a", std::nullopt}, {"includes a", std::nullopt}, {"# include a", std::nullopt}};
    // A bare "include" gives an empty name, not nullopt: it is an include line without a file,
    // hence the 14 with "" above.
    for (const Case &c : includes)
        EXPECT_EQ(toolset::GetIncludeFileName(c.line), c.include) << c.line;
    std::string n, v;
    EXPECT_EQ(toolset::ParseMacroLine(" A = b = c ", n, v), 1);
    EXPECT_EQ(n, "A");
    EXPECT_EQ(v, "b = c");
    for (const char *bad : {"A =", "= x", "#A = 1", "no equals"})
        EXPECT_EQ(toolset::ParseMacroLine(bad, n, v), 0) << bad;
}

} // namespace
