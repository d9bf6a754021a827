/*
 * Edits an element's macro lists in a working copy held by the window. ShowValue fills that copy
 * from the pending value or the toolset's table, and the page lists read and change it row by row.
 * Entered text passes AcceptText and CompareWithRow; for an import, AcceptText also reads the file
 * and leaves its macros waiting for SetImportedMacros. CollectValue hands out a copy of the lists,
 * CanApplyValues tries to expand them, and StoreValue writes them to the toolset if they differ
 * from its table. OpenMacroEditor must build the pages and set the toolset before it shows an
 * element.
 */
#include "projectmanager/shell/macroeditor.h"

#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/menuwindow.h"

#include <algorithm>

namespace pwb {

namespace {

const char *const kReservedPrefix = "PWB_";

void Message(int kind, int number, std::vector<std::string> arguments = {}) {
    GetShell().Display(kind, number, arguments);
}

// The comparison heeds case and needs nothing after the prefix: "PWB_X" and a bare "PWB_" are
// reserved, "pwb_X" is not.
bool Reserved(const std::string &text) { return text.starts_with(kReservedPrefix); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Takes off spaces and tabs only, so a line break at either end stays. Text made of blanks alone
// comes back empty, which the callers rely on to notice a missing name or value.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// A row's "NAME = value" taken apart without judging it (a row without a value has none).
void SplitRow(const std::string &text, std::string &name, std::string &value) {
    // The first "=" divides the row, so "A = B = C" gives the name "A" and the value "B = C".
    // Without one, the position is npos and the whole text becomes the name.
    std::size_t equals = text.find('=');
    name = Trimmed(std::string_view(text).substr(0, equals));
    value = equals == std::string::npos ? std::string() : Trimmed(std::string_view(text).substr(equals + 1));
}

// A missing value and an empty one look the same here: both give "NAME = ". Taking the text apart
// again yields an empty value, not a missing one.
std::string DisplayText(const std::string &name, const Value &value) { return name + " = " + value.value_or(""); }

// Whether two cells differ, a missing cell matching anything.
bool CellsDiffer(const Value &a, const Value &b) { return a && b && *a != *b; }

// Compares row by row, so the same macros in another order count as different. A row whose value
// is missing on one side still matches if the names agree.
bool ListsDiffer(const NamedValues &a, const NamedValues &b) {
    if (a.size() != b.size())
        return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || CellsDiffer(a[i].second, b[i].second))
            return true;
    return false;
}

bool EditListsDiffer(const macroEditLists &a, const macroEditLists &b) {
    if (a.predefined != b.predefined || a.defaults != b.defaults)
        return true;
    return ListsDiffer(a.userDefined, b.userDefined) || ListsDiffer(a.imported, b.imported) ||
           CellsDiffer(a.importedFile, b.importedFile);
}

} // namespace

namespace macroedit {

// ---- MacroListRuler

MacroListRuler::~MacroListRuler() {
    // The base part is destroyed after this body, so the items that Store reads are still there.
    if (dragged_)
        Store();
}

void MacroListRuler::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::Ruler::LoadInit(entry, context);
    // The base load has to come first, as the items' widths are read here. The width taken next is
    // the baseline for BoundsChanged, which shares out nothing while it is still -1.
    Record();
    oldWidth_ = Bounds().width;
}

// Keeps the widths against which ItemChanged measures the next drag. Code that sets item widths
// has to end with this call, or the next drag would be measured from stale numbers.
void MacroListRuler::Record() {
    for (int i = 0; i < 2 && i < RulerItemCount(); ++i)
        widths_[i] = RulerItemAt(i).width;
}

void MacroListRuler::Restore() {
    kitui::Application *app = kitui::Application::Current();
    if (!app || RulerItemCount() < 2)
        return;
    const kit::ResDict &prefs = app->Prefs().Dict();
    // While this is set, ItemChanged and BoundsChanged leave the items alone. Without it, setting
    // the stored numbers could rescale them or count as a drag by the user.
    busy_ = true;
    // Only the width of the stored rectangle is used, and only if it is positive; position and
    // height stay as the layout gave them.
    if (const std::vector<int32_t> *rect = prefs.FindIntegers(kLengthKey); rect && rect->size() == 4 && (*rect)[2] > 0) {
        // The width the stored items were laid out in; a later layout shares out the difference.
        kitui::Rect r = Bounds();
        r.width = (*rect)[2];
        SetBounds(r);
        oldWidth_ = r.width;
    }
    // The three numbers are the first item's width, the second's position and the second's width,
    // in the order Store writes them. A list of any other length is ignored and the layout's
    // widths stay.
    if (const std::vector<int32_t> *items = prefs.FindIntegers(kItemsKey); items && items->size() == 3) {
        SetRulerItem(0, RulerItemAt(0).position, (*items)[0]);
        SetRulerItem(1, (*items)[1], (*items)[2]);
    }
    busy_ = false;
    Record();
    FollowList();
}

void MacroListRuler::Store() const {
    kitui::Application *app = kitui::Application::Current();
    if (!app || RulerItemCount() < 2)
        return;
    kitui::Rect r = Bounds();
    // Restore checks for exactly four numbers here and three in the next entry, so the two methods
    // must change together.
    app->Prefs().Dict().Set(kit::Name(kLengthKey), kit::ResValue(std::vector<int32_t>{r.x, r.y, r.width, r.height}));
    app->Prefs().Dict().Set(kit::Name(kItemsKey),
                            kit::ResValue(std::vector<int32_t>{RulerItemAt(0).width, RulerItemAt(1).position,
                                                               RulerItemAt(1).width}));
    WritePreferences();
}

void MacroListRuler::SetTitles(const char *first, const char *second) {
    if (RulerItemCount() < 2)
        return;
    RulerItemAt(0).title = first;
    RulerItemAt(1).title = second;
    Invalidate();
}

// The list is attached only after Restore has run during loading, so a ruler without a list is a
// normal state here.
void MacroListRuler::FollowList() const {
    if (list_)
        list_->FollowRuler();
}

// The item already has its new width on entry, so the change is measured against the recorded one.
// With 100 and 200 recorded and the first item dragged to 130, the change is 30 and the second
// gets 170. If the second's minimum is 170 or more, the first goes back to 100 instead.
void MacroListRuler::ItemChanged(int index, int code) {
    if (busy_ || RulerItemCount() < 2 || index < 0 || index > 1)
        return;
    (void)code;
    // Set even when the drag is then turned down, so the destructor stores the widths in that case
    // too.
    dragged_ = true;
    busy_ = true;
    const int other = 1 - index;
    const int change = RulerItemAt(index).width - widths_[index];
    const int otherWidth = widths_[other] - change;
    if (otherWidth <= RulerItemAt(other).minimumWidth) {
        SetRulerItem(index, RulerItemAt(index).position, widths_[index]);
    } else {
        SetRulerItem(other, RulerItemAt(other).position, otherWidth);
        Compact();
    }
    busy_ = false;
    Record();
    FollowList();
}

void MacroListRuler::BoundsChanged() {
    kitui::Ruler::BoundsChanged();
    const int oldWidth = oldWidth_;
    // The new width becomes the baseline before the early returns, so a change skipped here is not
    // shared out later by mistake.
    oldWidth_ = bounds_.width;
    if (busy_ || oldWidth < 0 || RulerItemCount() < 2)
        return;
    int change = bounds_.width - oldWidth;
    if (change > 0) {
        // A growth first takes up what of the items lay beyond the old width.
        int overhang = RulerItemAt(1).Right() - oldWidth;
        if (overhang > 0 && (change -= overhang) <= 0)
            return;
    }
    if (change == 0)
        return;
    const int w0 = RulerItemAt(0).width, w1 = RulerItemAt(1).width;
    const int total = w0 + w1;
    // The product is formed in the wider type so that it cannot overflow an int. Widths of 100 and
    // 200 with a change of 50 give the first item 16; the second takes the remaining 34, so
    // rounding loses nothing. Two items of zero width split the change in halves.
    const int first = total > 0 ? static_cast<int>(static_cast<long long>(change) * w0 / total) : change / 2;
    busy_ = true;
    SetRulerItem(0, RulerItemAt(0).position, w0 + first);
    SetRulerItem(1, RulerItemAt(1).position, w1 + change - first);
    Compact();
    busy_ = false;
    Record();
    FollowList();
}

// ---- MacroList

void MacroList::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    multiList::LoadInit(entry, context);
    display_.clear();
}

