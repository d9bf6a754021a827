// Option text of every character (blanks, single and double quotes, backslashes, '$', '#', '%', ';',
// backquotes, parentheses, escaped line ends) reaches the tools as the shell makes words of the text
// the user typed: under make, from the project manager's own build, and after a trace of the build
// is imported and saved. Random texts from a seed, checked against /bin/sh and GNU make themselves.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "platform/os/process.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "toolsetplugin/tests/standincalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pwb;
using kit::Name;

namespace {

bool MakeIsInstalled() { return std::system("make --version > /dev/null 2>&1") == 0; }

// The words /bin/sh makes of a text, in the directory given.
std::vector<std::string> ShellWordsOf(const std::string &text, const std::string &directory) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {"(no pipe)"};
    const std::string script = "printf '%s\\0' x " + text;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> words;
    for (size_t at = 0; at < out.size();) {
        size_t nul = out.find('\0', at);
        if (nul == std::string::npos)
            nul = out.size();
        words.push_back(out.substr(at, nul - at));
        at = nul + 1;
    }
    if (words.empty() || words[0] != "x" || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"(the shell refused: " + text + ")"};
    words.erase(words.begin());
    return words;
}

// The words a tool gets of switches given their values as the next word: the option text writes
// them joined ("-I" and "dir" as "-Idir").
std::vector<std::string> JoinedSwitchValues(const std::vector<std::string> &words) {
    std::vector<std::string> joined;
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == "-I" && i + 1 < words.size()) {
            joined.push_back(words[i] + words[i + 1]);
            ++i;
        } else {
            joined.push_back(words[i]);
        }
    return joined;
}

