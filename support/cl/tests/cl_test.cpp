// Host-side tests of the command language: the API a program embedding it uses.
#include "support/base/exceptions.h"
#include "support/base/hashtable.h"
#include "support/base/trace.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"
#include "support/cl/clinternal.h"
#include "support/cl/clwhen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::string output;
int handlerCalls = 0;

int Output(const char *text) {
    output += text;
    return 0;
}
void Handler(int) { ++handlerCalls; }

class CL : public ::testing::Test {
  protected:
    void SetUp() override {
        clinit(Output, nullptr, Handler);
        clseterrormode(kCLErrorStop);
        output.clear();
        handlerCalls = 0;
    }
    void TearDown() override {
        clseterrormode(kCLErrorStop);
        EXPECT_EQ(ExceptionDepth(), -1);
    }
    // Runs a text and expects it to succeed; gives its result.
    static std::int32_t Run(const std::string &text) {
        std::int32_t result = -12345;
        EXPECT_EQ(clexecute(text.c_str(), &result), 1) << text << "\n" << clerrorreport();
        return result;
    }
    static std::string Fail(const std::string &text) {
        std::int32_t result = 0;
        EXPECT_EQ(clexecute(text.c_str(), &result), 0) << text;
        return clerrorreport();
    }
};

// ------------------------------------------------------------------ argument parsing

struct ParseResult {
    int form = -1;
    std::int32_t number = 0, present = 0, flag = 0, longFlag = 0;
    const char *first = nullptr, *second = nullptr;
    std::int32_t firstNumber = 0;
    std::string rest;
    std::string words; // the texts of the form's strings
};
ParseResult parsed;

// `pa`: one integer option -n, a flag -f sharing its present flag with -flag, a rest option -m;
// forms: none; one integer; one string; two strings.
void ParseCommand() {
    parsed = ParseResult();
    static CLArgSpec intForm[] = {{kCLArgInt, &parsed.firstNumber}};
    static CLArgSpec stringForm[] = {{kCLArgString, &parsed.first}};
    static CLArgSpec twoForm[] = {{kCLArgString, &parsed.first}, {kCLArgString, &parsed.second}};
    static CLArgForm forms[] = {{0, nullptr}, {1, intForm}, {1, stringForm}, {2, twoForm}};
    CLOption options[] = {
        {"n", &parsed.present, {kCLArgInt, &parsed.number}},
        {"f", &parsed.flag, {kCLArgFlag, nullptr}},
        {"flag", &parsed.flag, {kCLArgFlag, nullptr}},
        {"m", nullptr, {kCLArgRest, &parsed.rest}},
    };
    CLArgDescriptor d{4, forms, 4, options};
    parsed.form = clparseargs(&d, 0, nullptr);
    if (parsed.first)
        parsed.words = parsed.first;
    if (parsed.second)
        parsed.words += std::string(" ") + parsed.second;
}

