// makediff: projects as users bring them, with GNU make as the oracle. For each seed a Makefile of a
// few programs and libraries is generated (sub-folders, per-source options with quotes, backslashes,
// '#', '$$' and order-dependent macro words, header prerequisites, variables, pattern rules, libraries
// before and after the objects...) and its build checked:
//   1. make -B with the logging stand-in of the tools gives the reference calls, and its trace;
//   2. the trace is imported and saved (pwbscript); make -B on the project must give every product
//      the reference's meaning: for one macro the last of its -D and -U words, the include folders
//      in order, the same inputs, the same other words;
//   3. a reopen and save of the project changes neither of its files;
//   4. the own build (pwbmake through pwbdrive, Rebuild) hands the tools make's words;
//   5. after one header is touched, the original Makefile, make on the project and the own build
//      (Build) remake the same products.
// The own builds of a few projects run in one pwbdrive, one project after the other (its start costs
// more than a project's builds); a project whose own build disagrees there is built again alone.
// A failing project is shrunk to its smallest Makefile, which is printed.
//   makediff PWBSCRIPT PWBDRIVE WORKDIR [-seeds FIRST-LAST] [-jobs N] [-with F,...] [-without F,...]
//            [-shrink] [-keep]
// Features (-with/-without; those marked off are left out unless asked for): subdirs, blanks,
// headers, options, quotes, backslashes, hash, dollars, order, variables, pattern, dash, libraries,
// librariesfirst, dotslash, curdir, cd ("cd . && ..."), continued, continuedquoted, driverB, verbose,
// oattached, quotedoption, samebase and samebase2 (sources of one base name in two modules, or in
// one: the objects of sources in sub-folders are kept in folders of those names in trace.dir/),
// objdir (some projects keep their objects in obj/ and its sub-folders, the others in trace.dir/,
// the imported project's build folder), firstreopen (the first reopen and save after the import
// changes nothing either; else only a second one is checked), cdfolder (sources of sub-folders, and
// the pattern rules of some projects, compiled in their folder: "cd src && qp44cc -c a.c -o
// ../obj/src/a.zob"), vpath (sources of src/ named by their base names, found through "vpath %.c
// src" or "VPATH = src"), mkdir (objects in a build tree, build/, whose folders the recipes make with
// "@mkdir -p $(@D)"; the trees imported from hold the folders the reference run made), depfiles
// (the headers in dependency files that the Makefile includes with -include), staticpattern (static
// pattern rules naming their objects), targetvars (an option a program or library gives the objects
// it is made of, a target-specific variable), oddnames (sources named with '+', '-' and '@'), jobs
// (the trace of make -j4), twocalls (a library made as ar makes one: its first object, then the
// others added to it), submake (a make run in a sub-folder first: the import must refuse the trace,
// saying why), linkorder (the order of a program's inputs is part of its meaning: libraries before,
// between or after its objects, as librariesfirst writes them, reach the linker in that order),
// nextvalue (-D, -U and -I with their values in the next word: "-D X=1"), operators (compile, link
// and librarian lines among commands that change nothing the tool reads or writes: "echo CC $@ &&",
// "; echo done", "|| true", "2>&1", "( ... )", "{ ...; }", "test -d . || mkdir -p .;", "if ...; fi;"),
// refusedline (one line of some projects ends in "> out.lst" or "| cat": where that operator is the
// tool's, the last command of the line being the tool or a group around it, the import must refuse
// the trace, naming the line and the operator; where it is the last command's, an echo's or a
// true's, the import must take the line as make runs it), afterimport (a step after the import of
// some projects, on a copy: the build folder changed in the settings, or Save As under a new name;
// make -B on the project saved then must give the reference's meaning with the objects of the build
// folder in the new one, make -q find it up to date, and out of date once a header is touched; or,
// in pwbmake's windows, an option edited in the options window of each tool of the whole project,
// or a source removed from a program, the project saved and built: the own build must remake what
// the step touched, make -B on the project saved (as the README says after such a step) every
// product, both with the meaning of make on the Makefile with the option added to the tool's words
// or without the source, and make -q find the project up to date after it); and
// off:
//   at: make prints no recipe line that starts with '@', not even in its --debug=v trace, which is
//       all the import reads: the trace holds no command of such a source, so no options for it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string pwbscript, pwbdrive, workRoot;
bool keep = false;
// The projects whose own builds one pwbdrive runs.
constexpr size_t kBatch = 8;

// ---- features

const std::vector<std::pair<std::string, bool>> kFeatures = {
    {"subdirs", true},       {"blanks", true},          {"headers", true},  {"options", true},
    {"quotes", true},        {"backslashes", true},     {"hash", true},     {"dollars", true},
    {"order", true},         {"variables", true},       {"pattern", true},  {"dash", true},
    {"libraries", true},     {"librariesfirst", true},  {"dotslash", true}, {"curdir", true},
    {"samebase", true},      {"samebase2", true},       {"cd", true},       {"at", false},
    {"continued", true},     {"continuedquoted", true}, {"driverB", true},  {"verbose", true},
    {"oattached", true},     {"quotedoption", true},    {"objdir", true},   {"firstreopen", true},
    {"cdfolder", true},      {"vpath", true},           {"mkdir", true},    {"depfiles", true},
    {"staticpattern", true}, {"targetvars", true},      {"oddnames", true}, {"jobs", true},
    {"twocalls", true},      {"submake", true},         {"linkorder", true}, {"nextvalue", true},
    {"operators", true},     {"refusedline", true},     {"afterimport", true},
};
std::set<std::string> features;

bool On(const std::string &f) { return features.count(f) != 0; }

// ---- running commands

// The tools as the shell stands in for them: each call logged as the stand-in program logs it (the
// parent's process id, its own and the words, each ended by a NUL, the record by a newline) and its
// -o file written. A shell starts in a fraction of the time the stand-in program takes, and a
// project makes some fifty calls.
const char *const kShellStandIn = R"(#!/bin/sh
# the record written to the log in one write: make -j runs several at once
{ printf '%s\0' "$PPID" "$$" "$PWD" "${0##*/}" "$@"; printf '\n'; } > "$QP44_STANDIN_LOG.$$"
cat "$QP44_STANDIN_LOG.$$" >> "$QP44_STANDIN_LOG"
rm -f "$QP44_STANDIN_LOG.$$"
next=
for word do
    if [ -n "$next" ]; then
        printf 'written by the stand-in\n' > "$word"
        exit
    fi
    case $word in
    -o) next=1 ;;
    -o*) printf 'written by the stand-in\n' > "${word#-o}"; exit ;;
    esac
done
)";

