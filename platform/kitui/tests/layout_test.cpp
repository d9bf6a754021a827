// Layouts: loading windows with containers, notebooks and menu bars, sub-loads, bad layouts, and
// walking a loaded layout's resource.
#include "platform/kit/exceptions.h"
#include "platform/kitui/items.h"

#include "fixture.h"

namespace kitui {
namespace {

// Turns resource text into dialogs and checks the item tree, focus, radio groups and load errors
// that come out. The Layouts fixture gives kResources to StartWith before each of its tests; Load
// then builds a dialog by layout name, and items are reached by tag, or by a slash-separated path
// of tags through the driver. Dialog subclasses hook LoadInit to name their own objects for
// certain tags before the base class reads the layout. The nesting and choice tests supply their
// own text, so their StartWith has to come before the Load that relies on it.
constexpr std::string_view kResources = R"(
"Main" = {
    "Class" = "dialog"
    "Title" = "Main"
    "Size" = ints [300, 200]
    "ItemList" = {
        "Objects" = dicts [
            {
                "Class" = "menubar"
                "Tag" = "Menu Bar"
                "Menus" = dicts [
                    {
                        "Title" = "&File"
                        "Tag" = "File"
                        "Entries" = dicts [
                            { "Title" = "&Open project" "Tag" = "Open project" "Command" = "Open" },
                            { "Separator" = true },
                            { "Title" = "&Wrap" "Tag" = "Wrap" "Toggle" = true "Command" = "Wrap" }
                        ]
                    }
                ]
            },
            {
                "Class" = "container" "Tag" = "Box" "Rect" = ints [10, 10, 100, 80]
                "ItemList" = { "Objects" = dicts [
                    { "Class" = "text" "Tag" = "Name" "Rect" = ints [5, 5, 90, 20] }
                ] }
            },
            {
                "Class" = "notebook" "Tag" = "Notebook" "Rect" = ints [120, 10, 170, 180]
                "ItemList" = { "Objects" = dicts [
                    {
                        "Class" = "page" "Tag" = "General" "Title" = "General"
                        "ItemList" = { "Objects" = dicts [
                            { "Class" = "text" "Tag" = "-logfile" "Rect" = ints [5, 5, 100, 20] }
                        ] }
                    },
                    {
                        "Class" = "page" "Tag" = "Build" "Title" = "Build"
                        "ItemList" = { "Objects" = dicts [
                            { "Class" = "toggle" "Tag" = "-g" "Title" = "Debug" "Rect" = ints [5, 5, 100, 20] },
                            { "Class" = "button" "Tag" = "Go" "Title" = "Go" "Rect" = ints [5, 30, 60, 22] }
                        ] }
                    }
                ] }
            }
        ]
    }
}
"Unknown class" = {
    "Class" = "dialog"
    "ItemList" = { "Objects" = dicts [ { "Class" = "dial" "Tag" = "Speed" } ] }
}
"No tag" = {
    "Class" = "dialog"
    "ItemList" = { "Objects" = dicts [ { "Class" = "label" "Title" = "x" } ] }
}
)";

class Layouts : public KitTest {
  protected:
    // The base fixture is set up first because StartWith belongs to it. A test that needs other
    // text simply calls StartWith again, as the nesting test does.
    void SetUp() override {
        KitTest::SetUp();
        StartWith(kResources);
    }
};

TEST_F(Layouts, ALayoutWithAContainerANotebookOfTwoPagesAndAMenuBarLoads) {
    Dialog *d = Load("Main");
    EXPECT_EQ(d->Tag().Text(), "Main");
    EXPECT_EQ(d->Title(), "Main");
    EXPECT_EQ(d->ClientWidth(), 300);
    EXPECT_EQ(d->ClientHeight(), 200);
    // The cast gives null both for a missing item and for one of another class, so the assertion
    // after it covers the two cases at once.
    auto *name = dynamic_cast<TextItem *>(driver->FindItem(*d, "Box/Name"));
    ASSERT_NE(name, nullptr);
    // The bounds stay relative to the container: the box starts at 10, 10, yet the field reports
    // 5, 5 as written in the layout, not 15, 15.
    EXPECT_EQ(name->Bounds(), (Rect{5, 5, 90, 20}));
    auto *notebook = dynamic_cast<Notebook *>(d->FindItem("Notebook"));
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(notebook->PageTitles(), (std::vector<std::string>{"General", "Build"}));
    // No page has been selected yet, so index 0 is what loading leaves. The items of the hidden
    // Build page exist all the same, which the next lookups rely on.
    EXPECT_EQ(notebook->CurrentIndex(), 0);
    EXPECT_NE(dynamic_cast<Toggle *>(driver->FindItem(*d, "Notebook/Build/-g")), nullptr);
    EXPECT_NE(driver->FindItem(*d, "Notebook/General/-logfile"), nullptr);
    EXPECT_FALSE(notebook->PageAt(1)->IsShown());
    ASSERT_NE(d->GetMenuBar(), nullptr);
    // The path is made of the tags File and Wrap, not of the titles, which carry an ampersand.
    MenuEntry *wrap = d->GetMenuBar()->FindPath("File/Wrap");
    ASSERT_NE(wrap, nullptr);
    EXPECT_TRUE(wrap->IsToggle());
    // A click on the second tab shows the second page.
    driver->SelectTab(*notebook, 1);
    EXPECT_EQ(notebook->CurrentIndex(), 1);
    EXPECT_TRUE(notebook->PageAt(1)->IsShown());
    EXPECT_FALSE(notebook->PageAt(0)->IsShown());
}

TEST_F(Layouts, RemovingNotebookPagesKeepsTheTabsAndTheCurrentPageInStep) {
    Dialog *d = Load("Main");
    d->Open();
    auto *notebook = dynamic_cast<Notebook *>(d->FindItem("Notebook"));
    ASSERT_NE(notebook, nullptr);
    // With this page the notebook holds General, Build and Third, and selecting index 1 makes
    // Build current. That leaves one page before and one after the current page for the removals
    // below.
    auto third = std::make_unique<NotebookPage>();
    third->SetTitle("Third");
    notebook->AppendPage(std::move(third));
    driver->SelectTab(*notebook, 1);
    // A page before the current one: the current page stays shown under its new index.
    std::unique_ptr<NotebookPage> general = notebook->RemovePage(0);
    // RemovePage hands the page back to the caller, who owns it from then on, so its title can
    // still be read after it has left the notebook.
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->Title(), "General");
    EXPECT_EQ(notebook->PageTitles(), (std::vector<std::string>{"Build", "Third"}));
    EXPECT_EQ(notebook->CurrentIndex(), 0);
    EXPECT_TRUE(notebook->PageAt(0)->IsShown());
    // The current page: the next one takes its place, and its tab answers clicks.
    notebook->RemovePage(0);
    // Build was at 0 and current; once it is gone Third moves into index 0. The number stays the
    // same while the page behind it changes, so the title and the shown state have to be checked
    // as well.
    EXPECT_EQ(notebook->CurrentIndex(), 0);
    EXPECT_EQ(notebook->CurrentPage()->Title(), "Third");
    EXPECT_TRUE(notebook->CurrentPage()->IsShown());
    // Only one page is left, so index 5 is out of range: the call returns null and does not throw.
    EXPECT_EQ(notebook->RemovePage(5), nullptr);
    notebook->RemovePage(0);
    EXPECT_EQ(notebook->PageCount(), 0);
    // An empty notebook has no current page, so code that uses CurrentPage has to allow for null.
    EXPECT_EQ(notebook->CurrentPage(), nullptr);
    // Pages appended afterwards are shown again from the first.
    auto again = std::make_unique<NotebookPage>();
    again->SetTitle("Again");
    notebook->AppendPage(std::move(again));
    EXPECT_EQ(notebook->CurrentIndex(), 0);
    EXPECT_TRUE(notebook->CurrentPage()->IsShown());
}