TEST_F(CL, ParseArgumentsSelectsFormsAndOptions) {
    claddcommand("pa", ParseCommand, "pa\n");
    struct Case {
        const char *text;
        int form;
        std::int32_t number, present, firstNumber;
        const char *words, *rest;
    } cases[] = {
        {"pa\n", 0, 0, 0, 0, "", ""},
        {"pa 12\n", 1, 0, 0, 12, "", ""},
        {"pa abc\n", 2, 0, 0, 0, "abc", ""},            // the integer form fails, the next form fits
        {"pa x y\n", 3, 0, 0, 0, "x y", ""},
        {"pa -n 5 file\n", 2, 5, 1, 0, "file", ""},
        {"pa -5\n", 1, 0, 0, -5, "", ""},               // "-5" is no option: a positional word
        {"pa -n 0x10 -n 3\n", 3, 16, 1, 0, "-n 3", ""}, // a repeated option stays positional
        {"pa a -m one two three\n", 2, 0, 0, 0, "a", "one two three"},
        {"pa (7)\n", 1, 0, 0, 7, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Run(c.text);
        EXPECT_EQ(parsed.form, c.form);
        EXPECT_EQ(parsed.number, c.number);
        EXPECT_EQ(parsed.present, c.present);
        EXPECT_EQ(parsed.firstNumber, c.firstNumber);
        EXPECT_EQ(parsed.words, c.words);
        EXPECT_EQ(parsed.rest, c.rest);
    }
    Run("pa -f x\n");
    EXPECT_EQ(parsed.flag, 1);
    Run("pa -flag\n");
    EXPECT_EQ(parsed.flag, 1);
    EXPECT_EQ(parsed.form, 0);

    struct Failure {
        const char *text, *report;
    } failures[] = {
        {"pa -n\n", "pa error-argument(s) needed\n"},
        {"pa -n x\n", "pa error-invalid number\n"},
        {"pa a b c\n", "pa error-invalid command incorrect number of arguments\n"},
    };
    for (const Failure &f : failures)
        EXPECT_EQ(Fail(f.text), f.report);
    clremovecommand("pa");
}

// ------------------------------------------------------------------ command table

int firstCalls = 0, secondCalls = 0;
void FirstHandler() { ++firstCalls; }
void SecondHandler() { ++secondCalls; }

TEST_F(CL, RegisteringTwiceKeepsTheFirst) {
    claddcommand("twice", FirstHandler, "first\n");
    claddcommand("twice", SecondHandler, "second\n");
    Run("twice\n");
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_STREQ(clcommandhelp("twice"), "first\n");
    EXPECT_EQ(clremovecommand("twice"), 1);
    EXPECT_EQ(clremovecommand("twice"), 0);
    EXPECT_EQ(clfindcommand("twice"), nullptr);
    EXPECT_EQ(clfindcommand("if")->tokenType, 257);
}

std::intptr_t seenWord = 0;
void UserHandler(std::intptr_t word) {
    seenWord = word;
    CommandServices *services = clcommandservices();
    CLValueRecord first, second;
    std::int32_t n = services->Argument(0, &first);
    services->Argument(1, &second);
    std::string text = std::to_string(services->ArgumentCount()) + ":" + std::to_string(first.kind) + "/" +
                       std::to_string(n) + ":" + std::to_string(second.kind) + "/" + second.text;
    services->SetResult(1, CLValueRecord{1, 0, text.c_str()});
}

TEST_F(CL, ServicesRoundTripValuesAndPassTheUserWord) {
    CommandServices *services = clcommandservices();
    ASSERT_EQ(services->RegisterCommand("svc", UserHandler, "svc\n", 4242), 1);
    Run("r = (svc (41 + 1) word)\n");
    EXPECT_EQ(seenWord, 4242);
    CLValueRecord value;
    ASSERT_EQ(services->GetVariable("r", &value), 1);
    EXPECT_EQ(value.kind, 1);
    EXPECT_STREQ(value.text, "2:0/42:1/word");

    services->SetVariable("si", 0, CLValueRecord{0, -7, nullptr});
    services->SetVariable("ss", 1, CLValueRecord{1, 0, "text"});
    ASSERT_EQ(services->GetVariable("si", &value), 1);
    EXPECT_EQ(value.kind, 0);
    EXPECT_EQ(value.integer, -7);
    ASSERT_EQ(services->GetVariable("ss", &value), 1);
    EXPECT_STREQ(value.text, "text");
    EXPECT_EQ(services->GetVariable("nothing_here", &value), 0);
    EXPECT_EQ(services->Execute("si += 1\n"), 1);
    EXPECT_EQ(clgetintvariable("si"), -6);
    EXPECT_EQ(services->Output("out\n"), 0);
    EXPECT_EQ(output, "out\n");
    EXPECT_EQ(services->RemoveCommand("svc"), 1);
}

void RaiseFormatLike() { clcommandservices()->RaiseError("bad %s%n text"); }

TEST_F(CL, RaisedMessagesAreNeverFormats) {
    claddcommand("raiser", RaiseFormatLike, "");
    EXPECT_EQ(Fail("raiser\n"), "raiser error-bad %s%n text\n");
    EXPECT_STREQ(cllasterrorcommand(), "raiser");
    EXPECT_STREQ(cllasterrormessage(), "bad %s%n text");
    clremovecommand("raiser");
}

// ------------------------------------------------------------------ calls by name

CLValue callResult;
int callStatus = -1;
void CallFromCommand() { callStatus = clcallprocedure("triple", 1, std::vector<const char *>{"14"}.data(), &callResult); }

void CallThenRaise() {
    clcallprocedure("from_file", 0, nullptr, nullptr);
    clraise("after the call");
}

// An error that a command raises after it called a procedure of a file names the command's own
// statement (a typed one: no file), not the procedure's last statement.
TEST_F(CL, AnErrorAfterACallNamesTheCallersStatement) {
    const std::string path = ::testing::TempDir() + "callfile.cl";
    FILE *file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("proc from_file {\n    x = 1\n}\n", file);
    std::fclose(file);
    Run("include \"" + path + "\"\n");
    claddcommand("callraise", CallThenRaise, "");
    EXPECT_EQ(Fail("callraise\n"), "callraise error-after the call\n");
    clremovecommand("callraise");
    clremoveprocedure("from_file");
    std::remove(path.c_str());
}

TEST_F(CL, CallProcedureGivesTheResultInsideAndOutsideAProgram) {
    Run("proc triple { $$ = $1 + $1 + $1 }\nproc none { x = 1 }\n");
    const char *words[] = {"5"};
    CLValue result;
    EXPECT_EQ(clcallprocedure("triple", 1, words, &result), 1);
    EXPECT_EQ(result.type(), kCLString);
    EXPECT_STREQ(result.text(), "555");
    EXPECT_EQ(clcallprocedure("none", 0, nullptr, &result), 0);
    EXPECT_EQ(clcallprocedure("no_such_procedure", 0, nullptr, &result), 0);
    // A command failing in the call is named in the report, and is not current afterwards.
    Run("proc fails_in_command { rewind \"never-opened\" }\n");
    EXPECT_EQ(clcallprocedure("fails_in_command", 0, nullptr, &result), 0);
    EXPECT_STREQ(cllasterrorcommand(), "rewind");
    EXPECT_EQ(clcurrentcommand(), nullptr);
    clremoveprocedure("fails_in_command");

    // A procedure redefined between two calls from outside a program: the second call runs the new
    // body and reads nothing of the freed one.
    EXPECT_EQ(clcallprocedure("triple", 1, words, &result), 1);
    Run("proc triple { $$ = $1 + $1 }\n");
    EXPECT_EQ(clcallprocedure("triple", 1, words, &result), 1);
    EXPECT_STREQ(result.text(), "55");
    Run("proc triple { $$ = $1 + $1 + $1 }\n");

    claddcommand("callit", CallFromCommand, "");
    Run("callit\n");
    EXPECT_EQ(callStatus, 1);
    EXPECT_STREQ(callResult.text(), "141414");
    clremovecommand("callit");
    callResult = CLValue();
}

// ------------------------------------------------------------------ host access to variables

TEST_F(CL, PathsAndGettersReadWithoutConfusingTypes) {
    Run("pa_arr.k = 7\npa_arr[\"k2\"] = \"5\"\npa_arr[3] = \"x\"\nTrapHandler[0] = 5\n");
    EXPECT_EQ(clgetintvariable("pa_arr[k]"), 7);
    EXPECT_EQ(clgetintvariable("pa_arr.k"), 7);
    EXPECT_EQ(clgetintvariable("pa_arr[\"k\"]"), 7);
    EXPECT_EQ(clgetintvariable("pa_arr[k2]"), 5);  // a number held as a string
    EXPECT_EQ(clgetintvariable("pa_arr[3]"), 0);   // a string that is no number
    EXPECT_EQ(clgetintvariable("pa_arr"), 0);      // an array
    EXPECT_EQ(clgetintvariable("nothing_at_all"), 0);
    EXPECT_EQ(clgetintvariable("TrapHandler[0]"), 5);
    EXPECT_EQ(clgetstringvariable("TrapHandler[0]"), nullptr);
    EXPECT_STREQ(clgetstringvariable("pa_arr[3]"), "x");
    EXPECT_EQ(clgetstringvariable("pa_arr[]")  , nullptr);
    EXPECT_EQ(clgetintvariable(".k"), 0);
    EXPECT_EQ(clgetintvariable("pa_arr[]"), 0);
    EXPECT_EQ(clisset("pa_arr.k"), 1);
    EXPECT_EQ(clremovevariable("pa_arr.k"), 1);
    EXPECT_EQ(clisset("pa_arr.k"), 0);
    EXPECT_EQ(clremovevariable("pa_arr.k"), 0);
}

TEST_F(CL, SetStringVariableStoresTextsByteForByte) {
    const char *texts[] = {"plain", "a \"quoted\" word", "back\\slash\\", "two\nlines", "x\"; write \"injected",
                           "", "\\\"\\n", "a##b", "#", "tab\there\x01"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        clsetstringvariable("stored", text);
        ASSERT_NE(clgetstringvariable("stored"), nullptr);
        EXPECT_STREQ(clgetstringvariable("stored"), text);
    }
    EXPECT_EQ(output, "");
    EXPECT_EQ(clsetintvariable("stored_n", -9), -9);
    EXPECT_EQ(clgetintvariable("stored_n"), -9);
    // A text that fails gives 0.
    EXPECT_EQ(clsetintvariable("bad name", 3), 0);
}

// A name from outside (an event's, an element keyed by a file's path) is set as a variable or an
// element and never runs as text.
TEST_F(CL, SetVariableNamesNeverRunText) {
    const char *refused[] = {
        "x_r = 1\nwrite injected\ny_r", "v_r; write injected", "v_r[write injected]", "v_r[1 + 1]",
        "v_r[\"k\"] ; write injected ; w", "v_r[\"unclosed", "", "9lives", "v_r.", "v_r[]", "v_r..k"};
    for (const char *name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(clsetintvariable(name, 4), 0);
        EXPECT_EQ(clsetstringvariable(name, "s"), 0);
    }
    EXPECT_EQ(output, "");
    EXPECT_EQ(clisset("x_r"), 0);
    EXPECT_EQ(clisset("v_r"), 0);

    // Elements: a bare or quoted key is the same key; a quoted key holds any text.
    const struct {
        const char *name;
        const char *key; // the element's key as the language reads it
    } elements[] = {
        {"e_a[3]", "3"},
        {"e_a[\"3\"]", "3"},
        {"e_a.k", "k"},
        {"e_a[\"/src/a b.c\"]", "/src/a b.c"},
        {"e_a[\"x\"] = 1\nwrite injected\nb[\"y\"]", "x\"] = 1\nwrite injected\nb[\"y"},
        {"e_a[\"q\"\"]", "q\""},
        {"e_a[\"$x [sys id] #\"]", "$x [sys id] #"},
    };
    for (auto [name, key] : elements) {
        SCOPED_TRACE(name);
        EXPECT_EQ(clsetintvariable(name, 42), 42);
        output.clear();
        ASSERT_TRUE(clexecute(("write (e_a[" + QuoteCommandString(key) + "])\n").c_str(), nullptr));
        EXPECT_EQ(output, "42\n");
    }
    EXPECT_EQ(clsetintvariable("e_n.inner[\"deep\"].x", 7), 7);
    EXPECT_EQ(clgetintvariable("e_n.inner.deep.x"), 7);
}

// ------------------------------------------------------------------ results and errors

int stepsLeft = 0;
int CountDown() { return --stepsLeft < 0; }

TEST_F(CL, StepHookBoundsLoopsAndCalls) {
    clsetstephook(CountDown);
    const struct {
        const char *text;
        int budget;
        bool stops;
    } cases[] = {
        {"while (1) { }\n", 1000, true},
        {"for (i_s = 0; 1; i_s++) { }\n", 1000, true},
        {"proc fan_s { fan_s ; fan_s }\nfan_s\n", 100, true},
        // One step for the text, eleven for the loop's conditions.
        {"n_s = 0\nwhile (n_s < 10) { n_s++ }\n", 12, false},
        {"n_s = 0\nwhile (n_s < 10) { n_s++ }\n", 11, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        stepsLeft = c.budget;
        if (c.stops)
            EXPECT_NE(Fail(c.text).find("execution stopped by the host"), std::string::npos);
        else
            Run(c.text);
    }
    clsetstephook(nullptr);
    Run("n_s = 0\nwhile (n_s < 10) { n_s++ }\n");
}

// An interrupt requested while a program runs (here by the host's service, at its second call, as a
// windowed host reads a key) ends every kind of long-running statement with "interrupted": loops,
// a loop whose errors are ignored, reads and writes of a named pipe that no peer opens, a `sys`
// command; the next text runs once the host has cleared the request.
int serviceCalls = 0;
void InterruptAtSecondService() {
    if (++serviceCalls == 2)
        clrequestinterrupt();
    else
        clrequestservice();
}

TEST_F(CL, AnInterruptEndsWhatRuns) {
    char folder[] = "/tmp/cl-interrupt.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pipe = std::string(folder) + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string cases[] = {
        "while (1) { }\n",
        "for (i_i = 0; 1; i_i++) { }\n",
        "proc spin_i { while (1) { } }\nclerror -i\nspin_i\nwrite after\n",
        "r_i = fopen(\"" + pipe + "\", \"r\")\nwrite (fgets(\"" + pipe + "\"))\n",
        "fclose \"" + pipe + "\"\nw_i = fopen(\"" + pipe + "\", \"w\")\n",
        "sys sleep 1000\n",
    };
    clsetservicehook(InterruptAtSecondService);
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        serviceCalls = 0;
        clrequestservice();
        EXPECT_NE(Fail(text).find(kCLInterruptedText), std::string::npos);
        EXPECT_EQ(output.find("after"), std::string::npos);
        EXPECT_TRUE(clinterruptrequested());
        clclearinterrupt();
        clseterrormode(kCLErrorStop);
        output.clear();
        Run("write next\n");
        EXPECT_EQ(output, "next\n");
    }
    clsetservicehook(nullptr);
    std::remove(pipe.c_str());
    ::rmdir(folder);
}

