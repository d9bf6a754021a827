// Gw radio windows and button windows: a frame holding a grid of buttons made from a button table.
#include "debugger/gui/gw/gw.h"

using namespace wsys;

namespace {

constexpr std::size_t kButtonLabelLimit = 63;

// Stands in for the frame's own procedure once MakeButtons has installed it. The group is found
// through the frame's user data, which is set just after the procedure, so a message arriving
// while it is null takes the default path.
Word GroupFrameProcedure(Handle frame, MessageType message, Word wParam, Word lParam) {
    auto *group = reinterpret_cast<GwButtonGroup *>(GetUserData(frame));
    if (!group)
        return DefaultProcedure(frame, message, wParam, lParam);
    if (message == kMsgHitTest)
        GwShowHelpOnce(group, frame);
    // Right presses are taken over for button windows alone. lParam packs client coordinates,
    // which are converted because ContextClick is given screen coordinates.
    if (message == kMsgRightDown && dynamic_cast<GwButtonWindow *>(group)) {
        Point screen = ClientToScreen(frame, {LowHalf(lParam), HighHalf(lParam)});
        group->ContextClick(frame, screen.x, screen.y);
        return 0;
    }
    return CallProcedure(group->oldProcedure, frame, message, wParam, lParam);
}

} // namespace

// ---- GwButtonGroup

int GwButtonGroup::ContainsControl(std::uint32_t control) { return ButtonOf(control) != nullptr; }

// A click on one of the buttons notifies the button's id with its label.
Word GwButtonGroup::HandleMessage(MessageType message, Word wParam, Word lParam) {
    // wParam's high half carries the notification code and lParam the control's handle. A click
    // from a control outside the group answers -1 without reaching the base class.
    if (message == kMsgCommand && HighUnsigned(wParam) == kNotifyClicked) {
        GwButtonData *button = ButtonOf(static_cast<std::uint32_t>(lParam));
        if (!button)
            return -1;
        Notify(button->id, reinterpret_cast<std::intptr_t>(button->label.c_str()));
        return 0;
    }
    return GwSubwindow::HandleMessage(message, wParam, lParam);
}

GwButtonData *GwButtonGroup::ButtonOf(std::uint32_t control) {
    GwListIterator it(buttons);
    while (GwObject *o = it.Next())
        if (control != 0 && o->handle == control)
            return static_cast<GwButtonData *>(o);
    return nullptr;
}

void GwButtonGroup::LabelFontChanged() {
    SetFont(frame, gwApplication.labelFont);
    GwListIterator it(buttons);
    while (GwObject *o = it.Next())
        SetFont(o->handle, gwApplication.labelFont);
    FitButtons();
    PlaceButtons();
}

void GwButtonGroup::FitButtons() {
    // Starting from givenWidth each time lets the buttons shrink again under a smaller font. With
    // givenWidth 60 and labels needing 50 and 75, all become 75 wide.
    buttonWidth = givenWidth;
    GwListIterator it(buttons);
    while (GwObject *o = it.Next())
        buttonWidth = std::max(buttonWidth, ButtonWidthFor(buttonClass_, gwApplication.labelFont,
                                                           static_cast<GwButtonData *>(o)->label));
    const FontMetrics m = GetFontMetrics(gwApplication.labelFont);
    const int line = m.height + m.externalLeading;
    const int held = buttonClass_ == WindowClass::kPushButton ? line + 6 : line; // a push button's edges
    // The first fitting keeps the height the layout was made with. Later ones compare with it, not
    // with an already grown height, so the group can shrink back.
    if (groupHeight_ < 0)
        groupHeight_ = layout.fixedHeight;
    if (groupHeight_ <= 0 || !table || table->rows < 1 || buttons.count == 0) {
        buttonHeight = std::max(20, held);
        captionDrop = CaptionDrop();
        return;
    }
    // The lowest row ends inside the frame's etched line (2 pixels), which stands 2 pixels inside
    // the layout.
    const int lastRow = std::min(table->rows, buttons.count) - 1;
    buttonHeight = std::max(20, held);
    captionDrop = CaptionDrop();
    // Place reads buttonHeight and captionDrop, so both are set first. With no caption,
    // captionDrop 0 and buttonHeight 20, row 2 starts 59 below the layout's top and reach is 79.
    // The group then needs 83: a starting height of 70 grows to 83, one of 100 stays.
    const int reach = Place(0, lastRow).y - layout.y + buttonHeight;
    layout.fixedHeight = height = std::max(groupHeight_, reach + 4);
}

void GwButtonGroup::SetSensitivity(int buttonId, int flag) {
    // If ids repeat, only the first matching button in the list is changed.
    GwListIterator it(buttons);
    while (GwObject *o = it.Next())
        if (o->id == buttonId) {
            EnableWindow(o->handle, flag != 0);
            static_cast<GwButtonData *>(o)->enabled = flag;
            return;
        }
    gwErrorReporter.Error("%s::SetSensitivity - no data for button %d", className_, buttonId);
}