TEST_F(Layouts, AClosedWindowHandsTheFocusToItsLeader) {
    // The three windows come from the same layout and have the same tags, so they can only be told
    // apart by pointer or handle.
    Dialog *main = Load("Main");
    Dialog *other = Load("Main");
    Dialog *follower = Load("Main");
    main->Open();
    // It opens with the keys in its first field (on its notebook's current page).
    wsys::Handle mainField = driver->FindItem(*main, "Notebook/General/-logfile")->Handle();
    // The notebook reaches up to 190 and the box only to 90, with y growing upwards, so the
    // notebook's field comes first although the box stands before it in the layout.
    EXPECT_EQ(wsys::GetFocus(), mainField);
    other->Open();
    follower->SetLeader(main);
    follower->Open();
    auto *name = dynamic_cast<TextItem *>(driver->FindItem(*follower, "Box/Name"));
    ASSERT_NE(name, nullptr);
    // The focus is moved inside the follower so that closing it really has a focus to hand on, and
    // to a field other than the one expected back in the leader.
    name->SetFocus();
    follower->Close();
    // The leader's field that had the keys has them again.
    EXPECT_EQ(wsys::GetFocus(), mainField);
    // A window without the focus leaves it where it is: the other window, given the keys, hands them
    // to its field that had them.
    follower->Open();
    other->Raise();
    wsys::SetFocus(other->Handle());
    wsys::Handle otherField = driver->FindItem(*other, "Notebook/General/-logfile")->Handle();
    EXPECT_EQ(wsys::GetFocus(), otherField);
    // The follower still has main as its leader here, so a close that handed on the focus without
    // checking who holds it would pull it from the other window to main.
    follower->Close();
    EXPECT_EQ(wsys::GetFocus(), otherField);
}

