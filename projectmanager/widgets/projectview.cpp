/*
 * Keeps the tree view in step with a project and with the projects it references. SetModel records
 * the shown project, which the selection, collapse and move methods then work on. Model changes
 * arrive through ObserveInsert and ObserveRemove, which adjust position or selection around the
 * base class's own handling. A drag goes through CanDrop and then Drop, which refuses a move that
 * would put the same path twice under one parent. Images are loaded once per look into a fixed
 * array, and GetItemImage picks an index from it.
 */
#include "projectmanager/widgets/projectview.h"

#include "platform/kitui/application.h"
#include "platform/kitui/window.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <algorithm>

namespace pwb {

using kitui::Cell;
using kitui::Orientation;

namespace {

// The values index both images_ and kImageNames, so the three must keep one order. From
// kExecutable on, each image for a missing file directly follows its plain one, which lets
// GetItemImage add 1: kSource is 6 and kNeSource is 7.
enum ImageIndex {
    kProject,
    kProjectReference,
    kExecutable,
    kNeExecutable,
    kLibrary,
    kNeLibrary,
    kSource,
    kNeSource,
    kHeader,
    kNeHeader,
    kDependency,
    kNeDependency,
    kGeneric,
    kNeGeneric,
};

} // namespace

const char *const projectView::kImageNames[14] = {
    "projectImage", "projectReferenceImage", "executableImage", "neExecutableImage", "libraryImage",
    "neLibraryImage", "sourceImage", "neSourceImage", "headerImage", "neHeaderImage",
    "dependencyImage", "neDependencyImage", "genericImage", "neGenericImage"};

projectView::projectView() { LoadImages(); }

projectView::~projectView() {
    // The projects may outlive the view: none of them may call back into it.
    if (project *shown = shownProject) {
        // The projects are gathered before the first one is detached, so the tag list is not being
        // walked while views are changed.
        std::vector<project *> all;
        for (kit::Name tag : shown->GetProjectTagList())
            if (project *p = shown->FindProject(tag))
                all.push_back(p);
        // Each project drops this view, but its main view is cleared only when it is this one; a
        // project shown by another view keeps that.
        for (project *p : all) {
            p->DetachView(this);
            if (p->GetView() == this)
                p->SetView(nullptr);
        }
    }
    shownProject = nullptr;
}

// Without an application or a "Windows" dictionary all the slots become empty, and ImageAt then
// answers null. Each slot is assigned on every run, so a second load leaves no image of the first
// behind.
void projectView::LoadImages() {
    kitui::Application *app = kitui::Application::Current();
    // The look is always "Windows" here.
    const kit::ResDict *looks = app ? app->Resources().FindDict("Windows") : nullptr;
    for (int i = 0; i < 14; ++i)
        images_[i] = looks ? kitui::Image::Find(*looks, kImageNames[i]) : std::nullopt;
}

// The index is not checked and must be within 0 to 13. The pointer leads into images_, so the next
// LoadImages changes or ends what it points to.
const kitui::Image *projectView::ImageAt(int index) const {
    return images_[index] ? &*images_[index] : nullptr;
}

void projectView::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    // Cleared before the base class loads, so Model() does not answer an earlier project in the
    // meantime.
    shownProject = nullptr;
    dragTree::LoadInit(entry, context);
    LoadImages();
}

void projectView::SetModel(htreeModel *model) {
    // Set before the base call, so that Model() already answers the new project while dragTree
    // takes the model over. A model that is not a project is still passed on, but leaves
    // shownProject null.
    shownProject = dynamic_cast<project *>(model);
    dragTree::SetModel(model);
}

projectElement *projectView::GetSelectedElement() {
    // Without a list the row is -1, the same as no selection, and the answer is null.
    int row = GetList() ? GetList()->GetSelectedCell().row : -1;
    if (row < 0 || !TreeList())
        return nullptr;
    return projectElement::CastDown(TreeList()->GetItem(row));
}

project *projectView::GetSelectedProject() {
    projectElement *e = GetSelectedElement();
    return e ? e->Project() : nullptr;
}

void projectView::EnsureSelection() {
    kitui::List *list = GetList();
    // An existing selection is left alone; otherwise the top row is chosen, if there is one.
    if (list && !list->HasSelection() && list->RowCount() > 0)
        list->SelectCell({0, 0});
}