std::vector<std::string> SortedWords(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

// A call's words but the object file it writes (where an imported project puts its objects is the
// import's matter, not the options').
std::vector<std::string> WithoutObject(std::vector<std::string> words) {
    const auto o = std::find(words.begin(), words.end(), "-o");
    if (o != words.end() && o + 1 != words.end())
        words.erase(o, o + 2);
    return words;
}

// Typed option texts: words of random values from the characters that mean something to make or
// the shell, each written in one of the ways the shell reads as that value.
class TextGenerator {
  public:
    explicit TextGenerator(unsigned seed) : random_(seed) {}

    // A text of one to three words, the names of its macros made from prefix.
    std::string Text(const std::string &prefix) {
        std::string text;
        const int words = 1 + Below(3);
        for (int w = 0; w < words; ++w) {
            const std::string name = prefix + std::to_string(w);
            std::string word;
            switch (Below(6)) {
            case 0: // the whole word quoted
                word = Quoted("-D" + name + "=" + Value());
                break;
            case 1: // a word no option claims
                word = Quoted("+" + name + Value());
                break;
            case 2: // the shell's expansions, unquoted (split into words) and quoted
                word = Below(2) ? "-D" + name + "=$QP44_OPTION_TEXT" : "\"-D" + name + "=${HOME}/a b\"";
                break;
            default:
                word = "-D" + name + "=" + Quoted(Value());
            }
            text += (w ? std::string(1 + Below(2), ' ') : std::string()) + word;
        }
        return text;
    }

  private:
    int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    // make's own "$$", "$(" and "${" stay out: in option text they are make's.
    std::string Value() {
        static const std::string kCharacters = "ab9 '\"\\$#%;`()=";
        std::string value;
        const int length = Below(8);
        for (int i = 0; i < length; ++i) {
            char c = kCharacters[static_cast<size_t>(Below(static_cast<int>(kCharacters.size())))];
            if (!value.empty() && value.back() == '$' && (c == '$' || c == '(' || c == '{'))
                c = 'a';
            value += c;
        }
        return value;
    }

    static bool Plain(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '%' || c == '='; }

    // The value in pieces, each in one of the shell's forms.
    std::string Quoted(const std::string &value) {
        std::string out;
        for (size_t at = 0; at < value.size();) {
            const size_t length = std::min(value.size() - at, static_cast<size_t>(1 + Below(4)));
            const std::string piece = value.substr(at, length);
            at += length;
            switch (Below(4)) {
            case 0:
                out += "'";
                for (char c : piece)
                    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
                out += "'";
                break;
            case 1:
                out += '"';
                for (char c : piece) {
                    if (c == '"' || c == '\\' || c == '$' || c == '`')
                        out += '\\';
                    out += c;
                }
                // a backslash before a line end joins the lines, inside double quotes too
                if (Below(4) == 0)
                    out += "\\\n";
                out += '"';
                break;
            case 2:
                for (char c : piece) {
                    if (!Plain(c))
                        out += '\\';
                    out += c;
                }
                break;
            default:
                for (char c : piece) {
                    // '#' starts no comment inside a word
                    if (!Plain(c) && !(c == '#' && !out.empty()))
                        out += '\\';
                    out += c;
                }
            }
        }
        if (out.find("$(") != std::string::npos || out.find("${") != std::string::npos ||
            out.find("$$") != std::string::npos)
            return Quoted(value); // another drawing of the pieces
        return out.empty() ? "''" : out;
    }

    std::mt19937 random_;
};

class OptionText : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pm_optiontext_test.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        ::setenv("QP44_OPTION_TEXT", "two  words", 1);
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        shell.activeToolset = ts.get();
        bin = dir.Join("bin");
        ::mkdir(bin.ToString().c_str(), 0700);
        for (const char *name : {"qp44cc", "qp44libr"})
            ::symlink(TOOLSTANDIN, bin.Join(name).ToString().c_str());
    }
    void TearDown() override {
        if (project *p = shell.CurrentProject())
            p->Close(0);
        shell.SetCurrentProject(nullptr);
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    // A shell command in the case's directory with the stand-ins first on PATH, logging to log.
    int Run(const std::string &command, const std::string &log) {
        const std::string line = "unset MAKEFLAGS MAKELEVEL MFLAGS; cd '" + work.ToString() + "' && PATH='" +
                                 bin.ToString() + "':\"$PATH\" QP44_STANDIN_LOG='" +
                                 work.Join(log).ToString() + "' " + command;
        return std::system(line.c_str());
    }
    // The words the own build hands the tool of an element's build action.
    std::vector<std::string> OwnBuild(project *p, projectElement *e) {
        std::vector<CommandLines> commands;
        std::vector<std::string> pcOs;
        kit::DirectoryScope scope(work);
        if (ts->GetActionExecuteCommandLines(p, e, e->GetBuildActionTag(), &commands, 0, &pcOs) != 0 ||
            commands.size() != 1)
            return {"(no command line)"};
        // each word as the tool runner makes it an argument
        std::vector<std::string> words;
        for (const std::string &w : commands[0]) {
            std::vector<std::string> split = SplitCommandLine(w);
            words.push_back(split.size() == 1 ? split[0] : w);
        }
        return words;
    }
    std::vector<projectElement *> Collected(project *p) {
        BuildSteps steps;
        kit::DirectoryScope scope(work);
        p->CollectBuildSteps(steps, 1, p->Root());
        std::vector<projectElement *> elements;
        for (const auto &[e, action] : steps.rows)
            elements.push_back(e);
        return elements;
    }

    // One project of a module with sources, the project's and each source's option text typed as
    // given, through a save, make, the own build and an import of make's trace.
    void Check(const std::string &caseName, const std::string &projectText,
               const std::vector<std::string> &sourceTexts) {
        SCOPED_TRACE(caseName + ": project options [" + projectText + "]");
        work = dir.Join(caseName);
        ::mkdir(work.ToString().c_str(), 0700);
        auto p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join("p.mak"), 0);
        projectElement *module = p->Root()->AddChild(work.Join("app.lku"), 0, 0, nullptr);
        ASSERT_NE(module, nullptr);
        optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
        optionStringParser parser(cc, 0);
        cc.SetValueTable(p->Tag(), parser.Parse(projectText, p->Tag(), 2100), 0, 0);
        std::vector<projectElement *> sources;
        for (size_t k = 0; k < sourceTexts.size(); ++k) {
            const std::string name = "s" + std::to_string(k) + ".c";
            kit::WriteWholeFile(work.Join(name), "int x;\n");
            projectElement *e = module->AddChild(work.Join(name), 0, 0, nullptr);
            ASSERT_NE(e, nullptr);
            // as the options folder's element line reads: the project's options and the source's own
            cc.SetValueTable(e->GetOptionTag(),
                             parser.Parse("$(PWB_C_COMPILER) " + sourceTexts[k], e->GetOptionTag(), 2100), 0,
                             0);
            sources.push_back(e);
        }
        p->SetModified(1);
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        const std::string makefile = kit::ReadWholeFile(work.Join("p.mak"));
        const std::string folder = kit::ReadWholeFile(work.Join("p.opt"));
        SCOPED_TRACE(folder);

        // (a) under make, each compiler gets the words the shell makes of the typed texts
        ASSERT_EQ(Run("make -f p.mak > make.out 2>&1", "make.log"), 0)
            << kit::ReadWholeFile(work.Join("make.out")) << makefile;
        const std::vector<std::vector<std::string>> calls = pwbtest::StandInCalls(work.Join("make.log"));
        ASSERT_EQ(calls.size(), sources.size() + 1) << kit::ReadWholeFile(work.Join("make.out"));
        const std::vector<std::string> projectWords = ShellWordsOf(projectText, work.ToString());
        for (size_t k = 0; k < sources.size(); ++k) {
            SCOPED_TRACE("source options [" + sourceTexts[k] + "]");
            const std::string name = sources[k]->GetTag().Text();
            std::vector<std::string> options = calls[k];
            ASSERT_GE(options.size(), 5u);
            EXPECT_EQ(options[0], "qp44cc");
            // the words the project manager adds itself: -c, the source, -o and the object
            const auto o = std::find(options.begin(), options.end(), "-o");
            ASSERT_NE(o, options.end());
            ASSERT_NE(o + 1, options.end());
            options.erase(o, o + 2);
            for (const char *own : {"qp44cc", "-c"})
                options.erase(std::find(options.begin(), options.end(), own));
            ASSERT_NE(std::find(options.begin(), options.end(), name), options.end());
            options.erase(std::find(options.begin(), options.end(), name));
            std::vector<std::string> expected = JoinedSwitchValues(projectWords);
            for (const std::string &w : JoinedSwitchValues(ShellWordsOf(sourceTexts[k], work.ToString())))
                expected.push_back(w);
            EXPECT_EQ(SortedWords(options), SortedWords(expected))
                << ::testing::PrintToString(calls[k]) << makefile;

            // (b) the own build hands the tool the same words in the same order
            EXPECT_EQ(OwnBuild(p.get(), sources[k]), calls[k]);
        }
        EXPECT_EQ(OwnBuild(p.get(), module), calls.back());

        // (b) the own build's up-to-date decisions are make's, after any prerequisite changed
        // the sources made older than what is made of them; then one of them changed now
        const size_t touched = std::hash<std::string>()(caseName) % sources.size();
        auto stamp = [&](const std::string &name, struct timespec when) {
            const struct timespec both[2] = {when, when};
            ASSERT_EQ(::utimensat(AT_FDCWD, work.Join(name).ToString().c_str(), both, 0), 0) << name;
        };
        for (projectElement *e : sources)
            stamp(e->GetTag().Text(), {::time(nullptr) - 300, 0});
        EXPECT_EQ(Run("make -q -f p.mak", "q.log"), 0);
        EXPECT_TRUE(Collected(p.get()).empty());
        stamp(sources[touched]->GetTag().Text(), {0, UTIME_NOW});
        EXPECT_NE(Run("make -q -f p.mak", "q.log"), 0);
        ASSERT_EQ(Run("make -n -f p.mak > n.out 2>&1", "n.log"), 0);
        const std::string dry = kit::ReadWholeFile(work.Join("n.out"));
        EXPECT_EQ(Collected(p.get()), (std::vector<projectElement *>{sources[touched], module})) << dry;
        // two tool calls (beside the commands that make the objects' folder)
        size_t tools = 0;
        for (size_t at = 0; at < dry.size(); at = dry.find('\n', at) + 1) {
            tools += dry.compare(at, 4, "qp44") == 0 ? 1 : 0;
            if (dry.find('\n', at) == std::string::npos)
                break;
        }
        EXPECT_EQ(tools, 2u) << dry;

        // (c) a trace of the build, imported, saved and opened again, hands the tools the same words
        // (the own build's words being make's, as checked above)
        ASSERT_EQ(Run("make -n -B -d -f p.mak > trace.txt 2>&1", "trace.log"), 0);
        p->Close(0);
        p.reset();
        shell.messages.clear();
        ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
            << ::testing::PrintToString(shell.messages);
        project *imported = shell.CurrentProject();
        imported->SetModified(1);
        ASSERT_EQ(imported->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        const std::string importedFolder = kit::ReadWholeFile(work.Join("trace.opt"));
        imported->Close(0);
        shell.SetCurrentProject(nullptr);
        ASSERT_EQ(OpenProject(nullptr, work.Join("trace.mak")), 1)
            << ::testing::PrintToString(shell.messages);
        project *opened = shell.CurrentProject();
        projectElement *app = opened->Root()->FirstChild();
        ASSERT_NE(app, nullptr);
        size_t k = 0;
        for (projectElement *e = app->FirstChild(); e; e = e->Next())
            if (!e->IsContainer() && k < sources.size()) {
                EXPECT_EQ(SortedWords(WithoutObject(OwnBuild(opened, e))),
                          SortedWords(WithoutObject(calls[k++])))
                    << importedFolder;
            }
        EXPECT_EQ(k, sources.size());
        opened->Close(0);
        shell.SetCurrentProject(nullptr);
    }

    RecordingShell shell;
    kit::Path dir, bin, work;
    std::unique_ptr<toolset> ts;
};

