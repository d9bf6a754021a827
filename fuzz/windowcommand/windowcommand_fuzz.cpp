// `window` command lines as session and defaults files hold them: each input line is run as a
// `window` command with every window kind served by its stand-in, and no window system. The files
// it would write go to a scratch home directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "debugger/engine/debugger.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/windowcommand.h"
#include "support/base/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static SilentDebugger *frontEnd = [] {
        std::filesystem::path home = std::filesystem::temp_directory_path() / ("windowcommand-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        std::filesystem::current_path(home);
        GwSetDebugSink([](std::string_view) {});
        auto *made = new SilentDebugger;
        InstallWindowCommand();
        StartManagers();
        cmdManager.defaultsIncluded = 1;
        return made;
    }();
    (void)frontEnd;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        // Only the window command: nothing else of the language's reach (no `sys`, no `include`),
        // and no session saving, which writes where the line says.
        if (line.rfind("window", 0) != 0 || line.find_first_of("[;$") != std::string::npos ||
            line.find("-saveses") != std::string::npos)
            continue;
        CommandOutput output;
        GuardedRegion([&] { theDebugger->ExecuteCapture(line + "\n", output); });
    }
    return 0;
}
