/*
 * Runs the dialog that picks a data context (program, task, location, frame, address) for another
 * debugger window. CtxManager::OpenWindow takes a hidden chooser or builds one, and Open then
 * stores the owner and lets Refill copy the settings in and fill the controls. Toolkit callbacks
 * carry just a window id, so they find their chooser through the manager on each call. Edits stay
 * inside the chooser until Apply checks them, builds a fresh WindowOptions and hands it to the
 * owner's SetDataContext. Create must have succeeded before a chooser is opened, and the visible
 * flag decides both whether Refill works and whether a chooser can be reused.
 */
#include "debugger/gui/ctxwindow.h"

#include <cstdlib>
#include <cstring>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"

namespace {

constexpr int kCloseEntry = 10000, kApplyEntry = 10001, kSaveEntry = 10002, kFollowButton = 10003,
              kSelectButton = 10004;

// Null when the manager is not there or the id belongs to no chooser; the callbacks below then do
// nothing.
CtxWindow *ChooserOf(int windowId) {
    CtxManager *manager = Choosers();
    return manager ? manager->Chooser(windowId) : nullptr;
}

void CloseChosen(int windowId, int, std::intptr_t) {
    if (CtxWindow *chooser = ChooserOf(windowId))
        chooser->Hide();
}
void ApplyChosen(int windowId, int, std::intptr_t) {
    if (CtxWindow *chooser = ChooserOf(windowId))
        chooser->Apply();
}
void SaveChosen(int windowId, int, std::intptr_t) {
    if (CtxWindow *chooser = ChooserOf(windowId))
        chooser->SaveAsDefault();
}
// The toolkit uses a different signature for window, menu and button callbacks. These adapters
// forward to the menu handlers, so a button and the menu entry of the same name cannot drift
// apart.
void CloseWindowCallback(int windowId, int, int) { CloseChosen(windowId, 0, 0); }
void ApplyButton(int windowId, int, const char *) { ApplyChosen(windowId, 0, 0); }
void CloseButton(int windowId, int, const char *) { CloseChosen(windowId, 0, 0); }
void OptionCallback(int windowId, int buttonId, std::intptr_t) {
    if (CtxWindow *chooser = ChooserOf(windowId))
        chooser->OptionChosen(buttonId);
}
// The void pointer is cast straight to CtxWindow, so it must have been made from one. The text
// belongs to this callback and is freed with or without an owner, so TaskPicked must not keep the
// pointer.
void TaskMenuCallback(GwForm *, char *text, void *owner) {
    if (owner)
        static_cast<CtxWindow *>(owner)->TaskPicked(text);
    std::free(text);
}

// The tables carry no count: each ends in a row of zeros and nulls, and new entries go before it.
const GwMenuDesc kFileMenu[] = {{kCloseEntry, "Close", 'C', kGwMenuPush, CloseChosen, 0, "Close this window"},
                                {0, nullptr, 0, 0, nullptr, 0, nullptr}};
const GwMenuDesc kCommandMenu[] = {{kApplyEntry, "Apply", 'A', kGwMenuPush, ApplyChosen, 0, "Apply settings"},
                                   {0, nullptr, 0, 0, nullptr, 0, nullptr}};
const GwMenuDesc kPreferencesMenu[] = {
    {kSaveEntry, "Save as Default", 'D', kGwMenuPush, SaveChosen, 0, "Save size as default"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr}};
const GwMenuBarDesc kMenuBar[] = {{"File", 'F', kFileMenu, "Close this window"},
                                  {"Command", 'C', kCommandMenu, "Submit commands"},
                                  {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
                                  {nullptr, 0, nullptr, nullptr}};
// The order matters: Refill selects a button by position, 0 for following and 1 for selecting,
// while UpdateControls and OptionChosen go by the ids.
const GwButtonEntry kOptionButtons[] = {
    {kFollowButton, "Follow parent Code window context"}, {kSelectButton, "Select Data Context"}, {0, nullptr}};
const GwButtonTable kOptionTable = {2, 1, kOptionButtons};

// The text of an edit field.
std::string FieldText(GwEdit *edit) {
    char buffer[80] = {};
    edit->GetText(buffer);
    return buffer;
}

// The labels of a list of values in the menu, the one with the current id selected: false when the
// list is missing or empty (the menu then stays empty).
template <class Value> bool FillMenu(GwComboBox *menu, std::unique_ptr<GwObjectList> list, int currentId) {
    if (!list || list->count == 0)
        return false;
    std::vector<std::string> labels;
    std::string current;
    GwListIterator next(*list);
    while (auto *value = static_cast<Value *>(next.Next())) {
        labels.push_back(value->GetLabel());
        // The menu selects by text, so the label of the current id is remembered here. An id that
        // is not in the list leaves it empty and nothing gets selected.
        if (value->id == currentId)
            current = labels.back();
    }
    // Collected in a second pass, once labels has stopped growing: a reallocation of that vector
    // could move the strings and leave earlier c_str() pointers dangling.
    std::vector<const char *> texts;
    for (const std::string &text : labels)
        texts.push_back(text.c_str());
    menu->SetItems(texts.data(), static_cast<int>(texts.size()));
    if (!current.empty())
        menu->SelectText(current.c_str());
    return true;
}

} // namespace

// Run by the constructor, at the end of Create and again when OpenWindow reuses a chooser. The
// location, frame and address flags are not reset here; Refill overwrites them from the next
// settings.
void CtxWindow::ResetState() {
    owner = nullptr;
    visible = 0;
    ctxFollow = 1;
    ctxFollowAllowed = 1;
    ctxProgram = 0;
    ctxTask = 0;
    noTasks = 1;
    noPrograms = 1;
}

int CtxWindow::Create(const WindowOptions &settings) {
    id = gwWindowManager.NextId();
    GwWindowDesc desc[2] = {{id, "Data Context Chooser", settings.width, settings.height, settings.x, settings.y,
                             kMenuBar, CloseWindowCallback, 0},
                            {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0}};
    // CreateWindows gives no result here, so success is read from the list: it must have grown,
    // and the new window sits at the old count. With 3 windows before, it is At(3).
    int before = gwWindowManager.windowList.count;
    gwApplication.CreateWindows(desc);
    if (gwWindowManager.windowList.count == before)
        return 0;
    window = static_cast<GwWindow *>(gwWindowManager.windowList.At(before));
    if (!window || !window->handle)
        return 0;

    // The options and the apply form are made before the selection form, because the latter is
    // attached to both and needs their pointers.
    optionsRadio = new GwRadioWindow(gwWindowManager.NextId());
    optionsRadio->Init(window, 0, 80,
                       {36, static_cast<const void *>(&kOptionTable), 1, OptionCallback, 27, 0, 55, 200, 13,
                        kGwAttachBottomAligned, 26, "Options", 3, "Select context behaviour", 0});
    window->AddChild(optionsRadio);

    applyForm = new GwForm(gwWindowManager.NextId());
    applyForm->Create(this, window, 0, 490, 50,
                      {27, 1, 12, kGwAttachBottomAligned, 13, kGwAttachForm, 3, "Apply selection", 0});
    window->AddChild(applyForm);

    selectionForm = new GwForm(gwWindowManager.NextId());
    selectionForm->Create(this, window, 0, 290, 60,
                          {3, "Data context selections", 12, kGwAttachWidget, 20,
                           static_cast<const void *>(optionsRadio), 13, kGwAttachWidget, 21,
                           static_cast<const void *>(applyForm), 27, 1, 0});
    window->AddChild(selectionForm);

    applyButton = new GwIconButton(gwWindowManager.NextId());
    applyButton->Create(applyForm, 90, 25, {51, 35, 52, 15, 26, "Apply", 1, ApplyButton, 27, 0, 0});
    closeButton = new GwIconButton(gwWindowManager.NextId());
    closeButton->Create(applyForm, 90, 25, {51, 160, 52, 15, 26, "Close", 1, CloseButton, 27, 0, 0});

    // Labels sit 2 lower than the control beside them, and rows are 40 apart: controls at 15, 55,
    // 95, 135 and 175, labels at 17, 57, 97, 137 and 177. A new row should keep to this step.
    auto label = [&](const char *text, int y) {
        auto *made = new GwStatic(gwWindowManager.NextId());
        made->Initialise(selectionForm, 50, 20, {51, 10, 52, y, 26, text, 0});
        return made;
    };
    auto edit = [&](int y) {
        auto *made = new GwEdit(gwWindowManager.NextId());
        made->Initialise(selectionForm, 200, 25, {51, 70, 52, y, 26, "", 0});
        return made;
    };
    programLabel = label("Program:", 17);
    programMenu = new GwComboBox(gwWindowManager.NextId());
    programMenu->Create(this, selectionForm, 200, 25, {51, 70, 52, 15, 53, 0, 0});
    taskLabel = label("Task:", 57);
    taskMenu = new GwComboBox(gwWindowManager.NextId());
    // The task menu has a callback because picking a task can enable the frame row at once; the
    // program menu is simply read by Apply.
    taskMenu->Create(this, selectionForm, 200, 25, {1, TaskMenuCallback, 51, 70, 52, 55, 53, 0, 0});
    locationLabel = label("Location:", 97);
    locationEdit = edit(95);
    frameLabel = label("Frame:", 137);
    frameEdit = edit(135);
    addressLabel = label("Address:", 177);
    addressEdit = edit(175);

    // Managed once all the children exist. The reset after it leaves the chooser marked hidden
    // until Open shows it.
    window->Manage(1);
    ResetState();
    return 1;
}

// The window goes first, then the owner is told so that it can drop its pointer to this chooser,
// which may later serve another window.
void CtxWindow::Hide() {
    DebuggerWindow::Hide();
    if (owner)
        owner->ContextChooserClosed();
}

// The base fills in geometry and context; the kind and the owner's id are added on top. Without an
// owner, settings.owner keeps what the caller put there.
void CtxWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindContext;
    settings.kindName = "context";
    if (owner)
        settings.owner = owner->id;
}