// The texts users typed that reached the tools changed: backslashes turned into slashes, a '#' that
// cut the options folder's line, single quotes the own build took apart, '$' that make expanded.
TEST_F(OptionText, TypedTextsReachTheToolsAsTheShellReadsThem) {
    if (!MakeIsInstalled())
        GTEST_SKIP() << "no make";
    const struct {
        const char *name, *project;
        std::vector<std::string> sources;
    } cases[] = {
        {"backslashes", "-DWIN=C:\\\\temp", {"-DVERSION=\\\"1.0\\\" -DWIN2=C:\\\\temp", "\"-DQ=x\\\"y\""}},
        {"hash", "-DCOLOUR=\"#ff0000\" -O2", {"-DC2='\"#1\"' +x#y", "-DN=\\#"}},
        {"quotes", "'-DS=a b' -DT=\\\"x\\\" -DU='\"#1\"'", {"-DMSG='\"hi there\"'", "-DX='a  b'"}},
        {"dollars", "-I$HOME/inc -DH=\"$HOME\"", {"-DD='$x' -DE=\\$y -DF=\"a\\$\"", "-DU=$QP44_OPTION_TEXT"}},
        {"others", "'-D%=;' -DP='(x)' -DB='`b`'", {"-DL=\"a\\\nb\" -DM=a\\\nb", "-DPC=100%"}},
        // what make would expand that is no macro of the project's nor of the environment reaches
        // the tool as typed: make's own variables and functions, the shell's ${NAME}
        {"references", "-DMK='$(CC)' -DE=\"${QP44_UNSET_145}x\"",
         {"-DS='$(shell touch X)' -DI=\"${QP44_OPTION_TEXT}\"", "'-DV=$(MAKE_VERSION)' -DD='$(@D)'"}},
        // a tilde the shell expands where the value stands apart from its switch
        {"tildes", "-I ~/inc2", {"-I ~root/inc -DT='~/x'", "-I ~nosuchuser145/y -I '~'/z"}},
    };
    ::unsetenv("CC");
    ::unsetenv("QP44_UNSET_145");
    for (const auto &c : cases)
        Check(c.name, c.project, c.sources);
    // make ran no function of the typed text, under make -n or make
    EXPECT_FALSE(dir.Join("references").Join("X").Exists());
}

