// Exception frames: every failure travels as an integer code to the innermost guarded region.
//
// A guarded region pushes a frame; a failure (ThrowException) pops the innermost frame and unwinds
// to it; leaving the region normally pops it too. Codes in use: 1 (a fatal error of the error
// module: damaged files), 4097 (a debugger error outside a command), 4100 (a command-language
// error); other subsystems add their own. The stack is process-wide and only the main thread
// raises or catches.
#pragma once

#include <utility>

// Exception codes shared across the toolset.
enum : int {
    kErrorModuleException = 1,
    kDebuggerException = 4097,
    kCommandLanguageException = 4100,
};

// The number of frames a program may have open at once.
inline constexpr int kMaxExceptionFrames = 1024;

// The object a failure unwinds with. It deliberately does not derive from std::exception, so that
// generic handlers do not swallow a failure meant for an exception frame.
struct ExceptionUnwind {
    int code;
};

// Pushes a frame and returns its depth (0 for the outermost). Fatal when all frames are in use.
int EnterModule();
// Records a region's outcome (0 on entry, else the code it failed with) and returns it.
int SetExceptionCode(int code);
// Fails with a non-zero code: pops the innermost frame and unwinds to it. Fatal with no frame.
[[noreturn]] void ThrowException(int code);
// Pops the innermost frame on the normal path and returns the new depth.
int ExitModule();
// The code the last region ended with.
int LastExceptionCode();
// The depth of the innermost frame, -1 when none is open.
int ExceptionDepth();

// Runs a callable as a guarded region and returns 0, or the code it failed with. Any other C++
// exception leaving the region pops its frame and goes on.
template <class Region> int GuardedRegion(Region &&region) {
    EnterModule();
    SetExceptionCode(0);
    try {
        std::forward<Region>(region)();
    } catch (const ExceptionUnwind &failure) {
        return SetExceptionCode(failure.code); // ThrowException has already popped the frame
    } catch (...) {
        ExitModule();
        throw;
    }
    ExitModule();
    return 0;
}