// Show has to come first, since Refill returns at once for a chooser that is not visible. The
// owner is set before the refresh, so if that raises, Hide already reports to the new owner.
void CtxWindow::Open(WindowOptions &settings, DebuggerWindow *chooserOwner, const char *caption) {
    Show();
    if (GuardedRegion([&] {
            owner = chooserOwner;
            Refresh(settings, caption);
        }) != 0)
        Hide();
}

void CtxWindow::Refresh(WindowOptions &settings, const char *caption) { Refill(&settings, caption); }

void CtxWindow::Update() { Refill(nullptr, nullptr); }

// With settings, the chooser's copy of the context and of the offered parts is replaced first;
// without them, the controls are rebuilt from what it already holds.
void CtxWindow::Refill(WindowOptions *settings, const char *caption) {
    if (!visible)
        return;
    window->SetTitle(caption ? caption : "Data Context Chooser");
    if (settings) {
        space.id = settings->space;
        program.id = settings->program;
        task.id = settings->task;
        location.Parse(settings->scope, 0);
        location.addressText = guitext::Cut(settings->address, 255);
        frameId = settings->frame;
        ctxFollow = settings->ctxFollow;
        ctxFollowAllowed = settings->ctxFollowAllowed;
        ctxProgram = settings->ctxProgram;
        ctxTask = settings->ctxTask;
        ctxLocation = settings->ctxLocation;
        ctxFrame = settings->ctxFrame;
        ctxAddress = settings->ctxAddress;
    }
    window->SetMessageText(FormatText("Space %d", space.id).c_str());
    // Emptied before anything is read, so a part that is not offered, or a list that fails to
    // load, shows blank and not the values of the previous space.
    programMenu->DeleteAllItems();
    taskMenu->DeleteAllItems();
    locationEdit->SetText("");
    frameEdit->SetText("");
    addressEdit->SetText("");
    // Where following is not allowed, the second button is shown as chosen even if ctxFollow is
    // set.
    optionsRadio->SetSelected(ctxFollowAllowed && ctxFollow ? 0 : 1);

    // The lists are read with the chooser's space selected. The guarded region holds back an
    // exception, so control reaches the last line and the earlier space is selected again after
    // success and failure alike.
    int remembered = ReadContextSpaceId();
    SelectContextSpace(space.id);
    int failed = GuardedRegion([&] {
        if (ctxProgram)
            noPrograms = !FillMenu<GuiProgram>(programMenu, ReadProgramList(space.id), program.id);
        if (ctxTask)
            noTasks = !FillMenu<GuiTask>(taskMenu, ReadTaskList(space.id, 0, 1), task.id);
        if (ctxLocation)
            locationEdit->SetText(location.valid ? location.GetLabel().c_str() : "");
        // A frame has meaning only within a task: with frame 2 and task 7 the field shows "2",
        // with task -1 it stays blank.
        if (ctxFrame && ctxTask && !noTasks)
            frameEdit->SetText(frameId == -1 || task.id == -1 ? "" : FormatText("%d", frameId).c_str());
        if (ctxAddress)
            addressEdit->SetText(location.addressText.c_str());
        // Comes after both menus are filled, because it reads noPrograms and noTasks.
        UpdateControls();
    });
    if (failed)
        Hide();
    SelectContextSpace(remembered);
}