// An interrupt names what it ended as every other error does: a command interrupted as it starts or
// while it waits ("sys error-interrupted"), a builtin by its own name, a bare loop with no name.
TEST_F(CL, AnInterruptNamesTheCommandItEnded) {
    const struct {
        const char *text;
        bool atStart; // requested before the text runs, else by the host's service while it runs
        const char *report;
    } cases[] = {
        {"sys true\n", true, "sys error-interrupted\n"},
        {"sys sleep 1000\n", false, "sys error-interrupted\n"},
        {"write (sys(\"true\"))\n", true, "sys error-interrupted\n"},
        {"write (sys(\"sleep 1000\"))\n", false, "sys error-interrupted\n"},
        {"clerror -i\nsys sleep 1000\nwrite after\n", false, "sys error-interrupted\n"},
        {"while (1) { }\n", false, "error-interrupted\n"},
    };
    clsetservicehook(InterruptAtSecondService);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Requested at the start, the host's service never requests another.
        serviceCalls = c.atStart ? 2 : 0;
        if (c.atStart)
            clrequestinterrupt();
        else
            clrequestservice();
        EXPECT_EQ(Fail(c.text), c.report);
        clclearinterrupt();
        clseterrormode(kCLErrorStop);
        Run("write next\n");
    }
    clsetservicehook(nullptr);
}

// A command that a Ctrl-C ended before the host heard of it (typed as it started, it reached the
// command still in the terminal's process group; the host's own signal is taken a moment later) is
// interrupted as one the host ended; a command that ends by SIGINT with no interrupt coming is not.
TEST_F(CL, ACommandEndedByTheInterruptBeforeTheHostHeardOfItIsInterrupted) {
    std::thread late([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        clrequestinterrupt();
    });
    EXPECT_EQ(Fail("sys kill -INT 0\n"), "sys error-interrupted\n");
    late.join();
    clclearinterrupt();
    clseterrormode(kCLErrorStop);
    Run("r_k = sys(\"kill -INT 0\")\n");
    EXPECT_EQ(clgetintvariable("r_k"), 130);
}

