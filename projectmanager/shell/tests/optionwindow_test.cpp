// The option windows on the headless backend: the tools' layouts against their option sets, the
// controls of every option kind and what they tell their window, the pending edits of several
// elements with their "*" in the project tree, Apply and Defaults, and the windows' life with the
// toolset. The application runs on the build's resource file with homes and projects in a temporary
// directory.
#include "projectmanager/shell/optionwindow.h"

#include "optionfixture.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/strutil.h"

namespace pwb {
namespace {

const char *const kTools[] = {"C_COMPILER", "LINKER", "LIBRARIAN", "SIMULATOR", "DEBUGGER"};

using OptionWindows = OptionWindowsTest;

// Every option of every tool has its item in the tool's layout, of the class its Type asks for, with
// the companions its Type names; the window is titled with the tool and the toolset.
TEST_F(OptionWindows, EachToolsLayoutHoldsAnItemPerOption) {
    for (const char *tool : kTools) {
        SCOPED_TRACE(tool);
        optionWindow *w = Open(tool);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->IsShown());
        EXPECT_EQ(w->Title(), *Tools().GetToolDescription(kit::Name(tool)) + ": " + *Tools().Description());
        EXPECT_EQ(Tools().GetToolOptionWindow(kit::Name(tool)), w);
        const optionSet &set = *w->Options();
        ASSERT_GT(set.Count(), 0);
        for (int i = 0; i < set.Count(); ++i) {
            const option &d = set.Description(i);
            SCOPED_TRACE(d.Tag().Text());
            kitui::Item *item = w->FindOptionWindowItem(d.Tag());
            ASSERT_NE(item, nullptr);
            const uint32_t type = d.Type();
            if (type == 0)
                EXPECT_NE(dynamic_cast<optionToggle *>(item), nullptr);
            else if (type & kTypeMenu)
                EXPECT_NE(dynamic_cast<optionMenu *>(item), nullptr);
            else if (type & (kTypeList | kTypeLetters))
                EXPECT_NE(dynamic_cast<optionComboView *>(item), nullptr);
            else
                EXPECT_NE(dynamic_cast<optionText *>(item), nullptr);
            if (type & kTypeToggleText) {
                EXPECT_NE(w->FindOptionWindowItem(kit::Name(d.Tag().Text() + "Toggle")), nullptr);
            }
            if (type & kTypeBrowse) {
                EXPECT_NE(w->FindOptionWindowItem(kit::Name(d.Tag().Text() + "Browser")), nullptr);
            }
        }
        // The layout's help button closes the row.
        std::vector<kitui::Button *> row;
        w->OrderButtons(row);
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.back()->Tag(), kit::Name("help pwb"));
        w->Close();
        Settle();
    }
}

// Without a project the window edits the toolset's own values; Defaults shows the built-in ones and no
// element is marked anywhere.
TEST_F(OptionWindows, ToolsetLevelValuesAndDefaults) {
    optionWindow *w = Open("C_COMPILER");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentElement(), Tools().Tag());
    EXPECT_FALSE(w->ProjectTag());
    Type(*w, "-D", "FAST");
    auto *debug = Item<optionToggle>(*w, "-g");
    ASSERT_NE(debug, nullptr);
    auto *notebook = dynamic_cast<kitui::Notebook *>(w->ItemHost::FindItem(kit::Name("Notebook")));
    driver->SelectTab(*notebook, 1);
    driver->Click(*debug);
    Settle();
    EXPECT_TRUE(w->IsModified());
    Press(*w, kitui::ConfirmDialog::kApplyId);
    EXPECT_FALSE(w->IsModified());
    EXPECT_EQ(Own("C_COMPILER", Tools().Tag(), "-D"), Value("FAST"));
    EXPECT_EQ(Own("C_COMPILER", Tools().Tag(), "-g"), Value("-g"));

    // Defaults: the tool's built-in values shown, the window modified; Apply stores them.
    Press(*w, kitui::ConfirmDialog::kDefaultsId);
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(Item<optionText>(*w, "-D")->GetText(), "");
    EXPECT_EQ(debug->GetValue(), 0);
    Press(*w, kitui::ConfirmDialog::kApplyId);
    EXPECT_TRUE(IsEmptyValue(Own("C_COMPILER", Tools().Tag(), "-D")));
}

