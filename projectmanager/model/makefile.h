// The project makefile: at once the project manager's project file and a makefile that make runs.
// Between the lines "#BEGIN_RESERVED" and "#END_RESERVED" the writer generates everything; the user
// lines above and below are carried over from the previous makefile or the project's template.
#pragma once

#include "platform/kit/file.h"
#include "platform/kit/path.h"
#include "projectmanager/model/macrotable.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pwb {

class project;
class projectElement;
class toolset;

// One target of a makefile or a make trace, with its prerequisites as children and the command lines
// that make it. A node owns its children; destroying a node unlinks it from its parent.
class targetNode {
  public:
    // The node is not linked into the parent's children by its construction.
    targetNode(std::string name, targetNode *parent);
    ~targetNode();
    targetNode(const targetNode &) = delete;
    targetNode &operator=(const targetNode &) = delete;

    // A new last child.
    targetNode *AddChild(std::string name);
    // Unlinks the node and makes it the last (SetParent) or first (SetParentFirst) child of node;
    // null leaves it detached.
    void SetParent(targetNode *node);
    void SetParentFirst(targetNode *node);
    void AddCommand(const std::string &text) { commands_.push_back(text); }
    // The next line of the last command (make continued its recipe line with a backslash): joined
    // after a line end, as make hands the shell the line.
    void ContinueCommand(const std::string &text) { commands_.back() += "\n" + text; }
    void ClearCommands() { commands_.clear(); }
    // Name and commands, without parent or children.
    targetNode *Clone() const;
    void SetName(std::string name) { name_ = std::move(name); }

    const std::string &Name() const { return name_; }
    targetNode *Parent() const { return parent_; }
    targetNode *FirstChild() const { return firstChild_; }
    targetNode *NextSibling() const { return nextSibling_; }
    const std::vector<std::string> &Commands() const { return commands_; }
    int CommandCount() const { return static_cast<int>(commands_.size()); }

  private:
    void Unlink();
    void LinkLast(targetNode *node);

    std::string name_;
    targetNode *parent_;
    targetNode *firstChild_ = nullptr;
    targetNode *lastChild_ = nullptr;
    targetNode *nextSibling_ = nullptr;
    std::vector<std::string> commands_;
};

// The (node, indentation) pairs of the indented trace parser. It does not own the nodes.
class targetStack {
  public:
    // The new count.
    int Push(targetNode *node, int indentation);
    // The number of pairs left; 0 with the outputs untouched when the stack was empty.
    int Pop(targetNode **node, int *indentation);
    // The count; the outputs untouched when empty.
    int Top(targetNode **node, int *indentation) const;
    // The pair below the top, null when there is none.
    targetNode *Below() const { return pairs_.size() > 1 ? pairs_[pairs_.size() - 2].first : nullptr; }
    int Count() const { return static_cast<int>(pairs_.size()); }

  private:
    std::vector<std::pair<targetNode *, int>> pairs_;
};

// The comment line that opens the rules an import writes below the reserved part.
inline constexpr const char *kImportedRulesHeading = "# Imported from the make run:";

class projectMakefile {
  public:
    using MacroRows = std::vector<std::pair<std::string, std::string>>;

    projectMakefile(project *p, const kit::Path &makefilePath, int collectCommands, int format);
    ~projectMakefile();
    projectMakefile(const projectMakefile &) = delete;
    projectMakefile &operator=(const projectMakefile &) = delete;

    // Regenerates the makefile (keeping the user parts) and then writes the options folder; 1 on
    // success, 0 after a message.
    int Write(const kit::Path *previous);
    // Whether the project's makefile holds what Write would write now (the dependencies a source's
    // includes give, among the rest): false when a save would change it. Shows nothing; a makefile
    // that cannot be read, or a project whose save would be refused, counts as written.
    bool IsWrittenAsIs();

    // "<name>.bmk" (which 0) or "<name>.bot" (which 1) for the last element of the path.
    static std::string SiblingFileName(const kit::Path &path, int which);
    // Moves a file over another; 1, or 0 after message 1,41.
    static int RenameFile(const kit::Path &from, const kit::Path &to);
    // Makes the second file a copy of the first, written beside and renamed over; 1, or 0 after
    // message 1,41.
    static int CopyFile(const kit::Path &from, const kit::Path &to);
    // Opens the makefile (null) or the given previous makefile for reading; 1, or 0 after 3,14.
    int OpenFile(const kit::Path *path);
    // One line with its end as "\n" (none on a last line without one); 0 at the end of the file.
    static int ReadLine(kit::File &file, std::string &line);

