/*
 * Provides a list with an entry field, the buttons that edit it, and the dialogs, windows and
 * notebook pages that carry such containers. A button reaches its container through its own host
 * and then works on that container's list and field. Add and rename pass the text through
 * PrepareText, AcceptText and CompareWithRow, which derived containers override to set their own
 * rules, and then tell the enclosing container window of the change. OK and Apply first ask
 * CanApply, which is passed down from the window or the notebook's pages to the container; a
 * refusal stops them.
 */
#include "projectmanager/widgets/containers.h"

#include "platform/kit/path.h"
#include "platform/kitui/application.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/widgets/adjuster.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/menuwindow.h"
#include "projectmanager/widgets/messages.h"
#include "projectmanager/widgets/ruledlist.h"

namespace pwb {

namespace {

const kit::Name kSimpleList("Simple list"), kTextItem("Textitem"), kLabel("Label");

void Message(int number, std::vector<std::string> arguments = {}) { GetShell().Display(1, number, arguments); }

// Tells the button's dialog that the list changed, when it is a container window.
void ListChangedIn(const kitui::Item &item) {
    if (containerWindow *w = containerWindow::CastDown(item.DetermineDialog()))
        w->ListChanged();
}

// Only a blank brings on the quotes: /my dir/ is wrapped in them, /dir/ stays as it is.
std::string Quoted(std::string text) {
    if (text.find(' ') != std::string::npos)
        text = "\"" + text + "\"";
    return text;
}

} // namespace

// Null when the item has no host or its host is no listContainer; the buttons then do nothing.
listContainer *ContainerOf(const kitui::Item &item) {
    kitui::ItemHost *host = item.Host();
    return host ? listContainer::CastDown(host->HostObject()) : nullptr;
}

void FocusEmptyField(kitui::Item *field) {
    if (!field)
        return;
    // Climbs through all the parents, so that with nested notebooks each page around the field is
    // brought forward before the field gets the focus.
    for (kitui::Object *o = field; o; o = o->ParentObject())
        if (auto *page = dynamic_cast<kitui::NotebookPage *>(o))
            if (auto *notebook = dynamic_cast<kitui::Notebook *>(page->ParentObject()))
                notebook->SelectPage(page);
    field->SetFocus();
}

void FitContainer(kitui::ItemHost &host, kitui::Item &container) {
    int index = host.IndexOf(&container);
    if (index < 0)
        return;
    // The bounds fit the host's present size; the springs below keep the container fitted when
    // that size changes.
    container.SetBounds({0, 0, host.HostWidth(), host.HostHeight()});
    kitui::SpringDomain domain = host.Solution().Edit();
    // Fixed margins of 0 to the host's four edges; the width and the height take every change.
    domain.Attach(index, 0, kitui::kNoObject, kitui::kEdgeLeft);
    domain.SetFixedBase(index, 0, 0);
    domain.Attach(index, 3, kitui::kNoObject, kitui::kEdgeRight);
    domain.SetFixedBase(index, 3, 0);
    domain.SetStretches(index, 3, false);
    domain.Attach(index, 4, kitui::kNoObject, kitui::kEdgeBottom);
    domain.SetFixedBase(index, 4, 0);
    domain.SetStretches(index, 4, false);
    domain.Attach(index, 7, kitui::kNoObject, kitui::kEdgeTop);
    domain.SetFixedBase(index, 7, 0);
    domain.SetStretches(index, 1, true);
    domain.SetStretches(index, 5, true);
    // The edits are made on a separate domain and reach the host only with this call.
    host.SetSolution(domain.Compile());
}

// ---- listContainer

void listContainer::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::Container::LoadInit(entry, context);
    // Replaces whatever mode was set before, so a caller that wants other flags has to set them
    // after loading.
    mode_ = kNotEmpty;
}

// The items are looked up by tag and cast at each call. A container without such an item gives
// null, and the methods below then do nothing or answer an empty value or -1.
simpleList *listContainer::ListItem() const { return simpleList::CastDown(ItemHost::FindItem(kSimpleList)); }
kitui::TextItem *listContainer::EntryField() const {
    return dynamic_cast<kitui::TextItem *>(ItemHost::FindItem(kTextItem));
}

const kitui::Item *listContainer::LeadingTabStop() const {
    // Only a field typed into leads: a container whose entry only shows the chosen row (a list to
    // choose from) starts in its list.
    kitui::TextItem *entry = EntryField();
    return entry && entry->IsModifiable() && entry->IsShown() ? entry : nullptr;
}

