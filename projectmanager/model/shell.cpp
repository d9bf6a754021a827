/*
 * Holds the pointer through which the model reaches its shell, the loading of menus from
 * resources, and the recording shell. A RecordingShell installs itself when constructed and puts
 * the previous shell back when destroyed, so such shells must end in reverse order.
 */
#include "projectmanager/model/shell.h"

#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"

#include <cstdio>
#include <cstdlib>

namespace pwb {

namespace {
// Not owned: whoever installs a shell must keep it alive until another replaces it.
Shell *installed = nullptr;
}

Shell::~Shell() = default;

Shell &GetShell() {
    if (!installed) {
        std::fputs("Fatal error: unable to start general class\n", stdout);
        std::fflush(stdout);
        std::abort();
    }
    return *installed;
}

Shell *SetShell(Shell *shell) {
    Shell *before = installed;
    installed = shell;
    return before;
}

RecordingShell::RecordingShell() : previous_(SetShell(this)) {}

RecordingShell::~RecordingShell() {
    // Destroyed while this shell is still installed, so that GetShell works during the project's
    // clean-up.
    ownedProject.reset();
    SetShell(previous_);
}

void RecordingShell::SetCurrentProject(std::unique_ptr<project> p) {
    ownedProject = std::move(p);
    currentProject = ownedProject.get();
}

int RecordingShell::Display(int kind, int number, const std::vector<std::string> &arguments) {
    messages.push_back({kind, number, arguments});
    // With answers holding only 0, the first call gives 0 and later ones 1.
    if (answers.empty())
        return 1;
    int a = answers.front();
    answers.pop_front();
    return a;
}

// Calls itself for each submenu.
std::unique_ptr<tipMenuData> tipMenuData::Load(const kit::ResDict &resource) {
    auto menu = std::make_unique<tipMenuData>();
    if (const std::string *t = resource.FindString("title"))
        menu->title = *t;
    for (const kit::ResDict &item : resource.GetDicts("items")) {
        tipMenuItem it;
        it.tag = item.GetName("tag");
        it.label = item.GetString("label");
        if (const kit::ResDict *sub = item.FindDict("submenu"))
            it.submenu = Load(*sub);
        menu->items.push_back(std::move(it));
    }
    return menu;
}

void RecordingShell::LoadButtonBar(const kit::ResDict &source) {
    buttonBarSource = std::make_shared<kit::ResDict>(source);
}

// Empties the queue, so TakeEventCodes consumes the events too.
std::vector<kit::ClientEvent> RecordingShell::TakeEvents() {
    std::vector<kit::ClientEvent> events;
    Events().ProcessAll([&](const kit::ClientEvent &e) { events.push_back(e); });
    return events;
}

std::vector<int> RecordingShell::TakeEventCodes() {
    std::vector<int> codes;
    for (const kit::ClientEvent &e : TakeEvents())
        codes.push_back(e.code);
    return codes;
}

} // namespace pwb
