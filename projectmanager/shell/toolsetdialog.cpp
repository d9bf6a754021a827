/*
 * Lets the user pick one of the installed toolsets and switches the application to it.
 * SelectToolsetCommand fills a modal dialog from the "toolset" dictionary of the resource file,
 * one row per entry, and stores the matching tags in the container. Applying turns the selected
 * row back into a tag and switches to that toolset, and closing empties the tag list. Rows and
 * tags must keep the same order, since the row number is the one link between them.
 */
#include "projectmanager/shell/toolsetdialog.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/selectiondialogs.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/templatedialogs.h"

namespace pwb {

void selectToolset::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    // Tags from an earlier fill would not belong to the rows of a newly loaded list.
    toolsetList_.clear();
    context.GetDialog().RequestSubLoad<selectWindowList>(kit::Name("Simple list"));
    listContainer::LoadInit(entry, context);
}

// Each path returns 1, also when nothing was switched, so the dialog's apply function reports
// success whenever it has a container window.
int ApplySelectedToolset(containerWindow &dialog) {
    auto *c = selectToolset::CastDown(dialog.GetContainer());
    pwbApplication *a = pwbApplication::Current();
    if (!c || !a)
        return 1;
    const int row = c->GetSelectedRow();
    const std::vector<kit::Name> &tags = c->GetToolsetList();
    // Nothing happens without a selection, on the row that was active when the dialog opened, or
    // on a row that has no tag, as after ReleaseToolsetList.
    if (row < 0 || row == c->GetCurrentIndex() || row >= static_cast<int>(tags.size()))
        return 1;
    const kit::Name tag = tags[row];
    // A result of 0 from the plug-in check leaves the present toolset in use.
    if (toolset::CheckPlugIn(a->Kit().Resources(), tag) == 0)
        return 1;
    a->Block();
    // LoadToolset is tried only after SwitchToolset has returned 2, and the message appears only
    // if both return 2.
    if (a->SwitchToolset(tag) == 2 && a->LoadToolset(tag) == 2)
        a->Display(1, 88, {"pwbmini.vr"});
    a->Unblock();
    return 1;
}

void ReleaseToolsetList(containerWindow &dialog) {
    if (auto *c = selectToolset::CastDown(dialog.GetContainer()))
        c->SetToolsetList({});
}

bool pwbDialogs::SelectToolsetCommand() {
    // The previous dialog goes first, so none is left behind if one of the checks below throws.
    toolsetWindow_.reset();
    const kit::ResDict &resources = application_.Kit().Resources();
    const kit::ResDict *installed = resources.FindDict("toolset");
    if (!installed)
        throw kit::BadArgumentError("the application resource file lists no \"toolset\"");
    auto w = std::make_unique<containerWindow>();
    w->Load(kitui::FindLayout(resources, "Container window"), "Container window");
    w->RestoreGeometry("select toolset window");
    selectToolset *c = w->PlaceContainer<selectToolset>("List container");
    auto names = std::make_unique<kitui::List>(static_cast<int>(installed->Size()), 1);
    std::vector<kit::Name> tags;
    // Without an active toolset this is an empty name, and unless an entry matches it the command
    // ends in the exception below the loop.
    const kit::Name active = application_.Toolset() ? application_.Toolset()->Tag() : kit::Name();
    int current = -1;
    for (std::size_t i = 0; i < installed->Size(); ++i) {
        // An entry whose value is not a string still gets a row, with blank text. Skipping it
        // would shift the later rows against their tags.
        const std::string *name = installed->ValueAt(i).If<std::string>();
        names->SetCellValue(static_cast<int>(i), 0, name ? *name : std::string());
        tags.push_back(installed->KeyAt(i));
        if (installed->KeyAt(i) == active)
            current = static_cast<int>(i);
    }
    // This has to come before `current` is used as an index. It also catches an empty dictionary,
    // where the loop never runs.
    if (current < 0)
        throw kit::BadArgumentError("the toolset \"" + active.Text() + "\" is not installed");
    const std::string *currentName = installed->ValueAt(current).If<std::string>();
    c->SetList(std::move(names));
    // The names are shown whole: the one column spans the list.
    if (simpleList *l = c->ListItem())
        l->SetColumnWidth(0, l->ViewWidth());
    c->SetToolsetList(std::move(tags));
    c->SelectRow(current);
    c->SetFocusRow(current);
    // ApplySelectedToolset compares the selection with this index, so confirming without a change
    // does not load the toolset again.
    c->SetCurrentIndex(current);
    c->SetText(currentName ? *currentName : std::string());
    c->SetLabel("Select toolset:");
    c->SetModifiable(false);
    w->SetTitle("Select toolset");
    w->applyFunction = [](kitui::ConfirmDialog &d) {
        auto *cw = containerWindow::CastDown(&d);
        return cw && ApplySelectedToolset(*cw) != 0;
    };
    w->SetCloseHook([](kitui::Window &d) {
        if (auto *cw = containerWindow::CastDown(&d))
            ReleaseToolsetList(*cw);
    });
    // Clears the Apply bit and leaves the other buttons as they are.
    w->SetButtons(w->Buttons() & ~kitui::ConfirmDialog::kApply);
    w->SetModal(true);
    if (application_.Main())
        w->SetLeader(application_.Main());
    w->SetTag(kit::Name("Select toolset dialog"));
    // The member takes ownership before the dialog opens, so the window outlives this function.
    toolsetWindow_ = std::move(w);
    toolsetWindow_->Open();
    return true;
}

} // namespace pwb
