// NumberFromText on arbitrary bytes: it returns or throws EConvertError,
// nothing else. The first byte picks the decimal separator: the comma when
// it is odd (the seeds use "c"), the full stop when it is even (".").
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "actions/number_text.h"
#include "card/failures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        (void)vantrel::NumberFromText(text, separator);
    } catch (const vantrel::EConvertError&) {
    }
    return 0;
}
