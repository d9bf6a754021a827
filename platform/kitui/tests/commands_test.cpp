// Command spaces and menus: commands found along the road from a window to the application, command
// states followed by menu entries and buttons, mnemonics, toggles, highlight notices and popups.
#include "platform/kitui/items.h"

#include "fixture.h"

#include <stdexcept>

namespace kitui {
namespace {

class Commands : public KitTest {
  protected:
    // A dialog with a menu bar (File: Open, Save, More > Deeper) and a Save button.
    std::unique_ptr<Dialog> MakeWindow(std::string_view tag) {
        auto d = std::make_unique<Dialog>();
        d->SetTag(kit::Name(tag));
        d->SetTitle(tag);
        d->SetClientSize(200, 100);
        auto bar = std::make_unique<MenuBar>();
        auto file = std::make_unique<Menu>("&File", kit::Name("File"));
        file->AppendEntry(std::make_unique<MenuEntry>("&Open project", kit::Name("Open project"), kit::Name("Open")));
        file->AppendEntry(std::make_unique<MenuEntry>("&Save", kit::Name("Save"), kit::Name("Save")));
        auto more = std::make_unique<Menu>("&More", kit::Name("More"));
        more->AppendEntry(std::make_unique<MenuEntry>("&Deeper", kit::Name("Deeper"), kit::Name("Deeper")));
        file->AppendSubmenu("&More", kit::Name("More"), std::move(more));
        bar->AppendMenu(std::move(file));
        d->SetMenuBar(std::move(bar));
        auto save = std::make_unique<Button>();
        save->SetTag(kit::Name("Save"));
        save->SetTitle("Save");
        save->SetBounds({10, 10, 60, 22});
        d->AppendItem(std::move(save));
        d->Open();
        return d;
    }
    MenuEntry *Entry(Window &w, std::string_view path) { return w.GetMenuBar()->FindPath(path); }
};

TEST_F(Commands, ACommandIsFoundInTheWindowItsLeaderAndTheApplicationWithItsAttributes) {
    auto leader = MakeWindow("Leader");
    auto follower = MakeWindow("Follower");
    follower->SetLeader(leader.get());
    std::vector<std::string> heard;
    auto record = [&](std::string where) {
        return [&heard, where](Attributes &a) {
            heard.push_back(where + " " + a.selector.Text() + " " + (a.window ? a.window->Tag().Text() : "-") +
                            " " + (a.object ? a.object->Tag().Text() : "-") + " " + a.argument.Text());
            return true;
        };
    };
    follower->Space().AddFunctions({{kit::Name("Own"), record("follower")}});
    leader->Space().AddFunctions({{kit::Name("Save"), record("leader")}});
    app->Space().AddFunctions({{kit::Name("Open"), record("application")}});

    Attributes a;
    a.argument = kit::Name("x.mak");
    EXPECT_TRUE(follower->IssueCommand(kit::Name("Own"), a));
    driver->Click(*follower->FindItem("Save"));
    EXPECT_TRUE(driver->ChooseMenu(*follower, "File/Open project"));
    Attributes none;
    EXPECT_FALSE(follower->IssueCommand(kit::Name("Nowhere"), none));
    EXPECT_EQ(heard, (std::vector<std::string>{"follower Own Follower - x.mak", "leader Save Leader Save ",
                                              "application Open - Open project "}));
}

// A command function that ends with an exception: with the application's failure report set, the
// report gets it and the command counts as not carried out, issued by code, a button or a menu entry;
// unset, the exception passes on to the caller.
TEST_F(Commands, AFailedCommandIsReportedThroughTheApplicationsSpace) {
    auto w = MakeWindow("Main");
    w->Space().AddFunctions({{kit::Name("Save"), [](Attributes &) -> bool { throw std::runtime_error("disk"); }}});
    app->Space().AddFunctions({{kit::Name("Open"), [](Attributes &) -> bool { throw std::runtime_error("gone"); }}});
    Attributes a;
    EXPECT_THROW(w->IssueCommand(kit::Name("Save"), a), std::runtime_error);
    std::vector<std::string> reported;
    app->Space().failure = [&](const std::exception &e) { reported.push_back(e.what()); };
    EXPECT_FALSE(w->IssueCommand(kit::Name("Save"), a));
    driver->Click(*w->FindItem("Save"));
    EXPECT_TRUE(driver->ChooseMenu(*w, "File/Open project"));
    EXPECT_EQ(reported, (std::vector<std::string>{"disk", "disk", "gone"}));
    EXPECT_TRUE(w->IsOpen());
    app->Space().failure = nullptr;
}

TEST_F(Commands, MenuEntriesAndButtonsFollowTheCommandStateAndAnIdenticalChangeNotifiesNothing) {
    auto w = MakeWindow("Main");
    auto *button = static_cast<Button *>(w->FindItem("Save"));
    MenuEntry *entry = Entry(*w, "File/Save");
    std::vector<std::string> told;
    button->onStateChange = [&](Button &, bool on) { told.push_back(std::string("button ") + (on ? "on" : "off")); };
    entry->onStateChange = [&](MenuEntry &, bool on) { told.push_back(std::string("entry ") + (on ? "on" : "off")); };

    int index = app->Space().AddStates({{kit::Name("Save"), false}});
    EXPECT_FALSE(entry->IsEnabled());
    EXPECT_FALSE(wsys::IsEnabled(button->Handle()));
    app->Space().ReplaceStates(index, {{kit::Name("Save"), true}});
    EXPECT_TRUE(entry->IsEnabled());
    app->Space().ChangeStates(index, [](CommandStates &s) { s[kit::Name("Save")] = false; });
    app->Space().ChangeStates(index, [](CommandStates &s) { s[kit::Name("Save")] = false; });
    // The window's own space comes before the application's.
    w->Space().AddStates({{kit::Name("Save"), true}});
    EXPECT_EQ(told, (std::vector<std::string>{"button off", "entry off", "button on", "entry on", "button off",
                                             "entry off", "button on", "entry on"}));
    // A click on a disabled button issues nothing.
    int saves = 0;
    w->Space().AddFunctions({{kit::Name("Save"), [&](Attributes &) { return ++saves > 0; }}});
    w->Space().ChangeStates(0, [](CommandStates &s) { s[kit::Name("Save")] = false; });
    driver->Click(*button);
    EXPECT_EQ(saves, 0);
}

TEST_F(Commands, MnemonicsTogglesAndCopiedEntries) {
    auto w = MakeWindow("Main");
    Menu *file = w->GetMenuBar()->FindMenu(kit::Name("File"));
    auto wrap = std::make_unique<MenuEntry>("&Wrap lines", kit::Name("Wrap"), kit::Name("Wrap"));
    wrap->SetToggle(true);
    file->InsertEntry(0, std::move(wrap));
    std::vector<std::string> heard;
    w->Space().AddFunctions({{kit::Name("Wrap"),
                              [&](Attributes &a) {
                                  auto *e = dynamic_cast<MenuEntry *>(a.object);
                                  heard.push_back("Wrap " + std::to_string(e && e->IsOn()));
                                  return true;
                              }},
                             {kit::Name("Save"), [&](Attributes &) {
                                  heard.push_back("Save");
                                  return true;
                              }}});
    // Alt and the mnemonic, then the keys, as a user chooses.
    EXPECT_TRUE(driver->ChooseMenu(*w, "File/Wrap", true));
    EXPECT_TRUE(driver->ChooseMenu(*w, "File/Wrap", true));
    wsys::MenuEntryInfo info = wsys::GetMenuEntry(wsys::GetSubmenu(wsys::GetWindowMenu(w->Handle()), 0), 0);
    EXPECT_EQ(info.label, "&Wrap lines");
    // Moving entries keeps the bar in step.
    file->MoveEntry(0, 2);
    EXPECT_EQ(file->IndexOf(Entry(*w, "File/Wrap")), 2);
    EXPECT_TRUE(driver->ChooseMenu(*w, "File/Wrap"));
    // An entry copied into a popup menu issues the same command.
    Menu popup;
    Entry(*w, "File/Save")->CopyInto(popup);
    driver->Layer().AnswerNext(0); // dismissed: nothing chosen
    EXPECT_EQ(popup.Popup(*w, {20, 20}), nullptr);
    driver->Layer().AnswerNext(popup.EntryAt(0)->Id());
    EXPECT_EQ(popup.Popup(*w, {20, 20}), popup.EntryAt(0));
    driver->Pump();
    EXPECT_EQ(heard, (std::vector<std::string>{"Wrap 1", "Wrap 0", "Wrap 1", "Save"}));
}

// The layer's menu shows a separator only between entries: "-" in a pattern is a separator, a
// letter an entry; the layer's menu is read back the same way.
TEST_F(Commands, SeparatorsStandOnlyBetweenEntries) {
    const struct {
        const char *entries, *shown;
    } cases[] = {
        {"ab-", "ab"}, {"a-b", "a-b"}, {"a--b", "a-b"}, {"-a", "a"}, {"-", ""}, {"a-b-c--", "a-b-c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        auto w = MakeWindow("Main");
        Menu *file = w->GetMenuBar()->FindMenu(kit::Name("File"));
        while (file->EntryCount() > 0)
            file->DeleteEntry(0);
        for (const char *p = c.entries; *p; ++p)
            if (*p == '-')
                file->AppendSeparator();
            else
                file->AppendEntry(
                    std::make_unique<MenuEntry>(std::string(1, *p), kit::Name(std::string(1, *p))));
        file->Changed();
        wsys::Handle shown = wsys::GetSubmenu(wsys::GetWindowMenu(w->Handle()), 0);
        std::string read;
        for (int i = 0; i < wsys::GetMenuItemCount(shown); ++i) {
            wsys::MenuEntryInfo info = wsys::GetMenuEntry(shown, i);
            read += info.separator ? "-" : info.label;
        }
        EXPECT_EQ(read, c.shown);
        EXPECT_EQ(file->EntryCount(), static_cast<int>(std::string(c.entries).size()))
            << "the menu keeps them";
    }
}

TEST_F(Commands, HighlightNoticesFollowThePointerAndTheRelease) {
    auto w = MakeWindow("Main");
    std::vector<std::string> notices;
    w->onMenuHighlight = [&](Window &, MenuEntry *e) { notices.push_back(e ? e->Tag().Text() : "none"); };
    w->onMenuRelease = [&](Window &) { notices.push_back("released"); };
    driver->Key('F', wsys::kModAlt);
    driver->Key(wsys::kKeyDown);
    driver->Key(wsys::kKeyDown); // onto the parent entry of the submenu
    driver->Key(wsys::kKeyUp);
    driver->Key(wsys::kKeyEnter);
    EXPECT_EQ(notices, (std::vector<std::string>{"Open project", "Save", "none", "Save", "released"}));
}

} // namespace
} // namespace kitui