// Module A edited, module B selected, Apply: A's table stored and its "*" gone, B's values stored too.
TEST_F(OptionWindows, PendingEditsOfSeveralElementsAreAppliedTogether) {
    project *p = OpenProject();
    Select("a.lku");
    optionWindow *w = Open("LINKER");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentElement(), Element("a.lku")->GetOptionTag());
    EXPECT_EQ(w->ProjectTag(), p->Tag());
    Type(*w, "-M", "a.map");
    EXPECT_EQ(Label("a.lku").back(), '*');

    Select("b.lku");
    EXPECT_EQ(w->CurrentElement(), Element("b.lku")->GetOptionTag());
    EXPECT_TRUE(w->HasPending(Element("a.lku")->GetOptionTag()));
    EXPECT_EQ(Item<optionText>(*w, "-M")->GetText(), "");
    EXPECT_EQ(Label("a.lku").back(), '*');
    EXPECT_NE(Label("b.lku").back(), '*');

    // Back to A: its pending values are shown and the window counts as modified.
    Select("a.lku");
    EXPECT_EQ(Item<optionText>(*w, "-M")->GetText(), "a.map");
    EXPECT_TRUE(w->IsModified());
    Select("b.lku");
    Type(*w, "-e", "start");
    Press(*w, kitui::ConfirmDialog::kApplyId);
    EXPECT_EQ(Own("LINKER", Element("a.lku")->GetOptionTag(), "-M"), Value("a.map"));
    EXPECT_EQ(Own("LINKER", Element("b.lku")->GetOptionTag(), "-e"), Value("start"));
    EXPECT_NE(Label("a.lku").back(), '*');
    EXPECT_NE(Label("b.lku").back(), '*');
    EXPECT_FALSE(w->HasPending(Element("a.lku")->GetOptionTag()));
}

// Defaults on a module shows the project's values; Apply resets the module's own values and stores
// what is shown. Close drops the pending edits and their "*".
TEST_F(OptionWindows, DefaultsOnAModuleAndCloseDroppingEdits) {
    project *p = OpenProject();
    optionSet *set = Tools().GetOptionSet(kit::Name("LINKER"));
    int m = set->GetSingleOptionPosition(kit::Name("-M"));
    ValueArray projectValues = *set->GetValueTable(p->Tag());
    projectValues[static_cast<std::size_t>(m)] = "project.map";
    set->SetValueTable(p->Tag(), projectValues, 1, 0);
    ValueArray own = *set->GetValueTable(Element("a.lku")->GetOptionTag());
    own[static_cast<std::size_t>(m)] = "own.map";
    set->SetValueTable(Element("a.lku")->GetOptionTag(), own, 1, 0);

    Select("a.lku");
    optionWindow *w = Open("LINKER");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Item<optionText>(*w, "-M")->GetText(), "own.map");
    Press(*w, kitui::ConfirmDialog::kDefaultsId);
    EXPECT_EQ(Item<optionText>(*w, "-M")->GetText(), "project.map");
    EXPECT_TRUE(w->IsReset(Element("a.lku")->GetOptionTag()));
    EXPECT_EQ(Label("a.lku").back(), '*');
    Press(*w, kitui::ConfirmDialog::kApplyId);
    EXPECT_EQ(set->GetValueTable(Element("a.lku")->GetOptionTag())->at(static_cast<std::size_t>(m)),
              Value("project.map"));
    EXPECT_NE(Label("a.lku").back(), '*');

    // Edits of two elements dropped by Cancel: nothing stored, no "*" left.
    Type(*w, "-M", "x");
    Select("b.lku");
    Type(*w, "-M", "y");
    EXPECT_EQ(Label("a.lku").back(), '*');
    Press(*w, kitui::ConfirmDialog::kCancelId);
    EXPECT_FALSE(w->IsShown());
    EXPECT_NE(Label("a.lku").back(), '*');
    EXPECT_NE(Label("b.lku").back(), '*');
    EXPECT_EQ(set->GetValueTable(Element("b.lku")->GetOptionTag())->at(static_cast<std::size_t>(m)),
              Value("project.map"));
}