// Null when the list does not stand in a macro editor window. The row operations check for that
// and then do nothing.
macroSetWindow *MacroList::Window() const { return macroSetWindow::CastDown(DetermineDialog()); }

// A list outside a page counts as predefined, the kind to which no rows can be added and from
// which none can be removed.
macroSetKind MacroList::Kind() const {
    MacroSet *set = MacroSet::CastDown(ContainerOf(*this));
    return set ? set->Kind() : macroSetKind::kPredefined;
}

// The outputs are written only on success, so after an error they hold what the caller put in
// them. The checks run in order: "MY VAR=" gives 99 because nothing follows the sign, while "MY
// VAR= " gets past that test and gives 100 for the blank in the name.
int MacroList::ParseMacroDefinition(const std::string &text, std::string &name, std::string &value) {
    std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals + 1 == text.size())
        return 99;
    std::string n = Trimmed(std::string_view(text).substr(0, equals));
    std::string v = Trimmed(std::string_view(text).substr(equals + 1));
    if (n.empty())
        return 99;
    if (std::any_of(n.begin(), n.end(), IsBlank))
        return 100;
    if (v.empty())
        return 99;
    name = std::move(n);
    value = std::move(v);
    return 0;
}

// The ruler's widths are applied again after every replacement, so callers that swap in a new list
// need not do it themselves.
void MacroList::SetList(std::unique_ptr<kitui::List> list) {
    simpleList::SetList(std::move(list));
    FollowRuler();
}

