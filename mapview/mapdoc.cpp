/*
 * Keeps a memory map as one tree of entries and holds the views on it in step. SetTree only
 * replaces the tree and its name index; a broadcast without a sender then makes CMapView rebuild
 * its items, and its own broadcast of the root's name fills CSymbolView. Later selections in the
 * tree travel the same way, as a name that each other view looks up for itself. The views store
 * plain pointers to entries the document owns, so after SetTree they must be told before they use
 * them again. The search history and the name matching at the end stand apart from this flow.
 */
#include "mapview/mapdoc.h"

#include <algorithm>
#include <cctype>

// ---- CMapDoc ----

CMapDoc::~CMapDoc() { delete root_; }

// Takes ownership of the tree and deletes the former one. Passing the current root again deletes
// nothing and only rebuilds the index; null leaves an empty document. The views are not told here.
void CMapDoc::SetTree(mapEntry *root) {
    if (root_ != root)
        delete root_;
    index_.Clear();
    root_ = root;
    // Depth first, children in order: an entry, then its subtree, then its next siblings (the
    // root's siblings are not part of the tree). The entries are entered together at the end.
    std::vector<mapEntry *> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        mapEntry *entry = pending.back();
        pending.pop_back();
        index_.Append(entry);
        // The sibling is pushed before the child, so the child is popped first. For a root with
        // children A and B, the order is root, A, all below A, then B.
        if (entry != root && entry->GetSibling())
            pending.push_back(entry->GetSibling());
        if (entry->GetChild())
            pending.push_back(entry->GetChild());
    }
    index_.Update();
}

mapEntry *CMapDoc::Lookup(const std::string &name) const { return index_.Find(name); }

void CMapDoc::RemoveView(MapDocView *view) { std::erase(views_, view); }

void CMapDoc::UpdateAllViews(MapDocView *sender, const std::string &hint, bool rebuild) {
    Broadcast(sender, hint, rebuild, false);
}

// The text "all" goes out together with a flag, so that a broadcast naming no entry can be told
// from one naming an entry called "all".
void CMapDoc::UpdateAllViewsNamingNone(MapDocView *sender, bool rebuild) {
    Broadcast(sender, "all", rebuild, true);
}

void CMapDoc::Broadcast(MapDocView *sender, const std::string &hint, bool rebuild, bool namingNone) {
    // A view may broadcast again while it handles this one; the list itself does not change. Each
    // view is told with the document's state of this broadcast, also after one it caused.
    bool outer = namingNone_;
    for (MapDocView *view : std::vector<MapDocView *>(views_))
        if (view != sender) {
            namingNone_ = namingNone;
            view->OnUpdate(sender, hint, rebuild);
        }
    namingNone_ = outer;
}

// Asks the views in the order of the list and stops at the first that takes the command; false
// means that none did.
bool CMapDoc::OfferCommand(MapDocView *except, int command) {
    for (MapDocView *view : std::vector<MapDocView *>(views_))
        if (view != except && view->HandleCommand(command))
            return true;
    return false;
}

// ---- CMapView ----

void CMapView::AddDummy(Item *item) {
    // A placeholder has a parent but no entry. It stands in for children that are made only when
    // the item is opened, and code that walks the items must check for the null entry.
    auto dummy = std::make_unique<Item>();
    dummy->parent = item;
    item->children.push_back(std::move(dummy));
}

void CMapView::DeleteAll() {
    // The observer is told while the items still exist, so it can let go of them before they are
    // freed. Without a root there is nothing to announce.
    if (observer_ && root_)
        observer_->ItemsDeleting();
    root_.reset();
    selectedItem_ = nullptr;
}

// Needs a document with a root, which OnUpdate checks before calling. The observer must hear of
// the root before Expand reports the root's children, and the final broadcast lets the other views
// fill themselves from the root.
void CMapView::Rebuild() {
    DeleteAll();
    root_ = std::make_unique<Item>();
    root_->entry = document_.Root();
    AddDummy(root_.get());
    if (observer_)
        observer_->RootInserted(root_.get());
    Expand(root_.get());
    Select(root_.get()); // not broadcast: the tree is not built yet
    document_.UpdateAllViews(this, root_->entry->GetName() ? root_->entry->GetName() : "", false);
    built_ = true;
}

