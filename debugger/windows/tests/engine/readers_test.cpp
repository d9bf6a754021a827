// The readers several windows share, on the real engine: backtraces, watched expressions, module
// and symbol records, the description of bytes, and the routines the framework calls.
#include <gtest/gtest.h>

#include "debugger/windows/backtrace.h"
#include "debugger/windows/routines.h"
#include "debugger/windows/syminfo.h"
#include "debugger/windows/symbolwindow.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "debugger/windows/variableitem.h"
#include "support/base/stringops.h"

namespace {

// Checks the readers that turn engine output into window data by sending real commands to an
// engine and comparing the commands and the parsed results. A typical test loads a dump, creates a
// RequestLog that collects what is submitted from then on, calls a reader, and inspects its return
// code, its fields and log.texts. Frame lines pass from QueryBacktrace to ParseBacktraceLine, a
// VariableItem is filled by ReadValue before Expand makes its members, and a SymbolInfo gets its
// name from Set before Query. The engine's tables, cmdManager and gwApplication are shared, so the
// order of loads and deletions matters.
class ReadersTest : public WindowsTest {};

// ---- Backtraces

TEST_F(ReadersTest, TheBacktraceOfATaskKeepsItsFrameLines) {
    LoadFramesDump();
    RequestLog log;
    std::vector<std::string> lines;
    // Asking for task 0 by number sends "where 0". The kept lines start with the frame number,
    // since the blanks the engine indents them with are dropped, and the first line is frame 2.
    EXPECT_EQ(QueryBacktrace(0, lines, 1, 1), 0);
    ASSERT_FALSE(lines.empty());
    for (const std::string &line : lines)
        EXPECT_TRUE(line[0] >= '0' && line[0] <= '9') << line;
    EXPECT_EQ(log.texts.back(), "where 0\n");
    EXPECT_EQ(lines[0].substr(0, 2), "2 ");

    std::vector<std::string> all;
    // Task -1 names no task. With the third argument 0 the query still goes out, as "where -a -r",
    // and finds as many frames here as the query for task 0.
    EXPECT_EQ(QueryBacktrace(-1, all, 0, 0), 0);
    EXPECT_EQ(log.texts.back(), "where -a -r\n");
    EXPECT_EQ(all.size(), lines.size());

    // No task: 10 at once, nothing submitted.
    std::size_t before = log.texts.size();
    // The same -1 with the third argument 1 is refused before a command is submitted. lines still
    // holds the frames of the first query, so finding it empty shows that a refusal clears the
    // caller's vector as well.
    EXPECT_EQ(QueryBacktrace(-1, lines, 1, 1), 10);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(log.texts.size(), before);
    // A task the engine does not know: 10.
    EXPECT_EQ(QueryBacktrace(7, lines, 1, 1), 10);
}

TEST_F(ReadersTest, ABacktraceTheEngineRefusesGivesTheRequestsCode) {
    LoadFramesDump();
    // A context task the engine no longer has: `where` fails with "unknown task".
    Run("context -t 0");
    // Deleting the tasks after the context was set leaves the context naming a task that is gone.
    // The third argument 0 gets the query past the check that answers 10, so here it is the engine
    // that refuses.
    Tasks().DeleteAll();
    std::vector<std::string> lines{"stale"};
    int code = QueryBacktrace(-1, lines, 0, 1);
    EXPECT_NE(code, 0);
    EXPECT_EQ(code, cmdManager.lastErrorCode);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ReadersTest, FrameLinesAreReadIntoLocationProgramAndFrame) {
    LoadFramesDump();
    // The engine's own frame lines, as QueryBacktrace keeps them (without their leading blanks).
    auto engine = [](const std::string &start) {
        std::string line = FormLine("frames", start);
        return line.substr(line.find_first_not_of(' '));
    };
    std::string print_a = engine("   2 print_a() at");
    std::string helper = engine("   1 helper(c");
    std::string other = print_a;
    // Both names are nine characters long, so the line differs from print_a in the program alone.
    // No loaded program is called other.lku: location, frame and address are still read, and the
    // program id stays -1.
    other.replace(other.find("hello.lku"), 9, "other.lku");
    // A line without a location is accepted, with its frame and address but an empty label. A
    // location whose ">" is missing makes the whole line fail: answer 0, frame -1 and no address,
    // although an address stands in the text.
    struct Case {
        std::string line;
        int answer, frame;
        std::string label, address;
        int program;
    } cases[] = {
        {print_a, 1, 2, "<hello.c 31 0>", "0x80000044", 0},
        {helper, 1, 1, "<hello.c 22, 7 0>", "0x80000029", 0},
        {other, 1, 2, "<hello.c 31 0>", "0x80000044", -1},
        {"0 main iptr 0x80000011", 1, 0, "", "0x80000011", -1},
        {"3 f() at <hello.c 12 hello.lku iptr 0x80000044", 0, -1, "", "", -1},
    };
    for (const Case &c : cases) {
        GuiLocation location;
        GuiProgram program;
        program.id = -1;
        // Frame 99 is a value no case expects, so it must be overwritten even by a failed parse,
        // which gives -1. The program id starts at -1 and must survive when the line's program is
        // not known.
        int frame = 99;
        EXPECT_EQ(ParseBacktraceLine(0, c.line, location, program, &frame), c.answer) << c.line;
        EXPECT_EQ(frame, c.frame) << c.line;
        EXPECT_EQ(location.addressText, c.address) << c.line;
        if (!c.label.empty()) {
            GuiLocation scope = location;
            scope.addressForm = 0;
            EXPECT_EQ(scope.GetLabel(), c.label) << c.line;
        }
        EXPECT_EQ(program.id, c.program) << c.line;
    }
}

TEST_F(ReadersTest, TheWindowsProgramStoppedInHReadsAsThreeFrames) {
    LoadWindowsDump();
    std::vector<std::string> lines;
    ASSERT_EQ(QueryBacktrace(0, lines, 1, 0), 0) << cmdManager.lastErrorText.value_or("");
    ASSERT_EQ(lines.size(), 3u) << frontEnd.Ok("where -a -r");
    struct Expected {
        int frame;
        const char *label;
    } expected[] = {{2, "<util.c 9 0>"}, {1, "<util.c 5 0>"}, {0, "<main.c 15 0>"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        GuiLocation location;
        GuiProgram program;
        program.id = -1;
        int frame = -1;
        EXPECT_EQ(ParseBacktraceLine(0, lines[i], location, program, &frame), 1) << lines[i];
        EXPECT_EQ(frame, expected[i].frame) << lines[i];
        GuiLocation scope = location;
        scope.addressForm = 0;
        EXPECT_EQ(scope.GetLabel(), expected[i].label) << lines[i];
        EXPECT_EQ(program.id, 0) << lines[i];
        EXPECT_FALSE(location.addressText.empty()) << lines[i];
    }
    // With a second process (runtime c2rtlmulti, task 2): its own backtrace, by task.
    Tasks().DeleteAll();
    // Tasks, programs and spaces of the first dump are all removed before the second load, so the
    // task numbers used below refer to the second dump alone.
    Programs().DeleteAll();
    frontEnd.spaceTable->DeleteAll();
    LoadWindowsDump(true);
    std::string tasks = frontEnd.Ok("task -all");
    // Task 1 is the interrupted slot of the shadow registers, without frames: 0 and no lines.
    EXPECT_EQ(QueryBacktrace(1, lines, 1, 1), 0) << tasks << cmdManager.lastErrorText.value_or("");
    EXPECT_TRUE(lines.empty()) << tasks;
    ASSERT_EQ(QueryBacktrace(2, lines, 1, 1), 0) << tasks << cmdManager.lastErrorText.value_or("");
    ASSERT_EQ(lines.size(), 3u) << tasks << frontEnd.Ok("where 2");
    EXPECT_EQ(lines[0].substr(0, 25), "2 h at <util.c 11 0> wind") << lines[0];
    EXPECT_EQ(lines[2].substr(0, 26), "0 main at <main.c 15 0> wi") << lines[2];
    // Its modules, the library member among them, and the library function's parenthesised entry.
    auto modules = SymManager::ReadModuleList();
    ASSERT_TRUE(modules.has_value());
    std::vector<std::string> names;
    for (const ModuleInfo &module : *modules)
        names.push_back(module.name);
    EXPECT_EQ(names, (std::vector<std::string>{"libw.lib", "main.c", "util.c"}));
    SymbolInfo wlen;
    // The trailing "()" makes Set record a function, and Query then asks for it by the bare name.
    // Its entry comes back in parentheses, where the frames above have theirs in angle brackets.
    wlen.Set(0, "wlen()");
    EXPECT_EQ(wlen.Query(nullptr, 0, 1), 1);
    EXPECT_EQ(wlen.entryText, "(libw.lib 1 0)");
    EXPECT_FALSE(wlen.addressText.empty());
}

// ---- Watched expressions

TEST_F(ReadersTest, PrintCommandsFollowPrefixFormatCountRtosAndString) {
    // The prefix, or "&" when the address is asked for, stands directly before the name inside the
    // quotes, and the options follow. Prefix "*", count 5 and binary give print "*x" -e 5 -b.
    // Decimal adds no letter, count 0 adds no -e, and the "$" prefix becomes a blank in the quotes
    // plus -string at the end.
    struct Case {
        char prefix;
        int format, count, rtos;
        bool address;
        const char *text;
    } cases[] = {
        {' ', kVarDecimal, 0, 0, false, "print \" x\""},
        {' ', kVarHex, 0, 1, false, "print \" x\" -r -x"},
        {'*', kVarBinary, 5, 0, false, "print \"*x\" -e 5 -b"},
        {' ', kVarOctal, 0, 0, true, "print \"&x\" -o"},
        {'$', kVarAscii, 0, 0, false, "print \" x\" -a -string"},
    };
    for (const Case &c : cases) {
        VariableItem item(nullptr, "x", c.prefix, "", -1, c.format, -1, nullptr, -1, -1);
        item.elementCount = c.count;
        item.rtosView = c.rtos;
        EXPECT_EQ(item.BuildPrint(c.address), c.text);
    }
    // A name with a quote and a command separator stays one quoted text.
    VariableItem odd(nullptr, "a\";sys echo no", ' ', "", -1, kVarDecimal, -1, nullptr, -1, -1);
    odd.rtosView = 0;
    EXPECT_EQ(odd.BuildPrint(false), "print \" a\\\";sys echo no\"");
}

TEST_F(ReadersTest, NamesInTheirThreeForms) {
    VariableItem x(nullptr, " x ", ' ', "", -1, kVarDecimal, -1, "{", -1, -1);
    VariableItem m(&x, "m", ' ', "", -1, kVarDecimal, -1, nullptr, -1, -1);
    // This item lies two levels below x. The display form puts two dots per level in front, hence
    // "....[3]". The command form joins the parents' names, with "." before a member and nothing
    // before an index, hence "x.m[3]".
    VariableItem e(&m, "[3]", ' ', "", -1, kVarDecimal, -1, nullptr, -1, -1);
    EXPECT_EQ(x.type, kVarStructure);
    EXPECT_EQ(e.QualifiedName(kNamePlain), "[3]");
    EXPECT_EQ(e.QualifiedName(kNameDisplay), "....[3]");
    EXPECT_EQ(m.QualifiedName(kNameCommand), "x.m");
    EXPECT_EQ(e.QualifiedName(kNameCommand), "x.m[3]");
    VariableItem p(nullptr, "p", '*', "", -1, kVarDecimal, -1, nullptr, -1, -1);
    VariableItem pm(&p, "m", ' ', "", -1, kVarDecimal, -1, nullptr, -1, -1);
    EXPECT_EQ(p.type, kVarPointer);
    EXPECT_EQ(pm.QualifiedName(kNameCommand), "p->m");
    VariableItem array(nullptr, "prs", ' ', "", -1, kVarDecimal, -1, "prs[", -1, -1);
    EXPECT_EQ(array.type, kVarStructArray);
    VariableItem scoped(nullptr, "x", ' ', "<main.c 3>", 2, kVarDecimal, 1, nullptr, -1, 4);
    EXPECT_EQ(scoped.ScopeText(), "<main.c 3> Task:2 Frame:1 Prog:4");
}

TEST_F(ReadersTest, ValuesAreReadAndExpandedAsTheEnginePrintsThem) {
    LoadValuesDump();
    auto item = [](const char *name, int format = kVarDecimal) {
        return std::make_unique<VariableItem>(nullptr, name, ' ', "", -1, format, -1, nullptr, 0, 0);
    };
    struct Case {
        const char *name;
        const char *value;
        int type;
    } cases[] = {
        {"i", "-5", kVarScalar},
        {"pr", "{...}", kVarStructure},
        {"arr", "[1, 2, 3]", kVarOneLineArray},
        {"pp", "0x80000110", kVarPointer},
        {"prs", "[...]", kVarArray},
        {"nosuch", "(unknown symbol)", kVarScalar},
    };
    for (const Case &c : cases) {
        auto v = item(c.name);
        // ReadValue sets value and type together. Structures and longer arrays are shortened to
        // "{...}" and "[...]", while an array printed on one line keeps its text. The engine's
        // error for nosuch becomes the value too, and the item stays a scalar.
        v->ReadValue(0, 1);
        EXPECT_EQ(v->value, c.value) << c.name;
        EXPECT_EQ(v->type, c.type) << c.name;
    }
    // A structure's members, with the names the window shows and the names commands use.
    auto pr = item("pr");
    pr->ReadValue(0, 1);
    // Expand goes by the type and value the read has just set, which is why ReadValue comes first.
    // The members it makes already have their own values.
    pr->Expand();
    ASSERT_EQ(pr->members.size(), 2u);
    EXPECT_EQ(pr->members[0]->QualifiedName(kNameDisplay), "..a");
    EXPECT_EQ(pr->members[0]->QualifiedName(kNameCommand), "pr.a");
    EXPECT_EQ(pr->members[1]->value, "2");
    EXPECT_FALSE(pr->address.empty());
    pr->Collapse();
    EXPECT_TRUE(pr->members.empty());
    EXPECT_EQ(pr->expanded, 0);
    // A one-line array, all its elements or the element count.
    auto arr = item("arr");
    arr->ReadValue(0, 1);
    arr->Expand();
    ASSERT_EQ(arr->members.size(), 3u);
    EXPECT_EQ(arr->members[2]->name, "[2]");
    EXPECT_EQ(arr->members[2]->value, "3");
    EXPECT_EQ(arr->members[2]->QualifiedName(kNameCommand), "arr[2]");
    auto ten = item("ten");
    // The count is set before the read because it goes into the print command as "-e 4"; Expand
    // then makes four members.
    ten->elementCount = 4;
    ten->ReadValue(0, 1);
    ten->Expand();
    EXPECT_EQ(ten->members.size(), 4u);
    // An array of structures: "[n].member" per member of each element.
    auto prs = item("prs");
    prs->ReadValue(0, 1);
    // The elements get no items of their own: two elements with two members each give four items
    // side by side under prs.
    prs->Expand();
    std::vector<std::string> names;
    for (auto &m : prs->members)
        names.push_back(m->name + "=" + m->value);
    EXPECT_EQ(names, (std::vector<std::string>{"[0].a=3", "[0].b=4", "[1].a=5", "[1].b=6"}));
    // A char array in ASCII: one escaped element per character.
    auto name = item("name", kVarAscii);
    name->rtosView = 0;
    name->SetValue("['a', 'b']");
    // The text passed here is what gets split, not the value set before it: it has three elements
    // where the value has two. A quote or a brace gets a backslash, a plain letter does not.
    name->ExpandOneLine("[a, \", {]");
    std::vector<std::string> chars;
    for (auto &m : name->members)
        chars.push_back(m->value);
    EXPECT_EQ(chars, (std::vector<std::string>{"a", "\\\"", "\\{"}));
}

TEST_F(ReadersTest, ValuesAreSetFromTheirTexts) {
    // The type held before counts for "{": on a scalar it means a structure, on an item already
    // known as an array it means an array of structures. Text after the first line break is
    // dropped, and so are the outer blanks and a leading backslash, so the two characters \n
    // between blanks leave "n".
    struct Case {
        const char *text;
        int before;
        const char *value;
        int type;
    } cases[] = {
        {"0x80000100", kVarScalar, "0x80000100", kVarPointer},
        {"#80000100", kVarScalar, "#80000100", kVarPointer},
        {"{", kVarScalar, "{...}", kVarStructure},
        {"{", kVarArray, "[{...}]", kVarStructArray},
        {"[", kVarScalar, "[...]", kVarArray},
        {"[1, 2]", kVarScalar, "[1, 2]", kVarOneLineArray},
        {"  \\n  ", kVarScalar, "n", kVarScalar},
        {"17\nmore", kVarScalar, "17", kVarScalar},
    };
    for (const Case &c : cases) {
        VariableItem item;
        item.type = c.before;
        item.SetValue(c.text);
        EXPECT_EQ(item.value, c.value) << c.text;
        EXPECT_EQ(item.type, c.type) << c.text;
    }
    VariableItem longer;
    longer.SetValue(std::string(600, 'v'));
    EXPECT_EQ(longer.value.size(), 511u);
}

TEST_F(ReadersTest, AssignmentsAndTheirRetryAndFailure) {
    LoadValuesDump();
    RequestLog log;
    VariableItem i(nullptr, "i", ' ', "", -1, kVarDecimal, -1, nullptr, 0, 0);
    i.Assign("12");
    i.ReadValue(0, 1);
    EXPECT_EQ(i.value, "12");
    VariableItem c(nullptr, "c", ' ', "", -1, kVarAscii, -1, nullptr, 0, 0);
    c.Assign("A");
    EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), "print \" c=65\"\n"), log.texts.end());
    VariableItem quoted(nullptr, "i", ' ', "", -1, kVarDecimal, -1, nullptr, 0, 0);
    quoted.Assign("\"7\"");
    quoted.ReadValue(0, 1);
    EXPECT_EQ(quoted.value, "7") << "the retry without the quotes";
    VariableItem wrong(nullptr, "nosuch", ' ', "", -1, kVarDecimal, -1, nullptr, 0, 0);
    // When the assignment cannot be made, the error text takes the place of the value and
    // valueRetrieved is cleared, which also makes IsEditable answer false for the item.
    wrong.Assign("1");
    EXPECT_EQ(wrong.value, "(unknown symbol)");
    EXPECT_EQ(wrong.valueRetrieved, 0);
}