// Builds a new kit list from the window's edit lists, so the cells are copies and later edits must
// update both. The display texts are built for user-defined rows only and must keep one entry per
// row, in the same order.
void MacroList::ShowRows() {
    macroSetWindow *w = Window();
    const macroEditLists *lists = w ? w->EditLists() : nullptr;
    display_.clear();
    if (!lists) {
        SetList(std::make_unique<kitui::List>(0, 2));
        return;
    }
    std::unique_ptr<kitui::List> shown;
    switch (Kind()) {
    case macroSetKind::kPredefined:
        shown = std::make_unique<kitui::List>(static_cast<int>(lists->predefined.size()), 2);
        for (std::size_t i = 0; i < lists->predefined.size(); ++i) {
            shown->SetCellValue(static_cast<int>(i), 0, lists->predefined[i].first);
            shown->SetCellValue(static_cast<int>(i), 1, lists->predefined[i].second);
        }
        break;
    case macroSetKind::kUserDefined:
    case macroSetKind::kImported: {
        const NamedValues &rows = Kind() == macroSetKind::kUserDefined ? lists->userDefined : lists->imported;
        shown = std::make_unique<kitui::List>(static_cast<int>(rows.size()), 2);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            shown->SetCellValue(static_cast<int>(i), 0, rows[i].first);
            shown->SetCellValue(static_cast<int>(i), 1, rows[i].second.value_or(""));
            if (Kind() == macroSetKind::kUserDefined)
                display_.push_back(DisplayText(rows[i].first, rows[i].second));
        }
        break;
    }
    }
    SetList(std::move(shown));
}

void MacroList::Clear() {
    display_.clear();
    SetList(std::make_unique<kitui::List>(0, 2));
}

// Joins the two in both directions: the ruler tells the list when its items change, and the list
// reads the ruler when its own bounds or rows change. Neither owns the other.
void MacroList::AttachRuler(MacroListRuler *ruler) {
    ruler_ = ruler;
    if (ruler_)
        ruler_->SetList(this);
    FollowRuler();
}

void MacroList::FollowRuler() {
    if (!ruler_ || ruler_->RulerItemCount() < 2)
        return;
    SetColumnWidth(0, ruler_->RulerItemAt(0).width + 2);
    SetColumnWidth(1, ruler_->RulerItemAt(1).width);
}

void MacroList::BoundsChanged() {
    // The columns follow the ruler, not a share of the width.
    kitui::ListView::BoundsChanged();
    FollowRuler();
}

void MacroList::SelectRow(int row) {
    if (row >= 0 && row < GetRowCount())
        multiList::SelectRow(row);
}

void MacroList::DrawCellFocus(kitui::Graphics &, kitui::Cell, const kitui::Rect &) {}

// Changes only the cells shown; the callers update the edit lists themselves. A row outside the
// shown list is passed over.
void MacroList::SetCells(int row, const std::string &first, const std::string &second) {
    if (kitui::List *list = GetList(); list && row >= 0 && row < list->RowCount()) {
        list->SetCellValue(row, 0, first);
        list->SetCellValue(row, 1, second);
    }
}

// The pointer leads into the window's or this list's own storage, so it holds only until the rows
// change. A predefined row gives its name, not its description. An imported row gives the macro
// file's name whichever row it is, since the file is edited as a whole.
const std::string *MacroList::GetRowValue(int row) const {
    macroSetWindow *w = Window();
    const macroEditLists *lists = w ? w->EditLists() : nullptr;
    if (!lists || row < 0)
        return nullptr;
    const auto at = static_cast<std::size_t>(row);
    switch (Kind()) {
    case macroSetKind::kPredefined:
        return at < lists->predefined.size() ? &lists->predefined[at].second : nullptr;
    case macroSetKind::kUserDefined:
        return at < display_.size() ? &display_[at] : nullptr;
    case macroSetKind::kImported:
        return &w->ImportedMacroFileText();
    }
    return nullptr;
}