void listContainer::SetList(std::unique_ptr<kitui::List> list) {
    if (simpleList *l = ListItem())
        l->SetList(std::move(list));
}
kitui::List *listContainer::GetList() const { return ListItem() ? ListItem()->GetList() : nullptr; }
int listContainer::GetSelectedRow() const { return ListItem() ? ListItem()->GetSelectedRow() : -1; }
void listContainer::SelectRow(int row) {
    if (simpleList *l = ListItem())
        l->SelectRow(row);
}
void listContainer::SetFocusRow(int row) {
    if (simpleList *l = ListItem())
        l->SetFocusCell({row, 0});
}
void listContainer::SetText(std::string_view text) {
    if (kitui::TextItem *t = EntryField())
        t->SetText(text);
}
std::string listContainer::GetText() const { return EntryField() ? EntryField()->GetText() : std::string(); }
void listContainer::SetModifiable(bool modifiable) {
    if (kitui::TextItem *t = EntryField())
        t->SetModifiable(modifiable);
}
void listContainer::SetLabel(std::string_view text) {
    if (kitui::Item *l = ItemHost::FindItem(kLabel))
        l->SetTitle(text);
}

// A derived container that refuses a text has to tell the user why: the buttons stop on false
// without a message of their own.
bool listContainer::AcceptText(const std::string &, Operation) { return true; }

// True means that the text may stand beside this row. On false the button shows messageNumber with
// the message argument, or with the text itself when no argument was set: "a.c" against a row
// "a.c" gives message 10. The last two parameters are for derived containers; here they are
// ignored, so renaming a row to its own text is refused too.
bool listContainer::CompareWithRow(const std::string &text, const std::string &rowText, int &messageNumber,
                                   std::optional<std::string> &, Operation, bool) {
    messageNumber = 10;
    return text != rowText;
}

bool listContainer::CanApply() {
    // Without kNotEmpty in the mode an empty field may be confirmed.
    if ((mode_ & kNotEmpty) && GetText().empty()) {
        Message(12);
        FocusEmptyField(EntryField());
        return false;
    }
    return true;
}

// The text is passed by reference: what an override leaves in it is what gets compared and stored
// in the list.
bool listContainer::PrepareText(std::string &, Operation) { return true; }

void listButtonContainer::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    // These requests fix which class is made for each tag, so they come before the base class
    // loads the items.
    kitui::Dialog &d = context.GetDialog();
    d.RequestSubLoad<addListButton>(kit::Name("Add button"));
    d.RequestSubLoad<deleteButton>(kit::Name("Delete button"));
    d.RequestSubLoad<renameButton>(kit::Name("Rename button"));
    listContainer::LoadInit(entry, context);
}

void listBrowseContainer::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    context.GetDialog().RequestSubLoad<browseButton>(kit::Name("Browse button"));
    listButtonContainer::LoadInit(entry, context);
}

bool listBrowseContainer::CompareWithRow(const std::string &text, const std::string &rowText, int &messageNumber,
                                         std::optional<std::string> &messageArgument, Operation, bool) {
    // Equal texts are refused at once; only differing ones are compared as paths. With /work as
    // the working directory, "lib" and "/work/lib" name the same place, so the second is refused
    // with message 10.
    if (!listContainer::CompareWithRow(text, rowText, messageNumber, messageArgument, kAdd, true))
        return false;
    messageNumber = 10;
    kit::Path a = kit::Path(text).Absolute().Canonical();
    kit::Path b = kit::Path(rowText).Absolute().Canonical();
    return a.ToString() != b.ToString();
}

void orderedListBrowseContainer::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::Dialog &d = context.GetDialog();
    d.RequestSubLoad<moveUpButton>(kit::Name("MoveUp button"));
    d.RequestSubLoad<moveDownButton>(kit::Name("MoveDown button"));
    // The list keeps the tag "Simple list", so ListItem finds it just as in the other containers.
    d.RequestSubLoad<tickList>(kSimpleList);
    listBrowseContainer::LoadInit(entry, context);
}

void orderedListBrowseContainer::SetTickImage(const kitui::Image *image) {
    if (tickList *t = tickList::CastDown(ListItem()))
        t->SetTickImage(image);
}

// ---- The buttons

