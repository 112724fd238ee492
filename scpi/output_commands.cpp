// SOURce1 and SOURce2 (SA1, SA2): volts and 12-bit codes, and the reset of
// both outputs.
#include <cmath>

#include "acquisition/sample.h"
#include "scpi/session.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

// Up to the top code's own volts, 9.9951171875: what VOLTage? answers after
// MAXimum can be sent back.
const double topCodeVolts = OutputCodeVolts(topCode);
const NumericLimits voltLimits{outputLowestVolts, topCodeVolts, 0.0};
constexpr NumericLimits codeLimits{0, topCode, outputZeroCode};
// A waveform's amplitude: what fits between the outputs' ends.
constexpr NumericLimits amplitudeLimits{0.0, 20.0, 0.0};
// SCPI's "not a number": what an output this server never set answers.
constexpr const char* notANumber = "9.91E37";

}  // namespace

void Session::addOutputCommands() {
    const std::string volts = "SOURce#2:VOLTage[:LEVel][:IMMediate][:AMPLitude]";
    tree_.add(volts, false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const int n = call.suffixes[0];
        if (function_[n - 1] != dcFunction) {
            // A waveform's amplitude, in the unit chosen; kept as the peak.
            const double value = NumericValue(call.parameters[0], Unit::volt, amplitudeLimits);
            if (!(value >= 0.0 && value <= amplitudeLimits.maximum))
                throw ScpiError(code::dataOutOfRange, "0 V to 20 V");
            changeWave(n, [&](Waveform& w) { w.amplitude = peakToPeak_[n - 1] ? value / 2.0 : value; });
            return std::nullopt;
        }
        const double value = NumericValue(call.parameters[0], Unit::volt, voltLimits);
        if (!(value >= outputLowestVolts && value <= topCodeVolts))
            throw ScpiError(code::dataOutOfRange, "-10 V to 9.9951171875 V");
        outputs_.send(call.suffixes[0], CalibratedCode(calibration().get(), call.suffixes[0], value), this);
        return std::nullopt;
    });
    tree_.add(volts, true, [this](const Call& call) -> std::optional<std::string> {
        const int n = call.suffixes[0];
        if (function_[n - 1] != dcFunction) {
            if (const std::optional<double> limit = QueriedLimit(call, amplitudeLimits)) return NumberText(*limit);
            const double peak = wave_.settings(n).amplitude;
            return NumberText(peakToPeak_[n - 1] ? 2.0 * peak : peak);
        }
        if (const std::optional<double> limit = QueriedLimit(call, voltLimits)) return NumberText(*limit);
        const std::optional<std::uint16_t> code = outputs_.code(call.suffixes[0]);
        return code ? NumberText(CalibratedOutputVolts(calibration().get(), call.suffixes[0], *code)) : notANumber;
    });
    tree_.add("SOURce#2:VOLTage:CODE", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const double value = NumericValue(call.parameters[0], Unit::none, codeLimits);
        if (!(value >= 0 && value <= topCode)) throw ScpiError(code::dataOutOfRange, "codes 0 to 4095");
        if (value != std::floor(value)) throw ScpiError(code::dataOutOfRange, "a whole code");
        outputs_.send(call.suffixes[0], static_cast<std::uint16_t>(value), this);
        return std::nullopt;
    });
    tree_.add("SOURce#2:VOLTage:CODE", true, [this](const Call& call) -> std::optional<std::string> {
        if (const std::optional<double> limit = QueriedLimit(call, codeLimits)) return NumberText(*limit);
        const std::optional<std::uint16_t> code = outputs_.code(call.suffixes[0]);
        return code ? std::to_string(*code) : notANumber;
    });
    tree_.add("OUTPut:RESet", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        // Refused, and nothing reset, while another client holds an output.
        outputs_.reset(this);
        return std::nullopt;
    });
}

}  // namespace vantrel::scpi
