/*
 * Windows that edit ordered path lists, one element (the toolset or a project) at a time, and hold
 * unsaved edits until Apply. The base class keeps the edits of elements not on display in a map
 * and marks the shown element's edits with a flag; the derived class turns a value into list rows
 * and back, and reads and writes the toolset's lists. Edits move from the rows to the map when
 * another element is shown, and from both to the toolset on Apply. Code 1 is posted for an edit,
 * code 0 once it is stored or dropped.
 */
#include "projectmanager/shell/searchwindows.h"

#include "platform/kitui/layout.h"
#include "projectmanager/model/project.h"
#include "projectmanager/shell/optionwindow.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/lists.h"

namespace pwb {

// ---- bufferWindow

bufferWindow::~bufferWindow() {
    pendingValues_.clear();
    if (pwbApplication *app = pwbApplication::Current())
        app->UnregisterWindow(this);
}

void bufferWindow::LoadInit(const kit::ResDict &layout) {
    containerWindow::LoadInit(layout);
    // Apply stores the edits of every element and keeps the window open.
    SetButtons(Buttons() | kApply);
    modified_ = false;
    pendingValues_.clear();
    applyFunction = [this](kitui::ConfirmDialog &) { return Apply(); };
}

void bufferWindow::SetToolset(toolset *owner) {
    toolset_ = owner;
    toolsetTag_ = owner ? owner->Tag() : kit::Name();
}

// The toolset's own element posts nothing: only other elements get change events, with the
// window's name as the last argument.
void bufferWindow::Post(int code, kit::Name element) const {
    if (element != toolsetTag_)
        optionChangeEvent::Post(code, element, element, kit::Name(name_));
}

void bufferWindow::ShowElement(kit::Name elementTag, const std::string &title) {
    // The edits must be collected before the current element changes, while the rows still belong
    // to the old one.
    if (modified_)
        pendingValues_[currentElement_] = CollectValue();
    currentElement_ = elementTag;
    modified_ = false;
    const char *prefix = name_ == searchWindow::kSearchPaths   ? "Search paths: "
                         : name_ == searchWindow::kSystemPaths ? "System dependencies paths: "
                         : name_ == "macro editor window"      ? "Macros editor: "
                                                               : "";
    SetTitle(prefix + title);
    // The map entry stays in place while its element is shown again, so it can fall behind the
    // rows; Apply allows for that.
    if (auto it = pendingValues_.find(elementTag); it != pendingValues_.end() && it->second) {
        modified_ = true;
        ShowValue(it->second.get());
    } else {
        ShowValue(nullptr);
    }
}

void bufferWindow::ShowProject(kit::Name projectTag) {
    if (IsShown() && projectTag)
        ShowElement(projectTag, projectTag.Text());
}

void bufferWindow::ListChanged() {
    modified_ = true;
    Post(1, currentElement_);
}

// Returns whether the current element was in the map, so that the caller does not post code 0 for
// it a second time.
bool bufferWindow::FreePendingValues(bool post) {
    bool current = false;
    for (const auto &[tag, v] : pendingValues_) {
        if (post)
            Post(0, tag);
        current = current || tag == currentElement_;
    }
    pendingValues_.clear();
    return current;
}

void bufferWindow::Reload() {
    bool current = FreePendingValues(true);
    if (modified_ && !current)
        Post(0, currentElement_);
    modified_ = false;
    // A null value makes the derived class show the toolset's list again.
    ShowValue(nullptr);
}

void bufferWindow::Open() { containerWindow::Open(); }

void bufferWindow::OnClosed() {
    bool current = FreePendingValues(true);
    if (modified_ && !current)
        Post(0, currentElement_);
    // Cleared so that the next ShowElement does not stash the dropped rows as pending edits.
    modified_ = false;
    containerWindow::OnClosed();
}

bool bufferWindow::Apply() {
    if (!CanApplyValues())
        return false;
    // The current element is skipped because its rows are newer than its map entry. Example: edit
    // A, show B, edit B, show A again. The map holds A and B; the loop stores B, and A is then
    // collected from the window.
    for (const auto &[tag, v] : pendingValues_) {
        if (tag == currentElement_ || !v)
            continue;
        StoreValue(*v, tag);
        Post(0, tag);
    }
    if (modified_) {
        if (std::unique_ptr<value> shown = CollectValue())
            StoreValue(*shown, currentElement_);
        Post(0, currentElement_);
        modified_ = false;
    }
    pendingValues_.clear();
    return true;
}

// ---- searchWindow

searchWindow::~searchWindow() { PutList(nullptr); }

// Null without a toolset or for a window name other than the two known ones, which shows as an
// empty list. The name therefore has to be set before a list is shown.
const PathRecordList *searchWindow::GetModelList(kit::Name elementTag) const {
    if (!toolset_)
        return nullptr;
    const bool atToolset = elementTag == toolsetTag_;
    if (name_ == kSearchPaths)
        return atToolset ? toolset_->GetToolsetSearchPathsList() : toolset_->GetProjectSearchPathsList(elementTag);
    if (name_ == kSystemPaths)
        return atToolset ? toolset_->GetToolsetSystemDependenciesPathsList()
                         : toolset_->GetProjectSystemDependenciesPathsList(elementTag);
    return nullptr;
}

void searchWindow::SetModelList(PathRecordList list, kit::Name elementTag) {
    if (!toolset_)
        return;
    // Search paths are applied right after being set, at the toolset or the project; system
    // dependencies paths are only set.
    const bool atToolset = elementTag == toolsetTag_;
    if (name_ == kSearchPaths) {
        if (atToolset) {
            toolset_->SetToolsetSearchPathsList(std::move(list));
            toolset_->ApplyToolsetSearchPaths();
        } else {
            toolset_->SetProjectSearchPathsList(std::move(list), elementTag, 1);
            toolset_->ApplyProjectSearchPaths(elementTag);
        }
    } else if (name_ == kSystemPaths) {
        if (atToolset)
            toolset_->SetToolsetSystemDependenciesPathsList(std::move(list));
        else
            toolset_->SetProjectSystemDependenciesPathsList(std::move(list), elementTag, 1);
    }
}

// Replaces the rows. Each row owns a heap-allocated entry, so the old ones are freed before the
// list is replaced; null leaves zero rows, which is how the destructor releases the last entries.
void searchWindow::PutList(const PathRecordList *list) {
    listContainer *box = GetContainer();
    if (!box)
        return;
    // The entries of the list shown go with it.
    if (tickList *ticks = tickList::CastDown(box->ListItem()))
        if (kitui::List *old = ticks->GetList())
            for (int row = 0; row < old->RowCount(); ++row)
                ticks->FreeRowValue(row);
    auto shown = std::make_unique<kitui::List>(list ? static_cast<int>(list->size()) : 0, 1);
    if (list)
        for (std::size_t i = 0; i < list->size(); ++i)
            shown->SetCellValue(static_cast<int>(i), 0,
                                static_cast<void *>(new tickEntry{(*list)[i].text, (*list)[i].enabled}));
    box->SetList(std::move(shown));
}

PathRecordList searchWindow::ShownList() const {
    PathRecordList list;
    listContainer *box = GetContainer();
    tickList *ticks = box ? tickList::CastDown(box->ListItem()) : nullptr;
    kitui::List *shown = ticks ? ticks->GetList() : nullptr;
    if (shown)
        for (int row = 0; row < shown->RowCount(); ++row)
            if (tickEntry *e = ticks->GetEntry(row))
                list.push_back({e->text, e->ticked});
    return list;
}

void searchWindow::ShowValue(const value *shown) {
    if (auto *paths = dynamic_cast<const pathsValue *>(shown))
        PutList(&paths->list);
    else
        PutList(GetModelList(currentElement_));
}

std::unique_ptr<bufferWindow::value> searchWindow::CollectValue() const {
    return std::make_unique<pathsValue>(ShownList());
}

void searchWindow::StoreValue(const value &stored, kit::Name elementTag) {
    auto *paths = dynamic_cast<const pathsValue *>(&stored);
    if (!paths || (name_ != kSearchPaths && name_ != kSystemPaths))
        return;
    const PathRecordList *model = GetModelList(elementTag);
    // An unchanged list is not stored. A missing model list counts as empty: with none in the
    // toolset, zero rows store nothing, while one path is stored.
    if (model ? *model == paths->list : paths->list.empty())
        return;
    SetModelList(paths->list, elementTag);
}

// ---- the application's windows

searchWindows::~searchWindows() = default;

// Each of the two windows is made on first use and then kept, so later calls only give it the
// toolset and open it. Returns false when there is no current toolset.
bool searchWindows::Command(bool systemPaths) {
    toolset *ts = app_.Toolset();
    if (!ts)
        return false;
    std::unique_ptr<searchWindow> &w = windows_[systemPaths ? 1 : 0];
    if (!w) {
        w = std::make_unique<searchWindow>();
        w->Load(kitui::FindLayout(app_.Kit().Resources(), "Container window"), "Container window");
        auto *box = w->PlaceContainer<orderedListBrowseContainer>("UpDown Browse container");
        // The name comes before RestoreGeometry, which looks the geometry up by it.
        w->SetName(systemPaths ? searchWindow::kSystemPaths : searchWindow::kSearchPaths);
        w->RestoreGeometry(w->Name());
        box->SetMode(2);
        std::optional<kitui::Image> tick = kitui::Image::Find(app_.Kit().Resources(), "check icon");
        box->SetTickImage(tick ? &*tick : nullptr);
        w->SetText("");
        w->SetLabel("Selected path:");
        if (systemPaths)
            w->SetTag(kit::Name("System dependencies dialog"));
        if (app_.Main())
            w->SetLeader(app_.Main());
        app_.RegisterWindow(w.get());
    }
    w->SetToolset(ts);
    // A window already on display keeps its element and its unsaved edits.
    if (!w->IsShown()) {
        shownElement shown = FirstShownElement(app_, *ts);
        w->ShowElement(shown.tag, shown.title);
    }
    w->Open();
    return true;
}

// The windows outlive the toolset, so their pointer to it is cleared here; the next Command sets
// the new one.
void searchWindows::ToolsetGoing() {
    for (std::unique_ptr<searchWindow> &w : windows_)
        if (w) {
            // Closed while the toolset's tag is still set, since Post compares against it when
            // pending edits are dropped.
            if (w->IsOpen())
                w->Close();
            w->SetToolset(nullptr);
        }
}

} // namespace pwb
