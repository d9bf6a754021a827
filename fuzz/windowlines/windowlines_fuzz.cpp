// The lines the windows read from the engine's output: `events` listing and detail lines, `where`
// frame lines, the lines of a `print`, the segment and section lines of `space` and `program` (the
// symbol map window) and the location numbers of `trace -p` (the trace generation window). They
// carry names from debug files and values from target memory, so every line is outside input. The
// engine behind the request channel knows none of the commands the readers run, so every request
// they make fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/engine/debugger.h"
#include "debugger/windows/backtrace.h"
#include "debugger/windows/guievent.h"
#include "debugger/windows/symbolmapwindow.h"
#include "debugger/windows/tracegenwindow.h"
#include "debugger/windows/variableitem.h"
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
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
    }
    GuardedRegion([&] {
        GuiEvent event(0);
        for (const std::string &line : lines) {
            event.Parse(line);
            event.SetConditionKind();
            event.ReadDetail(line);
            event.AppendOptions();
            GuiLocation location;
            GuiProgram program;
            int frame = -1;
            GuardedRegion([&] { ParseBacktraceLine(0, line, location, program, &frame); });
            ParseLocationNumber(line.c_str());
            VariableItem item;
            item.SetValue(line);
            if (!line.empty() && line[0] == '[') {
                item.format = line.size() % 2 ? kVarAscii : kVarDecimal;
                item.ExpandOneLine(line);
            }
        }
        ParseSegmentLines(lines);
        ParseSectionLines(lines);
        VariableItem aggregate;
        aggregate.rtosView = lines.size() % 3 == 0;
        aggregate.type = lines.size() % 2 ? kVarArray : kVarStructure;
        aggregate.ExpandLines(lines);
    });
    return 0;
}