// Seeded random texts of those characters, hundreds of them.
TEST_F(OptionText, RandomTextsReachTheToolsAsTheShellReadsThem) {
    if (!MakeIsInstalled())
        GTEST_SKIP() << "no make";
    for (unsigned seed = 1; seed <= 50; ++seed) {
        TextGenerator generate(seed);
        const std::string projectText = generate.Text("P");
        std::vector<std::string> sourceTexts;
        for (int k = 0; k < 4; ++k)
            sourceTexts.push_back(generate.Text("S" + std::to_string(k) + "_"));
        Check("seed" + std::to_string(seed), projectText, sourceTexts);
        if (HasFatalFailure() || HasFailure())
            break; // one case's report is enough to go on
    }
}

// What the shell would make of option text that the own build cannot make (run a command, the
// shell's own parameters, an operator): the build is refused with the reason, and no tool starts.
TEST_F(OptionText, TheOwnBuildRefusesWhatOnlyTheShellCanExpand) {
    struct {
        const char *text, *refusal;
    } cases[] = {
        {"-DD=`date`", "`"},
        {"-DD=\"`date`\"", "`"},
        {"-DV=$$(date)", "$("},
        {"-DP=$$$$", "$$"},
        {"-DQ=$$?", "$?"},
        {"-DA=a;b", "the operator ;"},
        {"-DL=\"a", "an unterminated double quote"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string make = c.text; // as make hands it to the shell: "$$" is one '$'
        for (size_t at = 0; (at = make.find("$$", at)) != std::string::npos; ++at)
            make.replace(at, 2, "$");
        shellEvaluation e = EvaluateShellWords(make);
        EXPECT_TRUE(e.words.empty());
        EXPECT_NE(e.refusal.find(c.refusal), std::string::npos) << e.refusal;
    }
    // ...and what it can make is the shell's
    ::setenv("QP44_OPTION_TEXT", "two  words", 1);
    for (const char *text :
         {"a  'b c' \"d\\\"e\" f\\ g", "-I$HOME/x \"$HOME\" ${QP44_OPTION_TEXT}x", "~/a ~ b~ \"~\"",
          "-DX=a#b #comment", "'' \"\" $UNSET_QP44 x$UNSET_QP44", "a\\\nb \"c\\\nd\" 'e\\\nf'",
          "$ a$ \"$\" 100%", "~root/inc -I~root ~nosuchuser145/x ~root ~\"root\"/x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(EvaluateShellWords(text).words, ShellWordsOf(text, "/"));
    }
}

} // namespace

namespace {

// A line end that the option text holds between quotes cannot stand in a line make reads (make
// would end the macro or the command there): the save fails as a failed write does, message 1,41,
// and the files stay as they were.
TEST_F(OptionText, ALineEndInOptionTextFailsTheSave) {
    work = dir.Join("lineend");
    ::mkdir(work.ToString().c_str(), 0700);
    project p;
    p.SetToolset(ts.get());
    p.InitNewProject(work.Join("p.mak"), 0);
    projectElement *module = p.Root()->AddChild(work.Join("app.lku"), 0, 0, nullptr);
    kit::WriteWholeFile(work.Join("s.c"), "int s;\n");
    projectElement *source = module->AddChild(work.Join("s.c"), 0, 0, nullptr);
    ASSERT_NE(source, nullptr);
    p.SetModified(1);
    ASSERT_EQ(p.Save(nullptr), 1);
    const std::string makefile = kit::ReadWholeFile(work.Join("p.mak"));
    const std::string folder = kit::ReadWholeFile(work.Join("p.opt"));
    optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
    optionStringParser parser(cc, 0);
    for (kit::Name tag : {p.Tag(), source->GetOptionTag()}) {
        SCOPED_TRACE(tag.Text());
        cc.SetValueTable(tag, parser.Parse("-DA='a\nb' -g", tag, 2100), 0, 0);
        shell.messages.clear();
        p.SetModified(1);
        EXPECT_EQ(p.Save(nullptr), 0);
        ASSERT_FALSE(shell.messages.empty());
        EXPECT_EQ(shell.messages.back().kind, 1);
        EXPECT_EQ(shell.messages.back().number, 41);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("p.mak")), makefile);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("p.opt")), folder);
        cc.SetValueTable(tag, parser.Parse("-g", tag, 2100), 0, 0);
    }
    p.Close(0);
}

} // namespace

