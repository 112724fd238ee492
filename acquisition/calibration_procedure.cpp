/*
 * Fits a straight line in converter codes for each target, from two measured points, then tests it
 * at mid-scale before storing it. RunCalibration walks the targets in order with one Session,
 * whose line_ is the line being worked out and whose drove_ tells whether the outputs need
 * resetting. Within a target the order is fixed: measure both ends, fit, check the bounds, measure
 * the middle, report, store. A refusal anywhere is an exception thrown by Stop, which
 * RunCalibration lets through after the reset.
 */
#include "acquisition/calibration_procedure.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "actions/number_text.h"
#include "actions/quantity_text.h"
#include "card/converter.h"
#include "card/scale.h"

namespace vantrel {
namespace {

constexpr double outputVoltsPerCode = 20.0 / codeSteps;

std::string Number(double value, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Volts(double volts) { return GeneralNumberText(volts, '.') + " V"; }

std::string InputName(std::uint8_t channel) { return "EA" + std::to_string(channel); }

std::string RangeName(std::uint8_t range) { return "±" + GeneralNumberText(rangeFullScales[range], '.') + " V"; }

// The true count, not rounded, of volts on a range.
double TrueCount(double volts, std::uint8_t range) {
    // The lowest voltage maps to 0 and 0 V to half of codeSteps; 5 V on ±10 V gives (5 + 10) / 20,
    // three quarters of codeSteps.
    const double fs = rangeFullScales[range];
    return (volts + fs) / (2.0 * fs) * codeSteps;
}

struct Mean {
    double value = 0.0;
    double deviation = 0.0;
};

// readings must be at least 1, since it divides both sums.
Mean Average(std::uint8_t channel, std::uint8_t range, int readings) {
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < readings; ++i) {
        const double n = AcquireInput(channel, range);
        sum += n;
        squares += n * n;
    }
    const double mean = sum / readings;
    // The variance is the mean of the squares less the square of the mean. With equal readings,
    // rounding can make it slightly negative, and the root would then be a NaN that passes the
    // noise comparison; hence the floor at zero.
    return {mean, std::sqrt(std::max(0.0, squares / readings - mean * mean))};
}

[[noreturn]] void Stop(const std::string& why) { throw ECalibrationStopped("Étalonnage arrêté : " + why); }

class Session {
public:
    Session(CalibrationOperator& person, Calibration& calibration, const CalibrationLimits& limits)
        : person_(person), calibration_(calibration), limits_(limits) {}

    // The voltage at a point: the bench's, the typed one, or the one asked.
    double pointVolts(const std::string& question, double asked, double fullScale, std::optional<double> set) {
        const std::optional<std::string> answer = person_.ask(question);
        if (!answer) Stop("fin de l'entrée avant la réponse");
        std::string text = *answer;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        // An empty answer skips the distance check below, which applies to typed voltages only.
        if (text.empty()) return set ? *set : asked;
        const std::optional<double> typed = TypedVolts(text);
        if (!typed) Stop("« " + text + " » n'est pas une tension");
        // With a full scale of 10 V and a share of 0.05, the margin is 0.5 V: for 9 V asked, 8.97
        // is taken and 8.4 refused.
        if (std::abs(*typed - asked) > limits_.typedShare * fullScale)
            Stop("tension tapée " + Volts(*typed) + ", trop loin des " + Volts(asked) + " demandés (à " +
                 Volts(limits_.typedShare * fullScale) + " près au plus)");
        return *typed;
    }

    // The mean count at a point, refused when noisy or far from nominal.
    double pointCount(std::uint8_t channel, std::uint8_t range, double volts, const std::string& what) {
        const Mean mean = Average(channel, range, limits_.readings);
        // Noise is tested before the distance, so a scattered point is reported as noise and not
        // as a wrong voltage.
        if (mean.deviation > limits_.noiseCodes)
            Stop(what + " : trop de bruit, écart type de " + Number(mean.deviation, "%.2f") + " codes (" +
                 Number(limits_.noiseCodes, "%.1f") + " au plus) : vérifier la source et ses fils");
        // The nominal count comes from the voltage really applied, so typing 8.97 for 9 V does not
        // count as an error of the card.
        const double nominal = TrueCount(volts, range);
        if (std::abs(mean.value - nominal) > limits_.nominalCodes)
            Stop(what + " : lu " + Number(mean.value, "%.1f") + " codes au lieu d'environ " +
                 Number(nominal, "%.0f") + ", à plus de " + Number(limits_.nominalCodes, "%.0f") +
                 " codes du nominal : la tension n'est pas sur cette entrée, ou la carte est hors d'usage");
        return mean.value;
    }

