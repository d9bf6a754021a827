// A tree view for the tests: it records the calls it receives, keeps the expanded items and a
// selected element, and moves rows as the project view does (marking the project modified).
#pragma once

#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/tree.h"

#include <set>
#include <string>
#include <vector>

namespace pwbtest {

// Keeps what a test asks about a refresh: how often it came, and that the bit of value 2 is gone
// from flags while the other bits stay.
class RecordingObserver : public pwb::htreeObserverInterface {
  public:
    void ResumeAndRefresh() override {
        flags &= ~2;
        ++refreshes;
    }
    int refreshes = 0;
};

class RecordingView : public pwb::projectViewInterface {
  public:
    // Detaches from the old model before attaching to the new one, so a switch does not leave the
    // view attached to both. The member is already changed when AttachView runs. Null only
    // detaches and is recorded as "no model".
    void SetModel(pwb::htreeModel *m) override {
        if (model)
            model->DetachView(this);
        model = m;
        if (m)
            m->AttachView(this);
        calls.push_back(m ? "model" : "no model");
    }
    void ItemInserted(pwb::htreeItem *, pwb::htreeItem *, pwb::htreeItem *item) override {
        calls.push_back("inserted " + item->data);
    }
    void ItemRemoved(pwb::htreeItem *item) override {
        // The suffix marks an item without a parent whose model has another item as root: such an
        // item "a" gives "removed a unlinked". The root itself, or an item without a model, gets
        // no suffix.
        calls.push_back("removed " + item->data +
                        (item->parent || !item->model || item->model->GetRoot() == item ? "" : " unlinked"));
        // The set holds plain pointers, so a removed item has to leave it or the entry would
        // outlive the item.
        expanded.erase(item);
    }
    void ItemChanged(pwb::htreeItem *item) override { calls.push_back("changed " + item->data); }
    int IsExpanded(pwb::htreeItem *item, int) override { return expanded.count(item) ? 1 : 0; }
    void ExpandItem(pwb::htreeItem *item) override { expanded.insert(item); }
    void CollapseItem(pwb::htreeItem *item) override { expanded.erase(item); }
    void ExpandAll() override { calls.push_back("expand all"); }
    void CollapseAll() override { calls.push_back("collapse all"); }
    pwb::htreeObserverInterface *GetObserver() override { return &observer; }
    pwb::projectElement *GetSelectedElement() override { return selected; }
    pwb::project *GetSelectedProject() override { return selected ? selected->Project() : nullptr; }
    // Falls back on the root only when nothing is selected; without a model the selection stays as
    // it is.
    void EnsureSelection() override {
        if (!selected && model)
            selected = pwb::projectElement::CastDown(model->GetRoot());
    }
    void MoveElementRows(pwb::projectElement *element, pwb::projectElement *) override {
        calls.push_back("moved " + element->GetName());
        if (element->Project())
            element->Project()->SetModified(0);
    }
    pwb::htreeModel *Model() const override { return model; }

    pwb::htreeModel *model = nullptr;
    pwb::projectElement *selected = nullptr;
    std::set<pwb::htreeItem *> expanded;
    std::vector<std::string> calls;
    RecordingObserver observer;
};

} // namespace pwbtest