namespace {

// A project of one program with sources, saved; the option texts of the tools given for the project
// and for elements (source name, or "app.lku").
struct typedOptions {
    std::string tool, element, text;
};

class OptionMeaning : public OptionText {
  protected:
    std::unique_ptr<project> Make(const std::string &name, int sources,
                                  const std::vector<typedOptions> &typed,
                                  const std::string &moduleName = "app.lku") {
        work = dir.Join(name);
        ::mkdir(work.ToString().c_str(), 0700);
        auto p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join("p.mak"), 0);
        module = p->Root()->AddChild(work.Join(moduleName), 0, 0, nullptr);
        sourceElements.clear();
        for (int k = 0; k < sources; ++k) {
            const std::string file = "s" + std::to_string(k) + ".c";
            kit::WriteWholeFile(work.Join(file), "int x;\n");
            sourceElements.push_back(module->AddChild(work.Join(file), 0, 0, nullptr));
        }
        for (const typedOptions &t : typed) {
            optionSet &set = *ts->GetOptionSet(Name(t.tool.c_str()));
            optionStringParser parser(set, 0);
            kit::Name tag = p->Tag();
            if (!t.element.empty()) {
                tag = kit::Name();
                for (projectElement *e = module; e; e = e == module ? module->FirstChild() : e->Next())
                    if (e->GetTag().Text() == t.element)
                        tag = e->GetOptionTag();
            }
            EXPECT_TRUE(tag) << t.element;
            const std::string text = t.element.empty() ? t.text : "$(PWB_" + t.tool + ") " + t.text;
            set.SetValueTable(tag, parser.Parse(text, tag, 2100), 0, 0);
        }
        p->SetModified(1);
        return p;
    }
    // The saved project opened and saved again writes the same makefile and options folder (but for
    // the list of elements changed since their last build, which the first save holds).
    void ExpectReopenedSavesTheSame() {
        auto withoutModifiedList = [&](const std::string &text) {
            std::string out;
            for (size_t at = 0; at < text.size();) {
                size_t end = std::min(text.find('\n', at), text.size());
                if (text.compare(at, 18, "PWB_MODIFIED_LIST=") != 0)
                    out += text.substr(at, end - at) + "\n";
                at = end + 1;
            }
            return out;
        };
        const std::string makefile = kit::ReadWholeFile(work.Join("p.mak"));
        const std::string folder = withoutModifiedList(kit::ReadWholeFile(work.Join("p.opt")));
        shell.SetCurrentProject(nullptr);
        ASSERT_EQ(OpenProject(nullptr, work.Join("p.mak")), 1) << ::testing::PrintToString(shell.messages);
        shell.CurrentProject()->SetModified(1);
        ASSERT_EQ(shell.CurrentProject()->Save(nullptr), 1);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("p.mak")), makefile);
        EXPECT_EQ(withoutModifiedList(kit::ReadWholeFile(work.Join("p.opt"))), folder);
        shell.CurrentProject()->Close(0);
        shell.SetCurrentProject(nullptr);
    }
    projectElement *module = nullptr;
    std::vector<projectElement *> sourceElements;
};

