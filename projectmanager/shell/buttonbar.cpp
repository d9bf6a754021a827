/*
 * Keeps a configurable bar of buttons, lays it out in rows, runs the programs behind shell buttons
 * and shows tips as the pointer moves over the bar. Each bar's list owns its buttons; the bar's
 * items are just the enabled ones on show, lent by the list and released again before anything is
 * deleted. Records and settings are read first, then Rebuild turns list, size and visibility into
 * places and windows, so a change to them needs a Rebuild to show. A shell button goes from
 * ShellCommandCommand through Activate, perhaps by way of the dialog for extra arguments, to
 * RunCommand. The run poster and the button under the pointer are shared by all windows.
 */
#include "projectmanager/shell/buttonbar.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "platform/kitui/menus.h"
#include "platform/kitui/preferences.h"
#include "projectmanager/shell/bareditor.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/model/shell.h"

#include <algorithm>

namespace pwb {

namespace {

// Borrowed, not deleted here. While it is null, RunCommand returns without starting anything.
eventPoster *runPoster = nullptr;
// The button the pointer was last seen on, kept even after its tip is closed. The destructors of
// the button and of the window reset it, so that PointerMoved does not compare with a button that
// is gone.
buttonBarButton *tipButton = nullptr;

// Null when there are no resources or they have no "ButtonsDlg" entry; callers then go without
// default buttons and without the editor.
const kit::ResDict *ButtonsResource() {
    const kit::ResDict *resources = kitui::ApplicationResources();
    if (!resources)
        if (kitui::Application *app = kitui::Application::Current())
            resources = &app->Resources();
    return resources ? resources->FindDict("ButtonsDlg") : nullptr;
}

// A typed entry read through the preference store's formats (colours, images, fonts).
kitui::Preferences Holding(const kit::ResDict &dict, std::string_view key) {
    // The entry is copied under its own key into a temporary store, whose typed getters can then
    // decode it. A missing entry leaves the store empty.
    kitui::Preferences p;
    if (const kit::ResValue *value = dict.Find(kit::Name(key)))
        p.Dict().Set(kit::Name(key), *value);
    return p;
}

// A key missing from the source leaves the target as it was; an older entry there is not removed.
void CopyEntry(kit::ResDict &into, const kitui::Preferences &from, std::string_view key) {
    if (const kit::ResValue *value = from.Dict().Find(kit::Name(key)))
        into.Set(kit::Name(key), *value);
}

std::optional<kitui::Image> ReadImage(const kit::ResDict &record, std::string_view key) {
    return Holding(record, key).GetImage(key);
}

// The reverse of ReadImage: the store encodes the image under the key, and the encoded entry is
// then copied into the record.
void WriteImage(kit::ResDict &record, std::string_view key, const kitui::Image &image) {
    kitui::Preferences p;
    p.SetImage(key, image);
    CopyEntry(record, p, key);
}

// Both images must have the same size, since the loops run over the first one's width and height.
// ShowSizeImage compares the sizes before it calls this.
bool SamePixels(const kitui::Image &a, const kitui::Image &b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.IsTransparent(x, y) != b.IsTransparent(x, y) || a.Pixel(x, y) != b.Pixel(x, y))
                return false;
    return true;
}

} // namespace

eventPoster *ButtonRunPoster() { return runPoster; }
void SetButtonRunPoster(eventPoster *poster) { runPoster = poster; }

// ---- buttonBarButton

buttonBarButton::buttonBarButton() : tips(std::make_unique<tipText>()) {}

// A button can be deleted while the pointer is still on it, for example when the list is reloaded.
buttonBarButton::~buttonBarButton() {
    if (tipButton == this)
        tipButton = nullptr;
}

// The copy has no window and belongs to no bar; the caller owns it. The tip text is duplicated,
// while the variable table is a pointer that both buttons share.
std::unique_ptr<buttonBarButton> buttonBarButton::Copy() const {
    auto copy = std::make_unique<buttonBarButton>();
    copy->name = name;
    copy->description = description;
    copy->path = path;
    copy->options = options;
    copy->icon = icon;
    copy->smallIcon = smallIcon;
    copy->enabled = enabled;
    copy->runTimeArg = runTimeArg;
    copy->isShellCmd = isShellCmd;
    copy->console = console;
    copy->variables = variables;
    copy->column = column;
    copy->row = row;
    if (tips)
        copy->tips = std::make_unique<tipText>(*tips);
    copy->SetTitle(Title());
    copy->SetTag(Tag());
    return copy;
}

