/*
 * Shows the properties of the element selected in the project tree, on notebook pages made anew
 * for each element. PropertiesCommand creates the window once, clears it and hands it to the
 * selected element, which calls back through the propertiesTarget methods: CreatePages builds a
 * page set, then AddProperty puts each text into the item of its name. While the window is open,
 * its observer repeats this for each newly selected element; closing switches the observer off and
 * drops the pages. Pages must be cleared before an element fills the window, since both pages and
 * list rows are appended.
 */
#include "projectmanager/shell/propertiesdialog.h"

#include "platform/kitui/layout.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/templatedialogs.h"
#include "projectmanager/widgets/projectview.h"

namespace pwb {

// ---- editListView

void editListView::ObserveSelect(int state) {
    kitui::ListView::ObserveSelect(state);
    kitui::List *list = GetList();
    // Only the user's own second click counts; a selection made by the program or by a single
    // click opens nothing.
    if (state != kitui::kSelectByUser || LastPointerClickCount() != 2 || !list || !list->HasSelection())
        return;
    const kitui::Cell cell = list->GetSelectedCell();
    const std::string *text = cell.row >= 0 ? kitui::CellText(list->GetCellValue(cell.row, 0)) : nullptr;
    pwbApplication *a = pwbApplication::Current();
    if (text && a && a->EditorClient())
        a->EditorClient()->EditFile(1, kit::Path(*text), nullptr);
}

// ---- propertyObserver

void propertyObserver::SelectItem(const kitui::CellWord &value) {
    // The observer stays installed on the tree's list as long as the window exists, so this flag
    // is what keeps a closed window from being refilled.
    if (!active_)
        return;
    // A row that holds no project element leaves the pages of the element before it in place.
    projectElement *element = projectElement::CastDown(kitui::CellPointer<htreeItem>(value));
    if (!element)
        return;
    // Old pages left here would take the new values, because FindPageItem returns the match on the
    // earliest page.
    window_.ClearPages();
    element->SetPropertiesTitle(window_);
}

// ---- propertyWindow

propertyWindow::propertyWindow(const kit::ResDict &resources, kitui::ListView *projectView) : view_(projectView) {
    Load(kitui::FindLayout(resources, "PropertyWindow"), "PropertyWindow");
    dependencyPageLayout_ = resources.FindDict("DependencyPropertyPage");
    projectDependenciesPageLayout_ = resources.FindDict("ProjectDependenciesPropertyPage");
    projectPageLayout_ = resources.FindDict("ProjectPropertyPage");
    projectElementPageLayout_ = resources.FindDict("ProjectElementPropertyPage");
    if (pwbApplication *a = pwbApplication::Current())
        if (a->Main())
            SetLeader(a->Main());
    observer_ = std::make_unique<propertyObserver>(projectView, *this);
    // The observer starts inactive; Open switches it on.
    if (view_ && view_->GetList())
        view_->GetList()->InstallObserver(observer_.get());
}

propertyWindow::~propertyWindow() {
    ClearPages();
    // The list holds a plain pointer to the observer, which dies with this window, so the project
    // view must still exist at this point.
    if (view_ && view_->GetList() && observer_)
        view_->GetList()->UninstallObserver(observer_.get());
}

void propertyWindow::LoadInit(const kit::ResDict &layout) {
    kitui::Dialog::LoadInit(layout);
    notebook_ = dynamic_cast<kitui::Notebook *>(FindItem("Notebook"));
    if (kitui::Item *ok = FindItem("OkButton")) {
        ok->observer = [this](kitui::Item &) { Close(); };
        SetConfirmItem(ok);
    }
}

void propertyWindow::Open() {
    observer_->SetActive(true);
    if (IsIconified())
        Uniconify();
    kitui::Dialog::Open();
}

void propertyWindow::OnClosed() {
    observer_->SetActive(false);
    ClearPages();
}

void propertyWindow::ClearPages() {
    if (!notebook_)
        return;
    // Going from the last page to the first keeps the remaining indexes valid while pages are
    // removed.
    for (int i = notebook_->PageCount() - 1; i >= 0; --i)
        notebook_->RemovePage(i);
}

void propertyWindow::CreatePages(int set) {
    if (!notebook_)
        return;
    std::vector<std::pair<const kit::ResDict *, const char *>> layouts;
    switch (set) {
    case 1:
        layouts = {{projectPageLayout_, "ProjectPropertyPage"},
                   {projectDependenciesPageLayout_, "ProjectDependenciesPropertyPage"}};
        break;
    case 2:
        layouts = {{dependencyPageLayout_, "DependencyPropertyPage"}};
        break;
    case 3:
        layouts = {{projectElementPageLayout_, "ProjectElementPropertyPage"},
                   {projectDependenciesPageLayout_, "ProjectDependenciesPropertyPage"}};
        break;
    default:
        return;
    }
    // Pages appear in the order of the list, so set 1 shows the project page first and the
    // dependencies second. A layout the resources lack is passed over, and an unknown set returns
    // above without making pages.
    for (const auto &[layout, name] : layouts) {
        if (!layout)
            continue;
        auto page = std::make_unique<kitui::NotebookPage>();
        if (const std::string *title = layout->FindString("Title"))
            page->SetTitle(*title);
        kitui::NotebookPage *added = notebook_->AppendPage(std::move(page));
        kitui::LoadContext context(*this, name);
        added->LoadInit(*layout, context);
        // Later pages take the bounds of the first one; for the first page itself this changes
        // nothing.
        added->SetBounds(notebook_->PageAt(0)->Bounds());
    }
    if (notebook_->PageCount() > 0)
        notebook_->SelectPage(0);
}

kitui::Item *propertyWindow::FindPageItem(kit::Name tag) const {
    if (!notebook_)
        return nullptr;
    for (int i = 0; i < notebook_->PageCount(); ++i)
        if (kitui::Item *item = notebook_->PageAt(i)->FindItem(tag))
            return item;
    return nullptr;
}

void propertyWindow::AddProperty(kit::Name name, const std::string &text) {
    kitui::Item *item = FindPageItem(name);
    // A property without an item on the current pages is dropped silently, so an element can offer
    // more than a layout shows.
    if (!item)
        return;
    if (auto *list = editListView::CastDown(item)) {
        if (!list->GetList())
            list->SetList(std::make_unique<kitui::List>(0, 1));
        kitui::List *rows = list->GetList();
        // The row count before the insertion is the index of the new last row: with 3 rows
        // present, the text goes into row 3. Repeated calls with one name therefore add up in a
        // list, while a label or plain item keeps just the last text.
        const int row = rows->RowCount();
        rows->InsertRowColumn(row, kitui::Orientation::kRows);
        rows->SetCellValue(row, 0, text);
    } else if (auto *label = pathLabel::CastDown(item)) {
        label->SetPath(text);
    } else {
        item->SetTitle(text);
    }
}

// ---- the "Properties" command

bool pwbDialogs::PropertiesCommand() {
    pwbshellWindow *main = application_.Main();
    projectView *view = main ? main->ProjectView() : nullptr;
    if (!propertyWindow_) {
        propertyWindow_ = std::make_unique<propertyWindow>(application_.Kit().Resources(), view);
        propertyWindow_->SetTag(kit::Name("Properties dialog"));
    }
    // An open window already follows the selection, so it is raised without being filled again.
    if (propertyWindow_->IsOpen()) {
        propertyWindow_->Raise();
        return true;
    }
    projectElement *element = application_.SelectedElement();
    if (!element)
        return false;
    propertyWindow_->ClearPages();
    element->SetPropertiesTitle(*propertyWindow_);
    return true;
}

void RegisterPropertyKinds() {
    kitui::KindRegistry::Register<editListView>("editListView");
}

} // namespace pwb