void CtxWindow::UpdateControls() {
    optionsRadio->SetSensitivity(kFollowButton, ctxFollowAllowed);
    optionsRadio->SetSensitivity(kSelectButton, ctxFollowAllowed);
    // The order of rows must match that of enabled below, as one index serves both.
    GwControl *rows[][2] = {{taskLabel, taskMenu},
                            {programLabel, programMenu},
                            {locationLabel, locationEdit},
                            {frameLabel, frameEdit},
                            {addressLabel, addressEdit}};
    // While following, the context comes from the parent, so all five rows are greyed whatever the
    // owner offers.
    if (ctxFollowAllowed && ctxFollow) {
        for (auto &row : rows)
            row[0]->SetSensitive(0), row[1]->SetSensitive(0);
        return;
    }
    // A menu row needs both an owner that offers the part and a list that was not empty; the frame
    // row needs a task. With ctxFrame 1 and task.id -1 the frame stays greyed until TaskPicked
    // sets an id.
    int enabled[] = {ctxTask && !noTasks, ctxProgram && !noPrograms, ctxLocation, ctxFrame && task.id != -1,
                     ctxAddress};
    for (int i = 0; i < 5; ++i)
        rows[i][0]->SetSensitive(enabled[i]), rows[i][1]->SetSensitive(enabled[i]);
}