void CMapView::OnUpdate(MapDocView *sender, const std::string &hint, bool rebuild) {
    if (sender == this)
        return;
    // No sender means that the document itself has changed. An empty document drops the items and
    // the selected entry; otherwise a tree is built if there is none, and an existing one is
    // rebuilt only in the Library variant and only when asked.
    if (!sender) {
        if (!document_.Root()) {
            built_ = false;
            DeleteAll();
            selectedEntry_ = nullptr;
        } else if (!built_ || (variant_ == MapVariant::Library && rebuild)) {
            Rebuild();
        }
        return;
    }
    if (Item *item = FindNear(hint)) {
        // Holds for the next Select only, which sets it back to true. Without it, following
        // another view's selection would be broadcast as a new one and answer that view with its
        // own change.
        notify_ = false;
        Select(item);
        if (variant_ == MapVariant::Viewer && diagram_)
            diagram_->OnUpdate(this, hint, rebuild);
    }
}

// Searches the items two levels below the root, not the root itself and nothing deeper. Sections
// are found only while their segment is open, since closed items hold no real children. The first
// match in tree order wins.
CMapView::Item *CMapView::FindNear(const std::string &name) const {
    if (!root_)
        return nullptr;
    for (auto &child : root_->children) {
        if (child->entry && child->entry->GetName() && name == child->entry->GetName())
            return child.get();
        for (auto &grandchild : child->children)
            if (grandchild->entry && grandchild->entry->GetName() && name == grandchild->entry->GetName())
                return grandchild.get();
    }
    return nullptr;
}

// Makes the child items anew from the entries, so pointers to former items below this one become
// invalid. False means that the entry has no children; the item then gets its placeholder back and
// the observer hears nothing.
bool CMapView::Expand(Item *item) {
    item->children.clear();
    if (item->entry) {
        for (mapEntry *child = item->entry->GetChild(); child; child = child->GetSibling()) {
            auto added = std::make_unique<Item>();
            added->entry = child;
            added->parent = item;
            // Only the first child is looked at. A segment whose first child is a section can be
            // opened; a section whose first child is a symbol cannot, because symbols belong in
            // the list.
            if (child->GetChild() && !child->GetChild()->IsFinal())
                AddDummy(added.get());
            item->children.push_back(std::move(added));
        }
    }
    if (!item->children.empty()) {
        if (observer_)
            observer_->ChildrenReplaced(item, true);
        return true;
    }
    AddDummy(item);
    return false;
}

void CMapView::Collapse(Item *item) {
    // A selection inside the collapsed part moves to the item itself, as a tree control does.
    for (Item *up = selectedItem_; up; up = up->parent)
        if (up->parent == item) {
            // This must happen before the children are cleared, as the loop climbs through parents
            // that are about to be freed. Only the selected item changes here; nothing is
            // broadcast.
            selectedItem_ = item;
            break;
        }
    item->children.clear();
    AddDummy(item);
    if (observer_)
        observer_->ChildrenReplaced(item, false);
}

// Before the tree is built, only the item and the observer are updated. Afterwards the selected
// entry follows too, and the other views are told unless notify_ was turned off; a null item, or
// one without an entry, is broadcast as naming none.
void CMapView::Select(Item *item) {
    selectedItem_ = item;
    if (observer_)
        observer_->Selected(item);
    if (built_) {
        mapEntry *entry = item ? item->entry : nullptr;
        selectedEntry_ = entry;
        if (entry) {
            if (variant_ == MapVariant::Viewer)
                entry->DisplayProperties(false);
            if (notify_)
                document_.UpdateAllViews(this, entry->GetName() ? entry->GetName() : "", false);
        } else if (notify_) {
            document_.UpdateAllViewsNamingNone(this, false);
        }
    }
    notify_ = true;
}

// ---- CSymbolView ----

SymbolSortState &SharedSymbolSortState() {
    // One state for every symbol view in the process, so a header click in one list also decides
    // the direction of the next click in another.
    static SymbolSortState state;
    return state;
}

CSymbolView::CSymbolView(CMapDoc &document, MapVariant variant) : document_(document), variant_(variant) {
    // These two columns match what EntryText answers for the Library variant: the name for column
    // 0, the address for column 1.
    if (variant == MapVariant::Library)
        columns_ = {{"Symbol", false, 192}, {"Address", true, 96}};
}

void CSymbolView::OnUpdate(MapDocView *sender, const std::string &hint, bool) {
    if (sender == this)
        return;
    // Each broadcast from elsewhere fills the list again, which also drops its selection.
    Fill(document_.HintEntry(hint));
}

