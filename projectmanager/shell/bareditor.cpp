/*
 * Runs the two dialogs that edit a button bar: one for the list of buttons, size and tips, and one
 * for a single button. Changes in the first act on the live bar at once, and a snapshot of the
 * bar, renewed by Apply, is what Reset and Cancel put back. The second writes its fields into a
 * button only on Apply or OK, then posts an event that adds a new button to the list and rebuilds
 * the bar; giving up posts a cancel event that deletes a new button. Lists pass between bar and
 * view by plain pointer, so they must be released from the view, not destroyed with it.
 */
#include "projectmanager/shell/bareditor.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/widgets/messages.h"

#include <algorithm>

namespace pwb {

namespace {

// The item with the tag anywhere inside the host: its items, then inside containers and notebook pages.
kitui::Item *FindDeep(const kitui::ItemHost &host, kit::Name tag) {
    // A direct item wins over one with the same tag deeper inside; below that level the search
    // goes depth first in item order.
    if (kitui::Item *item = host.FindItem(tag))
        return item;
    for (int i = 0; i < host.ItemCount(); ++i) {
        kitui::Item *item = host.ItemAt(i);
        if (auto *inner = dynamic_cast<kitui::ItemHost *>(item))
            if (kitui::Item *found = FindDeep(*inner, tag))
                return found;
        // A page can carry the tag itself, so its own tag is tested before its contents are
        // searched.
        if (auto *notebook = dynamic_cast<kitui::Notebook *>(item))
            for (int p = 0; p < notebook->PageCount(); ++p) {
                if (notebook->PageAt(p)->Tag() == tag)
                    return notebook->PageAt(p);
                if (kitui::Item *found = FindDeep(*notebook->PageAt(p), tag))
                    return found;
            }
    }
    return nullptr;
}

// Takes null, so the result of a search by tag can be passed on untested.
void Enable(kitui::Item *item, bool enable) {
    if (item)
        item->SetEnabled(enable);
}

// The delay as the label shows it: 1 and 2 give "1.2".
std::string DelayText(int seconds, int tenths) { return std::to_string(seconds) + "." + std::to_string(tenths); }

} // namespace

// ---- The bar editor's list

kitui::Rect buttonBarEditorListView::CheckBox(const kitui::Rect &cell) {
    // The square that reacts to a click, as high as the cell less 4: a cell 20 high gives 16 by
    // 16, 2 in from the corner. The box drawn may be smaller, since it also follows the font's
    // height.
    kitui::Rect box{cell.x + 2, cell.y + 2, cell.width - 4, cell.height - 4};
    box.width = box.height;
    return box;
}

void buttonBarEditorListView::DrawCellContents(kitui::Graphics &g, kitui::Cell cell, bool selected,
                                               const kitui::Rect &r) {
    // The list holds plain pointers to the bar's own buttons in column 0; a row without one draws
    // nothing.
    auto *button = kitui::CellPointer<buttonBarButton>(GetList()->GetCellValue(cell.row, 0));
    if (!button)
        return;
    // At least 4 and as high as the font, but never more than the cell leaves: font 14 in a cell
    // 20 high gives min(14, 16) = 14.
    int side = std::max(4, kitui::DefaultFont().Height());
    side = std::min(side, r.height - 4);
    g.Push();
    g.SetColour(DetermineColour(kitui::kForeground));
    kitui::Rect box{r.x + 2, r.y + 2, side, side};
    g.StrokeRect(box);
    if (button->enabled) {
        // A red tick, side / 3 pixels thick (y grows upwards: y + 3 is the bottom).
        g.SetColour(wsys::Rgb(255, 0, 0));
        // Each pass shifts the tick's low point right and its far end down by one. With side 12
        // there are four strokes, from (3, 9) through (7 + k, 3) to (13, 13 - k), counted from the
        // cell's corner.
        for (int k = 0; k < std::max(1, side / 3); ++k)
            g.Polyline({{r.x + 3, r.y + side / 2 + 3}, {r.x + side / 3 + 3 + k, r.y + 3}, {r.x + side + 1, r.y + side + 1 - k}});
    }
    g.SetColour(CellTextColour(selected));
    // The text starts past a square as wide as the cell is high, so descriptions line up whatever
    // the size of the box.
    g.DrawText(button->description, {r.x + r.height + 4, r.y, r.width - r.height - 4, r.height});
    g.Pop();
}

void buttonBarEditorListView::ButtonDown(const kitui::PointerEvent &event) {
    // The base class goes first because the row is read below from the selection it leaves.
    kitui::ListView::ButtonDown(event);
    // The second press of a double click is left out, or opening a button for editing would also
    // switch it.
    if (event.button != 1 || event.doubleClick || !editor)
        return;
    kitui::Cell cell = GetList()->GetSelectedCell();
    if (!cell.IsNone() && CheckBox(CellRect(cell)).Contains(event.at.x, event.at.y))
        SwitchButton(cell);
}

bool buttonBarEditorListView::KeyDown(const kitui::KeyEvent &event) {
    // Space with Alt or Control keeps its usual meaning in the list; Shift makes no difference.
    if (event.key != wsys::kKeySpace || (event.modifiers & (wsys::kModAlt | wsys::kModControl)))
        return kitui::ListView::KeyDown(event);
    if (kitui::Cell at = KeysCell(); !at.IsNone() && editor)
        SwitchButton(at);
    // Space counts as used even when no row has the keys, so the base class does not act on it.
    return true;
}

void buttonBarEditorListView::SwitchButton(kitui::Cell cell) {
    auto *button = kitui::CellPointer<buttonBarButton>(GetList()->GetCellValue(cell.row, 0));
    if (!button)
        return;
    // This changes the bar's own button at once, not a copy; Reset can undo it because the
    // snapshot has buttons of its own.
    button->enabled = !button->enabled;
    InvalidateCell(cell);
    editor->Bar()->Rebuild();
}

void buttonBarEditorListView::ObserveDialogItem() {
    kitui::ListView::ObserveDialogItem();
    // Only a double click opens the button editor; a single one just selects. The button is passed
    // as an existing one, so giving up the edit will not delete it.
    if (!editor || LastPointerClickCount() != 2)
        return;
    kitui::Cell cell = GetList()->GetSelectedCell();
    if (!cell.IsNone())
        if (auto *button = kitui::CellPointer<buttonBarButton>(GetList()->GetCellValue(cell.row, 0)))
            editor->EditButton(button, true);
}

// ---- The bar editor's buttons and controls

template <int Action> void barEditorButton<Action>::ObserveDialogItem() {
    kitui::Button::ObserveDialogItem();
    if (!editor)
        return;
    // Action is a template constant, so each button class runs just one of these cases.
    switch (Action) {
    case kAddAction:
        editor->AddButton();
        break;
    case kEditAction:
        editor->EditSelected();
        break;
    case kRemoveAction:
        editor->RemoveSelected();
        break;
    case kMoveUpAction:
        editor->MoveSelected(-1);
        break;
    case kMoveDownAction:
        editor->MoveSelected(1);
        break;
    case kForegroundAction:
    case kBackgroundAction: {
        buttonBar *bar = editor->Bar();
        bool foreground = Action == kForegroundAction;
        auto *chooser = new pwbcolorchsr;
        const std::optional<wsys::Colour> &now = foreground ? bar->tipForeground : bar->tipBackground;
        // With no tip colour set yet, the chooser starts from black for the text and white for the
        // background.
        chooser->SetColour(now.value_or(foreground ? wsys::Rgb(0, 0, 0) : wsys::Rgb(255, 255, 255)));
        chooser->SetTitle(foreground ? "Set tip foreground color" : "Set tip background color");
        buttonBarEditor *leader = editor;
        // The callback takes a copy of the bar editor's pointer and does not reach through this
        // button.
        chooser->applyColour = [leader, foreground](kitui::ColourChooser &c, wsys::Colour) {
            foreground ? ApplyTipForeground(c, leader) : ApplyTipBackground(c, leader);
        };
        chooser->Process();
        break;
    }
    case kFontAction: {
        buttonBar *bar = editor->Bar();
        auto *chooser = new pwbfontchsr;
        // A bar without a tip font of its own starts the chooser from the font of the dialog.
        kitui::FontKey key = bar->tipFont ? bar->tipFont->Key() : editor->DetermineFont().Key();
        chooser->Preset(key);
        buttonBarEditor *leader = editor;
        chooser->applyFont = [leader](kitui::FontChooser &, const std::string &face, int points) {
            // Only family and size come from the chooser; the rest of the key keeps its default
            // values.
            kitui::FontKey chosen;
            chosen.family = face;
            chosen.points = points;
            return ApplyTipFont(kitui::Font(chosen), leader);
        };
        chooser->Process();
        break;
    }
    default:
        break;
    }
}

// The template's body stands in this source file, so every action used elsewhere needs an
// instantiation here. A new action needs both a case above and a line here.
template class barEditorButton<kAddAction>;
template class barEditorButton<kEditAction>;
template class barEditorButton<kRemoveAction>;
template class barEditorButton<kMoveUpAction>;
template class barEditorButton<kMoveDownAction>;
template class barEditorButton<kForegroundAction>;
template class barEditorButton<kBackgroundAction>;
template class barEditorButton<kFontAction>;

// Stores the colour straight in the bar, and gives it back even when there is no editor to store
// it for.
wsys::Colour ApplyTipForeground(kitui::ColourChooser &chooser, buttonBarEditor *leader) {
    if (leader)
        leader->Bar()->tipForeground = chooser.Colour();
    return chooser.Colour();
}

wsys::Colour ApplyTipBackground(kitui::ColourChooser &chooser, buttonBarEditor *leader) {
    if (leader)
        leader->Bar()->tipBackground = chooser.Colour();
    return chooser.Colour();
}

bool ApplyTipFont(const kitui::Font &font, buttonBarEditor *leader) {
    if (leader)
        leader->Bar()->tipFont = font;
    return true;
}

void delayCntrl::ObserveDialogItem() {
    kitui::Slider::ObserveDialogItem();
    // The slider counts tenths of a second: 25 is split into 2 and 5, shown as "2.5" and passed on
    // as seconds and tenths.
    int v = GetValue();
    if (label)
        label->SetTitle(DelayText(v / 10, v % 10));
    // Without a bar window the label still follows the slider, but no delay is set.
    if (editor && editor->BarWindow())
        editor->BarWindow()->SetTipDelay(v / 10, v % 10);
}

int sizeCntrl::SizeCode() const {
    kitui::Item *on = GetSelection();
    if (on && on->Tag() == kit::Name("SmallButtons"))
        return 0;
    if (on && on->Tag() == kit::Name("RegularButtons"))
        return 1;
    // Large is also the answer when nothing is selected, so the code is always 0, 1 or 2.
    return 2;
}

// The inverse of SizeCode: any code other than 0 and 1 selects the large buttons.
void sizeCntrl::SelectSize(int code) {
    const char *tag = code == 0 ? "SmallButtons" : code == 1 ? "RegularButtons" : "LargeButtons";
    if (kitui::Item *toggle = FindItem(tag))
        Select(toggle);
}

void sizeCntrl::ObserveDialogItem() {
    kitui::ExclusiveGroup::ObserveDialogItem();
    // The editor pointer stays null until the dialog's constructor has shown the bar's settings,
    // so showing them does not rebuild the bar.
    if (!editor)
        return;
    editor->Bar()->SetButtonSize(SizeCode());
    editor->Bar()->Rebuild();
}

void showTipsCntrl::ObserveDialogItem() {
    kitui::Toggle::ObserveDialogItem();
    if (editor && editor->BarWindow())
        editor->BarWindow()->SetTipsEnabled(GetValue() != 0);
}

// ---- buttonBarEditor

buttonBarEditor::buttonBarEditor(const kit::ResDict &resource, buttonBar *bar) : resource_(resource), bar_(bar) {
    // The snapshot is taken before any control can change the bar. It needs buttons of its own, as
    // its buttons and the bar's are deleted separately.
    snapshot_ = bar_->GetButtonList()->Copy();
    snapshotSize_ = bar_->GetButtonSize();
    // The items with classes of their own are requested before Load reads the layout; their
    // pointers can be used at once, so most get their editor here.
    listView_ = RequestSubLoad<buttonBarEditorListView>(kit::Name("ListView"));
    listView_->editor = this;
    RequestSubLoad<addButton>(kit::Name("AddHurl"))->editor = this;
    RequestSubLoad<editButton>(kit::Name("EditHurl"))->editor = this;
    RequestSubLoad<removeButton>(kit::Name("RemoveHurl"))->editor = this;
    RequestSubLoad<moveupButton>(kit::Name("MoveUp"))->editor = this;
    RequestSubLoad<movedownButton>(kit::Name("MoveDown"))->editor = this;
    slider_ = RequestSubLoad<delayCntrl>(kit::Name("DelaySlider"));
    RequestSubLoad<setTooltipForegroundButton>(kit::Name("SetTooltipForeground"))->editor = this;
    RequestSubLoad<setTooltipBackgroundButton>(kit::Name("SetTooltipBackground"))->editor = this;
    RequestSubLoad<setTooltipFontButton>(kit::Name("SetTooltipFont"))->editor = this;
    size_ = RequestSubLoad<sizeCntrl>(kit::Name("ButtonSize"));
    tips_ = RequestSubLoad<showTipsCntrl>(kit::Name("ShowTooltips"));
    SetButtons(kApply);
    Load(kitui::FindLayout(resource_, "Bar Editor"), "Bar Editor");
    // The label has no class of its own and can only be looked up once the layout is loaded.
    slider_->label = FindDeep(*this, kit::Name("DelayLabel"));
    listView_->TakeList(); // the view's own empty list goes; from now on it shows lists it does not own
    ShowList(bar_->GetButtonList());
    buttonBarWindow *window = BarWindow();
    // A bar that is not in a button bar window counts as having its tips on.
    snapshotTips_ = window ? window->GetTipsEnabled() : true;
    if (window)
        window->GetTipDelay(snapshotSeconds_, snapshotTenths_);
    ShowSettings();
    // The controls act from now on (setting them above was no use).
    slider_->editor = this;
    size_->editor = this;
    tips_->editor = this;
}

buttonBarEditor::~buttonBarEditor() {
    // An edit still pending is settled first, while this dialog is whole, because its cancel event
    // calls back into it.
    if (buttonEditor_)
        buttonEditor_->Discard();
    buttonEditor_.reset();
    // The list shown is the bar's.
    if (listView_ && listView_->GetList())
        listView_->TakeList().release();
    // Destroying the list does not delete its buttons, so they are deleted explicitly before the
    // snapshot goes.
    if (snapshot_)
        snapshot_->DeleteButtons();
    // OnClosed has already told the bar when the dialog was closed, and the bar may be gone by
    // now, so it must not be touched again.
    if (!closing_)
        bar_->EditorGone(this);
}

// Null when the bar's dialog is no button bar window, which is why callers test the result.
buttonBarWindow *buttonBarEditor::BarWindow() const { return buttonBarWindow::CastDown(bar_->DetermineDialog()); }

void buttonBarEditor::ShowList(buttonBarButtonsList *list) {
    // The view holds its list as an owner would, but the bar owns it; letting go without deleting
    // keeps the bar's list alive.
    if (listView_->GetList())
        listView_->TakeList().release();
    list->SetSelectMethod(kitui::kSelectOne);
    listView_->SetList(std::unique_ptr<kitui::List>(list));
    // The single column takes the whole width of the view.
    listView_->SetColumnWidth(0, listView_->ViewWidth());
}

void buttonBarEditor::ShowSettings() {
    size_->SelectSize(bar_->GetButtonSize());
    buttonBarWindow *window = BarWindow();
    tips_->SetValue(window && window->GetTipsEnabled() ? 1 : 0);
    // Without a bar window the delay shown is half a second: slider 5, label "0.5". A window with
    // 1 second and 5 tenths gives 15 and "1.5".
    int seconds = 0, tenths = 5;
    if (window)
        window->GetTipDelay(seconds, tenths);
    slider_->SetValue(seconds * 10 + tenths);
    if (slider_->label)
        slider_->label->SetTitle(DelayText(seconds, tenths));
}

// Makes the present state the one Reset returns to: the buttons, their size, whether tips show,
// and the delay. Without a bar window the tip values of the last snapshot stay.
void buttonBarEditor::TakeSnapshot() {
    if (snapshot_)
        snapshot_->DeleteButtons();
    snapshot_ = bar_->GetButtonList()->Copy();
    snapshotSize_ = bar_->GetButtonSize();
    if (buttonBarWindow *window = BarWindow()) {
        snapshotTips_ = window->GetTipsEnabled();
        window->GetTipDelay(snapshotSeconds_, snapshotTenths_);
    }
}

void buttonBarEditor::Show() {
    if (!IsOpen()) {
        Centre();
        Open();
    } else if (IsIconified()) {
        Uniconify();
    } else {
        Raise();
    }
    // A button editor left open comes forward after this dialog, so it ends up in front.
    if (IsButtonEditorOpen())
        buttonEditor_->Show();
}

bool buttonBarEditor::IsButtonEditorOpen() const { return buttonEditor_ && buttonEditor_->IsOpen(); }

void buttonBarEditor::EditButton(buttonBarButton *button, bool existing) {
    // One edit at a time: a second request while the button editor is open is ignored.
    if (IsButtonEditorOpen() || !button)
        return;
    // The button editor is made at the first edit and kept for later ones; the command list is
    // copied into it only then.
    if (!buttonEditor_) {
        buttonEditor_ = std::make_unique<buttonBarButtonEditor>(resource_);
        if (buttonBarWindow *window = BarWindow(); window && window->GetCommandList())
            buttonEditor_->SetCommandList(*window->GetCommandList());
    }
    // Both events read this flag when they are handled, to tell a new button, not yet in the list,
    // from one the bar has.
    editingExisting_ = existing;
    buttonEditor_->SetButton(button);
    // The events belong to this one edit: whichever way it ends, one of the two is used and the
    // other dropped.
    buttonEditor_->SetEvents(std::make_unique<buttonEditedEvent>(this, button),
                             std::make_unique<buttonEditCancelledEvent>(this, button));
    buttonEditor_->SetLeader(this);
    buttonEditor_->Show();
    // Remove would delete the button being edited, so Add, Edit and Remove are off until one of
    // the events is handled. The move buttons stay on, as they only change the order.
    EnableListButtons(false);
}

void buttonBarEditor::EnableListButtons(bool enable) {
    for (const char *tag : {"AddHurl", "EditHurl", "RemoveHurl"})
        Enable(FindDeep(*this, kit::Name(tag)), enable);
}

// The row of the selected button, or -1 when there is no list or no selection.
int buttonBarEditor::SelectedRow() const {
    kitui::Cell cell = listView_->GetList() ? listView_->GetList()->GetSelectedCell() : kitui::Cell{};
    return cell.IsNone() ? -1 : cell.row;
}

void buttonBarEditor::AddButton() { EditButton(new buttonBarButton, false); }

void buttonBarEditor::EditSelected() {
    int row = SelectedRow();
    if (row < 0) {
        GetShell().Display(3, 11, {});
        return;
    }
    EditButton(bar_->GetButtonList()->ButtonAt(row), true);
}

void buttonBarEditor::RemoveSelected() {
    int row = SelectedRow();
    if (row < 0) {
        GetShell().Display(3, 11, {});
        return;
    }
    buttonBarButton *button = bar_->GetButtonList()->ButtonAt(row);
    // The row goes first, then the bar is rebuilt without the button, and only then is the button
    // deleted, so that neither list nor bar still shows it.
    bar_->GetButtonList()->RemoveRowColumn(row, kitui::Orientation::kRows);
    bar_->Rebuild();
    delete button;
}

void buttonBarEditor::MoveSelected(int by) {
    int row = SelectedRow();
    if (row < 0) {
        GetShell().Display(3, 11, {});
        return;
    }
    int to = row + by;
    // Moving the first button up or the last one down does nothing: row 0 with -1 gives -1, and
    // row 4 of 5 with +1 gives 5.
    if (to < 0 || to >= bar_->GetButtonList()->RowCount())
        return;
    bar_->GetButtonList()->MoveRowColumn(row, to, kitui::Orientation::kRows);
    bar_->Rebuild();
}

void buttonBarEditor::HandleApply() {
    bar_->SetButtonSize(size_->SizeCode());
    // The changes are on the bar already; Apply only makes them the state a later Reset goes back
    // to.
    TakeSnapshot();
}

void buttonBarEditor::HandleOk() {
    HandleApply();
    Close();
}

void buttonBarEditor::HandleReset() {
    buttonBarButtonsList *previous = bar_->GetButtonList();
    // The snapshot itself becomes the bar's list, so its ownership is given up here and a fresh
    // copy takes its place below. Reset can therefore be used again and again.
    buttonBarButtonsList *restored = snapshot_.release();
    bar_->SetButtonList(restored);
    ShowList(restored);
    snapshot_ = restored->Copy();
    bar_->SetButtonSize(snapshotSize_);
    if (buttonBarWindow *window = BarWindow()) {
        window->SetTipsEnabled(snapshotTips_);
        window->SetTipDelay(snapshotSeconds_, snapshotTenths_);
    }
    // The controls are set after the bar and its window have their old values back, since they are
    // filled from those.
    ShowSettings();
    bar_->Rebuild();
    // The replaced list goes last, once the view shows the restored one and the bar has been
    // rebuilt from it.
    previous->DeleteButtons();
    delete previous;
}

void buttonBarEditor::HandleCancel() {
    // The changes have been acting on the bar all along, so cancelling has to put the snapshot
    // back before closing.
    HandleReset();
    Close();
}

void buttonBarEditor::OnClosed() {
    // Tells the destructor, which runs later, not to call the bar again.
    closing_ = true;
    if (buttonEditor_) {
        // The pending edit is cancelled directly, not through the queue, because the button editor
        // is destroyed two lines below. The Close that follows then finds nothing left to post.
        buttonEditor_->Discard();
        buttonEditor_->Close();
        buttonEditor_.reset();
    }
    // The bar may go before the loop deletes the dialog: nothing of it is kept.
    if (listView_->GetList())
        listView_->TakeList().release();
    bar_->EditorGone(this);
    // Deletion waits for the loop, because this method is still running inside the dialog's own
    // Close.
    if (kitui::EventLoop *loop = kitui::EventLoop::Main())
        loop->DeleteLater(this);
}

// ---- The button editor's events

void buttonEditedEvent::Handle() {
    // A new button joins the list only here, after it was applied; an existing one was changed in
    // place, so rebuilding the bar is enough.
    if (!editor_->IsEditingExisting())
        editor_->Bar()->GetButtonList()->Append(button_);
    editor_->EnableListButtons(true);
    editor_->Bar()->Rebuild();
}

void buttonEditCancelledEvent::Handle() {
    // A new button given up was never in the list and nobody else deletes it. An existing one
    // stays with the bar.
    if (!editor_->IsEditingExisting())
        delete button_;
    editor_->EnableListButtons(true);
}

// ---- Previews and icon lists

void iconBox::SetImage(std::optional<kitui::Image> image) {
    image_ = std::move(image);
    Invalidate();
}

void iconBox::Draw(kitui::Graphics &g) {
    kitui::Rect all{0, 0, bounds_.width, bounds_.height};
    g.Push();
    g.SetColour(DetermineColour(kitui::kBackground));
    g.FillRect(all);
    g.SetColour(DetermineColour(kitui::kShadowEdge));
    g.StrokeRect(all);
    // Centred at its own size: an image 30 wide in a box 40 wide starts at 5. A larger one gives a
    // negative start and sticks out evenly on both sides.
    if (image_)
        g.DrawImage(*image_, {(bounds_.width - image_->Width()) / 2, (bounds_.height - image_->Height()) / 2,
                              image_->Width(), image_->Height()});
    g.Pop();
}

// The list's cells hold plain pointers, so the images have to be deleted before the list is.
iconListView::~iconListView() { DeleteImages(); }

void iconListView::DeleteImages() {
    kitui::List *list = GetList();
    if (!list)
        return;
    for (int c = 0; c < list->ColumnCount(); ++c)
        delete kitui::CellPointer<kitui::Image>(list->GetCellValue(0, c));
    // Emptying the list leaves no cell pointing at a deleted image; ImageAt then gives null
    // because there are no rows.
    list->Reset(0, 1);
}

const kitui::Image *iconListView::ImageAt(int column) const {
    kitui::List *list = GetList();
    return list && list->RowCount() > 0 ? kitui::CellPointer<kitui::Image>(list->GetCellValue(0, column)) : nullptr;
}

void iconListView::Fill(const kit::ResDict &resource) {
    DeleteImages();
    // One row with a column for each entry, and at least one column. Entries that are skipped
    // leave unused columns at the end: five entries with two left out fill columns 0 to 2.
    auto list = std::make_unique<kitui::List>(1, std::max<int>(1, static_cast<int>(resource.Size())));
    int column = 0;
    for (std::size_t i = 0; i < resource.Size(); ++i) {
        const kit::ResDict *picture = resource.ValueAt(i).If<kit::ResDict>();
        if (!picture)
            continue;
        std::string tag(resource.KeyAt(i).Text());
        try {
            auto *image = new kitui::Image(kitui::Image::FromResource(*picture, tag));
            image->SetName(tag);
            // The column advances only once an image has been made, so one that fails leaves no
            // gap. The view deletes the image later.
            list->SetCellValue(0, column++, static_cast<void *>(image));
        } catch (const kit::Exception &) {
            // A picture that does not hold together is left out.
        }
    }
    list->SetSelectMethod(kitui::kSelectOne);
    SetList(std::move(list));
    // The new list needs its cell sizes set again, from the side kept by SetCellSide.
    SetCellSide(cellSide_);
    GetList()->SelectCell({0, 0});
}

void iconListView::SetCellSide(int side) {
    cellSide_ = side;
    SetAllRowHeights(side);
    SetAllColumnWidths(side);
}

// Selects the first image with this name and copies it to the preview. With no match the first
// cell is selected and the preview keeps its picture.
void iconListView::SelectByTag(std::string_view tag) {
    kitui::List *list = GetList();
    if (!list)
        return;
    for (int c = 0; c < list->ColumnCount(); ++c)
        if (const kitui::Image *image = ImageAt(c); image && image->Name() == tag) {
            if (preview)
                preview->SetImage(*image);
            list->SelectCell({0, c});
            return;
        }
    list->SelectCell({0, 0});
}

void iconListView::DrawCellContents(kitui::Graphics &g, kitui::Cell cell, bool, const kitui::Rect &r) {
    if (const kitui::Image *image = ImageAt(cell.column))
        g.DrawImage(*image, {r.x + (r.width - image->Width()) / 2, r.y + (r.height - image->Height()) / 2,
                             image->Width(), image->Height()});
}

void iconListView::ObserveDialogItem() {
    kitui::ListView::ObserveDialogItem();
    // A single click only selects; a double click copies the icon to the preview, and the
    // preview's image is what Apply stores in the button.
    if (LastPointerClickCount() != 2 || !preview || !GetList())
        return;
    kitui::Cell cell = GetList()->GetSelectedCell();
    if (const kitui::Image *image = cell.IsNone() ? nullptr : ImageAt(cell.column))
        preview->SetImage(*image);
}

void largeIconListView::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    iconListView::LoadInit(entry, context);
    SetCellSide(30);
}