TEST_F(ReadersTest, WhatCanBeEditedInPlace) {
    // Editing in place needs a plain name instead of an expression, no "&" or "$" prefix, a single
    // number or string as value, and the retrieved flag. Each false row breaks one of these. The
    // last row shows that the placeholder text rules out editing even when the flag says
    // retrieved.
    struct Case {
        const char *name;
        const char *value;
        char prefix;
        int retrieved;
        bool editable;
    } cases[] = {
        {"x", "5", ' ', 1, true},
        {"x+1", "6", ' ', 1, false},
        {"s", "\"abc\"", ' ', 1, true},
        {"x", "{...}", ' ', 1, false},
        {"x", "[1, 2]", ' ', 1, false},
        {"x", "5", '&', 1, false},
        {"x", "5", '$', 1, false},
        {"x", "5", ' ', 0, false},
        {"x", kValueNotRetrieved, ' ', 1, false},
    };
    for (const Case &c : cases) {
        VariableItem item(nullptr, c.name, c.prefix, "", -1, kVarDecimal, -1, nullptr, -1, -1);
        item.value = c.value;
        item.valueRetrieved = c.retrieved;
        EXPECT_EQ(item.IsEditable(), c.editable) << c.name << " " << c.value << " " << c.prefix;
    }
}

TEST_F(ReadersTest, PrintTextShowsTheValueOrTheError) {
    LoadValuesDump();
    VariableItem i(nullptr, "i", ' ', "", 0, kVarDecimal, -1, nullptr, -1, -1);
    i.rtosView = 0;
    EXPECT_EQ(i.PrintText(0), "(task 0)  i = -5\n");
    VariableItem none(nullptr, "nosuch", ' ', "", 0, kVarDecimal, -1, nullptr, -1, -1);
    std::string text = none.PrintText(0);
    EXPECT_EQ(text.substr(0, 20), "(task 0)  nosuch = (");
    EXPECT_EQ(text.back(), '\n');
}

