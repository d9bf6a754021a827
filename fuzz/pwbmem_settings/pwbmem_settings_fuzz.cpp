// The memory map viewer's settings file as pwbmem reads it at its start: a file anyone can edit,
// read as far as it is sound, its values used as numbers and names, and written back whole.
#include "mapview/pwbmem/pwbmem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string &SettingsPath() {
    static const std::string path = [] {
        char name[] = "/tmp/pwbmem-settings-fuzz-XXXXXX";
        std::string made = ::mkdtemp(name) ? name : "/tmp";
        return made + "/qp44/pwbmem.ini";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
    if (std::FILE *f = std::fopen(SettingsPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    PwbSettings settings(SettingsPath());
    settings.GetInt("Section placement", "Left Placement", 0);
    settings.GetString("Section defaults", "Default toolset", "qp44");
    settings.AddRecentFile("/tmp/a.map");
    settings.WriteInt("Section format", "Format Menu Checked", 3);
    // What was written reads back the same.
    PwbSettings again(SettingsPath());
    if (again.GetInt("Section format", "Format Menu Checked", 0) != 3 || again.RecentFiles().empty() ||
        again.RecentFiles().front() != "/tmp/a.map")
        std::abort();
    return 0;
}