// Shell buttons share one tag, so ShellCommandCommand has to find the pressed one in the command's
// attributes. A menu button carries its own command name as tag. Call this after a change of name,
// description or kind.
void buttonBarButton::RebuildTag() {
    SetTag(isShellCmd ? kit::Name(kShellCommandTag) : name);
    SetTitle(description);
}

// An entry missing from the record keeps the button's present value, so a partial record can be
// read over a filled button. The tag is rebuilt last because it depends on the name, the
// description and the shell flag.
void buttonBarButton::Read(const kit::ResDict &record) {
    if (const std::string *n = record.FindString("Name"))
        name = kit::Name(*n);
    if (const std::string *d = record.FindString("Description"))
        description = *d;
    enabled = StoredFlag(record, "Enabled").value_or(enabled);
    runTimeArg = StoredFlag(record, "RunTimeArg").value_or(runTimeArg);
    isShellCmd = StoredFlag(record, "IsShellCmd").value_or(isShellCmd);
    console = StoredFlag(record, "Console").value_or(console);
    if (const std::string *o = record.FindString("Options"))
        options = *o;
    if (auto image = ReadImage(record, "Icon"))
        icon = std::move(image);
    if (auto image = ReadImage(record, "SmallIcon"))
        smallIcon = std::move(image);
    if (const std::string *p = record.FindString("Path"))
        path = *p;
    if (const kit::ResDict *tooltip = record.FindDict("Tooltip"))
        tips->Load(*tooltip);
    RebuildTag();
}

// Name, path and images are left out when the button has none, so that reading the record back
// leaves them unset in a new button instead of setting them to empty values.
void buttonBarButton::Write(kit::ResDict &record) const {
    if (name)
        record.Set(kit::Name("Name"), kit::ResValue(name));
    record.Set(kit::Name("Description"), kit::ResValue(description));
    if (path)
        record.Set(kit::Name("Path"), kit::ResValue(*path));
    record.Set(kit::Name("Options"), kit::ResValue(options));
    if (icon)
        WriteImage(record, "Icon", *icon);
    if (smallIcon)
        WriteImage(record, "SmallIcon", *smallIcon);
    record.Set(kit::Name("Enabled"), kit::ResValue(enabled));
    record.Set(kit::Name("RunTimeArg"), kit::ResValue(runTimeArg));
    record.Set(kit::Name("IsShellCmd"), kit::ResValue(isShellCmd));
    record.Set(kit::Name("Console"), kit::ResValue(console));
    kit::ResDict tooltip;
    if (tips)
        tips->Store(tooltip);
    record.Set(kit::Name("Tooltip"), kit::ResValue(std::move(tooltip)));
}

buttonBar *buttonBarButton::Bar() const { return dynamic_cast<buttonBar *>(Host()); }

// The large image is wanted for size 2, and also for a button outside any bar. If the wanted image
// is missing, the other one stands in, as in SizeImage.
void buttonBarButton::Enable() {
    buttonBar *bar = Bar();
    bool large = !bar || bar->GetButtonSize() == 2;
    const std::optional<kitui::Image> &image = large ? icon : smallIcon;
    SetImage(image ? image : (large ? smallIcon : icon));
    SetEnabled(true);
}

void buttonBarButton::Disable() { SetEnabled(false); }

// The button itself lives on in the list and can be realized again later. The window may already
// have gone with its parent, hence the IsWindow test.
void buttonBarButton::Unrealize() {
    if (handle_ && wsys::IsWindow(handle_)) {
        // Cleared first, so that nothing running during DestroyWindow can reach the button through
        // the window's user data.
        wsys::SetUserData(handle_, 0);
        wsys::DestroyWindow(handle_);
    }
    handle_ = 0;
    host_ = nullptr;
}

namespace {
// Climbs until a window has no parent; a window without a parent is its own top.
wsys::Handle TopOf(wsys::Handle window) {
    while (wsys::Handle parent = wsys::GetParent(window))
        window = parent;
    return window;
}
} // namespace

