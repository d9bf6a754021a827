// What the map window's benchmarks share: the generated map of 100,000 symbols in 1,000 sections, a
// host that reads it for every Update, and the debugger's pump with the library's filter.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mapview/dbgview/dbgview.h"
#include "mapview/qp44mem/qp44mem.h"
#include "platform/window/window.h"
#include "tests/tools/mkmap/mkmap.h"

namespace mapwindowbench {

inline const std::string &BigMap() {
    static const std::string path = [] {
        std::string p =
            (std::filesystem::temp_directory_path() / ("mapwindow_bench_" + std::to_string(getpid()) + ".map")).string();
        std::ofstream(p) << mkmap::Write(mkmap::Scaled(100000, 1000));
        return p;
    }();
    return path;
}

class FileHost : public MapInterface {
  public:
    // The tree the next BuildMap hands over, when one was read beforehand (else it is read then).
    static inline mapEntry *prepared = nullptr;
    mapEntry *BuildMap(const char *) override {
        if (mapEntry *tree = std::exchange(prepared, nullptr))
            return tree;
        ReadQP44MapFile reader;
        return reader.OpenMapFile(BigMap().c_str());
    }
    void OnMapCommand(MapCommandId) override {}
};
inline MapInterface *MakeHost(void *) { return new FileHost; }

inline void Pump() {
    WindowMessage m;
    while (wsys::IsMessagePending())
        if (wsys::TakeMessage(&m) && !dbgviewApplication::FilterMessage(&m))
            wsys::TranslateAndDispatch(m);
}

// Map windows with keys from 1, each updated (with the text, or with none: an empty map) and shown.
inline std::vector<std::unique_ptr<MapDisplay>> OpenDisplays(int count, const char *text) {
    std::vector<std::unique_ptr<MapDisplay>> displays;
    for (int i = 0; i < count; ++i) {
        displays.push_back(std::make_unique<MapDisplay>(MakeHost, nullptr));
        displays.back()->CreateMapWindow(i + 1);
        displays.back()->Update(text);
        displays.back()->Open();
    }
    Pump();
    return displays;
}

} // namespace mapwindowbench
