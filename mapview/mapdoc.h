// The document of a map window and the views that show it, as models without drawing: the tree of
// the non-leaf entries, the list of the symbols below the selected entry, the search history. The
// views talk through the document's broadcast, whose hint is an entry name ("all" and "" name none).
// The window layer shows these models; everything they decide is decided here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapview/mapentry.h"

class CMapDoc;

// One view of a document.
class MapDocView {
  public:
    virtual ~MapDocView() = default;
    // The document's broadcast: sender (none, or the view that caused it), hint, rebuild flag.
    virtual void OnUpdate(MapDocView *sender, const std::string &hint, bool rebuild) = 0;
    // A command offered to the view: true when the view carried it out.
    virtual bool HandleCommand(int) { return false; }
};

class CMapDoc {
  public:
    CMapDoc() = default;
    CMapDoc(const CMapDoc &) = delete;
    CMapDoc &operator=(const CMapDoc &) = delete;
    ~CMapDoc();

    // Destroys the old tree, empties the index, keeps the new root (owned; none for no map) and
    // indexes every entry of it depth first, children in order; a later name overwrites an earlier.
    void SetTree(mapEntry *root);
    mapEntry *Root() const { return root_; }
    // The entry of that name, or none.
    mapEntry *Lookup(const std::string &name) const;

    // Views receive broadcasts in the order they were added.
    void AddView(MapDocView *view) { views_.push_back(view); }
    void RemoveView(MapDocView *view);
    // Sends the broadcast to every view but the sender.
    void UpdateAllViews(MapDocView *sender, const std::string &hint, bool rebuild);
    // The broadcast whose hint "all" names no entry (a map was opened, or the tree's selection has
    // no entry), even where an entry is named "all": while the views handle it, HintEntry("all")
    // is none.
    void UpdateAllViewsNamingNone(MapDocView *sender, bool rebuild);
    // The entry a broadcast's hint names, or none (the hint of UpdateAllViewsNamingNone names none).
    mapEntry *HintEntry(const std::string &hint) const { return namingNone_ ? nullptr : Lookup(hint); }
    // Offers the command to every view but the given one, in order, until one carries it out.
    bool OfferCommand(MapDocView *except, int command);

  private:
    mapEntry *root_ = nullptr;
    mapEntryIndex index_;
    std::vector<MapDocView *> views_;
    // Inside a broadcast of UpdateAllViewsNamingNone (and not inside another one it caused).
    bool namingNone_ = false;
    void Broadcast(MapDocView *sender, const std::string &hint, bool rebuild, bool namingNone);
};

// Which program a view belongs to: the debugger's map display library or the memory map viewer.
enum class MapVariant { Library, Viewer };

// The tree of the map's non-leaf entries (symbols appear only in the list).
class CMapView : public MapDocView {
  public:
    struct Item {
        mapEntry *entry = nullptr; // none for the dummy child that gives an item its expand button
        Item *parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
        std::intptr_t shownAs = 0; // the item of the control that shows it (0: none)
        bool IsDummy() const { return entry == nullptr; }
    };

    // What shows the tree: told of every change the view makes on its own.
    class Observer {
      public:
        virtual ~Observer() = default;
        // Every item is gone (the items are still alive while it is told).
        virtual void ItemsDeleting() = 0;
        // The top item was made (with its dummy child).
        virtual void RootInserted(Item *root) = 0;
        // The item's children were replaced: real ones after an expansion, a dummy after a collapse.
        virtual void ChildrenReplaced(Item *item, bool expanded) = 0;
        // The view selected an item itself (none: cleared).
        virtual void Selected(Item *item) = 0;
    };
    void SetObserver(Observer *observer) { observer_ = observer; }

    CMapView(CMapDoc &document, MapVariant variant) : document_(document), variant_(variant) {}

    void OnUpdate(MapDocView *sender, const std::string &hint, bool rebuild) override;

    // Before an item opens: one item per child entry; false (with the dummy back) when none.
    bool Expand(Item *item);
    // Deletes the item's children and gives it a dummy again.
    void Collapse(Item *item);
    // The user selects an item (none: the selection is cleared).
    void Select(Item *item);

    Item *RootItem() const { return root_.get(); }
    Item *SelectedItem() const { return selectedItem_; }
    mapEntry *SelectedEntry() const { return selectedEntry_; }
    bool IsBuilt() const { return built_; }
    // The viewer's tree passes the updates it follows on to the memory diagram.
    void SetDiagram(MapDocView *diagram) { diagram_ = diagram; }