wsys::Word buttonBarButton::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    // The layer gives the keys to a control the pointer presses, right before the press: a button of
    // the bar hands them back to the control that had them in its window (the tree the user works in),
    // as a tool bar does. Keys given by Tab are shown (painted) before any press can come, and stay.
    switch (type) {
    case wsys::kMsgSetFocus: {
        const auto from = static_cast<wsys::Handle>(w);
        // The previous holder is remembered only if it is another live control, not itself a top
        // window, under the same top window as this button. Otherwise a press would pull the keys
        // into a different window.
        keysFrom_ = from && from != handle_ && wsys::IsWindow(from) && wsys::GetParent(from) &&
                            TopOf(from) == TopOf(handle_)
                        ? from
                        : 0;
        break;
    }
    case wsys::kMsgLeftDown:
    case wsys::kMsgLeftDouble:
        // The keys go back only if this button still has them; if they have moved elsewhere since,
        // they are left there.
        if (keysFrom_ && wsys::IsWindow(keysFrom_) && wsys::GetFocus() == handle_)
            wsys::SetFocus(keysFrom_);
        keysFrom_ = 0;
        break;
    case wsys::kMsgPaint:
    case wsys::kMsgKeyDown:
    case wsys::kMsgKillFocus:
        keysFrom_ = 0;
        break;
    default:
        break;
    }
    // The second press of a double click does not press the button again.
    if (type == wsys::kMsgLeftDouble) {
        // A double click arrives as down, up, double, up. The first pair has pressed the button
        // already, so the double and the up that follows it are both kept from the base class.
        swallowUp_ = true;
        return 0;
    }
    if (type == wsys::kMsgLeftUp && swallowUp_) {
        swallowUp_ = false;
        return 0;
    }
    return kitui::Button::HandleMessage(type, w, l);
}

std::string buttonBarButton::Describe() const {
    std::string text = kitui::Button::Describe();
    text += isShellCmd ? " shell" : " menu";
    return text;
}

// A table given here stays with the button for later runs; null keeps the earlier one. For a menu
// button nothing more happens, since its tag names the command.
void buttonBarButton::Activate(outputText *output, percentVariables *table) {
    if (table)
        variables = table;
    if (!isShellCmd)
        return;
    // The dialog is not held by anyone here: it opens itself, calls RunCommand when confirmed and
    // arranges its own deletion in Finish.
    if (runTimeArg)
        new runtimeDlg(this, output);
    else
        RunCommand(output);
}

void buttonBarButton::RunCommand(outputText *output) {
    if (!path || path->empty()) {
        // A record read from a resource may lack the program: nothing to run.
        GetShell().Display(1, 49, {description});
        return;
    }
    commandForm form = console ? commandForm::kShell : commandForm::kArguments;
    // A location with a blank is one word of the command, however the button was configured.
    std::string command = QuotedProgramLocation(*path) + " " + options;
    // Variables are replaced after path and options are joined, so they work in both. The form
    // tells Substitute whether the text is meant for a shell or for a plain argument list.
    std::string expanded = variables ? variables->Substitute(command, form) : command;
    if (!runPoster)
        return;
    shellLauncher launcher(output, *runPoster);
    launcher.Run(std::move(expanded), std::nullopt, console ? 1 : 2, 0);
}

// ---- buttonBarButtonsList

buttonBarButton *buttonBarButtonsList::ButtonAt(int row) const {
    return kitui::CellPointer<buttonBarButton>(GetCellValue(row, 0));
}

// The list takes ownership: the cell holds a bare pointer, and DeleteButtons is what frees it.
void buttonBarButtonsList::Append(buttonBarButton *button) {
    int row = RowCount();
    InsertRowColumn(row, kitui::Orientation::kRows);
    SetCellValue(row, 0, static_cast<void *>(button));
}

// Each button is copied too, so the two lists can be edited and deleted independently. Rows
// without a button are skipped, which can make the copy shorter.
std::unique_ptr<buttonBarButtonsList> buttonBarButtonsList::Copy() const {
    auto copy = std::make_unique<buttonBarButtonsList>();
    copy->SetSelectMethod(SelectMethod());
    for (int r = 0; r < RowCount(); ++r)
        if (buttonBarButton *button = ButtonAt(r))
            copy->Append(button->Copy().release());
    return copy;
}

void buttonBarButtonsList::DeleteButtons() {
    std::vector<buttonBarButton *> buttons;
    for (int r = 0; r < RowCount(); ++r)
        buttons.push_back(ButtonAt(r));
    // The rows are emptied before the deletions, so the list holds no pointer to a deleted button
    // at any time.
    Reset(0, 1);
    for (buttonBarButton *button : buttons)
        delete button;
}

