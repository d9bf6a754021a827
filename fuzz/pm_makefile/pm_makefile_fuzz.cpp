// The project makefile reader on any file: the input is the makefile of a project of the "qp44"
// toolset, read beside a fixed options folder and a sub-project it may reference.
#include "../pmproject.h"
#include "projectmanager/model/makefile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Files {
    explicit Files(const kit::Path &dir) {
        kit::WriteWholeFile(dir.Join("fuzz.opt"),
                            "PWB_VERSION= 2.10\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\n"
                            "PWB_C_COMPILER= -g \n#PWB_C_COMPILER__app.lku@src.c= -O1 \n"
                            "PWB_USER_DEFINED_MACRO_LIST= SRC \nSRC= .\n");
        kit::WriteWholeFile(dir.Join("sub.mak"), "#BEGIN_RESERVED\nPWB_VERSION=2.10\nPWB_FORMAT=PC\n"
                                                 "PWB_INCLUDE=fuzz.opt\nall: $(FIRST_ITEM) $(LAST_ITEM)\n"
                                                 "#END_RESERVED\n");
    }
};

// The writer's quoting of a name in each place it writes one (a rule's target and prerequisite, a
// macro value, a command-line word of either format) reads back as that name and as one word.
void CheckNameForms(const std::string &name) {
    using pwb::projectMakefile;
    if (name.empty() || !projectMakefile::IsWritableName(name))
        return;
    for (bool target : {true, false}) {
        std::vector<std::string> words =
            projectMakefile::SplitRuleWords(projectMakefile::EscapeRuleName(name, 0, target) + " next.c\n");
        if (words.size() != 2 || projectMakefile::DecodeWord(words[0]) != name || words[1] != "next.c")
            __builtin_trap();
    }
    std::vector<std::string> value =
        projectMakefile::SplitRuleWords("PWB_INCLUDE=" + projectMakefile::EscapeMacroValue(name) + "\n");
    if (value.size() != 1 || projectMakefile::DecodeWord(value[0].substr(12)) != name)
        __builtin_trap();
    for (int format : {pwb::kFormatSun, pwb::kFormatPc}) {
        if (format == pwb::kFormatPc && name.find('"') != std::string::npos)
            continue; // a command line of that format holds no double quote
        std::vector<std::string> words = projectMakefile::SplitRecipeWords(
            "\t@cd " + projectMakefile::QuoteRecipeWord(name, 0, format) + " x\n", format);
        if (words.size() != 3 || words[1] != name)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    CheckNameForms(text.substr(0, text.find('\n')));
    PmProject &f = ThePmProject();
    static Files files(f.dir);
    const kit::Path makefile = f.dir.Join("fuzz.mak");
    kit::WriteWholeFile(makefile, text);
    pwb::project p;
    p.SetToolset(f.ts.get());
    p.SetDirectory(f.dir);
    {
        pwb::projectMakefile reader(&p, makefile, 0, pwb::kFormatSun);
        kit::DirectoryScope scope(f.dir);
        reader.Read();
    }
    p.Close(0);
    f.shell.messages.clear();
    f.shell.TakeEvents();
    return 0;
}
