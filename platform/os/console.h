// The console: the terminal mode of standard input and a read that another thread can stop.
//
// The console editor reads keys one by one: the terminal's line input and echo are switched off
// (ICANON and ECHO only; signals, output processing and CR-to-NL stay as they were). The saved mode
// comes back when the console is restored, and also when the process is ended by SIGINT, SIGTERM or
// SIGHUP (the mode is restored, then the signal is raised again with its default action).
#pragma once

#include <cstddef>

#include "platform/os/event.h"

// Saves the terminal mode of the descriptor and switches it to key-by-key input without echo.
// False when the descriptor is not a terminal (nothing changes then). One console mode can be set
// at a time in a process.
bool SetConsoleRawMode(int fd);
// Restores the mode saved by SetConsoleRawMode; nothing when none is set.
void RestoreConsoleMode();
// True while a raw mode set by SetConsoleRawMode is in force.
bool ConsoleRawModeSet();

// Called first thing by a program that reads its standard input: when descriptor 0 is closed, it is
// taken by /dev/null so that no descriptor opened later is mistaken for standard input, and
// StandardInputClosed() tells from then on that standard input cannot be read.
void GuardStandardInput();
bool StandardInputClosed();

// ReadOrStop results besides a byte count above 0.
inline constexpr long kConsoleEnd = 0;       // end of input (or a hang-up)
inline constexpr long kConsoleFailed = -1;   // the read failed (errno tells why)
inline constexpr long kConsoleStopped = -2;  // the stop event was signalled

// Waits until the descriptor is readable or the stop event is signalled, and reads what is there
// (at most size bytes). A blocked read cannot be cancelled; this wait can.
long ReadOrStop(int fd, void *buffer, std::size_t size, Event &stop);
