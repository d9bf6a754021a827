// The macro editor on the headless backend: the checks of the entered texts on each page, the
// imported macro file, the default names, the self-reference check at Apply, what is stored for a
// project and for the toolset, the ruler's widths and the model's question while it is shown.
#include "projectmanager/shell/macroeditor.h"

#include "optionfixture.h"

#include <fstream>

namespace pwb {
namespace {

using macroedit::MacroListRuler;
using macroedit::MacroSet;
using macroedit::macroSetKind;

class MacroEditor : public OptionWindowsTest {
  protected:
    macroSetWindow *OpenEditor() {
        EXPECT_TRUE(application->Main()->IssueCommand("Macro editor"));
        Settle();
        macroSetWindow *w = MacroEditorWindow();
        EXPECT_TRUE(w && w->IsShown());
        return w;
    }
    static MacroSet &Page(macroSetWindow &w, macroSetKind kind) {
        MacroSet *page = w.Page(kind);
        if (!page)
            throw std::runtime_error("no such page");
        return *page;
    }
    static kitui::Button &Button(MacroSet &page, const char *tag) {
        auto *b = dynamic_cast<kitui::Button *>(page.FindItem(kit::Name(tag)));
        if (!b)
            throw std::runtime_error(std::string("no button ") + tag);
        return *b;
    }
    // Typed into the page's field, then the button pressed (a row chosen first when given).
    void Enter(MacroSet &page, const std::string &text, const char *button, int row = -1) {
        if (row >= 0)
            page.SelectRow(row);
        page.SetText(text);
        Button(page, button).Press();
        Settle();
    }
    static std::vector<std::string> Rows(MacroSet &page) {
        std::vector<std::string> rows;
        kitui::List *list = page.GetList();
        for (int r = 0; list && r < list->RowCount(); ++r) {
            const std::string *a = kitui::CellText(list->GetCellValue(r, 0));
            const std::string *b = kitui::CellText(list->GetCellValue(r, 1));
            rows.push_back((a ? *a : "") + "|" + (b ? *b : ""));
        }
        return rows;
    }
    static std::vector<bool> AddRenameDelete(MacroSet &page) {
        return {Button(page, "Add button").IsEnabled(), Button(page, "Rename button").IsEnabled(),
                Button(page, "Delete button").IsEnabled()};
    }
    std::string WriteFile(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
};

// One table of page, text and button against the message shown (none: taken), in order, so that each
// case sees the macros the ones before it added.
TEST_F(MacroEditor, EnteredTextsCheckedOnEachPage) {
    project *p = OpenProject();
    Select("demo.mak");
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Title(), "Macros editor: " + p->Tag().Text());
    ASSERT_NE(w->EditLists(), nullptr);
    ASSERT_GE(w->EditLists()->predefined.size(), 2u);
    const std::string first = w->EditLists()->predefined[0].second;
    EXPECT_EQ(Rows(Page(*w, macroSetKind::kPredefined))[0], w->EditLists()->predefined[0].first + "|" + first);