    const char *GetEOL(int format) const;
    void ConvertEOL(std::string &text, int format) const;
    std::string &ConvertSeparators(std::string &text, int format) const;
    kit::Path PathFromString(const std::string &text, int format) const;
    static const char *GetIncludeKeyword(int format) { return format == 2 ? "!include" : "include"; }
    static const char *GetFormatName(int format) { return format == 1 ? "SUN" : "PC"; }
    static int ParseFormatName(const std::string &name) { return name == "SUN" ? 1 : 2; }

    static std::string QuoteIfBlank(std::string text);

    // ---- file names in the makefile ----
    // False for a name that no makefile line can hold (a line end, a tab, a null byte).
    static bool IsWritableName(std::string_view text);
    // A name as a rule's target (target) or prerequisite, its first keep bytes (a macro reference
    // that stands for a directory) as they are: make takes it as the one name it is.
    static std::string EscapeRuleName(std::string_view text, size_t keep, bool target);
    // A name as the value of a macro line that an include line or a rule names.
    static std::string EscapeMacroValue(std::string_view text);
    // Option text (shell text, with make's "$$" and the references of OptionReferenceLength, the
    // project's macros given) as make text that hands the shell exactly that text: every other '$'
    // doubled; in a macro line (macroLine) each '#' quoted by a backslash so that it starts no
    // comment. Backslashes, quotes and every other character stay as they are.
    static std::string EscapeOptionText(std::string_view text, bool macroLine,
                                        const std::vector<std::pair<std::string, std::string>> &projectMacros = {});
    // A macro line's option text back: the quoted '#' undone (a '$' doubled reads as make's "$$").
    static std::string UnescapeOptionText(std::string_view text);
    // True for a name that make and the shell both take as it is wherever it stands, in a rule or
    // a command line (letters, digits and _ . / + , @ ^ and -, not first): only such a name is
    // written as a reference to a macro that holds it, since the reference hands make and the shell
    // the name unquoted.
    static bool NeedsNoQuoting(std::string_view text);
    // A name as one word of a command line: make hands the shell the name, which takes it as one
    // word and runs nothing it holds (format PC: between double quotes when it holds a blank).
    static std::string QuoteRecipeWord(std::string_view text, size_t keep, int format);
    // A command line with the separators of the format. Format SUN's command lines are the shell's:
    // the paths the project writes have their '/' already and a backslash is the option text's or a
    // name's own, so nothing changes.
    std::string ConvertRecipeSeparators(std::string line, int format) const;
    // The words of a rule line as written: names between double quotes (as earlier versions wrote
    // a name holding a blank), names with quoted characters, and macro references each stay one word.
    static std::vector<std::string> SplitRuleWords(std::string_view text);
    // A word of a rule line or macro value back to the name: the quoted forms undone.
    static std::string UnescapeName(std::string_view raw);
    // A word as a name: between double quotes, or quoted as above.
    static std::string DecodeWord(std::string_view raw);
    // A rule's target or prerequisite as a name, a user macro reference at its start replaced.
    std::string DecodeRuleName(std::string_view raw) const;
    // The words of a command line as the shell of the format takes them after make (a leading tab
    // is kept at the front of the first word).
    static std::vector<std::string> SplitRecipeWords(std::string_view line, int format);
    std::string MacroizePath(const std::string &text) const;
    static std::string MacroizePrefix(const std::string &text, const MacroRows &table);