void CSymbolView::Fill(mapEntry *entry) {
    // Depth first, children in order: final entries are listed, the others descended into. A first
    // walk counts them, so that the list of half a million symbols is made once, not grown.
    auto walk = [entry](auto &&visit) {
        // An explicit stack instead of recursion, so a deep tree cannot exhaust the call stack.
        // The starting entry itself is not listed, and a null one gives an empty list.
        std::vector<std::pair<mapEntry *, mapEntry *>> stack; // (entry, next child to visit)
        if (entry)
            stack.push_back({entry, entry->GetChild()});
        while (!stack.empty()) {
            mapEntry *child = stack.back().second;
            if (!child) {
                stack.pop_back();
                continue;
            }
            // The parent moves on to the next sibling before the child is pushed; otherwise the
            // walk would come back to the same child without end.
            stack.back().second = child->GetSibling();
            if (child->IsFinal())
                visit(child);
            else
                stack.push_back({child, child->GetChild()});
        }
    };
    std::size_t count = 0;
    walk([&count](mapEntry *) { ++count; });
    items_.clear();
    items_.reserve(count);
    walk([this](mapEntry *final) { items_.push_back(final); });
    selected_.assign(items_.size(), false);
    // Puts the rows in address order, clears the selection and reloads the control, if there is
    // one. The shared sort state stays as it was.
    Sort(1, true);
}

long CSymbolView::IndexOf(const mapEntry *entry) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == entry)
            return static_cast<long>(i);
    return -1;
}

// Never answers null, which the comparisons rely on. Sort holds these pointers for all rows at
// once, so a text must stay valid while the others are fetched.
const char *CSymbolView::EntryText(mapEntry *entry, int column) const {
    const char *text = nullptr;
    if (variant_ == MapVariant::Library)
        text = column == 0 ? entry->GetName() : column == 1 ? entry->GetAddress() : nullptr;
    else
        text = entry->GetInfoAt(column);
    return text ? text : "";
}

std::string CSymbolView::ItemText(std::size_t index, int column) const { return EntryText(items_[index], column); }

namespace {

int CompareIgnoringCase(const std::string &a, const std::string &b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast matters: std::tolower is undefined for negative values, which a plain char
        // above 127 can have.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    // Equal up to the shorter length, the shorter text comes first: "buf" before "buffer".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The same order over texts the entries own, without copying them (sorting compares each many times).
int CompareTextsIgnoringCase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        // The terminating zero takes part in the comparison, so "ab" against "abc" gives 0 minus
        // 'c', a negative result, and the shorter text comes first here too.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

bool EqualIgnoringCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && CompareIgnoringCase(a, b) == 0;
}

bool StartsWith(const std::string &name, const std::string &text, bool matchCase) {
    // A name shorter than the text cannot start with it. An empty text passes and matches every
    // name.
    if (name.size() < text.size())
        return false;
    std::string head = name.substr(0, text.size());
    return matchCase ? head == text : EqualIgnoringCase(head, text);
}

} // namespace

// Answers where each row came from, or an empty vector if the order did not change. Names b, c, a
// sorted ascending give {2, 0, 1}: the new row 0 was row 2. The selection is lost in either case,
// so a caller that wants to keep it must read it first.
std::vector<std::size_t> CSymbolView::Sort(int column, bool ascending) {
    // Column 1 holds the addresses: they order by the numbers they write ("0xf0" before "0x200"),
    // the other columns as texts.
    int (*compare)(const char *, const char *) = column == 1 ? CompareAddress : CompareTextsIgnoringCase;
    // A list filled in address order (as a map file lists its symbols) is already sorted by
    // address: one pass tells, and a stable sort would leave it as it is.
    bool sorted = true;
    for (std::size_t i = 1; i < items_.size() && sorted; ++i) {
        int order = compare(EntryText(items_[i - 1], column), EntryText(items_[i], column));
        sorted = ascending ? order <= 0 : order >= 0;
    }
    std::vector<std::size_t> from;
    if (!sorted) {
        std::vector<std::pair<const char *, std::size_t>> keyed;
        keyed.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i)
            keyed.emplace_back(EntryText(items_[i], column), i);
        std::stable_sort(keyed.begin(), keyed.end(), [ascending, compare](const auto &a, const auto &b) {
            int order = compare(a.first, b.first);
            // Descending turns the comparison round instead of reversing the result, so rows with
            // equal texts keep their order in both directions.
            return ascending ? order < 0 : order > 0;
        });
        std::vector<mapEntry *> items(items_.size());
        from.resize(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            from[i] = keyed[i].second;
            items[i] = items_[from[i]];
        }
        items_ = std::move(items);
    }
    selected_.assign(items_.size(), false);
    if (control_)
        control_->Reload();
    return from;
}