void addListButton::Press() {
    listContainer *c = ContainerOf(*this);
    simpleList *list = c ? c->ListItem() : nullptr;
    if (!list || !list->GetList())
        return;
    std::string text = c->GetText();
    if (text.empty()) {
        Message(9, {"add "});
        if (kitui::TextItem *t = c->EntryField())
            t->SetFocus();
        return;
    }
    // Here AcceptText sees the prepared text, while renameButton asks it before PrepareText has
    // run; an override has to cope with both.
    if (!c->PrepareText(text, listContainer::kAdd) || !c->AcceptText(text, listContainer::kAdd))
        return;
    int count = list->GetRowCount();
    for (int i = 0; i < count; ++i) {
        const std::string *row = list->GetRowValue(i);
        int number = 10;
        std::optional<std::string> argument;
        // A row without a value is compared as an empty string.
        if (!c->CompareWithRow(text, row ? *row : std::string(), number, argument, listContainer::kAdd, true)) {
            Message(number, {argument ? *argument : text});
            return;
        }
    }
    // The row goes to the end: with 3 rows, 0 to 2, the new one is row 3 and becomes the selected
    // one.
    list->InsertRow(count, text);
    list->SelectRow(count);
    ListChangedIn(*this);
}

void renameButton::Press() {
    listContainer *c = ContainerOf(*this);
    simpleList *list = c ? c->ListItem() : nullptr;
    if (!list || !list->GetList())
        return;
    int selected = list->GetSelectedRow();
    if (selected < 0) {
        Message(11);
        return;
    }
    std::string text = c->GetText();
    if (text.empty()) {
        Message(9, {"modify with "});
        if (kitui::TextItem *t = c->EntryField())
            t->SetFocus();
        return;
    }
    if (!c->AcceptText(text, listContainer::kRename) || !c->PrepareText(text, listContainer::kRename))
        return;
    // The selected row is compared too, but with false as the last argument, so a derived
    // container can let a row keep its own text.
    for (int i = 0; i < list->GetRowCount(); ++i) {
        const std::string *row = list->GetRowValue(i);
        int number = 10;
        std::optional<std::string> argument;
        if (!c->CompareWithRow(text, row ? *row : std::string(), number, argument, listContainer::kRename,
                               i != selected)) {
            Message(number, {argument ? *argument : text});
            return;
        }
    }
    list->FreeRowValue(selected);
    list->SetRowValue(text, selected);
    list->SelectRow(selected);
    ListChangedIn(*this);
}

void deleteButton::Press() {
    listContainer *c = ContainerOf(*this);
    simpleList *list = c ? c->ListItem() : nullptr;
    if (!list || !list->GetList())
        return;
    int row = list->GetSelectedRow();
    if (row < 0) {
        Message(11);
        return;
    }
    // The value is freed while the row is still there; after RemoveRow the same index would mean
    // the row that followed it.
    list->FreeRowValue(row);
    list->RemoveRow(row);
    ListChangedIn(*this);
    // The selection is read again because the removal may have changed it. The field then shows
    // the row now selected, or is emptied. ListChanged has already run by then and still saw the
    // old text in the field.
    int now = list->GetSelectedRow();
    const std::string *text = now >= 0 ? list->GetRowValue(now) : nullptr;
    c->SetText(text ? *text : std::string());
}

namespace {

void Move(kitui::Item &button, int by) {
    listContainer *c = ContainerOf(button);
    simpleList *list = c ? c->ListItem() : nullptr;
    if (!list || !list->GetList())
        return;
    int row = list->GetSelectedRow();
    if (row < 0) {
        Message(11);
        return;
    }
    int to = row + by;
    // A row at either end stays where it is, without a message: of 4 rows, row 0 moved up would be
    // -1 and row 3 moved down would be 4.
    if (to < 0 || to >= list->GetRowCount())
        return;
    list->MoveRow(row, to);
}

// The container each browse hook served last, when the chooser's client is empty.
listContainer *lastBrowsed = nullptr, *lastInserted = nullptr;

void Browse(kitui::Item &button, bool insert) {
    listContainer *c = ContainerOf(button);
    if (!c)
        return;
    pwbfilechsr *chooser = general::GetFileChooser();
    // OpenWith leaves the chooser to the loop and returns, so the container travels to the hook in
    // the chooser's client word.
    chooser->client = c;
    unsigned options = (c->Mode() & listContainer::kDirectories) ? kitui::FileChooser::kChooseDirectory : 0;
    chooser->OpenWith(
        kitui::FileChooser::kOpen, 1, options, "Default",
        [insert](pwbfilechsr &ch, const kit::Path &path) {
            listContainer *&last = insert ? lastInserted : lastBrowsed;
            auto *target = static_cast<listContainer *>(ch.client);
            // The client serves one call. If Apply is pressed again in the same opening, the hook
            // finds it null and falls back on the container remembered in last, which is kept
            // separately for browsing and for inserting.
            ch.client = nullptr;
            if (target)
                last = target;
            else
                target = last;
            if (!target)
                return true;
            std::string text = path.ToString();
            // The slash is added before the quotes, so the folder /my dir becomes /my dir/ inside
            // them. An inserted path gets no slash.
            if (!insert && (ch.Options() & kitui::FileChooser::kChooseDirectory) && !text.ends_with("/"))
                text += "/";
            text = Quoted(text);
            if (kitui::TextItem *field = target->EntryField()) {
                // Inserting keeps the rest of the field's text; browsing replaces all of it.
                if (insert)
                    field->InsertAtSelection(text);
                else
                    field->SetText(text);
            }
            return true;
        },
        "Browse", nullptr);
}

} // namespace

