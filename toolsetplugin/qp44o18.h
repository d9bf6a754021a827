// The toolset plug-in of the qp44 toolchain: programs of the tools, targets, command lines and the
// compiler's message lines. The functions shared by the exports are declared here for the tests.
#pragma once

#include "projectmanager/model/plugin.h"
#include "projectmanager/model/values.h"

#include <optional>
#include <string>
#include <vector>

namespace qp44o18 {

// Appends the tool's program (and with arguments its fixed arguments and one blank); 1 for an
// unknown tool, nothing appended.
int ToolCommandText(kit::Name toolTag, std::string &text, bool withArguments);
bool IsKnownTool(kit::Name toolTag);
pwb::Value GetOptionValue(pwb::toolset *ts, pwb::projectElement *element, kit::Name toolTag,
                          const char *option);
std::string GetOptionFirstWord(pwb::toolset *ts, pwb::projectElement *element, kit::Name toolTag,
                               const char *option);
std::string QuoteIfBlank(const std::string &text);
std::string BaseNameWithoutExtension(const std::string &text);
std::string ExpandProjectMacros(const std::string &text);
// The element's option text for a tool as the own build hands it to the shell's splitting: the
// project's options, then the element's own (make's order), with make's references expanded.
std::string OwnBuildOptionText(pwb::toolset *ts, pwb::project *p, pwb::projectElement *e, kit::Name toolTag);
std::string BuildDirectoryPrefix(pwb::project *p);
std::string BuildDirectoryMacroPrefix(pwb::toolset *ts, pwb::project *p);
std::string RelativeToBuildDirectory(pwb::project *p, const std::string &text);
// The words of option text as the shell splits it, each kept as it is written (quotes and quoting
// backslashes kept): the words of a makefile's command line.
std::vector<std::string> SplitKeepingQuotes(const std::string &text);
// A name as one word of an execute command line: the tool runner splits each word by the rules of
// ArgumentsOf (double quotes, backslashes before them) and hands the program exactly the name.
std::string ArgumentWord(const std::string &name);
// The names of a makefile's command line: each file name is put into the text as a place-holder
// that the splitter cannot cut, and after the split the place-holders become the names as words of
// the shell's command line (projectMakefile::QuoteRecipeWord).
// For the execute form (format kArgumentWords) the place-holders become the names as words that the
// tool runner hands the program as they are.
class recipeNames {
  public:
    static constexpr int kArgumentWords = -1;
    explicit recipeNames(int format) : format_(format) {}
    bool ForMakefile() const { return format_ != kArgumentWords; }
    // The place-holder of a name whose first keep bytes are a macro reference.
    std::string Add(const std::string &name, size_t keep);
    // Every place-holder in the words replaced by its word.
    void Replace(std::vector<std::string> &words) const;
    // Every place-holder in the words replaced by its name as it is.
    void ReplaceByNames(std::vector<std::string> &words) const;

  private:
    static void Replace(std::vector<std::string> &words, const std::vector<std::string> &by);
    int format_;
    std::vector<std::string> words_;
    std::vector<std::string> names_;
};

// The object file names of a module's children; for a makefile (names given) each a place-holder.
std::vector<std::string> CollectObjectFiles(pwb::toolset *ts, pwb::project *p, pwb::projectElement *module,
                                            const std::string &ext, bool withBuildDirectory,
                                            bool rewriteForMakefile, recipeNames *names = nullptr);
// A name as the plug-in's lists give it (between double quotes when it holds a blank) as the value
// of a word.
std::string NameValue(const std::string &text);
// Whether a word of a link's option text names the object of one of the module's sources (the
// import keeps a link's objects among its libraries where a library stands before them).
bool NamesObjectOf(pwb::toolset *ts, pwb::project *p, pwb::projectElement *module, const std::string &word);
// The dependencies of an element for an action: 1 with the list, 21 for another action.
int BuildDependencyList(pwb::project *p, pwb::projectElement *element, pwb::toolset *ts, kit::Name action,
                        pwb::PathList *out, bool makefileForm);
// The options of foreign command lines for a module and a second element; a call with everything
// null or zero resets the collected output names and gives none.
void ImportOptions(pwb::toolset *ts, pwb::project *p, pwb::projectElement *element,
                   pwb::projectElement *second, const pwb::CommandLines *lines, int count,
                   std::optional<pwb::ImportedOptionList> *records);
int BuildToolCommandLine(pwb::project *p, pwb::projectElement *element, pwb::toolset *ts, pwb::tool *t,
                         pwb::CommandLines *out, bool makefileForm);

} // namespace qp44o18
