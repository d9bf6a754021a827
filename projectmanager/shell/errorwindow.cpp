/*
 * Shows the errors and warnings of commands as a tree: a root, a node for the command line, groups
 * below it and the messages as leaves. OpenErrorBrowserCommand unpacks a command's result for
 * ShowErrorWindow, which has it parsed, makes the one window when needed and adds the record. The
 * record itself is not kept: clearing, saving and opening a file work from what the nodes hold.
 * Two observers on the tree's list react to selection, one enabling "Clear selected", the other
 * sending double-clicked messages to the editor. The layout must be loaded before the tree exists,
 * and the root inserted before records are added.
 */
#include "projectmanager/shell/errorwindow.h"

#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/errorhandover.h"
#include "projectmanager/shell/errortexts.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"
#include "support/base/replacefile.h"

#include <any>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace pwb {

namespace {

const kit::Name kTree("Tree");
const kit::Name kStatusBar("Status Bar");
const kit::Name kClearSelected("Clear selected");
constexpr const char *kRootText = "Commands run"; // the rows below it are the commands, each with its messages
constexpr int kCannotWrite = 132; // "The file % cannot be written: %."

// The application's one error window.
std::unique_ptr<myErrorWindow> theErrorWindow;

} // namespace

// ---- htreeError

void htreeError::CreateRegistered() { kitui::KindRegistry::Register<htreeError>("htreeError"); }

void htreeError::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    htree::LoadInit(entry, context);
    const kit::ResDict *resources = kitui::ApplicationResources();
    const kit::ResDict *images = resources ? resources->FindDict("Error images") : nullptr;
    // Without the image resources the three images stay unset, and GetItemImage then gives null
    // for the nodes that would use them.
    if (!images)
        return;
    commandLineImage_ = kitui::Image::Find(*images, "command line image");
    errorImage_ = kitui::Image::Find(*images, "error image");
    warningImage_ = kitui::Image::Find(*images, "warning image");
}

const kitui::Image *htreeError::GetItemImage(htreeItem *item) {
    if (htreeErrorItem *e = htreeErrorItem::CastDown(item)) {
        const std::optional<kitui::Image> *image = e->imageKind == htreeErrorItem::kCommandLine
                                                       ? &commandLineImage_
                                                   : e->imageKind == htreeErrorItem::kError   ? &errorImage_
                                                   : e->imageKind == htreeErrorItem::kWarning ? &warningImage_
                                                                                              : nullptr;
        // A command or message node whose image was not found gets none at all; groups and plain
        // items go on to the base class's choice.
        if (image)
            return *image ? &**image : nullptr;
    }
    return htree::GetItemImage(item);
}

// ---- errorWindow

const menuWindow::TipPair errorWindow::kHelpTexts[7] = {
    {"Write to file", "Save on a file the error messages"},
    {"Clear selected", "Cancel selected message"},
    {"Clear all", "Cancel all error messages"},
    {"Close error window", "Close error window"},
    {"Expand all", "Expand all elements"},
    {"Collapse all", "Collapse all elements"},
    {"help pwb", "Display help on selected error"},
};

errorWindow::~errorWindow() {
    // The observer goes before the window it tells; the tree goes with the items.
    if (tree_ && observer_) {
        // The list took ownership when the observer was installed and gives it up here, which
        // leaves the deletion to this destructor.
        tree_->GetList()->UninstallObserver(observer_);
        delete observer_;
    }
}

void errorWindow::LoadInit(const kit::ResDict &layout) {
    htreeError::CreateRegistered();
    // The tree is registered before the base class loads the layout, since the item named "Tree"
    // is looked up right after that. A tree registered earlier under the same name is kept.
    if (!subLoads_.count(kTree)) {
        auto tree = std::make_unique<htreeError>();
        tree->GetList()->SetSelectMethod(kitui::kSelectSeveral);
        RegisterSubLoad(kTree, std::move(tree));
    }
    menuWindow::LoadInit(layout);
    tree_ = htreeError::CastDown(FindItem(kTree));
    SetRememberMaximized(false);
    SetUpCommands();
    // The message bar's state was restored before the tree was known.
    RelayoutTree(IsMessageBarShown() ? 1 : 2);
}

