/*
 * Counts the open guarded regions and starts a C++ throw for a failure. A frame is nothing but a
 * step of depth, which runs from -1 to kMaxExceptionFrames - 1.
 */
#include "support/base/exceptions.h"

#include "support/base/fatal.h"

namespace {
int depth = -1;
int currentCode = 0;
} // namespace

int EnterModule() {
    if (depth >= kMaxExceptionFrames - 1)
        FatalError("Exception Depth exceeded\n");
    return ++depth;
}

int SetExceptionCode(int code) {
    currentCode = code;
    return code;
}

void ThrowException(int code) {
    if (code == 0)
        FatalError("ThrowException called with code 0\n");
    if (depth < 0)
        FatalError("No exception handler installed\n");
    // The frame is popped before the throw, so the catcher must not call ExitModule for it.
    --depth;
    throw ExceptionUnwind{code};
}

int ExitModule() {
    if (--depth < -1)
        FatalError("Too many ExitModules()\n");
    return depth;
}

int LastExceptionCode() { return currentCode; }

int ExceptionDepth() { return depth; }