// Notes that LoadInit ran on this very object, which tells an item filled from the layout from one
// merely placed in the tree.
class LoggedText : public TextItem {
  public:
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override {
        loaded = true;
        TextItem::LoadInit(entry, context);
    }
    bool loaded = false;
};

class SubLoading : public Dialog {
  public:
    // The objects have to be announced before Dialog::LoadInit, because that call reads the layout
    // and fills them. Announced afterwards, they would come too late for the items already made.
    void LoadInit(const kit::ResDict &layout) override {
        auto text = std::make_unique<LoggedText>();
        // The plain pointer is taken before the move, since the unique_ptr is empty once
        // RegisterSubLoad has it.
        name = text.get();
        RegisterSubLoad(kit::Name("Name"), std::move(text));
        // A request names only the type and the tag and returns the pointer at once; the pages and
        // items are there only after the base class has loaded the layout.
        notebook = RequestSubLoad<Notebook>(kit::Name("Notebook"));
        page = RequestSubLoad<NotebookPage>(kit::Name("Build"));
        Dialog::LoadInit(layout);
    }
    // These pointers do not own their objects. They serve to compare identity after loading, and
    // hold only as long as the dialog keeps the items.
    LoggedText *name = nullptr;
    Notebook *notebook = nullptr;
    NotebookPage *page = nullptr;
};

TEST_F(Layouts, SubLoadsFillTheRegisteredAndRequestedObjects) {
    auto *d = Load<SubLoading>("Main");
    // Comparing pointers, not tags or titles, proves that the loader used the registered object
    // itself and did not build a second one. The tag is matched even though the item sits inside
    // the container Box.
    EXPECT_EQ(driver->FindItem(*d, "Box/Name"), d->name);
    EXPECT_TRUE(d->name->loaded);
    EXPECT_EQ(d->FindItem("Notebook"), d->notebook);
    EXPECT_EQ(d->notebook->PageCount(), 2);
    EXPECT_EQ(d->notebook->FindPage(kit::Name("Build")), d->page);
    EXPECT_EQ(d->page->Title(), "Build");
    // The two items are the toggle -g and the button Go, so the requested page was filled with its
    // own children too.
    EXPECT_EQ(d->page->ItemCount(), 2);
}