    // On ±10 V the points are -9, 9 and 0 V. The first two define the line; the third takes no
    // part in the fit and so can test it.
    void input(std::uint8_t channel, std::uint8_t range) {
        const double fs = rangeFullScales[range];
        const std::string name = InputName(channel) + " " + RangeName(range);
        double n[3], t[3];
        const double asked[3] = {-0.9 * fs, 0.9 * fs, 0.0};
        for (int i = 0; i < 3; ++i) {
            const std::optional<double> set = person_.applyToInput(channel, asked[i]);
            // Recorded before the count is read, so that a refusal of this very point still resets
            // the outputs.
            drove_ = drove_ || set.has_value();
            const double volts = pointVolts("Appliquer environ " + Volts(asked[i]) + " à " + InputName(channel) +
                                                " (calibre " + RangeName(range) +
                                                "), puis Entrée, ou taper la tension mesurée : ",
                                            asked[i], fs, set);
            n[i] = pointCount(channel, range, volts, name + " à " + Volts(asked[i]));
            t[i] = TrueCount(volts, range);
            if (i == 1) {
                // The two points should lie about 0.9 of codeSteps apart. The floor of a quarter
                // also keeps the division below away from zero.
                if (std::abs(n[1] - n[0]) < codeSteps / 4.0) Stop(name + " : les deux points sont trop proches");
                // The line turns a count read into the true count. Counts 200 and 3800 for true
                // counts 204 and 3822 give a gain of 3618 / 3600 = 1.005 and an offset of 204 -
                // 201 = 3.
                line_ = CodeLine{(t[1] - t[0]) / (n[1] - n[0]), 0.0};
                line_.offset = t[0] - line_.gain * n[0];
                // Checked here, before the loop asks for the third voltage.
                believable(name);
            }
        }
        const double residual = line_.gain * n[2] + line_.offset - t[2];
        report(name, residual);
        // Reached only when report() accepts the residual. A later target's refusal does not take
        // this line back out.
        calibration_.inputs[channel][range] = line_;
    }

    // The volts now on an output, by the loopback or the meter.
    double outputVolts(int output, OutputMeasure how, double about) {
        // SA1 is read on EA0 and SA2 on EA1, hence output - 1; range 0 is the ±10 V one.
        if (how == OutputMeasure::loopback) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the output settles
            const auto channel = static_cast<std::uint8_t>(output - 1);
            const Mean mean = Average(channel, 0, limits_.readings);
            if (mean.deviation > limits_.noiseCodes)
                Stop("SA" + std::to_string(output) + " sur EA" + std::to_string(channel) +
                     " : trop de bruit, écart type de " + Number(mean.deviation, "%.2f") + " codes");
            // A range without calibration falls back on a default CodeLine, the case output()
            // warns about.
            const CodeLine line = calibration_.inputs[channel][0].value_or(CodeLine{});
            return (line.gain * mean.value + line.offset) * outputVoltsPerCode + outputLowestVolts;
        }
        const std::optional<double> read = person_.meterOnOutput(output);
        const std::optional<std::string> answer =
            person_.ask("Mesurer SA" + std::to_string(output) + " (environ " + Volts(about) +
                        ") au voltmètre, puis taper la tension lue (Entrée : celle du banc) : ");
        if (!answer) Stop("fin de l'entrée avant la réponse");
        std::string text = *answer;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text.empty()) {
            // Enter cannot stand for the expected voltage here: the output's real voltage is the
            // unknown, so a meter reading or a typed value is required.
            if (!read) Stop("SA" + std::to_string(output) + " : aucune tension tapée");
            return *read;
        }
        const std::optional<double> typed = TypedVolts(text);
        if (!typed) Stop("« " + text + " » n'est pas une tension");
        if (std::abs(*typed - about) > limits_.typedShare * 10.0)
            Stop("tension lue " + Volts(*typed) + ", trop loin des " + Volts(about) + " attendus");
        return *typed;
    }