    // ---- reading ----
    // Loads the project from the makefile and its options folder; 1, or 0 after a message (the
    // caller deletes the project).
    int Read();
    // The prerequisites the rules outside the reserved part give, into the project's table.
    void ReadUserRules();
    MacroRows BuildDirectoryRow() const;
    // Finds the options folder the reserved part includes and loads it (mode 2, or mode 1 quietly
    // for a template); the folder's load result, 1 when none was found.
    int ReadHeader(int fromTemplate);
    int SeekReservedSection();
    int HasReservedSection();
    void ReadFolderList();
    std::optional<std::vector<std::string>> ReadGoalList();
    int AddGoalNodes(const std::vector<std::string> &list);
    void ExpandGoal(const std::string &name);
    int ReadSubtree(targetNode *node);
    int ReadNodeRule(targetNode *node);
    // 0 on success, 1 on failure.
    int CreateElements();
    void CreateChildElements(targetNode *node, projectElement *element, int count);
    // The command lines from..count go to the plug-in (all of the first count when from is 0).
    void ImportElementOptions(projectElement *element, projectElement *subElement, int count, int from = 0);
    std::optional<kit::Path> ReadReferencePath(const std::string &name);
    // Each source made by a rule of its own object (the makefile's or the trace's) makes that object:
    // the object is kept as the source's where it is not the one the project would give it.
    void KeepObjectPaths();
    projectElement *AddSourceMaking(projectElement *element, const kit::Path &path, const kit::Path &object);
    static targetNode *FindTargetNode(const std::string &name, targetNode *node);
    targetNode *TargetTree() const { return targetTree_.get(); }
    const std::optional<kit::Path> &FolderPath() const { return folderPath_; }

    // ---- text operations of the reader ----
    std::optional<std::string> GetRuleTarget(const std::string &line) const;
    static std::string GetRulePrerequisites(const std::string &line);
    static std::string Unquote(const std::string &token);
    static std::string ExpandMacroPrefix(const std::string &text, const MacroRows &table);
    kit::Path ResolveBesideMakefile(const std::string &text) const;
    int IsOfObjectType(const std::string &name, int type) const;
    int IsOfExtensionMacro(const std::string &name, kit::Name macro) const;

    // ---- import from make traces ----
    // Builds the project from the trace of a make run; 1, or 0 after a message.
    int Import();
    // The project file a trace is imported into: beside the trace, with the toolset's first project
    // extension; never the trace itself, nor one whose backup or options folder name is the trace's.
    static kit::Path ImportedProjectPath(const kit::Path &trace, const toolset *ts);
    // The prerequisites and rules of the trace that the project's elements do not hold (headers
    // that objects depend on, headers that commands generate) as makefile text; empty when none.
    std::string ForeignRulesText() const;
    // 0 done; 2 a nested make run; 3 a contradictory remake report; 4 a line that does not fit or an
    // early end; 5 refused or declined; 6 no module. lineNumber: the last line read (from 1).
    int ReadTrace(int *lineNumber);
    int ParseGnuTrace(targetNode *top, int *lineNumber);
    int ParseGnuTarget(targetNode *node, int *lineNumber);
    int ParseGnuRemake(targetNode *node, int *lineNumber);
    int ParseMicrosoftTrace(targetNode *top, int *lineNumber);
    // 0 a source, 1 a built target, 2 a header, 3 nothing useful, 4 taken at module level, 5 the top;
    // node becomes the node handed back (or null).
    int ReduceTargetTree(targetNode *&node);
    static std::optional<std::string> GetConsideredTarget(const std::string &line);
    std::string ModuleExtensionsText() const;
    std::string LineEndInOption() const;
    void MergePass(targetNode *into, targetNode *pass);

    // Nesting of goals and rules followed deeper than this is not followed.
    static constexpr int kMaxRuleDepth = 256;

    // The text the reserved part starts with, after "#BEGIN_RESERVED".
    static const char *HeaderText();

    void SetTemplatePath(const std::optional<kit::Path> &path) { templatePath_ = path; }
    int Format() const { return format_; }
    const std::string &Version() const { return version_; }
    // The makefile lines the last Read examined while it looked for rules.
    long RulesScanned() const { return rulesScanned_; }
    // The command lines an import has handed the toolset's plug-in, each as many times as it went.
    long CommandLinesImported() const { return commandLinesImported_; }

  private:
    void Emit(std::string line);
    // Puts a backup's copy back in a file's place, as far as it can (after a failed save).
    static void CopyBack(const kit::Path &backup, const kit::Path &to);
    void WriteUserHead();
    void WriteUserTail();
    void WriteGoalRule();
    void WriteChildRules(projectElement *parent);
    void WriteElementRule(projectElement *element);
    void WriteReferenceRule(projectElement *reference);
    std::string GoalName(projectElement *element) const;
    // A command line's word may hold a tab (make and the shell carry it); a name may not.
    static void CheckWritable(const std::string &name, bool command = false);
    // Option text refused while the makefile is written, with the reason shown.
    struct refusedOptionText {
        std::string reason;
    };
    size_t KnownReferenceLength(const std::string &text) const;
    std::string RuleForm(std::string text, bool macroize) const;
    std::string RuleName(const std::string &form, bool target) const;
    std::string TagText(projectElement *element) const;
    std::string PathText(const kit::Path &path) const;
    std::vector<std::string> BuildSubMakeCommands(const std::optional<std::string> &directory,
                                                  const std::string &makefile,
                                                  const project &referenced) const;

