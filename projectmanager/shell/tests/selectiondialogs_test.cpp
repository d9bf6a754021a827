// The toolset selection dialog, and the selection dialogs that layouts may use, on the headless
// backend through the main window's commands and a test layout.
#include "projectmanager/shell/tests/appfixture.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/shell/selectiondialogs.h"
#include "projectmanager/shell/toolsetdialog.h"

namespace pwb {
namespace {

// A second toolset whose plug-in cannot be loaded, and a layout of a selection dialog.
void AddOtherToolsetAndSelectLayout(kit::ResDict &resources) {
    // The key "other" is used twice: here for the row's text in the list of toolsets, and below
    // for the top-level dictionary that describes the toolset. It is added behind "qp44", so the
    // dialog shows it in row 1.
    resources.GetDict("toolset").Set(kit::Name("other"), kit::ResValue(std::string("Other toolset")));
    kit::ResDict structure;
    structure.Set(kit::Name("DLL"), kit::ResValue(std::string("nosuchplugin")));
    kit::ResDict other;
    other.Set(kit::Name("structure"), kit::ResValue(structure));
    resources.Set(kit::Name("other"), kit::ResValue(other));
    kit::ResDict layouts = kit::ParseResourceText(R"(
"Select test" = {
    "Class" = "confirm"
    "Title" = "Pick one"
    "Size" = ints [300, 220]
    "ItemList" = {
        "Objects" = dicts [
            { "Class" = "selectWindowList" "Tag" = "selectWindowList" "Rect" = ints [8, 48, 284, 164] },
            { "Class" = "selectBrowseButton" "Tag" = "selectBrowseButton" "Title" = "Edit..." "Rect" = ints [8, 8, 90, 28] }
        ]
    }
}
)",
                                                  "select.vr");
    // Copies the parsed top-level entries, here just "Select test", into the application's
    // resources, where FindLayout looks the layout up by that name.
    for (std::size_t i = 0; i < layouts.Size(); ++i)
        resources.Set(layouts.KeyAt(i), layouts.ValueAt(i));
}

class Selection : public DialogTest {
  protected:
    // Issues the command as the main window would and then asks for the window. A window that is
    // missing or closed is reported as a failure, and the pointer is still returned.
    containerWindow *OpenToolsets() {
        EXPECT_TRUE(Command("Select toolset"));
        containerWindow *w = Dialogs().ToolsetWindow();
        EXPECT_TRUE(w && w->IsOpen());
        return w;
    }
    // Clicks the middle of the cell: a cell at x 0 with width 100 is hit at x 50, well away from
    // its borders.
    void DoubleClickRow(kitui::ListView &list, int row) {
        kitui::Rect cell = list.CellRect({row, 0});
        driver->DoubleClickAt(list, {cell.x + cell.width / 2, cell.y + cell.height / 2});
        Settle();
    }
    // Gives back a window that is loaded and filled but not yet open; the caller owns it. Row i of
    // the one-column list shows rows[i], and the list itself passes to the window's list item.
    std::unique_ptr<selectWindow> LoadSelect(const std::vector<std::string> &rows, bool browse = false) {
        std::unique_ptr<selectWindow> w =
            browse ? std::make_unique<selectBrowseWindow>() : std::make_unique<selectWindow>();
        w->Load(kitui::FindLayout(app->Resources(), "Select test"), "Select test");
        auto list = std::make_unique<kitui::List>(static_cast<int>(rows.size()), 1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            list->SetCellValue(static_cast<int>(i), 0, rows[i]);
        SelectList(*w)->SetList(std::move(list));
        return w;
    }
    static selectWindowList *SelectList(selectWindow &w) {
        return selectWindowList::CastDown(w.FindItem("selectWindowList"));
    }
};

TEST_F(Selection, ToolsetDialogShowsTheInstalledToolsetsWithTheCurrentSelected) {
    Start(AddOtherToolsetAndSelectLayout);
    toolset *before = application->Toolset();
    containerWindow *w = OpenToolsets();
    EXPECT_EQ(w->Title(), "Select toolset");
    EXPECT_EQ(w->Tag(), kit::Name("Select toolset dialog"));
    EXPECT_TRUE(w->IsModal());
    // Masks out the Apply bit, so the check holds whatever other buttons the dialog has.
    EXPECT_EQ(w->Buttons() & kitui::ConfirmDialog::kApply, 0u);
    auto *c = selectToolset::CastDown(w->GetContainer());
    ASSERT_NE(c, nullptr);
    // The order matters: the indexes below count in this list, and index 0 is the current toolset
    // "qp44".
    EXPECT_EQ(c->GetToolsetList(), (std::vector<kit::Name>{kit::Name("qp44"), kit::Name("other")}));
    EXPECT_EQ(c->GetCurrentIndex(), 0);
    EXPECT_EQ(c->GetSelectedRow(), 0);
    EXPECT_EQ(c->GetText(), "qp44 cross-development toolset");
    EXPECT_FALSE(c->EntryField()->IsModifiable());
    EXPECT_EQ(c->FindItem("Label")->Title(), "Select toolset:");
    EXPECT_NE(selectWindowList::CastDown(c->ListItem()), nullptr);
    EXPECT_EQ(c->ListItem()->ColumnWidth(0), c->ListItem()->ViewWidth()) << "the names are cut";
    // The current row confirmed: nothing happens.
    w->HandleOk();
    EXPECT_FALSE(w->IsOpen());
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // Compares the pointer, so even a reload of the same toolset would be noticed.
    EXPECT_EQ(application->Toolset(), before);
    // Rebuilt on every use.
    containerWindow *again = OpenToolsets();
    EXPECT_NE(again, nullptr);
    again->HandleCancel();
}

TEST_F(Selection, AToolsetWhosePlugInCannotLoadIsNotSwitchedTo) {
    Start(AddOtherToolsetAndSelectLayout);
    toolset *before = application->Toolset();
    // Chosen by a double click on its row, or by keys: the dialog opens with the keys in its list,
    // Down moves to the row and Enter presses OK. Either confirms the dialog.
    for (bool byKeys : {false, true}) {
        // The dialog is used twice in this test, and the comparison below expects exactly one
        // message for each pass.
        messages.clear();
        containerWindow *w = OpenToolsets();
        simpleList *list = selectToolset::CastDown(w->GetContainer())->ListItem();
        if (byKeys) {
            // The keys are sent without naming a target, so they reach the list only if it has the
            // focus already.
            EXPECT_EQ(wsys::GetFocus(), list->Handle());
            // The selection starts at row 0, the current toolset, so one Down reaches row 1, the
            // one that cannot load.
            driver->Key(wsys::kKeyDown);
            driver->Key(wsys::kKeyEnter);
            Settle();
        } else {
            DoubleClickRow(*list, 1);
        }
        // The structure names the plug-in "nosuchplugin"; the message shows the file name made
        // from it, with ".so" added.
        EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 128, {"nosuchplugin.so"}}})) << byKeys;
        EXPECT_FALSE(w->IsOpen());
        EXPECT_EQ(application->Toolset(), before);
        EXPECT_EQ(application->Toolset()->Tag(), kit::Name("qp44"));
    }
}

