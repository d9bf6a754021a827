/*
 * Stores an error code and its text, replacing both on every call.
 */
#include "targetmodules/monitor/linkerror.h"

#include <cstring>

void LinkError::SetError(int code, const char *text) {
    code_ = code;
    text_[0] = '\0';
    if (text) {
        std::strncpy(text_, text, kTextSize - 1);
        text_[kTextSize - 1] = '\0';
    }
}
