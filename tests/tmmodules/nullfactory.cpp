// tm_nullfactory: a factory that makes nothing.
#include "targetmodules/interface/tapmonitor.h"

extern "C" __attribute__((visibility("default"))) TapMonitor *
CreateTM_nullfactory(std::intptr_t, DcuMessageSink *, std::intptr_t, std::intptr_t, std::intptr_t) {
    return nullptr;
}
