// optdemo: a program whose option table holds a row of every kind. Each handler prints one line per
// call: the kind, the name or word, the value, and the data word. Texts are shown in brackets
// and a missing text as none, so an empty text and none stay apart.
//
// The parse style comes from OPTDEMOSTYLE (default 2, case-sensitive). After the parse the program
// prints "parseoptions: <result>" and exits with that result.

#include "support/base/fatal.h"
#include "support/base/options.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Set by -stop: the callback handlers (plain word, unknown option, syntax error, option file, end)
// then answer 2, which stops the parse.
bool stopOnCallbacks = false;
int style = kOptionCaseSensitive;

void Show(int kind, const OptionText &name, const OptionText &value, OptionData data) {
    std::printf("%d ", kind);
    if (name)
        std::printf("[%s] ", name->c_str());
    else
        std::printf("none ");
    if (value)
        std::printf("[%s] ", value->c_str());
    else
        std::printf("none ");
    std::printf("%ld\n", static_cast<long>(data.word()));
}

template <int Kind> int OnOption(OptionText name, OptionText value, OptionData data) {
    Show(Kind, name, value, data);
    return 1;
}

template <int Kind> int OnCallback(OptionText name, OptionText value, OptionData data) {
    Show(Kind, name, value, data);
    return stopOnCallbacks ? 2 : 1;
}

int OnFail(OptionText name, OptionText value, OptionData data) {
    Show(OptionFlag, name, value, data);
    return 2;
}

int OnStop(OptionText name, OptionText value, OptionData data) {
    Show(OptionFlag, name, value, data);
    stopOnCallbacks = true;
    return 1;
}

int OnHelp(OptionText name, OptionText value, OptionData data);
int OnLine(OptionText name, OptionText value, OptionData data);

const ProgramDescription program = {
    "optdemo",   "option table demonstration",   "Option demo", "1.2.3", "Jan  1 2000",
    "1999-2000", "optdemo [options] [files...]", "OPTDEMOARG",
};

// The order matters: a longer name stands before a shorter one that is its prefix.
const OptionEntry table[] = {
    {"args", OptionValue, 101, OnOption<OptionValue>, 2, "<argstring>|supply argument to program"},
    {"a", OptionValue, 102, OnOption<OptionValue>, 7, "<argstring>|same as -args"},
    {"batch", OptionFlag, 103, OnOption<OptionFlag>, 7, "run in batch mode"},
    {"core", OptionValue, 104, OnOption<OptionValue>, 2, "<filename>|start in core dump mode"},
    {"c1", OptionFlag, 105, OnOption<OptionFlag>, 0, nullptr},
    {"c2", OptionFlag, 106, OnOption<OptionFlag>, 0, nullptr},
    {"c4", OptionFlag, 107, OnOption<OptionFlag>, 0, nullptr},
    {"c", OptionValue, 108, OnOption<OptionValue>, 7, "<filename>|same as -core"},
    {"define", OptionNamedValue, 109, OnOption<OptionNamedValue>, 6, "<var[=value]>|define a variable"},
    {"fail", OptionFlag, 110, OnFail, 4, "stop the parse with a failure"},
    {"gui", OptionFlag, 111, OnOption<OptionFlag>, 2, "start the windowed front end"},
    {"help", OptionNamedValue, 112, OnHelp, 7, "<level>|show the usage page of a help level"},
    {"line", OptionNamedValue, 113, OnLine, 2, "<text>|parse the text as an option string"},
    {"nohandler", OptionFlag, 114, nullptr, 4, "a row without a handler"},
    {"stop", OptionFlag, 115, OnStop, 4, "make the callbacks stop the parse"},
    {"t", OptionValue, 116, OnOption<OptionValue>, 7, "<target>|specify target to connect to"},
    {"verbose", OptionFlag, 117, OnOption<OptionFlag>, 2, "output more information"},
    {"v", OptionFlag, 118, OnOption<OptionFlag>, 7, "same as -verbose"},
    {"zdump", OptionFlag, 119, OnOption<OptionFlag>, 4, "dump internal state"},
    {nullptr, OptionPlainWord, 120, OnCallback<OptionPlainWord>, 2, "<file>|input file"},
    {nullptr, OptionNoArguments, 0, OnCallback<OptionNoArguments>, 0, nullptr},
    {nullptr, OptionUnknown, 0, OnCallback<OptionUnknown>, 0, nullptr},
    {nullptr, OptionSyntaxError, 0, OnCallback<OptionSyntaxError>, 0, nullptr},
    {nullptr, OptionEnvironmentNotSet, 0, OnCallback<OptionEnvironmentNotSet>, 0, nullptr},
    {nullptr, OptionFileError, 0, OnCallback<OptionFileError>, 0, nullptr},
    {nullptr, OptionOutOfMemory, 0, OnCallback<OptionOutOfMemory>, 0, nullptr},
    {nullptr, OptionDescription, &program, nullptr, 7, nullptr},
    {nullptr, OptionHelpNote, "Words that start with @ name option files.", nullptr, 3, nullptr},
    {nullptr, OptionHelpNote, "Plain words are taken as input files.", nullptr, 2, nullptr},
    {nullptr, OptionEnd, 0, OnCallback<OptionEnd>, 0, nullptr},
};

// -help <level>: prints the usage page of that level.
int OnHelp(OptionText name, OptionText value, OptionData data) {
    Show(OptionNamedValue, name, value, data);
    printoptionhelp(style, std::atoi(value->c_str()), table);
    return 1;
}

// -line <text>: parses the text as an option string with this table.
int OnLine(OptionText name, OptionText value, OptionData data) {
    Show(OptionNamedValue, name, value, data);
    int count = -1;
    int result = parseoptionstring(style, *value, table, &count);
    std::printf("parseoptionstring: %d, %d words\n", result, count);
    return result == 0 ? 1 : 2;
}

} // namespace

int main(int argc, char **argv) {
    InstallFatalNewHandler();
    if (const char *text = std::getenv("OPTDEMOSTYLE"))
        style = std::atoi(text);
    int result = parseoptions(style, argc - 1, argv + 1, table);
    std::printf("parseoptions: %d\n", result);
    return result;
}