void projectView::ObserveRemove(htreeItem *item) {
    kitui::List *list = GetList();
    // The row and its selection are read before the base call, since the item can no longer be
    // found in the list afterwards.
    int row = item && list ? FindItemRow(item) : -1;
    bool selected = row >= 0 && list->IsSelected({row, 0});
    dragTree::ObserveRemove(item);
    if (!selected || list->HasSelection() || list->RowCount() == 0)
        return;
    // The old row number now belongs to whatever followed the removed rows. Removing the last of
    // five rows (row 4) leaves four, so min(4, 3) selects row 3, the one before.
    Cell next{std::min(row, list->RowCount() - 1), 0};
    SetFocusCell(next);
    list->SelectCell(next);
}

void projectView::MoveElementRows(projectElement *element, projectElement *target) {
    htreeList *list = TreeList();
    if (!list)
        return;
    int from = FindItemRow(element), to = FindItemRow(target);
    // Row 0 can neither be moved nor be a target, and an item without a row ends the move here as
    // well.
    if (from <= 0 || to <= 0)
        return;
    // Finds the last visible row of the element by going to the last child as long as the item is
    // expanded. With the element on row 3, children on 4 and 5, and an open child of the latter on
    // 6, the walk ends at row 6 and four rows move.
    htreeItem *last = element;
    while (last->GetFirstChild() && IsExpanded(last, nullptr))
        last = GetModel() ? GetModel()->GetLastSibling(last->GetFirstChild()) : last->GetFirstChild();
    int lastRow = list->FindRow(last, from);
    // When the search from the element's row finds nothing, only the element's own row moves.
    if (lastRow < from)
        lastRow = from;
    list->MoveRange(from, to, lastRow - from + 1, Orientation::kRows);
    InvalidateView();
    // Moving a dependency does not mark the project as modified; moving any other kind of element
    // does.
    if (element->GetObjectType() != kDependencyObject && shownProject)
        shownProject->SetModified(0);
}

void projectView::CollapseItem(htreeItem *item) {
    if (!item || !IsExpanded(item, nullptr))
        return;
    // The label is taken before collapsing, because the selected row may be among those that
    // vanish. Updates are held until the selection is back, and the former mode is restored rather
    // than a fixed one, so a caller that already holds updates keeps them held.
    std::optional<std::string> label = SelectedLabel();
    int mode = UpdateMode();
    SetUpdateMode(kUpdateHeld);
    Collapse(item);
    RestoreSelection(label);
    SetUpdateMode(mode);
    InvalidateView();
}

void projectView::ShowFirstLevel() {
    if (!shownProject)
        return;
    // Collapses the root of every listed project that can be found, the referenced ones included.
    // CollapseItem itself passes over null and already collapsed roots.
    for (kit::Name tag : shownProject->GetProjectTagList())
        if (project *p = shownProject->FindProject(tag))
            CollapseItem(p->GetRoot());
}

const kitui::Image *projectView::GetItemImage(htreeItem *item) {
    projectElement *e = projectElement::CastDown(item);
    if (!e)
        return item ? dragTree::GetItemImage(item) : nullptr;
    // Roots, references and containers are settled by type alone; only the remaining elements are
    // judged by file status and extension.
    switch (e->GetObjectType()) {
    case kRootObject: return ImageAt(kProject);
    case kReferenceObject: return ImageAt(kProjectReference);
    case kContainerObject: return dragTree::GetItemImage(item);
    default: break;
    }
    // The mark "NE- " in the status text is what selects the missing-file variant.
    bool missing = e->GetFileStatusString(std::string()).find("NE- ") != std::string::npos;
    std::string tagText = e->GetTag().Text();
    std::string extension = projectElement::GetNameExtension(&tagText).value_or(std::string());
    project *p = e->Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    // Stands when there is no toolset or when no extension list matches.
    int found = kDependency;
    if (ts) {
        kit::Name tag = p->Tag();
        // Libraries: the list named after the library action, and the list the toolset's library
        // action itself names (the shipped configuration calls it "LIBRARY_FILENAME_EXTENSIONS").
        std::optional<ExtensionList> libraries =
            ts->GetProjectExtensionsOfMacro(kit::Name("CREATE_LIBRARY_FILENAME_EXTENSIONS"), tag);
        if (kit::Name own = ts->GetActionExtensionMacro(kit::Name("Create library")); own)
            if (std::optional<ExtensionList> more = ts->GetProjectExtensionsOfMacro(own, tag)) {
                // The toolset's own list may exist where the fixed macro has none, so the list is
                // created before appending.
                if (!libraries)
                    libraries.emplace();
                libraries->insert(libraries->end(), more->begin(), more->end());
            }
        ExtensionList executables = ts->GetObjectTypeFilenameExtensions("module", tag);
        ExtensionList sources = ts->GetObjectTypeFilenameExtensions("source", tag);
        std::optional<ExtensionList> headers =
            ts->GetProjectExtensionsOfMacro(kit::Name("HEADER_FILE_FILENAME_EXTENSIONS"), tag);
        // The order decides when an extension is in several lists: library first, then executable,
        // source and header. A list that does not exist is passed as null.
        if (project::IsInStringList(extension, libraries ? &*libraries : nullptr))
            found = kLibrary;
        else if (project::IsInStringList(extension, &executables))
            found = kExecutable;
        else if (project::IsInStringList(extension, &sources))
            found = kSource;
        else if (project::IsInStringList(extension, headers ? &*headers : nullptr))
            found = kHeader;
    }
    // A missing source file gives 6 + 1 = 7, "neSourceImage".
    return ImageAt(found + (missing ? 1 : 0));
}