// The entry is removed after Start, so the application already runs with "qp44" when the dialog
// fails to find it in the list.
TEST_F(Selection, AResourceWithoutTheCurrentToolsetIsAnArgumentError) {
    Start([](kit::ResDict &resources) {
        AddOtherToolsetAndSelectLayout(resources);
    });
    // The current toolset's entry disappears from the list the dialog reads.
    const_cast<kit::ResDict &>(app->Resources()).GetDict("toolset").Remove(kit::Name("qp44"));
    EXPECT_THROW(Dialogs().SelectToolsetCommand(), kit::ArgumentError);
}

TEST_F(Selection, ASelectWindowInsistsOnASelectedRow) {
    Start(AddOtherToolsetAndSelectLayout);
    std::unique_ptr<selectWindow> w = LoadSelect({"alpha", "beta"});
    int applied = 0;
    bool accept = false;
    // Counts the calls and answers with the current value of accept, so the test can change the
    // answer between two double clicks.
    w->applyFunction = [&](kitui::ConfirmDialog &) {
        ++applied;
        return accept;
    };
    w->Open();
    // Puts the focus on the window itself, so that finding it on the list afterwards shows that
    // the refused OK moved it there.
    wsys::SetFocus(w->Handle());
    w->HandleOk();
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 12, {}}}));
    EXPECT_TRUE(w->IsOpen());
    // The missing selection is found before applyFunction is called, so the caller's function can
    // count on a selected row.
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(wsys::GetFocus(), SelectList(*w)->Handle()) << "the list to choose in has the focus";
    // A double click whose confirmation is refused leaves it open; accepted, it closes.
    DoubleClickRow(*SelectList(*w), 1);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(w->IsOpen());
    accept = true;
    DoubleClickRow(*SelectList(*w), 0);
    EXPECT_EQ(applied, 2);
    EXPECT_FALSE(w->IsOpen());
    // Still the one message of the first OK: a refusal by applyFunction adds none of its own.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Selection, ASelectBrowseWindowComesBackAtItsRectangleWithinTheScreen) {
    Start(AddOtherToolsetAndSelectLayout);
    const kitui::Rect screen = ScreenRect();
    struct Case {
        const char *name;
        kitui::Rect moved, expected;
    };
    // In the second case the window starts 100 short of the right edge and is 320 wide, so 220 of
    // it would lie outside; LimitRect gives the rectangle expected instead.
    const std::vector<Case> cases{
        {"on the screen", {40, 50, 320, 300}, {40, 50, 320, 300}},
        {"partly off the screen", {screen.width - 100, 60, 320, 300}, LimitRect({screen.width - 100, 60, 320, 300}, screen)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block destroys the first window, so the rectangle has to outlive the
            // object that had it.
            std::unique_ptr<selectWindow> w = LoadSelect({"a"}, true);
            w->Open();
            w->SetRect(c.moved);
        }
        std::unique_ptr<selectWindow> w = LoadSelect({"a"}, true);
        // Read without opening the window: the remembered rectangle is in place once the window is
        // loaded.
        kitui::Rect r = w->GetRect();
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
    }
}

} // namespace
} // namespace pwb
