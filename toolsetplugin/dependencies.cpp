// The dependencies of an element: the files its C source includes (through the project's include
// tables), the files that tool options name, and the toolchain's start-up files.
#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "projectmanager/model/includetable.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/userfiles.h"
#include "toolsetplugin/qp44o18.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

using namespace pwb;

namespace qp44o18 {

namespace {

// Works out which files a compile, link or library action of one element depends on, and appends
// them to the caller's list. BuildDependencyList picks the steps for the action and runs them on
// one Dependencies object, whose list, toolset and system directories they share. A compile goes
// through the project's include table first and then its option files; a link or library turns
// option values into files by a fixed search order. System directories are worked out before any
// step, because the steps use them to leave files out. The makefile form is stricter about files
// that cannot be found.
kit::Name N(const char *s) { return kit::Name(s); }

struct Dependencies {
    project *p;
    projectElement *element;
    toolset *ts;
    // Set for the makefile form: unresolved includes and option values that are no regular file
    // are then left out, where the other form lists them under a fallback path.
    bool makefile;
    // The caller's list, appended to in place and also read back to find duplicates.
    PathList *out;
    // Absolute canonical paths, the form IsSystemDirectory gives its argument before comparing.
    std::vector<kit::Path> systemDirectories;

    kit::Path Here() const { return p->GetDirectory() ? *p->GetDirectory() : kit::CurrentDirectory(); }
    kit::Path Absolute(const kit::Path &path) const { return p->GetAbsolutePath(path).Canonical(); }

    // Only the directory itself matches, not the folders below it: with /opt/inc listed, a file
    // directly in /opt/inc is dropped but one in /opt/inc/sys is kept.
    bool IsSystemDirectory(const kit::Path &dir) const {
        kit::Path d = Absolute(dir);
        for (const kit::Path &s : systemDirectories)
            if (s == d)
                return true;
        return false;
    }

    // Both sides are compared in canonical absolute form, so two spellings of one file count once;
    // the list keeps the spelling that came first.
    bool IsInPathList(const kit::Path &file) const {
        kit::Path f = Absolute(file);
        for (const kit::Path &o : *out)
            if (Absolute(o) == f)
                return true;
        return false;
    }

    // The error_code overload makes a missing or unreadable path answer false instead of throwing.
    static bool IsRegularFile(const kit::Path &file) {
        std::error_code error;
        return std::filesystem::is_regular_file(file.ToString(), error);
    }

    void AddDependency(const kit::Path &dir, const kit::Path &file) {
        if (!IsSystemDirectory(dir) && !IsInPathList(file))
            out->push_back(file);
    }

    // An unset option counts as empty text. Macros are expanded before the text is split, so one
    // macro can supply several words.
    std::vector<std::string> Words(kit::Name tool, const char *option) {
        Value v = GetOptionValue(ts, element, tool, option);
        std::string text = v.value_or(std::string());
        size_t start = text.find_first_not_of(' ');
        // Text of blanks alone must not reach substr, which throws for a start of npos.
        text = start == std::string::npos ? std::string() : ExpandProjectMacros(text.substr(start));
        // Done after the expansion, so that line breaks brought in by macro values become blanks
        // too.
        for (char &c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        // The directories as the shell makes them of the option text (where it could not, the words
        // with their quotes taken away).
        shellEvaluation evaluated = EvaluateShellWords(text);
        if (evaluated.refusal.empty())
            return evaluated.words;
        std::vector<std::string> words;
        for (shellWord &w : SplitShellWords(text))
            words.push_back(std::move(w.value));
        return words;
    }

    std::vector<kit::Path> Directories(kit::Name tool, const char *option) {
        std::vector<kit::Path> dirs;
        for (const std::string &w : Words(tool, option))
            dirs.emplace_back(w);
        return dirs;
    }

    // For the linker a non-empty -search-env value comes before the QP44ROOT variable. With
    // neither set, or a variable of blanks alone, there is no root and the callers skip their
    // lookups in it.
    std::optional<kit::Path> RootDirectory(kit::Name tool) {
        if (tool == N("LINKER")) {
            Value env = GetOptionValue(ts, element, tool, "-search-env");
            if (env && !env->empty())
                return kit::Path(*env);
        }
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        const char *root = std::getenv("QP44ROOT");
        std::string r = root ? root : "";
        size_t start = r.find_first_not_of(' ');
        if (start == std::string::npos)
            return std::nullopt;
        return kit::Path(r.substr(start));
    }

    std::optional<kit::Path> InRootSubdirectory(kit::Name tool, const std::string &name, const char *sub) {
        std::optional<kit::Path> root = RootDirectory(tool);
        if (!root)
            return std::nullopt;
        kit::Path candidate = root->Join(sub).Append(kit::Path(name));
        return candidate.Exists() ? std::optional<kit::Path>(candidate) : std::nullopt;
    }

    // An absolute path is returned without a test that it exists. A relative one found in the
    // project's folder is returned still relative; otherwise the root's subfolder is tried. With
    // sub "lib", x.lib gives x.lib if it is in the project's folder, else root/lib/x.lib if that
    // exists, else nothing.
    std::optional<kit::Path> InCurrentOrRoot(kit::Name tool, const std::string &text, const char *sub) {
        size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos)
            return std::nullopt;
        std::string name = text.substr(start);
        kit::Path path(name);
        if (path.IsAbsolute())
            return path;
        if (path.Resolve(Here()).Exists())
            return path;
        return InRootSubdirectory(tool, name, sub);
    }

