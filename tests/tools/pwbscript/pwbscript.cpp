// pwbscript: builds the toolset "qp44" from $QP44ROOT/lib/pwbmini.vr and runs the project model
// from a script on the standard input, one command a line, printing what a user would see.
//   answer N...                  answers for the next questions (1 yes, 0 no, -1 cancel)
//   new FILE [TEMPLATE]          open FILE        import FILE [TEMPLATE]
//   save                         saveas FILE SUN|PC     close
//   modified                     marks the project modified (a save then writes it)
//   builddir DIR                 the project's build folder, as its settings set it
//   add PARENT FILE              a child of the element tagged PARENT ("root": the project's root)
//   select TAG                   remove TAG       up TAG       down TAG
//   options TAG TOOL TEXT...     the element's option string for a tool
//   tree                         the tree: one element a line with its label and tag
//   show FILE                    the file's text
//   exists FILE                  1 when the file exists
//   write FILE TEXT...           a file of one line
//   # ...                        a comment, echoed
// After each command: its result, then every message (kind, number and its text as shown, with the
// arguments in place), event and status text that it caused.
#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/tests/recordingview.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/widgets/messages.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace pwb;

namespace {

RecordingShell *theShell;
pwbtest::RecordingView *theView;
const kit::ResDict *theMessages; // the "message" dictionary of the application's resources

std::vector<std::string> Split(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

projectElement *Find(projectElement *e, const std::string &tag) {
    if (!e)
        return nullptr;
    if (e->GetTag().Text() == tag)
        return e;
    projectElement *first = e->FirstChild();
    if (projectReference *r = projectReference::CastDown(e); r && r->GetProject())
        first = r->GetProject()->Root();
    for (projectElement *c = first; c; c = c->Next())
        if (projectElement *found = Find(c, tag))
            return found;
    return nullptr;
}

projectElement *Element(const std::string &tag) {
    project *p = theShell->CurrentProject();
    if (!p || !p->Root())
        return nullptr;
    return tag == "root" ? p->Root() : Find(p->Root(), tag);
}

void PrintTree(projectElement *e, int depth) {
    std::printf("  %*s%s [%s]\n", depth * 2, "", e->GetName().c_str(), e->GetTag().Text().c_str());
    projectElement *first = e->FirstChild();
    if (projectReference *r = projectReference::CastDown(e); r && r->GetProject() && r->GetProject()->Root())
        first = r->GetProject()->Root()->FirstChild();
    for (projectElement *c = first; c; c = c->Next())
        PrintTree(c, depth + 1);
}

// Each message as the notice shows it: its kind and number, then its text with the arguments in
// place (the reason of a refusal among them), or the arguments quoted when there is no such text.
void Report() {
    for (const auto &m : theShell->messages) {
        std::printf("  message %d,%d", m.kind, m.number);
        const std::string *text = theMessages ? theMessages->FindString(std::to_string(m.number)) : nullptr;
        if (text) {
            std::vector<const char *> arguments;
            for (const std::string &a : m.arguments)
                arguments.push_back(a.c_str());
            arguments.push_back(nullptr);
            std::printf(": %s", messageNotice::Insert(*text, arguments.data()).c_str());
        } else {
            for (const std::string &a : m.arguments)
                std::printf(" \"%s\"", a.c_str());
        }
        std::printf("\n");
    }
    theShell->messages.clear();
    for (int code : theShell->TakeEventCodes())
        std::printf("  event %d\n", code);
    for (int s : theShell->statuses)
        std::printf("  status %d\n", s);
    theShell->statuses.clear();
}

// Runs one command; its result (-2 for a command the script does not know).
int Run(const std::vector<std::string> &w, const std::string &line) {
    const std::string &c = w[0];
    project *p = theShell->CurrentProject();
    auto arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    auto path = [&](size_t i) { return kit::Path(arg(i)).Absolute(); };
    auto templ = [&]() { return w.size() > 2 ? std::optional<kit::Path>(path(2)) : std::nullopt; };
    if (c == "answer") {
        for (size_t i = 1; i < w.size(); ++i)
            theShell->answers.push_back(std::atoi(w[i].c_str()));
        return 1;
    }
    if (c == "new")
        return NewProject(nullptr, path(1), templ());
    if (c == "open")
        return OpenProject(nullptr, path(1));
    if (c == "import")
        return ImportProject(nullptr, path(1), templ());
    if (c == "saveas")
        return SaveProjectAs(nullptr, path(1), arg(2) == "PC" ? kFormatPc : kFormatSun);
    if (c == "show") {
        try {
            std::printf("%s", kit::ReadWholeFile(path(1)).c_str());
        } catch (const kit::Exception &) {
            return 0;
        }
        return 1;
    }
    if (c == "exists")
        return path(1).Exists() ? 1 : 0;
    if (c == "write") {
        size_t at = line.find(arg(1)) + arg(1).size();
        kit::WriteWholeFile(path(1), (at < line.size() ? line.substr(at + 1) : std::string()) + "\n");
        return 1;
    }
    if (!p)
        return 0;
    if (c == "save")
        return p->Save(nullptr);
    if (c == "modified") {
        p->SetModified(1);
        return 1;
    }
    if (c == "builddir" && p->GetToolset()) {
        p->GetToolset()->SetProjectBuildDirectory(p->Tag(), arg(1), 1);
        p->FollowBuildFolder();
        p->SetModified(1);
        return 1;
    }
    if (c == "close") {
        int r = p->Close(1);
        if (r)
            theShell->SetCurrentProject(nullptr);
        return r;
    }
    if (c == "tree") {
        if (p->Root())
            PrintTree(p->Root(), 0);
        return 1;
    }
    projectElement *e = Element(arg(1));
    if (!e)
        return 0;
    if (c == "add") {
        projectElement *child = e->AddChild(path(2), 0, 0, nullptr);
        if (!child && theShell->messages.empty())
            std::printf("  (not added)\n");
        return child ? 1 : 0;
    }
    if (c == "options") {
        optionSet *set = p->GetToolset()->GetOptionSet(kit::Name(arg(2)));
        if (!set)
            return 0;
        size_t at = line.find(arg(2)) + arg(2).size();
        std::string text = at < line.size() ? line.substr(at + 1) : std::string();
        optionStringParser parser(*set, 0);
        kit::Name projectTag = e->Project()->Tag();
        if (!set->HasValueTable(projectTag))
            set->SetValueTable(projectTag, set->GetValueTable(projectTag), 0, 0);
        set->SetValueTable(e->GetOptionTag(), parser.Parse(text, projectTag, 2100), 1, 0);
        return 1;
    }
    theView->selected = e;
    project *owner = e->Project();
    if (c == "select")
        return 1;
    if (c == "remove")
        return owner->RemoveSelected();
    if (c == "up")
        return owner->MoveSelectedUp();
    if (c == "down")
        return owner->MoveSelectedDown();
    return -2;
}

// The shell gives every new project the main window's view.
class ScriptShell : public RecordingShell {
  public:
    projectViewInterface *MainProjectView() override { return theView; }
};

} // namespace

int main() {
    const char *root = std::getenv("QP44ROOT");
    if (!root) {
        std::fprintf(stderr, "pwbscript: QP44ROOT is not set\n");
        return 2;
    }
    ScriptShell shell;
    pwbtest::RecordingView view;
    theShell = &shell;
    theView = &view;
    kit::Path configuration = kit::Path(root).Join("lib").Join("pwbmini.vr");
    kit::ResDict resources = kit::ReadResourceFile(configuration);
    theMessages = resources.FindDict("message");
    // The copy a run before left is used as it is: a run on a full disk writes nothing of its own.
    if (!kit::Path("pwbmini.vr").Absolute().Exists())
        kit::WriteResourceFile(kit::Path("pwbmini.vr").Absolute(), resources);
    auto ts = std::make_unique<toolset>(resources, nullptr, kit::Name("qp44"),
                                        kit::Path("pwbmini.vr").Absolute(), "2.10");
    shell.activeToolset = ts.get();
    shell.TakeEvents();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> words = Split(line);
        if (words.empty())
            continue;
        if (words[0][0] == '#') {
            std::printf("%s\n", line.c_str());
            continue;
        }
        std::printf("> %s\n", line.c_str());
        int r = Run(words, line);
        if (r == -2)
            std::printf("  unknown command\n");
        else
            std::printf("  = %d\n", r);
        Report();
    }
    if (project *p = shell.CurrentProject()) {
        p->Close(0);
        shell.SetCurrentProject(nullptr);
    }
    return 0;
}