// The two builds handed a program's inputs in two orders (make: the libraries of the option macro
// before the objects; the own build: after them): both hand the objects first, then the libraries,
// as a traced link line has them, whether the libraries are the project's or the program's own.
TEST_F(OptionMeaning, BothBuildsLinkTheObjectsThenTheLibraries) {
    if (!MakeIsInstalled())
        GTEST_SKIP() << "no make";
    const struct {
        const char *name;
        std::vector<typedOptions> typed;
        std::vector<std::string> libraries;
    } cases[] = {
        {"project", {{"LINKER", "", "libutil.lib -Llib"}}, {"libutil.lib"}},
        {"program", {{"LINKER", "app.lku", "libutil.lib other.lib"}}, {"libutil.lib", "other.lib"}},
        {"both", {{"LINKER", "", "a.lib"}, {"LINKER", "app.lku", "b.lib"}}, {"a.lib", "b.lib"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<project> p = Make(c.name, 2, c.typed);
        for (const std::string &library : c.libraries)
            kit::WriteWholeFile(work.Join(library), "");
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        ASSERT_EQ(Run("make -f p.mak > make.out 2>&1", "make.log"), 0)
            << kit::ReadWholeFile(work.Join("make.out"));
        const std::vector<std::vector<std::string>> calls = pwbtest::StandInCalls(work.Join("make.log"));
        ASSERT_EQ(calls.size(), 3u);
        const std::vector<std::string> &link = calls.back();
        const auto firstLibrary = std::find(link.begin(), link.end(), c.libraries.front());
        ASSERT_NE(firstLibrary, link.end()) << ::testing::PrintToString(link);
        EXPECT_EQ(
            std::vector<std::string>(firstLibrary, firstLibrary + static_cast<long>(c.libraries.size())),
            c.libraries);
        for (auto w = firstLibrary; w != link.end(); ++w)
            EXPECT_FALSE(w->ends_with(".zob")) << ::testing::PrintToString(link);
        EXPECT_EQ(OwnBuild(p.get(), module), link);
        p->Close(0);
    }
}

// Option text that ends the tool's command where the shell reads it (a comment, an operator, a line
// end between commands) ran the tool without its source under make, or ran the rest as a command:
// the save is refused with the own build's reason, which the own build gives too; the files stay.
TEST_F(OptionMeaning, TextThatEndsTheCommandIsRefusedBySaveAndOwnBuild) {
    for (const char *text : {"-DCOMM=1 #comment here", "-DA=1; echo INJECTED", "-DA=a&b", "-DA=1 | tee x"}) {
        SCOPED_TRACE(text);
        std::unique_ptr<project> p = Make("cut", 1, {});
        ASSERT_EQ(p->Save(nullptr), 1);
        const std::string makefile = kit::ReadWholeFile(work.Join("p.mak"));
        const std::string folder = kit::ReadWholeFile(work.Join("p.opt"));
        optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
        const kit::Name tag = sourceElements[0]->GetOptionTag();
        cc.SetValueTable(
            tag, optionStringParser(cc, 0).Parse(std::string("$(PWB_C_COMPILER) ") + text, tag, 2100), 0, 0);
        shell.messages.clear();
        p->SetModified(1);
        EXPECT_EQ(p->Save(nullptr), 0);
        ASSERT_FALSE(shell.messages.empty());
        const auto refusal = shell.messages.back();
        EXPECT_EQ(refusal.kind, 3);
        EXPECT_EQ(refusal.number, 21);
        ASSERT_EQ(refusal.arguments.size(), 1u);
        EXPECT_NE(refusal.arguments[0].find("The options of C_COMPILER hand the shell "), std::string::npos);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("p.mak")), makefile);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("p.opt")), folder);
        shell.messages.clear();
        EXPECT_EQ(OwnBuild(p.get(), sourceElements[0]), std::vector<std::string>{"(no command line)"});
        ASSERT_FALSE(shell.messages.empty());
        EXPECT_EQ(shell.messages.back().arguments, refusal.arguments);
        p->Close(0);
        std::system(("rm -rf '" + work.ToString() + "'").c_str());
    }
}

// A tab between quotes in a source's options made the project unsaveable (error 22): make and the
// shell carry it, so it is written, and both builds hand it to the tool.
TEST_F(OptionMeaning, ATabBetweenQuotesReachesTheTool) {
    if (!MakeIsInstalled())
        GTEST_SKIP() << "no make";
    std::unique_ptr<project> p = Make("tab", 1, {{"C_COMPILER", "s0.c", "'-DT=a\tb' \"-DU=c\td\""}});
    ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    ASSERT_EQ(Run("make -f p.mak > make.out 2>&1", "make.log"), 0)
        << kit::ReadWholeFile(work.Join("make.out"));
    const std::vector<std::vector<std::string>> calls = pwbtest::StandInCalls(work.Join("make.log"));
    ASSERT_EQ(calls.size(), 2u);
    for (const char *word : {"-DT=a\tb", "-DU=c\td"})
        EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), word), calls[0].end())
            << ::testing::PrintToString(calls[0]);
    EXPECT_EQ(OwnBuild(p.get(), sourceElements[0]), calls[0]);
    p->Close(0);
    // ...and a reopen reads it back: a save of the reopened project writes the same files
    ExpectReopenedSavesTheSame();
}