// ---- buttonBar

buttonBar::buttonBar() : buttons_(new buttonBarButtonsList) {}

// The order matters. The buttons must leave the bar's items first, while they still exist to lose
// their windows; otherwise the items would delete them a second time after the list has done so.
buttonBar::~buttonBar() {
    delete editor_;
    RemoveButtons();
    if (buttons_) {
        buttons_->DeleteButtons();
        delete buttons_;
    }
}

buttonBar *buttonBar::RegisterAsSubLoad(kitui::Dialog &dialog, kit::Name tag) {
    return dialog.RequestSubLoad<buttonBar>(tag);
}

// The default buttons are only put in the list here. They get places and windows when the window
// calls Rebuild at the end of its own loading.
void buttonBar::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::Container::LoadInit(entry, context);
    if (const kit::ResDict *dlg = ButtonsResource())
        if (const std::vector<kit::ResDict> *defaults = dlg->FindDicts("DefaultButtons"))
            ReadButtons(*defaults);
}

// The buttons are not taken from the other bar: this bar's own items, already present when it is
// called, become the content of its list. Only size, visibility and tip looks come from the other
// bar.
void buttonBar::CopyFrom(const buttonBar &other) {
    buttons_->DeleteButtons();
    for (int i = 0; i < ItemCount(); ++i)
        if (buttonBarButton *button = buttonBarButton::CastDown(ItemAt(i)))
            buttons_->Append(button);
    buttonSize_ = other.buttonSize_;
    visible_ = other.visible_;
    tipForeground = other.tipForeground;
    tipBackground = other.tipBackground;
    tipFont = other.tipFont;
}

void buttonBar::RemoveButtons() { TakeButtons({}); }

void buttonBar::TakeButtons(const std::vector<buttonBarButton *> &staying) {
    // The buttons belong to the list, not to the bar's items: they leave the bar undeleted, and those
    // not staying lose their windows.
    for (std::unique_ptr<kitui::Item> &item : items_) {
        auto *button = buttonBarButton::CastDown(item.get());
        if (!button)
            continue; // (the bar holds nothing else)
        if (std::find(staying.begin(), staying.end(), button) == staying.end())
            button->Unrealize();
        // Released, not reset: the list still points to the button and will delete it.
        item.release();
    }
    items_.clear();
    focus_ = nullptr;
    // The old layout refers to items by their place, so it goes together with them; Rebuild sets a
    // new one.
    solution_ = kitui::SpringSolution();
}

void buttonBar::LoadButtons(const kit::ResDict *resource) {
    // Must come before DeleteButtons, which would leave the bar's items pointing to deleted
    // buttons.
    RemoveButtons();
    buttons_->DeleteButtons();
    const std::vector<kit::ResDict> *records = resource ? resource->FindDicts("buttonBar") : nullptr;
    if (!records)
        if (const kit::ResDict *dlg = ButtonsResource())
            records = dlg->FindDicts("DefaultButtons");
    if (!records)
        return;
    ReadButtons(*records);
    Rebuild();
}

void buttonBar::ReadButtons(const std::vector<kit::ResDict> &records) {
    for (const kit::ResDict &record : records) {
        auto *button = new buttonBarButton;
        // Appended before it is read, so the list owns the button from the start.
        buttons_->Append(button);
        button->Read(record);
    }
}

void buttonBar::StoreButtons(kit::ResDict &resource) const {
    std::vector<kit::ResDict> records;
    for (int r = 0; r < buttons_->RowCount(); ++r) {
        kit::ResDict record;
        if (buttonBarButton *button = buttons_->ButtonAt(r))
            button->Write(record);
        // A row without a button still gives a record, an empty one, so records and rows keep the
        // same count.
        records.push_back(std::move(record));
    }
    resource.Set(kit::Name("buttonBar"), kit::ResValue(std::move(records)));
}