void smallIconListView::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    iconListView::LoadInit(entry, context);
    SetCellSide(20);
}

void iconEditor::Open() {
    // The image editor works on the preview's own image, so everything that could replace that
    // image, or open the editor again, is off until it closes.
    for (const char *tag : {"LargeIconList", "SmallIconList", "EditLargeIcon", "EditSmallIcon"})
        Enable(owner_.Find(tag), false);
    kitui::ImageEditor::Open();
}

void iconEditor::OnClosed() {
    for (const char *tag : {"LargeIconList", "SmallIconList", "EditLargeIcon", "EditSmallIcon"})
        Enable(owner_.Find(tag), true);
    if (owner_.IsOpen())
        owner_.Invalidate();
    // The image was changed in place, without SetImage, so the previews have to be told to draw
    // again.
    owner_.LargePreview()->Invalidate();
    owner_.SmallPreview()->Invalidate();
}

// ---- The button editor's controls

void commandCntrl::ObserveDialogItem() {
    kitui::ExclusiveGroup::ObserveDialogItem();
    if (editor)
        editor->ShowShell(GetSelection() && GetSelection()->Tag() == kit::Name("ShellToggle"));
}

wsys::Word shellTextItem::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    wsys::Word result = kitui::TextItem::HandleMessage(type, w, l);
    // Runs after the base class has taken the key, so the names follow the text with that key in
    // it. Typing here overwrites the description, tooltip and status texts.
    if ((type == wsys::kMsgChar || type == wsys::kMsgKeyDown) && editor)
        editor->NameAfter(GetText());
    return result;
}