void MacroList::SetRowValue(std::string text, int row) {
    macroSetWindow *w = Window();
    macroEditLists *lists = w ? w->EditLists() : nullptr;
    if (!lists || row < 0)
        return;
    const auto at = static_cast<std::size_t>(row);
    switch (Kind()) {
    case macroSetKind::kPredefined:
        if (at < lists->predefined.size()) {
            lists->predefined[at].second = text;
            SetCells(row, lists->predefined[at].first, text);
        }
        break;
    case macroSetKind::kUserDefined:
        if (at < lists->userDefined.size() && at < display_.size()) {
            std::string name, value;
            // Text that does not parse is still kept, split as far as it goes: "CC" alone becomes
            // the name "CC" with an empty value. The row, its display text and its cells are then
            // set from the same pair, which keeps them in step.
            if (ParseMacroDefinition(text, name, value) != 0)
                SplitRow(text, name, value);
            lists->userDefined[at] = {name, value};
            display_[at] = DisplayText(name, value);
            SetCells(row, name, value);
        }
        break;
    case macroSetKind::kImported:
        // The text is a file name here. The call replaces the whole imported list, so the row
        // number plays no part beyond not being negative.
        w->SetImportedMacros(text);
        break;
    }
}

// Empties a row but leaves it in place, so the other rows keep their numbers; RemoveRow is what
// takes it out. For the imported page this is the step that drops the file and all its macros.
void MacroList::FreeRowValue(int row) {
    macroSetWindow *w = Window();
    macroEditLists *lists = w ? w->EditLists() : nullptr;
    if (!lists || row < 0)
        return;
    const auto at = static_cast<std::size_t>(row);
    switch (Kind()) {
    case macroSetKind::kPredefined:
        // The row keeps its name until another replaces it: a predefined macro always has one.
        break;
    case macroSetKind::kUserDefined:
        if (at < lists->userDefined.size() && at < display_.size()) {
            lists->userDefined[at] = {std::string(), std::nullopt};
            display_[at].clear();
            SetCells(row, "", "");
        }
        break;
    case macroSetKind::kImported:
        w->ClearImportedMacroFile();
        break;
    }
}

void MacroList::InsertRow(int row, std::string text) {
    macroSetWindow *w = Window();
    macroEditLists *lists = w ? w->EditLists() : nullptr;
    if (!lists)
        return;
    switch (Kind()) {
    case macroSetKind::kPredefined:
        // The toolset's predefined macros are fixed: a row more would have no default name.
        return;
    case macroSetKind::kUserDefined: {
        // A row past the end is appended and a negative one goes first: with two rows, 5 becomes 2
        // and -1 becomes 0. The edit list, the display texts and the kit list all get the blank
        // row before SetRowValue fills it, as that call ignores a row missing from either of the
        // first two.
        row = std::clamp(row, 0, static_cast<int>(lists->userDefined.size()));
        lists->userDefined.insert(lists->userDefined.begin() + row, {std::string(), std::nullopt});
        display_.insert(display_.begin() + row, std::string());
        if (kitui::List *list = GetList())
            list->InsertRowColumn(row, kitui::Orientation::kRows);
        break;
    }
    case macroSetKind::kImported:
        // No row is inserted here: SetRowValue below brings in the macros read from the file and
        // rebuilds the list.
        if (MacroSet *set = MacroSet::CastDown(ContainerOf(*this)))
            set->SetImportButtons(1);
        break;
    }
    SetRowValue(std::move(text), row);
}

void MacroList::RemoveRow(int row) {
    macroSetWindow *w = Window();
    macroEditLists *lists = w ? w->EditLists() : nullptr;
    if (!lists)
        return;
    switch (Kind()) {
    case macroSetKind::kPredefined:
        Message(1, 92);
        break;
    case macroSetKind::kUserDefined:
        // The row must exist in both the edit list and the display texts, so that they shrink
        // together. Erasing from one alone would shift every later row against its text.
        if (row >= 0 && static_cast<std::size_t>(row) < lists->userDefined.size() &&
            static_cast<std::size_t>(row) < display_.size()) {
            lists->userDefined.erase(lists->userDefined.begin() + row);
            display_.erase(display_.begin() + row);
            if (kitui::List *list = GetList())
                list->RemoveRowColumn(row, kitui::Orientation::kRows);
        }
        break;
    case macroSetKind::kImported:
        // Only the buttons change here, so that a new file can be added. The imported macros
        // themselves are emptied by FreeRowValue.
        if (MacroSet *set = MacroSet::CastDown(ContainerOf(*this)))
            set->SetImportButtons(0);
        break;
    }
}

// ---- defaultButton

void defaultButton::Press() {
    MacroSet *set = MacroSet::CastDown(ContainerOf(*this));
    if (!set)
        return;
    // The selection is checked before the kind, so the message for a missing row comes on any
    // page, while only the predefined page goes on to restore a name.
    if (set->GetSelectedRow() < 0) {
        Message(1, 11);
        return;
    }
    if (set->Kind() == macroSetKind::kPredefined)
        if (macroSetWindow *w = set->Window())
            w->RestoreDefaultName();
}

// ---- MacroSet

