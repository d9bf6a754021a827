/*
 * Exercises the tree model through its public calls and checks the sibling links, the refusals and
 * what attached views are told. CountingModel records each non-null item passed to its RemoveItem,
 * and RecordingView's list of calls shows which notices reached a view and in what order. The
 * first test builds on its own earlier steps: the refused insertions must leave the three children
 * in place, since the removal checks use them afterwards.
 */
#include "projectmanager/model/tree.h"

#include "platform/kit/exceptions.h"
#include "recordingview.h"

#include <gtest/gtest.h>

using namespace pwb;
using pwbtest::RecordingView;

namespace {

htreeItem *Item(int type, const char *label) {
    auto *i = new htreeItem;
    i->nodeType = type;
    i->data = label;
    return i;
}

// Counts the removals that go through the derived slot.
class CountingModel : public htreeModel {
  public:
    void RemoveItem(htreeItem *item) override {
        if (item)
            removed.push_back(item->data);
        htreeModel::RemoveItem(item);
    }
    // Removes the root here because, once this destructor has finished, a virtual call made by the
    // base destructor no longer reaches the override.
    ~CountingModel() override { RemoveItem(root_); }
    std::vector<std::string> removed;
};

TEST(TreeModel, InsertionsAndRefusals) {
    RecordingView v; // outlives the model, which detaches it
    CountingModel m;
    v.SetModel(&m);
    htreeItem *root = Item(1, "root");
    m.InsertItem(nullptr, InsertPosition::Root(), root);
    htreeItem *a = Item(2, "a"), *b = Item(2, "b"), *c = Item(3, "c");
    m.InsertItem(root, InsertPosition::Last(), a);
    m.InsertItem(root, InsertPosition::First(), b);
    // Last gives a, First puts b before it, and After(b) slips c between them, so the order is b,
    // c, a.
    m.InsertItem(root, InsertPosition::After(b), c);
    EXPECT_EQ(root->firstChild, b);
    EXPECT_EQ(b->nextSibling, c);
    EXPECT_EQ(c->nextSibling, a);
    EXPECT_EQ(m.CountChildren(root), 3);
    EXPECT_EQ(m.CountChildren(c), 0);
    EXPECT_EQ(m.GetLastSibling(nullptr), nullptr);
    EXPECT_EQ(m.GetLastSibling(b), a);
    EXPECT_EQ(a->model, &m);

    struct Refusal {
        htreeItem *parent;
        InsertPosition position;
        int type;
    } refusals[] = {
        {nullptr, InsertPosition::Root(), 2}, // no parent: must be a root
        {nullptr, InsertPosition::First(), 1},
        {root, InsertPosition::Root(), 2},    // a parent needs a position
        {nullptr, InsertPosition::Root(), 1}, // a second root
    };
    for (const Refusal &r : refusals) {
        // A refused item stays the caller's, so the unique_ptr frees it after the throw.
        std::unique_ptr<htreeItem> item(Item(r.type, "x"));
        EXPECT_THROW(m.InsertItem(r.parent, r.position, item.get()), kit::BadArgumentError);
        EXPECT_EQ(m.CountChildren(root), 3);
        EXPECT_EQ(m.GetRoot(), root);
    }
    EXPECT_THROW(m.InsertItem(root, InsertPosition::Last(), nullptr), kit::NullArgumentError);

    // Removal tells the views while the item is linked; children go through the derived slot.
    m.InsertItem(a, InsertPosition::Last(), Item(3, "a1"));
    m.InsertItem(a, InsertPosition::Last(), Item(3, "a2"));
    v.calls.clear();
    m.RemoveItem(a);
    EXPECT_EQ(v.calls, (std::vector<std::string>{"removed a", "removed a1", "removed a2"}));
    EXPECT_EQ(m.removed, (std::vector<std::string>{"a", "a1", "a2"}));
    EXPECT_EQ(c->nextSibling, nullptr);
    m.RemoveItem(nullptr);
}

TEST(TreeModel, ViewsAttachAndDetach) {
    auto *m = new htreeModel;
    RecordingView v1, v2;
    v1.SetModel(m);
    m->AttachView(&v2);
    m->InsertItem(nullptr, InsertPosition::Root(), Item(1, "r"));
    EXPECT_EQ(v2.calls, std::vector<std::string>{"inserted r"});
    m->DetachView(&v2);
    // A second detach of the same view must do nothing.
    m->DetachView(&v2);
    m->UpdateItem(m->GetRoot());
    EXPECT_EQ(v1.calls.back(), "changed r");
    EXPECT_EQ(v2.calls.size(), 1u);
    delete m;
    // v1 outlives the model here, so the model's destruction has to clear the view's pointer.
    EXPECT_EQ(v1.model, nullptr);
}

} // namespace