    void Message(int kind, int number, std::vector<std::string> arguments) const;
    std::vector<std::string> Prerequisites(const std::string &line) const;
    int ReadSubtreeAt(targetNode *node, int depth);
    int ReadNodeRuleAt(targetNode *node, int depth);
    int ParseGnuTargetAt(targetNode *node, int *lineNumber, int depth);
    int ReduceAt(targetNode *&node, int depth);
    void AddHeaderDependency(const std::string &target, const std::string &header);
    bool IsHeaderOrSource(const std::string &name) const;
    int AddGoalNodesAt(const std::vector<std::string> &list, int depth);
    // Reads lines up to the rule of a target: true with its line, false at "#END_RESERVED" or the end.
    bool FindRule(const std::string &name, std::string &line);
    // The lines of the makefile with where each starts, the lines that are rules by their target,
    // and the lines that end the reserved part without being rules: a search for a rule from any
    // line start then costs two binary searches instead of reading every line up to it.
    struct ruleIndex {
        std::vector<long> starts; // one more than lines: the end of the file last
        std::vector<std::string> lines;
        std::unordered_map<std::string, std::vector<size_t>> rules;
        std::vector<size_t> ends;
        MacroRows macros; // the macros the targets were expanded with
        bool found = false;
    };
    void BuildRuleIndex();
    bool FindIndexedRule(const std::string &name, std::string &line);

    std::optional<kit::Path> folderPath_;
    project *project_;
    std::unique_ptr<kit::File> file_;
    // The makefile's whole new text into written_, the user lines from the template or the previous
    // makefile (opened into previousFile_, or given).
    void ComposeText(const kit::Path *previous);
    std::string written_; // the makefile's new text, while the writer makes it
    std::unique_ptr<kit::File> previousFile_;
    std::optional<kit::Path> templatePath_;
    std::unique_ptr<kit::File> templateFile_;
    kit::File *userPartFile_ = nullptr;
    long reservedPosition_ = 0;
    std::unique_ptr<targetNode> targetTree_;
    // The nodes of targetTree_ by name, each name's first as a search from the top finds it, for the
    // modules put under the top so far (the reduction only adds modules after the last one).
    targetNode *FindBuiltNode(const std::string &name);
    std::unordered_map<std::string, targetNode *> builtNodes_;
    targetNode *lastIndexedModule_ = nullptr;
    kit::Path makefilePath_;
    int collectCommands_;
    std::vector<std::string> commandLines_;
    int moduleCommandCount_ = 0; // the commands of the module whose elements are being made
    std::vector<std::pair<projectElement *, std::string>> objectRules_; // sources and their objects' rules
    MacroRows userMacros_;
    std::unordered_map<std::string, std::string> writtenTargets_; // each target with the element it is made of
    std::string version_ = "1.05";
    int format_;
    // Gathered by the reduction of a trace: each built target with the headers it depends on, and
    // each header that a command of the trace made, with those commands.
    std::vector<std::pair<std::string, std::vector<std::string>>> headerDependencies_;
    std::unordered_map<std::string, size_t> headerDependencyRows_; // the row of each target
    std::vector<std::pair<std::string, std::vector<std::string>>> generatedHeaders_;
    bool indexRules_ = false;
    // The trace read last is GNU make's: a trace for sure, whatever it lacks.
    bool gnuTrace_ = false;
    // The names make found through VPATH or vpath ("using VPATH name ..."), by the name its rules use.
    std::unordered_map<std::string, std::string> vpathNames_;
    bool jobsTrace_ = false; // the trace of make -j: the goal is considered again in later passes
    std::unique_ptr<ruleIndex> ruleIndex_;
    long rulesScanned_ = 0;
    long commandLinesImported_ = 0;
    std::string importRefusal_; // why the plug-in cannot take a traced command line ("" none)
};

} // namespace pwb