    const macroSetKind pre = macroSetKind::kPredefined, user = macroSetKind::kUserDefined;
    struct Case {
        macroSetKind page;
        std::string text;
        const char *button;
        int row;
        std::string message;
    };
    const Case cases[] = {
        {pre, first, "Rename button", 0, ""},
        {pre, "PWB_X", "Rename button", 0, "1,102 PWB_X"},
        {pre, "MYCC", "Rename button", 0, ""},
        {pre, "MYCC", "Rename button", 1, "1,104 MYCC"},
        {user, "A=1", "Add button", -1, ""},
        {user, "A", "Add button", -1, "1,99 A"},
        {user, "A=", "Add button", -1, "1,99 A="},
        {user, "A = \t", "Add button", -1, "1,99 A = \t"},
        {user, "A B=1", "Add button", -1, "1,100 A B=1"},
        {user, "PWB_A=1", "Add button", -1, "1,101 PWB_A"},
        {user, "C=PWB_B", "Add button", -1, "1,102 PWB_B"},
        {user, "B=A", "Add button", -1, "1,104 A"},
        {user, "A=2", "Add button", -1, "1,103 A"},
        {user, " X = a=b ", "Add button", -1, ""},
        {user, "MYCC=1", "Add button", -1, "1,103 MYCC"},
        {user, "D=MYCC", "Add button", -1, "1,104 MYCC"},
        // A rename compares with the other rows only.
        {user, "A=3", "Rename button", 0, ""},
        {pre, "X", "Rename button", 1, "1,103 X"},
        {pre, "a=b", "Rename button", 1, "1,103 a=b"},
        {pre, "MYLINK", "Rename button", 1, ""},
    };
    for (const Case &c : cases) {
        messages.clear();
        Enter(Page(*w, c.page), c.text, c.button, c.row);
        EXPECT_EQ(MessageLines(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.button << " " << c.text;
    }
    EXPECT_EQ(Rows(Page(*w, user)), (std::vector<std::string>{"A|3", "X|a=b"}));
    EXPECT_EQ(w->EditLists()->predefined[0].second, "MYCC");
    EXPECT_EQ(w->EditLists()->predefined[1].second, "MYLINK");
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(p->Root()->GetLabel().back(), '*');

    // Apply hands the lists to the toolset; the project's table holds them.
    ASSERT_TRUE(w->Apply());
    Settle();
    std::optional<macroEditLists> stored = Tools().GetProjectMacroEditLists(p->Tag());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userDefined, (NamedValues{{"A", "3"}, {"X", "a=b"}}));
    EXPECT_EQ(stored->predefined[0].second, "MYCC");
    EXPECT_EQ(stored->predefined[1].second, "MYLINK");
    EXPECT_NE(p->Root()->GetLabel().back(), '*');
    EXPECT_EQ(Tools().GetMacroTable(kit::Name())->GetEditLists().predefined[0].second, first)
        << "the toolset level changed with the project";
}

TEST_F(MacroEditor, ParseMacroDefinition) {
    struct Case {
        const char *text;
        int result;
        const char *name, *value;
    };
    const Case cases[] = {
        {"A=1", 0, "A", "1"},     {"\tA\t=\t1 2\t", 0, "A", "1 2"}, {"X=a=b", 0, "X", "a=b"},
        {"A", 99, "", ""},        {"A=", 99, "", ""},               {"=1", 99, "", ""},
        {"A= ", 99, "", ""},      {"A\tB=1", 100, "", ""},          {"A B =1", 100, "", ""},
    };
    for (const Case &c : cases) {
        std::string name, value;
        EXPECT_EQ(macroedit::MacroList::ParseMacroDefinition(c.text, name, value), c.result) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Macros that refer to themselves through one another are refused at Apply, naming the first in list
// order; nothing is stored and the edits stay.
TEST_F(MacroEditor, SelfReferenceRefusedAtApply) {
    project *p = OpenProject();
    Select("demo.mak");
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    MacroSet &user = Page(*w, macroSetKind::kUserDefined);
    Enter(user, "A=$(B)/x", "Add button");
    Enter(user, "C=1", "Add button");
    Enter(user, "B=$(C)$(A)", "Add button");
    messages.clear();
    EXPECT_FALSE(w->Apply());
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"3,121 $(A)"}));
    EXPECT_TRUE(w->IsModified());
    EXPECT_TRUE(Tools().GetProjectMacroEditLists(p->Tag())->userDefined.empty());

    // The pressed OK keeps the window open too.
    messages.clear();
    w->RowButton(kitui::ConfirmDialog::kOkId)->Press();
    Settle();
    EXPECT_TRUE(w->IsShown());
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"3,121 $(A)"}));

    // B no longer leads back to A.
    Enter(user, "B=$(C)", "Rename button", 2);
    messages.clear();
    EXPECT_TRUE(w->Apply());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Tools().GetProjectMacroEditLists(p->Tag())->userDefined,
              (NamedValues{{"A", "$(B)/x"}, {"C", "1"}, {"B", "$(C)"}}));
}