// Opening a tool's options while its window is open raises it and lists it again; Close takes one
// row. A closed window no longer follows the selection.
TEST_F(OptionWindows, OpenedTwiceListedTwiceClosedOnce) {
    OpenProject();
    Select("a.c");
    optionWindow *w = Open("C_COMPILER");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Open("C_COMPILER"), w);
    auto count = [&] {
        return std::count(optionWindow::WindowList().begin(), optionWindow::WindowList().end(), w);
    };
    EXPECT_EQ(count(), 2);
    w->Close();
    EXPECT_EQ(count(), 1);
    w->Close();
    EXPECT_EQ(count(), 0);
    kit::Name shown = w->CurrentElement();
    Select("b.c");
    EXPECT_EQ(w->CurrentElement(), shown);
}

// A module renamed while its window holds its pending values keeps them under the new tag.
TEST_F(OptionWindows, RenamedElementKeepsItsPendingValues) {
    OpenProject();
    Select("a.lku");
    optionWindow *w = Open("LINKER");
    ASSERT_NE(w, nullptr);
    Type(*w, "-M", "a.map");
    Select("b.lku");
    kit::Name oldTag = Element("a.lku")->GetOptionTag();
    kit::Name newTag(oldTag.Text() + "x");
    Tools().RenameElementInOptionWindows(oldTag, newTag, application->Project()->Tag());
    EXPECT_FALSE(w->HasPending(oldTag));
    EXPECT_TRUE(w->HasPending(newTag));

    // The window showing the renamed element follows it.
    Tools().RenameElementInOptionWindows(Element("b.lku")->GetOptionTag(), kit::Name("renamed"),
                                         application->Project()->Tag());
    EXPECT_EQ(w->CurrentElement(), kit::Name("renamed"));
}

// A toolset switch deletes the option windows (an open one too) and leaves the new toolset none; the
// next opening makes a window over the new toolset's option set.
TEST_F(OptionWindows, ToolsetSwitchDeletesTheWindows) {
    ASSERT_NE(Open("LINKER"), nullptr);
    ASSERT_NE(Open("DEBUGGER"), nullptr);
    EXPECT_EQ(application->SwitchToolset(Tools().Tag()), 0);
    EXPECT_EQ(application->OptionWindows()->WindowOf(kit::Name("LINKER")), nullptr);
    EXPECT_EQ(Tools().GetToolOptionWindow(kit::Name("LINKER")), nullptr);
    EXPECT_FALSE(Tools().IsOptionWindowOpen());
    EXPECT_TRUE(optionWindow::WindowList().empty());
    optionWindow *again = Open("LINKER");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Options(), Tools().GetOptionSet(kit::Name("LINKER")));
}

// ---- every option kind through a window of its own

const char *const kAllKinds = R"(
"name" = name "T"
"option" = dicts [
    { "Tag" = name "sw" "Switch" = '-' "Type" = 0 "String" = "-sw" },
    { "Tag" = name "txt" "Switch" = '-' "Type" = 1 "String" = "-t " },
    { "Tag" = name "words" "Switch" = '-' "Type" = 7 "String" = "-I" },
    { "Tag" = name "file" "Switch" = '-' "Type" = 5 "String" = "-f " },
    { "Tag" = name "opt" "Switch" = '-' "Type" = 0x101 "String" = "-opt" },
    { "Tag" = name "menu" "Switch" = '-' "Type" = 8 "String" = strings ["-a", "-b", "-c"] },
    { "Tag" = name "list" "Switch" = '-' "Type" = 0x10 "String" = strings ["x", "y", "z"] },
    { "Tag" = name "-L" "Switch" = '-' "Type" = 0x20 "String" = "-Labc" },
    { "Tag" = name "absent" "Switch" = '-' "Type" = 0 "String" = "-absent" }
]
)";

