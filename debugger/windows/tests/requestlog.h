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
    // Whether the command was submitted, with or without a line end.
    bool Sent(const std::string &command) const {
        for (const std::string &text : texts)
            if (text == command || text == command + "\n")
                return true;
        return false;
    }
    // How many texts submitted begin with the start.
    int Count(const std::string &start) const {
        int n = 0;
        for (const std::string &text : texts)
            n += text.rfind(start, 0) == 0;
        return n;
    }
    std::vector<std::string> texts;
};
