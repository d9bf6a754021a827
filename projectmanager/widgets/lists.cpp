/*
 * Gives plain, ticked and multi-column lists the same row methods for reading, setting, freeing
 * and selecting. A selection by the user reaches ObserveSelect, which shows the row's text in the
 * "Textitem" of the same host; a selection by code does not touch that field. A tickList keeps a
 * pointer to a heap tickEntry in each row it sets and owns it, so a row has to go through
 * FreeRowValue before it is removed or set again. A flipped tick is reported to the surrounding
 * containerWindow through ListChanged.
 */
#include "projectmanager/widgets/lists.h"

#include "projectmanager/widgets/containers.h"

namespace pwb {

namespace {

const kit::Name kTextItem("Textitem");

// One flag for every multi list: set while a list re-selects a whole row, so that the selection
// notice this causes is swallowed.
bool multiListReselecting = false;

} // namespace

// ---- simpleList

void simpleList::SetList(std::unique_ptr<kitui::List> list) {
    // Has to precede the hand-over, which leaves the local pointer empty. The widths and the entry
    // field follow afterwards, as both depend on the new list.
    if (list)
        list->SetSelectMethod(SelectMethod());
    ListView::SetList(std::move(list));
    ShareWidth();
    ShowInCompanion(nullptr);
}

kitui::TextItem *simpleList::Companion() const {
    kitui::ItemHost *host = Host();
    // An item of that name but another class gives null, and ShowInCompanion then does nothing.
    return host ? dynamic_cast<kitui::TextItem *>(host->FindItem(kTextItem)) : nullptr;
}

void simpleList::ShowInCompanion(const std::string *text) {
    if (kitui::TextItem *t = Companion())
        t->SetText(text ? *text : std::string());
}

int simpleList::GetSelectedRow() const {
    const kitui::List *list = GetList();
    // The selection test also keeps back() from being called on an empty vector.
    if (!list || !list->HasSelection())
        return -1;
    return list->SelectedCells().back().row;
}

const std::string *simpleList::GetRowValue(int row) const {
    const kitui::List *list = GetList();
    return list ? kitui::CellText(list->GetCellValue(row, 0)) : nullptr;
}

void simpleList::SetRowValue(std::string value, int row) {
    if (kitui::List *list = GetList())
        list->SetCellValue(row, 0, std::move(value));
}

void simpleList::FreeRowValue(int row) {
    if (kitui::List *list = GetList())
        list->SetCellValue(row, 0, kitui::CellWord());
}

int simpleList::GetRowCount() const { return GetList() ? GetList()->RowCount() : 0; }

void simpleList::InsertRow(int row, std::string value) {
    kitui::List *list = GetList();
    if (!list)
        return;
    // The row is opened first, because SetRowValue writes into the row standing at that index and
    // would otherwise replace its value.
    list->InsertRowColumn(row, kitui::Orientation::kRows);
    SetRowValue(std::move(value), row);
}

void simpleList::MoveRow(int from, int to) {
    if (kitui::List *list = GetList())
        list->MoveRowColumn(from, to, kitui::Orientation::kRows);
}

void simpleList::RemoveRow(int row) {
    // The value is not freed here; a tickEntry must be freed beforehand, while its row can still
    // be found.
    if (kitui::List *list = GetList())
        list->RemoveRowColumn(row, kitui::Orientation::kRows);
}

void simpleList::SelectRow(int row) {
    kitui::List *list = GetList();
    if (!list)
        return;
    list->SelectRange({row, 0}, {row, list->ColumnCount() - 1});
}

void simpleList::ObserveSelect(int state) {
    if (state != kitui::kSelectByUser)
        return;
    int row = GetSelectedRow();
    // When the user's action leaves nothing selected, the entry field is emptied.
    ShowInCompanion(row >= 0 ? GetRowValue(row) : nullptr);
}

// ---- tickList

tickList::~tickList() {
    // The entries are deleted here because the cells hold them as untyped pointers, and the list
    // is still reachable until the base destructors run. Rows already freed yield null, which
    // delete accepts.
    if (kitui::List *list = GetList())
        for (int row = 0; row < list->RowCount(); ++row)
            delete GetEntry(row);
}

void tickList::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    simpleList::LoadInit(entry, context);
    tickImage_.reset();
}

void tickList::SetTickImage(const kitui::Image *image) {
    if (image)
        tickImage_ = *image;
}

tickEntry *tickList::GetEntry(int row) const {
    const kitui::List *list = GetList();
    return list ? kitui::CellPointer<tickEntry>(list->GetCellValue(row, 0)) : nullptr;
}

const std::string *tickList::GetRowValue(int row) const {
    tickEntry *e = GetEntry(row);
    // Points into the entry itself, so the text is valid only until the row is freed.
    return e ? &e->text : nullptr;
}

void tickList::SetRowValue(std::string value, int row) {
    // A new entry starts ticked. An entry already in the cell is not deleted here, so the row must
    // have been freed first.
    if (kitui::List *list = GetList())
        list->SetCellValue(row, 0, static_cast<void *>(new tickEntry{std::move(value), 1}));
}

void tickList::FreeRowValue(int row) {
    kitui::List *list = GetList();
    if (!list)
        return;
    // Deleted before the cell is cleared, as the cell holds the only way to the entry; the
    // clearing then keeps the destructor from deleting it again.
    delete GetEntry(row);
    list->SetCellValue(row, 0, kitui::CellWord());
}