void browseShellCommandButton::ObserveDialogItem() {
    kitui::Button::ObserveDialogItem();
    pwbfilechsr *chooser = general::GetFileChooser();
    if (!chooser || !editor)
        return;
    // The callback is a plain function and finds the button editor through this pointer, so it
    // must be set before the chooser opens.
    chooser->client = editor;
    chooser->OpenWith(1, 1, 0, nullptr, ApplyShellCommandPath, nullptr, nullptr);
}

// Trims spaces at both ends and quotes a location with a space inside: "  a b " becomes "a b" in
// quotes, while a location without spaces stays bare. Arguments do not belong here, as they would
// end up inside the quotes.
std::string QuotedProgramLocation(std::string location) {
    const auto first = location.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    location = location.substr(first, location.find_last_not_of(' ') - first + 1);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    const bool quoted = location.size() >= 2 && location.front() == '"' && location.back() == '"';
    if (!quoted && location.find(' ') != std::string::npos)
        location = "\"" + location + "\"";
    return location;
}

bool ApplyShellCommandPath(pwbfilechsr &chooser, const kit::Path &path) {
    auto *editor = static_cast<buttonBarButtonEditor *>(chooser.client);
    if (!editor)
        return true;
    std::string text = QuotedProgramLocation(path.ToString());
    editor->SetFieldText("LocationField", text);
    editor->NameAfter(text);
    return true;
}

