/*
 * Lets the user pick a row or a file and passes the choice on. OK, Apply and a double click in a
 * selectWindow's list end in the same Confirm, which demands a selected row before it asks the
 * apply function. Both browse buttons use the shared file chooser: one hands the file to the
 * editor and ends its dialog, the other writes the path into a text field. That field travels from
 * the button through the chooser's client into a file-wide pointer, which the close hook clears.
 */
#include "projectmanager/shell/selectiondialogs.h"

#include "platform/kitui/application.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/settingswindow.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/menuwindow.h"
#include "projectmanager/widgets/messages.h"

namespace pwb {

namespace {

const kit::Name kSelectList("selectWindowList");
const char *const kSelectBrowseKey = "selectBrowseWindow";


// The list of the dialog: its item "selectWindowList", or one inside a container of it.
simpleList *SelectionList(const kitui::ItemHost &host) {
    // A direct item wins over nested ones; after that the containers are searched depth first in
    // item order, and null means no list at any level.
    if (auto *l = simpleList::CastDown(host.FindItem(kSelectList)))
        return l;
    for (int i = 0; i < host.ItemCount(); ++i)
        if (auto *c = dynamic_cast<kitui::Container *>(host.ItemAt(i)))
            if (simpleList *l = SelectionList(*c))
                return l;
    return nullptr;
}

// The editor target remembered across the applies of one opening of the chooser.
kitui::TextItem *lastEditorTarget = nullptr;

} // namespace

std::string QuotedPath(std::string text) {
    // /opt/my ed/vi gets quotes around it, /usr/bin/vi stays as it is.
    if (text.find(' ') != std::string::npos)
        text = "\"" + text + "\"";
    return text;
}

// ---- selectWindow

void selectWindow::Open() {
    kitui::Dialog::Open();
    if (IsIconified())
        Uniconify();
}

bool selectWindow::Confirm() {
    simpleList *list = SelectionList(*this);
    // A missing list is refused just like a list whose selected row is negative.
    if (!list || list->GetSelectedRow() < 0) {
        GetShell().Display(1, 12, {});
        FocusEmptyField(list);
        return false;
    }
    // Without an apply function the selected row alone is enough.
    return applyFunction ? applyFunction(*this) : true;
}

void selectWindow::HandleOk() {
    if (Confirm())
        End(kitui::Answer::kOk);
}

void selectWindow::HandleApply() { (void)Confirm(); }

// ---- selectWindowList

void selectWindowList::ObserveSelect(int state) {
    auto *container = dynamic_cast<kitui::Container *>(Host());
    // simpleList's own handling runs only beside an item "Textitem"; elsewhere the call goes past
    // it to the plain list view.
    if (container && container->FindItem("Textitem"))
        simpleList::ObserveSelect(state);
    else
        kitui::ListView::ObserveSelect(state);
    // Selections made by the program, or without a pointer click, must not confirm the dialog.
    if (state != kitui::kSelectByUser || LastPointerClickCount() <= 0 || GetSelectedRow() < 0)
        return;
    if (LastPointerClickCount() > 1)
        if (auto *dialog = dynamic_cast<kitui::ConfirmDialog *>(DetermineDialog())) {
            // The dialog's own OK: its checks and apply function, closed when they accept.
            dialog->HandleOk();
        }
}

// ---- selectBrowseButton and selectBrowseWindow

void selectBrowseButton::Press() {
    selectWindow *w = selectWindow::CastDown(DetermineDialog());
    pwbfilechsr *chooser = general::GetFileChooser();
    chooser->OpenWith(
        kitui::FileChooser::kOpen, 1, 0, "Default",
        [](pwbfilechsr &, const kit::Path &path) {
            // The callback captures nothing and looks the application up when a path is chosen, so
            // it does not depend on the dialog that is ended below.
            pwbApplication *a = pwbApplication::Current();
            if (a && a->EditorClient())
                a->EditorClient()->EditFile(1, path, nullptr);
            return true;
        },
        "Edit a file", nullptr);
    if (w)
        w->End(kitui::Answer::kCancel);
}

selectBrowseWindow::~selectBrowseWindow() {
    kitui::Application *app = kitui::Application::Current();
    if (app && Handle())
        app->Prefs().SetRect(kSelectBrowseKey, GetRect(), ScreenRect().height);
}

void selectBrowseWindow::LoadInit(const kit::ResDict &layout) {
    // The request has to precede the base load, which reads the layout.
    RequestSubLoad<selectBrowseButton>(kit::Name("selectBrowseButton"));
    selectWindow::LoadInit(layout);
    kitui::Application *app = kitui::Application::Current();
    kitui::Rect r = GetRect();
    if (app && app->Prefs().GetRect(kSelectBrowseKey, r, ScreenRect().height))
        SetRect(StoredRectOnScreen(*this, r));
}

// ---- editorContainer and its browse button

void editorContainer::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    context.GetDialog().RequestSubLoad<selectWindowList>(kit::Name("Simple list"));
    context.GetDialog().RequestSubLoad<editorWindowBrowseButton>(kit::Name("Browse button"));
    listButtonContainer::LoadInit(entry, context);
}

void editorWindowBrowseButton::Press() {
    editorContainer *c = editorContainer::CastDown(ContainerOf(*this));
    kitui::TextItem *target = c ? c->EntryField() : nullptr;
    pwbfilechsr *chooser = general::GetFileChooser();
    chooser->client = target;
    // State 3 and the opened mark last while the chooser is up; EditorBrowseClosed sets state 2
    // again.
    if (settingsWindow *w = CurrentSettingsWindow()) {
        w->SetBrowseOpened(true);
        w->SetModalState(3);
    }
    chooser->OpenWith(kitui::FileChooser::kOpen, 1, 0, "Default", EditorPathChosen, "Browse", EditorBrowseClosed);
}

bool EditorPathChosen(pwbfilechsr &chooser, const kit::Path &path) {
    // The first apply moves the target out of the client; later applies find the client null and
    // write to the remembered field. Without a target no text is set.
    if (auto *target = static_cast<kitui::TextItem *>(chooser.client)) {
        lastEditorTarget = target;
        chooser.client = nullptr;
    }
    std::string text = path.ToString();
    if ((chooser.Options() & kitui::FileChooser::kChooseDirectory) && !text.ends_with("/"))
        text += "/";
    if (lastEditorTarget)
        lastEditorTarget->SetText(QuotedPath(text));
    return true;
}

void EditorBrowseClosed(pwbfilechsr &chooser) {
    // Forgetting the field here keeps the next opening from writing into the one used before.
    chooser.SetCloseHook(nullptr);
    lastEditorTarget = nullptr;
    if (settingsWindow *w = CurrentSettingsWindow()) {
        w->SetBrowseClosed(true);
        w->SetModalState(2);
    }
}

void RegisterSelectionKinds() {
    kitui::KindRegistry::Register<selectWindowList>("selectWindowList");
    kitui::KindRegistry::Register<selectBrowseButton>("selectBrowseButton");
    kitui::KindRegistry::Register<editorContainer>("editorContainer");
    kitui::KindRegistry::Register<editorWindowBrowseButton>("editorWindowBrowseButton");
}

} // namespace pwb