void MacroSet::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::Dialog &d = context.GetDialog();
    d.RequestSubLoad<defaultButton>(kit::Name("Default button"));
    d.RequestSubLoad<browseInsertButton>(kit::Name("Browse button"));
    d.RequestSubLoad<MacroListRuler>(kit::Name("Macro list ruler"));
    d.RequestSubLoad<MacroList>(kit::Name("Simple list"));
    listButtonContainer::LoadInit(entry, context);
    // The ruler gets its stored widths before the list is attached, so the list's columns take
    // them over at once. Both are looked up after the base load and may be absent.
    MacroListRuler *ruler = Ruler();
    if (ruler)
        ruler->Restore();
    if (MacroList *list = List())
        list->AttachRuler(ruler);
}

MacroListRuler *MacroSet::Ruler() const { return MacroListRuler::CastDown(FindItem(kit::Name("Macro list ruler"))); }

macroSetWindow *MacroSet::Window() const { return macroSetWindow::CastDown(DetermineDialog()); }

// A tag without an item is passed over, so callers may name buttons that a layout leaves out.
void MacroSet::EnableButton(const char *tag, bool enabled) {
    if (kitui::Item *button = FindItem(kit::Name(tag)))
        button->SetEnabled(enabled);
}

void MacroSet::SetImportButtons(int state) {
    if (state != 0 && state != 1)
        return;
    EnableButton("Add button", state == 0);
    EnableButton("Rename button", state == 1);
    EnableButton("Delete button", state == 1);
}

void MacroSet::SetRulerTitles() {
    if (MacroListRuler *ruler = Ruler()) {
        if (kind_ == macroSetKind::kPredefined)
            ruler->SetTitles("Description", "Name");
        else
            ruler->SetTitles("Name", "Value");
    }
}

// Returns true only for text that may be taken. The predefined and user-defined branches set a
// message number, with 0 for no objection, and the shared end shows it. Without edit lists all
// text is refused silently.
bool MacroSet::AcceptText(const std::string &text, Operation operation) {
    macroSetWindow *w = Window();
    const macroEditLists *lists = w ? w->EditLists() : nullptr;
    if (!lists)
        return false;
    int number = 0;
    std::string argument = text;
    switch (kind_) {
    case macroSetKind::kPredefined: {
        int row = GetSelectedRow();
        // Renaming a macro to the name it already has is refused without a message, as there is
        // nothing to change.
        if (operation == kRename && row >= 0 && static_cast<std::size_t>(row) < lists->predefined.size() &&
            lists->predefined[static_cast<std::size_t>(row)].second == text)
            return false;
        number = Reserved(text) ? 102 : w->CheckEntry(kind_, text, nullptr);
        break;
    }
    case macroSetKind::kUserDefined: {
        std::string name, value;
        number = MacroList::ParseMacroDefinition(text, name, value);
        if (number != 0)
            break;
        // The value is tested before the name, so "PWB_A = PWB_B" gives 102 for the value and not
        // 101 for the name.
        if (Reserved(value))
            number = 102;
        else if (Reserved(name))
            number = 101;
        else
            number = w->CheckEntry(kind_, name, &value);
        // The message has to quote the part that is at fault: 102 and 104 concern the value, the
        // other numbers the name. For "CC = PWB_X" it quotes "PWB_X". A definition that did not
        // parse leaves the loop-free path above and is quoted whole.
        argument = number == 102 || number == 104 ? value : name;
        break;
    }
    case macroSetKind::kImported:
        // Beyond its verdict, this call keeps the macros it read, which SetImportedMacros needs
        // afterwards.
        return w->PrepareImport(text);
    }
    if (number == 0)
        return true;
    Message(1, number, {argument});
    return false;
}

// Compares the text with one row of the same page, while CheckEntry covers the other lists. When
// otherRow is false the row passes unchecked, and so does everything on the imported page.
bool MacroSet::CompareWithRow(const std::string &text, const std::string &rowText, int &messageNumber,
                              std::optional<std::string> &messageArgument, Operation, bool otherRow) {
    if (kind_ == macroSetKind::kImported || !otherRow)
        return true;
    if (kind_ == macroSetKind::kPredefined) {
        if (rowText != text)
            return true;
        messageNumber = 104;
        messageArgument = text;
        return false;
    }
    std::string name, value, rowName, rowValue;
    SplitRow(text, name, value);
    SplitRow(rowText, rowName, rowValue);
    int number = 0;
    if (value == rowName) {
        number = 104;
        messageArgument = value;
    }
    // Tested second so that it wins when both clashes hold. Against the row "A = B", the text "B =
    // A" first gives 104 for its value and then 103 for its name, and 103 is reported.
    if (name == rowValue || name == rowName) {
        number = 103;
        messageArgument = name;
    }
    if (number == 0)
        return true;
    messageNumber = number;
    return false;
}

