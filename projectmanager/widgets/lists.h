// The list views of the list containers: a one-column list of texts whose selection is mirrored into
// the container's "Textitem"; a list whose rows carry a tick box toggled by a click in the square; and
// a list of several columns in which a whole row is selected at once. The row operations are virtual,
// so that the editing buttons work on any of them without knowing how a row keeps its text.
#pragma once

#include "platform/kitui/items.h"
#include "platform/kitui/listview.h"

#include <optional>

namespace pwb {

class simpleList : public kitui::ListView {
  public:
    const char *ClassName() const override { return "simpleList"; }
    static simpleList *CastDown(kitui::Object *object) { return dynamic_cast<simpleList *>(object); }
    // Framed, as the entry field below it is: the rows stand apart from the window behind them.
    std::uint32_t LayerStyle() const override { return kitui::ListView::LayerStyle() | wsys::kStyleBorder; }

    // Shows the list (the view owns it); sets its selection method when there is one, and empties the
    // companion "Textitem". Its columns share the view's width evenly (a row uses the pane's width).
    virtual void SetList(std::unique_ptr<kitui::List> list);
    int GetSelectedRow() const;
    // The companion entry field of the parent container (none when absent).
    kitui::TextItem *Companion() const;

    // ---- Row operations (nothing, or null, without a list, but the count)
    virtual const std::string *GetRowValue(int row) const;
    virtual void SetRowValue(std::string value, int row);
    virtual void FreeRowValue(int row);
    virtual int GetRowCount() const;
    virtual void InsertRow(int row, std::string value);
    virtual void MoveRow(int from, int to);
    virtual void RemoveRow(int row);
    virtual void SelectRow(int row);

    void ObserveSelect(int state) override;

  protected:
    virtual int SelectMethod() const { return kitui::kSelectOne; }
    void ShowInCompanion(const std::string *text);
    void BoundsChanged() override;
    void ShareWidth();
};

// A tick list row: its text and whether it is ticked.
struct tickEntry {
    std::string text;
    int32_t ticked = 1;
    bool IsEqual(const tickEntry &other) const { return ticked == other.ticked && text == other.text; }
};

// A row's cell with a tick box before its text (no box when ticked is null): the box's side is the
// view's font height, the tick red, the text in the view's colour for a selected row or not.
void DrawTickCell(kitui::Graphics &graphics, const kitui::ListView &view, const kitui::Rect &r, const int *ticked,
                  const std::string &text, bool selected);

class tickList : public simpleList {
  public:
    ~tickList() override;
    const char *ClassName() const override { return "tickList"; }
    static tickList *CastDown(kitui::Object *object) { return dynamic_cast<tickList *>(object); }

    tickEntry *GetEntry(int row) const;
    const std::string *GetRowValue(int row) const override;
    // A new entry, ticked.
    void SetRowValue(std::string value, int row) override;
    void FreeRowValue(int row) override;
    void SetTickImage(const kitui::Image *image);

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    void DrawCellContents(kitui::Graphics &graphics, kitui::Cell cell, bool selected, const kitui::Rect &r) override;
    // A press inside the square of the selected row flips its tick (and tells a container window);
    // so does Space on the row the keys are on.
    void ButtonDown(const kitui::PointerEvent &event) override;
    bool KeyDown(const kitui::KeyEvent &event) override;
    // The square of a row's cell: inset by 2, as wide as high.
    kitui::Rect TickArea(int row) const;

  private:
    void FlipTick(int row);
    std::optional<kitui::Image> tickImage_;
};

class multiList : public simpleList {
  public:
    const char *ClassName() const override { return "multiList"; }
    static multiList *CastDown(kitui::Object *object) { return dynamic_cast<multiList *>(object); }

    void FreeRowValue(int row) override;
    // Every cell unselected, then the whole row selected.
    void SelectRow(int row) override;
    void ObserveSelect(int state) override;

  protected:
    int SelectMethod() const override { return kitui::kSelectSeveral; }
};

} // namespace pwb