void errorWindow::SetUpCommands() {
    Space().AddFunctions({
        {kit::Name("Write to file"), [this](kitui::Attributes &) { return WriteToFileCommand(*this); }},
        {kClearSelected, [this](kitui::Attributes &) { return ClearSelectedCommand(*this); }},
        {kit::Name("Clear all"), [this](kitui::Attributes &) { return ClearAllCommand(*this); }},
        {kit::Name("Close error window"), [this](kitui::Attributes &) { return Close(), true; }},
    });
    // The index is kept because later changes address the states through it. The command starts
    // disabled, as nothing is selected yet.
    statesIndex_ = Space().AddStates({{kClearSelected, false}});
    SetMenuTips(kHelpTexts, static_cast<int>(std::size(kHelpTexts)));
    if (tree_ && !observer_) {
        // The plain pointer is taken before the move empties the unique_ptr; the destructor needs
        // it. The test of observer_ above keeps a second call from installing another one.
        auto observer = std::make_unique<errorWindowBaseObserver>(this);
        observer_ = observer.get();
        tree_->GetList()->InstallObserver(std::move(observer));
    }
    UpdateCommandStates();
}

void errorWindow::Open() { menuWindow::Open(); }

void errorWindow::ShowMessageBar() {
    menuWindow::ShowMessageBar();
    RelayoutTree(1);
}

void errorWindow::HideMessageBar() {
    menuWindow::HideMessageBar();
    RelayoutTree(2);
}

// With 1 the tree's lower end is attached to the top of the status bar; with any other value, or
// when the bar is not among the window's items, it is attached to no object's bottom edge.
void errorWindow::RelayoutTree(int how) {
    int tree = tree_ ? IndexOf(tree_) : -1;
    kitui::Item *bar = FindItem(kStatusBar);
    // The message bar can be shown or hidden during loading, before tree_ is set; the call then
    // does nothing and LoadInit makes up for it at its end.
    if (tree < 0)
        return;
    try {
        kitui::SpringDomain domain = Solution().Edit();
        if (how == 1 && bar && IndexOf(bar) >= 0)
            domain.Attach(tree, 4, IndexOf(bar), kitui::kEdgeTop);
        else
            domain.Attach(tree, 4, kitui::kNoObject, kitui::kEdgeBottom);
        SetSolution(domain.Compile());
    } catch (const kit::Exception &) {
        // A layout without room for the change keeps the one it has.
    }
}

void errorWindow::SetClearSelectedEnabled(bool enabled) {
    if (statesIndex_ >= 0)
        Space().ChangeStates(statesIndex_,
                             [&](kitui::CommandStates &states) { states[kClearSelected] = enabled; });
}

bool errorWindow::IsClearSelectedEnabled() const {
    const bool *state = kitui::FindCommandState(this, kClearSelected);
    return state && *state;
}

void errorWindowBaseObserver::ObserveSelect(kitui::List &list, int state) {
    // Reports of other kinds or from another list are ignored, so the command's state follows this
    // window's tree alone.
    if (state != kitui::kSelectChanged || !window_->Tree() || window_->Tree()->GetList() != &list)
        return;
    window_->SetClearSelectedEnabled(list.HasSelection());
}

// ---- The tree's content

