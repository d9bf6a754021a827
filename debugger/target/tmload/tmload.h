// The debugger's target-module loader: from a connect text to the module object of a JTAG
// interface unit.
//
// A connect text holds a kind word, a device name and the connection parameters (everything behind
// the device name, its leading blank included). The kind word, after the aliases below, names the
// module library "tm_<kind>.so" and its factory "CreateTM_<kind>". A module library stays loaded
// until the process ends.
#pragma once

#include "targetmodules/interface/tapmonitor.h"

#include <cstddef>

// The module kind of a kind word: tcp is zop_k910, ppi zop_ppi, zeb and zun_soc zeb_soc, zun_ppi
// zeb_ppi; any other word is itself the kind.
const char *ModuleKindOf(const char *kindWord);

// Splits the text into the three caller buffers of size characters each (kind receives the module
// kind) and makes the module object. Null for a text of 256 characters or more (with no message),
// and after any failure of CallCreateTM.
TapMonitor *CreateTargetModule(const char *text, DcuMessageSink *sink, char *kind, char *name,
                               char *parameters, std::size_t size);

// The factory of a module kind, or null after printing why on standard error: "cannot open
// tm_<kind>.so" (also for a kind that is not a plain name), "cannot  find CreateTM function in
// tm_<kind>.so". With HKDebug set, the system's reason follows on an "Info> " line.
CreateTMFunction LoadTargetModule(const char *kind);

// Calls the factory with (0, sink, debug flag, 1, 1); a null result prints "tm == NULL".
TapMonitor *CallCreateTM(const char *kind, DcuMessageSink *sink, int debugFlag);