void projectView::ObserveInsert(htreeItem *parent, htreeItem *previous, htreeItem *item) {
    // An item with neither parent nor predecessor is the root of a tree. If its project is
    // referenced by another, the root is placed after the last project that one references, or
    // after the referencing project's own root when it lists none, instead of being passed on
    // without a predecessor.
    if (item && !parent && !previous) {
        projectElement *e = projectElement::CastDown(item);
        project *p = e ? e->Project() : nullptr;
        if (project *referencing = p ? p->Parent() : nullptr) {
            std::vector<kit::Name> tags;
            referencing->AddReferencedProjectTags(tags);
            if (tags.empty()) {
                previous = referencing->GetRoot();
            } else if (project *last = referencing->FindProject(tags.back())) {
                previous = last->GetRoot();
            }
        }
    }
    dragTree::ObserveInsert(parent, previous, item);
}

int projectView::CanDrop(htreeItem *draggedItem, htreeItem *target) {
    projectElement *dragged = projectElement::CastDown(draggedItem);
    projectElement *onto = projectElement::CastDown(target);
    if (!dragged || !onto)
        return dragTree::CanDrop(draggedItem, target);
    // A reference may be dropped on a sibling, to change the order, or on its own parent; it
    // cannot move to another parent.
    if (dragged->GetObjectType() == kReferenceObject) {
        if (GetIndent(dragged) == GetIndent(onto) && dragged->GetParent() == onto->GetParent())
            return 1;
        return onto == dragged->GetParent() ? 1 : 0;
    }
    // Something other than a reference may be dropped on a reference only at the same depth.
    if (onto->GetObjectType() == kReferenceObject)
        return GetIndent(dragged) == GetIndent(onto) ? 1 : 0;
    return dragTree::CanDrop(draggedItem, target);
}

void projectView::Drop(htreeItem *draggedItem, htreeItem *target) {
    projectElement *dragged = projectElement::CastDown(draggedItem);
    projectElement *onto = projectElement::CastDown(target);
    if (!dragged || !onto) {
        dragTree::Drop(draggedItem, target);
        return;
    }
    bool refuse = false;
    const kit::Path *path = dragged->GetPath();
    int draggedDepth = GetIndent(dragged), targetDepth = GetIndent(onto);
    // At equal depth under different parents, the children of the target's parent are searched for
    // the same path. When the target is less deep, its own children are searched, except when it
    // is already the parent, where the search would find the dragged element itself. An element
    // without a path is not refused.
    if (draggedDepth == targetDepth && dragged->GetParent() != onto->GetParent()) {
        projectElement *parent = onto->Parent();
        refuse = parent && path && parent->FindChild(*path);
    } else if (draggedDepth != targetDepth && targetDepth < draggedDepth) {
        refuse = onto != dragged->GetParent() && path && onto->FindChild(*path);
    }
    if (!refuse) {
        dragTree::Drop(dragged, onto);
        // Tags are updated only after the base class has moved the element; references are left
        // out.
        if (dragged->GetObjectType() != kReferenceObject)
            dragged->UpdateTags();
        if (project *p = onto->Project())
            p->SetModified(0);
        return;
    }
    if (kitui::Window *window = DetermineWindow())
        window->Beep();
    else
        wsys::Beep();
    // The drag has already ended its pointer grab and put the cursor back.
    GetShell().Display(3, 44, {dragged->GetName()});
}

void projectView::ButtonDown(const kitui::PointerEvent &event) {
    if (event.button == 1 && GetList() && event.at.x >= 0 && event.at.y >= 0 && event.at.x < ViewWidth() &&
        event.at.y < ViewHeight()) {
        // The pressed row is selected before the base class sees the press, so dragTree starts
        // with the selection already on it. Column 0 is used whatever column was hit, and points
        // outside the view select nothing.
        Cell c = MapPointToCell(event.at);
        if (!c.IsNone())
            GetList()->SelectCell({c.row, 0});
    }
    dragTree::ButtonDown(event);
}

} // namespace pwb
