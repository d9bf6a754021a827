// The filename extensions window on the headless backend: the texts read and shown again, the checks
// of Apply with their messages, pending texts of several projects stored all or none, and Close
// dropping them with their "*".
#include "projectmanager/shell/extensionswindow.h"

#include "optionfixture.h"

namespace pwb {
namespace {

class ExtensionsWindow : public OptionWindowsTest {
  protected:
    filenameExtensionsWindow *OpenWindow() {
        EXPECT_TRUE(application->Main()->IssueCommand("Filename extensions"));
        Settle();
        return application->OptionWindows()->ExtensionsWindow();
    }
    std::string Text(filenameExtensionsWindow &w, const char *macro) {
        auto *item = dynamic_cast<kitui::TextItem *>(w.ItemHost::FindItem(kit::Name(macro)));
        return item ? item->GetText() : "<no item>";
    }
    void SetText(filenameExtensionsWindow &w, const char *macro, const std::string &text) {
        auto *item = dynamic_cast<kitui::TextItem *>(w.ItemHost::FindItem(kit::Name(macro)));
        ASSERT_NE(item, nullptr) << macro;
        item->SetText(text);
        w.MarkModified();
        Settle();
    }
    std::optional<ExtensionList> Stored(const char *macro, kit::Name tag = {}) {
        return tag ? Tools().GetProjectExtensionsOfMacro(kit::Name(macro), tag)
                   : Tools().GetToolsetExtensionsOfMacro(kit::Name(macro));
    }
};

const char *const kCompile = "C_COMPILE_FILENAME_EXTENSIONS";

TEST_F(ExtensionsWindow, TextsReadAndShownAgain) {
    filenameExtensionsWindow *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsShown());
    EXPECT_TRUE(w->IsToolsetLevel());
    EXPECT_EQ(w->Title(), "Filename extensions: " + *Tools().Description());
    EXPECT_EQ(Text(*w, kCompile), ".c ");
    EXPECT_EQ(Text(*w, "HEADER_FILE_FILENAME_EXTENSIONS"), ".h ");

    struct shown {
        const char *typed;
        ExtensionList stored;
        const char *shownAgain;
    };
    const shown cases[] = {
        {"c .cc @", {".c", ".cc", ""}, ".c .cc @ "},
        {".\"my ext\" .c", {".my ext", ".c"}, ".\"my ext\" .c "},
        {".C .c", {".C", ".c"}, ".C .c "}, // extensions keep their case
        {"", {}, ""},
    };
    for (const shown &c : cases) {
        SCOPED_TRACE(c.typed);
        SetText(*w, kCompile, c.typed);
        ASSERT_TRUE(w->Apply());
        EXPECT_EQ(Stored(kCompile), c.stored);
        w->Reload();
        EXPECT_EQ(Text(*w, kCompile), c.shownAgain);
    }
    // Defaults: the built-in list.
    w->HandleDefaults();
    EXPECT_EQ(Text(*w, kCompile), ".c ");
    EXPECT_TRUE(w->IsModified());
}

// The toolset's own lists are named in the refusal as a project's are.
TEST_F(ExtensionsWindow, ARefusalAtToolsetLevelNamesTheToolset) {
    filenameExtensionsWindow *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->IsToolsetLevel());
    messages.clear();
    SetText(*w, kCompile, ".c .c");
    EXPECT_FALSE(w->Apply());
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"3,63 of the toolset .c"}));
    EXPECT_EQ(Stored(kCompile), (ExtensionList{".c"}));
}

// Each refusal of Apply: its message with the place and the extension, nothing stored.
TEST_F(ExtensionsWindow, ApplyRefusesWrongListsWithTheirMessages) {
    project *p = OpenProject();
    Select("demo.mak");
    filenameExtensionsWindow *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentElement(), p->Tag());
    const std::string place = "in project " + p->Tag().Text();
    struct refusal {
        const char *macro, *typed;
        std::string message;
    };
    const refusal cases[] = {
        {kCompile, ".c .c", "3,63 " + place + " .c"},
        {kCompile, ".cc", "3,62 " + place + " .c"},   // a.c and b.c would have no action
        {kCompile, ".c .opt", "3,110 " + place + " .opt"},
        {kCompile, ".c .mak", "3,108 " + place + " .mak"},
        {kCompile, ".c .lku", "3,60 " + place + " .lku"}, // linked units are the linker's
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        w->Reload();
        SetText(*w, c.macro, c.typed);
        EXPECT_FALSE(w->Apply());
        EXPECT_EQ(MessageLines(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(Stored(c.macro, p->Tag()), Stored(c.macro));
    }
}

// Two projects edited, one wrong: neither is stored, both keep their texts; Close drops them and their
// "*".
TEST_F(ExtensionsWindow, PendingProjectsStoredAllOrNone) {
    project *p = OpenProject();
    Select("demo.mak");
    filenameExtensionsWindow *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    SetText(*w, "HEADER_FILE_FILENAME_EXTENSIONS", ".h .hpp");
    EXPECT_EQ(p->Root()->GetLabel().back(), '*');
    kit::Name other("other");
    w->ShowElement(other, "other");
    EXPECT_TRUE(w->HasPending(p->Tag()));
    SetText(*w, "HEADER_FILE_FILENAME_EXTENSIONS", ".h .h");
    messages.clear();
    EXPECT_FALSE(w->Apply());
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"3,63 in project other .h"}));
    EXPECT_EQ(Stored("HEADER_FILE_FILENAME_EXTENSIONS", p->Tag()), (ExtensionList{".h"}));
    EXPECT_TRUE(w->HasPending(p->Tag()));

    // Back to the project: its pending texts shown; Close drops everything.
    w->ShowElement(p->Tag(), p->Tag().Text());
    EXPECT_EQ(Text(*w, "HEADER_FILE_FILENAME_EXTENSIONS"), ".h .hpp");
    w->Close();
    Settle();
    EXPECT_FALSE(w->IsShown());
    EXPECT_FALSE(w->HasPending(p->Tag()));
    EXPECT_NE(p->Root()->GetLabel().back(), '*');
    EXPECT_EQ(Stored("HEADER_FILE_FILENAME_EXTENSIONS", p->Tag()), (ExtensionList{".h"}));

    // Corrected and applied: the project's list stored, its "*" gone.
    OpenWindow();
    SetText(*w, "HEADER_FILE_FILENAME_EXTENSIONS", ".h .hpp");
    EXPECT_TRUE(w->Apply());
    Settle();
    EXPECT_EQ(Stored("HEADER_FILE_FILENAME_EXTENSIONS", p->Tag()), (ExtensionList{".h", ".hpp"}));
    EXPECT_NE(p->Root()->GetLabel().back(), '*');
}

} // namespace
} // namespace pwb
