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
#include <set>
#include <unordered_map>
#include <utility>

using namespace pwb;

namespace qp44o18 {

namespace {

// The import state, kept from call to call until a reset call.
std::vector<std::string> outputNames;
bool moduleNamed = false; // the module's own output is among them

kit::Name N(const char *s) { return kit::Name(s); }

std::vector<std::string> Values(const std::vector<shellWord> &words) {
    std::vector<std::string> values;
    for (const shellWord &w : words)
        values.push_back(w.value);
    return values;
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

// A name as the plug-in's lists give it (between double quotes when it holds a blank) as the value
// of a word.
std::string NameValue(const std::string &text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
}

// The words that go: each removal takes one word whose value it matches, the earliest word first.
// The removals are looked up by value (a suffix by each length the suffixes have), so that a link
// line of many objects loses them in time linear in its words.
class wordRemovals {
public:
    explicit wordRemovals(const std::vector<Removal> &removals) {
        for (const Removal &r : removals)
            Add(r);
    }
    void Add(const Removal &r) {
        ++(r.suffix ? suffix_ : exact_)[r.word];
        if (r.suffix)
            lengths_.insert(r.word.size());
    }
    bool Take(const std::string &v) {
        if (Take(exact_, v))
            return true;
        for (size_t length : lengths_) {
            if (length > v.size())
                break;
            if (Take(suffix_, v.substr(v.size() - length)))
                return true;
        }
        return false;
    }

private:
    static bool Take(std::unordered_map<std::string, size_t> &counts, const std::string &v) {
        auto it = counts.find(v);
        if (it == counts.end() || it->second == 0)
            return false;
        --it->second;
        return true;
    }
    std::unordered_map<std::string, size_t> exact_, suffix_;
    std::set<size_t> lengths_;
};

void RemoveWords(std::vector<shellWord> &words, const std::vector<Removal> &removals) {
    wordRemovals remove(removals);
    std::erase_if(words, [&](const shellWord &w) { return remove.Take(w.value); });
}

Value BuildImportedOptionString(toolset *ts, project *p, projectElement *e, std::vector<shellWord> words,
                                kit::Name tool, const std::vector<std::string> *names) {
    std::vector<Removal> removals;
    const std::vector<std::string> values = Values(words);
    auto objects = [&] {
        if (e->GetObjectType() == kModuleObject)
            for (const std::string &o : CollectObjectFiles(ts, p, e, ".zob", false, false))
                removals.push_back({NameValue(o), true});
    };
    auto collected = [&] {
        if (names)
            for (const std::string &n : *names)
                removals.push_back({n, false});
    };
    if (tool == N("C_COMPILER")) {
        removals = {{"qp44cc", false},
                    {"-c", false},
                    {InCurrentDirectory(p->NormalizePathType(e->GetTag().Text(), -1)), false}};
    } else if (tool == N("LINKER")) {
        removals = {{"qp44cc", false}, {"-o", false}};
        if (Value after = WordAfter(values, "-o"))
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
    // The object file a compiler line names is kept as the element's own; a name holding a double
    // quote cannot stand in option text, and the element writes its object where its project does.
    if (tool == N("C_COMPILER"))
        if (Value object = WordAfter(values, "-o"); object && object->find('"') != std::string::npos)
            removals.insert(removals.end(), {{"-o", false}, {*object, false}});
    RemoveWords(words, removals);
    // The options stay shell text as the trace shows it; the object file a compiler line names is a
    // name, given as the option string holds names, and first: an option whose quotes the option
    // text cannot hold takes no more than the options after it.
    std::string s, object;
    for (size_t i = 0; i < words.size(); ++i) {
        if (tool == N("C_COMPILER") && words[i].value == "-o" && i + 1 < words.size() && object.empty()) {
            object = "-o " + QuoteShellWord(words[i + 1].value) + " ";
            ++i;
            continue;
        }
        s += words[i].text + " ";
    }
    return object + s;
}

} // namespace

void ImportOptions(toolset *ts, project *p, projectElement *element, projectElement *second,
                   const CommandLines *lines, int count, std::optional<ImportedOptionList> *records) {
    records->reset();
    if (!p && !element && !second && !lines && count == 0) {
        outputNames.clear();
        moduleNamed = false;
        return;
    }
    if (!ts || !p || !element || !lines)
        return;
    struct Pending {
        projectElement *element;
        std::vector<shellWord> words;
        kit::Name tool;
    };
    std::deque<Pending> pending;
    Value moduleExt = element->GetExtension();
    Value secondExt = second ? second->GetExtension() : std::nullopt;
    for (int i = 0; i < count && static_cast<size_t>(i) < lines->size(); ++i) {
        // A shell comment at the end of a traced line is no option. A line leaving a quote open is no
        // command the shell runs.
        std::vector<shellWord> words = SplitShellWords((*lines)[static_cast<size_t>(i)], true);
        if (words.empty() || words.back().open)
            continue;
        words[0].value = kit::Path(words[0].value).LastElement();
        kit::Name tool = ToolFromCommandWords(Values(words));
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
        if (Value name = GetOutputOptionName(Values(r.words)))
            if (!isModule || !std::exchange(moduleNamed, true))
                outputNames.push_back(*name);
        Value options =
            BuildImportedOptionString(ts, p, r.element, r.words, r.tool, isModule ? &outputNames : nullptr);
        if (options)
            list.push_back({r.element, r.tool, *options});
    }
    *records = std::move(list);
}

} // namespace qp44o18