// An id other than the select button's counts as following. The owner learns of the change only
// through Apply.
void CtxWindow::OptionChosen(int buttonId) {
    ctxFollow = buttonId == kSelectButton ? 0 : 1;
    UpdateControls();
}

void CtxWindow::TaskPicked(const char *text) {
    if (!text || !*text)
        return;
    // The label is parsed for its decimal task id. Updating the controls afterwards enables or
    // greys the frame row to match.
    task.id = ParseDecimal(text);
    UpdateControls();
}

// Builds the new context in a local record and returns early on bad input, so neither the chooser
// nor the owner changes until every field has passed. While following, the record goes out
// untouched.
void CtxWindow::Apply() {
    if (!owner)
        return;
    WindowOptions settings;
    if (!ctxFollow) {
        if (ctxTask) {
            // The menu's text is a copy to be freed here; null leaves the part unset in the
            // record.
            if (char *text = taskMenu->GetText()) {
                settings.task = ParseDecimal(text);
                std::free(text);
            }
        }
        if (ctxProgram) {
            if (char *text = programMenu->GetText()) {
                settings.program = ParseDecimal(text);
                std::free(text);
            }
        }
        if (ctxLocation) {
            std::string text(guitext::SkipBlanks(FieldText(locationEdit)));
            // Empty means no location. Otherwise the first character after leading blanks must be
            // '<': "  <main 12>" passes, "main 12" is refused.
            if (!text.empty() && text[0] != '<') {
                gwErrorReporter.Message(id, "%s", "Invalid location specified.\nPlease use format \"<module line>\"");
                return;
            }
            settings.scope = guitext::Cut(text, 543);
        }
        if (ctxFrame) {
            std::string text = guitext::WithoutBlanks(FieldText(frameEdit));
            // The first character must be a digit, so "-1" is refused; to choose no frame the user
            // clears the field, which gives -1 below.
            if (!text.empty() && !guitext::IsDigit(text[0])) {
                gwErrorReporter.Message(id, "%s", "Invalid frame id.\nPlease enter a numeric id");
                return;
            }
            settings.frame = text.empty() ? -1 : guitext::Decimal(text);
        }
        if (ctxAddress) {
            std::string text = guitext::WithoutBlanks(FieldText(addressEdit));
            if (!text.empty() && !guitext::IsDigit(text[0])) {
                gwErrorReporter.Message(id, "%s", "Invalid address specified.\nPlease enter a numeric address");
                return;
            }
            // The address stays text and is not converted to a number.
            settings.address = guitext::Cut(text, 255);
        }
    }
    // The chooser keeps what it sends, so a later Update, which refills from these members, shows
    // the applied context and not the one it was opened with.
    task.id = settings.task;
    program.id = settings.program;
    location.Parse(settings.scope, 0);
    frameId = settings.frame;
    location.addressText = settings.address;
    owner->SetDataContext(settings);
}