void moveUpButton::Press() { Move(*this, -1); }
void moveDownButton::Press() { Move(*this, +1); }
void browseButton::Press() { Browse(*this, false); }
void browseInsertButton::Press() { Browse(*this, true); }

// ---- containerWindow

namespace {

void StoreGeometry(const kitui::Window &w, const std::string &key) {
    kitui::Application *app = kitui::Application::Current();
    if (key.empty() || !app || !w.Handle())
        return;
    // RestoreGeometryOf passes the same screen height when it reads the rectangle, so the two
    // calls must be changed together.
    app->Prefs().SetRect(key, w.GetRect(), ScreenRect().height);
    WritePreferences();
}

void RestoreGeometryOf(kitui::Window &w, std::string_view key) {
    kitui::Application *app = kitui::Application::Current();
    kitui::Rect r;
    if (app && app->Prefs().GetRect(key, r, ScreenRect().height))
        w.SetRect(StoredRectOnScreen(w, r));
}

} // namespace

// ---- containerDialog

containerDialog::~containerDialog() { StoreGeometry(*this, geometryKey_); }

void containerDialog::LoadInit(const kit::ResDict &layout) {
    kitui::ConfirmDialog::LoadInit(layout);
    // Loading clears the hook and the key, so SetCloseHook and RestoreGeometry have to be called
    // after it. With an empty key no rectangle is stored.
    closeHook_ = nullptr;
    geometryKey_.clear();
    Centre();
}

void containerDialog::Open() {
    kitui::Dialog::Open();
    if (IsIconified())
        Uniconify();
}

void containerDialog::OnClosed() {
    if (closeHook_)
        closeHook_(*this);
}

void containerDialog::HandleOk() {
    // On a refusal the base class is not reached, so nothing is applied and the dialog stays open.
    if (!CanApply())
        return;
    kitui::ConfirmDialog::HandleOk();
}

void containerDialog::EnterPressed() {
    kitui::Item *focused = kitui::Item::FromHandle(wsys::GetFocus());
    listContainer *c = focused ? ContainerOf(*focused) : nullptr;
    // Enter in the entry field first adds a text that is not yet listed. With "abc" typed and no
    // such row, Enter presses the Add button; if the field still holds "abc", the next Enter finds
    // it listed and goes on to the base class. A refused add also ends here, so the dialog is not
    // confirmed by mistake. Without a usable Add button, Enter goes straight to the base class.
    if (c && c->EntryField() == focused) {
        const std::string text = c->GetText();
        simpleList *list = c->ListItem();
        bool listed = false;
        for (int i = 0; list && list->GetList() && i < list->GetRowCount() && !listed; ++i) {
            const std::string *row = list->GetRowValue(i);
            listed = row && *row == text;
        }
        auto *add = dynamic_cast<kitui::Button *>(c->ItemHost::FindItem(kit::Name("Add button")));
        if (!text.empty() && !listed && add && add->IsUsable()) {
            add->Press();
            return;
        }
    }
    kitui::ConfirmDialog::EnterPressed();
}

void containerDialog::HandleApply() {
    if (!CanApply())
        return;
    kitui::ConfirmDialog::HandleApply();
}

void containerDialog::RestoreGeometry(std::string_view key) {
    // From now on the destructor stores the rectangle under this key.
    geometryKey_ = std::string(key);
    RestoreGeometryOf(*this, key);
}