// ---- macroSetWindow

macroSetWindow::~macroSetWindow() { RemovePages(); }

void macroSetWindow::LoadInit(const kit::ResDict &layout) {
    notebook_ = RequestSubLoad<kitui::Notebook>(kit::Name("Notebook"));
    bufferWindow::LoadInit(layout);
    std::fill(std::begin(pages_), std::end(pages_), nullptr);
    current_.reset();
    prepared_.reset();
    importedFileText_.clear();
    SetName(kName);
    // The hook gets a plain window, hence the cast. The pages do not outlast a close, so InitPages
    // has to run before the window is shown again.
    SetCloseHook([](kitui::Window &w) {
        if (macroSetWindow *m = macroSetWindow::CastDown(&w))
            m->RemovePages();
    });
}

void macroSetWindow::InitPages(bool withImported) {
    RemovePages();
    if (!notebook_)
        return;
    struct pageKind {
        macroSetKind kind;
        const char *setTag, *title, *label;
        unsigned mode;
    };
    // The kinds double as indexes into pages_. The imported entry must stay last, because the loop
    // below stops at it when no project is open; an entry after it would be lost as well.
    static const pageKind kPages[] = {
        {macroSetKind::kPredefined, "Predefined set", "Predefined", "Edit macro:", 2},
        {macroSetKind::kUserDefined, "UserDefined set", "User defined", "Edit macro (<name> = <value>):", 2},
        {macroSetKind::kImported, "Imported set", "Imported", "Import macro from file:", 0},
    };
    for (const pageKind &k : kPages) {
        if (k.kind == macroSetKind::kImported && !withImported)
            break;
        auto page = std::make_unique<containerPage>();
        page->SetTitle(k.title);
        page->SetTag(kit::Name(k.setTag));
        // The notebook takes the page over, and only the plain pointer it returns is used from
        // here on. The cast relies on that being the page just appended.
        auto *p = static_cast<containerPage *>(notebook_->AppendPage(std::move(page)));
        MacroSet *set = p->PlaceContainer<MacroSet>(*this, "Macro container");
        set->SetTag(kit::Name("Macro container"));
        set->SetKind(k.kind);
        set->SetLabel(k.label);
        if (k.kind == macroSetKind::kPredefined) {
            set->EnableButton("Delete button", false);
            set->EnableButton("Add button", false);
        } else {
            set->EnableButton("Default button", false);
        }
        set->SetText("");
        set->SetRulerTitles();
        set->SetMode(k.mode);
        pages_[static_cast<int>(k.kind)] = set;
    }
    notebook_->SelectPage(0);
}

// The order matters: unloading still goes through the page pointers, which are then cleared before
// the notebook removes what they point to. Pages go from last to first so that the remaining
// indexes stay valid.
void macroSetWindow::RemovePages() {
    UnloadEditLists();
    std::fill(std::begin(pages_), std::end(pages_), nullptr);
    if (notebook_)
        for (int i = notebook_->PageCount() - 1; i >= 0; --i)
            notebook_->RemovePage(i);
}

// Gives a separate set of lists by value, so edits in the window do not reach the table until
// StoreValue runs.
std::optional<macroEditLists> macroSetWindow::GetTableEditLists(kit::Name elementTag) const {
    if (!toolset_)
        return std::nullopt;
    if (elementTag == toolsetTag_)
        return toolset_->GetToolsetMacroEditLists();
    return toolset_->GetProjectMacroEditLists(elementTag);
}

void macroSetWindow::UnloadEditLists() {
    current_.reset();
    prepared_.reset();
    importedFileText_.clear();
    for (MacroSet *page : pages_)
        if (page && page->List())
            page->List()->Clear();
}

void macroSetWindow::ShowEditLists() {
    // Set before any row is selected, because GetRowValue answers with this text for an imported
    // row.
    importedFileText_ = current_ && current_->importedFile ? *current_->importedFile : std::string();
    for (macroSetKind kind : {macroSetKind::kPredefined, macroSetKind::kUserDefined})
        if (MacroSet *page = Page(kind); page && page->List())
            page->List()->ShowRows();
    MacroSet *imported = Page(macroSetKind::kImported);
    if (!imported || !imported->List())
        return;
    if (!current_ || AtToolsetLevel()) {
        // The toolset level imports no macro file.
        imported->List()->Clear();
        imported->EnableButton("Add button", false);
        imported->EnableButton("Rename button", false);
        imported->EnableButton("Delete button", false);
        imported->SetText("");
        return;
    }
    imported->List()->ShowRows();
    // The buttons go by the macros, not by the file name: a file that gave no macros leaves Add
    // usable.
    if (current_->imported.empty()) {
        imported->SetImportButtons(0);
    } else {
        imported->SetImportButtons(1);
        imported->SelectRow(0);
    }
    imported->SetText(importedFileText_);
}

