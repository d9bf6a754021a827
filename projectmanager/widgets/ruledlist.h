// The ruled list: a list of text rows under a ruler whose items are the column headings; the list draws
// each row's column texts inside the spans of the ruler items. A listRulerItem holds both ("Ruler" and
// "Ruledlist") and fills the list with one row per child of a tree item through a row maker that
// subclasses replace. Rows are activated by a double click within column 0 or by Enter. The columns'
// geometry of every ruled list is stored in one preference entry, "list ruler lenghts".
#pragma once

#include "platform/kitui/items.h"
#include "platform/kitui/listview.h"
#include "platform/kitui/ruler.h"
#include "projectmanager/model/tree.h"

#include <memory>
#include <vector>

namespace pwb {

class ruledList;

// One row: a text per ruler item; activation does nothing here.
class ruledRow {
  public:
    virtual ~ruledRow() = default;
    virtual int Activate() { return 0; }
    virtual std::string GetText() const { return columns.empty() ? std::string() : columns[0]; }
    std::vector<std::string> columns;
};

class listRuler : public kitui::Ruler {
  public:
    static constexpr const char *kLengthsKey = "list ruler lenghts";
    ~listRuler() override;
    const char *ClassName() const override { return "listRuler"; }
    void SetList(ruledList *list) { list_ = list; }
    ruledList *List() const { return list_; }
    // The stored positions and widths, within the stored entry's length.
    void RestoreLengths();
    void StoreLengths() const;
    void ItemChanged(int index, int code) override;
    // The list's one column spans the ruler's items.
    void FitList();

  protected:
    // The growth of the ruler goes to "File item" (not below its minimum; an overhang of the last item
    // is taken up first); later items move with it.
    void BoundsChanged() override;

  private:
    ruledList *list_ = nullptr;
    bool redrawOnChange_ = true, busy_ = false;
    int oldWidth_ = -1;
};

class ruledList : public kitui::ListView {
  public:
    ruledList();
    const char *ClassName() const override { return "ruledList"; }
    void SetRuler(listRuler *ruler) { ruler_ = ruler; }
    listRuler *Ruler() const { return ruler_; }
    ruledRow *RowAt(int row) const;

    void DrawCellContents(kitui::Graphics &graphics, kitui::Cell cell, bool selected, const kitui::Rect &r) override;
    void ButtonDown(const kitui::PointerEvent &event) override;
    // Enter activates the selected rows (opens their files), in a dialog with a default button too.
    bool KeyDown(const kitui::KeyEvent &event) override;
    bool TakesEnter() const override { return true; }

  private:
    listRuler *ruler_ = nullptr;
};

class listRulerItem : public kitui::Container {
  public:
    ~listRulerItem() override;
    const char *ClassName() const override { return "listRulerItem"; }
    static listRulerItem *CastDown(kitui::Object *object) { return dynamic_cast<listRulerItem *>(object); }

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    // Empties the list, then a row per child of the parent (none for a child whose row is null).
    void SetContents(const htreeItem *parent);
    // The base row: the item's data text, its node type in decimal, and "aa".
    virtual std::unique_ptr<ruledRow> MakeRow(const htreeItem *item);
    // Each selected row's text and a blank, in selection order.
    std::string GetSelectionText() const;

    ruledList *List() const { return list_; }
    listRuler *RulerItem() const { return ruler_; }

  private:
    void RemoveRows(bool fromList);
    ruledList *list_ = nullptr;
    listRuler *ruler_ = nullptr;
    std::vector<std::unique_ptr<ruledRow>> rows_;
};

} // namespace pwb