// A text the language makes never grows past its bound: doubling, appending in place, a line of a
// device that reads without end; each is the statement's error, and the variable keeps its value.
TEST_F(CL, TextsHaveABound) {
    const std::string tooLong = "string longer than " + std::to_string(kCLMaxTextLength) + " bytes";
    const char *cases[] = {
        "s_b = \"x\"\nfor (i_b = 0; i_b < 40; i_b++) { s_b = s_b + s_b }\n",
        "s_b = \"x\"\nfor (i_b = 0; i_b < 40; i_b++) { s_b += s_b + \"\" }\n",
        "r_b = fopen(\"/dev/zero\", \"r\")\ns_b = fgets(\"/dev/zero\")\n",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_NE(Fail(text).find(tooLong), std::string::npos);
    }
    Run("fclose /dev/zero\n");
    Run("s_b = \"x\"\nfor (i_b = 0; i_b < 24; i_b++) { s_b = s_b + s_b }\n");
    EXPECT_EQ(clgetintvariable("i_b"), 24);
}

// A NUL byte in a text or an included file refuses the line that holds it, with the reason.
TEST_F(CL, ANulByteRefusesItsLine) {
    using namespace std::string_view_literals;
    EXPECT_EQ(clexecute("write a\0b\n"sv, nullptr), 0);
    EXPECT_NE(clerrorreport().find(kCLNulLineText), std::string::npos);
    EXPECT_EQ(output, "");
    char name[] = "/tmp/cl-nul.XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const auto text = "write one\nwrite t\0wo\n"sv;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const std::string report = Fail(std::string("include ") + name + "\n");
    EXPECT_NE(report.find(std::string(name) + "(2)-" + kCLNulLineText), std::string::npos) << report;
    std::remove(name);
    Run("write after\n");
    // The statement before the refused line has not run: the whole text is checked first.
    EXPECT_EQ(output, "after\n");
}

TEST_F(CL, LineDirectivesAtTheEndsOfTheRangeCountSafely) {
    for (const char *text : {"#line 2147483648 f\nx_l = nosuch_x + 1\n", "#line 2147483647 f\n\n\n\nx_l = nosuch_x + 1\n"})
        EXPECT_NE(Fail(text).find("f("), std::string::npos) << text;
    EXPECT_NE(Fail("#line 12 f\nx_l = nosuch_x + 1\n").find("f(12)"), std::string::npos);
}

TEST_F(CL, ExecuteGivesTheTopIntegerAndReportsErrors) {
    EXPECT_EQ(Run("x_r = 6 * 7\n"), 42);
    EXPECT_EQ(Run("\"text\"\n"), 0);
    EXPECT_EQ(clexecute(nullptr, nullptr), 1);
    EXPECT_EQ(Fail("x_r = undefined_r\n"), "error-Reference to an uninitialised variable \"undefined_r\"\n");
    EXPECT_EQ(handlerCalls, 0);
    clseterrormode(kCLErrorIgnore);
    EXPECT_EQ(Run("x_r = undefined_r\nx_r = 3\n"), 3);
    EXPECT_EQ(handlerCalls, 1);
    char small[8];
    Fail("if (\n");
    EXPECT_EQ(handlerCalls, 2);
    EXPECT_EQ(clerrorreport(small, sizeof small), 7);
    EXPECT_STREQ(small, "syntax ");
    EXPECT_STREQ(cllasterrorcommand(), "syntax");
}

// The procedures of a script that stands for commands fail as commands do: named by the procedure
// called from outside the script, at the place it was called from; the script's own lines and
// helpers stay out of the report. Other scripts' procedures keep their full report.
TEST_F(CL, ErrorsInsideTheCommandScriptReadAsTheCalledProceduresOwn) {
    const std::string folder = ::testing::TempDir();
    const std::string commands = folder + "cl-commands.cfg";
    const std::string user = folder + "cl-user.cl";
    std::FILE *file = std::fopen(commands.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("proc cs_check { if ($1 == \"12\") { clerror (\"no such thing \" + $1) } }\n"
               "proc cs_enable { cs_check $1 }\n",
               file);
    std::fclose(file);
    file = std::fopen(user.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("proc cs_mine {\n    cs_enable 12\n}\n", file);
    std::fclose(file);
    Run("include \"" + commands + "\"\ninclude \"" + user + "\"\n");

    struct Case {
        const char *script, *call, *expected;
    };
    const Case cases[] = {
        {"", "cs_enable 12\n", nullptr}, // no command script: the full report
        {"cl-commands.cfg", "cs_enable 12\n", "cs_enable error-no such thing 12\n"},
        {"cl-commands.cfg", "cs_mine\n", "cs_enable error-@USER@(2)-no such thing 12\n"},
        {"other.cfg", "cs_enable 12\n", nullptr},
    };
    for (const Case &c : cases) {
        clsetcommandscript(c.script);
        const std::string got = Fail(c.call);
        if (!c.expected) {
            EXPECT_EQ(got.rfind("clerror error-" + commands + "(1)-no such thing 12\n", 0), 0u) << got;
            EXPECT_NE(got.find("cs_check-" + commands), std::string::npos) << got;
            continue;
        }
        std::string expected = c.expected;
        for (std::size_t at; (at = expected.find("@USER@")) != std::string::npos;)
            expected.replace(at, 6, user);
        EXPECT_EQ(got, expected) << c.script << ": " << c.call;
    }
    clsetcommandscript("");
    clremoveprocedure("cs_check");
    clremoveprocedure("cs_enable");
    clremoveprocedure("cs_mine");
    std::remove(commands.c_str());
    std::remove(user.c_str());
}

// ------------------------------------------------------------------ depth

void Reenter() { clexecute("reenter\n", nullptr); }

TEST_F(CL, DepthIsBoundedAndTheProgramGoesOn) {
    EXPECT_EQ(Fail("proc deep_p { deep_p }\ndeep_p\n"), "error-internal command language error call depth exceeded\n");
    claddcommand("reenter", Reenter, "");
    // Each level's failure ends that level only; the outermost run itself succeeds.
    Run("reenter\n");
    EXPECT_STREQ(cllasterrormessage(), "internal command language error call depth exceeded");
    EXPECT_EQ(Run("1 + 1\n"), 2);
    clremovecommand("reenter");
    clremoveprocedure("deep_p");
}

// ------------------------------------------------------------------ values that must not dangle

void RemoveX() { clremovevariable("dx"); }

TEST_F(CL, StackValuesOutliveTheirVariables) {
    Run("ds = (dt = \"a\") + (dt = \"b\")\n");
    EXPECT_STREQ(clgetstringvariable("ds"), "ab");
    claddcommand("removex", RemoveX, "");
    EXPECT_EQ(Fail("dx = 5\ndy = dx + (removex)\n"), "error-Reference to an uninitialised variable \"dx\"\n");
    Run("da.e = \"text\"\n");
    EXPECT_EQ(Fail("dx = [1]\ndy = dx + (removex) + 1\n"), "error-Reference to an uninitialised variable \"dx\"\n");
    clremovecommand("removex");
}

// ------------------------------------------------------------------ memory over loops

int probeDepth = -1, probeAnonymous = -1;
void Probe() {
    probeDepth = cltestoperanddepth();
    probeAnonymous = cltestanonymouscount();
}

// A value left on the operand stack or an anonymous array left alive by one pass would be there
// 20,000 times over at the probe, which allows at most the loop's own one or two.
TEST_F(CL, LoopsLeaveNoLeftovers) {
    claddcommand("probe", Probe, "");
    int before = cltestanonymouscount();
    Run("proc loop_m s i {\n"
        "  for (i = 0; i < 20000; i++) { s = \"a\" + \"b\"; [i, s]; s; i + 1 }\n"
        "  probe\n"
        "}\n"
        "loop_m\n"
        "for (i = 0; i < 1000; i++) { \"x\" + \"y\"; [1] }\n"
        "probe\n");
    EXPECT_LE(probeDepth, 1);
    EXPECT_LE(probeAnonymous - before, 2);
    EXPECT_EQ(cltestanonymouscount(), before);
    clremovecommand("probe");
}

} // namespace

namespace {

// ------------------------------------------------------------------ trace lines and parse-time rules

TEST_F(CL, TraceLinesOfCallsAndOperations) {
    Run("proc traced_p { x = $1 }\n");
    std::uint32_t saved = traceFlags;
    testing::internal::CaptureStdout();
    traceFlags = kTraceCommandCalls;
    Run("traced_p 1 (2) \"a b\"\n");
    traceFlags = kTraceCommandOperations;
    Run("y = 1\n");
    traceFlags = saved;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Info> calling traced_p 1 2 a b\n"
              "Info> executing  line  1\n");
}

TEST_F(CL, ProcedureNamedLikeAVariableIsRefused) {
    Run("pv_name = 1\n");
    EXPECT_EQ(Fail("proc pv_name { }\n"), "error-name is a variable pv_name\n");
    EXPECT_EQ(clfindprocedure("pv_name"), nullptr);
    EXPECT_EQ(clinprocedure(), 0);
}

int deepestFrames = 0;
void ProbeFrames() {
    if (ExceptionDepth() > deepestFrames)
        deepestFrames = ExceptionDepth();
}

TEST_F(CL, DeepestNestingStaysFarFromTheFrameLimit) {
    claddcommand("probe_frames", ProbeFrames, "");
    clseterrormode(kCLErrorIgnore);
    deepestFrames = 0;
    Run("proc nest_p { probe_frames; nest_p }\nnest_p\n");
    EXPECT_GT(deepestFrames, 200);
    EXPECT_LT(deepestFrames, kMaxExceptionFrames / 2);
    clremovecommand("probe_frames");
    clremoveprocedure("nest_p");
}

} // namespace

