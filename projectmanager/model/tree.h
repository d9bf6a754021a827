// A small generic tree model: it owns the items of one tree, links and unlinks them, and tells the
// attached views of every change. The views are interfaces that the project manager's widgets
// implement.
#pragma once

#include <string>
#include <vector>

namespace pwb {

class htreeModel;
class projectElement;
class project;

// Where a view last drew an item's expander icon: x, y, width and height in the view's coordinates
// (empty until drawn).
struct htreeRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const htreeRect &, const htreeRect &) = default;
};

class htreeItem {
  public:
    enum NodeType { kNoNode = 0, kRootNode = 1, kBranchNode = 2, kLeafNode = 3 };
    virtual ~htreeItem();

    // Clears the links, the node type and the label, and empties the icon rectangle.
    void Init();
    virtual void SetParent(htreeItem *item) { parent = item; }
    virtual void SetNextSibling(htreeItem *item) {
        nextSibling = item;
        if (parent)
            parent->ChildrenChanged();
    }
    virtual void SetFirstChild(htreeItem *item) {
        firstChild = item;
        ChildrenChanged();
    }
    virtual htreeItem *GetParent() const { return parent; }
    virtual htreeItem *GetNextSibling() const { return nextSibling; }
    virtual htreeItem *GetFirstChild() const { return firstChild; }
    virtual int GetNodeType() const { return nodeType; }
    virtual void SetNodeType(int type) { nodeType = type; }
    virtual const std::string &GetData() const { return data; }
    virtual void SetData(std::string text) { data = std::move(text); }
    virtual const htreeRect &GetRect() const { return rect; }
    virtual void SetRect(const htreeRect &r) { rect = r; }
    // The text drawn for the item and used as its cell's name.
    virtual const std::string &GetLabel() const { return data; }
    virtual int IsDraggable() const { return 1; }
    // The number of ancestors (0 for the root).
    int GetDepth() const;
    // To be called by whatever relinks the children or changes what they are found by: lookups
    // that keep an index of the children see that it is out of date.
    void ChildrenChanged() { ++childrenVersion; }

    htreeItem *parent = nullptr;
    htreeItem *nextSibling = nullptr;
    htreeItem *firstChild = nullptr;
    int nodeType = kNoNode;
    std::string data; // the label the view draws
    htreeModel *model = nullptr;
    htreeRect rect;
    unsigned long childrenVersion = 0;
};

// The observer of a view; bit 2 of its flags holds redrawing.
class htreeObserverInterface {
  public:
    virtual ~htreeObserverInterface() = default;
    virtual void ResumeAndRefresh() = 0;
    int flags = 0;
};

class pwbTreeViewInterface {
  public:
    virtual ~pwbTreeViewInterface() = default;
    virtual void SetModel(htreeModel *model) = 0;
    virtual void ItemInserted(htreeItem *parent, htreeItem *previous, htreeItem *item) = 0;
    virtual void ItemRemoved(htreeItem *item) = 0;
    virtual void ItemChanged(htreeItem *item) = 0;
    virtual int IsExpanded(htreeItem *item, int) = 0;
    virtual void ExpandItem(htreeItem *item) = 0;
    virtual void CollapseItem(htreeItem *item) = 0;
    virtual void ExpandAll() = 0;
    virtual void CollapseAll() = 0;
    virtual htreeObserverInterface *GetObserver() = 0;
};

class projectViewInterface : public virtual pwbTreeViewInterface {
  public:
    virtual projectElement *GetSelectedElement() = 0;
    virtual project *GetSelectedProject() = 0;
    virtual void EnsureSelection() = 0;
    // Moves the rows of element and its shown descendants past those of other; marks the project modified.
    virtual void MoveElementRows(projectElement *element, projectElement *other) = 0;
    // The model the view shows, null when none.
    virtual htreeModel *Model() const = 0;
};

// Where InsertItem puts an item: nowhere (the root), first or last child, or after a sibling.
struct InsertPosition {
    int code = 0;
    htreeItem *after = nullptr;
    static InsertPosition Root() { return {0, nullptr}; }
    static InsertPosition First() { return {1, nullptr}; }
    static InsertPosition Last() { return {2, nullptr}; }
    static InsertPosition After(htreeItem *sibling) { return {3, sibling}; }
};

class htreeModel {
  public:
    htreeModel() = default;
    virtual ~htreeModel();
    htreeModel(const htreeModel &) = delete;
    htreeModel &operator=(const htreeModel &) = delete;

    virtual htreeItem *GetLastSibling(htreeItem *item) const;
    virtual int CountChildren(htreeItem *item) const;
    virtual htreeItem *GetRoot() const { return root_; }
    // Takes the item over when it is inserted; raises the kit's null- or bad-argument exception
    // (and changes nothing) for an item that breaks the tree's rules.
    virtual void InsertItem(htreeItem *parent, InsertPosition position, htreeItem *item);
    // Tells the views, unlinks the item, removes its children through this slot and deletes it.
    virtual void RemoveItem(htreeItem *item);
    virtual void UpdateItem(htreeItem *item);

    void AttachView(pwbTreeViewInterface *view);
    void DetachView(pwbTreeViewInterface *view);
    const std::vector<pwbTreeViewInterface *> &Views() const { return views_; }

  protected:
    // The model's own removal, which the destructor uses.
    void RemoveOwn(htreeItem *item);

    std::vector<pwbTreeViewInterface *> views_;
    htreeItem *root_ = nullptr;
};

} // namespace pwb
