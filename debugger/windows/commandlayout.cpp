#include "debugger/windows/commandlayout.h"

#include <algorithm>
#include <array>
#include <vector>

#include "debugger/gui/cmdmanager.h"

namespace {

// The live command windows' UI descriptions, for the callbacks that receive a window id.
std::vector<CommandWindowUI *> &LiveDescriptions() {
    // Never destroyed: command windows owned by static managers end after the statics of this file.
    static auto *live = new std::vector<CommandWindowUI *>;
    return *live;
}

void CloseCommandWindow(int windowId, int, int) {
    if (CommandWindowUI *ui = CommandWindowUI::Find(windowId))
        ui->owner->CloseWindow();
}

void CloseMenuCB(int windowId, int) { CloseCommandWindow(windowId, 0, 0); }

void SaveDefaultMenuCB(int windowId, int) {
    if (DebuggerWindow *window = cmdManager.GetWindow(windowId))
        window->SaveAsDefault();
}

constexpr MenuItemDef kFileMenu[] = {
    {kCommandClose, "Close", 'C', kMenuCommand, CloseMenuCB, 0, "Close this window"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
constexpr MenuItemDef kPreferencesMenu[] = {
    {kCommandSaveDefault, "Save as Default", 'D', kMenuCommand, SaveDefaultMenuCB, 0,
     "Save window settings as default for command window"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
constexpr MenuBarDef kCommandMenuBar[] = {
    {"File", 'F', kFileMenu, "Exit the debugger"},
    {"Preferences", 'P', kPreferencesMenu, "Commands to amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// The menu bar as Gw reads it, made once for every command window.
const GwMenuTables &CommandMenuBar() {
    static const GwMenuTables tables(kCommandMenuBar);
    return tables;
}

constexpr ElementRow<CommandWindowUI> kCommandElements[] = {
    {1, ElementMessageLine, 0, nullptr, -1, -1},
    {2, ElementStatusLine, 0, nullptr, -1, -1},
    {3, ElementTitle, 0, nullptr, -1, -1},
    {4, ElementControl, kSubList, Field<&CommandWindowUI::history>, -1, -1},
    {5, ElementControl, kSubEntry, Field<&CommandWindowUI::entry>, -1, -1},
    {6, ElementControl, kSubRichText, Field<&CommandWindowUI::messages>, -1, -1},
};

void HistoryPicked(int windowId, int, GwListSelection *selection) {
    CommandWindowUI *ui = CommandWindowUI::Find(windowId);
    if (!ui)
        return;
    // An entry clicked again is unpicked: the command entry is cleared, so that Enter does not run
    // the line the user just unpicked.
    if (!selection || selection->count < 1) {
        ui->owner->HistorySelected(nullptr);
        return;
    }
    if (auto text = ui->history->GetItemText(selection->indices[0]))
        ui->owner->HistorySelected(text->c_str());
}

void CommandEntered(int, int, std::intptr_t data) {
    auto *ui = reinterpret_cast<CommandWindowUI *>(data);
    GwBusyCursor busy;
    std::string text = ui->entry->GetText();
    ui->owner->SubmitCommand(text.c_str());
}

void SpacePicked(void *owner, const char *text) {
    static_cast<CommandWindowUI *>(owner)->owner->SpaceSelected(text);
}
void ProgramPicked(void *owner, const char *text) {
    static_cast<CommandWindowUI *>(owner)->owner->ProgramSelected(text);
}
void TaskPicked(void *owner, const char *text) {
    static_cast<CommandWindowUI *>(owner)->owner->TaskSelected(text);
}

// The option menus' left edge and the gap between two of them.
constexpr int kOptMenuGap = 10, kOptMenuLeft = 5;

// The top form. At the console's default width (its window is made the toolkit's margin narrower
// than its description) the three menus at their own widths would end past the right edge: while
// they do not fit, they share the room in the proportions of their widths, closer together; in a
// console wide enough they stand where the layout placed them.
class ContextForm : public GwForm {
  public:
    using GwForm::GwForm;
    void Resize(int areaWidth, int areaHeight) override {
        GwForm::Resize(areaWidth, areaHeight);
        if (!creating)
            Fit(areaWidth);
    }
    // Takes the menus' places as the layout made them.
    void Keep(std::initializer_list<OptionMenu *> menus) {
        for (OptionMenu *menu : menus)
            places_.push_back({menu, menu->x, menu->width});
    }
    void Fit(int room) {
        if (places_.empty() || room <= 0)
            return;
        constexpr int gap = 4;
        const Place &last = places_.back();
        const bool fits = last.x + last.width + kOptMenuLeft <= room;
        int widths = 0;
        for (const Place &p : places_)
            widths += p.width;
        const int share = room - 2 * kOptMenuLeft - gap * static_cast<int>(places_.size() - 1);
        int x = kOptMenuLeft;
        for (const Place &p : places_) {
            const int width = fits ? p.width : std::max(p.width * share / widths, 1);
            const int left = fits ? p.x : x;
            x += width + gap;
            if (left == p.menu->x && width == p.menu->width)
                continue;
            p.menu->x = left;
            p.menu->width = width;
            wsys::MoveWindow(p.menu->handle, left, -1, width, -1);
        }
    }

  private:
    struct Place {
        OptionMenu *menu;
        int x, width;
    };
    std::vector<Place> places_;
};

// The rows a pane shows at least, however small the console.
constexpr int kFewRows = 3;

// The height a pane needs for the rows: what its layout height holds beyond its control's client
// area (frame and caption), the control's border, a horizontal scroll bar, and the rows in its font.
int HeightForRows(const GwSubwindow &pane, wsys::Handle control, int rows) {
    const wsys::FontMetrics m = wsys::GetFontMetrics(wsys::GetFont(control));
    const int frame = pane.layout.height - wsys::GetClientRect(control).Height();
    const int bar = (wsys::GetStyle(control) & wsys::kStyleHScroll) ? wsys::kScrollBarWidth : 0;
    return frame + 4 + bar + rows * std::max(1, m.height + m.externalLeading);
}

// The history list ends at 30 % of the console's height, as the layout places it, at every size: the
// command entry and the messages below it (attached to its bottom) follow. In a short console the
// list keeps a few rows, the messages below keeping a few rows before it.
class HistoryList : public GwListSubwindow {
  public:
    using GwListSubwindow::GwListSubwindow;
    // The panes below the list, whose room it leaves.
    void Above(GwSubwindow *commandEntry, GwRichTextSubwindow *messagePane) {
        entry_ = commandEntry;
        messages_ = messagePane;
    }
    void Resize(int areaWidth, int areaHeight) override {
        if (!creating && placedPercent_ < 0)
            placedPercent_ = layout.bottomPercent;
        if (placedPercent_ >= 0)
            layout.bottomPercent = placedPercent_;
        GwListSubwindow::Resize(areaWidth, areaHeight);
        if (creating || areaHeight <= 0 || !entry_ || !messages_)
            return;
        // The bottom of the list in pixels: at least a few rows of its own, and at most what leaves
        // the entry and a few rows of messages above the status bar, less what the placing of the
        // panes below in whole percents of the height may take from them.
        const int least = layout.y + HeightForRows(*this, handle, kFewRows);
        const int rounding = kEntryRounding + areaHeight / 100 + 1;
        const int most = areaHeight - kStatusBarHeight - entry_->layout.height -
                         HeightForRows(*messages_, messages_->handle, kFewRows) - rounding;
        int percent = placedPercent_;
        if (layout.y + layout.height > most)
            percent = most * 100 / areaHeight;
        else if (layout.y + layout.height < least)
            percent = std::min((least * 100 + areaHeight - 1) / areaHeight, most * 100 / areaHeight);
        percent = std::max(percent, layout.topPercent + 1);
        if (percent == placedPercent_)
            return;
        layout.bottomPercent = percent;
        GwListSubwindow::Resize(areaWidth, areaHeight);
    }

  private:
    // The height of the status bar, below the messages, and the pixels a pane of fixed height
    // (the entry) adds below itself when its bottom is placed in percents.
    static constexpr int kStatusBarHeight = 20, kEntryRounding = 4;
    int placedPercent_ = -1;
    GwSubwindow *entry_ = nullptr;
    GwRichTextSubwindow *messages_ = nullptr;
};

} // namespace

CommandWindowUI::CommandWindowUI(CommandWindowHandlers &handlers) : owner(&handlers) {
    LiveDescriptions().push_back(this);
}

CommandWindowUI::~CommandWindowUI() { std::erase(LiveDescriptions(), this); }

CommandWindowUI *CommandWindowUI::Find(int windowId) {
    for (CommandWindowUI *ui : LiveDescriptions())
        if (ui->window && ui->window->id == windowId)
            return ui;
    return nullptr;
}

int CommandWindowUI::BuildLayout(const WindowOptions &settings, GwWindow *given) {
    if (given) {
        window = given;
    } else {
        GwWindowDesc desc{0, "Command Console", 480, 560, -1, -1, nullptr, CloseCommandWindow, 0};
        window = MakeKindWindow(desc, settings, &CommandMenuBar());
        if (!window)
            return 0;
    }
    element.window = window;

    auto *form = new ContextForm(gwWindowManager.NextId());
    topForm = form;
    topForm->Create(this, window, 1, 480, 42, {3, "Space / Program / Task of commands submitted", 0});
    window->AddChild(topForm);

    auto *list = new HistoryList(gwWindowManager.NextId());
    history = list;
    history->Create(window, 465, 100,
                    {26, "Command History", 3, "Commands previously entered", 1, HistoryPicked, 2, this, 12,
                     kGwAttachWidget, 20, static_cast<GwSubwindow *>(topForm), 13, kGwAttachNone, 17, 30, 0});
    window->AddChild(history);

    entry = new GwEntrySubwindow(gwWindowManager.NextId());
    entry->Create(window, 465, 45,
                  {26, "Command", 3, "Enter commands here (executed in selected Space/Program/Task)", 1,
                   CommandEntered, 2, this, 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(history), 0});
    window->AddChild(entry);
    // Typing goes to the command entry when the console opens or is brought forward.
    window->SetKeysControl(entry->handle);

    messages = new GwRichTextSubwindow(gwWindowManager.NextId());
    messages->Create(window, 465, 200,
                     {26, "Messages", 3, "System messages", 12, kGwAttachWidget, 20,
                      static_cast<GwSubwindow *>(entry), 13, kGwAttachForm, 53, 0, 0});
    window->AddChild(messages);
    list->Above(entry, messages);

    // The option menus side by side in the top form, each right of the one before. The task menu
    // is placed by a percentage of the form's width (its only placement), the others by pixels.
    spaceMenu = new SpaceOptMenu(topForm, gwWindowManager.NextId(), 51, kOptMenuLeft, 0, 0, SpacePicked);
    int left = spaceMenu->x + spaceMenu->width + kOptMenuGap;
    programMenu = new ProgramOptMenu(topForm, gwWindowManager.NextId(), 51, left, 0, 0, ProgramPicked);
    left = programMenu->x + programMenu->width + kOptMenuGap;
    int formWidth = std::max(topForm->layout.width, 1);
    taskMenu = new TaskOptMenu(topForm, gwWindowManager.NextId(), 51,
                               (left * 100 + formWidth / 2) / formWidth, 0, 0, TaskPicked);
    form->Keep({spaceMenu, programMenu, taskMenu});
    form->Fit(window->width);

    window->Manage(0);
    return 1;
}

GuiElement &CommandWindowUI::MapElement(int index) {
    return MapElementFrom<CommandWindowUI>(*this, kCommandElements, index);
}

int MakeCommandLayout(GwWindow *window, const WindowOptions &settings, CommandWindowHandlers &handlers,
                      CommandLayout &layout) {
    auto ui = std::make_shared<CommandWindowUI>(handlers);
    if (!ui->BuildLayout(settings, window))
        return 0;
    for (int index = kElementMessage; index <= kElementOutput; ++index) {
        ui->elements[index] = ui->MapElement(index);
        layout.elements[index] = &ui->elements[index];
    }
    ui->element.window = ui->window;
    ui->element.Reset();
    layout.spaceMenu = ui->spaceMenu;
    layout.programMenu = ui->programMenu;
    layout.taskMenu = ui->taskMenu;
    layout.window = window ? nullptr : ui->window;
    layout.keep = ui;
    return 1;
}