// One page per option (and its companions), so that a notebook of eleven pages is walked whole.
std::string ElevenPages() {
    const char *items[] = {
        R"({ "Class" = "toggle" "Tag" = "sw" "Rect" = ints [8, 8, 100, 20] })",
        R"({ "Class" = "text" "Tag" = "txt" "Rect" = ints [8, 8, 200, 22] })",
        R"({ "Class" = "text" "Tag" = "words" "Rect" = ints [8, 40, 200, 22] }, { "Class" = "button" "Tag" = "wordsBrowser" "Rect" = ints [220, 40, 60, 22] })",
        R"({ "Class" = "text" "Tag" = "file" "Rect" = ints [8, 40, 200, 22] }, { "Class" = "button" "Tag" = "fileBrowser" "Rect" = ints [220, 40, 60, 22] })",
        R"({ "Class" = "toggle" "Tag" = "optToggle" "Rect" = ints [8, 70, 100, 20] }, { "Class" = "text" "Tag" = "opt" "Rect" = ints [8, 40, 200, 22] })",
        R"({ "Class" = "optionmenu" "Tag" = "menu" "Entries" = strings ["-a", "-b", "-c"] "Rect" = ints [8, 8, 100, 24] })",
        R"({ "Class" = "list" "Tag" = "list" "Entries" = strings ["x", "y", "z"] "Rect" = ints [8, 8, 200, 80] })",
        R"({ "Class" = "label" "Tag" = "nothing" "Rect" = ints [8, 8, 100, 20] })",
        R"({ "Class" = "label" "Tag" = "nothing2" "Rect" = ints [8, 8, 100, 20] })",
        R"({ "Class" = "label" "Tag" = "nothing3" "Rect" = ints [8, 8, 100, 20] })",
        R"({ "Class" = "list" "Tag" = "-L" "Entries" = strings ["a", "b", "c"] "Rect" = ints [8, 8, 200, 80] })",
    };
    std::string pages;
    int i = 0;
    for (const char *page : items) {
        if (!pages.empty())
            pages += ",\n";
        const std::string name = "P" + std::to_string(++i);
        pages += "{ \"Class\" = \"page\" \"Tag\" = \"" + name + "\" \"Title\" = \"" + name +
                 "\" \"ItemList\" = { \"Objects\" = dicts [ " + page + " ] } }";
    }
    return R"("Class" = "confirm" "Title" = "All kinds" "Size" = ints [400, 200]
"ItemList" = { "Objects" = dicts [
  { "Class" = "notebook" "Tag" = "Notebook" "Rect" = ints [4, 4, 392, 192] "ItemList" = { "Objects" = dicts [
)" + pages +
           "] } } ] }";
}

TEST_F(OptionWindows, EveryKindRoundTripsThroughItsControl) {
    optionWindow *w = Custom(kAllKinds, ElevenPages());
    EXPECT_EQ(w->PlacePageCount(), 11);
    w->OpenFor(kit::Name("qp44"), "All kinds", kit::Name());
    Settle();
    const optionSet &set = *w->Options();
    // The last page's item has its control: the page tables are not cut at ten pages.
    EXPECT_NE(Item<optionComboView>(*w, "-L"), nullptr);
    EXPECT_EQ(w->FindOptionWindowItem(kit::Name("absent")), nullptr);
    EXPECT_NE(Item<optionAppendBrowser>(*w, "wordsBrowser"), nullptr);
    EXPECT_NE(Item<optionSubstituteBrowser>(*w, "fileBrowser"), nullptr);

    struct roundTrip {
        const char *tag;
        Value put, read;
    };
    const roundTrip cases[] = {
        {"sw", Value("-sw"), Value("-sw")},
        {"sw", std::nullopt, std::nullopt},
        {"txt", Value("out.lku"), Value("out.lku")},
        {"txt", std::nullopt, Value("")},
        {"words", Value("a b"), Value("a b")},
        {"opt", Value("level"), Value("level")},
        {"opt", Value("-opt"), Value("-opt")}, // the switch alone: on, with an empty text
        {"opt", std::nullopt, Value("")},      // off
        {"menu", Value("-b"), Value("-b")},
        {"menu", Value("-q"), Value("-a")}, // no entry: the first
        {"list", Value("x z"), Value("x z")},
        {"list", Value(""), Value("")},
        {"-L", Value("ca"), Value("ac")},
    };
    for (const roundTrip &c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.put.value_or("<none>"));
        const option &d = *set.FindOption(kit::Name(c.tag));
        auto *item = dynamic_cast<optionControlItem *>(w->FindOptionWindowItem(kit::Name(c.tag)));
        ASSERT_NE(item, nullptr);
        d.SetControlValue(*item, c.put);
        EXPECT_EQ(d.GetControlValue(*item), c.read);
    }

    // An item of another kind gives no value and is left alone.
    auto *text = dynamic_cast<optionControlItem *>(w->FindOptionWindowItem(kit::Name("txt")));
    auto *toggle = dynamic_cast<optionControlItem *>(w->FindOptionWindowItem(kit::Name("sw")));
    auto *combo = dynamic_cast<optionControlItem *>(w->FindOptionWindowItem(kit::Name("list")));
    text->SetText("kept");
    toggle->SetControlValue(1);
    for (const char *tag : {"sw", "menu", "list", "-L"})
        set.FindOption(kit::Name(tag))->SetControlValue(*text, Value("-a"));
    EXPECT_EQ(text->GetText(), "kept");
    set.FindOption(kit::Name("txt"))->SetControlValue(*toggle, Value("x"));
    set.FindOption(kit::Name("opt"))->SetControlValue(*combo, Value("x"));
    EXPECT_EQ(toggle->GetControlValue(), 1);
    EXPECT_EQ(set.FindOption(kit::Name("txt"))->GetControlValue(*toggle), std::nullopt);
    EXPECT_EQ(set.FindOption(kit::Name("list"))->GetControlValue(*text), std::nullopt);
    EXPECT_EQ(set.FindOption(kit::Name("sw"))->GetControlValue(*combo), std::nullopt);
    // A text option's toggle found from a text that has none: no value.
    EXPECT_EQ(set.FindOption(kit::Name("opt"))->GetControlValue(*text), std::nullopt);

    // The window's values as a table: one entry per description, none for the absent item.
    OptValueArray values = w->CollectValues();
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), static_cast<std::size_t>(set.Count()));
    EXPECT_EQ(values->back(), std::nullopt);
}

// The controls' table: what the user does and whether the window counts it as a change.
TEST_F(OptionWindows, ControlsMarkTheirWindowOnTheUsersChanges) {
    optionWindow *w = Custom(kAllKinds, ElevenPages());
    w->OpenFor(kit::Name("qp44"), "All kinds", kit::Name());
    Settle();
    const optionSet &set = *w->Options();
    auto *notebook = dynamic_cast<kitui::Notebook *>(w->ItemHost::FindItem(kit::Name("Notebook")));
    ASSERT_NE(notebook, nullptr);
    auto page = [&](const char *tag) {
        for (int i = 0; i < notebook->PageCount(); ++i)
            if (notebook->PageAt(i)->FindItem(kit::Name(tag)))
                driver->SelectTab(*notebook, i);
        Settle();
    };
    auto reset = [&] {
        w->Reload();
        Settle();
        ASSERT_FALSE(w->IsModified());
    };

    // A combo: a click beside the box selects the row; a click in it flips the tick.
    page("list");
    auto *combo = Item<optionComboView>(*w, "list");
    set.FindOption(kit::Name("list"))->SetControlValue(*combo, Value("y"));
    kitui::Rect box = combo->TickArea(0);
    driver->ClickAt(*combo, {box.x + box.width + 30, box.y + box.height / 2});
    Settle();
    EXPECT_EQ(combo->GetList()->GetSelectedCell().row, 0);
    EXPECT_FALSE(w->IsModified());
    EXPECT_EQ(set.FindOption(kit::Name("list"))->GetControlValue(*combo), Value("y"));
    driver->ClickAt(*combo, {box.x + box.width / 2, box.y + box.height / 2});
    Settle();
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(set.FindOption(kit::Name("list"))->GetControlValue(*combo), Value("x y"));
    reset();
    // By keys: Space flips the tick of the row the keys are on (the row clicked beside its box).
    set.FindOption(kit::Name("list"))->SetControlValue(*combo, Value("y"));
    driver->ClickAt(*combo, {box.x + box.width + 30, box.y + box.height / 2});
    Settle();
    ASSERT_FALSE(w->IsModified());
    driver->Key(wsys::kKeySpace);
    Settle();
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(set.FindOption(kit::Name("list"))->GetControlValue(*combo), Value("x y"));
    reset();

    // A toggle pressed and cancelled by moving off: no change.
    page("sw");
    auto *sw = Item<optionToggle>(*w, "sw");
    driver->Press(*sw, {4, 4});
    driver->MoveTo(*sw, {500, 500});
    driver->Release(*sw, {500, 500});
    Settle();
    EXPECT_FALSE(w->IsModified());
    driver->Click(*sw);
    Settle();
    EXPECT_TRUE(w->IsModified());
    reset();

    // A text option's toggle turned off empties and greys its text; on again leaves it empty.
    page("opt");
    auto *optToggle = Item<optionTextToggle>(*w, "optToggle");
    auto *optText = Item<optionText>(*w, "opt");
    set.FindOption(kit::Name("opt"))->SetControlValue(*optText, Value("level"));
    EXPECT_EQ(optToggle->GetValue(), 1);
    driver->Click(*optToggle);
    Settle();
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(optText->GetText(), "");
    EXPECT_FALSE(optText->IsEnabled());
    driver->Click(*optToggle);
    Settle();
    EXPECT_EQ(optText->GetText(), "");
    EXPECT_TRUE(optText->IsEnabled());
    reset();

    // A paste by the middle button: the window is marked 0.9 s later, not before.
    page("txt");
    auto *txt = Item<optionText>(*w, "txt");
    kitui::PointerEvent paste;
    paste.button = 2;
    paste.binding = kit::Name("Drag");
    paste.text = "pasted";
    txt->Press(paste);
    Settle();
    EXPECT_EQ(txt->GetText(), "pasted");
    EXPECT_FALSE(w->IsModified());
    driver->AdvanceClock(800);
    Settle();
    EXPECT_FALSE(w->IsModified());
    driver->AdvanceClock(200);
    Settle();
    EXPECT_TRUE(w->IsModified());
    reset();

    // The menu: another entry chosen marks; a key typed into a text marks.
    page("txt");
    Type(*w, "txt", "x");
    EXPECT_TRUE(w->IsModified());
    reset();
}

// The browse buttons: the path chosen replaces the text, or is added after a blank; a path with a
// blank is quoted.
TEST_F(OptionWindows, BrowseButtonsFillTheirTextFromTheChooser) {
    struct browse {
        std::string old, path;
        bool append;
        std::string result;
    };
    const browse cases[] = {
        {"", "/p/x.lku", false, "/p/x.lku"},
        {"old", "/my dir/x.lku", false, "\"/my dir/x.lku\""},
        {"", "/my dir", true, " \"/my dir\""},
        {"a", "/inc", true, "a /inc"},
    };
    for (const browse &c : cases)
        EXPECT_EQ(BrowsedText(c.old, c.path, c.append), c.result) << c.path;

    optionWindow *w = Custom(kAllKinds, ElevenPages());
    w->OpenFor(kit::Name("qp44"), "All kinds", kit::Name());
    Settle();
    auto *button = Item<optionAppendBrowser>(*w, "wordsBrowser");
    ASSERT_NE(button, nullptr);
    button->Press();
    pwbfilechsr *chooser = general::GetFileChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->Title(), "Browse");
    ASSERT_TRUE(chooser->HandleApply(kit::Path("/my dir")));
    chooser->Close();
    Settle();
    EXPECT_EQ(Item<optionText>(*w, "words")->GetText(), " \"/my dir\"");
    EXPECT_TRUE(w->IsModified());
}

