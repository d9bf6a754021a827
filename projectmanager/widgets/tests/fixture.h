// The widgets' headless set-up: the kit's fixture, a dialog holding one tree view of the class under
// test, and small trees built by the tests.
#pragma once

#include "platform/kitui/tests/fixture.h"
#include "projectmanager/widgets/dragtree.h"

namespace pwb {

// A tree item with a label and a node type.
inline htreeItem *MakeItem(const char *label, int type = htreeItem::kBranchNode) {
    auto *item = new htreeItem;
    item->SetData(label);
    item->SetNodeType(type);
    return item;
}

// Builds a tree from lines of "depth label" ("0 root", "1 a", "2 a1", ...), each item the last child of
// the latest item one level up; a label starting with "." is a leaf. Answers the items in line order.
template <class Tree> std::vector<htreeItem *> Build(Tree &tree, std::vector<std::string> lines) {
    std::vector<htreeItem *> items, path;
    for (const std::string &line : lines) {
        int depth = line[0] - '0';
        std::string label = line.substr(2);
        bool leaf = label[0] == '.';
        htreeItem *item = MakeItem(leaf ? label.c_str() + 1 : label.c_str(),
                                   depth == 0 ? htreeItem::kRootNode
                                   : leaf     ? htreeItem::kLeafNode
                                              : htreeItem::kBranchNode);
        path.resize(static_cast<std::size_t>(depth));
        tree.InsertItem(depth ? path.back() : nullptr, depth ? InsertPosition::Last() : InsertPosition::Root(),
                        item);
        path.push_back(item);
        items.push_back(item);
    }
    return items;
}

// The rows of a tree view as "label" or "label+" for an expanded row.
inline std::vector<std::string> Rows(const pwbTreeView &view) {
    std::vector<std::string> out;
    const htreeList &list = *view.TreeList();
    for (int r = 0; r < list.RowCount(); ++r) {
        htreeItem *item = list.GetItem(r);
        out.push_back((item ? item->GetLabel() : "?") + (list.GetRowState(r) ? "+" : ""));
    }
    return out;
}

template <class View> class WidgetTest : public kitui::KitTest {
  protected:
    // The application resource file's text.
    virtual std::string ResourceText() { return "\"Preferences\" = {\n}\n"; }
    void SetUp() override {
        kitui::KitTest::SetUp();
        StartWith(ResourceText());
        dialog = std::make_unique<kitui::Dialog>();
        dialog->SetClientSize(300, 240);
        auto v = std::make_unique<View>();
        v->SetTag(kit::Name("Tree"));
        v->SetBounds({0, 0, 300, 240});
        view = static_cast<View *>(dialog->AppendItem(std::move(v)));
        dialog->Open();
        driver->Pump();
    }
    void TearDown() override {
        dialog.reset();
        kitui::KitTest::TearDown();
    }
    // A point inside the label of a row.
    kitui::Point LabelPoint(int row) {
        kitui::Rect r = view->CellRect({row, 0});
        htreeItem *item = view->TreeList()->GetItem(row);
        return {r.x + view->GetIndent(item) + 30, r.y + r.height / 2};
    }
    std::unique_ptr<kitui::Dialog> dialog;
    View *view = nullptr;
};

} // namespace pwb
