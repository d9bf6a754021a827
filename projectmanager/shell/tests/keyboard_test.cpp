// pwbmake by keys: where the keys are when the main window opens and after its bar is clicked.
#include "projectmanager/shell/tests/appfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/shell/buttonbar.h"

namespace pwb {
namespace {

class Keyboard : public AppTest {
  protected:
    // pwbmake started with a bar button of its own ("Collapse all") and a project of a program with
    // two sources, expanded.
    void SetUp() override {
        AppTest::SetUp();
        kit::WriteResourceFile(kit::Path(dir + "/pwbmake.vr"), kit::ParseResourceText(R"("qp44" = {
    "buttonBar" = dicts [
        { "Name" = name "Collapse all" "Description" = "Collapse" "Enabled" = true "IsShellCmd" = false }
    ]
})",
                                                                                            "store.vr"));
        StartApplication(BuildResources());
        Initialise();
        EXPECT_EQ(NewProject(nullptr, kit::Path(dir + "/demo.mak"), std::nullopt), 1);
        projectElement *prog = application->Project()->Root()->AddChild(kit::Path(dir + "/a.lku"), 0, 0, nullptr);
        prog->AddChild(kit::Path(dir + "/a.c"), 0, 0, nullptr);
        prog->AddChild(kit::Path(dir + "/b.c"), 0, 0, nullptr);
        Tree()->ExpandAll();
        Settle();
    }
    projectView *Tree() { return application->Main()->ProjectView(); }
    int SelectedRow() { return Tree()->GetList()->GetSelectedCell().row; }
};

TEST_F(Keyboard, TheMainWindowOpensWithTheKeysInItsTreeAndAClickOnItsBarLeavesThemThere) {
    EXPECT_EQ(wsys::GetFocus(), Tree()->Handle());
    driver->Key(wsys::kKeyDown);
    Settle();
    EXPECT_EQ(SelectedRow(), 1);
    // The bar's button collapses the tree; the keys stay in it.
    buttonBar *bar = application->Main()->GetButtonBar();
    ASSERT_NE(bar, nullptr);
    auto *collapse = dynamic_cast<buttonBarButton *>(bar->FindItem("Collapse all"));
    ASSERT_NE(collapse, nullptr);
    driver->Click(*collapse);
    Settle();
    EXPECT_EQ(Tree()->GetList()->RowCount(), 1) << "the project's row alone";
    EXPECT_EQ(wsys::GetFocus(), Tree()->Handle());
    // Tab still reaches the button, and Enter presses it there.
    Tree()->ExpandAll();
    Settle();
    collapse->SetFocus();
    driver->Key(wsys::kKeyEnter);
    Settle();
    EXPECT_EQ(Tree()->GetList()->RowCount(), 1);
    EXPECT_EQ(wsys::GetFocus(), collapse->Handle());
    // The button that has them (by Tab) keeps them when it is clicked.
    Tree()->SetFocus();
    collapse->SetFocus();
    driver->Pump();
    driver->Click(*collapse);
    Settle();
    EXPECT_EQ(wsys::GetFocus(), collapse->Handle());
}

} // namespace
} // namespace pwb