// A tool without options: the window opens empty, Apply stores nothing and Defaults does nothing.
TEST_F(OptionWindows, ToolWithoutOptions) {
    optionWindow *w = Custom(R"("name" = name "T" "option" = dicts [])",
                             R"("Class" = "confirm" "Title" = "None" "Size" = ints [200, 100]
"ItemList" = { "Objects" = dicts [ { "Class" = "label" "Tag" = "L" "Title" = "Nothing" "Rect" = ints [8, 8, 100, 20] } ] })");
    w->OpenFor(kit::Name("qp44"), "None", kit::Name());
    Settle();
    EXPECT_EQ(w->CollectValues(), std::nullopt);
    Press(*w, kitui::ConfirmDialog::kDefaultsId);
    EXPECT_FALSE(w->IsModified());
    Press(*w, kitui::ConfirmDialog::kApplyId);
    EXPECT_EQ(w->Options()->GetTableCount(), 0);
}

} // namespace
} // namespace pwb

namespace pwb {
namespace {

// Text typed into a source's "Other options" that ends the compiler's command where the shell reads
// it (a comment, an operator) is refused at Apply and OK with the own build's reason, and stays in
// the window to be mended; macro words whose order means something are held as a reopen reads them,
// so the text the save writes keeps their order and reads back the same.
TEST_F(OptionWindows, OtherOptionsTheShellWouldCutAreRefusedAndMacroOrderIsKept) {
    OpenProject();
    Select("a.c");
    optionWindow *w = Open("C_COMPILER");
    ASSERT_NE(w, nullptr);
    const kit::Name source = Element("a.c")->GetOptionTag();
    optionSet &set = *Tools().GetOptionSet(kit::Name("C_COMPILER"));
    // ...and text that has the shell run a command (backquotes, "$(" that names no macro of the
    // project's nor of the environment, which make would run itself) or expand what only it can
    ::unsetenv("CC");
    for (const char *typed : {"-DCOMM=1 #comment here", "-DA=1; echo INJECTED", "-DS=$(shell touch INJECTED)",
                              "-DB=`echo INJECTED`", "-DMK=$(CC) -DINJECTED", "-DP=\"$@\" -DINJECTED",
                              "-DQ='INJECTED"}) {
        SCOPED_TRACE(typed);
        messages.clear();
        Item<optionText>(*w, "other options")->SetText("");
        Type(*w, "other options", typed);
        Press(*w, kitui::ConfirmDialog::kOkId);
        ASSERT_EQ(MessageLines().size(), 1u);
        EXPECT_TRUE(MessageLines()[0].starts_with("3,21 The options of \"" + w->Title() + "\" hand the shell "))
            << MessageLines()[0];
        EXPECT_EQ(application->OptionWindows()->WindowOf(kit::Name("C_COMPILER")), w);
        EXPECT_EQ(Item<optionText>(*w, "other options")->GetText(), typed);
        EXPECT_EQ(set.GetOptionString(source, 0).find("COMM"), std::string::npos);
        EXPECT_EQ(set.GetOptionString(source, 0).find("INJECTED"), std::string::npos);
    }
    messages.clear();
    Item<optionText>(*w, "other options")->SetText("");
    Type(*w, "other options", "-UX -DX=1");
    Press(*w, kitui::ConfirmDialog::kApplyId);
    EXPECT_TRUE(MessageLines().empty());
    const std::string written = set.GetOptionString(source, 0);
    EXPECT_LT(written.find("-UX"), written.find("-DX=1")) << written;
    // read back (as a reopen does) and written again: the same text
    optionStringParser parser(set, 0);
    std::string again;
    for (const std::string &word : ShellWordTexts(set.OptionStringOf(parser.Parse(written, kit::Name(), 2100))))
        again += word + " ";
    EXPECT_EQ(again, written);
}

// OK or Apply with nothing edited stores nothing: an element whose values the controls cannot show
// as they are (an imported source holds none of the options a menu always shows a value for) keeps
// them, and so does the compile the builds make of them. An edit is stored as before.
TEST_F(OptionWindows, OkWithNoEditLeavesTheValuesAsTheyAre) {
    OpenProject();
    optionSet &set = *Tools().GetOptionSet(kit::Name("C_COMPILER"));
    const kit::Name source = Element("a.c")->GetOptionTag();
    set.SetImportedValueTable(source, ValueArray(static_cast<std::size_t>(set.Count())));
    const std::string imported = set.GetOptionString(source, 0);
    Select("a.c");
    for (int button : {kitui::ConfirmDialog::kApplyId, kitui::ConfirmDialog::kOkId}) {
        optionWindow *w = Open("C_COMPILER");
        ASSERT_NE(w, nullptr);
        Press(*w, button);
        EXPECT_EQ(set.GetOptionString(source, 0), imported) << button;
        EXPECT_EQ(Label("a.c").find('*'), std::string::npos);
    }
    optionWindow *w = Open("C_COMPILER");
    Type(*w, "other options", "-DEDITED");
    Press(*w, kitui::ConfirmDialog::kOkId);
    EXPECT_NE(set.GetOptionString(source, 0).find("-DEDITED"), std::string::npos);
}

// An edit in the window of an element that holds only some options (an imported one: no
// optimisation, no core) changes only the option edited: the controls left as they were shown keep
// the element's values, none where it had none; in the compiler's window and in the linker's, by
// Apply and by moving on to another element first.
TEST_F(OptionWindows, AnEditChangesOnlyWhatWasEdited) {
    OpenProject();
    const struct {
        const char *tool, *element, *other, *typed;
        bool moveFirst;
    } rows[] = {
        {"C_COMPILER", "a.c", "b.c", "-DEDITED", false},
        {"C_COMPILER", "b.c", "a.c", "-DEDITED", true},
        {"LINKER", "a.lku", "b.lku", "-Zedited", false},
        {"LINKER", "b.lku", "a.lku", "-Zedited", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.tool) + (row.moveFirst ? " moved on" : " applied"));
        optionSet &set = *Tools().GetOptionSet(kit::Name(row.tool));
        const kit::Name tag = Element(row.element)->GetOptionTag();
        set.SetImportedValueTable(tag, ValueArray(static_cast<std::size_t>(set.Count())));
        Select(row.element);
        optionWindow *w = Open(row.tool);
        ASSERT_NE(w, nullptr);
        Item<optionText>(*w, "other options")->SetText("");
        Type(*w, "other options", row.typed);
        if (row.moveFirst)
            Select(row.other);
        Press(*w, kitui::ConfirmDialog::kOkId);
        EXPECT_EQ(ShellWordTexts(set.GetOptionString(tag, 0)), std::vector<std::string>{row.typed})
            << set.GetOptionString(tag, 0);
    }
}

// A refused text left pending on one source while the window has gone on to another is named by
// the source it belongs to when Apply refuses it, not by the tool nor by the source shown.
TEST_F(OptionWindows, ARefusedTextPendingOnAnotherSourceIsNamedByItsOwnSource) {
    OpenProject();
    Select("a.c");
    optionWindow *w = Open("C_COMPILER");
    ASSERT_NE(w, nullptr);
    const std::string first = w->Title();
    ASSERT_NE(first.find("a.c"), std::string::npos) << first;
    Item<optionText>(*w, "other options")->SetText("");
    Type(*w, "other options", "-DA=1; echo INJECTED");
    Select("b.c");
    ASSERT_NE(w->Title(), first);
    messages.clear();
    Press(*w, kitui::ConfirmDialog::kApplyId);
    ASSERT_EQ(MessageLines().size(), 1u);
    EXPECT_TRUE(MessageLines()[0].starts_with("3,21 The options of \"" + first + "\" hand the shell "))
        << MessageLines()[0];
}

} // namespace
} // namespace pwb