// Without a project there is no Imported page; with one, a macro file is read into it, and deleting
// empties the list and the file name and leaves Add the only button.
TEST_F(MacroEditor, ImportedPage) {
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Notebook()->PageTitles(), (std::vector<std::string>{"Predefined", "User defined"}));
    EXPECT_EQ(w->Page(macroSetKind::kImported), nullptr);
    EXPECT_EQ(w->Title(), "Macros editor: " + *Tools().Description());
    w->RowButton(kitui::ConfirmDialog::kCancelId)->Press();
    Settle();
    EXPECT_FALSE(w->IsShown());
    EXPECT_EQ(w->Notebook()->PageCount(), 0);

    project *p = OpenProject();
    Select("demo.mak");
    w = OpenEditor();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Notebook()->PageTitles(), (std::vector<std::string>{"Predefined", "User defined", "Imported"}));
    MacroSet &imported = Page(*w, macroSetKind::kImported);
    EXPECT_EQ(AddRenameDelete(imported), (std::vector<bool>{true, false, false}));

    // A file that cannot be read changes nothing.
    messages.clear();
    Enter(imported, dir + "/none.mk", "Add button");
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"1,14 " + dir + "/none.mk"}));
    EXPECT_TRUE(Rows(imported).empty());

    Enter(Page(*w, macroSetKind::kUserDefined), "U=1", "Add button");
    const std::string file = WriteFile("defs.mk", "X = 1\n# comment\nY = $(X)/2\nU = 3\n");
    messages.clear();
    Enter(imported, file, "Add button");
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"1,103 U"})) << "a user-defined name is not imported";
    EXPECT_EQ(Rows(imported), (std::vector<std::string>{"X|1", "Y|$(X)/2"}));
    EXPECT_EQ(AddRenameDelete(imported), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(imported.GetText(), file);
    EXPECT_EQ(w->EditLists()->importedFile, file);

    // A user-defined macro may not take an imported name now.
    messages.clear();
    Enter(Page(*w, macroSetKind::kUserDefined), "Y=2", "Add button");
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"1,103 Y"}));

    ASSERT_TRUE(w->Apply());
    std::optional<macroEditLists> stored = Tools().GetProjectMacroEditLists(p->Tag());
    EXPECT_EQ(stored->imported, (NamedValues{{"X", "1"}, {"Y", "$(X)/2"}}));
    EXPECT_EQ(stored->importedFile, file);

    Enter(imported, "", "Delete button", 0);
    EXPECT_TRUE(Rows(imported).empty());
    EXPECT_EQ(imported.GetText(), "");
    EXPECT_EQ(AddRenameDelete(imported), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(w->EditLists()->importedFile);
    ASSERT_TRUE(w->Apply());
    EXPECT_TRUE(Tools().GetProjectMacroEditLists(p->Tag())->imported.empty());
}

// "Default" needs a row; on a renamed macro it brings the default name back and marks the window.
TEST_F(MacroEditor, DefaultNameBack) {
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    MacroSet &pre = Page(*w, macroSetKind::kPredefined);
    EXPECT_EQ(AddRenameDelete(pre), (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(Button(Page(*w, macroSetKind::kUserDefined), "Default button").IsEnabled());
    const std::string defaultName = w->EditLists()->defaults[1];
    messages.clear();
    Button(pre, "Default button").Press();
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"1,11"}));

    Enter(pre, "MYLINK", "Rename button", 1);
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(Tools().GetToolsetMacroEditLists()->predefined[1].second, "MYLINK");
    EXPECT_FALSE(w->IsModified());

    pre.SelectRow(1);
    Button(pre, "Default button").Press();
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(pre.GetText(), defaultName);
    EXPECT_EQ(Rows(pre)[1], w->EditLists()->predefined[1].first + "|" + defaultName);
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(Tools().GetToolsetMacroEditLists()->predefined[1].second, defaultName);
}

// The list of macros never has the keys: Tab passes it, and a click on a row puts the row's text into
// the page's field, which keeps the keys, so that what is typed next edits it.
TEST_F(MacroEditor, TheListLeavesTheKeysInTheField) {
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    MacroSet &pre = Page(*w, macroSetKind::kPredefined);
    kitui::Item *field = pre.FindItem(kit::Name("Textitem"));
    kitui::ListView *list = pre.ListItem();
    ASSERT_TRUE(field && list);
    const std::vector<kitui::Item *> stops = w->TabStops();
    EXPECT_EQ(std::find(stops.begin(), stops.end(), list), stops.end());
    EXPECT_EQ(wsys::GetFocus(), field->Handle());
    kitui::Rect cell = list->CellRect({2, 0});
    driver->ClickAt(*list, {cell.x + 5, cell.y + cell.height / 2});
    Settle();
    EXPECT_EQ(wsys::GetFocus(), field->Handle());
    EXPECT_EQ(pre.GetText(), w->EditLists()->predefined[2].second);
    driver->Key(wsys::kKeyEnd);
    driver->Type("X");
    EXPECT_EQ(pre.GetText(), w->EditLists()->predefined[2].second + "X");
}

