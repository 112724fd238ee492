/*
 * Rewrites values from Python as command-line text and lets the cli parsers judge them; a negative
 * code is the one case refused here. Doubles go through NumberText, whole numbers through
 * to_string or a hexadecimal format, and volts and durations get their unit.
 */
#include "python/arguments.h"

#include <charconv>
#include <cstdio>

#include "cli/values.h"

namespace vantrel::python {

std::string NumberText(double value) {
    // Tiny values give the longest texts: 5e-324 takes 326 characters in fixed notation, so 512
    // leaves room.
    char text[512];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc{}) return "nan";
    return std::string(text, end);
}

std::string InputNameOf(long long channel) { return "EA" + std::to_string(channel); }

std::string OutputNameOf(long long output) { return "SA" + std::to_string(output); }

std::vector<std::uint8_t> InputsOf(const std::vector<std::string>& names, const char* what) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
    return cli::ParseInputs(what, list);
}

int OutputOf(const std::string& name, const char* what) { return cli::ParseOutput(what, name); }

std::uint16_t CodeOfVolts(double volts, const char* what) {
    return cli::ParseOutputValue(what, NumberText(volts) + "V");
}

std::uint16_t CodeOf(long long code, const char* what) {
    char text[32];
    // 2047 becomes "0x7FF"; -5 becomes "-0x005", a text made just for the refusal below.
    std::snprintf(text, sizeof text, code < 0 ? "-0x%03llX" : "0x%03llX",
                  static_cast<unsigned long long>(code < 0 ? -code : code));
    if (code < 0) throw cli::EBadArgument(std::string(what) + " : « " + text + " » hors de 0x000 à 0xFFF");
    return cli::ParseOutputValue(what, text);
}

std::uint8_t RangeOf(double fullScale, const char* what) { return cli::ParseRange(what, NumberText(fullScale)); }

std::chrono::nanoseconds DurationOf(double seconds, const char* what, bool zeroAllowed) {
    // Zero, -0.0 included, goes as a bare "0", while 0.5 goes as "0.5s".
    return cli::ParseDuration(what, seconds == 0.0 ? "0" : NumberText(seconds) + "s", zeroAllowed);
}

std::uint64_t CountOf(long long count, const char* what) { return cli::ParseCount(what, std::to_string(count)); }

}  // namespace vantrel::python
