// The configuration scripts: the order in which they run, and how a failing line is reported.
#include "simulator/simulator.h"

#include <cstdarg>

void Simulator::RunConfigurationScripts() { ReadDebugUnitSettings(); }

void Simulator::ExecuteConfigText(const std::string &, int) {}

void Simulator::ConfigError(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    SimFatal("%s : %s", "Parsing indirect file", message);
}

void Simulator::ReadDebugUnitSettings() {}
