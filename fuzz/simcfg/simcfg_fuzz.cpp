// The simulator's configuration scripts: the input runs as a configuration file does, with the
// simulator's commands (memory, processor, addressof, sizeof, startstate, ...), after the simulator
// registered them (in a private folder that holds an empty qp44sim.cfg, without the start-up files).
// The builtins that reach the machine are then taken out (fuzz/safecl.h). The statements are read,
// not turned into memory: a legitimate map may ask for gigabytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/safecl.h"
#include "simulator/simulator.h"

namespace {

std::string folder;

void Setup() {
    char pattern[] = "/tmp/qp44-simcfg-fuzz.XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        std::abort();
    folder = pattern;
    if (std::FILE *f = std::fopen("qp44sim.cfg", "w"))
        std::fclose(f);
    setenv("RSIM_LNOSTD", "1", 1);
}

int NoOutput(const char *) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    std::FILE *sink = std::fopen("/dev/null", "w");
    {
        Simulator sim;
        sim.errorStream = sink;
        sim.traceStream = sink;
        sim.exitFunction = [](int status) { throw SimulatorExit{status}; };
        // As the debugger's child, a fatal error is reported and the statement goes on: nothing
        // unwinds through the interpreter's frames (stand-alone, the program would end there).
        sim.startedByDebugger = true;
        try {
            sim.ReadSettings();
            // Registers the simulator's commands, then includes qp44sim.cfg (which fails once
            // include is gone: the commands stay registered).
            sim.RunConfigurationScripts();
        } catch (const SimulatorExit &) {
        }
        clinit(NoOutput, nullptr, nullptr);
        fuzzcl::Confine();
        fuzzcl::StartInput(2000);
        try {
            sim.ExecuteConfigText(text + "\n", 2); // as an included file
        } catch (const SimulatorExit &) {
        }
    }
    std::fclose(sink);
    fuzzcl::Forget();
    return 0;
}
