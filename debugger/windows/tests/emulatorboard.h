// The interface-unit emulator's JTAG board (the line board of the trace tests) as the windows' tests
// connect it when they run as unitemu's program: QP44_TRACE_UNIT names the unit's address and
// QP44_TRACE_UNIT_DIR the folder of its image, which the target module looks for beside the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "debugger/engine/textformat.h"

// The lines that define the board and connect it as target z of the next space, after the unit's
// image was copied into the folder; none when the test does not run under unitemu.
inline std::optional<std::string> EmulatorBoardScript(const std::filesystem::path &folder) {
    const char *address = std::getenv("QP44_TRACE_UNIT");
    const char *imageFolder = std::getenv("QP44_TRACE_UNIT_DIR");
    if (!address || !imageFolder)
        return std::nullopt;
    std::filesystem::copy_file(std::filesystem::path(imageFolder) / "tmzeb.rcu", folder / "tmzeb.rcu",
                               std::filesystem::copy_options::overwrite_existing);
    return "proc board {\n"
           "    CPUType[spaceid] = \"qp44c2\"\n"
           "    TrapHandlerType[spaceid] = \"c2th\"\n"
           "    memory code 0x80000000 0x100 RAM\n"
           "    memory ram 0x80001000 0x1000 RAM\n"
           "    memory debug 0x80020000 0x1000 DEBUG\n"
           "    memory unit 0x3000 0x1000 DEVICE\n"
           "}\n"
           "proc CacheControl { }\nproc interrupts { }\n" +
           FormatText("target z tap \"zeb %s\" board\nconnect z\n", address);
}