// ---- Modules and symbols

TEST_F(ReadersTest, SymbolNamesFromTheSymbolLists) {
    // Set drops the outer blanks and then looks for "()" at the very end. So "f ()" is a function
    // whose name keeps its inner blank, "x()y" is data, and blank or null text leaves the program
    // at -1 although 1 was passed.
    struct Case {
        const char *text;
        int kind, program;
        const char *name;
    } cases[] = {
        {"  main()  ", kSymbolFunction, 1, "main"},
        {"count", kSymbolData, 1, "count"},
        {"   ", kSymbolNone, -1, ""},
        {nullptr, kSymbolNone, -1, ""},
        {"f ()", kSymbolFunction, 1, "f "},
        {"x()y", kSymbolData, 1, "x()y"},
    };
    for (const Case &c : cases) {
        SymbolInfo info;
        info.Set(1, c.text);
        EXPECT_EQ(info.kind, c.kind) << (c.text ? c.text : "none");
        EXPECT_EQ(info.programId, c.program);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.GetEntry().has_value(), c.kind != kSymbolNone);
        EXPECT_FALSE(info.GetAddress().has_value());
        EXPECT_EQ(info.sizeText, "(unknown)");
    }
    SymbolInfo longName;
    // The text is 522 characters long; the cut to 511 takes the "()" away, so the name is taken
    // for data.
    longName.Set(1, (std::string(520, 'f') + "()").c_str());
    EXPECT_EQ(longName.kind, kSymbolData) << "cut to 511 before the () test";
}