void myCombo::DrawCellContents(kitui::Graphics &g, kitui::Cell cell, bool selected, const kitui::Rect &r) {
    // Column 1 holds the command's name, which is kept for lookup and not drawn.
    if (cell.column != 0)
        return;
    const std::string *title = kitui::CellText(GetList()->GetCellValue(cell.row, 0));
    if (!title)
        return;
    g.Push();
    g.SetColour(CellTextColour(selected));
    g.DrawText(*title, {r.x + kTextInset, r.y, r.width - 2 * kTextInset, r.height});
    g.Pop();
}

void myCombo::ObserveSelect(int state) {
    kitui::ListView::ObserveSelect(state);
    // Only a choice by the user renames the button; a selection made by the program must not
    // overwrite its texts.
    if (state != kitui::kSelectByUser || !editor || !GetList())
        return;
    kitui::Cell cell = GetList()->GetSelectedCell();
    if (cell.IsNone())
        return;
    const std::string *title = kitui::CellText(GetList()->GetCellValue(cell.row, 0));
    const std::string *command = kitui::CellText(GetList()->GetCellValue(cell.row, 1));
    if (title) {
        if (text)
            text->SetText(*title);
        editor->NameAfter(*title);
    }
    // The command's name is also the tag of its icons, so choosing a command picks matching icons
    // where there are any.
    if (command) {
        editor->LargeList()->SelectByTag(*command);
        editor->SmallList()->SelectByTag(*command);
    }
}