void AddToErrorTree(const toolOutputErrors &record, htreeError &tree) {
    // Without a root there is nowhere to hang the record; ShowErrorWindow inserts one when it
    // makes the window.
    htreeItem *root = tree.GetRoot();
    if (!root)
        return;
    for (htreeItem *c = root->GetFirstChild(); c; c = c->GetNextSibling())
        if (IsNodeOfCommand(c->GetData(), record.commandLine)) {
            // A command run again replaces its old node. The loop must stop here, because c has
            // left the tree and its sibling link can no longer be followed.
            tree.RemoveItem(c);
            break;
        }
    htreeObserver *observer = tree.GetObserver();
    // Holding the observer spares a view update for each insertion; ResumeAndRefresh below catches
    // up once for them all.
    if (observer)
        observer->Hold();
    auto *command = new htreeErrorItem;
    command->SetNodeType(htreeItem::kBranchNode);
    command->imageKind = htreeErrorItem::kCommandLine;
    command->SetData(CommandNodeText(record));
    tree.InsertItem(root, InsertPosition::Last(), command);
    htreeErrorItem *groups[3] = {nullptr, nullptr, nullptr};
    for (const errorItem &item : record.Items()) {
        // The type is used as an index into groups just below, so anything but an error or a
        // warning has to be skipped first. A further type to be shown needs a slot within the
        // three.
        if (item.type != errorItem::kError && item.type != errorItem::kWarning)
            continue;
        // A reference to the slot, so that the group made for the first message of a type is found
        // again by the later ones. A type without messages gets no group.
        htreeErrorItem *&group = groups[item.type];
        if (!group) {
            group = new htreeErrorItem;
            group->SetNodeType(htreeItem::kBranchNode);
            group->imageKind = htreeErrorItem::kGroup;
            group->SetData(item.type == errorItem::kError ? "Errors" : "Warnings");
            tree.InsertItem(command, InsertPosition::First(), group);
        }
        auto *message = new htreeErrorItem;
        message->SetNodeType(htreeItem::kLeafNode);
        message->imageKind =
            item.type == errorItem::kError ? htreeErrorItem::kError : htreeErrorItem::kWarning;
        message->SetData(MessageNodeText(item));
        // The message keeps its own copy of the directory, as a double click needs it to resolve a
        // relative file name long after the record is gone.
        message->baseDirectory = record.baseDirectory;
        // Inserting at the front reverses the order: the items error a, warning b, error c give
        // the group "Warnings" above "Errors", and c above a.
        tree.InsertItem(group, InsertPosition::First(), message);
    }
    if (observer)
        observer->ResumeAndRefresh();
    // The tree is opened from the top down, after the observer has resumed, so that the new
    // command's messages are in view.
    tree.Collapse(root);
    tree.Expand(root);
    tree.Expand(command);
    for (htreeErrorItem *group : groups)
        if (group)
            tree.Expand(group);
}

void ClearErrorTree(errorWindow &window) {
    htreeError *tree = window.Tree();
    htreeItem *root = tree ? tree->GetRoot() : nullptr;
    if (!root)
        return;
    // Removal makes the next command the first child, so the loop asks for the first one again
    // until none is left. The root stays for later records.
    while (htreeItem *command = root->GetFirstChild())
        tree->RemoveItem(command);
    tree->InvalidateView();
}

int WriteErrorFile(errorWindow &window, const kit::Path &path) {
    const std::string name = path.ToString();
    // A file the user made read-only is left as it is, as a plain write would leave it.
    if (::access(name.c_str(), F_OK) == 0 && ::access(name.c_str(), W_OK) != 0) {
        // The first access call succeeded and the second failed, so errno holds the reason why the
        // existing file cannot be written.
        GetShell().Display(1, kCannotWrite, {name, std::strerror(errno)});
        return 0;
    }
    std::string text = "Error file: \n";
    htreeItem *root = window.Tree() ? window.Tree()->GetRoot() : nullptr;
    for (htreeItem *command = root ? root->GetFirstChild() : nullptr; command;
         command = command->GetNextSibling()) {
        // Commands are indented by one tab and messages by two. The group headings are left out,
        // since a message's text already begins with " Error" or " Warning".
        text += "\t" + command->GetData() + "\n";
        for (htreeItem *group = command->GetFirstChild(); group; group = group->GetNextSibling())
            for (htreeItem *message = group->GetFirstChild(); message; message = message->GetNextSibling())
                text += "\t\t" + message->GetData() + "\n";
    }
    // Written beside the old file and renamed over it once whole: a failed write leaves it as it was.
    switch (ReplaceFileContents(name, text)) {
    case ReplaceOutcome::kReplaced:
        return 1;
    case ReplaceOutcome::kNotOpened:
        GetShell().Display(1, kCannotWrite, {name, std::strerror(errno)});
        return 0;
    case ReplaceOutcome::kNotWritten:
    case ReplaceOutcome::kNotPutInPlace:
        break;
    }
    GetShell().Display(1, kCannotWrite, {name, std::strerror(errno)});
    std::fputs("Problems in writing the file\n", stderr);
    return 1;
}