TEST_F(ReadersTest, SymbolQueriesReadEntryAddressAndSize) {
    LoadValuesDump();
    RequestLog log;
    SymbolInfo function;
    // A function is asked for its entry and address, a data symbol for its size as well, which is
    // why the function's size stays "(unknown)".
    function.Set(1, "main()");
    EXPECT_EQ(function.Query(nullptr, 0, 1), 1);
    EXPECT_EQ(function.entryText.substr(0, 1), "<");
    EXPECT_FALSE(function.addressText.empty());
    EXPECT_EQ(function.sizeText, "(unknown)");
    SymbolInfo data;
    data.Set(1, "pr");
    EXPECT_EQ(data.Query(nullptr, 0, 1), 1);
    EXPECT_FALSE(data.addressText.empty());
    EXPECT_EQ(data.sizeText, "8");
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{"entry \"main\"\n", "addressof \"main\"\n", "entry \"pr\"\n",
                                        "addressof \"pr\"\n", "sizeof \"pr\"\n"}));
    // A symbol the engine does not know: the entry shows the short error, a data symbol then fails
    // for want of an address.
    SymbolInfo unknown;
    unknown.Set(1, "nosuch");
    EXPECT_EQ(unknown.Query(nullptr, 0, 1), 0);
    EXPECT_EQ(unknown.entryText, "(unknown symbol)");
    SymbolInfo none;
    EXPECT_EQ(none.Query(nullptr, 0, 1), 0);
}