void macroSetWindow::ShowValue(const value *shown) {
    std::optional<macroEditLists> lists;
    // The cast gives null both for a null pointer and for a value of another class, and either way
    // the lists come from the toolset's table.
    if (auto *pending = dynamic_cast<const editListsValue *>(shown))
        lists = pending->lists;
    else
        lists = GetTableEditLists(currentElement_);
    // The new lists are already in hand, so unloading clears only the old ones, along with any
    // import still waiting.
    UnloadEditLists();
    current_ = std::move(lists);
    ShowEditLists();
}

std::unique_ptr<bufferWindow::value> macroSetWindow::CollectValue() const {
    if (!current_)
        return nullptr;
    // A copy, so that later edits in the window do not change a value already collected.
    return std::make_unique<editListsValue>(*current_);
}

void macroSetWindow::StoreValue(const value &stored, kit::Name elementTag) {
    auto *lists = dynamic_cast<const editListsValue *>(&stored);
    if (!lists || !toolset_)
        return;
    // The table is read afresh for the comparison, so lists that match it cause no write to the
    // toolset.
    std::optional<macroEditLists> table = GetTableEditLists(elementTag);
    // An element without a table (a project closed meanwhile) has nowhere to keep the lists.
    if (!table || !EditListsDiffer(*table, lists->lists))
        return;
    if (elementTag == toolsetTag_)
        toolset_->SetToolsetMacros(lists->lists);
    else
        toolset_->SetProjectMacros(elementTag, lists->lists, 1);
}

// Works on a list of its own, so the edit lists keep their unexpanded values. Each name is entered
// in its reference form: the macro CC becomes "$(CC)". Predefined macros are left out.
bool macroSetWindow::CanApplyValues() {
    if (!current_)
        return true;
    MacroExpansionList list;
    list.reserve(current_->userDefined.size() + current_->imported.size());
    for (const NamedValues *rows : {&current_->userDefined, &current_->imported})
        for (const auto &[name, value] : *rows)
            list.push_back({"$(" + name + ")", value.value_or(""), 0});
    for (macroExpansionEntry &entry : list) {
        int error = 0;
        // Marks the entry while its own value is being expanded, so that a chain leading back to
        // it can be told. With A = $(B) and B = $(A), expanding A reaches A again through B. The
        // first error ends the check and names the entry at which it began.
        entry.busy = 1;
        // Kept expanded, as a reference to it from a later value would keep it.
        entry.value = SubstituteMacros(std::move(entry.value), list, error);
        entry.busy = 0;
        if (error) {
            Message(3, error, {entry.reference});
            return false;
        }
    }
    return true;
}

// Looks for clashes with the lists of the other pages and returns at the first one found: 103
// concerns the name, 104 the value. Clashes within a page are left to CompareWithRow.
int macroSetWindow::CheckEntry(macroSetKind kind, const std::string &name, const std::string *value) const {
    if (!current_)
        return 0;
    // A predefined name may equal neither a name nor a value in the other two lists. Rows without
    // a value are compared by name only.
    if (kind == macroSetKind::kPredefined) {
        for (const NamedValues *rows : {&current_->userDefined, &current_->imported})
            for (const auto &[rowName, rowValue] : *rows)
                if (name == rowName || (rowValue && name == *rowValue))
                    return 103;
        return 0;
    }
    // With a predefined macro named "CC", the entry "CC = x" gives 103 and "X = CC" gives 104.
    for (const auto &[description, current] : current_->predefined) {
        if (name == current)
            return 103;
        if (value && *value == current)
            return 104;
    }
    for (const auto &[rowName, rowValue] : current_->imported) {
        if (name == rowName)
            return 103;
        if (value && *value == rowName)
            return 104;
        if (rowValue && name == *rowValue)
            return 103;
    }
    return 0;
}

bool macroSetWindow::PrepareImport(const std::string &fileName) {
    // Dropped first, so that a file that cannot be read does not leave the macros of an earlier
    // one waiting.
    prepared_.reset();
    if (!current_)
        return false;
    // Stays null when no project is open, and is passed to the reader like that.
    const project *owner = nullptr;
    if (pwbApplication *app = pwbApplication::Current(); app && app->Project())
        owner = app->Project()->FindProject(currentElement_);
    NamedValues read;
    if (toolset::ReadImportedMacroFile(fileName, owner, &read, &current_->userDefined, &current_->predefined) != 0)
        return false;
    prepared_ = std::move(read);
    return true;
}

