/*
 * Edits the per-project settings of the toolset through a list with one row per project. Fill
 * copies the settings into records, one for each row, and the controls beside the list show the
 * record of currentRow_. Choosing another row first reads the controls back into the old record
 * and then shows the new one. CheckAll and ApplyAll also read the controls back before they go
 * through the records, and the toolset's settings change only in ApplyAll. BindItems has to run
 * before Fill for the first record to appear in the controls.
 */
#include "projectmanager/shell/projectsettings.h"

#include "platform/kitui/layout.h"
#include "platform/kitui/window.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/pwbapp.h"

#include <algorithm>

namespace pwb {

// Reads the blank-separated form that ExtensionText writes. "@" stands for the empty extension and
// a missing dot is added, so "c .h @" gives ".c", ".h" and an empty string.
ExtensionList ParseExtensions(const std::string &text) {
    ExtensionList list;
    quotedTokenizer tokens(text);
    while (std::optional<std::string_view> token = tokens.Next(" ")) {
        std::string e(*token);
        if (e == "@")
            e.clear();
        else if (!e.starts_with("."))
            e = "." + e;
        list.push_back(UnquoteFilenameExtension(e));
    }
    return list;
}

// Each entry is followed by a blank, the last one too: ".c" and an empty extension give ".c @ ".
// ParseExtensions reads this back.
std::string ExtensionText(const ExtensionList &list) {
    std::string text;
    for (const std::string &e : list)
        text += (e.empty() ? "@" : e) + " ";
    return text;
}

// The order does not count: ".c .h" and ".h .c" are equal, so ApplyAll stores nothing when
// extensions were only rearranged.
bool ListsDiffer(const ExtensionList &first, const ExtensionList &second) {
    if (first.size() != second.size())
        return true;
    for (const std::string &e : first)
        if (std::find(second.begin(), second.end(), e) == second.end())
            return true;
    return false;
}

toolset *ApplicationToolset() {
    pwbApplication *a = pwbApplication::Current();
    return a ? a->Toolset() : nullptr;
}

project *ApplicationProject() {
    pwbApplication *a = pwbApplication::Current();
    return a ? a->Project() : nullptr;
}

projectList *projectList::RegisterAsSubLoad(kitui::Dialog &dialog, kit::Name tag) {
    return dialog.RequestSubLoad<projectList>(tag);
}

void projectList::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::ListView::LoadInit(entry, context);
    records_.clear();
}

void projectList::SetList(std::unique_ptr<kitui::List> list) {
    // The method is set while the pointer still owns the list, as the move below empties it. One
    // selected row at a time is what lets a single record match the controls.
    if (list)
        list->SetSelectMethod(kitui::kSelectOne);
    kitui::ListView::SetList(std::move(list));
}

// Reacts only to a selection made by the user; Fill shows its first record itself.
void projectList::ObserveSelect(int state) {
    if (state != kitui::kSelectByUser)
        return;
    int row = GetSelectedRow();
    if (row == -1)
        return;
    // This must come before ShowRecord, which overwrites the controls, and before currentRow_
    // changes, as that still names the record the controls belong to.
    SaveShownRecord();
    ShowRecord(row);
    currentRow_ = row;
}

// A cast gives null for an item of another kind. The other methods test each pointer before use,
// so a layout may do without some of these controls.
void projectList::BindItems(kitui::ItemHost &container) {
    boxItem_ = container.FindItem("Box item");
    extensionsText_ = dynamic_cast<kitui::TextItem *>(container.FindItem("Extensions"));
    buildText_ = dynamic_cast<kitui::TextItem *>(container.FindItem("-build"));
    buildLabel_ = container.FindItem("Build label");
    pathsMenu_ = dynamic_cast<kitui::OptionMenu *>(container.FindItem("Paths"));
    encodingToggle_ = dynamic_cast<kitui::Toggle *>(container.FindItem("Encoding"));
}

void projectList::Fill() {
    project *main = ApplicationProject();
    toolset *ts = ApplicationToolset();
    // After an early return currentRow_ may still hold an old row; with no records, the range
    // check in SaveShownRecord turns it away.
    records_.clear();
    if (!main || !ts)
        return;
    const std::vector<kit::Name> tags = main->GetProjectTagList();
    // Rows and records are filled in the same order, so a row number is also the index of its
    // record. Sorting one without the other would show and save the wrong project's settings.
    auto rows = std::make_unique<kitui::List>(static_cast<int>(tags.size()), 1);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        rows->SetCellValue(static_cast<int>(i), 0, tags[i].Text());
        record r;
        r.tag = tags[i];
        // A project without a list keeps an empty one, which CheckAll reports with code 5.
        if (const ExtensionList *e = ts->GetProjectFilenameExtensions(tags[i]))
            r.extensions = *e;
        r.buildDirectory = ts->GetProjectBuildDirectoryString(tags[i]);
        r.pathType = ts->GetProjectMakefilePathType(tags[i]);
        r.encodedMacros = ts->GetProjectEncodedOptionsMacros(tags[i]);
        records_.push_back(std::move(r));
    }
    SetList(std::move(rows));
    SetColumnWidth(0, ViewWidth());
    int row = 0;
    if (pwbApplication *a = pwbApplication::Current())
        if (project *selected = a->SelectedProject())
            row = std::max(FindRow(selected->Tag()), 0);
    // The row is 0 when no project is selected or the selected one is not listed. With no projects
    // at all, SelectRow and ShowRecord ignore that row as out of range.
    ScrollToCell({row, 0});
    SelectRow(row);
    ShowRecord(row);
    currentRow_ = row;
}