namespace {

// ------------------------------------------------------------------ the compiled `when`

std::vector<std::int32_t> whenEvents;
CLInstruction *RecordWhen(CLInstruction *control) {
    std::int32_t event = -1;
    if (CLInstruction *condition = clslot(control, 1)) {
        clrun(condition);
        event = clpopinteger();
    }
    whenEvents.push_back(event);
    EXPECT_NE(clslot(control, 2), nullptr);
    EXPECT_NE(clslot(control, 3), nullptr);
    clpush(CLValue::Integer(100 + static_cast<std::int32_t>(whenEvents.size())));
    return clslot(control, 4);
}

TEST_F(CL, WhenIsCompiledWithItsLinks) {
    clsetwhenhook(nullptr);
    EXPECT_EQ(Fail("w = when (1) { x = 1 }\n"), "error-internal command language error when not supported\n");
    clsetwhenhook(RecordWhen);
    whenEvents.clear();
    Run("w1 = when (2 + 3) n = 1 { n++ }\nw2 = when () { }\nwrite_after = 1\n");
    clsetwhenhook(clwhenstatement);
    EXPECT_EQ(whenEvents, (std::vector<std::int32_t>{5, -1}));
    EXPECT_EQ(clgetintvariable("w1"), 101);
    EXPECT_EQ(clgetintvariable("w2"), 102);
    EXPECT_EQ(clgetintvariable("write_after"), 1);
}

} // namespace

namespace {

TEST_F(CL, LargeArraysKeepEveryElementReachable) {
    Run("for (i = 0; i < 5000; i++) big[i] = i\n");
    EXPECT_EQ(clremovevariable("big[7]"), 1);
    EXPECT_EQ(clgetintvariable("big[7]"), 0);
    EXPECT_EQ(clgetintvariable("big[4999]"), 4999);
    EXPECT_EQ(Run("big2 = big\nbig2 == big\n"), 1);
    EXPECT_EQ(Run("sum = 0\nfor (i = 0; i < 5000; i++) if (i != 7) sum += big2[i]\nsum\n"), 5000 * 4999 / 2 - 7);
    EXPECT_EQ(Fail("big[7]\nx = big[7]\n"), "error-Reference to an uninitialised variable \"big[7]\"\n");
    EXPECT_EQ(Run("big[7] = 7\nbig == big2\n"), 0);
    EXPECT_EQ(Run("big2[7] = 7\nbig == big2\n"), 1);
    EXPECT_EQ(clremovevariable("big"), 1);
    EXPECT_EQ(clremovevariable("big2"), 1);
}

} // namespace

namespace {

TEST_F(CL, IterationFollowsTheBucketsNewestFirst) {
    Run("order_a = [\"k1\" => 1, \"k2\" => 2, \"k3\" => 3, \"k30\" => 4, \"x\" => 5]\n");
    CLVariable *array = clfindvariable("order_a");
    ASSERT_NE(array, nullptr);
    CLTable *elements = array->value.table();
    // Expected: bucket by bucket, each chain newest first.
    std::vector<std::string> inserted = {"k1", "k2", "k3", "k30", "x"}, expected;
    for (int b = 0; b < kCLArrayBuckets; ++b)
        for (auto i = inserted.rbegin(); i != inserted.rend(); ++i)
            if (HashString(kCLArrayBuckets, i->c_str()) == b)
                expected.push_back(*i);
    std::vector<std::string> seen;
    clstartscope(elements);
    while (CLVariable *v = clnextvariable())
        seen.push_back(v->name);
    EXPECT_EQ(seen, expected);
    std::vector<std::string> commands;
    clstartcommands();
    while (const char *name = clnextcommand())
        commands.push_back(name);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "proc"), commands.end());
}


// ------------------------------------------------------------------ call scopes

