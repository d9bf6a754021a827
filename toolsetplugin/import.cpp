// Options imported from a foreign makefile's command lines: the tool of each line is recognised and
// the words that the project manager writes itself are taken away.
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "support/base/stringops.h"
#include "toolsetplugin/qp44o18.h"

#include <algorithm>
#include <deque>

using namespace pwb;

namespace qp44o18 {

namespace {

// The import state, kept from call to call until a reset call.
std::vector<std::string> outputNames;
int calls = 0;

kit::Name N(const char *s) { return kit::Name(s); }

std::vector<std::string> SplitWords(std::string text) {
    for (char &c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    std::vector<std::string> words;
    quotedTokenizer tok(text);
    while (auto w = tok.Next(" "))
        words.emplace_back(*w);
    return words;
}

kit::Name ToolFromCommandWords(const std::vector<std::string> &words) {
    if (words.empty())
        return kit::Name();
    if (words[0] == "qp44cc")
        return std::find(words.begin(), words.end(), "-c") != words.end() ? N("C_COMPILER") : N("LINKER");
    if (words[0] == "qp44libr")
        return N("LIBRARIAN");
    return kit::Name();
}

Value GetOutputOptionName(const std::vector<std::string> &words) {
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-o")
            return i + 1 < words.size() ? Value(words[i + 1]) : std::nullopt;
        size_t at = words[i].find("-o");
        if (at != std::string::npos && at + 2 < words[i].size())
            return words[i].substr(at + 2);
    }
    return std::nullopt;
}

Value WordAfter(const std::vector<std::string> &words, const std::string &word) {
    auto it = std::find(words.begin(), words.end(), word);
    return it != words.end() && it + 1 != words.end() ? Value(*(it + 1)) : std::nullopt;
}

struct Removal {
    std::string word;
    bool suffix;
};

void RemoveWords(std::vector<std::string> &words, const std::vector<Removal> &removals) {
    for (const Removal &r : removals)
        for (auto it = words.begin(); it != words.end(); ++it) {
            bool match = r.suffix ? it->size() >= r.word.size() &&
                                        it->compare(it->size() - r.word.size(), r.word.size(), r.word) == 0
                                  : *it == r.word;
            if (match) {
                words.erase(it);
                break;
            }
        }
}

Value BuildImportedOptionString(toolset *ts, project *p, projectElement *e, std::vector<std::string> words,
                                kit::Name tool, const std::vector<std::string> *names) {
    std::vector<Removal> removals;
    auto objects = [&] {
        if (e->GetObjectType() == kModuleObject)
            for (const std::string &o : CollectObjectFiles(ts, p, e, ".zob", false, false))
                removals.push_back({o, true});
    };
    auto collected = [&] {
        if (names)
            for (const std::string &n : *names)
                removals.push_back({n, false});
    };
    if (tool == N("C_COMPILER")) {
        removals = {{"qp44cc", false},
                    {"-c", false},
                    {QuoteIfBlank(InCurrentDirectory(p->NormalizePathType(e->GetTag().Text(), -1))), false}};
    } else if (tool == N("LINKER")) {
        removals = {{"qp44cc", false}, {"-o", false}};
        if (Value after = WordAfter(words, "-o"))
            removals.push_back({*after, false});
        objects();
        collected();
    } else if (tool == N("LIBRARIAN")) {
        removals = {{"qp44libr", false}, {e->GetTag().Text(), false}};
        objects();
        collected();
    } else {
        GetShell().Display(3, 21, {});
        return std::nullopt;
    }
    RemoveWords(words, removals);
    std::string s;
    for (const std::string &w : words)
        s += w + " ";
    return s;
}

} // namespace

void ImportOptions(toolset *ts, project *p, projectElement *element, projectElement *second,
                   const CommandLines *lines, int count, std::optional<ImportedOptionList> *records) {
    records->reset();
    if (!p && !element && !second && !lines && count == 0) {
        outputNames.clear();
        calls = 0;
        return;
    }
    if (!ts || !p || !element || !lines)
        return;
    struct Pending {
        projectElement *element;
        std::vector<std::string> words;
        kit::Name tool;
    };
    std::deque<Pending> pending;
    Value moduleExt = element->GetExtension();
    Value secondExt = second ? second->GetExtension() : std::nullopt;
    for (int i = 0; i < count && static_cast<size_t>(i) < lines->size(); ++i) {
        std::vector<std::string> words = SplitWords((*lines)[static_cast<size_t>(i)]);
        if (words.empty())
            continue;
        words[0] = kit::Path(words[0]).LastElement();
        kit::Name tool = ToolFromCommandWords(words);
        action *a = tool ? ts->GetActionFromTool(tool) : nullptr;
        if (!a)
            continue;
        std::optional<ExtensionList> exts = ts->GetActionProjectFilenameExtensions(a->Tag(), p->Tag());
        if (!exts)
            continue;
        for (const std::string &ext : *exts) {
            if (moduleExt && *moduleExt == ext) {
                pending.push_back({element, std::move(words), tool});
                break;
            }
            if (secondExt && *secondExt == ext) {
                pending.push_front({second, std::move(words), tool});
                break;
            }
        }
    }
    ImportedOptionList list;
    for (Pending &r : pending) {
        bool isModule = r.element->GetObjectType() == kModuleObject;
        if (Value name = GetOutputOptionName(r.words))
            if (calls == 0 || !isModule)
                outputNames.push_back(*name);
        Value options =
            BuildImportedOptionString(ts, p, r.element, r.words, r.tool, isModule ? &outputNames : nullptr);
        if (options)
            list.push_back({r.element, r.tool, *options});
    }
    ++calls;
    *records = std::move(list);
}

} // namespace qp44o18