kitui::Rect tickList::TickArea(int row) const {
    kitui::Rect r = CellRect({row, 0});
    // A square at the left end, 2 in from the edges: a cell at (0, 20) of 200 by 18 gives (2, 22)
    // with sides of 14.
    r = {r.x + 2, r.y + 2, r.width - 4, r.height - 4};
    r.width = r.height;
    return r;
}

void DrawTickCell(kitui::Graphics &g, const kitui::ListView &view, const kitui::Rect &r, const int *ticked,
                  const std::string &text, bool selected) {
    const int side = view.DetermineFont().Height();
    const int third = side / 3;
    // A null pointer means a row without a tick box; its text is indented all the same.
    if (ticked) {
        g.Push();
        g.SetColour(view.DetermineColour(kitui::kForeground));
        g.SetDash({1, 1});
        g.StrokeRect({r.x + 2, r.y + 2, side, side});
        g.Pop();
    }
    if (ticked && *ticked) {
        g.Push();
        g.SetColour(wsys::Rgb(255, 0, 0));
        // The strokes share their left point and fan out to thicken the mark. With r at (0, 0) and
        // side 15 there are five: the first runs (3, 10), (8, 3), (16, 16), the last (3, 10), (12,
        // 3), (16, 12).
        for (int i = 0; i < third; ++i)
            g.Polyline({{r.x + 3, r.y + side / 2 + 3}, {r.x + 3 + third + i, r.y + 3}, {r.x + side + 1, r.y + side + 1 - i}});
        g.Pop();
    }
    g.Push();
    g.SetColour(view.CellTextColour(selected));
    // The text starts one cell height plus 4 from the left, so 24 in for a height of 20; the width
    // is held at 0 in cells too narrow for it.
    g.DrawText(text, {r.x + r.height + 4, r.y, std::max(0, r.width - r.height - 4 - kitui::ListView::kTextInset), r.height},
               kitui::kTextLeftMiddleEllipsis);
    g.Pop();
}

void tickList::DrawCellContents(kitui::Graphics &g, kitui::Cell cell, bool selected, const kitui::Rect &r) {
    tickEntry *e = GetEntry(cell.row);
    if (!e || cell.column != 0)
        return;
    DrawTickCell(g, *this, r, &e->ticked, e->text, selected);
}

void tickList::ButtonDown(const kitui::PointerEvent &event) {
    // Runs first, so the row tested below is the one selected after the press: a single click on
    // another row's box can both select and flip it.
    simpleList::ButtonDown(event);
    int row = GetSelectedRow();
    if (row < 0 || event.button != 1)
        return;
    kitui::Point at = LastPointerPosition();
    if (TickArea(row).Contains(at.x, at.y))
        FlipTick(row);
}

bool tickList::KeyDown(const kitui::KeyEvent &event) {
    // Space with Alt or Control is left to the base; with Shift it still flips.
    if (event.key != wsys::kKeySpace || (event.modifiers & (wsys::kModAlt | wsys::kModControl)))
        return simpleList::KeyDown(event);
    if (kitui::Cell at = KeysCell(); !at.IsNone())
        FlipTick(at.row);
    // Space counts as handled even when no cell has the keys.
    return true;
}

void tickList::FlipTick(int row) {
    tickEntry *e = GetEntry(row);
    if (!e)
        return;
    e->ticked = e->ticked == 0 ? 1 : 0;
    InvalidateCell({row, 0});
    if (containerWindow *w = containerWindow::CastDown(DetermineDialog()))
        w->ListChanged();
}

// ---- multiList

void multiList::FreeRowValue(int row) {
    kitui::List *list = GetList();
    if (!list)
        return;
    // Each column holds its own value, so all cells of the row are emptied.
    for (int c = 0; c < list->ColumnCount(); ++c)
        list->SetCellValue(row, c, kitui::CellWord());
}

void multiList::SelectRow(int row) {
    kitui::List *list = GetList();
    if (!list)
        return;
    list->UnselectAll();
    list->SelectRange({row, 0}, {row, list->ColumnCount() - 1});
}

void multiList::ObserveSelect(int state) {
    // A notice raised by the re-selection below ends here, which keeps it from starting another
    // one.
    if (multiListReselecting) {
        multiListReselecting = false;
        return;
    }
    if (state != kitui::kSelectByUser)
        return;
    kitui::List *list = GetList();
    kitui::Cell cell = list ? list->GetSelectedCell() : kitui::Cell{};
    if (cell.IsNone()) {
        ShowInCompanion(nullptr);
        return;
    }
    // Widens the selection to the row: a click on cell (4, 1) of three columns selects (4, 0) to
    // (4, 2). The cell was copied before UnselectAll drops it, and the flag is cleared afterwards
    // in case no notice came.
    multiListReselecting = true;
    list->UnselectAll();
    list->SelectRange({cell.row, 0}, {cell.row, list->ColumnCount() - 1});
    multiListReselecting = false;
    ShowInCompanion(GetRowValue(cell.row));
}

void simpleList::BoundsChanged() {
    ListView::BoundsChanged();
    ShareWidth();
}

void simpleList::ShareWidth() {
    const kitui::List *list = GetList();
    // At least one column is assumed, which avoids a division by zero. The division rounds down:
    // 301 over three columns gives 100 each and leaves 1 unused.
    int columns = list && list->ColumnCount() > 0 ? list->ColumnCount() : 1;
    SetAllColumnWidths(ViewWidth() / columns);
}

} // namespace pwb