// ---- CtxManager

int CtxManager::CloseWindow(int id) {
    if (id == -1)
        return DebuggerWindowManager::CloseWindow(-1);
    DebuggerWindow *chooser = GetWindow(id);
    if (!chooser)
        return 0;
    chooser->Hide();
    return 1;
}

CtxWindow *CtxManager::OpenWindow(WindowOptions &settings, DebuggerWindow *owner, const char *title) {
    // Fills only values still at -1. The fixed sizes below apply when the manager's defaults have
    // none either.
    GetDefaults(settings);
    settings.id = -1;
    if (settings.width == -1)
        settings.width = 290;
    if (settings.height == -1)
        settings.height = 420;
    CtxWindow *chooser = nullptr;
    // The first hidden chooser is taken, which spares building a new window and its controls.
    for (GwObjectList::Node *node = windows.head; node && node->object; node = node->next)
        if (auto *candidate = static_cast<CtxWindow *>(node->object); !candidate->visible) {
            chooser = candidate;
            break;
        }
    if (chooser) {
        // Drops the previous owner and its flags before the new owner's settings arrive.
        chooser->ResetState();
    } else {
        auto made = std::make_unique<CtxWindow>();
        // On failure the unique_ptr destroys the half-built chooser, nothing enters the list and
        // settings.id stays -1.
        if (!made->Create(settings)) {
            gwErrorReporter.Error("CtxManager::OpenWindow: Unable to initialise new Context Window");
            return nullptr;
        }
        chooser = made.release();
        // Ascending ids: before the first chooser with a greater id.
        GwObjectList::Node **link = &windows.head;
        // Walks the links themselves, so inserting at the head needs no special case. With ids 3
        // and 7 and a new 5, link stops at the next pointer of 3, and the new node goes between
        // them.
        while (*link && (*link)->object && (*link)->object->id < chooser->id)
            link = &(*link)->next;
        if (!*link) {
            windows.Append(chooser);
        } else {
            auto *node = new GwObjectList::Node{chooser, *link};
            *link = node;
            // Counted by hand because this path bypasses Append.
            ++windows.count;
        }
    }
    settings.id = chooser->id;
    chooser->SetGeometry(settings);
    // Open hides the chooser again if filling it fails, yet the pointer is still returned; visible
    // tells the two outcomes apart.
    chooser->Open(settings, owner, title);
    return chooser;
}

// The cast also gives null if the manager registered for this kind is of another type.
CtxManager *Choosers() {
    ManagerRegistry *managers = Managers();
    return managers ? dynamic_cast<CtxManager *>(managers->Get(kKindContext)) : nullptr;
}
