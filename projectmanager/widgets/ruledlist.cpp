/*
 * Joins a ruler of column headings to a one-column list, so that moving a heading moves the text
 * under it. The ruler's item positions are the only column geometry: drawing reads them, and
 * FitList keeps the list's single column as wide as they reach. listRulerItem loads both parts,
 * links them in both directions and owns the row objects, while the list cells hold plain pointers
 * to them. The rows must therefore outlive their cells' use, which sets the order in RemoveRows
 * and SetContents.
 */
#include "projectmanager/widgets/ruledlist.h"

#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "platform/kitui/window.h"
#include "projectmanager/widgets/menuwindow.h"

namespace pwb {

// ---- listRuler

listRuler::~listRuler() { StoreLengths(); }

void listRuler::RestoreLengths() {
    kitui::Application *app = kitui::Application::Current();
    const std::vector<int32_t> *stored = app ? app->Prefs().Dict().FindIntegers(kLengthsKey) : nullptr;
    // Keeps ItemChanged from redrawing the list for changes made during the restore.
    redrawOnChange_ = false;
    // Item i takes its position from entry 2i and its width from 2i + 1. A stored entry of five
    // numbers restores items 0 and 1; item 2 would need number 5 and keeps its loaded geometry.
    if (stored)
        for (int i = 0; i < RulerItemCount() && static_cast<std::size_t>(2 * i + 1) < stored->size(); ++i)
            SetRulerItem(i, (*stored)[2 * i], (*stored)[2 * i + 1]);
    redrawOnChange_ = true;
    FitList();
}

// Writes position and width in turn, the layout RestoreLengths reads. As the key is shared, the
// ruler that stores last decides what the next restore gets. Without an application nothing is
// stored.
void listRuler::StoreLengths() const {
    kitui::Application *app = kitui::Application::Current();
    if (!app)
        return;
    std::vector<int32_t> lengths;
    for (int i = 0; i < RulerItemCount(); ++i) {
        lengths.push_back(RulerItemAt(i).position);
        lengths.push_back(RulerItemAt(i).width);
    }
    app->Prefs().Dict().Set(kit::Name(kLengthsKey), kit::ResValue(std::move(lengths)));
    WritePreferences();
}

void listRuler::FitList() {
    if (list_ && RulerItemCount() > 0)
        list_->SetColumnWidth(0, RulerItemAt(RulerItemCount() - 1).Right());
}

void listRuler::ItemChanged(int, int code) {
    // Compact moves items and can lead back here; busy_ cuts off that inner call. Before SetList
    // there is nothing to fit.
    if (busy_ || !list_)
        return;
    if (code == kEdgeDragged) {
        busy_ = true;
        Compact();
        busy_ = false;
    } else if (code == kDragEnded) {
        if (redrawOnChange_)
            list_->InvalidateView();
        busy_ = true;
        Compact();
        busy_ = false;
    }
    FitList();
}

void listRuler::BoundsChanged() {
    kitui::Ruler::BoundsChanged();
    int oldWidth = oldWidth_;
    oldWidth_ = bounds_.width;
    // The first call has only the start value -1 to compare with, so it records the width and
    // changes nothing.
    if (oldWidth < 0 || RulerItemCount() == 0)
        return;
    int growth = bounds_.width - oldWidth;
    if (growth > 0) {
        const kitui::RulerItem &last = RulerItemAt(RulerItemCount() - 1);
        // Growth first uncovers what already stuck out on the right. With an old width of 300 and
        // a last item at 250 of width 80, the overhang is 31: growing by 50 leaves 19 to hand out,
        // growing by 20 leaves nothing and returns.
        int overhang = last.position + last.width - oldWidth + 1;
        if (overhang > 0) {
            growth -= overhang;
            if (growth <= 0)
                return;
        }
    }
    bool after = false;
    for (int i = 0; i < RulerItemCount(); ++i) {
        kitui::RulerItem &item = RulerItemAt(i);
        if (after) {
            // The later items move with the growth either way, so that none overlaps "File item".
            SetRulerItem(i, item.position + growth, item.width);
        } else if (item.tag == kit::Name("File item")) {
            int width = item.width + growth;
            // When shrinking hits the minimum, growth is cut to what the item really gave up, so
            // later items move by the same amount. Width 120, minimum 100 and growth -50 give
            // width 100 and growth -20.
            if (width <= item.minimumWidth) {
                growth = item.minimumWidth - item.width;
                width = item.minimumWidth;
            }
            SetRulerItem(i, item.position, width);
            after = true;
        }
    }
    FitList();
}

// ---- ruledList

ruledList::ruledList() { SetList(std::make_unique<kitui::List>(0, 1)); }

// The pointer is borrowed from listRulerItem's rows_ and ends with the next SetContents. A cell
// without a row gives null, which the callers check.
ruledRow *ruledList::RowAt(int row) const {
    const kitui::List *list = GetList();
    return list ? kitui::CellPointer<ruledRow>(list->GetCellValue(row, 0)) : nullptr;
}

void ruledList::DrawCellContents(kitui::Graphics &g, kitui::Cell cell, bool selected, const kitui::Rect &r) {
    ruledRow *row = RowAt(cell.row);
    if (!row || !ruler_)
        return;
    g.Push();
    g.SetColour(CellTextColour(selected));
    // Each column's text as far inside its span as the heading above it, cut at its end with "…"
    // when the span is too narrow.
    const int inset = kitui::Ruler::kTitleInset;
    // Stops at the shorter of the two, so a row may have fewer or more texts than there are
    // headings.
    for (int i = 0; i < ruler_->RulerItemCount() && static_cast<std::size_t>(i) < row->columns.size(); ++i) {
        const kitui::RulerItem &item = ruler_->RulerItemAt(i);
        g.DrawText(row->columns[static_cast<std::size_t>(i)],
                   {item.position + r.x + inset, r.y, std::max(0, item.width - 2 * inset), r.height},
                   kitui::kTextLeftMiddleEllipsis);
    }
    g.Pop();
}

void ruledList::ButtonDown(const kitui::PointerEvent &event) {
    kitui::ListView::ButtonDown(event);
    if (!event.doubleClick)
        return;
    kitui::Cell cell = MapPointToCell(event.at);
    // FitList makes column 0 end with the last heading, so a double click to the right of it
    // activates nothing.
    if (cell.IsNone() || event.at.x > ColumnWidth(0))
        return;
    if (ruledRow *row = RowAt(cell.row))
        row->Activate();
}

bool ruledList::KeyDown(const kitui::KeyEvent &event) {
    bool taken = kitui::ListView::KeyDown(event);
    if (event.key != wsys::kKeyEnter)
        return taken;
    const kitui::List *list = GetList();
    // Activates the selected rows in order until one returns nonzero; the base row returns 0 and
    // lets the loop go on. Enter counts as taken even when nothing was selected.
    if (list)
        for (const kitui::Cell &cell : list->SelectedCells())
            if (ruledRow *row = RowAt(cell.row); row && row->Activate() != 0)
                break;
    return true;
}

// ---- listRulerItem

listRulerItem::~listRulerItem() { RemoveRows(false); }

void listRulerItem::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::Dialog &d = context.GetDialog();
    // The requests come before the container loads its entry, so that these two tags are made as
    // listRuler and ruledList. The links follow the load, and FitList comes last because it needs
    // both the list and the loaded ruler items.
    ruler_ = d.RequestSubLoad<listRuler>(kit::Name("Ruler"));
    list_ = d.RequestSubLoad<ruledList>(kit::Name("Ruledlist"));
    kitui::Container::LoadInit(entry, context);
    if (ruler_)
        ruler_->SetList(list_);
    if (list_)
        list_->SetRuler(ruler_);
    if (ruler_)
        ruler_->FitList();
}

