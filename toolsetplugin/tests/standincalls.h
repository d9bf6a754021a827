// The calls the recording stand-in of the outside tools logged (tests/tools/toolstandin).
#pragma once

#include "platform/kit/file.h"
#include "platform/kit/path.h"

#include <string>
#include <vector>

namespace pwbtest {

// The argument vectors the stand-ins were started with, in order.
inline std::vector<std::vector<std::string>> StandInCalls(const kit::Path &log) {
    std::vector<std::vector<std::string>> calls;
    const std::string text = kit::Path(log).Exists() ? kit::ReadWholeFile(log) : std::string();
    size_t p = 0;
    while (p < text.size()) {
        size_t end = text.find('\n', p);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> words;
        for (size_t w = p; w < end;) {
            size_t nul = text.find('\0', w);
            if (nul == std::string::npos || nul > end)
                nul = end;
            words.push_back(text.substr(w, nul - w));
            w = nul + 1;
        }
        if (words.size() > 2) // the parent's and its own process id first
            calls.emplace_back(words.begin() + 2, words.end());
        p = end + 1;
    }
    return calls;
}

} // namespace pwbtest
