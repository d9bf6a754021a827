// The set-up of the option windows' tests: pwbmake's application on the headless backend with the
// build's resource file, its home and projects in a temporary directory, and the steps a user takes
// (selecting in the project tree, typing into an item, pressing a button of the row).
#pragma once

#include "platform/kit/exceptions.h"
#include "projectmanager/shell/optionwindow.h"
#include "projectmanager/shell/tests/appfixture.h"

namespace pwb {

class OptionWindowsTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApplication(BuildResources());
        Initialise();
    }
    void TearDown() override {
        custom.clear();
        AppTest::TearDown();
    }
    // The messages shown so far, each as "kind,number" and its arguments after blanks.
    std::vector<std::string> MessageLines() const {
        std::vector<std::string> lines;
        for (const shownMessage &m : messages) {
            std::string line = std::to_string(m.kind) + "," + std::to_string(m.number);
            for (const std::string &a : m.arguments)
                line += " " + a;
            lines.push_back(line);
        }
        return lines;
    }
    toolset &Tools() { return *application->Toolset(); }
    optionWindow *Open(const char *tool) {
        EXPECT_TRUE(application->Main()->IssueCommand(tool)) << tool;
        Settle();
        return application->OptionWindows()->WindowOf(kit::Name(tool));
    }
    // A project of two modules (each with a source) saved in the directory, the main project.
    project *OpenProject() {
        EXPECT_EQ(NewProject(nullptr, kit::Path(dir + "/demo.mak"), std::nullopt), 1);
        project *p = application->Project();
        projectElement *root = p->Root();
        projectElement *a = root->AddChild(kit::Path(dir + "/a.lku"), 0, 0, nullptr);
        a->AddChild(kit::Path(dir + "/a.c"), 0, 0, nullptr);
        projectElement *b = root->AddChild(kit::Path(dir + "/b.lku"), 0, 0, nullptr);
        b->AddChild(kit::Path(dir + "/b.c"), 0, 0, nullptr);
        application->Main()->ProjectView()->ExpandAll();
        Settle();
        return p;
    }
    projectElement *Element(const char *name) {
        for (projectElement *e : application->Project()->GetModuleList(0)) {
            if (e->GetTag().Text() == name)
                return e;
            for (projectElement *c = e->FirstChild(); c; c = c->Next())
                if (c->GetTag().Text() == name)
                    return c;
        }
        return nullptr;
    }
    // A click on the row of the project tree with the label, as the user selects.
    void Select(const std::string &label) {
        projectView *view = application->Main()->ProjectView();
        kitui::List *list = view->GetList();
        for (int row = 0; row < list->RowCount(); ++row)
            if (kitui::CellPointer<htreeItem>(list->GetCellValue(row, 0))->GetLabel().rfind(label, 0) == 0) {
                kitui::Rect cell = view->CellRect({row, 0});
                driver->ClickAt(*view, {cell.x + cell.width / 2, cell.y + cell.height / 2});
                Settle();
                return;
            }
        ADD_FAILURE() << "no row " << label;
    }
    std::string Label(const char *name) {
        projectElement *e = Element(name);
        return e ? e->GetLabel() : "?";
    }
    template <class T> T *Item(optionWindow &w, const char *tag) {
        return dynamic_cast<T *>(w.FindOptionWindowItem(kit::Name(tag)));
    }
    void Type(kitui::Dialog &w, const char *tag, std::string_view text) {
        auto *item = dynamic_cast<optionText *>(FindText(w, tag));
        ASSERT_NE(item, nullptr) << tag;
        item->SetFocus();
        driver->Key(wsys::kKeyEnd);
        driver->Type(text);
        Settle();
    }
    static kitui::Item *FindText(kitui::Dialog &w, const char *tag) {
        if (auto *o = optionWindow::CastDown(&w))
            return o->FindOptionWindowItem(kit::Name(tag));
        return w.ItemHost::FindItem(kit::Name(tag));
    }
    void Press(kitui::ConfirmDialog &w, int id) {
        w.RowButton(id)->Press();
        Settle();
    }
    Value Own(const char *tool, kit::Name tag, const char *option) {
        optionSet *set = Tools().GetOptionSet(kit::Name(tool));
        OptValueArray table = set->FindValueTable(tag);
        int i = set->GetSingleOptionPosition(kit::Name(option));
        return table ? (*table)[static_cast<std::size_t>(i)] : Value("<no table>");
    }
    // A window of its own over a tool entry and a layout given as text.
    optionWindow *Custom(std::string_view toolEntry, std::string_view layout) {
        customSets.push_back(std::make_unique<optionSet>(kit::ParseResourceText(toolEntry, "tool.vr"),
                                                         kit::Name("qp44"), kit::Name("T")));
        customLayouts.push_back(kit::ParseResourceText(layout, "layout.vr"));
        auto w = std::make_unique<optionWindow>(customLayouts.back(), "Custom", kit::Name("qp44"),
                                                customSets.back().get(), nullptr);
        w->SetToolTag(kit::Name("T"));
        custom.push_back(std::move(w));
        return custom.back().get();
    }

    std::vector<std::unique_ptr<optionSet>> customSets;
    std::vector<kit::ResDict> customLayouts;
    std::vector<std::unique_ptr<optionWindow>> custom;
};

} // namespace pwb