bool WriteToFileCommand(errorWindow &window) {
    pwbfilechsr *chooser = general::GetFileChooser();
    // The callback captures nothing and gets its window back through client, so client must be set
    // before the chooser opens and must point to an errorWindow, as the cast relies on it.
    chooser->client = &window;
    chooser->OpenWith(
        kitui::FileChooser::kSave, 1, kitui::FileChooser::kAskReplace, "Default",
        [](pwbfilechsr &c, const kit::Path &path) {
            return WriteErrorFile(*static_cast<errorWindow *>(c.client), path) != 0;
        },
        "Write to file", nullptr);
    return true;
}

bool ClearSelectedCommand(errorWindow &window) {
    htreeError *tree = window.Tree();
    htreeList *list = tree ? tree->TreeList() : nullptr;
    if (!list)
        return true;
    kitui::Cell cell = list->GetSelectedCell();
    htreeItem *item = cell.IsNone() ? nullptr : list->GetItem(cell.row);
    if (!item)
        return true;
    htreeItem *parent = item->GetParent();
    // The root is the item without a parent. It must stay, because new records are added below it,
    // so the command only beeps.
    if (!parent) {
        window.Beep();
        return true;
    }
    // A first child has no previous sibling whose rows could be rebuilt, so plain removal is
    // enough.
    if (parent->GetFirstChild() == item) {
        tree->RemoveItem(item);
        return true;
    }
    // The rows of the previous sibling are rebuilt around the removal, its expansion kept.
    htreeItem *previous = parent->GetFirstChild();
    // The walk ends because item is a child of parent and not the first one.
    while (previous->GetNextSibling() != item)
        previous = previous->GetNextSibling();
    auto toggle = [&] {
        tree->IsExpanded(previous, nullptr) ? tree->Collapse(previous) : tree->Expand(previous);
    };
    // Toggling twice restores the sibling: an expanded one is collapsed, the item is removed, and
    // it is expanded again; a collapsed one goes the other way round.
    toggle();
    tree->RemoveItem(item);
    toggle();
    return true;
}

bool ClearAllCommand(errorWindow &window) {
    ClearErrorTree(window);
    return true;
}

// ---- The application's error window

void myErrorWindow::LoadInit(const kit::ResDict &layout) {
    // The base class has to load first, as Tree() gives nothing before that. The observer added
    // here works beside the one for "Clear selected" and belongs to the list.
    errorWindow::LoadInit(layout);
    if (htreeError *tree = Tree())
        tree->GetList()->InstallObserver(std::make_unique<errorWindowObserver>(tree, application_));
}

void myErrorWindow::Open() {
    errorWindow::Open();
    GetShell().PostStateChange(kOpened);
}

void myErrorWindow::OnClosed() {
    // Closing empties the tree but keeps the window object, so the next wanted record opens the
    // same window with that command alone.
    ClearErrorTree(*this);
    GetShell().PostStateChange(kClosed);
}