template <bool Large> void editIconButton<Large>::ObserveDialogItem() {
    kitui::Button::ObserveDialogItem();
    if (!editor)
        return;
    iconBox *box = Large ? editor->LargePreview() : editor->SmallPreview();
    if (!box || !box->Image())
        return;
    if (!editor->GetIconEditor())
        editor->SetIconEditor(std::make_unique<iconEditor>(*editor));
    iconEditor *images = editor->GetIconEditor();
    // The editor gets a pointer to the preview's image, not a copy, so the box must keep that
    // image while it is being edited.
    images->SetImage(&*box->Image());
    images->SetLeader(editor);
    images->Open();
}

// As with the bar editor's buttons, the body is in this source file and both kinds must be
// instantiated here.
template class editIconButton<true>;
template class editIconButton<false>;

// ---- buttonBarButtonEditor

buttonBarButtonEditor::buttonBarButtonEditor(const kit::ResDict &resource) {
    command_ = RequestSubLoad<commandCntrl>(kit::Name("CheckBox"));
    command_->editor = this;
    RequestSubLoad<shellTextItem>(kit::Name("LocationField"))->editor = this;
    RequestSubLoad<browseShellCommandButton>(kit::Name("Browse"))->editor = this;
    combo_ = RequestSubLoad<myCombo>(kit::Name("MenuCombo"));
    combo_->editor = this;
    RequestSubLoad<editLargeIconButton>(kit::Name("EditLargeIcon"))->editor = this;
    RequestSubLoad<editSmallIconButton>(kit::Name("EditSmallIcon"))->editor = this;
    large_ = RequestSubLoad<largeIconListView>(kit::Name("LargeIconList"));
    small_ = RequestSubLoad<smallIconListView>(kit::Name("SmallIconList"));
    largeBox_ = RequestSubLoad<iconBox>(kit::Name("LargeIcon"));
    smallBox_ = RequestSubLoad<iconBox>(kit::Name("SmallIcon"));
    SetButtons(kApply);
    Load(kitui::FindLayout(resource, "Button Editor"), "Button Editor");
    // This plain text item exists only after Load, so the combo is given it here.
    combo_->text = dynamic_cast<kitui::TextItem *>(Find("Textitem"));
    defaultIcon_ = kitui::Image::Find(resource, "DefaultIcon");
    defaultSmallIcon_ = kitui::Image::Find(resource, "DefaultSmallIcon");
    large_->preview = largeBox_;
    small_->preview = smallBox_;
    if (const kit::ResDict *icons = resource.FindDict("LargeIcons"))
        large_->Fill(*icons);
    if (const kit::ResDict *icons = resource.FindDict("SmallIcons"))
        small_->Fill(*icons);
}