// The source is chosen for each key on its own: the user's preferences if they have the key, else
// the defaults, else a fixed value. A user who stored just the size still gets the default
// colours.
void buttonBar::LoadSettings(const kit::ResDict &preferences, const kit::ResDict *defaults) {
    auto from = [&](std::string_view key) -> const kit::ResDict * {
        if (preferences.Has(key))
            return &preferences;
        return defaults && defaults->Has(key) ? defaults : nullptr;
    };
    buttonSize_ = 0;
    // Values outside the three sizes are pulled to the nearest one: 7 becomes 2, and -1 becomes 0.
    if (const kit::ResDict *d = from("ButtonSize"))
        if (const int32_t *size = d->FindInteger("ButtonSize"))
            buttonSize_ = std::clamp<int32_t>(*size, 0, 2);
    visible_ = true;
    if (const kit::ResDict *d = from("Visible"))
        visible_ = StoredFlag(*d, "Visible").value_or(true);
    auto colour = [&](std::string_view key, std::optional<wsys::Colour> &into, wsys::Colour fallback) {
        wsys::Colour c = fallback;
        if (const kit::ResDict *d = from(key))
            Holding(*d, key).GetColour(key, c);
        into = c;
    };
    colour("TipForeground", tipForeground, wsys::Rgb(0, 0, 0));
    colour("TipBackground", tipBackground, wsys::Rgb(255, 255, 255));
    tipFont.reset();
    if (const kit::ResDict *d = from("TipFont")) {
        kitui::FontKey key;
        if (Holding(*d, "TipFont").GetFontKey("TipFont", key))
            tipFont = kitui::Font(key);
    }
}

void buttonBar::StoreSettings(kit::ResDict &preferences) const {
    preferences.Set(kit::Name("Visible"), kit::ResValue(visible_));
    preferences.Set(kit::Name("ButtonSize"), kit::ResValue(static_cast<int32_t>(buttonSize_)));
    kitui::Preferences p;
    if (tipBackground)
        p.SetColour("TipBackground", *tipBackground);
    if (tipForeground)
        p.SetColour("TipForeground", *tipForeground);
    if (tipFont)
        p.SetFontKey("TipFont", tipFont->Key());
    // A colour or font that is unset here leaves the stored entry in the preferences untouched.
    for (const char *key : {"TipBackground", "TipForeground", "TipFont"})
        CopyEntry(preferences, p, key);
}

// Changes the separator line along with the bar, but not the bar's height; ShowButtonBar and
// HideButtonBar therefore call Rebuild afterwards.
void buttonBar::SetVisible(bool visible) {
    kitui::Item *line = nullptr;
    if (buttonBarWindow *window = buttonBarWindow::CastDown(DetermineDialog()))
        line = window->FindItem("ButtonBarLine");
    visible_ = visible;
    if (visible) {
        if (line)
            line->Show();
        Show();
        SetEnabled(true);
    } else {
        if (line)
            line->Hide();
        Hide();
        SetEnabled(false);
    }
}

int buttonBar::ButtonSide(int code) { return code == 0 ? 20 : code == 1 ? 25 : 30; }

// Gives a reference into the button, valid while its images are not replaced. It is empty when the
// button has neither image, and the button then shows its description as text.
const std::optional<kitui::Image> &buttonBar::SizeImage(const buttonBarButton &button) const {
    bool large = buttonSize_ == 2;
    const std::optional<kitui::Image> &image = large ? button.icon : button.smallIcon;
    return image ? image : (large ? button.smallIcon : button.icon);
}

// A button with an image is a square. One with text is as wide as the text needs, though not
// narrower than the square; before it has a window, the stock label font is used for measuring.
int buttonBar::ButtonWidth(const buttonBarButton &button, int side) const {
    if (SizeImage(button))
        return side;
    wsys::Font font = button.Handle() ? wsys::GetFont(button.Handle()) : 0;
    if (!font)
        font = wsys::StockLabelFont();
    return std::max(side, wsys::ButtonWidthFor(wsys::WindowClass::kPushButton, font, button.description));
}

void buttonBar::ShowSizeImage(buttonBarButton &button) const {
    const std::optional<kitui::Image> &shown = SizeImage(button);
    // The image is given again only when it changed (giving it makes the layer's image anew).
    const std::optional<kitui::Image> &now = button.GetImage();
    bool same = now.has_value() == shown.has_value() &&
                (!now || (now->Name() == shown->Name() && now->Width() == shown->Width() &&
                          now->Height() == shown->Height() && SamePixels(*now, *shown)));
    if (!same)
        button.SetImage(shown);
    if (button.Title() != button.description)
        button.SetTitle(button.description);
}