    projectElement *ModuleByFile(const kit::Path &file) {
        kit::Path f = Absolute(file);
        for (projectElement *m : p->GetModuleList(1))
            if (m->GetPath() && Absolute(*m->GetPath()) == f)
                return m;
        return nullptr;
    }

    // Each value is tried in turn as a project module, an explicit path, a file in the project's
    // folder or the root's subfolders, and a module or file in the option's directories. The first
    // match wins, so changing the order changes which of two files with the same name is listed.
    void OptionFiles(kit::Name tool, const char *directoryOption, const char *valueOption) {
        std::vector<kit::Path> directories;
        if (directoryOption)
            directories = Directories(tool, directoryOption);
        std::string romimage;
        if (tool == N("LINKER") && std::string(valueOption) == "-runtime")
            romimage = GetOptionValue(ts, element, tool, "-romimage").value_or(std::string());
        for (std::string v : Words(tool, valueOption)) {
            // an object of the module that a link's libraries name where it stands among them: the
            // module's own object, no file its options name
            if (std::string_view(valueOption) == "libraries" && NamesObjectOf(ts, p, element, v))
                continue;
            // The value is only the stem of a file name: "abc" becomes "abclku.cfg" when -romimage
            // is empty and "abcrom.cfg" when it is set.
            if (tool == N("LINKER") && std::string(valueOption) == "-runtime")
                v += (romimage.empty() ? "lku" : "rom") + std::string(".cfg");
            // Modules are looked up before the disk and skip the regular-file test below, so a
            // module that has not been built yet is still listed in the makefile form.
            if (projectElement *m = ModuleByFile(Here().Append(kit::Path(v)))) {
                AddDependency(m->GetPath()->Parent(), *m->GetPath());
                continue;
            }
            kit::Path path(v);
            std::optional<kit::Path> found;
            const std::vector<std::string> &e = path.Elements();
            // A path that is absolute or starts with "." or ".." is taken as written, and no
            // search folder is tried for it.
            if (path.IsAbsolute() || (!e.empty() && (e[0] == "." || e[0] == "..")))
                found = path;
            // With -nolibsearch set, a link loses only the root's lib folder here: the next lookup
            // tries the project's folder as well.
            if (!found &&
                (tool == N("LIBRARIAN") ||
                 GetOptionValue(ts, element, N("LINKER"), "-nolibsearch").value_or(std::string()).empty()))
                found = InCurrentOrRoot(tool, v, "lib");
            if (!found)
                found = InCurrentOrRoot(tool, v, "include");
            if (!found)
                found = InRootSubdirectory(tool, v, "stdcfg");
            // All directories are tried for a module before any is tried for a plain file, so a
            // module in the second directory wins over a file in the first.
            if (!found) {
                projectElement *module = nullptr;
                for (const kit::Path &d : directories)
                    if ((module = ModuleByFile(d.Resolve(Here()).Append(path))))
                        break;
                if (module) {
                    AddDependency(module->GetPath()->Parent(), *module->GetPath());
                    continue;
                }
                for (const kit::Path &d : directories)
                    if (d.Append(path).Resolve(Here()).Exists()) {
                        // Kept without resolving it, so a relative directory option gives a
                        // relative dependency.
                        found = d.Append(path);
                        break;
                    }
            }
            if (!found)
                found = Here().Append(path);
            // The makefile names only files that are there: make knows no rule for another, and a
            // value the tool reads otherwise (a folder) is no file the tool's output depends on.
            if (makefile && !IsRegularFile(found->Resolve(Here())))
                continue;
            AddDependency(found->Parent(), *found);
        }
    }

    // Without a root nothing is added, not even the files in the home and project folders.
    void StartupFiles(kit::Name tool) {
        std::optional<kit::Path> root = RootDirectory(tool);
        if (!root)
            return;
        kit::Path rc = root->Join("qp44rc");
        if (rc.Exists() && !IsSystemDirectory(*root))
            out->push_back(rc);
        std::vector<kit::Path> places;
        if (const char *home = std::getenv("HOME"))
            places.emplace_back(home);
        places.push_back(Here());
        for (const kit::Path &dir : places) {
            // When HOME is the project's folder, both places give the same file, and the list
            // check drops the second.
            kit::Path file = dir.Join("qp44.rc");
            if (file.Exists() && !IsSystemDirectory(dir) && !IsInPathList(file))
                out->push_back(file);
        }
    }