TEST_F(ReadersTest, ModuleRecordsAndTheirDetails) {
    // With program -1 the query gives no value and submits nothing. The module list likewise has
    // no value, as opposed to an empty list, as long as no program is loaded.
    ModuleInfo none("values.zob", -1);
    RequestLog log;
    EXPECT_FALSE(none.Query(0).has_value());
    EXPECT_TRUE(log.texts.empty());
    EXPECT_FALSE(SymManager::ReadModuleList().has_value());
    LoadValuesDump();
    auto modules = SymManager::ReadModuleList();
    ASSERT_TRUE(modules.has_value());
    ASSERT_FALSE(modules->empty());
    ModuleInfo first = modules->front();
    EXPECT_NE(first.programId, -1);
    auto details = ModuleInfo(first.name, first.programId).Query(0);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->back(), '\n');
}

TEST_F(ReadersTest, NamesWithQuotesAndSeparatorsReachTheEngineAsOneWord) {
    LoadValuesDump();
    RequestLog log;
    ModuleInfo module("a b\";sys echo no", 1);
    module.Query(0);
    SymbolInfo symbol;
    symbol.Set(1, "x \";sys echo no");
    symbol.Query(nullptr, 0, 0);
    // The size is asserted first because the requests are read by index. The module query sends a
    // single command, which puts the symbol's entry request at index 1.
    ASSERT_GE(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[0], "modules \"a b\\\";sys echo no\"\n");
    EXPECT_EQ(log.texts[1], "entry \"x \\\";sys echo no\"\n");
    EXPECT_EQ(frontEnd.written.find("no\n"), std::string::npos) << "no shell ran";
}

