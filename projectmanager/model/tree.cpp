/*
 * Links items through parent, first-child and next-sibling pointers and reports changes to the
 * attached views. Insertion links first and notifies afterwards, while removal notifies first, so
 * views see a linked item both times. Removal then works down the subtree, deleting as it goes.
 * Relinking also raises the parent's children version, which tells indexed lookups that they are
 * stale.
 */
#include "projectmanager/model/tree.h"

#include "platform/kit/exceptions.h"

#include <algorithm>

namespace pwb {

htreeItem::~htreeItem() = default;

void htreeItem::Init() {
    // The old parent must be told before the pointer is cleared. Its child chain is not touched
    // here, and the model pointer stays.
    if (parent)
        parent->ChildrenChanged();
    parent = nextSibling = firstChild = nullptr;
    ChildrenChanged();
    nodeType = kNoNode;
    data.clear();
    rect = {};
}

int htreeItem::GetDepth() const {
    int depth = 0;
    for (const htreeItem *p = GetParent(); p; p = p->GetParent())
        ++depth;
    return depth;
}

htreeModel::~htreeModel() {
    // Counting down by index tolerates a view that detaches itself inside SetModel.
    for (size_t i = views_.size(); i-- > 0;)
        views_[i]->SetModel(nullptr);
    views_.clear();
    RemoveOwn(root_);
}

htreeItem *htreeModel::GetLastSibling(htreeItem *item) const {
    while (item && item->nextSibling)
        item = item->nextSibling;
    return item;
}

int htreeModel::CountChildren(htreeItem *item) const {
    int n = 0;
    for (htreeItem *c = item ? item->firstChild : nullptr; c; c = c->nextSibling)
        ++n;
    return n;
}

void htreeModel::InsertItem(htreeItem *parent, InsertPosition position, htreeItem *item) {
    if (!item)
        throw kit::NullArgumentError("no item to insert");
    // All checks precede the first write, so a throw leaves tree and item unchanged.
    if (!parent && (item->nodeType != htreeItem::kRootNode || position.code != 0))
        throw kit::BadArgumentError("an item without a parent must be a root placed as the root");
    if (parent && position.code == 0)
        throw kit::BadArgumentError("an item with a parent needs a position");
    if (item->nodeType == htreeItem::kRootNode && root_)
        throw kit::BadArgumentError("the tree has a root");
    item->model = this;
    htreeItem *previous = nullptr;
    if (!parent) {
        root_ = item;
    } else {
        // With children A and B, last yields B, while first yields null and the item goes ahead of
        // A. A null sibling also means first.
        htreeItem *after = position.code == 2   ? GetLastSibling(parent->firstChild)
                           : position.code == 3 ? position.after
                                                : nullptr;
        if (!after || !parent->firstChild) {
            item->nextSibling = parent->firstChild;
            parent->firstChild = item;
        } else {
            item->nextSibling = after->nextSibling;
            after->nextSibling = item;
            previous = after;
        }
        item->parent = parent;
        parent->ChildrenChanged();
    }
    for (pwbTreeViewInterface *v : views_)
        v->ItemInserted(parent, previous, item);
}

void htreeModel::RemoveItem(htreeItem *item) { RemoveOwn(item); }

void htreeModel::RemoveOwn(htreeItem *item) {
    if (!item)
        return;
    // Views must not attach or detach during this loop, since that would invalidate its iterators.
    for (pwbTreeViewInterface *v : views_)
        v->ItemRemoved(item);
    if (item->parent)
        item->parent->ChildrenChanged();
    if (!item->parent) {
        if (root_ == item)
            root_ = nullptr;
    } else if (item->parent->firstChild == item) {
        item->parent->firstChild = item->nextSibling;
    } else {
        htreeItem *p = item->parent->firstChild;
        // Siblings link forward only, so the predecessor is found by walking from the first child.
        while (p && p->nextSibling != item)
            p = p->nextSibling;
        if (p)
            p->nextSibling = item->nextSibling;
    }
    item->parent = nullptr;
    item->nextSibling = nullptr;
    for (htreeItem *c = item->firstChild; c;) {
        // Read before the removal, which deletes c.
        htreeItem *next = c->nextSibling;
        RemoveItem(c);
        c = next;
    }
    item->firstChild = nullptr;
    item->ChildrenChanged();
    delete item;
}

void htreeModel::UpdateItem(htreeItem *item) {
    for (pwbTreeViewInterface *v : views_)
        v->ItemChanged(item);
}

void htreeModel::AttachView(pwbTreeViewInterface *view) { views_.push_back(view); }

// Removes one entry at most; a view attached twice stays registered once. An unknown view is
// ignored.
void htreeModel::DetachView(pwbTreeViewInterface *view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it != views_.end())
        views_.erase(it);
}

} // namespace pwb