    // ---- the include scan ----

    std::vector<kit::Path> includeDirectories;
    // Affects only names in angle brackets; quoted names are still looked up in the root's
    // folders.
    bool noStandardIncludes = false;
    // Set by Includes, which has to run before ScanIncludeEntry uses it.
    includeTable *table = nullptr;

    // The includes of one file, resolved, in order.
    std::vector<std::string> ScanIncludes(const std::string &file) {
        std::vector<std::string> found;
        // A source or header that is no regular file (a named pipe, a device) lists no includes.
        std::unique_ptr<kit::File> f;
        try {
            f = OpenUserFileLines(kit::Path(file));
        } catch (const kit::Exception &) {
            return found;
        }
        // Quoted names are searched from the element's folder, whichever header is being read. The
        // folder of the including file is only the fallback for a name found nowhere.
        kit::Path own = element->GetPath() ? element->GetPath()->Parent() : Here();
        kit::Path including = kit::Path(file).Parent();
        std::string line;
        // A read error part way through keeps the includes found so far.
        try {
            while (f->ReadLine(line)) {
                // The scan goes by the text of each line and evaluates no conditionals, so an
                // include inside an untaken #if is listed too.
                size_t i = line.find_first_not_of(" \t");
                if (i == std::string::npos || line[i] != '#')
                    continue;
                i = line.find_first_not_of(" \t", i + 1);
                if (i == std::string::npos || line.compare(i, 7, "include") != 0)
                    continue;
                std::string rest = line.substr(i + 7);
                bool local;
                std::string name;
                if (size_t q = rest.find('"'); q != std::string::npos) {
                    size_t e = rest.find('"', q + 1);
                    if (e == std::string::npos)
                        continue;
                    // For the rest ` "a b.h"` the quotes are at 1 and 7, so five characters from
                    // position 2 are taken: a b.h.
                    name = rest.substr(q + 1, e - q - 1);
                    local = true;
                } else if (size_t a = rest.find('<'); a != std::string::npos) {
                    size_t e = rest.find('>', a + 1);
                    if (e == std::string::npos)
                        continue;
                    name = rest.substr(a + 1, e - a - 1);
                    local = false;
                } else {
                    // An include whose name comes from a macro has neither quotes nor brackets and
                    // is passed over.
                    continue;
                }
                if (name.empty())
                    continue;
                kit::Path namePath(name);
                std::optional<kit::Path> dir;
                if (namePath.IsAbsolute()) {
                    dir = kit::Path("/");
                } else {
                    std::vector<kit::Path> search;
                    if (local)
                        search.push_back(own);
                    // Order decides which of several headers with one name is found: the element's
                    // folder for quoted names, the -I directories as given, then the root's lib,
                    // include and stdcfg.
                    search.insert(search.end(), includeDirectories.begin(), includeDirectories.end());
                    std::optional<kit::Path> root = RootDirectory(N("C_COMPILER"));
                    if (root && (local || !noStandardIncludes))
                        for (const char *sub : {"lib", "include", "stdcfg"})
                            search.push_back(root->Join(sub));
                    for (const kit::Path &d : search)
                        if (namePath.Resolve(p->GetAbsolutePath(d)).Exists()) {
                            dir = d;
                            break;
                        }
                    if (!dir) {
                        if (makefile)
                            continue;
                        dir = local ? including : Here();
                    }
                }
                kit::Path full =
                    namePath.IsAbsolute() ? namePath : namePath.Resolve(p->GetAbsolutePath(*dir));
                // These paths are the table's keys. One canonical spelling per file is what lets
                // ScanIncludeEntry recognise a header it has met before.
                full = full.Canonical();
                // Headers in system directories are dropped here, so their own includes are never
                // followed either.
                if (IsSystemDirectory(full.Parent()))
                    continue;
                std::string text = full.ToString();
                if (std::find(found.begin(), found.end(), text) == found.end())
                    found.push_back(text);
            }
        } catch (const kit::Exception &) {
        }
        return found;
    }