std::vector<std::string> listedScope;
CLValue heldArgument;
// Lists the calling procedure's scope, and holds on to its "$2" the first time.
void ListCallerScope() {
    CLTable *scope = clframes->savedLocal;
    listedScope.clear();
    clstartscope(scope);
    while (CLVariable *v = clnextvariable())
        listedScope.push_back(v->name);
    if (!heldArgument.variable())
        heldArgument = CLValue::Reference(cllookup(scope, "$2"));
}

// A call's scope as the language lists it: "$1".."$n", "$#" and "$" by bucket, newest first.
std::vector<std::string> ExpectedCallScope(int n) {
    std::vector<std::string> made, expected;
    for (int i = 1; i <= n; ++i) {
        std::string name = "$";
        made.push_back(name += std::to_string(i));
    }
    made.insert(made.end(), {"$#", "$"});
    for (int b = 0; b < kCLScopeBuckets; ++b)
        for (auto i = made.rbegin(); i != made.rend(); ++i)
            if (HashString(kCLScopeBuckets, i->c_str()) == b)
                expected.push_back(*i);
    return expected;
}

TEST_F(CL, CallScopesAreTheSameForEveryCall) {
    claddcommand("listscope", ListCallerScope, "");
    Run("proc lister { listscope; $$ = $($#) }\n");
    std::string many;
    for (int i = 1; i <= 20; ++i)
        many += " w" + std::to_string(i);
    struct Call {
        std::string words;
        int count;
        const char *last;
    } calls[] = {{" a b c", 3, "c"}, {" d e f", 3, "f"}, {" g", 1, "g"}, {many, 20, "w20"},
                 {many, 20, "w20"}, {" h i", 2, "i"}, {" j k l m", 4, "m"}};
    for (const Call &call : calls) {
        SCOPED_TRACE(call.words);
        Run("ls_result = lister" + call.words + "\n");
        EXPECT_EQ(listedScope, ExpectedCallScope(call.count));
        ASSERT_NE(clgetstringvariable("ls_result"), nullptr);
        EXPECT_STREQ(clgetstringvariable("ls_result"), call.last);
    }
    // The "$2" held since the first call left with that call's scope and stays its own.
    CLVariable *held = heldArgument.variable();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->container, nullptr);
    EXPECT_EQ(held->set, 0);
    heldArgument = CLValue();
    clremovecommand("listscope");
    clremoveprocedure("lister");
}


void DropCachedGlobal() { clremovevariable("cache_g"); }

TEST_F(CL, ReferencesFollowVariablesRemovedAndMadeAgainByACall) {
    claddcommand("dropg", DropCachedGlobal, "");
    // The same references run before and after the command removes the variable: afterwards they
    // must reach the variable the assignment makes anew, not the removed one.
    EXPECT_EQ(Run("cache_t = 0\nfor (i = 0; i < 3; i++) { cache_g = i; dropg; cache_g = 5 + i; cache_t += cache_g }\n"
                  "cache_t\n"),
              5 + 6 + 7);
    EXPECT_EQ(clgetintvariable("cache_g"), 7);
    // A procedure's own names shadow the global ones in every call, fresh scope or reused.
    Run("cache_x = \"global\"\nproc cache_p cache_x { cache_x = $1; $$ = cache_x }\nproc cache_q { $$ = cache_x }\n");
    EXPECT_EQ(Run("cache_r = \"\"\nfor (i = 0; i < 3; i++) cache_r = cache_r + (cache_p v) + (cache_q)\n"
                  "cache_r == \"vglobalvglobalvglobal\"\n"),
              1);
    clremovecommand("dropg");
    clremoveprocedure("cache_p");
    clremoveprocedure("cache_q");
}

} // namespace

namespace {

// The value of a global variable as text ("(unset)" when there is none), for comparisons of runs.
std::string GlobalText(const char *name) {
    CLVariable *v = clfindvariable(name);
    if (!v || !v->set)
        return "(unset)";
    if (v->value.type() == kCLInteger)
        return std::to_string(v->value.integer());
    if (v->value.type() == kCLString)
        return std::string("\"") + v->value.text() + "\"";
    return "(other)";
}

// A procedure's body runs on the general executor in its first call and as translated steps in
// later ones: each call must give the same result, or fail with the same report.
TEST_F(CL, ProcedureBodiesGiveTheSameResultsInEveryCall) {
    struct Case {
        const char *body;
        const char *expected; // the first call's result or error report
    };
    const Case cases[] = {
        // x op= constant
        {"x = 5; x += 3; $$ = x", "8"},
        {"x = 3; x += 1; $$ = (x += 2) * 10 + x", "66"},
        {"x = 1; x <<= 3; x |= 3; x -= 1; $$ = x", "10"},
        {"x = 7; x /= 0", "error-division by zero\n"},
        {"x = 7; x %= 0", "error-division by zero\n"},
        {"x = \"ab\"; x += \"cd\"; $$ = x", "\"abcd\""},
        {"x = \"ab\"; y = x; x += \"cd\"; $$ = x + y", "\"abcdab\""},
        {"x = \"ab\"; x += x; x += x; $$ = x", "\"abababab\""},
        {"x = \"abcb\"; x -= \"b\"; $$ = x", "\"acb\""},
        {"x = \"key=value\"; x %= \"=\"; $$ = x", "\"value\""},
        {"x = \"abc\"; x <<= 2; $$ = x", "\"ab\""},
        {"x = \"ab\"; x += 1", nullptr},
        {"x = 5; x += \"a\"", nullptr},
        {"x = \"a\"; x ^= \"b\"", nullptr},
        {"u_never2 += 1", nullptr},
        // variable op text constant
        {"x = \"key=value\"; $$ = (x / \"=\") + \"|\" + (x % \"=\") + \"|\" + (x - \"=\")", "\"key|value|keyvalue\""},
        {"x = \"key\"; $$ = (x / \"=\") + \"|\" + (x % \"=\") + \"|\" + (x - \"=\") + \"|\" + (x / \"\")",
         "\"key|key|key|key\""},
        {"x = \"abc\"; $$ = (x == \"abc\") * 1000 + (x != \"abc\") * 100 + (x < \"abd\") * 10 + (x >= \"abd\")",
         "1010"},
        {"x = \"b\"; $$ = (x > \"a\") * 100 + (x <= \"a\") * 10 + (x > \"ba\")", "100"},
        {"x = \"abc\"; $$ = x + \"d\" + (x & \" x \") + (x | \"x z\")", "\"abcdb abc\""},
        {"x = \"a c\"; $$ = x * \"c\"", "\"c\""},
        {"x = \"abc\"; $$ = x ^ \"a\"", nullptr},
        {"x = 5; $$ = x + \"d\"", nullptr},
        {"$$ = u_never / \"a\"", nullptr},
        {"x = \"abc\"; if (x == \"abc\") $$ = 1 else $$ = 2", "1"},
        {"x = \"abc\"; if (x < \"a\") $$ = 1 else $$ = 2", "2"},
        // comparisons and slices of texts on the stack
        {"x = \"abc\"; y = \"abd\"; $$ = (x < y) * 10 + (x == y)", "10"},
        {"x = \"abcabc\"; $$ = ((x / \"ca\") != x) * 10 + ((x / \"zz\") != x)", "10"},
        {"x = \"abc\"; n = 2; $$ = (x << n) + \"|\" + (x >> n) + \"|\" + (x << -1) + \"|\" + (x >> 10)",
         "\"ab|bc||abc\""},
        {"x = \"abc\"; n = \"2\"; $$ = x << n", nullptr},
        // integer keys of elements
        {"a[-5] = 1; a[0] = 2; a[2147483647] = 3; a[-2147483648] = 4; a[\"-5\"] += 10;"
         "$$ = a[-5] * 1000 + a[0] * 100 + a[\"2147483647\"] * 10 + a[\"-2147483648\"]",
         "11234"},
    };
    for (const Case &c : cases) {
        Run(std::string("proc step_case a[] n x y { ") + c.body + " }\n");
        std::string first;
        for (int call = 0; call < 3; ++call) {
            std::int32_t result = 0;
            std::string got;
            if (clexecute("step_out = (step_case)\n", &result))
                got = GlobalText("step_out");
            else
                got = clerrorreport();
            if (call == 0) {
                first = got;
                if (c.expected)
                    EXPECT_EQ(got, c.expected) << c.body;
                else
                    EXPECT_EQ(got.rfind("error-", 0), 0u) << c.body << ": " << got;
            } else {
                EXPECT_EQ(got, first) << c.body << " (call " << call + 1 << ")";
            }
            clremovevariable("step_out");
        }
        clremoveprocedure("step_case");
    }
}

// Variables come from slabs: many made, dropped and made again keep their names and values.
TEST_F(CL, ManyVariablesAreMadeDroppedAndMadeAgain) {
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Run("for (i = 0; i < 30000; i++) slab_a[i] = i * 3 + " + std::to_string(round) + "\n"
                      "s = 0\nfor (i = 0; i < 30000; i++) s += slab_a[i] - i * 3\ns\n"),
                  30000 * round);
        EXPECT_EQ(clgetintvariable("slab_a[29999]"), 29999 * 3 + round);
        EXPECT_EQ(clremovevariable("slab_a"), 1);
    }
}

