// The USB unit's settings store as the link reads it: a file anyone can edit, read as far as it is
// valid, its values used as numbers and names, and written back whole.
#include "platform/zunusb/zunusb.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string &StorePath() {
    static const std::string path = [] {
        char name[] = "/tmp/zun-settings-fuzz-XXXXXX";
        std::string made = ::mkdtemp(name) ? name : "/tmp";
        ::setenv("XDG_CONFIG_HOME", made.c_str(), 1);
        std::filesystem::create_directories(made + "/qp44");
        return zunusb::Settings::Path();
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (std::FILE *f = std::fopen(StorePath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    zunusb::Settings settings = zunusb::Settings::Load();
    std::string index = settings.Get("", "ZUN Index").value_or("1");
    settings.Set("", "ZUN Index", index + "1");
    settings.Set("USB_VID_1F2B_PID_0044_5A00C0FFEE1234567", "Name", "ZUN1");
    std::string why;
    if (!settings.Save(why))
        std::abort();
    // What was written reads back the same.
    zunusb::Settings again = zunusb::Settings::Load();
    if (again.Get("USB_VID_1F2B_PID_0044_5A00C0FFEE1234567", "Name") != std::optional<std::string>("ZUN1"))
        std::abort();
    return 0;
}