// Places the enabled buttons from left to right, wraps them into rows, sets the bar's height and
// then makes them the bar's items. It can be called repeatedly: windows are made only for buttons
// that have none.
void buttonBar::Rebuild() {
    SetVisible(visible_);
    int minimumHeight = MinimumSize().y;
    int barWidth = Bounds().width;
    int side = ButtonSide(buttonSize_);
    std::vector<buttonBarButton *> shown;
    std::vector<int> widths;
    int x = 0, row = 0;
    for (int r = 0; r < buttons_->RowCount(); ++r) {
        buttonBarButton *button = buttons_->ButtonAt(r);
        if (!button || !button->enabled)
            continue;
        const int width = ButtonWidth(*button, side);
        // A row holds at least one button, however narrow the bar.
        if (x > 0 && x + width > barWidth) {
            x = 0;
            ++row;
        }
        button->column = x;
        button->row = row;
        x += width + kGap;
        shown.push_back(button);
        widths.push_back(width);
    }
    int lastRow = row;
    int height = minimumHeight;
    // Two rows of side 20 need 40 plus one gap. A hidden or empty bar falls back to its minimum
    // height.
    if (visible_ && !shown.empty())
        height = (lastRow + 1) * side + kGap * lastRow;
    // The height first, so that the buttons keep their places from the bar's top.
    SetBarHeight(height);
    // The bar's items become the buttons shown, in order; a button that stays keeps its window.
    TakeButtons(shown);
    kitui::Window *window = DetermineWindow();
    std::vector<kitui::Rect> rects;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        buttonBarButton *button = shown[i];
        // Until here the field held the row number from the top; now it becomes a distance from
        // the bottom. With two rows of side 20, row 0 moves up by 20 plus the gap and row 1 gets
        // 0, so the first row is uppermost.
        button->row = (lastRow - button->row) * (side + kGap);
        rects.push_back({button->column, button->row, widths[i], side});
        button->SetBounds(rects.back());
        ShowSizeImage(*button);
        // The item pointer owns the button in form only; TakeButtons must release it before the
        // items are cleared or destroyed.
        items_.push_back(std::unique_ptr<kitui::Item>(button));
        if (!button->Handle())
            button->Realize(this);
        button->UpdateCommandState(window);
    }
    SetSolution(kitui::SpringSolution::FromRects(rects, HostWidth(), HostHeight()));
}

// The height is set in the layout of the bar's host, which is then compiled anew, not in the bar's
// own bounds. Without a host, or if its layout does not know the bar, nothing changes.
void buttonBar::SetBarHeight(int height) {
    kitui::ItemHost *host = Host();
    if (!host)
        return;
    int index = host->IndexOf(this);
    kitui::SpringDomain domain = host->Solution().Edit();
    if (!domain.Object(index))
        return;
    domain.SetFixedBase(index, 5, height);
    host->SetSolution(domain.Compile());
}

void buttonBar::OpenEditor() {
    if (!editor_) {
        const kit::ResDict *resource = ButtonsResource();
        if (!resource)
            return;
        // Made on first use and then kept; the bar deletes it in its destructor.
        editor_ = new buttonBarEditor(*resource, this);
        editor_->SetLeader(DetermineWindow());
    }
    editor_->Show();
}

// ---- runtimeDlg

runtimeDlg::runtimeDlg(buttonBarButton *button, outputText *output) : button_(button), output_(output) {
    const kit::ResDict *resources = kitui::ApplicationResources();
    kitui::Application *app = kitui::Application::Current();
    if (!resources && app)
        resources = &app->Resources();
    Load(kitui::FindLayout(*resources, "Runtime arguments"), "Runtime arguments");
    SetModal(true);
    Centre();
    Open();
}

void runtimeDlg::HandleApply() {
    if (finished_)
        return;
    std::string text;
    if (auto *item = dynamic_cast<kitui::TextItem *>(FindItem("Textitem")))
        text = item->GetText();
    // The typed text counts for this run only. With options "-a" and text "b" the button runs with
    // "-a b" and then gets "-a" back, so the text is not stored with it.
    std::string kept = button_->options;
    button_->options = kept + " " + text;
    button_->RunCommand(output_);
    button_->options = kept;
    Finish();
}

void runtimeDlg::HandleOk() { HandleApply(); }
void runtimeDlg::HandleCancel() { Finish(); }
void runtimeDlg::HandleReset() { Finish(); }