// A command or procedure that gives no value, used where one is wanted, says so in plain words;
// nothing is assigned, whatever the stack held from the statement before.
TEST_F(CL, ACallWithoutAValueWhereOneIsWantedSaysSo) {
    Run("proc novalue_p { x_np = 1 }\n");
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"x_nv = write \"hi\"\n", "write gives no value"},
        {"7\nx_nv = write \"hi\"\n", "write gives no value"},
        {"x_nv = novalue_p\n", "novalue_p gives no value"},
        // a procedure that redefines itself is freed as its call ends: its name is still told
        {"proc redef_p { parse \"proc redef_p { 1 }\" }\nx_nv = redef_p\n", "redef_p gives no value"},
        {"proc redef_q { remove redef_q }\nx_nv = redef_q\n", "redef_q gives no value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string report = Fail(c.text);
        EXPECT_NE(report.find(c.shown), std::string::npos) << report;
        EXPECT_EQ(report.find("internal"), std::string::npos) << report;
        EXPECT_NE(Fail("x_nv + 0\n").find("uninitialised"), std::string::npos) << "nothing is assigned";
    }
    // A value given after one that was not: assigned as ever.
    EXPECT_EQ(Run("write \"a\"\nx_nv = 5\n"), 5);
    EXPECT_EQ(clremovevariable("x_nv"), 1);
}