// A macro undefined and defined again by a source reaches the tool in that order under make, and
// the own build hands make's words; a reopen and save changes nothing.
TEST_F(OptionMeaning, MacroWordsReachTheToolInTheirOrder) {
    if (!MakeIsInstalled())
        GTEST_SKIP() << "no make";
    std::unique_ptr<project> p = Make("order", 2,
                                      {{"C_COMPILER", "", "-UX -DY=1 -g"},
                                       {"C_COMPILER", "s0.c", "-DX=1 -UY"},
                                       {"C_COMPILER", "s1.c", "-UZ -DZ=2 -O2"}});
    ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    ASSERT_EQ(Run("make -f p.mak > make.out 2>&1", "make.log"), 0)
        << kit::ReadWholeFile(work.Join("make.out"));
    const std::vector<std::vector<std::string>> calls = pwbtest::StandInCalls(work.Join("make.log"));
    ASSERT_EQ(calls.size(), 3u);
    auto before = [](const std::vector<std::string> &words, const char *a, const char *b) {
        const auto first = std::find(words.begin(), words.end(), a);
        return first != words.end() && std::find(first, words.end(), b) != words.end();
    };
    EXPECT_TRUE(before(calls[0], "-UX", "-DX=1")) << ::testing::PrintToString(calls[0]);
    EXPECT_TRUE(before(calls[0], "-DY=1", "-UY")) << ::testing::PrintToString(calls[0]);
    EXPECT_TRUE(before(calls[1], "-UZ", "-DZ=2")) << ::testing::PrintToString(calls[1]);
    EXPECT_EQ(OwnBuild(p.get(), sourceElements[0]), calls[0]);
    EXPECT_EQ(OwnBuild(p.get(), sourceElements[1]), calls[1]);
    p->Close(0);
    ExpectReopenedSavesTheSame();
}

// The librarian's reading of its words (its own option table): the options that take a value (the
// next word, or the rest of the word), its switches, and the files in order. Names are read in
// either case.
struct librarianReading {
    std::multiset<std::pair<std::string, std::string>> values;
    std::set<std::string> switches;
    std::vector<std::string> files;
};

librarianReading ReadLibrarianWords(const std::vector<std::string> &words) {
    const std::vector<std::string> valued = {"EX", "O", "L", "F", "R"}, switches = {"ZND", "Z", "I", "X"};
    librarianReading r;
    for (size_t k = 0; k < words.size(); ++k) {
        const std::string &w = words[k];
        if (w.size() < 2 || w[0] != '-') {
            r.files.push_back(w);
            continue;
        }
        std::string name = w.substr(1);
        for (char &ch : name)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
            r.switches.insert(name);
            continue;
        }
        const auto option = std::find_if(valued.begin(), valued.end(),
                                         [&](const std::string &v) { return name.starts_with(v); });
        if (option == valued.end())
            r.switches.insert(w); // no option of the librarian: it says so, whatever its place
        else if (name == *option)
            r.values.insert({*option, k + 1 < words.size() ? words[++k] : std::string("(none)")});
        else
            r.values.insert({*option, w.substr(1 + option->size())});
    }
    return r;
}

