// The SOURce subsystem of a function generator on SA1 and SA2: FUNCtion,
// FREQuency, VOLTage (the amplitude, in VPP or VPK) and its OFFSet, PHASe,
// the square's duty cycle, the ramp's symmetry, a user table (DATA:ARBitrary,
// volts in ASCII), and OUTPut ON|OFF to start and stop. With FUNCtion DC
// (the default), VOLTage is the level, sent at once.
#include <cmath>
#include <iterator>

#include "acquisition/sample.h"
#include "card/output_reservation.h"
#include "scpi/session.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

struct Shape {
    const char* keyword;
    const char* answer;
    WaveShape shape;
};
// The order matters: function_ holds positions in this table, and rampFunction must be the
// position of RAMP, counted from 0. TRIangle and USER have entries of their own, untouched by the
// symmetry.
constexpr Shape shapes[] = {
    {"SINusoid", "SIN", WaveShape::sine}, {"SQUare", "SQU", WaveShape::square},
    {"TRIangle", "TRI", WaveShape::triangle}, {"RAMP", "RAMP", WaveShape::rampUp},
    {"DC", "DC", WaveShape::dc},          {"USER", "USER", WaveShape::user},
};
// 1 ms updates: below 500 Hz, more than two updates a period.
const NumericLimits frequencyLimits{1e-3, HighestFrequency(WaveGenerator::updateInterval), 1.0};
// Also used for each value of a user table, so there DEF means 0 V.
const NumericLimits offsetLimits{outputLowestVolts, outputHighestVolts, 0.0};
const NumericLimits phaseLimits{-360.0, 360.0, 0.0};
const NumericLimits dutyLimits{0.1, 99.9, 50.0};
const NumericLimits symmetryLimits{0.0, 100.0, 100.0};

constexpr std::size_t rampFunction = 3;

// The shape of function i of the table: RAMP by its symmetry.
WaveShape ShapeOf(std::size_t i, double symmetry) {
    if (i != rampFunction) return shapes[i].shape;
    // Comparing doubles exactly works because the symmetry command lets only 0, 50 and 100
    // through; what is neither end is the triangle.
    return symmetry == 100.0 ? WaveShape::rampUp : (symmetry == 0.0 ? WaveShape::rampDown : WaveShape::triangle);
}

double InRange(const Call& call, Unit unit, const NumericLimits& limits, const char* range) {
    ExpectParameters(call, 1, 1);
    const double value = NumericValue(call.parameters[0], unit, limits);
    // The test is negated so that a NaN, which fails both comparisons, is refused as well.
    if (!(value >= limits.minimum && value <= limits.maximum)) throw ScpiError(code::dataOutOfRange, range);
    return value;
}

}  // namespace

// A waveform setting changed: a running generation takes it, unless it
// cannot be sent (-222, the old setting kept).
void Session::changeWave(int output, const std::function<void(Waveform&)>& change) {
    // A reference into the generator's own settings, so the change is made in place and the copy
    // below is what allows it to be undone.
    Waveform& settings = wave_.settings(output);
    const Waveform before = settings;
    change(settings);
    try {
        // For an output that is off this returns without a check, so the setting is simply stored
        // and the whole waveform is checked when the output is switched on. For one that is on,
        // the check comes before the running generation is stopped.
        wave_.settingsChanged(output);
    } catch (const EWaveform& refused) {
        settings = before;
        throw ScpiError(code::dataOutOfRange, refused.what());
    }
}

// A waveform switched on holds its output for this client: another
// client's OUTPut ON, send or reset of it is refused (-221, naming this
// client) until OUTPut OFF, *RST or this client's end.
void Session::switchWave(int output, bool on) {
    // Claimed before the generator is touched, and not at all when switching off. The handlers
    // below give the claim back only if this call obtained it, so a failed second ON does not drop
    // a claim that was there before.
    const bool claimed = on && outputs_.claim(output, this, identity_.client);
    try {
        wave_.switchOutput(output, on);
    } catch (const EWaveform& refused) {
        if (claimed) outputs_.release(output, this);
        throw ScpiError(code::settingsConflict, refused.what());
    } catch (const EOutputReserved& refused) {
        if (claimed) outputs_.release(output, this);
        throw ReservedError(refused);
    } catch (...) {
        if (claimed) outputs_.release(output, this);
        throw;
    }
    // Released only after the generator has let go of the output. If switching off throws, this
    // line is not reached and the claim stays.
    if (!on) outputs_.release(output, this);
}