// Return in the field of a macro typed but not added adds it, and the editor stays open with the
// keys in the field; Return with nothing new in the field is the editor's OK, which closes it.
TEST_F(MacroEditor, ReturnInTheFieldAddsTheMacroTyped) {
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    w->Notebook()->SelectPage(1);
    Settle();
    MacroSet &user = Page(*w, macroSetKind::kUserDefined);
    kitui::Item *field = user.FindItem(kit::Name("Textitem"));
    ASSERT_NE(field, nullptr);
    field->SetFocus();
    Settle();
    driver->Type("NEWMAC=1");
    driver->Key(wsys::kKeyEnter);
    Settle();
    EXPECT_TRUE(w->IsShown()) << "Return closed the editor and dropped the macro typed";
    const std::vector<std::string> rows = Rows(user);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "NEWMAC|1"), rows.end());
    EXPECT_EQ(wsys::GetFocus(), field->Handle());
    user.SetText("");
    driver->Key(wsys::kKeyEnter);
    Settle();
    EXPECT_FALSE(w->IsShown());
}

// The toolset level is stored without the project's; lists equal to the table's store nothing; an
// edit of one element waits while another is shown.
TEST_F(MacroEditor, ToolsetLevelEqualListsAndPendingEdits) {
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->AtToolsetLevel());
    Enter(Page(*w, macroSetKind::kUserDefined), "TOOLDIR=/opt/qp44", "Add button");
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(Tools().GetToolsetMacroEditLists()->userDefined, (NamedValues{{"TOOLDIR", "/opt/qp44"}}));
    EXPECT_TRUE(Tools().IsModified());

    Tools().SetModified(0);
    w->ListChanged();
    ASSERT_TRUE(w->Apply());
    EXPECT_FALSE(Tools().IsModified()) << "equal lists were stored again";
    w->Close();

    project *p = OpenProject();
    Select("demo.mak");
    w = OpenEditor();
    ASSERT_NE(w, nullptr);
    // A new project's table starts as a copy of the toolset level's.
    EXPECT_EQ(Rows(Page(*w, macroSetKind::kUserDefined)), (std::vector<std::string>{"TOOLDIR|/opt/qp44"}));
    Enter(Page(*w, macroSetKind::kUserDefined), "", "Delete button", 0);
    Enter(Page(*w, macroSetKind::kUserDefined), "P=1", "Add button");
    w->ShowElement(Tools().Tag(), "toolset");
    EXPECT_TRUE(w->HasPending(p->Tag()));
    EXPECT_EQ(Rows(Page(*w, macroSetKind::kUserDefined)), (std::vector<std::string>{"TOOLDIR|/opt/qp44"}));
    w->ShowElement(p->Tag(), p->Tag().Text());
    EXPECT_EQ(Rows(Page(*w, macroSetKind::kUserDefined)), (std::vector<std::string>{"P|1"}));
    w->ShowElement(Tools().Tag(), "toolset");
    Tools().SetModified(0);
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(Tools().GetProjectMacroEditLists(p->Tag())->userDefined, (NamedValues{{"P", "1"}}));
    EXPECT_EQ(Tools().GetToolsetMacroEditLists()->userDefined, (NamedValues{{"TOOLDIR", "/opt/qp44"}}));
    EXPECT_FALSE(Tools().IsModified());

    // Close drops what waits.
    Enter(Page(*w, macroSetKind::kUserDefined), "Q=1", "Add button");
    w->Close();
    EXPECT_EQ(Tools().GetToolsetMacroEditLists()->userDefined, (NamedValues{{"TOOLDIR", "/opt/qp44"}}));
    EXPECT_EQ(w->Notebook()->PageCount(), 0);
}

// The command is refused with a project open and none selected; a shown window is raised, not built
// again; a toolset switch deletes the window.
TEST_F(MacroEditor, CommandAndToolsetSwitch) {
    OpenProject();
    application->Main()->ProjectView()->GetList()->UnselectAll();
    Settle();
    ASSERT_EQ(application->SelectedProject(), nullptr);
    EXPECT_FALSE(application->Main()->IssueCommand("Macro editor"));
    EXPECT_TRUE(!MacroEditorWindow() || !MacroEditorWindow()->IsShown());
    Select("demo.mak");
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    Enter(Page(*w, macroSetKind::kUserDefined), "A=1", "Add button");
    EXPECT_TRUE(application->Main()->IssueCommand("Macro editor"));
    EXPECT_EQ(MacroEditorWindow(), w);
    EXPECT_EQ(Rows(Page(*w, macroSetKind::kUserDefined)), (std::vector<std::string>{"A|1"}));
    application->OptionWindows()->DeleteWindows(&Tools());
    EXPECT_EQ(MacroEditorWindow(), nullptr);
}