void projectList::ShowRecord(int row) {
    if (row < 0 || row >= static_cast<int>(records_.size()))
        return;
    const record &r = records_[row];
    if (boxItem_)
        boxItem_->SetTitle("Project selected: " + r.tag.Text());
    if (extensionsText_)
        extensionsText_->SetText(ExtensionText(r.extensions));
    if (buildText_)
        buildText_->SetText(r.buildDirectory);
    if (buildLabel_) {
        bool isDefault = false;
        project *main = ApplicationProject();
        toolset *ts = ApplicationToolset();
        if (project *p = main ? main->FindProject(r.tag) : nullptr; p && ts) {
            // A project without a directory of its own is judged against the current directory.
            const kit::Path directory = p->GetDirectory() ? *p->GetDirectory() : kit::CurrentDirectory();
            isDefault = ts->IsDefaultBuildDirectory(directory, r.tag, p->MakeDefaultBuildDirectory()) != 0;
        }
        buildLabel_->SetTitle(std::string("Build directory ") + (isDefault ? "(default)" : ""));
    }
    if (pathsMenu_)
        pathsMenu_->SetChosen(r.pathType);
    if (encodingToggle_)
        encodingToggle_->SetValue(r.encodedMacros);
}

// Copies the controls into the record of currentRow_, not of the list's selection, which has
// already moved on when ObserveSelect calls this. A setting whose control is missing keeps its
// value in the record.
void projectList::SaveShownRecord() {
    if (currentRow_ < 0 || currentRow_ >= static_cast<int>(records_.size()))
        return;
    record &r = records_[currentRow_];
    if (extensionsText_)
        r.extensions = ParseExtensions(extensionsText_->GetText());
    if (buildText_)
        r.buildDirectory = buildText_->GetText();
    if (pathsMenu_)
        r.pathType = pathsMenu_->GetChosen();
    if (encodingToggle_)
        r.encodedMacros = encodingToggle_->GetValue();
}

// Returns 0 when all records pass, else the code of the first failure, with tag naming its
// project. Code 5 means an empty extension list or build directory, code 3 that the list lacks the
// root element's extension; other codes come from the toolset's validation. After a full pass, tag
// holds the last project checked.
int projectList::CheckAll(kit::Name &tag, Value &extension) {
    SaveShownRecord();
    toolset *ts = ApplicationToolset();
    project *main = ApplicationProject();
    int code = 0;
    extension.reset();
    for (const record &r : records_) {
        tag = r.tag;
        if (r.extensions.empty())
            code = 5;
        else if (ts)
            code = ts->ValidateFilenameExtensions(r.tag, r.extensions, extension);
        if (code == 0) {
            project *p = main ? main->FindProject(r.tag) : nullptr;
            projectElement *root = p ? p->Root() : nullptr;
            // A root without an extension counts as having the empty one, so its list needs the
            // "@" entry. With the list ".c .h" such a root gives code 3 and an empty string in
            // extension.
            Value own = root ? root->GetExtension() : std::nullopt;
            if (root && std::find(r.extensions.begin(), r.extensions.end(), own.value_or("")) == r.extensions.end()) {
                extension = own.value_or("");
                code = 3;
            }
        }
        if (code == 0 && r.buildDirectory.empty())
            code = 5;
        if (code != 0)
            break;
    }
    return code;
}

// Compares each setting with what the toolset holds and stores only those that differ. It checks
// nothing itself: bad values are found by CheckAll, which has to be called before.
void projectList::ApplyAll() {
    SaveShownRecord();
    toolset *ts = ApplicationToolset();
    if (!ts)
        return;
    for (const record &r : records_) {
        const ExtensionList *current = ts->GetProjectFilenameExtensions(r.tag);
        if (ListsDiffer(current ? *current : ExtensionList(), r.extensions))
            ts->SetProjectFilenameExtensions(r.tag, r.extensions, 1);
        if (r.buildDirectory != ts->GetProjectBuildDirectoryString(r.tag)) {
            // FollowBuildFolder is given no folder, so the new directory is stored before the
            // call.
            ts->SetProjectBuildDirectory(r.tag, r.buildDirectory, 1);
            // the objects the project's options name in the old folder are named in the new one
            if (project *main = GetShell().CurrentProject())
                if (project *p = main->FindProject(r.tag))
                    p->FollowBuildFolder();
        }
        if (r.pathType != ts->GetProjectMakefilePathType(r.tag))
            ts->SetProjectMakefilePathType(r.pathType, r.tag, 1);
        if (r.encodedMacros != ts->GetProjectEncodedOptionsMacros(r.tag))
            ts->SetProjectEncodedOptionsMacros(r.encodedMacros, r.tag, 1);
    }
}

int projectList::GetSelectedRow() const {
    kitui::List *list = GetList();
    if (!list || !list->HasSelection())
        return -1;
    return list->GetSelectedCell().row;
}

// Drops the old selection first so that one row stays selected, then moves the focus and the view
// to it. A row out of range changes nothing.
void projectList::SelectRow(int row) {
    kitui::List *list = GetList();
    if (!list || row < 0 || row >= list->RowCount())
        return;
    list->UnselectAll();
    list->SelectRow(row);
    SetFocusCell({row, 0});
    ScrollToCell({row, 0});
}

// The index found doubles as the list row; -1 means that no record has the tag.
int projectList::FindRow(kit::Name tag) const {
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].tag == tag)
            return static_cast<int>(i);
    return -1;
}

} // namespace pwb