void GwButtonGroup::MakeButtons(const char *name, WindowClass windowClass) {
    className_ = name;
    buttonClass_ = windowClass;
    // The frame must exist by now, so both Init methods call Create first. It is hooked before the
    // table is checked, so a group without buttons still handles its frame's messages.
    oldProcedure = SetProcedure(frame, GroupFrameProcedure);
    SetUserData(frame, reinterpret_cast<Word>(this));
    if (!table) {
        gwErrorReporter.Error("%s - no subwindow contents defined", name);
        return;
    }
    if (!table->entries) {
        gwErrorReporter.Error("%s - no control definition", name);
        return;
    }
    if (table->columns < 1)
        return;
    // Entries run down each column, and an id of 0 ends both loops. The counts are tested before
    // the id, so a full table needs no closing entry. With 3 rows, the fourth entry starts column
    // 1.
    const GwButtonEntry *entry = table->entries;
    for (int column = 0; column < table->columns && entry->id != 0; ++column)
        for (int row = 0; row < table->rows && entry->id != 0; ++row, ++entry) {
            auto *data = new GwButtonData;
            data->id = entry->id;
            std::string_view text = entry->label ? entry->label : "";
            if (text.size() > kButtonLabelLimit)
                gwErrorReporter.Error("%s - '%s' too long (truncating)", name, entry->label);
            // A 70-character label is reported but still used, cut to its first 63.
            data->label = text.substr(0, kButtonLabelLimit);
            Point at = Place(column, row);
            WindowSpec spec;
            spec.windowClass = windowClass;
            spec.parent = ownerWindow->handle;
            spec.id = entry->id;
            spec.text = data->label;
            spec.style = kStyleVisible | kStyleTabStop | (buttons.count == 0 ? kStyleGroup : 0);
            // Size and place are provisional: FitButtons needs all the labels before it can choose
            // the final width.
            spec.rect = RectXYWH(at.x, at.y, buttonWidth, 20);
            data->handle = CreateWindow(spec);
            SetFont(data->handle, gwApplication.labelFont);
            buttons.Append(data);
        }
    const int made = layout.fixedHeight;
    FitButtons();
    // Laid out again when the font in use makes the group taller than it was made.
    if (layout.fixedHeight != made && ownerWindow)
        GwSubwindow::Resize(ownerWindow->width, ownerWindow->height);
    // The qualified Resize above skips the override that places buttons, so they are placed here
    // whether or not the height changed.
    PlaceButtons();
}

void GwButtonGroup::PlaceButtons() {
    if (!table || !table->entries || table->columns < 1)
        return;
    GwListIterator it(buttons);
    for (int index = 0; GwObject *o = it.Next(); ++index) {
        int rows = std::max(1, table->rows);
        // Reverses the column-by-column order of MakeButtons: with 3 rows, index 4 is column 1,
        // row 1.
        Point at = Place(index / rows, index % rows);
        MoveWindow(o->handle, at.x, at.y, buttonWidth, buttonHeight);
    }
}

// ---- GwRadioWindow

void GwRadioWindow::Init(GwWindow *window, int w, int h, GwArgs args) {
    GwArgReader reader(args, "GwRadioWindow::Init - unrecognised ArgType %d");
    // The table is kept by pointer, so it must outlive the group: later fitting and placing read
    // its rows again.
    while (int argType = reader.Next()) {
        if (argType == 36)
            table = static_cast<const GwButtonTable *>(reader.Pointer());
        else if (argType == 55)
            givenWidth = reader.Number();
        else
            TakeBaseArgType(argType, reader);
    }
    GwSubwindow::Create(window, w, h, 1, 1);
    MakeButtons("GwRadioWindow", WindowClass::kRadioButton);
}

// Columns stand buttonWidth + 6 apart and rows buttonHeight + 2. At width 80, column 1 starts 92
// to the right of the layout's left edge.
Point GwRadioWindow::Place(int column, int row) const {
    int t = (caption.empty() ? 15 : 25) + captionDrop;
    return {layout.x + 6 + (buttonWidth + 6) * column, layout.y + t + (buttonHeight + 2) * row};
}

// The buttons' labels stand on the frame: they take its colours.
Brush GwRadioWindow::ContainedColour(Canvas *dc, std::uint32_t) { return OwnColour(dc); }

void GwRadioWindow::Resize(int areaWidth, int areaHeight) {
    GwSubwindow::Resize(areaWidth, areaHeight);
    PlaceButtons();
}

// The index counts down the columns in list order and is not the button's id; -1 means none is
// checked.
int GwRadioWindow::GetSelected() {
    GwListIterator it(buttons);
    for (int index = 0; GwObject *o = it.Next(); ++index)
        if (ButtonGetCheck(o->handle))
            return index;
    return -1;
}

void GwRadioWindow::SetSelected(int index) {
    // The old button is cleared before the new one is set. A negative index only clears: with
    // button 2 checked, -1 leaves none checked.
    int before = GetSelected();
    if (before >= 0 && before != index)
        ButtonSetCheck(buttons.At(before)->handle, false);
    if (GwObject *o = index >= 0 ? buttons.At(index) : nullptr)
        ButtonSetCheck(o->handle, true);
}

// ---- GwButtonWindow

void GwButtonWindow::Init(GwWindow *window, int w, int h, GwArgs args) {
    GwArgReader reader(args, "GwButtonWindow::Init - unrecognised ArgType %d");
    while (int argType = reader.Next()) {
        if (argType == 36)
            table = static_cast<const GwButtonTable *>(reader.Pointer());
        else if (argType == 54)
            frameVisible = reader.Number();
        else if (argType == 55)
            givenWidth = reader.Number();
        else
            TakeBaseArgType(argType, reader);
    }
    GwSubwindow::Create(window, w, h, frameVisible, 1);
    MakeButtons("GwButtonWindow", WindowClass::kPushButton);
}

void GwButtonWindow::Resize(int areaWidth, int areaHeight) {
    GwSubwindow::Resize(areaWidth, areaHeight);
    PlaceButtons();
}

// The 4-pixel gap is added once, below row 0, and later rows touch: at height 20, rows 1, 2 and 3
// start 24, 44 and 64 below the first.
Point GwButtonWindow::Place(int column, int row) const {
    int t = (caption.empty() ? 15 : 20) + captionDrop;
    return {layout.x + 10 + (buttonWidth + 10) * column,
            layout.y + t + (row == 0 ? 0 : buttonHeight * row + 4)};
}