buttonBarButtonEditor::~buttonBarButtonEditor() {
    // A pending edit is cancelled directly, which deletes a button that was never added.
    Discard();
    // The icon editor refers back to this dialog, so it goes while the dialog's members still
    // exist.
    iconEditor_.reset();
    edited_.reset();
    cancelled_.reset();
}

kitui::Item *buttonBarButtonEditor::Find(std::string_view tag) const { return FindDeep(*this, kit::Name(tag)); }

// Does nothing when the tag is missing or belongs to an item that holds no text; FieldText gives
// an empty text in the same cases.
void buttonBarButtonEditor::SetFieldText(std::string_view tag, const std::string &text) {
    if (auto *item = dynamic_cast<kitui::TextItem *>(Find(tag)))
        item->SetText(text);
}

std::string buttonBarButtonEditor::FieldText(std::string_view tag) const {
    auto *item = dynamic_cast<kitui::TextItem *>(Find(tag));
    return item ? item->GetText() : std::string();
}

// Gives all three texts the same value, replacing whatever the user had typed there.
void buttonBarButtonEditor::NameAfter(const std::string &text) {
    for (const char *tag : {"DescriptionField", "TooltipField", "StatusField"})
        SetFieldText(tag, text);
}

void buttonBarButtonEditor::SetCommandList(const kitui::List &list) {
    // The combo owns the list it shows, so it gets a copy, and its selection does not touch the
    // window's list.
    auto copy = std::make_unique<kitui::List>();
    copy->CopyFrom(list);
    copy->SetSelectMethod(kitui::kSelectOne);
    combo_->SetList(std::move(copy));
    // One column of titles across the view (the commands stay in the hidden second column).
    combo_->SetColumnWidth(0, combo_->ViewWidth());
    combo_->SetColumnWidth(1, 0);
}

