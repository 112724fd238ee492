/*
 * Builds one GenerationPlan from the raw texts of the wave command, where an empty text means an
 * option not given. Options that exclude each other are refused first; then the waveform is filled
 * in, checked as a whole, and copied to each output named. The order matters: a table without
 * times takes its frequency from the update interval, and a number of periods becomes a duration
 * through the frequency. Faults in the arguments, the table or the waveform leave as EBadArgument,
 * so that the caller has one type to catch.
 */
#include "cli/wave_arguments.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "actions/quantity_text.h"
#include "cli/values.h"

namespace vantrel::cli {
namespace {

[[noreturn]] void Refuse(const std::string& name, const std::string& text, const std::string& why) {
    throw EBadArgument(name + " : « " + text + " » " + why);
}

// A number with its unit, read as every value of the family is.
double WithUnit(const std::string& name, const std::string& text, QuantityUnit unit) {
    double value = 0.0;
    try {
        value = ReadQuantity(text, unit, true).value();
    } catch (const EQuantityText& bad) {
        Refuse(name, text, bad.what());
    }
    // A number too large for a double could come back as infinity; stopping it here spares each
    // caller the test.
    if (!std::isfinite(value)) Refuse(name, text, "est hors de portée");
    return value;
}

// Words are matched exactly, in lower case. A new shape must also be added to the two messages
// that list them, here and in ParseWave.
WaveShape ShapeOf(const std::string& text) {
    if (text == "sine") return WaveShape::sine;
    if (text == "square") return WaveShape::square;
    if (text == "triangle") return WaveShape::triangle;
    if (text == "ramp-up") return WaveShape::rampUp;
    if (text == "ramp-down") return WaveShape::rampDown;
    if (text == "dc") return WaveShape::dc;
    if (text == "arb") return WaveShape::user;
    throw EBadArgument("wave : forme « " + text + " » inconnue (sine, square, triangle, ramp-up, ramp-down, dc ou arb)");
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the position at the end equal to the size in bytes, which the limit below
    // is compared with.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EBadArgument("--file : « " + path + " » ne peut être lu");
    // A table holds at most 65536 lines: a file far beyond is refused unread.
    in.seekg(0, std::ios::end);
    if (in.tellg() > std::streamoff{8 << 20}) throw EBadArgument("--file : « " + path + " » dépasse 8 Mio");
    // Back to the start, or the iterators would begin at the end and give an empty string.
    in.seekg(0);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

double ParseFrequency(const std::string& name, const std::string& text) {
    const double f = WithUnit(name, text, QuantityUnit::hertz);
    if (!(f > 0.0)) Refuse(name, text, "doit être plus grande que 0");
    return f;
}

double ParseVolts(const std::string& name, const std::string& text) {
    return WithUnit(name, text, QuantityUnit::volt);
}

GenerationPlan ParseWave(const WaveTexts& t) {
    if (t.outputs.empty()) throw EBadArgument("wave : sortie manquante (SA1, SA2 ou SA1,SA2)");
    if (t.shape.empty()) throw EBadArgument("wave : forme manquante (sine, square, triangle, ramp-up, ramp-down, dc ou arb)");
    Waveform w;
    w.shape = ShapeOf(t.shape);
    if (!t.frequency.empty() && !t.period.empty()) throw EBadArgument("wave : --frequency et --period s'excluent");
    if (!t.periods.empty() && !t.duration.empty()) throw EBadArgument("wave : --periods et --duration s'excluent");
    if (w.shape == WaveShape::user) {
        if (t.file.empty()) throw EBadArgument("wave arb : --file manquant (une table CSV de volts)");
        // Only the faults of the table are reworded; ReadFile's EBadArgument passes through, as it
        // already names --file.
        try {
            w.table = ParseUserTable(ReadFile(t.file));
        } catch (const EWaveform& bad) {
            throw EBadArgument("--file : " + std::string(bad.what()));
        }
    } else if (!t.file.empty()) {
        throw EBadArgument("wave : --file ne vaut qu'avec arb");
    }
    GenerationPlan plan;
    // Set before the frequency, which may depend on it: a table of 100 values without times, at 1
    // ms, plays at 1e9 / (1e6 × 100) = 10 Hz. Without the option the plan's own default stays, and
    // meets the same lower limit.
    if (!t.interval.empty()) plan.interval = ParseDuration("--interval", t.interval, false);
    if (plan.interval < shortestUpdateInterval) throw EBadArgument("wave : intervalle de mise à jour sous 1 ms");
    if (!t.frequency.empty()) {
        w.frequency = ParseFrequency("--frequency", t.frequency);
    } else if (!t.period.empty()) {
        // The period is in nanoseconds: 20ms gives 1e9 / 2e7 = 50 Hz. ParseDuration refuses 0
        // here, so the division is defined.
        w.frequency = 1e9 / static_cast<double>(ParseDuration("--period", t.period, false).count());
    } else if (w.shape == WaveShape::user) {
        // A table plays at its own pace: its times, or one value per update.
        w.frequency = !w.table.seconds.empty()
                          ? 1.0 / w.table.end
                          : 1e9 / (static_cast<double>(plan.interval.count()) * static_cast<double>(w.table.volts.size()));
    } else if (w.shape != WaveShape::dc) {
        // Only the periodic shapes come here: dc needs no frequency, and arb has taken one from
        // its table.
        throw EBadArgument("wave : --frequency ou --period manquant");
    }
    if (!t.amplitude.empty()) w.amplitude = ParseVolts("--amplitude", t.amplitude);
    if (!t.offset.empty()) w.offset = ParseVolts("--offset", t.offset);
    if (!t.phase.empty()) {
        char* end = nullptr;
        w.phase = std::strtod(t.phase.c_str(), &end);
        // strtod stops at the first character it cannot use, so end must reach the end of the
        // text; it also accepts "inf" and "nan", hence isfinite. It follows LC_NUMERIC, which main
        // sets to "C" so that the decimal sign is a full stop.
        if (end != t.phase.c_str() + t.phase.size() || !std::isfinite(w.phase))
            Refuse("--phase", t.phase, "n'est pas un angle en degrés");
    }
    if (!t.duty.empty()) {
        if (w.shape != WaveShape::square) throw EBadArgument("wave : --duty ne vaut qu'avec square");
        char* end = nullptr;
        const bool percent = t.duty.back() == '%';
        const std::string number = percent ? t.duty.substr(0, t.duty.size() - 1) : t.duty;
        // "30%" and "0.3" both give 0.3; "30" without the sign is taken as 30.
        w.dutyCycle = std::strtod(number.c_str(), &end) / (percent ? 100.0 : 1.0);
        // For "%" alone nothing is left to convert and end equals the end of the empty string, so
        // emptiness needs its own test.
        if (end != number.c_str() + number.size() || number.empty())
            Refuse("--duty", t.duty, "n'est pas un rapport cyclique (0.3 ou 30%)");
    }
    try {
        // Must follow the last change to w: the copies in the plan are made from what is checked
        // here.
        CheckWaveform(w, plan.interval);
    } catch (const EWaveform& bad) {
        throw EBadArgument("wave : " + std::string(bad.what()));
    }
    const std::vector<std::string> outputs = [&] {
        std::vector<std::string> names;
        std::stringstream list(t.outputs);
        // An empty name between two commas is kept in the list, and ParseOutput refuses it.
        for (std::string name; std::getline(list, name, ',');) names.push_back(name);
        return names;
    }();
    for (const std::string& name : outputs) {
        const int output = ParseOutput("wave : sortie", name);
        // A reference into the plan: a slot already filled means the output was named twice. Both
        // outputs get a copy of the same waveform.
        std::optional<Waveform>& slot = output == 1 ? plan.sa1 : plan.sa2;
        if (slot) throw EBadArgument("wave : sortie « " + name + " » donnée deux fois");
        slot = w;
    }
    if (outputs.empty()) throw EBadArgument("wave : sortie manquante (SA1, SA2 ou SA1,SA2)");
    if (!t.duration.empty()) plan.duration = ParseDuration("--duration", t.duration, false);
    if (!t.periods.empty()) {
        if (w.shape == WaveShape::dc) throw EBadArgument("wave dc : --periods sans objet, --duration à la place");
        const double seconds = static_cast<double>(ParseCount("--periods", t.periods)) / w.frequency;
        // The limit comes before the cast, which is undefined for a value that long long cannot
        // hold; the negated form refuses infinity and NaN as well.
        if (!(seconds < 366.0 * 86400.0)) throw EBadArgument("--periods : plus d'un an de signal");
        // Rounded up so that the last period is not cut short: one period at 3 Hz lasts 333333334
        // ns.
        plan.duration = std::chrono::nanoseconds(static_cast<long long>(std::ceil(seconds * 1e9)));
    }
    // main reads this flag too: with hold it sets no guardian to reset the outputs.
    plan.hold = t.hold;
    return plan;
}

}  // namespace vantrel::cli