// `include` reads only a regular file: a device or a named pipe is refused with the reason, at
// once, instead of reading without end or waiting for a writer.
TEST_F(CL, IncludeRefusesWhatIsNotARegularFile) {
    const std::string pipe = testing::TempDir() + "/cl_include_pipe";
    std::remove(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string name, why;
    };
    const Case cases[] = {
        {"/dev/null", "it is a device, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},
        {pipe, "it is a named pipe, not a regular file"},
        {testing::TempDir(), "it is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string report = Fail("include " + QuoteCommandWord(c.name) + "\n");
        EXPECT_NE(report.find("cannot open \"" + c.name + "\" for reading: " + c.why), std::string::npos) << report;
    }
    std::remove(pipe.c_str());
}

} // namespace

// ------------------------------------------------------------------ help and showprocs

namespace {

std::set<std::string> Words(const std::string &text) {
    std::set<std::string> words;
    std::string word;
    for (char c : text + "\n") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#')
            word += c;
        else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

void ExtraCommand() {}

} // namespace

TEST_F(CL, HelpNamesEveryRegisteredCommand) {
    // The language's own table, then with a command a program adds that no help topic names.
    for (const bool extra : {false, true}) {
        SCOPED_TRACE(extra);
        if (extra)
            claddcommand("zextra", ExtraCommand, "zextra\n");
        output.clear();
        Run("help\n");
        const std::set<std::string> words = Words(output);
        clstartcommands();
        int count = 0;
        while (const char *name = clnextcommand()) {
            ++count;
            EXPECT_TRUE(words.count(name)) << name << " missing from:\n" << output;
        }
        EXPECT_GT(count, 30);
    }
    clremovecommand("zextra");
}

TEST_F(CL, ShowprocsListsTheToolsetsOwnProceduresLast) {
    Run("proc _inner { }\nproc mine { }\nproc _other { }\nproc yours { }\n");
    output.clear();
    Run("showprocs\n");
    const std::size_t firstInternal = std::min(output.find("_inner"), output.find("_other"));
    ASSERT_NE(firstInternal, std::string::npos) << output;
    EXPECT_LT(output.find("mine"), firstInternal) << output;
    EXPECT_LT(output.find("yours"), firstInternal) << output;
}

// The start-up files' procedures (marked once those files are read) stand on a line of their own
// after the user's, marked; one the user defines again under the same name is the user's.
TEST_F(CL, ShowprocsListsTheUsersProceduresFirstAndTheStartupFilesMarked) {
    // The procedures earlier tests left behind are removed first.
    std::vector<std::string> left;
    clstartprocedures();
    while (const char *name = clnextprocedure())
        left.push_back(name);
    for (const std::string &name : left)
        clremoveprocedure(name.c_str());
    Run("proc processor { }\nproc enable { }\nproc _QV_helper { }\n");
    clmarkstartupprocedures();
    Run("proc mine { }\nproc enable { write again }\n");
    output.clear();
    Run("showprocs\n");
    const std::size_t mark = output.find("\nstart-up files: ");
    ASSERT_NE(mark, std::string::npos) << output;
    const std::string user = output.substr(0, mark), startup = output.substr(mark);
    EXPECT_EQ(Words(user), (std::set<std::string>{"mine", "enable"})) << output;
    EXPECT_EQ(Words(startup), (std::set<std::string>{"start", "up", "files", "processor", "_QV_helper"})) << output;
    for (const char *name : {"processor", "enable", "_QV_helper", "mine"})
        clremoveprocedure(name);
    // Without start-up procedures there is no second line.
    Run("proc only { }\n");
    output.clear();
    Run("showprocs\n");
    EXPECT_EQ(output, "only \n");
    clremoveprocedure("only");
}

// A block right after `proc NAME BLOCK` on the same line (the Tcl form `proc f {a} {...}`) is valid
// and runs at once: it is warned about as the text is read. Nothing else is.
TEST_F(CL, ABlockAfterAProceduresBodyOnItsLineIsWarnedAbout) {
    const struct Case {
        const char *text;
        bool warned;
        const char *printed; // what the text itself prints
    } cases[] = {
        {"proc f {} { write 1 }\n", true, "1\n"},
        {"proc greet {name} { write hello }\ngreet\n", true, "hello\n"},
        {"proc f {}{ write 1 }\n", true, "1\n"},
        {"proc f { write 1 }\n{ write 2 }\n", false, "2\n"},
        {"proc f { write 1 }; { write 2 }\n", false, "2\n"},
        {"proc f a { write 1 }\nf\n", false, "1\n"},
        {"proc f {} ## a comment\n", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        output.clear();
        Run(c.text);
        const std::string warning = "warning-proc f";
        const bool warned = output.find("warning-proc ") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << output;
        std::string printed = output;
        if (warned) {
            const std::size_t end = output.find('\n');
            EXPECT_NE(output.find("runs at once"), std::string::npos) << output;
            printed = output.substr(end + 1);
        }
        EXPECT_EQ(printed, c.printed);
        clremoveprocedure("f");
        clremoveprocedure("greet");
    }
}

// A builtin given more words than it takes says so, where "argument(s) needed" would send the user
// looking for a missing one; too few still reads "argument(s) needed".
TEST_F(CL, TooManyWordsForABuiltinAreNamedAsSuch) {
    const struct Case {
        const char *text, *report;
    } cases[] = {
        {"parse \"a\" \"b\"\n", "parse error-bad argument (2 words given, parse takes 1)\n"},
        {"cd a b\n", "cd error-bad argument (2 words given, cd takes 1)\n"},
        {"getenv A B\n", "getenv error-bad argument (2 words given, getenv takes 1)\n"},
        {"fopen a r x\n", "fopen error-bad argument (3 words given, fopen takes 2)\n"},
        {"mkstr -x 1 2\n", "mkstr error-bad argument (3 words given, mkstr takes at most 2)\n"},
        {"parse\n", "parse error-argument(s) needed\n"},
        {"mkstr\n", "mkstr error-argument(s) needed\n"},
        {"fopen a\n", "fopen error-argument(s) needed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fail(c.text), c.report);
    }
}

// Every example of `help expression` prints what its line says: the text after "## " is what the
// statements before it write.
TEST_F(CL, EveryExampleOfHelpExpressionPrintsWhatItSays) {
    output.clear();
    Run("help expression\n");
    const std::string help = output;
    int examples = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = help.substr(start, end - start);
        const std::size_t mark = line.find("   ## ");
        if (mark == std::string::npos)
            continue;
        ++examples;
        const std::string code = line.substr(0, mark), printed = line.substr(mark + 6);
        SCOPED_TRACE(code);
        output.clear();
        Run(code + "\n");
        EXPECT_EQ(output, printed + "\n");
        clremoveprocedure("count");
    }
    EXPECT_GT(examples, 0) << help;
}

// ------------------------------------------------------------------ what a syntax error names

TEST_F(CL, SyntaxErrorsNameTheWordOrTokenThatStoppedTheParser) {
    struct Case {
        const char *text;
        const char *message; // the report's first line
    };
    const Case cases[] = {
        // Words of other command languages are taken for commands and named.
        {"set x 1\n", "syntax error-unknown command \"set\""},
        {"puts hello\n", "syntax error-unknown command \"puts\""},
        {"foreach i {a b} {write $i}\n", "syntax error-unknown command \"foreach\""},
        {"catch {zz}\n", "syntax error-unknown command \"catch\""},
        {"return 1\n", "syntax error-unknown command \"return\""},
        {"x = [expr 1 + 2]\n", "syntax error-unknown command \"expr\""},
        {"x = 1\nzzz \"a\" 2\n", "syntax error-unknown command \"zzz\""},
        // Else the token the parser stopped at.
        {"write (1 +\n", "syntax error-unexpected end of line"},
        {"x = 1", "syntax error-unexpected end of text"},
        {")\n", "syntax error-unexpected \")\""},
        {"if (1) {\n}\nelse {\n}\n", "syntax error-unexpected \"else\""},
        {"write \"a\" \"b\" )\n", "syntax error-unexpected \")\""},
    };
    for (const Case &c : cases) {
        const std::string report = Fail(c.text);
        EXPECT_EQ(report.substr(0, report.find('\n')), c.message) << c.text;
    }
}

namespace {
std::vector<std::string> typedLines; // what the user types when more input is asked for
int asked = 0;
int TypedMore(const char **text) {
    if (static_cast<std::size_t>(asked) >= typedLines.size())
        return 0;
    *text = typedLines[static_cast<std::size_t>(asked++)].c_str();
    return 1;
}
} // namespace

// A block typed over several lines is checked whole before any of it runs: each line is asked for
// once, and a syntax error in a later line runs none of the earlier ones.
TEST_F(CL, ATypedBlockIsCheckedWholeBeforeItRuns) {
    const struct {
        std::vector<std::string> more;
        const char *printed;
        bool ok;
        int asks; // lines taken: none after the one with the error
    } cases[] = {
        {{"write \"two\"\n", "}\n"}, "one\ntwo\n", true, 2},
        {{"write \"two\"\n", "x = (1 +\n", "}\n"}, "", false, 2},
        {{"write \"two\"\n"}, "", false, 1}, // the input ends inside the block
    };
    for (const auto &c : cases) {
        clinit(Output, TypedMore, Handler);
        typedLines = c.more;
        asked = 0;
        output.clear();
        std::int32_t result = 0;
        EXPECT_EQ(clexecute("{ write \"one\"\n", &result), c.ok ? 1 : 0) << clerrorreport();
        EXPECT_EQ(output, c.printed);
        EXPECT_EQ(asked, c.asks);
    }
    clinit(Output, nullptr, Handler);
    // Statements typed on one line, and a block after them whose more input ends the text.
    output.clear();
    Fail("write \"ran\"; x = (1 +\n");
    Fail("write \"ran\"\nif (1) {\n");
    EXPECT_EQ(output, "");
}
