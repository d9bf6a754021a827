// The map display inside the windowed debugger: a display made by test code gets its messages through
// the debugger's dispatcher, whose filter hook takes Enter in the map window's search field once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/gui/tests/engine/startupfixture.h"
#include "mapview/dbgview/dbgview.h"
#include "mapview/dbgview/tests/smallmap.h"

namespace {

struct MapLog {
    std::vector<int> commands;
};

class SmallMap : public MapInterface {
  public:
    explicit SmallMap(MapLog &log) : log_(log) {}
    mapEntry *BuildMap(const char *) override { return BuildSmallMap(); }
    void OnMapCommand(MapCommandId id) override { log_.commands.push_back(id); }

  private:
    MapLog &log_;
};

MapInterface *MakeSmallMap(void *argument) { return new SmallMap(*static_cast<MapLog *>(argument)); }

TEST_F(StartupTest, AMapWindowsMessagesGoThroughTheDebuggersDispatcher) {
    Launch({"-c", std::string(DEMO_DIR) + "/demo.in", "-l", DEMO_DIR});
    MapLog log;
    MapDisplay display(MakeSmallMap, &log);
    display.CreateMapWindow(41);
    display.Update("map");
    display.Open();
    Pass();
    LibraryMapWindow &frame = *display.Window()->window;
    // A command waiting in the queue reaches the host through a pass of the dispatcher.
    wsys::PostMessage(frame.Top(), wsys::kMsgCommand, wsys::MakeWord(kCommandSaveAsDefault, 0), 0);
    Pass();
    EXPECT_EQ(log.commands, std::vector<int>{MapCommandSaveAsDefault});
    // Enter typed into the search field: the filter hook records the text and finds once.
    wsys::Handle edit = frame.SearchBar().Edit();
    wsys::SetText(frame.SearchBar().Combo(), "ini");
    wsys::SetFocus(edit);
    wsys::PostMessage(edit, wsys::kMsgKeyDown, wsys::kKeyEnter, 0);
    Pass();
    EXPECT_EQ(display.Window()->frame.search.Texts(), std::vector<std::string>{"ini"});
    EXPECT_EQ(display.GetSelectedSymbol(), "init");
    EXPECT_TRUE(display.Window()->messages.empty());
    // The idle hook brought the symbol commands' states up to date.
    EXPECT_TRUE(wsys::ToolBarIsEnabled(frame.SearchBar().Bar(), kCommandLocateSymbol));
}

} // namespace
