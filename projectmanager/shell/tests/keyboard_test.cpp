// pwbmake by keys: where the keys are when the main window opens and after its bar is clicked, and
// every dialog of its menus opened, gone through by Tab and closed by Escape.
#include "projectmanager/shell/tests/appfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/widgets/containers.h"
#include "tests/tools/menukeys.h"

#include <algorithm>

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
    // A click on the tree's row with the label.
    void Select(const std::string &label) {
        kitui::List *list = Tree()->GetList();
        for (int row = 0; row < list->RowCount(); ++row)
            if (kitui::CellPointer<htreeItem>(list->GetCellValue(row, 0))->GetLabel().rfind(label, 0) == 0) {
                kitui::Rect cell = Tree()->CellRect({row, 0});
                driver->ClickAt(*Tree(), {cell.x + cell.width / 2, cell.y + cell.height / 2});
                Settle();
                return;
            }
        ADD_FAILURE() << "no row " << label;
    }
    static kitui::Dialog *DialogOf(wsys::Handle top) {
        for (kitui::Window *w : kitui::Window::All())
            if (w->Handle() == top)
                return dynamic_cast<kitui::Dialog *>(w);
        return nullptr;
    }
    // The dialog that has the keys: they are on one of its controls (what the user sees framed).
    kitui::Dialog *DialogWithTheKeys(const std::string &what) {
        kitui::Dialog *d = DialogOf(wsys::GetActiveWindow());
        EXPECT_TRUE(d && d != application->Main()) << what << ": no dialog has the keys";
        if (!d || d == application->Main())
            return nullptr;
        kitui::Item *keys = nullptr;
        for (kitui::Item *stop : d->TabStops())
            if (stop->Handle() == wsys::GetFocus())
                keys = stop;
        EXPECT_NE(keys, nullptr) << what << ": the keys are on no control of " << d->Title();
        return d;
    }
    // Tab goes round the stops of the page shown, each once, and back to where it started.
    void TabRound(kitui::Dialog &d, const std::string &what) {
        std::vector<kitui::Item *> stops = d.TabStops(), seen;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            driver->Key(wsys::kKeyTab);
            kitui::Item *at = nullptr;
            for (kitui::Item *stop : stops)
                if (stop->Handle() == wsys::GetFocus())
                    at = stop;
            ASSERT_NE(at, nullptr) << what << ": Tab left the stops";
            EXPECT_EQ(std::count(seen.begin(), seen.end(), at), 0) << what << ": " << at->Describe() << " twice";
            seen.push_back(at);
        }
    }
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