// Shows the fields of one kind of command and hides the other. The enabled state is more than
// looks: Apply reads it to decide which kind of button to store.
void buttonBarButtonEditor::ShowShell(bool shell) {
    kitui::Item *shellBox = Find("ShellContainer"), *menuBox = Find("MenuContainer");
    for (auto [item, on] : {std::pair{shellBox, shell}, std::pair{menuBox, !shell}}) {
        if (!item)
            continue;
        item->SetEnabled(on);
        on ? item->Show() : item->Hide();
    }
}

void buttonBarButtonEditor::SetButton(buttonBarButton *button) {
    if (!button)
        return;
    button_ = button;
    SetFieldText("DescriptionField", button->description);
    if (button->tips && button->tips->Tip())
        SetFieldText("TooltipField", *button->tips->Tip());
    if (button->tips && button->tips->Status())
        SetFieldText("StatusField", *button->tips->Status());
    if (kitui::Item *toggle = Find(button->isShellCmd ? "ShellToggle" : "MenuToggle"))
        command_->Select(toggle);
    ShowShell(button->isShellCmd);
    if (auto *t = dynamic_cast<kitui::Toggle *>(Find("RunTimeArg")))
        t->SetValue(button->runTimeArg ? 1 : 0);
    if (auto *t = dynamic_cast<kitui::Toggle *>(Find("Console")))
        t->SetValue(button->console ? 1 : 0);
    SetFieldText("LocationField", button->path.value_or(""));
    SetFieldText("ParametersField", button->options);
    if (kitui::List *list = combo_->GetList()) {
        int found = -1;
        // Looks for the button's name among the commands in column 1 and stops at the first match.
        for (int r = 0; r < list->RowCount() && found < 0; ++r)
            if (const std::string *command = kitui::CellText(list->GetCellValue(r, 1));
                command && button->name && kit::Name(*command) == button->name)
                found = r;
        if (found >= 0) {
            list->SelectRow(found);
            combo_->ScrollToCell({found, 0});
            if (combo_->text)
                combo_->text->SetText(*kitui::CellText(list->GetCellValue(found, 0)));
        } else {
            // Without a match nothing stays selected, so Apply asks for a choice instead of
            // storing the command of the button shown before.
            list->UnselectAll();
        }
    }
    // A button without icons shows the default ones, and as Apply stores what the previews hold,
    // they become its own.
    largeBox_->SetImage(button->icon ? button->icon : defaultIcon_);
    smallBox_->SetImage(button->smallIcon ? button->smallIcon : defaultSmallIcon_);
}

