/*
 * Splits a clock time into whole UTC seconds and a nanosecond remainder, formats the seconds
 * through the C library and appends the remainder's leading digits.
 */
#include "acquisition/utc_time.h"

#include <cstdio>
#include <ctime>

namespace vantrel {

std::string UtcText(WallTime time, int decimals) {
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(time.time_since_epoch()).count();
    long long seconds = ns / 1'000'000'000;
    long long fraction = ns % 1'000'000'000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -0.25 s
    // gives 0 and -250000000, turned here into -1 and 750000000.
    if (fraction < 0) {
        fraction += 1'000'000'000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char text[64];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    if (decimals > 0) {
        decimals = decimals > 9 ? 9 : decimals;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%09lld", fraction);
        text[length++] = '.';
        for (int i = 0; i < decimals; ++i) text[length++] = digits[i];
    }
    text[length++] = 'Z';
    return std::string(text, length);
}

}  // namespace vantrel