  private:
    void Rebuild();
    void DeleteAll();
    Item *FindNear(const std::string &name) const;
    static void AddDummy(Item *item);

    CMapDoc &document_;
    MapVariant variant_;
    std::unique_ptr<Item> root_;
    Item *selectedItem_ = nullptr;
    mapEntry *selectedEntry_ = nullptr;
    bool notify_ = true;
    bool built_ = false;
    MapDocView *diagram_ = nullptr;
    Observer *observer_ = nullptr;
};

// The column sort of every symbol list of a process: the last clicked column (100: none yet) and
// the direction.
struct SymbolSortState {
    int lastColumn = 100;
    bool ascending = true;
};
SymbolSortState &SharedSymbolSortState();

// One column of a symbol list.
struct SymbolColumn {
    std::string heading;
    bool rightAligned = false;
    int width = 0;
};

// The list of the symbols below the entry named by the last broadcast.
class CSymbolView : public MapDocView {
  public:
    // A list control that shows the view: it holds the selection while it is attached.
    class Control {
      public:
        virtual ~Control() = default;
        // The items were replaced (filled or sorted); no item is selected.
        virtual void Reload() = 0;
        virtual void Select(std::size_t index, bool only) = 0;
        // Makes exactly these items (ascending) the selection, telling the owner once.
        virtual void SelectItems(const std::vector<std::size_t> &items) = 0;
        virtual void ClearSelection() = 0;
        virtual bool IsSelected(std::size_t index) const = 0;
        // The first selected item after `after` (-1: from the start), or -1.
        virtual long NextSelected(long after) const = 0;
        // Scrolls the item into view, focuses it and gives the list the focus.
        virtual void Reveal(std::size_t index) = 0;
    };
    void SetControl(Control *control) { control_ = control; }
    Control *GetControl() const { return control_; }
    // The item showing the entry, or -1.
    long IndexOf(const mapEntry *entry) const;

    CSymbolView(CMapDoc &document, MapVariant variant);
    MapVariant Variant() const { return variant_; }

    void OnUpdate(MapDocView *sender, const std::string &hint, bool rebuild) override;

    // The viewer's columns come from the reader plug-in; the library has "Symbol" and "Address".
    void SetColumns(std::vector<SymbolColumn> columns) { columns_ = std::move(columns); }
    const std::vector<SymbolColumn> &Columns() const { return columns_; }

    std::size_t Count() const { return items_.size(); }
    mapEntry *ItemEntry(std::size_t index) const { return items_[index]; }
    // The text of an item in a column (the empty text where the entry has none).
    std::string ItemText(std::size_t index, int column) const;

    // A click on a column header: the direction turns on a second click of the same column.
    void OnHeaderClick(int column);

    void Select(std::size_t index, bool only = true);
    // Makes exactly these items (ascending) the selection, at once.
    void SelectItems(const std::vector<std::size_t> &items);
    void ClearSelection();
    bool IsSelected(std::size_t index) const;
    // The first selected item, or -1.
    long FirstSelected() const;
    std::vector<std::size_t> SelectedItems() const;

  private:
    void Fill(mapEntry *entry);
    // An entry's text in a column, owned by the entry (the empty text where it has none).
    const char *EntryText(mapEntry *entry, int column) const;
    // Sorts the items by a column; returns, for each new place, the place the item had (empty when
    // the order stays as it was).
    std::vector<std::size_t> Sort(int column, bool ascending);

    CMapDoc &document_;
    MapVariant variant_;
    std::vector<SymbolColumn> columns_;
    std::vector<mapEntry *> items_;
    std::vector<bool> selected_;
    Control *control_ = nullptr;
};

// The search history: at most five texts, the newest first, with an edit field.
class CSearchCombo {
  public:
    static constexpr std::size_t kMaxTexts = 5;

    // Enter in the edit field: an empty text does nothing (false); otherwise the text moves or goes
    // to the top and is selected, the oldest beyond five is dropped, and the caller searches (true).
    bool Enter();
    // An entry of the drop-down list chosen: it is selected and the caller searches from the start.
    void Accept(std::size_t index);

    std::string editText;
    const std::vector<std::string> &Texts() const { return texts_; }
    // The selected entry, or -1.
    long Selected() const { return selected_; }
    void ClearSelection() { selected_ = -1; }

  private:
    std::vector<std::string> texts_;
    long selected_ = -1;
};

// Whether a name matches a search text in the viewer, by its whole-word and match-case flags.
bool SymbolNameMatches(const std::string &name, const std::string &text, bool wholeWord, bool matchCase);