// The suffix in call.suffixes[0] is the output's number, counted from 1. changeWave, switchWave
// and settings take it as it is, while the arrays function_, rampSymmetry_ and peakToPeak_ need
// one less.
void Session::addWaveCommands() {
    tree_.add("SOURce#2:FUNCtion[:SHAPe]", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const Parameter& p = call.parameters[0];
        const int n = call.suffixes[0];
        for (std::size_t i = 0; i < std::size(shapes); ++i) {
            if (p.kind == Parameter::Kind::character && MatchesKeyword(p.text, shapes[i].keyword)) {
                // The symmetry kept for this output takes part, so RAMP after a symmetry of 0
                // starts as a falling ramp.
                changeWave(n, [&](Waveform& w) { w.shape = ShapeOf(i, rampSymmetry_[n - 1]); });
                // Stored after changeWave, so a refused shape leaves the old function as the one a
                // query reports.
                function_[n - 1] = i;
                return std::nullopt;
            }
        }
        throw ScpiError(code::illegalParameterValue, "SIN, SQU, TRI, RAMP, DC or USER");
    });
    tree_.add("SOURce#2:FUNCtion[:SHAPe]", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        // Answered from function_, not from the waveform's shape, because RAMP at a symmetry of 50
        // has the triangle's shape and must still answer RAMP.
        return std::string(shapes[function_[call.suffixes[0] - 1]].answer);
    });
    tree_.add("SOURce#2:FREQuency[:CW]", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const double f = NumericValue(call.parameters[0], Unit::hertz, frequencyLimits);
        // Only the lower end is tested here; the check against the update interval follows in
        // CheckFrequency.
        if (!(f >= frequencyLimits.minimum)) throw ScpiError(code::dataOutOfRange, "1 mHz at least");
        try {
            // Called here as well because changeWave checks nothing while the output is off; this
            // way an unusable frequency is refused at once in both cases.
            CheckFrequency(f, WaveGenerator::updateInterval);
        } catch (const EWaveform& refused) {
            throw ScpiError(code::dataOutOfRange, refused.what());
        }
        changeWave(call.suffixes[0], [&](Waveform& w) { w.frequency = f; });
        return std::nullopt;
    });
    tree_.add("SOURce#2:FREQuency[:CW]", true, [this](const Call& call) -> std::optional<std::string> {
        if (const auto limit = QueriedLimit(call, frequencyLimits)) return NumberText(*limit);
        return NumberText(wave_.settings(call.suffixes[0]).frequency);
    });
    tree_.add("SOURce#2:VOLTage:OFFSet", false, [this](const Call& call) -> std::optional<std::string> {
        const double v = InRange(call, Unit::volt, offsetLimits, "-10 V to 9.995 V");
        changeWave(call.suffixes[0], [&](Waveform& w) { w.offset = v; });
        return std::nullopt;
    });
    tree_.add("SOURce#2:VOLTage:OFFSet", true, [this](const Call& call) -> std::optional<std::string> {
        if (const auto limit = QueriedLimit(call, offsetLimits)) return NumberText(*limit);
        return NumberText(wave_.settings(call.suffixes[0]).offset);
    });
    tree_.add("SOURce#2:VOLTage:UNIT", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const Parameter& p = call.parameters[0];
        if (p.kind == Parameter::Kind::character && MatchesKeyword(p.text, "VPP")) {
            // Only the unit is remembered; the waveform is not changed and a running generation is
            // not restarted.
            peakToPeak_[call.suffixes[0] - 1] = true;
        } else if (p.kind == Parameter::Kind::character && MatchesKeyword(p.text, "VPK")) {
            peakToPeak_[call.suffixes[0] - 1] = false;
        } else {
            throw ScpiError(code::illegalParameterValue, "VPP or VPK");
        }
        return std::nullopt;
    });
    tree_.add("SOURce#2:VOLTage:UNIT", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return std::string(peakToPeak_[call.suffixes[0] - 1] ? "VPP" : "VPK");
    });
    tree_.add("SOURce#2:PHASe[:ADJust]", false, [this](const Call& call) -> std::optional<std::string> {
        const double degrees = InRange(call, Unit::degree, phaseLimits, "-360 to 360 degrees");
        changeWave(call.suffixes[0], [&](Waveform& w) { w.phase = degrees; });
        return std::nullopt;
    });
    tree_.add("SOURce#2:PHASe[:ADJust]", true, [this](const Call& call) -> std::optional<std::string> {
        if (const auto limit = QueriedLimit(call, phaseLimits)) return NumberText(*limit);
        return NumberText(wave_.settings(call.suffixes[0]).phase);
    });
    tree_.add("SOURce#2:FUNCtion:SQUare:DCYCle", false, [this](const Call& call) -> std::optional<std::string> {
        const double percent = InRange(call, Unit::percent, dutyLimits, "0.1 to 99.9 %");
        // Kept as a fraction, so 25 PCT is stored as 0.25; the query multiplies by 100 again.
        changeWave(call.suffixes[0], [&](Waveform& w) { w.dutyCycle = percent / 100.0; });
        return std::nullopt;
    });
    tree_.add("SOURce#2:FUNCtion:SQUare:DCYCle", true, [this](const Call& call) -> std::optional<std::string> {
        if (const auto limit = QueriedLimit(call, dutyLimits)) return NumberText(*limit);
        return NumberText(wave_.settings(call.suffixes[0]).dutyCycle * 100.0);
    });
    // 100: rising ramp; 0: falling; 50: triangle. Others are not offered.
    tree_.add("SOURce#2:FUNCtion:RAMP:SYMMetry", false, [this](const Call& call) -> std::optional<std::string> {
        const double percent = InRange(call, Unit::percent, symmetryLimits, "0, 50 or 100 %");
        // InRange has already limited the value to 0 to 100; this leaves only the three that
        // ShapeOf can tell apart.
        if (percent != 0.0 && percent != 50.0 && percent != 100.0)
            throw ScpiError(code::dataOutOfRange, "0, 50 or 100 %");
        const int n = call.suffixes[0];
        // With another function selected, ShapeOf returns that function's own shape, so the
        // waveform keeps it and the symmetry only waits for the next RAMP.
        changeWave(n, [&](Waveform& w) { w.shape = ShapeOf(function_[n - 1], percent); });
        // Stored last, so a refusal in changeWave keeps symmetry and shape in step.
        rampSymmetry_[n - 1] = percent;
        return std::nullopt;
    });
    tree_.add("SOURce#2:FUNCtion:RAMP:SYMMetry", true, [this](const Call& call) -> std::optional<std::string> {
        if (const auto limit = QueriedLimit(call, symmetryLimits)) return NumberText(*limit);
        return NumberText(rampSymmetry_[call.suffixes[0] - 1]);
    });
    tree_.add("SOURce#2:DATA:ARBitrary", false, [this](const Call& call) -> std::optional<std::string> {
        if (call.parameters.empty()) throw ScpiError(code::missingParameter, "volts");
        if (call.parameters.size() > userTableLimit) throw ScpiError(code::dataOutOfRange, "65536 values at most");
        // Filled completely before the settings are touched: one bad value among thousands throws
        // and the old table stays whole.
        UserTable table;
        for (const Parameter& p : call.parameters) {
            const double v = NumericValue(p, Unit::volt, offsetLimits);
            if (!(v >= outputLowestVolts && v <= outputHighestVolts))
                throw ScpiError(code::dataOutOfRange, "-10 V to 9.995 V");
            table.volts.push_back(v);
        }
        // Moving the table out is sound because changeWave calls the change exactly once.
        changeWave(call.suffixes[0], [&](Waveform& w) { w.table = std::move(table); });
        return std::nullopt;
    });
    tree_.add("SOURce#2:DATA:ARBitrary:POINts", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return std::to_string(wave_.settings(call.suffixes[0]).table.volts.size());
    });
    tree_.add("OUTPut#2[:STATe]", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        // The parameter is read first, so a bad one throws before a claim is made or the output
        // switched.
        switchWave(call.suffixes[0], BooleanValue(call.parameters[0]));
        return std::nullopt;
    });
    tree_.add("OUTPut#2[:STATe]", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return std::string(wave_.on(call.suffixes[0]) ? "1" : "0");
    });
}

}  // namespace vantrel::scpi