void macroSetWindow::SetImportedMacros(const std::string &fileName) {
    if (!current_)
        return;
    current_->importedFile = fileName;
    importedFileText_ = fileName;
    // Relies on PrepareImport having just succeeded for this file. With nothing waiting, the
    // imported list becomes empty. The reset below is needed because an optional still counts as
    // filled after its content has been moved out.
    current_->imported = prepared_ ? std::move(*prepared_) : NamedValues();
    prepared_.reset();
    if (MacroSet *page = Page(macroSetKind::kImported); page && page->List()) {
        page->List()->ShowRows();
        page->SetText(fileName);
    }
}

// Clears the lists and the rows shown, but leaves the page's field and buttons to the callers.
void macroSetWindow::ClearImportedMacroFile() {
    if (!current_)
        return;
    current_->importedFile.reset();
    importedFileText_.clear();
    current_->imported.clear();
    if (MacroSet *page = Page(macroSetKind::kImported); page && page->List())
        page->List()->ShowRows();
}

const std::string &macroSetWindow::ImportedMacroFileText() const { return importedFileText_; }

void macroSetWindow::RestoreDefaultName() {
    MacroSet *page = Page(macroSetKind::kPredefined);
    if (!page)
        return;
    int row = page->GetSelectedRow();
    if (row < 0) {
        Message(1, 11);
        return;
    }
    const auto at = static_cast<std::size_t>(row);
    // The two lists run in parallel: a row's default name has the same index as the row, so the
    // row must exist in both.
    if (!current_ || at >= current_->predefined.size() || at >= current_->defaults.size())
        return;
    page->List()->SetRowValue(current_->defaults[at], row);
    page->SetText(current_->defaults[at]);
    ListChanged();
}

} // namespace macroedit

// ---- the application's window

namespace {
// The one editor window. It outlasts a close and is used again by the next OpenMacroEditor, until
// DeleteMacroEditorWindow destroys it.
std::unique_ptr<macroSetWindow> window;
} // namespace

bool OpenMacroEditor() {
    pwbApplication *app = pwbApplication::Current();
    toolset *ts = app ? app->Toolset() : nullptr;
    if (!ts)
        return false;
    // Checked before the selection is looked at, so a window already shown stays on its element
    // even if another project has been selected since.
    if (window && window->IsShown()) {
        window->Raise();
        return true;
    }
    // The element: the selected project, or the toolset without a project.
    kit::Name tag = ts->Tag();
    std::string title = ts->Description() ? *ts->Description() : ts->Tag().Text();
    if (app->Project()) {
        project *selected = app->SelectedProject();
        if (!selected)
            return false;
        tag = selected->Tag();
        title = tag.Text();
    }
    if (!window) {
        // The kinds are registered before the layout is loaded, so that their names are known by
        // then.
        RegisterMacroEditorKinds();
        auto made = std::make_unique<macroSetWindow>();
        made->Load(kitui::FindLayout(app->Kit().Resources(), "Notebook window"), "Notebook window");
        // Wider than the shared layout, so that descriptions, names and values show whole; the
        // place the user gives it is kept.
        kitui::Rect r = made->GetRect();
        // These are least sizes, not fixed ones: a layout of 500 by 400 opens at 560 by 400. The
        // stored geometry is restored after this and after centring, so that it has the last word.
        r.width = std::max(r.width, 560);
        r.height = std::max(r.height, 380);
        made->SetRect(r);
        made->Centre();
        made->RestoreGeometry(macroSetWindow::kName);
        made->SetTag(kit::Name(macroSetWindow::kWindowTag));
        if (app->Main())
            made->SetLeader(app->Main());
        // The application gets a plain pointer, which stays good when the ownership moves to the
        // variable below.
        app->RegisterWindow(made.get());
        window = std::move(made);
    }
    // The order is needed: building the pages unloads the edit lists, and reading an element's
    // table needs the toolset. Showing the element first would find neither pages nor a table.
    window->InitPages(app->Project() != nullptr);
    window->SetToolset(ts);
    window->ShowElement(tag, title);
    window->Open();
    return true;
}

macroSetWindow *MacroEditorWindow() { return window.get(); }

void DeleteMacroEditorWindow() {
    if (!window)
        return;
    // Closing comes first, while the window still has its toolset. The pointer is then cleared so
    // that the window's destruction cannot reach a toolset about to go.
    if (window->IsOpen())
        window->Close();
    window->SetToolset(nullptr);
    window.reset();
}

// Runs again when a window is made after an earlier one was deleted, so registering the same name
// twice has to be acceptable.
void RegisterMacroEditorKinds() {
    kitui::KindRegistry::Register<macroedit::MacroSet>("MacroSet");
    kitui::KindRegistry::Register<macroedit::MacroList>("MacroList");
    kitui::KindRegistry::Register<macroedit::MacroListRuler>("MacroListRuler");
    kitui::KindRegistry::Register<macroedit::defaultButton>("defaultButton");
}

} // namespace pwb
