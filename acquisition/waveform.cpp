/*
 * Evaluates a waveform by turning the elapsed time into a position p within the period, then
 * mapping p to volts according to the shape. lowest and highest give the range that check compares
 * with the output limits. valueAt tests nothing itself and needs a non-empty table for the user
 * shape, so check belongs before it. ParseUserTable builds that table in one of two forms, which
 * valueAt tells apart by whether the list of times is empty.
 */
#include "acquisition/waveform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <sstream>

#include "acquisition/sample.h"

namespace vantrel {
namespace {

// Where in its period the instant is, 0 ≤ p < 1, from the instant alone.
// The 64-bit mantissa keeps the fraction exact to far below a tick over
// years of nanoseconds.
double PeriodFraction(std::chrono::nanoseconds since, double frequency, double phase) {
    // 2.5 s at 1 Hz with a phase of 90 degrees is 2.75 cycles, so p is 0.75.
    const long double cycles =
        static_cast<long double>(since.count()) * frequency / 1e9L + static_cast<long double>(phase) / 360.0L;
    // floor, unlike truncation, also brings a negative phase into the period: -0.25 cycles gives
    // 0.75.
    const long double fraction = cycles - std::floor(cycles);
    return static_cast<double>(fraction >= 1.0L ? 0.0L : fraction);
}

std::string Volts(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g V", v);
    return text;
}

}  // namespace

const char* ShapeName(WaveShape shape) {
    switch (shape) {
    case WaveShape::sine: return "sinus";
    case WaveShape::square: return "carré";
    case WaveShape::triangle: return "triangle";
    case WaveShape::rampUp: return "rampe montante";
    case WaveShape::rampDown: return "rampe descendante";
    case WaveShape::dc: return "continu";
    case WaveShape::user: return "table";
    }
    return "";
}

double Waveform::valueAt(std::chrono::nanoseconds since) const {
    // Constant output is answered before the period is computed, since check puts no condition on
    // its frequency.
    if (shape == WaveShape::dc) return offset;
    const double p = PeriodFraction(since, frequency, phase);
    switch (shape) {
    case WaveShape::sine: return offset + amplitude * std::sin(2.0 * std::numbers::pi * p);
    case WaveShape::square: return p < dutyCycle ? offset + amplitude : offset - amplitude;
    case WaveShape::triangle: {
        // Three pieces, from 0 up to 1, down to -1 and back to 0: p = 0.125 gives 0.5, p = 0.5
        // gives 0 and p = 0.875 gives -0.5.
        const double rise = p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
        return offset + amplitude * rise;
    }
    case WaveShape::rampUp: return offset + amplitude * (2.0 * p - 1.0);
    case WaveShape::rampDown: return offset + amplitude * (1.0 - 2.0 * p);
    case WaveShape::user: {
        const std::vector<double>& v = table.volts;
        if (table.seconds.empty()) {
            // With four values, p = 0.6 gives 2.4 and so index 2. The cap keeps the last value if
            // the product rounds up to the size.
            const auto i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
            return offset + v[i];
        }
        // The table's times are stretched to the period: `frequency`, not `end`, decides how long
        // one pass lasts.
        const double at = p * table.end;
        // Finds the first time after `at`; the value held is the one before it. With times 0, 2
        // and 5 and `at` = 2, `next` is the 5 and index 1 is used. The first time being 0
        // guarantees that there is one before.
        const auto next = std::upper_bound(table.seconds.begin(), table.seconds.end(), at);
        return offset + v[static_cast<std::size_t>(next - table.seconds.begin()) - 1];
    }
    case WaveShape::dc: break;
    }
    return offset;
}

double Waveform::lowest() const {
    switch (shape) {
    case WaveShape::dc: return offset;
    case WaveShape::user:
        return offset + (table.volts.empty() ? 0.0 : *std::min_element(table.volts.begin(), table.volts.end()));
    // A negative amplitude passes check and turns the shape upside down, hence the absolute value.
    default: return offset - std::abs(amplitude);
    }
}

double Waveform::highest() const {
    switch (shape) {
    case WaveShape::dc: return offset;
    case WaveShape::user:
        return offset + (table.volts.empty() ? 0.0 : *std::max_element(table.volts.begin(), table.volts.end()));
    default: return offset + std::abs(amplitude);
    }
}

void Waveform::check() const {
    if (shape != WaveShape::dc && !(std::isfinite(frequency) && frequency > 0.0 && frequency <= 1e6)) {
        throw EWaveform("fréquence impossible (de plus de 0 à 1 MHz)");
    }
    // Must precede the range test below: a NaN offset would make both of its comparisons false and
    // so pass.
    if (!std::isfinite(amplitude) || !std::isfinite(offset) || !std::isfinite(phase)) {
        throw EWaveform("amplitude, décalage et phase doivent être des nombres");
    }
    // The negated form also refuses NaN, for which both comparisons are false.
    if (shape == WaveShape::square && !(dutyCycle > 0.0 && dutyCycle < 1.0)) {
        throw EWaveform("rapport cyclique hors de ]0, 1[");
    }
    if (shape == WaveShape::user) {
        if (table.volts.empty()) throw EWaveform("table vide");
        if (table.volts.size() > userTableLimit) {
            throw EWaveform("table de plus de " + std::to_string(userTableLimit) + " valeurs");
        }
    }
    const double low = lowest();
    const double high = highest();
    if (low < outputLowestVolts || high > outputHighestVolts) {
        throw EWaveform("la forme va de " + Volts(low) + " à " + Volts(high) + ", hors de " +
                        Volts(outputLowestVolts) + " … " + Volts(outputHighestVolts));
    }
}

UserTable ParseUserTable(const std::string& text) {
    UserTable table;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool timed = false;
    while (std::getline(lines, line)) {
        // Blank lines count too, so that errors name the line as an editor shows it.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const auto bad = [&](const std::string& why) {
            return EWaveform("table, ligne " + std::to_string(number) + " : " + why);
        };
        const std::size_t comma = line.find(',');
        const bool twoColumns = comma != std::string::npos;
        const auto number_of = [&](const std::string& field, double& value) {
            const char* begin = field.c_str();
            char* end = nullptr;
            // strtod stops at the first character it cannot use, and only blanks may follow: "1.5
            // " is accepted, "1.5V" is not. isfinite then refuses the "inf" and "nan" that strtod
            // reads.
            value = std::strtod(begin, &end);
            while (end && (*end == ' ' || *end == '\t')) ++end;
            return end != begin && end && *end == '\0' && std::isfinite(value);
        };
        double volts = 0.0;
        double seconds = 0.0;
        const std::string first = twoColumns ? line.substr(0, comma) : line;
        if (!number_of(first, twoColumns ? seconds : volts) ||
            (twoColumns && !number_of(line.substr(comma + 1), volts))) {
            // A header of words before any value is skipped.
            if (table.volts.empty() && table.seconds.empty() &&
                line.find_first_of("0123456789") == std::string::npos) {
                continue;
            }
            throw bad("« " + line + " » n'est pas " + (twoColumns ? "temps,volts" : "une tension"));
        }
        // The first row of values settles whether the table has times; later rows must match it.
        if (table.volts.empty()) {
            timed = twoColumns;
        } else if (timed != twoColumns) {
            throw bad("une colonne ici, deux ailleurs");
        }
        if (table.volts.size() == userTableLimit) {
            throw bad("plus de " + std::to_string(userTableLimit) + " valeurs");
        }
        if (timed) {
            const double expected = table.seconds.empty() ? 0.0 : table.seconds.back();
            // Times must strictly increase from 0, as the search in valueAt needs them sorted: 0,
            // 0.5, 0.5 fails at the third row.
            if (table.seconds.empty() ? seconds != 0.0 : seconds <= expected) {
                throw bad(table.seconds.empty() ? "le premier temps doit être 0" : "temps non croissant");
            }
            table.seconds.push_back(seconds);
        }
        table.volts.push_back(volts);
    }
    if (table.volts.empty()) throw EWaveform("table vide");
    if (timed) {
        // The last row marks the end of the period (its value is not sent).
        table.end = table.seconds.back();
        if (table.volts.size() < 2) throw EWaveform("table de temps : deux lignes au moins (la dernière en marque la fin)");
        // Times and volts lose their last entry together to stay paired. Rows "0,1", "2,3" and
        // "5,0" leave 1 held from 0 to 2 and 3 held from 2 to 5.
        table.seconds.pop_back();
        table.volts.pop_back();
    }
    return table;
}

}  // namespace vantrel