// The widths of the ruler's items: a dragged edge moves the other item's, not below its minimum; the
// list's columns follow; they are kept in the preferences and come back.
TEST_F(MacroEditor, RulerWidthsStoredAndRestored) {
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    MacroSet &user = Page(*w, macroSetKind::kUserDefined);
    MacroListRuler *ruler = user.Ruler();
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->RulerItemAt(0).title, "Name");
    EXPECT_EQ(Page(*w, macroSetKind::kPredefined).Ruler()->RulerItemAt(0).title, "Description");
    const int w0 = ruler->RulerItemAt(0).width, w1 = ruler->RulerItemAt(1).width;

    ruler->SetRulerItem(0, ruler->RulerItemAt(0).position, w0 + 30);
    ruler->ItemChanged(0, kitui::Ruler::kDragEnded);
    EXPECT_EQ(ruler->RulerItemAt(1).width, w1 - 30);
    EXPECT_EQ(ruler->RulerItemAt(1).position, ruler->RulerItemAt(0).Right());
    EXPECT_EQ(user.List()->ColumnWidth(0), w0 + 32);
    EXPECT_EQ(user.List()->ColumnWidth(1), w1 - 30);

    // The other item would reach its minimum: the dragged one goes back.
    ruler->SetRulerItem(0, ruler->RulerItemAt(0).position, w0 + w1);
    ruler->ItemChanged(0, kitui::Ruler::kDragEnded);
    EXPECT_EQ(ruler->RulerItemAt(0).width, w0 + 30);
    EXPECT_EQ(ruler->RulerItemAt(1).width, w1 - 30);

    // A growth of the ruler is shared in proportion.
    kitui::Rect r = ruler->Bounds();
    const int a = ruler->RulerItemAt(0).width, b = ruler->RulerItemAt(1).width;
    r.width += 100;
    ruler->SetBounds(r);
    EXPECT_EQ(ruler->RulerItemAt(0).width, a + 100 * a / (a + b));
    EXPECT_EQ(ruler->RulerItemAt(0).width + ruler->RulerItemAt(1).width, a + b + 100);
    r.width -= 100;
    ruler->SetBounds(r);
    EXPECT_EQ(ruler->RulerItemAt(0).width + ruler->RulerItemAt(1).width, a + b);

    const std::vector<int32_t> expected{ruler->RulerItemAt(0).width, ruler->RulerItemAt(1).position,
                                        ruler->RulerItemAt(1).width};
    w->Close();
    const std::vector<int32_t> *stored = app->Prefs().Dict().FindIntegers(MacroListRuler::kItemsKey);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, expected);
    ASSERT_NE(app->Prefs().Dict().FindIntegers(MacroListRuler::kLengthKey), nullptr);

    w = OpenEditor();
    for (macroSetKind kind : {macroSetKind::kPredefined, macroSetKind::kUserDefined}) {
        MacroListRuler *again = Page(*w, kind).Ruler();
        EXPECT_EQ(again->RulerItemAt(0).width, expected[0]);
        EXPECT_EQ(again->RulerItemAt(1).width, expected[2]);
        EXPECT_EQ(Page(*w, kind).List()->ColumnWidth(0), expected[0] + 2);
    }
}

// While the macro editor is shown, the project's elements are neither removed nor renamed.
TEST_F(MacroEditor, ShownEditorKeepsElementsFromRemoveAndRename) {
    project *p = OpenProject();
    Select("a.lku");
    EXPECT_EQ(p->IsSettingsWindowOpen(), 0);
    macroSetWindow *w = OpenEditor();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(p->IsSettingsWindowOpen(), 1);
    messages.clear();
    EXPECT_EQ(p->RemoveSelected(), 0);
    p->RenameSelected();
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"3,90", "3,91"}));
    EXPECT_NE(Element("a.lku"), nullptr);
    w->Close();
    EXPECT_EQ(p->IsSettingsWindowOpen(), 0);
}

} // namespace
} // namespace pwb
