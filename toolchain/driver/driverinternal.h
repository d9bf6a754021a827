// What the driver's own files share beyond driver.h.
#pragma once

#include "support/base/inputfiles.h"
#include "toolchain/driver/driver.h"

// Put the option table and the translation records back to their start contents.
void resetargd();
void resetoptionlinks();

// The handler of the options that are recorded for translation: sets the flag the data word points
// to, if any, and adds (name, value) to the recorded options.
int recordoption(OptionText name, OptionText value, OptionData data);

// Set when the table's no-arguments row ran (neither QP44CCARG nor the command line held a word).
extern bool usageforemptycommandline;

// Installs the SIGINT handler that stops a running tool and the driver.
void installinterrupthandler();
// Stops the driver when the -o output or the -depend file is the same file as one of the inputs
// (sources, objects, libraries, -T scripts, the configuration scripts it ran, response files),
// which writing it would lose before it is read.
void refuseoutputoverinput();
// The scripts the driver has run: its configuration file and the -T scripts.
const InputFiles &driverscriptsread();
// Puts the build's state back to its start (for the tests).
void resetpipeline();

// The program name in the driver's messages.
inline constexpr const char *kDriverName = "qp44cc";
