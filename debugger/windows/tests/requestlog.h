// The log of every text the windows submit while it lives (the command manager's recording seam).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "debugger/gui/cmdmanager.h"

struct RequestLog {
    RequestLog() {
        SetRequestRecorder([this](std::string_view text) { texts.emplace_back(text); });
    }
    ~RequestLog() { SetRequestRecorder(nullptr); }
    RequestLog(const RequestLog &) = delete;
    RequestLog &operator=(const RequestLog &) = delete;
    std::vector<std::string> texts;
};