int Shell(const std::string &command) {
    int status = std::system(("set -e; unset MAKEFLAGS MAKELEVEL MFLAGS; " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string Quote(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string &path, const std::string &text) {
    std::string dir = path.substr(0, path.rfind('/'));
    Shell("mkdir -p " + Quote(dir));
    std::ofstream(path, std::ios::binary) << text;
}

// A path a tool was given in the folder prefix (relative to the tree's root) named from the root.
std::string FromRoot(const std::string &prefix, const std::string &path) {
    if (prefix.empty() || path.empty() || path[0] == '/')
        return path;
    std::string out = (std::filesystem::path(prefix) / path).lexically_normal().string();
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The calls the stand-in logged in the tree of root: each its words, without the process ids and
// the folder it ran in. A call run in a folder of the tree (a recipe that changed folder) has its
// inputs and the paths of its -o, -I and -B named from the root, as /bin/sh's folder gives them.
std::vector<std::vector<std::string>> Calls(const std::string &log, const std::string &root) {
    std::vector<std::vector<std::string>> calls;
    const std::string text = ReadFile(log);
    for (size_t p = 0; p < text.size();) {
        size_t end = text.find('\n', p);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> words;
        for (size_t w = p; w < end;) {
            size_t nul = std::min(text.find('\0', w), end);
            words.push_back(text.substr(w, nul - w));
            w = nul + 1;
        }
        if (words.size() > 3) {
            std::string prefix = std::filesystem::path(words[2]).lexically_relative(root).string();
            if (prefix == ".")
                prefix.clear();
            std::vector<std::string> call(words.begin() + 3, words.end());
            for (size_t k = 1; k < call.size(); ++k) {
                std::string &w = call[k];
                if ((w == "-o" || w == "-I" || w == "-B") && k + 1 < call.size())
                    call[k + 1] = FromRoot(prefix, call[k + 1]), ++k;
                else if ((w == "-D" || w == "-U") && k + 1 < call.size())
                    ++k; // a macro given as the next word, no path
                else if (w.starts_with("-o") || w.starts_with("-I") || w.starts_with("-B"))
                    w = w.substr(0, 2) + FromRoot(prefix, w.substr(2));
                else if (!w.starts_with("-"))
                    w = FromRoot(prefix, w);
            }
            calls.push_back(call);
        }
        p = end + 1;
    }
    return calls;
}

// ---- the project description

struct Source {
    std::string dir, base; // dir "" or with a trailing '/'
    std::vector<std::string> headers;
    std::vector<std::string> options; // shell words as the recipe holds them
    bool apart = false;               // its object in a folder of its folder's name (see ObjectOf)
    bool cd = false;                  // compiled in its folder: "cd DIR && ..." (cdfolder)
    bool vpath = false;               // named by its base name, found along vpath (vpath)
    int form = 0;                     // the commands around its compile (operators)
    std::string Path() const { return dir + base + ".c"; }
};
struct Module {
    std::string name; // app0.lku, util1.lib
    std::vector<Source> sources;
    std::vector<std::string> libraries;
    bool librariesFirst = false;
    std::string flag;      // a target-specific option its objects inherit (targetvars)
    bool twoCalls = false; // a library made in two calls, the second adding to the first (twocalls)
    int form = 0;          // the commands around its link or librarian line (operators)
    bool IsLibrary() const { return name.ends_with(".lib"); }
};
struct Description {
    std::vector<Module> modules;
    std::vector<std::string> common; // options of every compile (CFLAGS)
    bool pattern = false, variables = false;
    bool objdir = false;        // objects in obj/ and its sub-folders, else in trace.dir/
    bool cdPattern = false;     // the pattern rules of sub-folders compile there (cdfolder)
    int vpath = 0;              // 1 vpath %.c src, 2 VPATH = src (vpath)
    bool mkdirs = false;        // objects in build/, made by recipes after @mkdir -p $(@D) (mkdir)
    bool depfiles = false;      // headers in dependency files the Makefile includes (depfiles)
    bool staticPattern = false; // static pattern rules instead of pattern rules (staticpattern)
    bool jobs = false;          // the trace of make -j4 (jobs)
    bool submake = false;       // a make run in a sub-folder first: the import refuses it (submake)
    int patternForm = 0;        // the commands around the pattern rules' compiles (operators)
    int refused = 0;            // the first module's line sends its output to a file or a pipe (refusedline)
    int after = 0;              // the step after the import (afterimport): 1 the build folder changed,
                                // 2 Save As, 3 an option edited in each options window, 4 a source removed
    int pick = 0;               // which source of a program the removal takes (see RemovedSource)
};

// A recipe's command among others that change nothing its tool reads or writes (operators), by form.
std::string AmongOthers(int form, const std::string &command) {
    switch (form) {
    case 1:
        return "echo TOOL $@ && " + command;
    case 2:
        return command + " && echo done";
    case 3:
        return "test -d . || mkdir -p .; " + command;
    case 4:
        return "(" + command + ") || true";
    case 5:
        return command + " 2>&1; true";
    case 6:
        return "if test -d .; then :; else mkdir -p .; fi; " + command;
    case 7:
        return "{ " + command + "; }";
    case 8:
        return "true;" + command + ";echo \"(done)\"";
    default:
        return command;
    }
}
constexpr int kForms = 9;
// Whether an operator written after a line of the form is the tool's: the forms whose last command
// is the tool or a group around it. In the others the last command is another (echo, true): a
// redirection binds to the command before it, a pipe before "&&", "||" and ";".
bool OperatorReachesTool(int form) { return form == 0 || form == 1 || form == 3 || form == 6 || form == 7; }
// The refused forms: the operator the import's message must name, and the line.
const char *RefusedOperator(int refused) { return refused == 1 ? ">" : "|"; }
std::string Refused(int refused, const std::string &command) {
    return refused == 1 ? command + " > out.lst" : command + " | cat";
}
// Whether the import must refuse the description's trace for its refused line: the operator is the
// tool's, and the trace shows the line among its target's commands (make -j shows the second line of
// a library made in two calls when it starts it, among other targets' lines, where the import passes
// over it; the objects come from the library's prerequisites then).
bool Refuses(const Description &d) {
    if (!d.refused)
        return false;
    const Module &m = d.modules.front();
    return OperatorReachesTool(m.form) && !(d.jobs && m.twoCalls && m.sources.size() > 1);
}
// The source the step after the import removes (after 4): one of the first program with two sources
// or more, by the pick; none without such a program.
std::optional<std::pair<size_t, size_t>> RemovedSource(const Description &d) {
    for (size_t m = 0; m < d.modules.size(); ++m)
        if (!d.modules[m].IsLibrary() && d.modules[m].sources.size() > 1)
            return std::pair(m, static_cast<size_t>(d.pick) % d.modules[m].sources.size());
    return std::nullopt;
}

// An option edited in an options window of the whole project (after 3): the window (its menu tag and
// the title's tool), the page and the item, the text typed there (none: the item clicked), and the
// word each call of the window's tool gains.
enum class toolKind { compiler, linker, librarian };
struct windowEdit {
    std::string tag, title, page, item, text, word;
    toolKind tool;
};

// The edits of a description, in the order they are made: one in the window of each tool the project
// runs. The compiler's option is one no call of the Makefile holds, so that the toggle turns it on.
std::vector<windowEdit> EditsOf(const Description &d) {
    bool g = std::find(d.common.begin(), d.common.end(), "-g") != d.common.end();
    for (const Module &m : d.modules)
        for (const Source &s : m.sources)
            g |= std::find(s.options.begin(), s.options.end(), "-g") != s.options.end();
    const std::string toggle = g ? "-mstack-check" : "-g";
    std::vector<windowEdit> edits = {
        {"C_COMPILER", "C compiler", "Code", toggle, "", toggle, toolKind::compiler},
        {"LINKER", "Linker", "Switches", "-nostdlib", "", "-nostdlib", toolKind::linker},
    };
    if (std::any_of(d.modules.begin(), d.modules.end(), [](const Module &m) { return m.IsLibrary(); }))
        edits.push_back({"LIBRARIAN", "Librarian", "", "-W6", "v", "-W6v", toolKind::librarian});
    return edits;
}

// The object layout of the description being written or checked.
bool objectsInObj = false;
std::string objectFolder = "obj/";
struct described {
    explicit described(const Description &d) : was_(objectsInObj), folder_(objectFolder) {
        objectsInObj = d.objdir || d.mkdirs;
        objectFolder = d.mkdirs ? "build/" : "obj/";
    }
    ~described() {
        objectsInObj = was_;
        objectFolder = folder_;
    }
    described(const described &) = delete;
    described &operator=(const described &) = delete;

  private:
    bool was_;
    std::string folder_;
};

// The object a source's compile writes.
// (In the folder the imported project keeps its objects in, unless objdir: then in obj/.)
// Sources of one base name in two folders (samebase, samebase2) make two objects: the one in a
// sub-folder is kept apart, in a folder of that name there; so are some other sources of sub-folders.
std::string ObjectOf(const Source &s) {
    if (objectsInObj)
        return objectFolder + s.dir + s.base + ".zob";
    return "trace.dir/" + (s.apart ? s.dir : std::string()) + s.base + ".zob";
}

std::string RecipeName(const std::string &name) {
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}
std::string RuleName(const std::string &name) {
    std::string out;
    for (char c : name)
        out += c == ' ' ? std::string("\\ ") : std::string(1, c);
    return out;
}

class generator {
  public:
    explicit generator(unsigned seed) : random_(seed) {}
    int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    // Between an option and its value: nothing, or a blank (nextvalue: the value is the next word).
    std::string Apart() { return On("nextvalue") && Below(3) == 0 ? " " : ""; }

    // A macro word of the order feature or a plain one, as shell text of the recipe.
    std::string OptionWord(int k) {
        const std::string name = std::string(1, "XYZ"[Below(3)]);
        switch (Below(On("quotes") || On("backslashes") || On("hash") || On("dollars") ? 9 : 4)) {
        case 0:
            return On("order") ? "-U" + Apart() + name : "-g";
        case 1:
            return "-D" + Apart() + name + (Below(2) ? "=" + std::to_string(k) : std::string());
        case 2:
            // a word that opens with a quote is the same option to the driver
            if (On("quotedoption") && Below(2))
                return "\"-I" + std::string(Below(2) ? "inc" : "inc2") + "\"";
            return "-I" + Apart() + std::string(Below(2) ? "inc" : "inc2");
        case 3:
            return Below(2) ? "-O2" : "-ansi";
        case 4:
            return On("quotes") ? "-DS" + std::to_string(k) + "=\"a b\"" : "-g";
        case 5:
            return On("quotes") ? "'-DT" + std::to_string(k) + "=c  d'" + "" : "-g";
        case 6:
            return On("backslashes") ? "-DQ" + std::to_string(k) + "=\\\"x\\\"" : "-g";
        case 7:
            return On("hash") ? "-DC" + std::to_string(k) + "=\"#1\"" : "-g";
        default:
            return On("dollars") ? "-DD" + std::to_string(k) + "='$$x'" : "-g";
        }
    }

    Description Make() {
        Description d;
        d.pattern = On("pattern") && Below(2);
        d.variables = (On("variables") && Below(2)) || d.pattern; // a pattern rule's options are variables
        const int libraries = On("libraries") ? Below(2) : 0;
        const int programs = 1 + Below(2);
        int counter = 0;
        std::vector<std::pair<std::string, Source>> made; // each source with its module
        auto source = [&](const std::string &module) {
            Source s;
            std::vector<std::string> dirs = {""};
            if (On("subdirs"))
                dirs.push_back("src/");
            if (On("blanks"))
                dirs.push_back("my src/");
            s.dir = dirs[static_cast<size_t>(Below(static_cast<int>(dirs.size())))];
            // names with characters make and the shell take as they are: '+', '-', '@' (oddnames)
            const std::string joiner =
                On("oddnames") && Below(4) == 0 ? std::string(1, "+-@"[Below(3)]) : "_";
            s.base = module.substr(0, module.find('.')) + joiner + std::to_string(counter++);
            // a source of the base name of one made before, in the other folder: in another module
            // (samebase) or in the same one (samebase2)
            for (const auto &[m, earlier] : made) {
                if (!((On("samebase") && m != module) || (On("samebase2") && m == module)) || Below(3) != 0)
                    continue;
                const std::string dir = earlier.dir.empty() ? "src/" : "";
                if (std::none_of(made.begin(), made.end(), [&](const auto &x) {
                        return x.second.base == earlier.base && x.second.dir == dir;
                    })) {
                    s.base = earlier.base;
                    s.dir = dir;
                }
                break;
            }
            if (On("headers"))
                for (int h = Below(3); h > 0; --h)
                    s.headers.push_back(std::string(Below(2) ? "inc/" : "") + "h" + std::to_string(Below(3)) +
                                        ".h");
            if (On("options"))
                for (int o = Below(4); o > 0; --o)
                    s.options.push_back(OptionWord(counter * 10 + o));
            // a backslash-newline inside double quotes: the shell joins the two lines there
            if (On("continuedquoted") && Below(2))
                s.options.push_back("\"-DL" + std::to_string(counter) + "=a\\\n\tb\"");
            made.emplace_back(module, s);
            return s;
        };
        for (int l = 0; l < libraries; ++l) {
            Module m{"util" + std::to_string(l) + ".lib", {}, {}, false, {}, false};
            for (int k = 1 + Below(2); k > 0; --k)
                m.sources.push_back(source(m.name));
            d.modules.push_back(m);
        }
        for (int p = 0; p < programs; ++p) {
            Module m{"app" + std::to_string(p) + ".lku", {}, {}, false, {}, false};
            for (int k = 1 + Below(3); k > 0; --k)
                m.sources.push_back(source(m.name));
            for (int l = 0; l < libraries; ++l)
                if (Below(2))
                    m.libraries.push_back("util" + std::to_string(l) + ".lib");
            m.librariesFirst = On("librariesfirst") && Below(2);
            d.modules.push_back(m);
        }
        if (On("options"))
            for (int o = Below(3); o > 0; --o)
                d.common.push_back(OptionWord(o));
        d.objdir = On("objdir") && Below(2);
        // $(@D) and the targets of a static pattern rule are lists of words: names with blanks
        // are written otherwise
        const bool blanks = std::any_of(made.begin(), made.end(), [](const auto &x) {
            return x.second.dir.find(' ') != std::string::npos;
        });
        d.mkdirs = On("mkdir") && !blanks && Below(3) == 0;
        d.depfiles = On("depfiles") && On("headers") && Below(2);
        d.staticPattern = On("staticpattern") && d.pattern && !blanks && Below(2);
        d.cdPattern = On("cdfolder") && d.pattern && !blanks && Below(2);
        // make -j prints a recipe's later lines when it starts them, among other targets' lines:
        // the traces of -j are those of one-line recipes
        d.jobs = On("jobs") && !d.mkdirs && Below(3) == 0;
        d.submake = On("submake") && Below(10) == 0;
        if (On("operators")) {
            // make -j shows the output of an echo among the lines of other targets: there the
            // other commands print nothing
            auto form = [&] {
                const int f = Below(kForms);
                return d.jobs && (f == 1 || f == 2 || f == 8) ? 0 : f;
            };
            d.patternForm = form();
            for (Module &m : d.modules) {
                m.form = form();
                for (Source &s : m.sources)
                    s.form = form();
            }
        }
        d.refused = On("refusedline") && !d.submake && Below(10) == 0 ? 1 + Below(2) : 0;
        d.after = On("afterimport") && Below(3) == 0 ? 1 + Below(4) : 0;
        for (Module &m : d.modules)
            m.twoCalls = On("twocalls") && m.IsLibrary() && m.sources.size() > 1 && Below(2);
        if (On("targetvars") && d.variables)
            for (Module &m : d.modules)
                if (Below(2))
                    m.flag = "-DM_" + m.name.substr(0, m.name.find('.'));
        // sources of sub-folders named by their base names and found along vpath, when no two
        // sources share a base name
        std::set<std::string> bases;
        bool unique = true;
        for (const auto &[m, x] : made)
            unique &= bases.insert(x.base).second;
        if (On("vpath") && unique && Below(2))
            d.vpath = 1 + Below(2);
        for (Module &m : d.modules)
            for (Source &s : m.sources) {
                s.cd = On("cdfolder") && !s.dir.empty() && Below(2);
                s.vpath = d.vpath && s.dir == "src/" && !s.cd;
            }
        if (On("samebase") || On("samebase2"))
            for (Module &m : d.modules)
                for (Source &s : m.sources) {
                    const bool twin = std::any_of(made.begin(), made.end(), [&](const auto &x) {
                        return x.second.base == s.base && x.second.dir != s.dir;
                    });
                    s.apart = !s.dir.empty() && (twin || Below(2));
                }
        d.pick = Below(64);
        if (d.after == 4 && !RemovedSource(d))
            d.after = 3;
        return d;
    }

  private:
    std::mt19937 random_;
};

// ---- the Makefile

std::string SourceWord(const Source &s) {
    if (On("dotslash") && s.dir.empty())
        return "./" + s.Path();
    if (On("curdir"))
        return "\"$(CURDIR)/" + s.Path() + "\"";
    return RecipeName(s.Path());
}

std::string CompileLine(const Description &d, const Source &s, bool pattern) {
    // a build tree's folders made by the recipe, a line make does not show
    std::string line = d.mkdirs ? "@mkdir -p $(@D)\n\t" : "";
    line += std::string(On("at") ? "@" : On("dash") ? "-" : "");
    const size_t command = line.size();
    std::string cc = d.variables ? "$(CC)" : "qp44cc";
    std::string flags;
    if (d.variables)
        flags = "$(CFLAGS)";
    else
        for (const std::string &o : d.common)
            flags += (flags.empty() ? "" : " ") + o;
    std::string options;
    if (!pattern)
        for (const std::string &o : s.options)
            options += " " + o;
    if (On("driverB"))
        options += " -B /usr/bin";
    if (On("verbose"))
        options += " -v";
    std::string input = pattern ? (On("blanks") ? "\"$<\"" : "$<") : s.vpath ? "$<" : SourceWord(s);
    std::string output = pattern ? (On("blanks") ? "\"$@\"" : "$@") : RecipeName(ObjectOf(s));
    std::string join = On("continued") ? " \\\n\t" : " ";
    // a compile in the source's folder (one level down): the source by its name there, the object
    // from the folder above
    if ((pattern && d.cdPattern && !s.dir.empty()) || (!pattern && s.cd)) {
        line += "cd " + RecipeName(s.dir.substr(0, s.dir.size() - 1)) + " && ";
        input = pattern ? "\"$(<F)\"" : On("curdir") ? SourceWord(s) : RecipeName(s.base + ".c");
        output = pattern ? "\"../$@\"" : RecipeName("../" + ObjectOf(s));
    } else if (On("cd")) {
        line += "cd . && ";
    }
    line += cc + " -c" + (flags.empty() ? "" : " " + flags) + options + join + input +
            (On("oattached") ? " -o" + output : " -o " + output);
    return line.substr(0, command) + AmongOthers(pattern ? d.patternForm : s.form, line.substr(command));
}

// A word in a variable's line: '#' would start make's comment there.
std::string VariableWord(const std::string &word) {
    std::string out;
    for (char c : word)
        out += c == '#' ? std::string("\\#") : std::string(1, c);
    return out;
}

// Whether the source's headers are in a dependency file (depfiles) rather than in its rule: make
// reads an included file's name to its first blank.
bool InDependencyFile(const Description &d, const Source &s) {
    return d.depfiles && ObjectOf(s).find(' ') == std::string::npos;
}
std::string DependencyFileOf(const Source &s) {
    const std::string o = ObjectOf(s);
    return o.substr(0, o.size() - 4) + ".d";
}
// The name a rule gives the source: by its base name when make finds it along vpath.
std::string PrerequisiteOf(const Source &s) { return s.vpath ? s.base + ".c" : RuleName(s.Path()); }

// A dependency file as compilers write it: the object with its source and headers, and a rule of
// its own for each header.
std::string DependencyText(const Source &s) {
    std::string text = RuleName(ObjectOf(s)) + ": " + PrerequisiteOf(s);
    for (const std::string &h : s.headers)
        text += " \\\n " + h;
    text += "\n";
    for (const std::string &h : s.headers)
        text += "\n" + h + ":\n";
    return text;
}

std::string MakefileOf(const Description &d) {
    const described layout(d);
    std::string m = "# generated by makediff\n";
    if (d.vpath == 1)
        m += "vpath %.c src\n";
    else if (d.vpath == 2)
        m += "VPATH = src\n";
    if (d.variables) {
        m += "CC = qp44cc\nCFLAGS =";
        for (const std::string &o : d.common)
            m += " " + VariableWord(o);
        m += "\n";
    }
    m += "all:";
    if (d.submake)
        m += " sub";
    for (const Module &mod : d.modules)
        m += " " + mod.name;
    m += "\n";
    if (d.submake)
        m += ".PHONY: sub\nsub:\n\t$(MAKE) -C sub\n";
    // options a program's or library's objects inherit from it
    for (const Module &mod : d.modules)
        if (!mod.flag.empty() && d.variables)
            m += mod.name + ": CFLAGS += " + mod.flag + "\n";
    std::set<std::string> written;
    for (const Module &mod : d.modules) {
        std::string objects;
        for (const Source &s : mod.sources)
            objects += " " + RecipeName(ObjectOf(s));
        std::string prerequisites;
        for (const Source &s : mod.sources)
            prerequisites += " " + RuleName(ObjectOf(s));
        std::string libraries;
        for (const std::string &l : mod.libraries) {
            prerequisites += " " + l;
            libraries += " " + l;
        }
        m += mod.name + ":" + prerequisites + "\n\t";
        std::string recipe;
        if (mod.twoCalls && mod.sources.size() > 1) {
            // as ar adds to an archive: the first object, then the rest added to the library
            const size_t first = 1 + RecipeName(ObjectOf(mod.sources.front())).size();
            recipe = "qp44libr -o " + mod.name + objects.substr(0, first) + "\n\t" +
                     AmongOthers(mod.form, "qp44libr -o $@ $@" + objects.substr(first));
        } else if (mod.IsLibrary())
            recipe = AmongOthers(mod.form, "qp44libr -o " + mod.name + objects);
        else if (mod.librariesFirst)
            recipe = AmongOthers(mod.form, (d.variables ? "$(CC)" : std::string("qp44cc")) + libraries + objects +
                                               " -o " + mod.name);
        else
            recipe = AmongOthers(mod.form, (d.variables ? "$(CC)" : std::string("qp44cc")) + objects + libraries +
                                               " -o " + mod.name);
        if (d.refused && &mod == &d.modules.front())
            recipe = Refused(d.refused, recipe);
        m += recipe + "\n";
        for (const Source &s : mod.sources) {
            if (!written.insert(ObjectOf(s)).second)
                continue;
            std::string headers;
            if (!InDependencyFile(d, s))
                for (const std::string &h : s.headers)
                    headers += " " + h;
            if (d.pattern) {
                m += RuleName(ObjectOf(s)) + ":" + headers + "\n";
                if (!s.options.empty()) {
                    m += RuleName(ObjectOf(s)) + ": CFLAGS +=";
                    for (const std::string &o : s.options)
                        m += " " + VariableWord(o);
                    m += "\n";
                }
            } else {
                m += RuleName(ObjectOf(s)) + ": " + PrerequisiteOf(s) + headers + "\n\t" +
                     CompileLine(d, s, false) + "\n";
            }
        }
    }
    if (d.pattern) {
        // a pattern rule for each folder of sources and of objects; static pattern rules name the
        // objects they make
        std::map<std::pair<std::string, bool>, std::string> dirs;
        for (const Module &mod : d.modules)
            for (const Source &s : mod.sources)
                if (std::string &objects = dirs[{s.dir, s.apart}];
                    (" " + objects + " ").find(" " + RuleName(ObjectOf(s)) + " ") == std::string::npos)
                    objects += (objects.empty() ? "" : " ") + RuleName(ObjectOf(s));
        std::set<std::string> rules;
        for (const auto &[key, objects] : dirs) {
            const auto &[dir, apart] = key;
            Source s{dir, "%", {}, {}, apart};
            s.vpath = d.vpath && dir == "src/";
            const std::string rule = (d.staticPattern ? objects + ": " : std::string()) +
                                     RuleName(ObjectOf(s)) + ": " +
                                     (s.vpath ? std::string("%.c") : RuleName(dir + "%.c"));
            if (rules.insert(rule).second)
                m += rule + "\n\t" + CompileLine(d, s, true) + "\n";
        }
    }
    std::string included;
    for (const Module &mod : d.modules)
        for (const Source &s : mod.sources)
            if (InDependencyFile(d, s) && included.find(" " + DependencyFileOf(s)) == std::string::npos)
                included += " " + DependencyFileOf(s);
    if (!included.empty())
        m += "-include" + included + "\n";
    return m;
}

void WriteTree(const Description &d, const std::string &dir) {
    WriteFile(dir + "/Makefile", MakefileOf(d));
    for (const Module &mod : d.modules)
        for (const Source &s : mod.sources) {
            std::string text;
            for (const std::string &h : s.headers) {
                // named from the source's folder, so that the compiler (and the project's include
                // scan) finds the very header the rule names
                text += "#include \"" + std::string(s.dir.empty() ? "" : "../") + h + "\"\n";
                WriteFile(dir + "/" + h, "/* " + h + " */\n");
            }
            WriteFile(dir + "/" + s.Path(), text + "int " + s.base + ";\n");
            if (InDependencyFile(d, s))
                WriteFile(dir + "/" + DependencyFileOf(s), DependencyText(s));
            else if (!d.mkdirs)
                Shell("mkdir -p " + Quote(dir + "/" + ObjectOf(s).substr(0, ObjectOf(s).rfind('/'))));
        }
    Shell("mkdir -p " + Quote(dir + "/inc") + " " + Quote(dir + "/inc2"));
    if (d.submake) {
        WriteFile(dir + "/sub/Makefile", "all: s.lib\ns.lib: s.zob\n\tqp44libr -o s.lib s.zob\n"
                                         "s.zob: s.c\n\tqp44cc -c s.c -o s.zob\n");
        WriteFile(dir + "/sub/s.c", "int s;\n");
    }
}

// ---- what the words mean

std::string Base(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The product a call makes (its -o file's name) and what its words mean to the driver.
struct Meaning {
    std::string product;
    std::map<std::string, std::string> macros;
    std::vector<std::string> includes;
    std::multiset<std::string> inputs;
    std::set<std::string> others; // a switch given twice means it once
    std::vector<std::string> order; // a program's inputs in the order the linker gets them (linkorder)
    bool operator==(const Meaning &) const = default;
};

std::string Show(const Meaning &m) {
    std::string s = m.product + ":";
    for (const auto &[n, v] : m.macros)
        s += " " + n + "=" + v;
    for (const std::string &i : m.includes)
        s += " I" + i;
    for (const std::string &i : m.inputs)
        s += " <" + i + ">";
    for (const std::string &o : m.others)
        s += " [" + o + "]";
    if (!m.order.empty()) {
        s += " in the order";
        for (const std::string &i : m.order)
            s += " " + i;
    }
    return s;
}

Meaning MeaningOf(const std::vector<std::string> &call) {
    Meaning m;
    const bool link = Base(call[0]) == "qp44cc" && std::find(call.begin(), call.end(), "-c") == call.end();
    for (size_t k = 1; k < call.size(); ++k) {
        std::string w = call[k];
        // the driver's options that take the next word as their value when given alone
        if ((w == "-D" || w == "-U" || w == "-I" || w == "-o" || w == "-B") && k + 1 < call.size())
            w += call[++k];
        if (w.starts_with("-o")) {
            // by its name; with sources of one base name, by its path (the import keeps it)
            const std::string path = w.substr(w.starts_with("-o./") ? 4 : 2);
            m.product = On("samebase") || On("samebase2") ? path : Base(path);
        } else if (w.starts_with("-D")) {
            size_t eq = w.find('=');
            m.macros[w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
                eq == std::string::npos ? "1" : w.substr(eq + 1);
        } else if (w.starts_with("-U")) {
            m.macros.erase(w.substr(2));
        } else if (w.starts_with("-I")) {
            m.includes.push_back(w.substr(2));
        } else if (!w.starts_with("-")) {
            m.inputs.insert(Base(w));
            if (link && On("linkorder"))
                m.order.push_back(Base(w));
        } else {
            m.others.insert(w);
        }
    }
    return m;
}

std::map<std::string, Meaning> Meanings(const std::vector<std::vector<std::string>> &calls,
                                        std::string &problem) {
    std::map<std::string, Meaning> out;
    for (const auto &c : calls) {
        Meaning m = MeaningOf(c);
        // a library made in several calls: each adds its objects to the library it reads
        if (Base(c[0]) == "qp44libr") {
            m.inputs.erase(Base(m.product));
            if (auto it = out.find(m.product); it != out.end()) {
                it->second.inputs.insert(m.inputs.begin(), m.inputs.end());
                it->second.others.insert(m.others.begin(), m.others.end());
                continue;
            }
        }
        if (!out.emplace(m.product, m).second)
            problem += "  " + m.product + " made twice\n";
    }
    return out;
}

std::string CompareMeanings(const std::string &what, const std::vector<std::vector<std::string>> &expected,
                            const std::vector<std::vector<std::string>> &actual) {
    std::string problem;
    auto a = Meanings(expected, problem), b = Meanings(actual, problem);
    for (const auto &[product, m] : a) {
        auto it = b.find(product);
        if (it == b.end())
            problem += "  " + what + " does not make " + product + "\n";
        else if (!(it->second == m))
            problem += "  " + what + ": " + Show(it->second) + "\n  reference: " + Show(m) + "\n";
    }
    for (const auto &[product, m] : b)
        if (!a.count(product))
            problem += "  " + what + " also makes " + product + "\n";
    return problem;
}

std::set<std::string> Products(const std::vector<std::vector<std::string>> &calls) {
    std::set<std::string> out;
    for (const auto &c : calls)
        out.insert(MeaningOf(c).product);
    return out;
}

std::string ShowSet(const std::set<std::string> &s) {
    std::string out;
    for (const std::string &x : s)
        out += " " + x;
    return out;
}

// ---- one project

std::string Environment(const std::string &dir, const std::string &log) {
    return "cd " + Quote(dir) + " && PATH=" + Quote(workRoot + "/bin") +
           ":\"$PATH\" QP44_STANDIN_LOG=" + Quote(log) + " ";
}

// The own build of imported projects through pwbmake, one pwbdrive for several of them (its start
// costs more than a project's builds): the first opened from the command line, each further one
// after the one before is closed. For each: Rebuild of the whole project, its calls kept in
// own/rebuild.log; then, with a header, the header touched, Build, its calls kept in own/build.log.
// The program's exit status.
using call = std::vector<std::string>;
struct checked {
    Description d;
    std::string dir;
    std::string problems;
    std::string header; // the header touched in step 5 ("" none)
    bool prepared = false;
    std::vector<call> reference; // make's calls on the Makefile (step 1)
    std::vector<call> without;   // make's calls on the Makefile without the removed source (after 4)
};

// Step 6 of after 3 and 4, in the own builds' pwbdrive on the copy after/ of the imported project:
// the project opened and rebuilt; then an option edited in the window of each tool of the whole
// project, each time the project saved and built (the calls kept in after/edit1.log, edit2.log...);
// or the source removed from its program, the project saved and built (after/removed.log).
std::string AfterStepScript(const checked &c) {
    const std::string after = c.dir + "/after";
    std::string script = "menu File/Close project\nmenu File/Open project\nchooser " + after +
                         "/trace.mak\nselect trace.mak\nmenu Build/Rebuild\nwait\nkeep " + after + "/rebuild.log\n";
    const std::string build = "menu File/Save project\nselect trace.mak\nmenu Build/Build\nwait\n";
    if (c.d.after == 3) {
        int k = 0;
        for (const windowEdit &e : EditsOf(c.d)) {
            const std::string window = e.title + ": trace.mak", page = e.page.empty() ? "" : "Notebook/" + e.page;
            script += "select trace.mak\nmenu Options/" + e.tag + "\n";
            if (!page.empty())
                script += "click " + window + "|" + page + "\n";
            const std::string item = window + "|" + (page.empty() ? "" : page + "/") + e.item;
            script += e.text.empty() ? "click " + item + "\n" : "set " + item + "|" + e.text + "\n";
            script += "click " + window + "|OK\n" + build + "keep " + after + "/edit" + std::to_string(++k) + ".log\n";
        }
    } else if (const auto removed = RemovedSource(c.d)) {
        script += "select " + c.d.modules[removed->first].sources[removed->second].Path() + "\nmenu Edit/Remove\n" +
                  build + "keep " + after + "/removed.log\n";
    }
    return script;
}

int OwnBuilds(const std::vector<checked *> &projects) {
    if (projects.empty())
        return 0;
    const std::string first = projects.front()->dir + "/own";
    std::string script;
    for (const checked *c : projects) {
        const std::string own = c->dir + "/own";
        if (c != projects.front())
            script += "menu File/Close project\nmenu File/Open project\nchooser " + own + "/trace.mak\n";
        script += "select trace.mak\nmenu Build/Rebuild\nwait\nkeep " + own + "/rebuild.log\n";
        if (!c->header.empty())
            script +=
                "touch " + own + "/" + c->header + "\nmenu Build/Build\nwait\nkeep " + own + "/build.log\n";
        if (c->d.after >= 3)
            script += AfterStepScript(*c);
    }
    WriteFile(first + "/drive.in", script + "menu File/Exit\n");
    return Shell(Environment(first, first + "/standin.log") + "HOME=" + Quote(first + "/home") +
                 " XDG_CONFIG_HOME=" + Quote(first + "/home") + " PWBM_INI= " + Quote(pwbdrive) +
                 " -open trace.mak < drive.in > drive.out 2>&1");
}

std::string PwbScript(const std::string &dir, const std::string &script) {
    WriteFile(dir + "/script.in", script);
    Shell("cd " + Quote(dir) + " && " + Quote(pwbscript) + " < script.in > script.out 2>&1 || true");
    return ReadFile(dir + "/script.out");
}

std::string ShowCall(const std::string &who, const std::vector<std::string> &call) {
    std::string line = "   " + who + ":";
    for (const std::string &w : call)
        line += " " + w;
    return line + "\n";
}

// Steps 1-3 of a description in its own folder; the own build's copy of the imported project made.
// False when a problem ends the check.
// Step 6 (afterimport): on a copy of the imported project, the build folder changed or a Save As;
// make on the project saved then builds the reference's meaning with the build folder's objects in
// the new folder, is up to date after it, and out of date once a header is touched.
std::string AfterImportProblems(const checked &c, const std::vector<std::vector<std::string>> &reference) {
    const std::string after = c.dir + "/after";
    Shell("rm -rf " + Quote(after) + " && cp -a " + Quote(c.dir + "/own.saved") + " " + Quote(after));
    const bool saveAs = c.d.after == 2;
    const std::string makefile = saveAs ? "imp.mak" : "trace.mak", folder = saveAs ? "imp.dir/" : "out.dir/";
    const std::string step = saveAs ? "Save As imp.mak" : "the build folder set to out.dir";
    const std::string out = PwbScript(after, "open trace.mak\n" + std::string(saveAs ? "saveas imp.mak SUN\n"
                                                                                      : "builddir out.dir\nsave\n") +
                                                 "close\n");
    if (out.find(saveAs ? "> saveas imp.mak SUN\n  = 1\n" : "> save\n  = 1\n") == std::string::npos)
        return "  after the import, " + step + " failed:\n" + out;
    std::string problems;
    if (Shell(Environment(after, c.dir + "/after.log") + "make -B -f " + makefile + " > make.out 2>&1") != 0)
        return "  after " + step + ", make -B on the project failed: " + ReadFile(after + "/make.out").substr(0, 2000) +
               "\n";
    // the reference's words with the objects of the imported build folder in the new one
    std::vector<std::vector<std::string>> moved = reference;
    for (auto &call : moved)
        for (std::string &w : call)
            for (size_t at; (at = w.find("trace.dir/")) != std::string::npos;)
                w.replace(at, std::string("trace.dir/").size(), folder);
    problems += CompareMeanings("after " + step + ", make on the project", moved, Calls(c.dir + "/after.log", after));
    if (Shell(Environment(after, c.dir + "/after.q.log") + "make -q -f " + makefile + " > q.out 2>&1") != 0)
        problems += "  after " + step + " and a build, make -q finds the project out of date\n";
    if (!c.header.empty()) {
        Shell("touch -d @$(( $(date +%s) + 5 )) " + Quote(after + "/" + c.header));
        if (Shell(Environment(after, c.dir + "/after.q.log") + "make -q -f " + makefile + " > q.out 2>&1") == 0)
            problems += "  after " + step + ", touching " + c.header + " leaves make -q finding the project up to date\n";
    }
    return problems;
}

bool Prepare(checked &c) {
    const described layout(c.d);
    const std::string &dir = c.dir;
    Shell("rm -rf " + Quote(dir));
    const std::string orig = dir + "/orig", proj = dir + "/proj", own = dir + "/own";
    WriteTree(c.d, orig);
    Shell("cp -a " + Quote(orig) + " " + Quote(proj));
    // 1. the reference and its trace
    if (Shell(Environment(proj, dir + "/ref.log") + "make -B -r --debug=v" + (c.d.jobs ? " -j4" : "") +
              " > trace.txt 2>&1") != 0) {
        c.problems = "  the reference build failed: " + ReadFile(proj + "/trace.txt").substr(0, 2000) + "\n";
        return false;
    }
    if (ReadFile(proj + "/trace.txt").find("] Error ") != std::string::npos) {
        c.problems =
            "  the reference build had an error: " + ReadFile(proj + "/trace.txt").substr(0, 3000) + "\n";
        return false;
    }
    const auto reference = Calls(dir + "/ref.log", proj);
    // 2. import, save, make -B on the project
    std::string out = PwbScript(proj, "import trace.txt\nsave\n");
    if (c.d.submake) {
        // the trace of two make runs: refused, saying so
        if (out.find("> import trace.txt\n  = 0\n") == std::string::npos ||
            out.find("message 3,65") == std::string::npos || std::ifstream(proj + "/trace.mak"))
            c.problems = "  the trace of a sub-make was not refused with its reason:\n" + out;
        else if (!keep)
            Shell("rm -rf " + Quote(dir));
        return false;
    }
    if (Refuses(c.d)) {
        // a line whose tool's output goes to a file or a pipe: refused, naming it and the operator
        const std::string named = std::string("\"") + RefusedOperator(c.d.refused) + "\"";
        if (out.find("> import trace.txt\n  = 0\n") == std::string::npos ||
            out.find("message 3,21") == std::string::npos || out.find(named) == std::string::npos ||
            out.find(c.d.modules.front().name) == std::string::npos || std::ifstream(proj + "/trace.mak"))
            c.problems = "  the line sending a tool's output away with " + named +
                         " was not refused with its reason:\n" + out;
        else if (!keep)
            Shell("rm -rf " + Quote(dir));
        return false;
    }
    if (out.find("> import trace.txt\n  = 1\n") == std::string::npos ||
        out.find("> save\n  = 1\n") == std::string::npos) {
        c.problems = "  the import or save failed:\n" + out;
        return false;
    }
    if (!std::ifstream(proj + "/trace.mak")) {
        c.problems = "  no project file after the import:\n" + out;
        return false;
    }
    Shell("cp -a " + Quote(proj) + " " + Quote(own));
    Shell("cp -a " + Quote(proj) + " " + Quote(dir + "/own.saved"));
    if (Shell(Environment(proj, dir + "/proj.log") + "make -B -f trace.mak > make.out 2>&1") != 0)
        c.problems +=
            "  make -B on the project failed: " + ReadFile(proj + "/make.out").substr(0, 2000) + "\n";
    c.problems += CompareMeanings("make on the project", reference, Calls(dir + "/proj.log", proj));
    // 3. a reopen and save changes nothing (after a first one, unless firstreopen: the files as they
    // were before the second are shown, in one run of pwbscript)
    const std::string reopen = "open trace.mak\nmodified\nsave\nclose\n";
    std::string makefile = ReadFile(proj + "/trace.mak"), folder = ReadFile(proj + "/trace.opt");
    if (On("firstreopen")) {
        PwbScript(proj, reopen);
    } else {
        const std::string shown = "> show trace.mak\n", between = "  = 1\n> show trace.opt\n",
                          after = "  = 1\n> open trace.mak\n";
        out = PwbScript(proj, reopen + "show trace.mak\nshow trace.opt\n" + reopen);
        const size_t a = out.find(shown), b = out.find(between), e = out.find(after, b);
        if (a == std::string::npos || b == std::string::npos || e == std::string::npos) {
            c.problems += "  the reopen and save did not run:\n" + out;
            return false;
        }
        makefile = out.substr(a + shown.size(), b - a - shown.size());
        folder = out.substr(b + between.size(), e - b - between.size());
    }
    if (ReadFile(proj + "/trace.mak") != makefile)
        c.problems += "  a reopen and save changed the project file\n";
    if (ReadFile(proj + "/trace.opt") != folder)
        c.problems += "  a reopen and save changed the options folder\n";
    for (const Module &m : c.d.modules)
        for (const Source &s : m.sources)
            if (!s.headers.empty() && c.header.empty())
                c.header = s.headers.front();
    c.reference = reference;
    if (c.d.after == 1 || c.d.after == 2)
        c.problems += AfterImportProblems(c, reference);
    if (const auto removed = RemovedSource(c.d); c.d.after == 4 && removed) {
        // the oracle: make on the Makefile without the source
        Description without = c.d;
        auto &sources = without.modules[removed->first].sources;
        sources.erase(sources.begin() + static_cast<long>(removed->second));
        WriteTree(without, dir + "/without");
        if (Shell(Environment(dir + "/without", dir + "/without.log") + "make -B -r > make.out 2>&1") != 0)
            c.problems += "  make on the Makefile without the removed source failed: " +
                          ReadFile(dir + "/without/make.out").substr(0, 2000) + "\n";
        c.without = Calls(dir + "/without.log", dir + "/without");
    }
    if (c.d.after >= 3)
        Shell("cp -a " + Quote(dir + "/own.saved") + " " + Quote(dir + "/after"));
    c.prepared = true;
    return true;
}

// The kind of a tool's call: a compile, a link or a librarian's.
toolKind KindOf(const call &c) {
    if (Base(c[0]) == "qp44libr")
        return toolKind::librarian;
    return std::find(c.begin(), c.end(), "-c") != c.end() ? toolKind::compiler : toolKind::linker;
}

// The calls with the word added to each call of the tool: make's calls on the Makefile with the
// option added to the tool's words.
std::vector<call> WithWord(std::vector<call> calls, toolKind tool, const std::string &word) {
    for (call &c : calls)
        if (KindOf(c) == tool)
            c.push_back(word);
    return calls;
}

// What an option of the tool changed remakes, as make would if it knew: every product the tool
// makes, and what depends on them (after a compile every library and program, after a library the
// programs that link one).
std::set<std::string> Remade(const Description &d, toolKind tool, const std::vector<call> &reference) {
    std::set<std::string> out;
    for (const call &c : reference)
        if (tool == toolKind::compiler || KindOf(c) == tool)
            out.insert(MeaningOf(c).product);
    if (tool == toolKind::librarian)
        for (const Module &m : d.modules)
            if (!m.libraries.empty())
                out.insert(m.name);
    return out;
}

// A build after a step against what it must remake (the products) with the meanings the expected
// calls give them.
std::string CompareRemade(const std::string &what, const std::vector<call> &expected, const std::vector<call> &actual,
                          const std::set<std::string> &products) {
    std::string problem;
    const auto a = Meanings(expected, problem), b = Meanings(actual, problem);
    std::set<std::string> made;
    for (const auto &[product, m] : b) {
        made.insert(product);
        if (auto it = a.find(product); it != a.end() && !(it->second == m))
            problem += "  " + what + ": " + Show(m) + "\n  expected: " + Show(it->second) + "\n";
    }
    if (made != products)
        problem += "  " + what + " remakes" + ShowSet(made) + ", not" + ShowSet(products) + "\n";
    return problem;
}

// Step 6 of after 3 and 4, from the logs of the own builds on after/ (see AfterStepScript): each
// build remakes what the step touched with make's meaning on the Makefile the step was applied to
// (the option added to the tool's words, the source left out); then make -B on the project saved
// (after an option change or a removal make is told to rebuild, as the README says: the makefile does
// not depend on the options it was written with) gives that meaning for every product, and make -q
// finds the project up to date after it.
std::string AfterStepProblems(const checked &c) {
    const std::string after = c.dir + "/after";
    std::string problems, step;
    std::vector<call> expected;
    if (c.d.after == 3) {
        expected = c.reference;
        int k = 0;
        for (const windowEdit &e : EditsOf(c.d)) {
            expected = WithWord(expected, e.tool, e.word);
            step += std::string(step.empty() ? "after " : ", ") + e.word + " set in the " + e.title + " window";
            problems += CompareRemade(step + " and a build, the own build", expected,
                                      Calls(after + "/edit" + std::to_string(++k) + ".log", after),
                                      Remade(c.d, e.tool, c.reference));
        }
    } else if (const auto removed = RemovedSource(c.d); c.d.after == 4 && removed) {
        expected = c.without;
        const Module &m = c.d.modules[removed->first];
        step = "after " + m.sources[removed->second].Path() + " removed from " + m.name;
        problems += CompareRemade(step + " and a build, the own build", expected, Calls(after + "/removed.log", after),
                                  {m.name});
    } else {
        return problems;
    }
    // (the logs of a check in company gone when the project is checked again alone)
    Shell("rm -f " + Quote(c.dir + "/after.log") + " " + Quote(c.dir + "/after.q.log"));
    if (Shell(Environment(after, c.dir + "/after.log") + "make -B -f trace.mak > make.out 2>&1") != 0)
        return problems + "  " + step + ", make -B on the project failed: " +
               ReadFile(after + "/make.out").substr(0, 2000) + "\n";
    problems += CompareMeanings(step + ", make -B on the project", expected, Calls(c.dir + "/after.log", after));
    if (Shell(Environment(after, c.dir + "/after.q.log") + "make -q -f trace.mak > q.out 2>&1") != 0)
        problems += "  " + step + " and a build, make -q finds the project out of date\n";
    return problems;
}

// Step 4's comparison, from the own build's logs: its words are make's on the project.
std::string OwnBuildProblems(const checked &c, int status) {
    const std::string own = c.dir + "/own";
    std::string problems;
    if (status != 0 || !std::ifstream(own + "/rebuild.log"))
        problems += "  the own build did not run: " + ReadFile(own + "/drive.out").substr(0, 2000) + "\n";
    const auto project = Calls(c.dir + "/proj.log", c.dir + "/proj"),
               ownCalls = Calls(own + "/rebuild.log", own);
    std::set<std::vector<std::string>> a(project.begin(), project.end()), b(ownCalls.begin(), ownCalls.end());
    if (a != b) {
        problems += "  the own build's words are not make's:\n";
        for (const auto &call : ownCalls)
            if (!a.count(call))
                problems += ShowCall("own", call);
        for (const auto &call : project)
            if (!b.count(call))
                problems += ShowCall("make", call);
    }
    // 5., the own build's part: after the header was touched it remakes what the Makefile remakes
    if (!c.header.empty()) {
        const auto expected = Products(Calls(c.dir + "/orig1.log", c.dir + "/orig")),
                   byOwn = Products(Calls(own + "/build.log", own));
        if (byOwn != expected)
            problems += "  after touching " + c.header + " the own build remakes" + ShowSet(byOwn) +
                        ", the Makefile" + ShowSet(expected) + "\n";
    }
    return problems;
}

// Steps 4 and 5 of prepared descriptions: the own builds of all in one pwbdrive, then each compared.
// A project whose own build does not agree in company is built again alone, from the project as it
// was imported, and that build is the one that counts.
void Finish(const std::vector<checked *> &projects) {
    std::vector<checked *> prepared;
    for (checked *c : projects)
        if (c->prepared)
            prepared.push_back(c);
    for (checked *c : prepared) {
        // 5. one header touched: the original Makefile and make on the project remake the same
        const described layout(c->d);
        if (c->header.empty())
            continue;
        const std::string orig = c->dir + "/orig", proj = c->dir + "/proj";
        const std::string later = "touch -d @$(( $(date +%s) + 5 )) ";
        Shell(Environment(orig, c->dir + "/orig0.log") + "make -r > make.out 2>&1 || true");
        Shell(later + Quote(orig + "/" + c->header) + " " + Quote(proj + "/" + c->header));
        Shell(Environment(orig, c->dir + "/orig1.log") + "make -r > make1.out 2>&1 || true");
        Shell(Environment(proj, c->dir + "/proj1.log") + "make -f trace.mak > make1.out 2>&1 || true");
        const auto expected = Products(Calls(c->dir + "/orig1.log", orig)),
                   byProject = Products(Calls(c->dir + "/proj1.log", proj));
        if (byProject != expected)
            c->problems += "  after touching " + c->header + " make on the project remakes" +
                           ShowSet(byProject) + ", the Makefile" + ShowSet(expected) + "\n";
    }
    const int status = OwnBuilds(prepared);
    for (checked *c : prepared) {
        const described layout(c->d);
        std::string problems = OwnBuildProblems(*c, status) + AfterStepProblems(*c);
        if (!problems.empty() && prepared.size() > 1) {
            std::vector<std::string> copies = {"/own"};
            if (c->d.after >= 3)
                copies.push_back("/after");
            for (const std::string &copy : copies)
                Shell("rm -rf " + Quote(c->dir + copy) + " && cp -a " + Quote(c->dir + "/own.saved") + " " +
                      Quote(c->dir + copy));
            const int alone = OwnBuilds({c});
            problems = OwnBuildProblems(*c, alone) + AfterStepProblems(*c);
        }
        c->problems += problems;
        if (c->problems.empty() && !keep)
            Shell("rm -rf " + Quote(c->dir));
    }
}

// Checks one description in its own folder; the problems found (empty: none).
std::string Check(const Description &d, const std::string &dir) {
    checked c{d, dir, "", "", false, {}, {}};
    Prepare(c);
    Finish({&c});
    return c.problems;
}

// ---- shrinking

// Smaller descriptions: a module, a source, a header, an option, a library or the common options left out.
std::vector<Description> Smaller(const Description &d) {
    std::vector<Description> out;
    for (size_t m = 0; m < d.modules.size(); ++m) {
        if (d.modules.size() > 1) {
            Description s = d;
            const std::string name = s.modules[m].name;
            s.modules.erase(s.modules.begin() + static_cast<long>(m));
            for (Module &other : s.modules)
                std::erase(other.libraries, name);
            out.push_back(s);
        }
        for (size_t k = 0; k < d.modules[m].sources.size(); ++k) {
            if (d.modules[m].sources.size() > 1) {
                Description s = d;
                s.modules[m].sources.erase(s.modules[m].sources.begin() + static_cast<long>(k));
                out.push_back(s);
            }
            const Source &src = d.modules[m].sources[k];
            for (size_t h = 0; h < src.headers.size(); ++h) {
                Description s = d;
                auto &headers = s.modules[m].sources[k].headers;
                headers.erase(headers.begin() + static_cast<long>(h));
                out.push_back(s);
            }
            for (size_t o = 0; o < src.options.size(); ++o) {
                Description s = d;
                auto &options = s.modules[m].sources[k].options;
                options.erase(options.begin() + static_cast<long>(o));
                out.push_back(s);
            }
            bool alone = true; // no other source of its base name, which it would meet in "."
            for (const Module &other : d.modules)
                for (const Source &o : other.sources)
                    alone &= &o == &src || o.base != src.base;
            if (!src.dir.empty() && alone) {
                Description s = d;
                s.modules[m].sources[k].dir.clear();
                out.push_back(s);
            }
        }
        for (size_t l = 0; l < d.modules[m].libraries.size(); ++l) {
            Description s = d;
            s.modules[m].libraries.erase(s.modules[m].libraries.begin() + static_cast<long>(l));
            out.push_back(s);
        }
    }
    for (size_t o = 0; o < d.common.size(); ++o) {
        Description s = d;
        s.common.erase(s.common.begin() + static_cast<long>(o));
        out.push_back(s);
    }
    if (d.pattern) {
        Description s = d;
        s.pattern = false;
        out.push_back(s);
    }
    if (d.variables) {
        Description s = d;
        s.variables = false;
        out.push_back(s);
    }
    // each shape left out
    for (bool Description::*shape : {&Description::cdPattern, &Description::mkdirs, &Description::depfiles,
                                     &Description::staticPattern, &Description::jobs, &Description::submake})
        if (d.*shape) {
            Description s = d;
            s.*shape = false;
            out.push_back(s);
        }
    if (d.refused) {
        Description s = d;
        s.refused = 0;
        out.push_back(s);
    }
    if (d.after) {
        Description s = d;
        s.after = 0;
        out.push_back(s);
    }
    // the commands around the tools' lines left out
    {
        Description s = d;
        s.patternForm = 0;
        for (Module &m : s.modules) {
            m.form = 0;
            for (Source &x : m.sources)
                x.form = 0;
        }
        bool any = d.patternForm != 0;
        for (const Module &m : d.modules) {
            any |= m.form != 0;
            for (const Source &x : m.sources)
                any |= x.form != 0;
        }
        if (any)
            out.push_back(s);
    }
    if (d.vpath) {
        Description s = d;
        s.vpath = 0;
        for (Module &m : s.modules)
            for (Source &x : m.sources)
                x.vpath = false;
        out.push_back(s);
    }
    for (size_t m = 0; m < d.modules.size(); ++m) {
        if (!d.modules[m].flag.empty()) {
            Description s = d;
            s.modules[m].flag.clear();
            out.push_back(s);
        }
        if (d.modules[m].twoCalls) {
            Description s = d;
            s.modules[m].twoCalls = false;
            out.push_back(s);
        }
        for (size_t k = 0; k < d.modules[m].sources.size(); ++k)
            if (d.modules[m].sources[k].cd) {
                Description s = d;
                s.modules[m].sources[k].cd = false;
                out.push_back(s);
            }
    }
    return out;
}

Description Shrink(Description d, const std::string &dir) {
    for (bool smaller = true; smaller;) {
        smaller = false;
        for (const Description &s : Smaller(d))
            if (!Check(s, dir).empty()) {
                d = s;
                smaller = true;
                break;
            }
    }
    return d;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: makediff PWBSCRIPT PWBDRIVE WORKDIR [-seeds A-B] [-jobs N] [-with F,...] "
                     "[-without F,...] [-shrink] [-keep]\n");
        return 2;
    }
    auto absolute = [](const char *path) {
        char *resolved = ::realpath(path, nullptr);
        std::string out = resolved ? resolved : path;
        std::free(resolved);
        return out;
    };
    pwbscript = absolute(argv[1]);
    pwbdrive = absolute(argv[2]);
    ::mkdir(argv[3], 0755);
    workRoot = absolute(argv[3]);
    unsigned first = 1, last = 200;
    int jobs = 4;
    bool shrink = false;
    for (const auto &[name, on] : kFeatures)
        if (on)
            features.insert(name);
    auto list = [](const std::string &text) {
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string f; std::getline(in, f, ',');)
            out.push_back(f);
        return out;
    };
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "-seeds") {
            first = static_cast<unsigned>(std::stoul(next));
            last = next.find('-') != std::string::npos
                       ? static_cast<unsigned>(std::stoul(next.substr(next.find('-') + 1)))
                       : first;
            ++i;
        } else if (a == "-jobs") {
            jobs = std::max(1, std::stoi(next));
            ++i;
        } else if (a == "-with" || a == "-without") {
            for (const std::string &f : list(next)) {
                if (std::none_of(kFeatures.begin(), kFeatures.end(),
                                 [&](const auto &k) { return k.first == f; })) {
                    std::fprintf(stderr, "makediff: no feature %s\n", f.c_str());
                    return 2;
                }
                if (a == "-with")
                    features.insert(f);
                else
                    features.erase(f);
            }
            ++i;
        } else if (a == "-shrink") {
            shrink = true;
        } else if (a == "-keep") {
            keep = true;
        } else {
            std::fprintf(stderr, "makediff: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    Shell("rm -rf " + Quote(workRoot) + " && mkdir -p " + Quote(workRoot + "/bin"));
    for (const char *tool : {"qp44cc", "qp44libr"}) {
        WriteFile(workRoot + "/bin/" + tool, kShellStandIn);
        Shell("chmod +x " + Quote(workRoot + "/bin/" + tool));
    }
    // The seeds shared among the jobs, each job a process of its own; a job reports by its exit status
    // and writes its failures to a file.
    std::vector<pid_t> children;
    for (int j = 0; j < jobs; ++j) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int failed = 0;
            std::string report;
            std::vector<unsigned> seeds;
            for (unsigned seed = first + static_cast<unsigned>(j); seed <= last;
                 seed += static_cast<unsigned>(jobs))
                seeds.push_back(seed);
            // the projects of a job checked a few at a time, their own builds in one pwbdrive
            for (size_t b = 0; b < seeds.size(); b += kBatch) {
                std::vector<checked> batch;
                for (size_t k = b; k < std::min(seeds.size(), b + kBatch); ++k) {
                    generator g(seeds[k]);
                    batch.push_back({g.Make(), workRoot + "/p" + std::to_string(seeds[k]), "", "", false, {}, {}});
                }
                std::vector<checked *> projects;
                for (checked &c : batch) {
                    Prepare(c);
                    projects.push_back(&c);
                }
                Finish(projects);
                for (size_t k = 0; k < batch.size(); ++k) {
                    const checked &c = batch[k];
                    if (c.problems.empty())
                        continue;
                    ++failed;
                    report += "seed " + std::to_string(seeds[b + k]) + ":\n" + c.problems;
                    if (shrink) {
                        const Description small = Shrink(c.d, c.dir + "-shrunk");
                        report += " shrunk to this Makefile:\n" + MakefileOf(small) + " which gives:\n" +
                                  Check(small, c.dir + "-shrunk");
                    } else {
                        report += " Makefile:\n" + MakefileOf(c.d);
                    }
                }
            }
            WriteFile(workRoot + "/report" + std::to_string(j), report);
            ::_exit(failed ? 1 : 0);
        }
        children.push_back(pid);
    }
    int failures = 0;
    for (pid_t c : children) {
        int status = 0;
        ::waitpid(c, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    for (int j = 0; j < jobs; ++j)
        std::fputs(ReadFile(workRoot + "/report" + std::to_string(j)).c_str(), stdout);
    std::printf("%u projects, features:", last - first + 1);
    for (const std::string &f : features)
        std::printf(" %s", f.c_str());
    std::printf("\n%s\n", failures ? "FAILED" : "all agree with make");
    return failures ? 1 : 0;
}
