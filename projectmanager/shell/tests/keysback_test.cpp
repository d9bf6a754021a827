// pwbmake by keys: the keys go back to the window that asked, after the messages of an import, of the
// start-up and of a chooser that stays open; Escape in a question without Cancel answers No.
#include "projectmanager/shell/tests/appfixture.h"

namespace pwb {
namespace {

class KeysBack : public DialogTest {
  protected:
    // Every numbered message shown for real, as a box on the headless backend, and answered by a key
    // typed into it (Return when none is given).
    void ShowMessagesAnsweredBy(std::vector<int> keys = {}) {
        general::GetError()->answerer = [this, keys](const kitui::Notice &asked) mutable {
            const int key = keys.empty() ? wsys::kKeyEnter : keys.front();
            if (!keys.empty())
                keys.erase(keys.begin());
            driver->AnswerWith([this, key] { driver->Key(key); });
            kitui::Notice shown = asked;
            ++shownBoxes;
            return shown.Process();
        };
    }
    // The top-level window that holds the control with the keys (0: none has them).
    static wsys::Handle TopWithTheKeys() {
        wsys::Handle top = wsys::GetFocus();
        while (top && wsys::GetParent(top))
            top = wsys::GetParent(top);
        return top;
    }
    void ExpectKeysInTheTree(const std::string &what) {
        EXPECT_EQ(wsys::GetActiveWindow(), application->Main()->Handle()) << what;
        EXPECT_EQ(wsys::GetFocus(), application->Main()->ProjectView()->Handle())
            << what << ": the keys are not back in the tree";
    }
    // Whether a row of the main window's tree bears the label.
    bool TreeShows(const std::string &label) {
        kitui::List *list = application->Main()->ProjectView()->GetList();
        for (int row = 0; row < list->RowCount(); ++row)
            if (kitui::CellPointer<htreeItem>(list->GetCellValue(row, 0))->GetLabel().rfind(label, 0) == 0)
                return true;
        return false;
    }
    int shownBoxes = 0;
};

// File > Import project, a name typed and Return: whatever the import says (a file that is no trace,
// a makefile, or a trace that imports, with its question and its note), each answered by Return, the
// keys are back in the main window's tree once the dialog has gone.
TEST_F(KeysBack, AfterAnImportAndItsMessagesTheKeysAreInTheMainWindow) {
    Start();
    const std::string work = dir + "/work";
    ASSERT_EQ(std::system((std::string(MKPROJECT) + " '" + work + "' foreign").c_str()), 0);
    ASSERT_EQ(std::system((std::string(MKPROJECT) + " '" + work + "' mstrace").c_str()), 0);
    Write(work + "/notes.txt", "plain text, no trace of make\n");
    struct Case {
        const char *file;
        bool imports;
    };
    for (const Case &c : {Case{"notes.txt", false}, Case{"Makefile", false}, Case{"trace.txt", true}}) {
        SCOPED_TRACE(c.file);
        shownBoxes = 0;
        ShowMessagesAnsweredBy();
        if (application->Project()) {
            ASSERT_TRUE(Command("Close project"));
        }
        ASSERT_TRUE(Command("Import project"));
        chooseTemplateWindow *w = Dialogs().TemplateChooser();
        ASSERT_TRUE(w->IsOpen());
        ASSERT_EQ(wsys::GetFocus(), w->ProjectEdit()->Handle());
        driver->Type(work + "/" + c.file);
        driver->Key(wsys::kKeyEnter);
        Settle();
        EXPECT_EQ(application->Project() != nullptr, c.imports) << ::testing::PrintToString(messages);
        ASSERT_FALSE(w->IsOpen());
        ExpectKeysInTheTree(c.file);
    }
}

// pwbmake -open nothere.mak: Return on "cannot be opened" leaves the keys in the main window's tree.
TEST_F(KeysBack, AfterTheStartUpMessageTheKeysAreInTheMainWindow) {
    StartApplication(BuildResources(), {"pwbmake", "-open", "nothere.mak"});
    ShowMessagesAnsweredBy();
    Initialise();
    ASSERT_EQ(wsys::GetFocus(), application->Main()->ProjectView()->Handle());
    ProcessStartupArguments();
    Settle();
    EXPECT_EQ(shownBoxes, 1) << ::testing::PrintToString(messages);
    EXPECT_EQ(application->Project(), nullptr);
    ExpectKeysInTheTree("after the start-up's message");
}

// Add on a program, its source chosen again: OK on "... is already in this module" leaves the keys in
// the chooser, which stays open for another name.
TEST_F(KeysBack, AfterARefusalOfTheAddSourceChooserTheKeysAreInTheChooser) {
    Start();
    Write(dir + "/main.c", "int main(void) { return 0; }\n");
    ASSERT_EQ(NewProject(nullptr, kit::Path(dir + "/demo.mak"), std::nullopt), 1);
    projectElement *prog = application->Project()->Root()->AddChild(kit::Path(dir + "/prog.lku"), 0, 0, nullptr);
    ASSERT_NE(prog->AddChild(kit::Path(dir + "/main.c"), 0, 0, nullptr), nullptr);
    application->Main()->ProjectView()->ExpandAll();
    Settle();
    driver->Key(wsys::kKeyDown); // the program's row, below the project's
    Settle();
    ASSERT_EQ(application->Main()->ProjectView()->GetSelectedElement(), prog);
    ShowMessagesAnsweredBy();
    ASSERT_TRUE(Command("Add"));
    ASSERT_TRUE(general::GetFileChooser()->IsOpen());
    const wsys::Handle chooser = wsys::GetActiveWindow();
    ASSERT_NE(chooser, application->Main()->Handle());
    driver->Layer().TypeInto(1105, "main.c\n");
    Settle();
    EXPECT_EQ(shownBoxes, 1) << ::testing::PrintToString(messages);
    ASSERT_TRUE(general::GetFileChooser()->IsOpen());
    EXPECT_EQ(wsys::GetActiveWindow(), chooser);
    EXPECT_EQ(TopWithTheKeys(), chooser);
    CancelChooser();
    ExpectKeysInTheTree("after the chooser");
}

// Edit > Remove on a source: Escape on "Remove util.c from the project?" answers No, and the Return
// that follows goes to the tree, where it removes nothing.
TEST_F(KeysBack, EscapeOnTheQuestionOfARemovalKeepsTheSource) {
    Start();
    ASSERT_EQ(NewProject(nullptr, kit::Path(dir + "/demo.mak"), std::nullopt), 1);
    projectElement *prog = application->Project()->Root()->AddChild(kit::Path(dir + "/prog.lku"), 0, 0, nullptr);
    ASSERT_NE(prog->AddChild(kit::Path(dir + "/util.c"), 0, 0, nullptr), nullptr);
    application->Main()->ProjectView()->ExpandAll();
    Settle();
    ASSERT_TRUE(TreeShows("util.c"));
    driver->Key(wsys::kKeyDown);
    driver->Key(wsys::kKeyDown);
    Settle();
    ASSERT_EQ(application->Main()->ProjectView()->GetSelectedElement(), prog->FirstChild());
    ShowMessagesAnsweredBy({wsys::kKeyEscape});
    ASSERT_TRUE(Command("Remove"));
    EXPECT_EQ(shownBoxes, 1) << ::testing::PrintToString(messages);
    ExpectKeysInTheTree("after the question");
    driver->Key(wsys::kKeyEnter);
    Settle();
    EXPECT_TRUE(TreeShows("util.c")) << "util.c was removed";
}

} // namespace
} // namespace pwb
