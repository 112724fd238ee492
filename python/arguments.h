// The Python arguments as the family's texts, read by vantrel-acq's own
// parsers (cli/values.h, cli/wave_arguments.h), so that the module takes
// and refuses exactly what the command line does, with its messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/sample.h"

namespace vantrel::python {

// The shortest text that reads back as the same double, in fixed notation.
std::string NumberText(double value);

// 0..7, "EA0".."EA7": the inputs in their order, each once.
std::vector<std::uint8_t> InputsOf(const std::vector<std::string>& names, const char* what);
// An input given by its number, as its name ("EA3").
std::string InputNameOf(long long channel);
// 1, 2, "SA1", "SA2".
int OutputOf(const std::string& name, const char* what);
std::string OutputNameOf(long long output);
// Volts within −10 V..+9.995 V, as the nearest code; or a code 0x000..0xFFF.
std::uint16_t CodeOfVolts(double volts, const char* what);
std::uint16_t CodeOf(long long code, const char* what);
// A full scale in volts (10, 5, 2.5, 1.25, 1) as its range index.
std::uint8_t RangeOf(double fullScale, const char* what);
// Seconds, 0 allowed or not.
std::chrono::nanoseconds DurationOf(double seconds, const char* what, bool zeroAllowed);
// A whole number of at least 1.
std::uint64_t CountOf(long long count, const char* what);

}  // namespace vantrel::python
