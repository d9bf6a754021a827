// The lines the windowed front end reads from the engine's output: space, program and task lines and
// source locations. Task names and stop descriptions come from target memory, so every line is
// outside input. The engine behind the request channel knows none of the commands the parsers run,
// so every request they make fails.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/engine/debugger.h"
#include "debugger/gui/guilocation.h"
#include "debugger/gui/guivalues.h"
#include "support/base/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static SilentDebugger *frontEnd = [] {
        GwSetDebugSink([](std::string_view) {});
        return new SilentDebugger;
    }();
    (void)frontEnd;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        lines.push_back(line);
        GuardedRegion([&] {
            GuiSpace space;
            space.Parse(line);
            space.GetLabel(1);
            space.FormatLine();
            GuiProgram program;
            program.Parse(line);
            program.GetLabel();
            GuiTask task;
            task.Parse(line, 1);
            task.FormatLine();
            GuiLocation location;
            location.Parse(line, 1);
            location.GetLabel();
        });
    }
    // The same lines as one task list, whose tasks share a block.
    GuardedRegion([&] {
        auto list = TaskListFromLines(lines, -1, 1);
        for (GwListIterator it(*list); GwObject *object = it.Next();)
            static_cast<GuiTask *>(object)->FormatLine();
    });
    return 0;
}