void CSymbolView::OnHeaderClick(int column) {
    SymbolSortState &state = SharedSymbolSortState();
    state.ascending = column != state.lastColumn ? true : !state.ascending;
    // The selected items stay selected in their new places, chosen at once: a list of all a map's
    // symbols may have hundreds of thousands selected, and each change of the selection refreshes
    // what follows it (the size window sums every selected symbol).
    std::vector<bool> wasSelected(items_.size(), false);
    bool any = false;
    // Read before the sort, which clears the selection.
    for (std::size_t index : SelectedItems()) {
        wasSelected[index] = true;
        any = true;
    }
    std::vector<std::size_t> from = Sort(column, state.ascending);
    state.lastColumn = column;
    if (!any)
        return;
    std::vector<std::size_t> selected;
    // An empty answer from Sort means that the rows stayed where they were. With {2, 0, 1} and old
    // row 2 selected, the new row 0 is selected.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (wasSelected[from.empty() ? i : from[i]])
            selected.push_back(i);
    SelectItems(selected);
}

void CSymbolView::SelectItems(const std::vector<std::size_t> &items) {
    // While a control is attached, it holds the selection, and selected_ is not kept up to date.
    // The selection methods below therefore ask the control first and use the flags only without
    // one.
    if (control_) {
        control_->SelectItems(items);
        return;
    }
    std::fill(selected_.begin(), selected_.end(), false);
    for (std::size_t index : items)
        if (index < selected_.size())
            selected_[index] = true;
}

void CSymbolView::Select(std::size_t index, bool only) {
    if (control_) {
        // An index past the end is passed on only when it replaces the selection, where it amounts
        // to selecting nothing; without a control the same call just clears the flags.
        if (index < items_.size() || only)
            control_->Select(index, only);
        return;
    }
    if (only)
        ClearSelection();
    if (index < selected_.size())
        selected_[index] = true;
}

void CSymbolView::ClearSelection() {
    if (control_)
        control_->ClearSelection();
    else
        std::fill(selected_.begin(), selected_.end(), false);
}

bool CSymbolView::IsSelected(std::size_t index) const {
    if (control_)
        return index < items_.size() && control_->IsSelected(index);
    return index < selected_.size() && selected_[index];
}

long CSymbolView::FirstSelected() const {
    if (control_)
        return control_->NextSelected(-1);
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i])
            return static_cast<long>(i);
    return -1;
}

std::vector<std::size_t> CSymbolView::SelectedItems() const {
    std::vector<std::size_t> result;
    if (control_) {
        // The search starts before the first row and goes on after each hit until a negative
        // answer, so the rows come out in ascending order.
        for (long i = control_->NextSelected(-1); i >= 0; i = control_->NextSelected(i))
            result.push_back(static_cast<std::size_t>(i));
        return result;
    }
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i])
            result.push_back(i);
    return result;
}

// ---- CSearchCombo ----

bool CSearchCombo::Enter() {
    if (editText.empty())
        return false;
    // Erasing the text first keeps the history free of duplicates: "c" entered into e, d, c, b, a
    // gives c, e, d, b, a. The list grows by one text at most, so dropping one is enough.
    std::erase(texts_, editText);
    texts_.insert(texts_.begin(), editText);
    if (texts_.size() > kMaxTexts)
        texts_.pop_back();
    selected_ = 0;
    return true;
}

// Picks a text from the history without moving it to the front; only Enter changes the order. An
// index past the end changes nothing.
void CSearchCombo::Accept(std::size_t index) {
    if (index < texts_.size()) {
        selected_ = static_cast<long>(index);
        editText = texts_[index];
    }
}

// A whole word means the entire name, not a word within it. Otherwise the name must begin with the
// text: "hel" matches "helper", "elper" does not.
bool SymbolNameMatches(const std::string &name, const std::string &text, bool wholeWord, bool matchCase) {
    if (wholeWord)
        return matchCase ? name == text : EqualIgnoringCase(name, text);
    return StartsWith(name, text, matchCase);
}