// Words of a tool's options that the option set does not know, typed in the options window or in a
// library's option text, reach the tool with their meaning: the librarian's "-r x" (x the value of
// -r) was handed on as "x -r", a file x and an -r taking the next word. The librarian's reading of
// the typed words, as /bin/sh splits them, is the oracle: under make the call holds every value and
// switch typed, the typed files in their order and no other file than the module's objects; the own
// build hands make's words, and a reopen and save changes nothing.
TEST_F(OptionMeaning, UnknownOptionsKeepTheWordsAfterThem) {
    if (!MakeIsInstalled())
        GTEST_SKIP() << "no make";
    const struct {
        const char *name;
        std::vector<typedOptions> typed;
    } cases[] = {
        {"project", {{"LIBRARIAN", "", "-r x"}}},
        {"library", {{"LIBRARIAN", "util.lib", "-r sym"}}},
        {"both", {{"LIBRARIAN", "", "-EX first"}, {"LIBRARIAN", "util.lib", "-r second -x"}}},
        {"files-and-options", {{"LIBRARIAN", "util.lib", "extra.zob -r y more.zob -L lib"}}},
        {"quoted", {{"LIBRARIAN", "util.lib", "-r 'a b' -x"}}},
        {"switch-then-file", {{"LIBRARIAN", "util.lib", "-x extra.zob"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<project> p = Make(c.name, 2, c.typed, "util.lib");
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        ASSERT_EQ(Run("make -f p.mak > make.out 2>&1", "make.log"), 0)
            << kit::ReadWholeFile(work.Join("make.out"));
        const std::vector<std::vector<std::string>> calls = pwbtest::StandInCalls(work.Join("make.log"));
        ASSERT_EQ(calls.size(), 3u);
        const std::vector<std::string> &library = calls.back();
        const librarianReading read = ReadLibrarianWords({library.begin() + 1, library.end()});
        std::vector<std::string> typedFiles;
        for (const typedOptions &t : c.typed) {
            const librarianReading typed = ReadLibrarianWords(ShellWordsOf(t.text, work.ToString()));
            for (const auto &v : typed.values)
                EXPECT_EQ(read.values.count(v), 1u)
                    << v.first << " " << v.second << " in " << ::testing::PrintToString(library);
            for (const std::string &w : typed.switches)
                EXPECT_EQ(read.switches.count(w), 1u) << w << " in " << ::testing::PrintToString(library);
            typedFiles.insert(typedFiles.end(), typed.files.begin(), typed.files.end());
        }
        std::vector<std::string> files;
        for (const std::string &f : read.files)
            if (!f.starts_with("p.dir/"))
                files.push_back(f);
        EXPECT_EQ(files, typedFiles) << ::testing::PrintToString(library);
        EXPECT_EQ(OwnBuild(p.get(), module), library);
        p->Close(0);
        ExpectReopenedSavesTheSame();
    }
}

// For one macro the last of its -D and -U words wins, as the driver hands them on in order.
std::map<std::string, std::string> MacrosOf(const std::vector<std::string> &words) {
    std::map<std::string, std::string> macros;
    for (const std::string &w : words) {
        if (w.starts_with("-D")) {
            const size_t eq = w.find('=');
            macros[w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
                eq == std::string::npos ? "1" : w.substr(eq + 1);
        } else if (w.starts_with("-U")) {
            macros.erase(w.substr(2));
        }
    }
    return macros;
}

// Imported sources whose -D and -U words of one macro stand in several options: the project takes
// the words most sources share, and a source written as the project's options followed by its own
// additions would hand a word of the project after the source's word of the same macro, flipping
// the macro's meaning. Each source's macros under make and the own build are those of its traced
// words.
TEST_F(OptionMeaning, ImportedMacroWordsKeepTheirMeaningBesideTheProjects) {
    if (!MakeIsInstalled())
        GTEST_SKIP() << "no make";
    const struct {
        const char *name;
        std::vector<std::string> traced; // one text per source
    } cases[] = {
        {"defined-then-undefined", {"-DY=2 -UY -v", "-DY=2 -UY -DL=1 -v", "-UY -v"}},
        {"undefined-then-defined", {"-UY -DY=2", "-UY -DY=2 -DZ=1", "-UY"}},
        {"project-defines", {"-DX=1 -g", "-DX=1 -UX", "-DX=1 -O2"}},
        {"project-undefines", {"-UX -g", "-UX -DX=3", "-UX"}},
        {"several-macros", {"-DA=1 -UB -DB=2 -UA", "-UB -DA=1", "-DB=2 -UA -DA=3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<project> p = Make(c.name, static_cast<int>(c.traced.size()), {});
        optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
        for (size_t k = 0; k < c.traced.size(); ++k)
            cc.SetImportedValueTable(sourceElements[k]->GetOptionTag(),
                                     optionStringParser(cc, 1).Parse(c.traced[k], kit::Name(), 2100));
        cc.DeriveProjectValues(p->Tag());
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        ASSERT_EQ(Run("make -f p.mak > make.out 2>&1", "make.log"), 0)
            << kit::ReadWholeFile(work.Join("make.out"));
        const std::vector<std::vector<std::string>> calls = pwbtest::StandInCalls(work.Join("make.log"));
        ASSERT_EQ(calls.size(), c.traced.size() + 1);
        for (size_t k = 0; k < c.traced.size(); ++k) {
            SCOPED_TRACE(c.traced[k]);
            EXPECT_EQ(MacrosOf(calls[k]), MacrosOf(ShellWordsOf(c.traced[k], work.ToString())))
                << ::testing::PrintToString(calls[k]);
            EXPECT_EQ(OwnBuild(p.get(), sourceElements[k]), calls[k]);
        }
        p->Close(0);
        ExpectReopenedSavesTheSame();
    }
}

} // namespace
