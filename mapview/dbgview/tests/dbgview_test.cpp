/*
 * Drives map displays through their public calls and checks what reaches the host, without
 * starting a window system here. MakeHost gives each display a recording host that writes into the
 * test's HostLog, and every map it builds is the small one with two symbols. A log is declared
 * before the display that uses it, because the host writes to it even while it is being destroyed.
 */
#include "mapview/dbgview/dbgview.h"
#include "mapview/dbgview/tests/smallmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a host saw: the texts it built maps for, the commands, and its own destruction.
struct HostLog {
    std::vector<std::string> built;
    std::vector<int> commands;
    bool deleted = false;
};

class RecordingHost : public MapInterface {
  public:
    explicit RecordingHost(HostLog &log) : log_(log) {}
    ~RecordingHost() override { log_.deleted = true; }
    mapEntry *BuildMap(const char *text) override {
        // A null text is logged as "(none)", which keeps it apart from an empty text; a
        // std::string cannot be made from a null pointer.
        log_.built.push_back(text ? text : "(none)");
        return BuildSmallMap();
    }
    void OnMapCommand(MapCommandId id) override { log_.commands.push_back(id); }

  private:
    HostLog &log_;
};

MapInterface *MakeHost(void *argument) { return new RecordingHost(*static_cast<HostLog *>(argument)); }

} // namespace

TEST(MapDisplay, UpdateRebuildsWithATextAndOnlyOnceWithNone) {
    HostLog log;
    MapDisplay display(MakeHost, &log);
    EXPECT_EQ(MapInterface::m_CreateMapInterface, &MakeHost);
    display.CreateMapWindow(7);
    MapWindowFrame &window = *display.Window();
    display.Update(nullptr);
    EXPECT_TRUE(window.tree.IsBuilt());
    window.list.Select(1);
    display.Update(nullptr); // built already: the tree stays, its selection too
    EXPECT_EQ(window.tree.SelectedItem(), window.tree.RootItem());
    display.Update("");
    EXPECT_EQ(log.built, (std::vector<std::string>{"(none)", "(none)", ""}));
    // Two rows: the entries "unit", "code" and "text" are not final, so the list descends through
    // them instead of showing them.
    EXPECT_EQ(window.list.Count(), 2u);
}

TEST(MapDisplay, ClosingHidesAndNotifiesOnceAndOpenShowsTheSameWindow) {
    HostLog log;
    MapDisplay display(MakeHost, &log);
    display.CreateMapWindow(1);
    display.Update("x");
    display.Open();
    MapWindowFrame &window = *display.Window();
    window.frame.search.editText = "main";
    window.frame.OnSearchEnter();
    window.OnCommand(kCommandClose);
    EXPECT_EQ(window.state, MapWindowFrame::State::Hidden);
    // One close gives one log entry; hiding the window must not send a second.
    EXPECT_EQ(log.commands, std::vector<int>{MapCommandClose});
    display.Open();
    EXPECT_EQ(window.state, MapWindowFrame::State::Shown);
    // The rows and the search text from before the close show that Open brought back the same
    // window rather than a new one.
    EXPECT_EQ(window.list.Count(), 2u);
    EXPECT_EQ(window.frame.search.Texts(), std::vector<std::string>{"main"});
    display.Close(); // the host's close minimises
    EXPECT_EQ(window.state, MapWindowFrame::State::Minimised);
}

TEST(MapDisplay, CommandsGoToTheDisplayOfTheirKeyAndNeedASelection) {
    HostLog first, second;
    MapDisplay a(MakeHost, &first), b(MakeHost, &second);
    a.CreateMapWindow(1);
    b.CreateMapWindow(2);
    a.Update("a");
    b.Update("b");
    MapWindowFrame &window = *a.Window();
    dbgviewApplication::PerformIdle(-1);
    EXPECT_FALSE(window.symbolCommandsEnabled);
    window.OnCommand(kCommandLocateSymbol); // greyed: nothing
    window.OnCommand(kCommandSaveAsDefault);
    window.list.Select(0);
    dbgviewApplication::PerformIdle(-1);
    EXPECT_TRUE(window.symbolCommandsEnabled);
    window.OnCommand(kCommandLocateSymbol);
    window.OnCommand(kCommandSetBreakpoint);
    // The log starts with the save, which proves that the first locate command, sent with nothing
    // selected, did not reach the host.
    EXPECT_EQ(first.commands, (std::vector<int>{MapCommandSaveAsDefault, MapCommandLocateSymbol, MapCommandSetBreakpoint}));
    EXPECT_TRUE(second.commands.empty());
    EXPECT_EQ(dbgviewApplication::FilterMessage(nullptr), 0);
}

TEST(MapDisplay, SelectedSymbolIsTheFirstSelectedItem) {
    HostLog log;
    MapDisplay display(MakeHost, &log);
    display.CreateMapWindow(3);
    display.Update("x");
    EXPECT_FALSE(display.GetSelectedSymbol());
    display.Window()->list.Select(1, false);
    // Passing false adds to the selection. Row 1 is selected before row 0, yet the answer is
    // "main": rows are ordered by address, 0x80000010 before 0x80000020, and the lowest selected
    // row counts.
    display.Window()->list.Select(0, false);
    EXPECT_EQ(display.GetSelectedSymbol(), "main");
}

TEST(MapDisplay, PositionTitleStatusAndDestruction) {
    HostLog log;
    dbgviewApplication::InitApplication("qp44res.so", "qp44run");
    {
        MapDisplay display(MakeHost, &log);
        display.CreateMapWindow(9);
        display.SetPosition(10, 20, 300, 200);
        int x, y, w, h;
        display.GetPosition(&x, &y, &w, &h);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({10, 20, 300, 200}));
        display.SetTitle("Symbols");
        display.SetStatusText("ready");
        EXPECT_EQ(display.Window()->title, "Symbols");
        EXPECT_EQ(display.Window()->frame.statusText, "ready");
        EXPECT_EQ(display.Window()->icon, "qp44run");
        EXPECT_EQ(FindMapDisplay(9), &display);
    }
    // The inner block ends the display's life while the log still exists, so the host's deletion
    // and the release of key 9 can both be checked.
    EXPECT_TRUE(log.deleted);
    EXPECT_EQ(FindMapDisplay(9), nullptr);
}
