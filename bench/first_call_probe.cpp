// The first conversions of a process, timed from inside it: one coefficient
// text read and one result formatted, as the first click on "Lecture" does.
// Prints the time in nanoseconds; first_call_bench starts it afresh for each
// measurement.
#include <chrono>
#include <cstdio>
#include <string>

#include "actions/number_text.h"

int main() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const long double a = vantrel::NumberFromText("0.00488", '.');
    const std::string x = vantrel::GeneralNumberText(static_cast<double>(a * 2047 - 10), '.');
    const Clock::time_point end = Clock::now();
    if (x != "-0.01064") {
        std::fprintf(stderr, "first_call_probe: unexpected text %s\n", x.c_str());
        return 1;
    }
    std::printf("%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
    return 0;
}
