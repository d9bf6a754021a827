// The exception codes of the windowed front end. They travel through the exception frames of
// support/base/exceptions.h like every other failure of the debugger.
#pragma once

enum : int {
    kGuiNoEngineData = 42,            // the engine could not describe a space, program or task
    kGuiSessionWriteFailed = 303,     // the lines of a window could not be written
    kGuiUnknownSpace = 666,           // a request named an address space the engine does not know
    kGuiNotConnected = 667,           // a request needs a connection or a processor that is not there
    kGuiSpaceVanished = 668,          // a window's address space is gone
    kGuiFileFailed = 611533,          // a session or defaults file could not be opened, written or closed
};