void runtimeDlg::Finish() {
    if (finished_)
        return;
    finished_ = true;
    Close();
    // Finish is called from the dialog's own handlers, so deletion waits for the loop. The flag
    // set above keeps a second call from asking for it again.
    if (kitui::EventLoop *loop = kitui::EventLoop::Main())
        loop->DeleteLater(this);
}

// ---- buttonBarWindow

buttonBarWindow::buttonBarWindow() = default;

buttonBarWindow::~buttonBarWindow() {
    if (tipButton && tipButton->DetermineWindow() == this)
        tipButton = nullptr;
}

buttonBarButton *buttonBarWindow::TipButton() { return tipButton; }

void buttonBarWindow::LoadInit(const kit::ResDict &layout) {
    // Registered before the base class reads the layout, so that loading can fill this bar. If it
    // has no host afterwards, the window works without a bar, and the other methods test for that.
    buttonBar_ = buttonBar::RegisterAsSubLoad(*this, kit::Name("ButtonBar"));
    menuWindow::LoadInit(layout);
    if (!buttonBar_->Host())
        buttonBar_ = nullptr; // the layout has no bar
    tipTimer_ = std::make_unique<tipTimer>();
    // Needs the timer made just above, and must precede Rebuild, which uses the size and
    // visibility read here.
    LoadSettings();
    if (buttonBar_)
        buttonBar_->Rebuild();
    // Made last: Resized tests this pointer and so does not rebuild the bar while the window is
    // still loading.
    commandList_ = std::make_unique<kitui::List>(0, 2);
}

void buttonBarWindow::CopyInit(const kitui::Dialog &source) {
    menuWindow::CopyInit(source);
    // The bar is looked up among the window's own items after the base class has copied them, so
    // this window does not share the source's bar.
    buttonBar_ = buttonBar::CastDown(FindItem("ButtonBar"));
    const auto *other = dynamic_cast<const buttonBarWindow *>(&source);
    if (buttonBar_ && other && other->buttonBar_)
        buttonBar_->CopyFrom(*other->buttonBar_);
    commandList_ = std::make_unique<kitui::List>(0, 2);
    BuildCommandList();
    tipTimer_ = other && other->tipTimer_ ? std::make_unique<tipTimer>(*other->tipTimer_) : std::make_unique<tipTimer>();
    if (buttonBar_)
        buttonBar_->Rebuild();
}

void buttonBarWindow::Open() {
    menuWindow::Open();
    if (buttonBar_)
        buttonBar_->Rebuild();
}

void buttonBarWindow::Resized() {
    menuWindow::Resized();
    // The bar follows the window's width.
    if (buttonBar_ && commandList_)
        buttonBar_->Rebuild();
}

// The point is measured from the bar's lower left corner, as the buttons' bounds are, not from the
// window's.
buttonBarButton *buttonBarWindow::FindButtonAt(int x, int y) const {
    if (!buttonBar_)
        return nullptr;
    for (int i = 0; i < buttonBar_->ItemCount(); ++i) {
        kitui::Item *item = buttonBar_->ItemAt(i);
        if (item->Bounds().Contains(x, y))
            return buttonBarButton::CastDown(item);
    }
    return nullptr;
}

void buttonBarWindow::BuildCommandList() {
    commandList_->Reset(0, 2);
    if (kitui::MenuBar *bar = GetMenuBar())
        for (int m = 0; m < bar->MenuCount(); ++m)
            AddMenuCommands(*bar->MenuAt(m));
}

// Submenus are walked in depth, and their entries join the same flat list. Column 0 gets the title
// without its "&" marks ("&Open" becomes "Open"), column 1 the command, or the tag when the entry
// has no command.
void buttonBarWindow::AddMenuCommands(const kitui::Menu &menu) {
    for (int e = 0; e < menu.EntryCount(); ++e) {
        kitui::MenuEntry *entry = menu.EntryAt(e);
        if (entry->Submenu()) {
            AddMenuCommands(*entry->Submenu());
            continue;
        }
        if (entry->IsSeparator())
            continue;
        std::string title;
        for (char c : entry->Title())
            if (c != '&')
                title += c;
        kit::Name command = entry->Command() ? entry->Command() : entry->Tag();
        int row = commandList_->RowCount();
        commandList_->InsertRowColumn(row, kitui::Orientation::kRows);
        commandList_->SetCellValue(row, 0, title);
        commandList_->SetCellValue(row, 1, std::string(command.Text()));
        // Ends this menu only: a calling menu and the menus after it in the bar are still read.
        if (entry->Tag() == kit::Name("Exit"))
            return;
    }
}