    // Fits the line from the code sent to the code matching the voltage measured. A missing input
    // calibration only brings a warning, because the loopback can still be read nominally.
    void output(int output, OutputMeasure how) {
        const std::string name = "SA" + std::to_string(output);
        if (how == OutputMeasure::loopback && !calibration_.inputs[static_cast<std::size_t>(output - 1)][0])
            person_.say("Attention : EA" + std::to_string(output - 1) +
                        " ±10 V n'est pas étalonnée : la mesure de " + name + " est nominale.");
        // Set before the first send, so that a failure during it also leads to the reset.
        drove_ = true;
        const std::uint16_t codes[2] = {OutputCodeOfVolts(-9.0), OutputCodeOfVolts(9.0)};
        double u[2];
        for (int i = 0; i < 2; ++i) {
            SendOutput(output, codes[i]);
            // The voltage expected is that of the whole code sent, which can differ slightly from
            // ±9 V.
            const double volts = outputVolts(output, how, OutputCodeVolts(codes[i]));
            // Puts the voltage on the code scale, unrounded, so that fractions of a code count in
            // the fit.
            u[i] = (volts - outputLowestVolts) / outputVoltsPerCode;
            if (std::abs(u[i] - codes[i]) > limits_.nominalCodes)
                Stop(name + " : " + Volts(volts) + " mesurés au lieu d'environ " + Volts(OutputCodeVolts(codes[i])) +
                     ", à plus de " + Number(limits_.nominalCodes, "%.0f") +
                     " codes du nominal : la boucle SA1→EA0, SA2→EA1 est-elle câblée ?");
        }
        // The codes are promoted to int before the subtraction, so their difference cannot wrap as
        // 16-bit values would.
        line_ = CodeLine{(u[1] - u[0]) / (codes[1] - codes[0]), 0.0};
        line_.offset = u[0] - line_.gain * codes[0];
        believable(name);
        // The new line is tried in a calibration of its own; calibration_ keeps its previous line
        // for this output until the residual is accepted.
        Calibration trial;
        trial.outputs[static_cast<std::size_t>(output - 1)] = line_;
        SendOutput(output, CalibratedCode(&trial, output, 0.0));
        // The target is 0 V, so whatever is measured is the error; dividing by the volts per code
        // expresses it in codes.
        const double residual = outputVolts(output, how, 0.0) / outputVoltsPerCode;
        report(name, residual);
        calibration_.outputs[static_cast<std::size_t>(output - 1)] = line_;
    }

    bool droveOutputs() const { return drove_; }

private:
    // Refuses line_ when its gain or offset is out of bounds. The negated comparisons also refuse
    // a NaN, for which a plain "greater than" would be false.
    void believable(const std::string& name) {
        if (!(std::abs(line_.gain - 1.0) <= Calibration::gainBound) ||
            !(std::abs(line_.offset) <= Calibration::offsetBound))
            Stop(name + " : gain " + Number(line_.gain, "%.5f") + " et décalage " +
                 Number(line_.offset, "%.2f") + " codes hors des bornes d'une carte en état");
    }

    // Refuses before it announces, so the operator sees the figures only of a line that passed; a
    // NaN residual is refused too.
    void report(const std::string& name, double residual) {
        if (!(std::abs(residual) <= limits_.residualCodes))
            Stop(name + " : résidu à mi-échelle de " + Number(residual, "%+.2f") + " codes (" +
                 Number(limits_.residualCodes, "%.0f") + " au plus) : la réponse n'est pas droite");
        person_.say(name + " : gain " + Number(line_.gain, "%.5f") + ", décalage " +
                    Number(line_.offset, "%+.2f") + " codes, résidu à mi-échelle " + Number(residual, "%+.2f") +
                    " code");
    }

    CalibrationOperator& person_;
    Calibration& calibration_;
    // Held by reference: the limits must outlive the session, as they do inside RunCalibration.
    const CalibrationLimits& limits_;
    CodeLine line_;
    // Stays true once set, over the remaining targets.
    bool drove_ = false;
};

}  // namespace

// A decimal comma becomes a full stop before parsing, so "8,97" reads as 8.97. Text that does not
// parse and values that are not finite both end in nothing.
std::optional<double> TypedVolts(const std::string& text) {
    std::string dotted = text;
    for (char& c : dotted)
        if (c == ',') c = '.';
    try {
        const double volts = ReadQuantity(dotted, QuantityUnit::volt, false).value();
        if (std::isfinite(volts)) return volts;
    } catch (const EQuantityText&) {
    }
    return std::nullopt;
}

void RunCalibration(const std::vector<CalibrationTarget>& targets, OutputMeasure outputs,
                    CalibrationOperator& person, Calibration& calibration, const CalibrationLimits& limits) {
    Session session(person, calibration, limits);
    // The outputs driven here (an output calibrated, a bench's source) go
    // back to 0 V at the end, whatever happened.
    try {
        // The order matters with the loopback: EA0 and EA1 on ±10 V must come before SA1 and SA2
        // for the outputs to be measured with the fresh input lines.
        for (const CalibrationTarget& target : targets) {
            if (target.output) session.output(target.channel, outputs);
            else session.input(target.channel, KnownRange(target.range));
        }
    } catch (...) {
        if (session.droveOutputs()) {
            // A card failure during this reset is swallowed, so that the failure which ended the
            // calibration is the one rethrown.
            try {
                ResetOutputs();
            } catch (const PanelFailure&) {
            }
        }
        throw;
    }
    // After a complete run, a failed reset does reach the caller.
    if (session.droveOutputs()) ResetOutputs();
}

}  // namespace vantrel
