// The trace importer's round trip: the input describes programs, their sources and each source's
// options; a trace is written as GNU make prints it for a makefile that quotes names as the project's
// own makefiles do, and imported. The imported project must hold the same programs and sources, in
// the same order, each source naming the object file its command wrote; anything else aborts.
#include "../pmproject.h"
#include "projectmanager/model/makefile.h"
#include "support/base/stringops.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Source {
    std::string name;
    std::vector<std::string> options;
};
struct Module {
    std::string name;
    std::vector<Source> sources;
};

// A name as the input gives it, with what no file name of a project holds taken out: line ends,
// tabs, nulls and path separators (a name is one file in the trace's directory).
std::string FileName(const std::string &text) {
    std::string name;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\t' && c != '\0' && c != '/' && c != '\\')
            name += c;
    name = name.substr(0, 40);
    // make's report lines say what they report in words around the quoted name: a name holding those
    // words makes the line say two things, which no reader of the trace can tell apart.
    for (const char *words : {"target", "remade", "considered", "Prerequisite", "Pruning", "GNU Make",
                              "Entering directory", "Leaving directory", "Updating goal"})
        if (name.find(words) != std::string::npos)
            return std::string();
    return name;
}

// A name as a word of a makefile's command line, quoted as the project's own makefiles quote it, and
// as make prints that line: "$$" is one '$', "$()" nothing.
std::string Word(const std::string &name) {
    const std::string recipe = pwb::projectMakefile::QuoteRecipeWord(name, 0, pwb::kFormatSun);
    std::string printed;
    for (size_t i = 0; i < recipe.size(); ++i) {
        if (recipe.compare(i, 2, "$$") == 0) {
            printed += '$';
            ++i;
        } else if (recipe.compare(i, 3, "$()") == 0) {
            i += 2;
        } else {
            printed += recipe[i];
        }
    }
    return printed;
}

[[noreturn]] void Fail(const std::string &what, const std::string &trace) {
    std::fprintf(stderr, "round trip: %s\n--- trace ---\n%s\n", what.c_str(), trace.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PmProject &f = ThePmProject();
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<Module> modules;
    std::vector<std::string> used;
    auto fresh = [&](const std::string &name) {
        for (const std::string &u : used)
            if (u == name)
                return false;
        used.push_back(name);
        return true;
    };
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() < 2)
            continue;
        const std::string rest = line.substr(1);
        if (line[0] == 'M' && modules.size() < 6) {
            std::string name = FileName(rest);
            if (!name.empty() && fresh(name + ".lku"))
                modules.push_back({name + ".lku", {}});
        } else if (line[0] == 'S' && !modules.empty() && modules.back().sources.size() < 6) {
            std::string name = FileName(rest);
            if (!name.empty() && fresh(name + ".c"))
                modules.back().sources.push_back({name + ".c", {}});
        } else if (line[0] == 'O' && !modules.empty() && !modules.back().sources.empty() &&
                   modules.back().sources.back().options.size() < 6) {
            // an option word as a makefile's command line holds it (other than an output option,
            // which names the object itself)
            const std::string word = FileName(rest);
            if (!word.empty() && word[0] == '-' && !word.starts_with("-o"))
                modules.back().sources.back().options.push_back(Word(word));
        }
    }
    // Only programs with sources are built from the trace.
    std::vector<Module> built;
    for (const Module &m : modules)
        if (!m.sources.empty())
            built.push_back(m);
    if (built.empty())
        return 0;

    std::string trace = "GNU Make 4.3\nReading makefiles...\nUpdating goal targets....\n"
                        "Considering target file 'all'.\n File 'all' does not exist.\n";
    for (const Module &m : built) {
        trace += " Considering target file '" + m.name + "'.\n";
        std::string link = "qp44cc";
        for (const Source &s : m.sources) {
            const std::string object = "obj/" + s.name.substr(0, s.name.size() - 2) + ".zob";
            trace += "  Considering target file '" + object + "'.\n";
            trace += "   Considering target file '" + s.name + "'.\n";
            trace += "   Finished prerequisites of target file '" + s.name + "'.\n";
            trace += "   No need to remake target '" + s.name + "'.\n";
            trace += "  Finished prerequisites of target file '" + object + "'.\n";
            trace += "  Must remake target '" + object + "'.\n";
            std::string compile = "qp44cc -c";
            for (const std::string &o : s.options)
                compile += " " + o;
            compile += " " + Word(InCurrentDirectory(s.name)) + " -o " + Word(object);
            trace += compile + "\n";
            trace += "  Successfully remade target file '" + object + "'.\n";
            link += " " + Word(object);
        }
        trace += " Finished prerequisites of target file '" + m.name + "'.\n";
        trace += " Must remake target '" + m.name + "'.\n";
        trace += link + " -o " + Word(m.name) + "\n";
        trace += " Successfully remade target file '" + m.name + "'.\n";
    }
    trace += "Finished prerequisites of target file 'all'.\nMust remake target 'all'.\n"
             "Successfully remade target file 'all'.\n";

    const kit::Path path = f.dir.Join("trace.txt");
    kit::WriteWholeFile(path, trace);
    kit::DirectoryScope scope(f.dir);
    {
        pwb::project p;
        p.SetToolset(f.ts.get());
        pwb::projectMakefile importer(&p, path, 1, pwb::kFormatSun);
        f.shell.answers = {1};
        if (importer.Import() != 1)
            Fail("not imported", trace);
        pwb::projectElement *m = p.Root()->FirstChild();
        for (const Module &want : built) {
            while (m && m->IsContainer())
                m = m->Next();
            if (!m || m->GetTag().Text() != want.name)
                Fail("program " + want.name + " is " + (m ? m->GetTag().Text() : "missing"), trace);
            pwb::projectElement *s = m->FirstChild();
            for (const Source &source : want.sources) {
                while (s && s->IsContainer())
                    s = s->Next();
                if (!s || s->GetTag().Text() != source.name)
                    Fail("source " + source.name + " is " + (s ? s->GetTag().Text() : "missing"), trace);
                // Every object stays where the traced command wrote it, a name holding a double
                // quote included.
                const std::string object = "obj/" + source.name.substr(0, source.name.size() - 2) + ".zob";
                std::optional<kit::Path> target = s->GetTargetPath();
                if (!target || target->ToString() != object)
                    Fail("object of " + source.name + " is " + (target ? target->ToString() : "none"), trace);
                s = s->Next();
            }
            m = m->Next();
        }
        p.Close(0);
    }
    f.shell.messages.clear();
    f.shell.TakeEvents();
    return 0;
}
