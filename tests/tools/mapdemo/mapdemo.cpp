// mapdemo: plays the debugger's part for the map display library. It shows a linker map file (read
// by the map-file reader) in one or more map windows and prints one line per command the windows
// give ("command 2 main"; with several windows "map 2: command 0").
//
//   mapdemo [--headless] [--maps N] [--dump] [--screenshot FILE] [--display NAME] MAPFILE
//
// --headless   the headless backend (default: X11 on $DISPLAY)
// --maps       the number of map windows (1 by default), each with its own key from 1 up
// --dump       print each window's dump after the first layout, and exit
// --screenshot write the first window as a binary PPM picture after the first layout, and exit
//
// It runs the debugger's kind of loop: a GuiEventDispatcher over the Gw pump, with the library's
// filter and idle hooks, until every map window was closed.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "debugger/gui/gw/pump.h"
#include "mapview/dbgview/dbgview.h"
#include "mapview/qp44mem/qp44mem.h"
#include "support/events/dispatcher.h"
#include "tests/tools/demowindows.h"

namespace {

void Say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Demo {
    std::string mapFile;
    int maps = 1;
    std::vector<std::unique_ptr<MapDisplay>> displays;
    int open = 0;
};
Demo demo;

// The host side of one map window.
class DemoHost : public MapInterface {
  public:
    explicit DemoHost(int key) : key_(key) {}
    mapEntry *BuildMap(const char *) override {
        ReadQP44MapFile reader;
        return reader.OpenMapFile(demo.mapFile.c_str());
    }
    void OnMapCommand(MapCommandId id) override {
        std::string line = "command " + std::to_string(id);
        if (id == MapCommandLocateSymbol || id == MapCommandSetBreakpoint) {
            MapDisplay *display = FindMapDisplay(static_cast<unsigned>(key_));
            std::optional<std::string> symbol = display ? display->GetSelectedSymbol() : std::nullopt;
            line += " " + (symbol ? *symbol : std::string("(none)"));
        }
        Say(demo.maps > 1 ? "map " + std::to_string(key_) + ": " + line : line);
        if (id == MapCommandClose)
            --demo.open;
    }

  private:
    int key_;
};

int nextKey = 1;
MapInterface *MakeHost(void *) { return new DemoHost(nextKey); }

class Hooks : public MessageHooks {
  public:
    int FilterMessage(WindowMessage *message) override { return dbgviewApplication::FilterMessage(message); }
    int PerformIdle(int count) override { return dbgviewApplication::PerformIdle(count); }
};

int Usage() {
    std::fprintf(stderr, "usage: mapdemo [--headless] [--maps N] [--dump] [--screenshot FILE] [--display NAME] MAPFILE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    bool headless = false, dump = false;
    const char *screenshot = nullptr, *display = "";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless")
            headless = true;
        else if (a == "--dump")
            dump = true;
        else if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--display" && i + 1 < argc)
            display = argv[++i];
        else if (a == "--maps" && i + 1 < argc)
            demo.maps = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && demo.mapFile.empty())
            demo.mapFile = a;
        else
            return Usage();
    }
    if (demo.mapFile.empty() || demo.maps < 1 || demo.maps > 16)
        return Usage();
    if (!StartDemoWindows("mapdemo", headless, display))
        return 1;
    dbgviewApplication::InitApplication("qp44res.so", "qp44run");
    for (int i = 0; i < demo.maps; ++i) {
        nextKey = i + 1;
        auto map = std::make_unique<MapDisplay>(MakeHost, nullptr);
        map->CreateMapWindow(nextKey);
        std::string name = demo.mapFile.substr(demo.mapFile.find_last_of('/') + 1);
        map->SetTitle(("Symbol map[" + std::to_string(nextKey) + "]: " + name).c_str());
        map->SetStatusText("Space 3");
        map->SetPosition(40 + 30 * i, 40 + 30 * i, 560, 380);
        map->Update(demo.mapFile.c_str());
        map->Open();
        demo.displays.push_back(std::move(map));
    }
    demo.open = demo.maps;
    GwMessagePump pump;
    Hooks hooks;
    GuiEventDispatcher dispatcher(pump, &hooks);
    int status = 0;
    if (dump || screenshot) {
        while (wsys::IsMessagePending()) {
            WindowMessage m;
            if (wsys::TakeMessage(&m) && !dbgviewApplication::FilterMessage(&m))
                wsys::TranslateAndDispatch(m);
        }
        dbgviewApplication::PerformIdle(-1);
        for (auto &map : demo.displays) {
            wsys::Handle top = map->Window()->window->Top();
            if (dump) {
                std::fputs(wsys::DumpWindow(top).c_str(), stdout);
            } else {
                wsys::Image image;
                if (!wsys::CaptureWindow(top, image) || !WriteDemoPpm(screenshot, image)) {
                    std::fprintf(stderr, "mapdemo: could not write the screenshot '%s'\n", screenshot);
                    status = 1;
                }
                break;
            }
        }
    } else {
        Say("ready");
        while (demo.open > 0)
            dispatcher.Wait(-1);
        Say("closed");
    }
    demo.displays.clear();
    wsys::StopWindowSystem();
    return status;
}