// Offers a Toggle for the tag Name, whose entry in the layout has the class "text", so the object
// given does not fit the class asked for.
class WrongSubLoad : public Dialog {
  public:
    void LoadInit(const kit::ResDict &layout) override {
        RegisterSubLoad(kit::Name("Name"), std::make_unique<Toggle>());
        Dialog::LoadInit(layout);
    }
};

TEST_F(Layouts, BadLayoutsRaiseTheArgumentExceptionNamingLayoutAndTag) {
    struct Case {
        std::string_view layout;
        // Each load is wrapped in a function so that it runs inside the try block of the loop and
        // not while the table is being built.
        std::function<void()> load;
        std::string expected;
    };
    const Case cases[] = {
        {"Unknown class", [&] { Load("Unknown class"); }, "layout 'Unknown class', item 'Speed'"},
        {"a registered object of an unrelated class", [&] { Load<WrongSubLoad>("Main"); }, "layout 'Main', item 'Name'"},
        {"No tag", [&] { Load("No tag"); }, "layout 'No tag', item ''"},
    };
    for (const Case &c : cases) {
        try {
            c.load();
            // Reached only when the load returned without throwing, which is itself the failure.
            ADD_FAILURE() << c.layout << " loaded";
        } catch (const kit::ArgumentError &e) {
            // Only the start of the message is fixed; what follows the layout and tag may vary. A
            // message shorter than expected is compared whole, since substr cuts at the end, and
            // so fails without throwing.
            EXPECT_EQ(std::string(e.what()).substr(0, c.expected.size()), c.expected) << e.what();
        }
    }
}

TEST_F(Layouts, NestingIsLimitedTo32Levels) {
    // Builds a dialog with depth containers, each inside the one before, tagged c0, c1 and so on.
    // The dialog itself is not counted in depth.
    auto nested = [](int depth) {
        std::string text = R"("Deep" = { "Class" = "dialog" )";
        // The raw string ends right after the letter c, so the number and the closing quote are
        // added as ordinary strings.
        for (int i = 0; i < depth; ++i)
            text += R"("ItemList" = { "Objects" = dicts [ { "Class" = "container" "Tag" = "c)" + std::to_string(i) +
                    "\" ";
        // Each round closes what one round above opened: the container, the list of objects and
        // the ItemList. The brace added at the return closes the dialog.
        for (int i = 0; i < depth; ++i)
            text += "} ] } ";
        return text + "}";
    };
    // Both texts use the name Deep, so StartWith has to run again before the second Load. The pair
    // 32 and 33 pins the limit from both sides.
    StartWith(nested(32));
    EXPECT_NO_THROW(Load("Deep"));
    StartWith(nested(33));
    EXPECT_THROW(Load("Deep"), kit::ArgumentError);
}

TEST_F(Layouts, WalkingTheLoadedLayoutGivesTheNotebooksPagesAndTheirItems) {
    Dialog *d = Load("Main");
    std::vector<std::string> walked;
    for (const kit::ResDict &item : d->Layout().GetDict("ItemList").GetDicts("Objects")) {
        // The menu bar and the container are passed over; only the notebook has pages whose own
        // ItemList can be read one level further down.
        if (item.GetString("Class") != "notebook")
            continue;
        for (const kit::ResDict &page : item.GetDict("ItemList").GetDicts("Objects")) {
            // For the second page the line grows from "Build:" to "Build: -g" and then "Build: -g
            // Go", in the order of the layout.
            std::string line = page.GetString("Tag") + ":";
            for (const kit::ResDict &inner : page.GetDict("ItemList").GetDicts("Objects"))
                line += " " + inner.GetString("Tag");
            walked.push_back(line);
        }
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"General: -logfile", "Build: -g Go"}));
}

} // namespace
} // namespace kitui