containerDialog::CloseHook containerDialog::SetCloseHook(CloseHook hook) {
    // The answer is the hook just set, not the one it replaces.
    closeHook_ = hook;
    return hook;
}

// ---- containerWindow

void containerWindow::LoadInit(const kit::ResDict &layout) {
    containerDialog::LoadInit(layout);
    // The container has to be set after loading. Until then CanApply lets everything pass and the
    // other calls do nothing or answer null or no text.
    container_ = nullptr;
}

kitui::ItemHost &containerWindow::Host() {
    // New items belong in the inner container when the layout has one, else in the window itself.
    if (auto *inside = dynamic_cast<kitui::Container *>(ItemHost::FindItem(kit::Name("Inside container"))))
        return *inside;
    return *this;
}

bool containerWindow::CanApply() { return !container_ || container_->CanApply(); }

kitui::List *containerWindow::GetList() const { return container_ ? container_->GetList() : nullptr; }
void containerWindow::SetList(std::unique_ptr<kitui::List> list) {
    if (container_)
        container_->SetList(std::move(list));
}
void containerWindow::SetText(std::string_view text) {
    if (container_)
        container_->SetText(text);
}
void containerWindow::SetLabel(std::string_view text) {
    if (container_)
        container_->SetLabel(text);
}
std::optional<std::string> containerWindow::GetText() const {
    // No value means that there is no container; an empty string means that its field is empty.
    if (!container_)
        return std::nullopt;
    return container_->GetText();
}

// ---- containerPage and notebookWindow

bool containerPage::CanApply() {
    // A page with no container, or with one that is no listContainer, never holds up the dialog.
    listContainer *c = listContainer::CastDown(container_);
    return !c || c->CanApply();
}

void notebookWindow::LoadInit(const kit::ResDict &layout) {
    // Requested before the base class loads the layout. While notebook_ is null the page methods
    // answer 0, null or -1.
    notebook_ = RequestSubLoad<kitui::Notebook>(kit::Name("Notebook"));
    containerDialog::LoadInit(layout);
}


bool notebookWindow::CanApply() {
    // Pages not in front are asked as well. The first refusal ends the loop, so the user gets one
    // message at a time, and FocusEmptyField brings the page concerned forward.
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto *page = dynamic_cast<containerPage *>(GetPage(i)); page && !page->CanApply())
            return false;
    return true;
}

containerPage *notebookWindow::AppendPage(std::unique_ptr<containerPage> page) {
    // The cast relies on the notebook answering the very page it was given. Without a notebook the
    // page is destroyed on return, as this method owns it.
    return notebook_ ? static_cast<containerPage *>(notebook_->AppendPage(std::move(page))) : nullptr;
}
int notebookWindow::GetPageCount() const { return notebook_ ? notebook_->PageCount() : 0; }
kitui::NotebookPage *notebookWindow::GetPage(int index) const { return notebook_ ? notebook_->PageAt(index) : nullptr; }
kitui::NotebookPage *notebookWindow::GetCurrentPage() const { return notebook_ ? notebook_->CurrentPage() : nullptr; }
int notebookWindow::GetPageIndex(const kitui::NotebookPage *page) const {
    return notebook_ ? notebook_->PageIndex(page) : -1;
}
void notebookWindow::SelectPage(kitui::NotebookPage *page) {
    if (notebook_)
        notebook_->SelectPage(page);
}

void RegisterWidgetKinds() {
    // The strings are the registry's keys, so a class that gets another C++ name must keep its
    // string wherever a layout uses it.
    kitui::KindRegistry::Register<simpleList>("simpleList");
    kitui::KindRegistry::Register<tickList>("tickList");
    kitui::KindRegistry::Register<multiList>("multiList");
    kitui::KindRegistry::Register<listContainer>("listContainer");
    kitui::KindRegistry::Register<listButtonContainer>("listButtonContainer");
    kitui::KindRegistry::Register<listBrowseContainer>("listBrowseContainer");
    kitui::KindRegistry::Register<orderedListBrowseContainer>("orderedListBrowseContainer");
    kitui::KindRegistry::Register<containerPage>("containerPage");
    kitui::KindRegistry::Register<adjusterHItem>("adjusterHItem");
    kitui::KindRegistry::Register<adjusterVItem>("adjusterVItem");
    kitui::KindRegistry::Register<listRulerItem>("listRulerItem");
    kitui::KindRegistry::Register<listRuler>("listRuler");
    kitui::KindRegistry::Register<ruledList>("ruledList");
}

} // namespace pwb
