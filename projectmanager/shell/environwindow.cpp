/*
 * Edits the environment assignments of the current toolset in a single list window. Opening fills
 * the list from the toolset; the container's overrides then check, compare and normalise what the
 * user enters, working on the variable's name as environVariable parses it. The edits live in the
 * rows until the apply function reads them back and gives the whole list to the toolset. Opening
 * and applying both look the toolset up through the current application and do nothing without
 * one.
 */
#include "projectmanager/shell/environwindow.h"

#include "platform/kitui/layout.h"
#include "projectmanager/model/environ.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/handlers.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/shellwindow.h"

#include <memory>

namespace pwb {

namespace {

std::unique_ptr<containerWindow> window;

// Null when the button has no host or sits in something other than a list container, so callers
// test the result.
listContainer *ContainerOfButton(const kitui::Item &item) {
    kitui::ItemHost *host = item.Host();
    return host ? listContainer::CastDown(host->HostObject()) : nullptr;
}

} // namespace

void listEnvironContainer::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::Dialog &d = context.GetDialog();
    // The button types are requested under their item names before the base class loads the entry
    // that holds them.
    d.RequestSubLoad<getButton>(kit::Name("Get button"));
    d.RequestSubLoad<browseInsertButton>(kit::Name("Browse button"));
    listButtonContainer::LoadInit(entry, context);
}

bool listEnvironContainer::AcceptText(const std::string &text, Operation operation) {
    if (operation == kRename)
        return true;
    // The name is taken from the parsed assignment, so "PWBM_HOME=/x" is refused whatever its
    // value.
    environVariable v(text);
    if (v.Name() == "PWBM_HOME" || v.Name() == "PWBM_INI") {
        GetShell().Display(1, 71, {v.Name()});
        return false;
    }
    return true;
}

bool listEnvironContainer::CompareWithRow(const std::string &text, const std::string &rowText, int &messageNumber,
                                          std::optional<std::string> &messageArgument, Operation operation,
                                          bool otherRow) {
    messageNumber = operation == kAdd ? 2 : 7;
    // An edited row is also compared with itself: changing "A=1" to "A=2" keeps the name and must
    // not count as a clash.
    if (operation == kRename && !otherRow)
        return true;
    environVariable entry(text), row(rowText);
    // Names are case-sensitive here: "path" and "PATH" are two variables.
    if (entry.Name() == row.Name()) {
        messageArgument = entry.Name();
        return false;
    }
    return true;
}

bool listEnvironContainer::PrepareText(std::string &text, Operation) {
    // The check sees the text as typed, before expansion; refused text stays unchanged for the
    // user to correct.
    if (!IsValidEnvironmentValue(text)) {
        GetShell().Display(3, 124, {});
        return false;
    }
    // The row shows the assignment as it is made ("NAME=value"): blanks before the name and around
    // "=" are dropped, as setting the variable drops them.
    text = environVariable(ExpandPercentVariables(text)).Assignment();
    return true;
}

void getButton::Press() {
    listContainer *c = ContainerOfButton(*this);
    if (!c)
        return;
    std::string text = c->GetText();
    if (text.empty()) {
        GetShell().Display(1, 4, {});
        if (kitui::TextItem *t = c->EntryField())
            t->SetFocus();
        return;
    }
    // The field ends up holding a whole assignment: "HOME" becomes "HOME=" followed by its current
    // value.
    c->SetText(environVariable(text, true).Assignment());
}

containerWindow *EnvironmentWindow() { return window.get(); }

void DeleteEnvironmentWindow() { window.reset(); }

bool ApplyEnvironmentVariables(kitui::ConfirmDialog &dialog) {
    auto *w = containerWindow::CastDown(&dialog);
    kitui::List *list = w ? w->GetList() : nullptr;
    toolset *ts = pwbApplication::Current() ? pwbApplication::Current()->Toolset() : nullptr;
    if (!list || !ts)
        return true;
    std::vector<std::string> texts;
    for (int row = 0; row < list->RowCount(); ++row)
        if (const std::string *s = kitui::CellText(list->GetCellValue(row, 0)))
            texts.push_back(*s);
    // The rows go over in list order as a full list, not as changes; a cell without text adds
    // nothing.
    ts->SetEnvironmentList(texts);
    return true;
}

bool OpenEnvironmentWindow() {
    pwbApplication *app = pwbApplication::Current();
    toolset *ts = app ? app->Toolset() : nullptr;
    if (!ts)
        return false;
    if (window) {
        if (window->IsShown()) {
            window->Raise();
            return true;
        }
        // A hidden window is dropped so that the new one shows the toolset's present list and not
        // leftover edits.
        window.reset();
    }
    const kit::ResDict &resources = app->Kit().Resources();
    auto made = std::make_unique<containerWindow>();
    made->Load(kitui::FindLayout(resources, "Container window"), "Container window");
    made->RestoreGeometry("environment window");
    listEnvironContainer *c = made->PlaceContainer<listEnvironContainer>("Environ container");
    c->SetMode(2);
    const std::vector<environVariable> &assignments = ts->EnvironmentList();
    auto list = std::make_unique<kitui::List>(static_cast<int>(assignments.size()), 1);
    for (std::size_t row = 0; row < assignments.size(); ++row)
        list->SetCellValue(static_cast<int>(row), 0, assignments[row].Assignment());
    c->SetList(std::move(list));
    c->SetText("");
    c->SetLabel("Environment variable:");
    // The tag's own text is the fallback when the "toolset" resources give no display name for it.
    std::string display = ts->Tag().Text();
    if (const kit::ResDict *names = resources.FindDict("toolset"))
        if (const std::string *name = names->FindString(ts->Tag().Text()))
            display = *name;
    made->SetTitle("Environment variables: " + display);
    made->applyFunction = [](kitui::ConfirmDialog &d) { return ApplyEnvironmentVariables(d); };
    made->SetLeader(app->Main());
    made->SetTag(kit::Name("Environment variables dialog"));
    // Stored only when fully set up: an exception while loading destroys the half-made window and
    // leaves none behind.
    window = std::move(made);
    window->Open();
    return true;
}

} // namespace pwb