    // Scans a file and everything it includes into the table; each entry is in the table before its
    // includes are resolved, so cycles end at the table's entries. An explicit stack keeps deep
    // include chains off the call stack.
    includeEntry *ScanIncludeEntry(const std::string &name) {
        struct Frame {
            includeEntry *entry;
            std::vector<std::string> includes;
            size_t next;
        };
        std::vector<Frame> stack;
        auto scan = [&](const std::string &file) {
            std::vector<std::string> includes = ScanIncludes(file);
            auto *entry = new includeEntry(file, static_cast<int>(includes.size()));
            table->AddEntry(entry);
            stack.push_back({entry, std::move(includes), 0});
            return entry;
        };
        includeEntry *first = scan(name);
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.next >= top.includes.size()) {
                stack.pop_back();
                continue;
            }
            // The child and the parent are copied out of the frame because scan pushes onto the
            // stack, which may move its frames and leave top dangling.
            std::string child = top.includes[top.next++];
            includeEntry *parent = top.entry;
            // If a.h and b.h include each other, a.h is entered first, then b.h; b.h's include of
            // a.h finds the entry and links to it without a second scan, and the stack empties.
            if (includeEntry *existing = table->SearchFor(child))
                parent->AddEntry(existing);
            else
                parent->AddEntry(scan(child));
        }
        return first;
    }

    // The table is asked for by the text of -I, the option that decides where names are found. The
    // source gets no entry of its own: only its direct includes are looked up or scanned.
    void Includes() {
        Value key = GetOptionValue(ts, element, N("C_COMPILER"), "-I");
        table = p->GetDependencyTable(key.value_or(std::string()));
        includeDirectories = Directories(N("C_COMPILER"), "-I");
        noStandardIncludes =
            !GetOptionValue(ts, element, N("C_COMPILER"), "-nostdinc").value_or(std::string()).empty();
        if (!element->GetPath())
            return;
        for (const std::string &direct : ScanIncludes(p->GetAbsolutePath(*element->GetPath()).ToString())) {
            includeEntry *entry = table->SearchFor(direct);
            if (!entry) {
                // Marks where the new entries begin: with 5 in the table and 3 added by the scan,
                // the range is 5 to 7.
                int before = table->Count();
                entry = ScanIncludeEntry(direct);
                table->SetSearchable(before, table->Count() - 1, 1);
            }
            entry->GetIncludeList(out, makefile ? 1 : 0);
        }
        table->SetSearchable(0, table->Count() - 1, 1);
    }
};

// Disabled records are skipped. If the text holds a quote, only the part between the first pair
// counts, so -I"/opt/inc" gives /opt/inc; an unclosed or empty pair drops the record.
std::vector<kit::Path> SystemDependencyPaths(toolset *ts, project *p) {
    std::vector<kit::Path> dirs;
    std::optional<PathRecordList> list = ts->GetProjectExplodedSystemDependenciesPathsList(p->Tag());
    if (!list)
        return dirs;
    for (const pathRecord &r : *list) {
        if (!r.enabled)
            continue;
        std::string text = r.text;
        if (size_t q = text.find('"'); q != std::string::npos) {
            size_t e = text.find('"', q + 1);
            if (e == std::string::npos || e == q + 1)
                continue;
            text = text.substr(q + 1, e - q - 1);
        }
        if (text.empty())
            continue;
        // Must stay the same form that Dependencies::Absolute makes, or no directory would compare
        // equal.
        dirs.push_back(p->GetAbsolutePath(kit::Path(text)).Canonical());
    }
    return dirs;
}

} // namespace

// Returns 1 when the list was built and 21 for an action it does not know; in that case the
// caller's list is left as it was.
int BuildDependencyList(project *p, projectElement *element, toolset *ts, kit::Name action, PathList *out,
                        bool makefileForm) {
    bool compile = action == N("C Compile"), link = action == N("Link"),
         library = action == N("Create library");
    if (!compile && !link && !library) {
        GetShell().Display(3, 21, {});
        return 21;
    }
    out->clear();
    // Filled by position, so the values must follow the order in which the fields are declared.
    Dependencies d{p, element, ts, makefileForm, out, SystemDependencyPaths(ts, p), {}, false, nullptr};
    if (compile) {
        d.Includes();
        d.OptionFiles(N("C_COMPILER"), nullptr, "-T");
    } else {
        // Objects come first and are pushed directly, without the system directory and duplicate
        // checks.
        if (makefileForm)
            for (const std::string &object : CollectObjectFiles(ts, p, element, ".zob", true, false)) {
                std::string text = object;
                // The length test keeps a lone quote, which is both front and back, from being
                // cut: "a.zob" in quotes has 7 characters and keeps the middle 5.
                if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                    text = text.substr(1, text.size() - 2);
                kit::Path path(text);
                p->NormalizePathType(path, -1);
                out->push_back(path);
            }
        kit::Name tool = link ? N("LINKER") : N("LIBRARIAN");
        // Shared by link and library; the options after it differ, and only a link reads start-up
        // files.
        d.OptionFiles(tool, "-L", "libraries");
        if (link) {
            d.OptionFiles(tool, "-L", "-T");
            d.OptionFiles(tool, "-L", "-runtime");
            d.StartupFiles(tool);
        } else {
            d.OptionFiles(tool, "-L", "-F");
        }
    }
    return 1;
}

} // namespace qp44o18
