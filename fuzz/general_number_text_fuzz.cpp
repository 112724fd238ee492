// GeneralNumberText on arbitrary doubles: the text has at most 15
// significant digits, reads back with NumberFromText, and the double read
// back gives the same text again. The first byte picks the separator.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actions/number_text.h"

namespace {

int SignificantDigits(const std::string& text) {
    int digits = 0;
    bool leading = true;
    for (const char c : text) {
        if (c == 'E') break;
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++digits;
    }
    return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + sizeof(double)) return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    double x;
    std::memcpy(&x, data + 1, sizeof x);
    if (!std::isfinite(x)) return 0;

    const std::string text = vantrel::GeneralNumberText(x, separator);
    if (SignificantDigits(text) > 15) std::abort();
    const long double back = vantrel::NumberFromText(text, separator);  // must not throw
    // The 15-digit text of the very largest doubles lies beyond DBL_MAX.
    if (std::fabs(back) > DBL_MAX) return 0;
    if (vantrel::GeneralNumberText(static_cast<double>(back), separator) != text) std::abort();
    return 0;
}