void errorWindowObserver::ObserveSelect(kitui::List &list, int state) {
    // Only a selection made by the user with more than one click counts, so a single click just
    // selects and changes made by the program open nothing.
    if (!view_ || view_->GetList() != &list || state != kitui::kSelectByUser ||
        view_->LastPointerClickCount() <= 1)
        return;
    htreeList *rows = view_->TreeList();
    for (kitui::Cell cell : list.SelectedCells()) {
        htreeItem *item = rows->GetItem(cell.row);
        if (!item)
            continue;
        std::string text = item->GetData();
        htreeErrorItem *e = htreeErrorItem::CastDown(item);
        // The target is read from the row's text. Message nodes carry a base directory; for other
        // rows an empty one is passed.
        std::optional<errorRowTarget> target = TargetOfErrorRow(
            text, e && e->baseDirectory ? *e->baseDirectory : std::string(), application_.HasMainProject());
        if (!target)
            return;
        if (theEditorClient)
            theEditorClient->EditFile(2, target->file, target->line ? target->line->c_str() : nullptr);
    }
}

// Null until the first record has been shown, and again after DeleteErrorWindow.
myErrorWindow *ErrorWindow() { return theErrorWindow.get(); }
htreeError *ErrorTree() { return theErrorWindow ? theErrorWindow->Tree() : nullptr; }
void DeleteErrorWindow() { theErrorWindow.reset(); }

bool ShowErrorWindow(shellApplication &application, const toolset &ts, kit::Name actionTag, int toolIndex,
                     const std::string &commandLine, const std::vector<std::string> &lines,
                     const std::string &baseDirectory) {
    std::optional<toolOutputErrors> record =
        ParseCommandOutput(ts, actionTag, toolIndex, commandLine, lines, baseDirectory);
    // Tested before the window is made, so a command with nothing to show neither creates nor
    // raises it.
    if (!record || !ErrorWindowWanted(*record, application.ShowErrorWindowPreference()))
        return false;
    if (!theErrorWindow) {
        kitui::Application *app = kitui::Application::Current();
        if (!app)
            return false;
        auto window = std::make_unique<myErrorWindow>(application);
        window->Load(kitui::FindLayout(app->Resources(), "Error window"), "Error window");
        if (htreeError *tree = window->Tree()) {
            // The root is inserted once, while the window is being made; AddToErrorTree ignores a
            // tree without it.
            auto *root = new htreeItem;
            root->SetNodeType(htreeItem::kRootNode);
            root->SetData(kRootText);
            tree->InsertItem(nullptr, InsertPosition::Root(), root);
        }
        window->SetLeader(application.MainWindow());
        // Kept only now, so that a failed load leaves no half-made window for the next call to
        // use.
        theErrorWindow = std::move(window);
    }
    if (htreeError *tree = theErrorWindow->Tree())
        AddToErrorTree(*record, *tree);
    // An open window stays where the user put it (iconified, behind others) unless it is to be raised.
    if (!theErrorWindow->IsOpen())
        theErrorWindow->Open();
    if (application.AutomaticRaising()) {
        // An iconified window is restored before it is raised.
        if (theErrorWindow->IsIconified())
            theErrorWindow->Uniconify();
        theErrorWindow->Raise();
    }
    return true;
}

int OpenErrorBrowserCommand(shellApplication &application, const commandAttributes &attributes,
                            kit::Name actionTag) {
    const toolset *ts = GetShell().ActiveToolset();
    try {
        // The cast needs the exact type stored: an index put in as a long would throw. A missing
        // or mistyped attribute is caught below, and the command then shows nothing.
        int toolIndex = std::any_cast<int>(attributes.at("ToolIndex"));
        const auto &commandLine = std::any_cast<const std::string &>(attributes.at("LastCommandLine"));
        // Bound by reference to avoid copying the output; the attributes outlive the call.
        const auto &lines =
            std::any_cast<const std::vector<std::string> &>(attributes.at("LastOutputCommand"));
        const auto &baseDirectory = std::any_cast<const std::string &>(attributes.at("BaseDirectory"));
        if (ts)
            ShowErrorWindow(application, *ts, actionTag, toolIndex, commandLine, lines, baseDirectory);
    } catch (const std::out_of_range &) {
    } catch (const std::bad_any_cast &) {
    }
    return 1;
}

} // namespace pwb