TEST_F(Keyboard, EveryDialogOfTheMenusOpensWithTheKeysGoesRoundByTabAndEscapeGivesThemBackToTheTree) {
    struct Case {
        const char *command, *selected;
    };
    std::vector<Case> cases = {
        {"About", "a.c"},           {"Settings", "a.c"},        {"Properties", "a.c"},
        {"Search paths", "a.c"},    {"System dependencies paths", "a.c"}, {"Filename extensions", "a.c"},
        {"Macro editor", "a.c"},    {"Options folder", "a.c"},  {"Environment variables", "a.c"},
        {"Customize button bar", "a.c"}, {"Save project as", "a.c"}, {"help pwb", "a.c"},
    };
    // Each tool's options, for the source, its program and the project.
    std::vector<std::string> tools;
    for (kit::Name action : application->Toolset()->GetActionTagList())
        for (kit::Name tool : application->Toolset()->GetToolTagList(action))
            if (application->Toolset()->GetOptionSet(tool))
                tools.push_back(tool.Text());
    ASSERT_FALSE(tools.empty());
    for (const std::string &tool : tools)
        for (const char *label : {"a.c", "a.lku", "demo.mak"})
            cases.push_back({tool.c_str(), label});
    std::vector<std::string> opened;
    for (const Case &c : cases) {
        const std::string what = std::string(c.command) + " on " + c.selected;
        Select(c.selected);
        ASSERT_EQ(wsys::GetFocus(), Tree()->Handle());
        const bool *enabled = kitui::FindCommandState(application->Main(), kit::Name(c.command));
        if ((enabled && !*enabled) || !application->Main()->IssueCommand(c.command))
            continue; // not offered for this element
        Settle();
        kitui::Dialog *d = DialogWithTheKeys(what);
        if (!d)
            continue;
        opened.push_back(what);
        // A list's entry field comes before its buttons: a name is typed first, then added, so that
        // a blank typed after a Tab from elsewhere never presses Add.
        {
            const std::vector<kitui::Item *> stops = d->TabStops();
            for (std::size_t i = 0; i < stops.size(); ++i)
                if (dynamic_cast<kitui::Button *>(stops[i]))
                    if (listContainer *list = ContainerOf(*stops[i]); list && list->EntryField() && list->EntryField()->IsModifiable()) {
                        auto entry = std::find(stops.begin(), stops.end(), list->EntryField());
                        EXPECT_TRUE(entry < stops.begin() + static_cast<std::ptrdiff_t>(i))
                            << what << ": " << stops[i]->Describe() << " comes before the entry field";
                    }
        }
        // Each page of a notebook in turn, chosen by Ctrl+PageDown.
        kitui::Notebook *notebook = nullptr;
        for (kitui::Item *stop : d->TabStops())
            if (!notebook)
                notebook = dynamic_cast<kitui::Notebook *>(stop);
        const int pages = notebook ? notebook->PageCount() : 1;
        for (int page = 0; page < pages; ++page) {
            TabRound(*d, what + ", page " + std::to_string(page));
            if (page + 1 < pages) {
                driver->Key(wsys::kKeyPageDown, wsys::kModControl);
                const std::vector<kitui::Item *> shown = d->TabStops();
                EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                        [](kitui::Item *stop) { return stop->Handle() == wsys::GetFocus(); }))
                    << what << ", page " << page + 1 << ": the keys are on no control shown";
            }
        }
        const wsys::Handle window = d->Handle(); // About goes with its closing
        driver->Key(wsys::kKeyEscape);
        Settle();
        EXPECT_FALSE(wsys::IsWindow(window) && wsys::IsVisible(window)) << what << ": Escape left it open";
        EXPECT_EQ(wsys::GetActiveWindow(), application->Main()->Handle()) << what;
        EXPECT_EQ(wsys::GetFocus(), Tree()->Handle()) << what << ": the keys are not back in the tree";
    }
    // Every dialog was opened (each tool's options where the element has them).
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "About on a.c", "Settings on a.c", "Properties on a.c", "Search paths on a.c",
                          "System dependencies paths on a.c", "Filename extensions on a.c", "Macro editor on a.c",
                          "Options folder on a.c", "Environment variables on a.c", "Customize button bar on a.c",
                          "Save project as on a.c", "help pwb on a.c", "C_COMPILER on a.c", "C_COMPILER on demo.mak",
                          "LINKER on a.lku", "LINKER on demo.mak", "LIBRARIAN on demo.mak", "SIMULATOR on a.lku",
                          "SIMULATOR on demo.mak", "DEBUGGER on a.lku", "DEBUGGER on demo.mak"}));
}

// A dialog opened again starts where it started the first time, not in the control it was left in:
// the C compiler's options of a source (its Output file, then Tab to the next field, typed into,
// Escape), and other dialogs of the menus.
// Down in every drop-down of the main window's menu bar lights only entries that can be chosen: it
// passes over the disabled ones (the project open and idle, Stop and others are disabled).
TEST_F(Keyboard, DownInTheMenusPassesOverDisabledEntries) {
    const menukeys::Walk walk = menukeys::WalkByKeys(driver->Layer(), application->Main()->Handle());
    EXPECT_EQ(walk.faults, "");
    EXPECT_GT(walk.disabled, 0);
    EXPECT_GT(walk.lit, 0);
}

TEST_F(Keyboard, ADialogOpenedAgainStartsInItsFirstControl) {
    // Where the keys are among the dialog's stops (a dialog made anew has other controls).
    auto place = [](kitui::Dialog &d) {
        const std::vector<kitui::Item *> stops = d.TabStops();
        for (std::size_t i = 0; i < stops.size(); ++i)
            if (stops[i]->Handle() == wsys::GetFocus())
                return static_cast<int>(i);
        return -1;
    };
    for (const char *command : {"C_COMPILER", "Settings", "Properties", "Filename extensions", "Search paths"}) {
        SCOPED_TRACE(command);
        Select("a.c");
        ASSERT_TRUE(application->Main()->IssueCommand(command));
        Settle();
        kitui::Dialog *d = DialogWithTheKeys("opened");
        ASSERT_NE(d, nullptr);
        const int first = place(*d);
        driver->Type("out.o");
        driver->Key(wsys::kKeyTab);
        driver->Type("b2");
        ASSERT_NE(place(*d), first);
        driver->Key(wsys::kKeyEscape);
        Settle();
        ASSERT_EQ(wsys::GetFocus(), Tree()->Handle());
        ASSERT_TRUE(application->Main()->IssueCommand(command));
        Settle();
        d = DialogWithTheKeys("opened again");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(place(*d), first) << "opened again in " << wsys::GetText(wsys::GetFocus());
        driver->Key(wsys::kKeyEscape);
        Settle();
    }
}

} // namespace
} // namespace pwb