void buttonBarButtonEditor::SetEvents(std::unique_ptr<buttonEditedEvent> edited,
                                      std::unique_ptr<buttonEditCancelledEvent> cancelled) {
    edited_ = std::move(edited);
    cancelled_ = std::move(cancelled);
}

void buttonBarButtonEditor::Show() {
    if (!IsOpen()) {
        Centre();
        Open();
    } else if (IsIconified()) {
        Uniconify();
    } else {
        Raise();
    }
}

void buttonBarButtonEditor::BringApplicationToFront() {
    if (auto *notebook = dynamic_cast<kitui::Notebook *>(Find("Notebook")))
        if (kitui::NotebookPage *page = notebook->FindPage(kit::Name("Application")))
            notebook->SelectPage(page);
}

// Writes the fields into the button and posts the edited event. False means something is missing:
// the page concerned is brought to the front and a message shown, and the edit goes on.
bool buttonBarButtonEditor::Apply() {
    // With no edit under way there is nothing to store, and true lets OK close the window after an
    // earlier Apply.
    if (!button_)
        return true;
    kitui::Item *shellBox = Find("ShellContainer");
    // The container that ShowShell left enabled tells which kind of command is being edited.
    if (shellBox && shellBox->IsEnabled()) {
        std::string location = FieldText("LocationField");
        if (location.empty()) {
            BringApplicationToFront();
            GetShell().Display(3, 51, {"add "});
            return false;
        }
        button_->description = FieldText("DescriptionField");
        // A shell command has no command name of its own, so its description serves as its name.
        button_->name = kit::Name(button_->description);
        button_->path = QuotedProgramLocation(location);
        button_->options = FieldText("ParametersField");
        auto *runTime = dynamic_cast<kitui::Toggle *>(Find("RunTimeArg"));
        auto *console = dynamic_cast<kitui::Toggle *>(Find("Console"));
        button_->runTimeArg = runTime && runTime->GetValue() != 0;
        button_->console = console && console->GetValue() != 0;
        button_->isShellCmd = true;
    } else {
        button_->description = FieldText("DescriptionField");
        kitui::List *list = combo_->GetList();
        kitui::Cell cell = list ? list->GetSelectedCell() : kitui::Cell{};
        const std::string *command = cell.IsNone() ? nullptr : kitui::CellText(list->GetCellValue(cell.row, 1));
        if (!command) {
            BringApplicationToFront();
            GetShell().Display(3, 11, {});
            return false;
        }
        button_->name = kit::Name(*command);
        // A button that was a shell command before must lose those flags when it becomes a menu
        // command.
        button_->isShellCmd = button_->runTimeArg = button_->console = false;
    }
    // Comes after both branches, when the name and kind of the button are settled.
    button_->RebuildTag();
    button_->icon = largeBox_->GetImage();
    button_->smallIcon = smallBox_->GetImage();
    // Applying an edit also switches the button on, even if it was off in the list.
    button_->enabled = true;
    button_->tips->SetTip(FieldText("TooltipField"));
    button_->tips->SetStatus(FieldText("StatusField"));
    // The event goes through the queue, so the bar is rebuilt after this handler has returned.
    // Without a main loop it is dropped.
    if (edited_)
        if (kitui::EventLoop *loop = kitui::EventLoop::Main())
            loop->Post(std::move(edited_));
    edited_.reset();
    // With the cancel event gone, closing the window afterwards cannot delete or give up the
    // button just applied.
    cancelled_.reset();
    button_ = nullptr;
    return true;
}

void buttonBarButtonEditor::HandleApply() { Apply(); }

void buttonBarButtonEditor::HandleOk() {
    if (Apply())
        Close();
}

// Ends the edit without storing it. Once an edit has been applied or given up there is no event
// left, so calling this again posts nothing.
void buttonBarButtonEditor::PostCancelled() {
    if (cancelled_)
        if (kitui::EventLoop *loop = kitui::EventLoop::Main())
            loop->Post(std::move(cancelled_));
    cancelled_.reset();
    edited_.reset();
    button_ = nullptr;
}

// Gives the edit up just as closing does, but leaves the window open.
void buttonBarButtonEditor::HandleReset() { PostCancelled(); }

void buttonBarButtonEditor::Discard() {
    // The event is moved out before it is handled, so the member is empty during the call and
    // cannot be handled or posted twice. Handling it here, not in the queue, suits callers that
    // are about to destroy this dialog.
    if (std::unique_ptr<buttonEditCancelledEvent> cancelled = std::move(cancelled_))
        cancelled->Handle();
    edited_.reset();
    button_ = nullptr;
}

// Closing is enough, as OnClosed posts the cancel event.
void buttonBarButtonEditor::HandleCancel() { Close(); }

void buttonBarButtonEditor::OnClosed() {
    // Every way of closing passes here: after OK nothing is pending and nothing is posted,
    // otherwise the edit counts as cancelled.
    PostCancelled();
    if (iconEditor_)
        iconEditor_->Close();
}

} // namespace pwb