// ---- Bytes described

TEST_F(ReadersTest, BytesAreDescribedWithAndWithoutDereference) {
    LoadValuesDump();
    std::string text, through, none;
    // Each result starts at the opposite of what is expected, 0 where 1 must come and 1 where 0
    // must, so a call that did not run cannot pass.
    int plain = 0, dereferenced = 0, zero = 1, missing = 1;
    EXPECT_EQ(GuardedRegion([&] {
                  plain = MemManager::DescribeBytes(0, "0x80000200", 4, text, 0);
                  // The word at 0x8000015c is a pointer to 0x80000200. With the last argument 1 it
                  // is followed, so the same four bytes appear behind "=>".
                  dereferenced = MemManager::DescribeBytes(0, "0x8000015c", 4, through, 1);
                  zero = MemManager::DescribeBytes(0, "0x80000200", 0, none, 0);
                  missing = MemManager::DescribeBytes(0, nullptr, 4, none, 0);
              }),
              0)
        << cmdManager.lastErrorText.value_or("");
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(text, "0x80000200: 0x68 0x65 0x6c 0x6c");
    EXPECT_EQ(dereferenced, 1);
    EXPECT_EQ(through, "0x8000015c: 0x80000200=> 0x68 0x65 0x6c 0x6c");
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(missing, 0);
}