void listRulerItem::RemoveRows(bool fromList) {
    kitui::List *list = list_ ? list_->GetList() : nullptr;
    // Cells are removed before rows_ is cleared, so the list does not keep pointers to deleted
    // rows. Going from the last row down keeps the remaining row numbers valid. With false the
    // list is not touched.
    if (fromList && list)
        for (int row = list->RowCount() - 1; row >= 0; --row)
            list->RemoveRowColumn(row, kitui::Orientation::kRows);
    rows_.clear();
}

void listRulerItem::SetContents(const htreeItem *parent) {
    RemoveRows(true);
    kitui::List *list = list_ ? list_->GetList() : nullptr;
    if (!parent || !list)
        return;
    // The rows are made first, so the list grows once by the exact number and children without a
    // row leave no gap. Moving the vector into rows_ does not move the ruledRow objects, so the
    // pointers already in the cells stay good.
    std::vector<std::unique_ptr<ruledRow>> made;
    for (const htreeItem *child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (std::unique_ptr<ruledRow> row = MakeRow(child))
            made.push_back(std::move(row));
    list->InsertRange(0, static_cast<int>(made.size()), kitui::Orientation::kRows);
    for (std::size_t i = 0; i < made.size(); ++i)
        list->SetCellValue(static_cast<int>(i), 0, static_cast<void *>(made[i].get()));
    rows_ = std::move(made);
}

std::unique_ptr<ruledRow> listRulerItem::MakeRow(const htreeItem *item) {
    auto row = std::make_unique<ruledRow>();
    row->columns = {item->GetData(), std::to_string(item->GetNodeType()), "aa"};
    return row;
}

std::string listRulerItem::GetSelectionText() const {
    std::string text;
    const kitui::List *list = list_ ? list_->GetList() : nullptr;
    if (!list)
        return text;
    // Every text is followed by a blank, the last one too: "a.c" and "b.c" give "a.c b.c ".
    for (const kitui::Cell &cell : list->SelectedCells())
        if (ruledRow *row = list_->RowAt(cell.row))
            text += row->GetText() + " ";
    return text;
}

} // namespace pwb