namespace kitui {
namespace {

using Choices = KitTest;

// The toggles of an exclusive group are choices: they show as radio buttons; a toggle on its own is
// a check box.
TEST_F(Choices, TogglesOfAnExclusiveGroupAreRadioButtons) {
    StartWith(R"(
"Choices" = {
    "Class" = "dialog" "Title" = "Choices" "Size" = ints [200, 120]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "group" "Tag" = "Size" "Rect" = ints [5, 5, 120, 70]
          "ItemList" = { "Objects" = dicts [
              { "Class" = "toggle" "Tag" = "Small" "Title" = "Small" "Rect" = ints [5, 5, 100, 20] "Value" = 1 },
              { "Class" = "toggle" "Tag" = "Large" "Title" = "Large" "Rect" = ints [5, 30, 100, 20] }
          ] } },
        { "Class" = "toggle" "Tag" = "Wrap" "Title" = "Wrap" "Rect" = ints [5, 90, 100, 20] }
    ] }
}
)");
    Dialog *d = Load("Choices");
    Item *small = driver->FindItem(*d, "Size/Small");
    Item *large = driver->FindItem(*d, "Size/Large");
    Item *wrap = driver->FindItem(*d, "Wrap");
    ASSERT_TRUE(small && large && wrap);
    EXPECT_EQ(wsys::GetClass(small->Handle()), wsys::WindowClass::kRadioButton);
    EXPECT_EQ(wsys::GetClass(large->Handle()), wsys::WindowClass::kRadioButton);
    EXPECT_EQ(wsys::GetClass(wrap->Handle()), wsys::WindowClass::kCheckBox);
    // A click on the other choice moves the choice; a click on the chosen one keeps it.
    driver->Click(*large);
    EXPECT_EQ(static_cast<Toggle *>(small)->GetValue(), 0);
    EXPECT_EQ(static_cast<Toggle *>(large)->GetValue(), 1);
    driver->Click(*large);
    EXPECT_EQ(static_cast<Toggle *>(large)->GetValue(), 1);
    // By keys: the group is one Tab stop, at its choice; the arrows move the choice, each move seen
    // once by the group's observer, round the group.
    Item *size = driver->FindItem(*d, "Size");
    // The observer is attached only now, so the clicks above are not counted.
    int seen = 0;
    size->observer = [&](Item &) { ++seen; };
    // The order follows position, not the layout text: Wrap spans 90 to 110 and the group 5 to 75,
    // with y growing upwards. The group is represented by its chosen toggle, so the second stop
    // changes when the choice does.
    EXPECT_EQ(d->TabStops(), (std::vector<Item *>{wrap, large})) << "the check box lies above the group";
    d->FocusNext(wrap, false);
    EXPECT_EQ(wsys::GetFocus(), large->Handle());
    driver->Key(wsys::kKeyUp);
    EXPECT_EQ(wsys::GetFocus(), small->Handle());
    EXPECT_EQ(static_cast<Toggle *>(small)->GetValue(), 1);
    EXPECT_EQ(static_cast<Toggle *>(large)->GetValue(), 0);
    // Two toggles changed value, one off and one on, but the group reports the move as one change.
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(d->TabStops(), (std::vector<Item *>{wrap, small}));
    driver->Key(wsys::kKeyUp);
    EXPECT_EQ(static_cast<Toggle *>(large)->GetValue(), 1) << "round the group";
    // Large is the last of the two stops, so Tab goes round to Wrap; Shift+Tab from there goes
    // round the other way and lands on the choice, not on the first toggle of the group.
    driver->Key(wsys::kKeyTab);
    EXPECT_EQ(wsys::GetFocus(), wrap->Handle());
    driver->Key(wsys::kKeyTab, wsys::kModShift);
    EXPECT_EQ(wsys::GetFocus(), large->Handle());
    // A check box takes no arrows of that kind.
    wrap->SetFocus();
    driver->Key(wsys::kKeyDown);
    EXPECT_EQ(static_cast<Toggle *>(wrap)->GetValue(), 0);
}

} // namespace
} // namespace kitui