// ---- Routines

TEST_F(ReadersTest, TheRoutinesTheFrameworkCalls) {
    RequestLog log;
    // Quit: "quit", then the end of the message loop with 0, even when "quit" fails.
    clremovecommand("quit");
    claddcommand("quit", FailWithCommand, "quit\n");
    QuitDebuggerRoutine();
    EXPECT_EQ(log.texts.back(), "quit\n");
    EXPECT_EQ(gwApplication.terminateRequested, 1);
    EXPECT_EQ(gwApplication.exitCode, 0);
    // gwApplication outlives the call, so the request to terminate is withdrawn before the test
    // goes on.
    gwApplication.terminateRequested = 0;
    TakeBoxes();

    // A directory already listed submits nothing more; a new one is added and listed afterwards.
    std::string listed = work.string();
    Run("directory " + QuoteCommandWord(listed));
    log.texts.clear();
    EXPECT_EQ(AddSearchDirectory(listed.c_str()), 1);
    EXPECT_EQ(log.texts, std::vector<std::string>{"searchpath\n"});
    std::string added = (work / "with blank").string();
    std::filesystem::create_directories(added);
    EXPECT_EQ(AddSearchDirectory(added.c_str()), 1);
    EXPECT_EQ(log.texts.back(), "directory " + QuoteCommandWord(added) + "\n");
    EXPECT_NE(frontEnd.Ok("searchpath").find(added), std::string::npos);
    // 600 characters: refused whole, never cut.
    std::string longer = "/" + std::string(599, 'd');
    // A shortened path would still contain "ddd", so its absence from the search path below shows
    // that nothing was added.
    EXPECT_EQ(AddSearchDirectory(longer.c_str()), 0);
    EXPECT_EQ(frontEnd.Ok("searchpath").find("ddd"), std::string::npos);
    TakeBoxes();

    // The context space.
    Run("core\nprocessor qp44c2");
    log.texts.clear();
    // The space number comes from "write (spaceid)" and is then made the context with "context
    // -s", hence two requests for one call.
    int space = GetContextSpace();
    EXPECT_GE(space, 0);
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{"write (spaceid)\n", "context -s " + std::to_string(space) + "\n"}));
    log.texts.clear();
    EXPECT_EQ(SetContextSpace(-1), 1);
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(SetContextSpace(space), 1);
    // An unknown space raises to the caller's exception frame.
    EXPECT_NE(GuardedRegion([] { SetContextSpace(4242); }), 0);
    TakeBoxes();
}

} // namespace
