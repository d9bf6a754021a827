// Dates with the file system's full precision.
#pragma once

#include <compare>
#include <cstdint>

namespace kit {

struct Date {
    int64_t seconds = 0;     // since the epoch
    int32_t nanoseconds = 0; // 0 to 999,999,999

    static Date Now();
    friend auto operator<=>(const Date &, const Date &) = default;
};

} // namespace kit