void buttonBarWindow::SetTipDelay(int seconds, int tenths) { tipTimer_->SetDelay(seconds, tenths); }

void buttonBarWindow::GetTipDelay(int &seconds, int &tenths) const {
    seconds = tipTimer_->DelaySeconds();
    tenths = tipTimer_->DelayTenths();
}

void buttonBarWindow::SetTipsEnabled(bool enabled) { tipTimer_->SetEnabled(enabled); }
bool buttonBarWindow::GetTipsEnabled() const { return tipTimer_->Enabled(); }

void buttonBarWindow::ShowButtonBar() {
    if (!buttonBar_)
        return;
    buttonBar_->SetVisible(true);
    buttonBar_->Rebuild();
}

void buttonBarWindow::HideButtonBar() {
    if (!buttonBar_)
        return;
    buttonBar_->SetVisible(false);
    buttonBar_->Rebuild();
}

void buttonBarWindow::LoadSettings() {
    kitui::Application *app = kitui::Application::Current();
    if (!app)
        return;
    kit::ResDict &user = app->Prefs().Dict().EnsureDict("buttonBar");
    const kit::ResDict *defaults = nullptr;
    if (const kit::ResDict *prefs = app->Resources().FindDict("Preferences"))
        defaults = prefs->FindDict("buttonBar");
    if (buttonBar_)
        buttonBar_->LoadSettings(user, defaults);
    // Unlike the bar, the timer gets only the user's settings, not the defaults.
    tipTimer_->Load(user);
}

void buttonBarWindow::StoreSettings() {
    kitui::Application *app = kitui::Application::Current();
    if (!app)
        return;
    kit::ResDict &user = app->Prefs().Dict().EnsureDict("buttonBar");
    if (buttonBar_)
        buttonBar_->StoreSettings(user);
    tipTimer_->Store(user);
}

// The buttons go into the given resource, while size, visibility and tip settings go into the
// application's preferences.
void buttonBarWindow::StoreButtonBar(kit::ResDict &resource) {
    if (buttonBar_)
        buttonBar_->StoreButtons(resource);
    StoreSettings();
}

// The remembered button is kept on purpose of the test in PointerMoved: after a press, its tip
// does not start again until the pointer has left that button.
void buttonBarWindow::CancelTip() {
    if (tipTimer_)
        tipTimer_->Stop();
    tipWindow::CloseCurrent();
}

void buttonBarWindow::PointerMoved(kitui::Point at) {
    menuWindow::PointerMoved(at);
    if (!buttonBar_ || !buttonBar_->IsVisible() || !buttonBar_->Handle() || !tipTimer_)
        return;
    // The bar's lower left corner in the window (its bounds when it is one of the window's own items).
    kitui::Point origin = buttonBar_->Host() == this
                              ? kitui::Point{buttonBar_->Bounds().x, buttonBar_->Bounds().y}
                              : FromItemWindow(buttonBar_->Handle(), buttonBar_->AreaHeight(), {0, 0});
    buttonBarButton *b = FindButtonAt(at.x - origin.x, at.y - origin.y);
    // Acts only when the pointer enters another button, so moving about within one does not
    // restart the delay. The timer is stopped before it is started, which gives the new button its
    // full delay.
    if (b && b != tipButton) {
        if (tipButton)
            tipWindow::CloseCurrent();
        tipTimer_->SetButton(b);
        tipTimer_->Stop();
        tipTimer_->Start();
        tipButton = b;
    } else if (!b && tipButton) {
        tipTimer_->Stop();
        tipWindow::CloseCurrent();
        tipButton = nullptr;
    }
}

void buttonBarWindow::PointerPressed(kitui::Point at) {
    CancelTip();
    menuWindow::PointerPressed(at);
}

void buttonBarWindow::Deactivated() {
    CancelTip();
    menuWindow::Deactivated();
}

// False means that the command did not come from a button of the bar. True means the button was
// found, not that a program started: the path may be empty, or the dialog may still be open.
bool ShellCommandCommand(kitui::Attributes &attributes, outputText *output, percentVariables *variables) {
    buttonBarButton *button = buttonBarButton::CastDown(attributes.object);
    if (!button)
        return false;
    button->Activate(output, variables);
    return true;
}

} // namespace pwb
