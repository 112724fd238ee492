// The shape an output follows in time: its value at any instant since the
// start, computed from that instant alone (never accumulated from the
// previous value), so nothing drifts however long it runs.
//
// Every periodic shape is in phase with a sine starting at its offset and
// rising: at the start (phase 0) a sine and a triangle are at the offset,
// rising; a square is at its top; a rising ramp at its bottom, a falling
// ramp at its top. The amplitude is the peak (half the peak-to-peak). A
// user table is played once per period, each value held for its share of
// the period (or from its time to the next, for a table of times and
// values); its volts are sent as they are, with the offset added.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "card/failures.h"

namespace vantrel {

enum class WaveShape { sine, square, triangle, rampUp, rampDown, dc, user };

// A waveform that cannot be sent: a value beyond the outputs' range, a
// frequency that is not one, an unusable table. French, for the operator.
class EWaveform : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

struct UserTable {
    std::vector<double> volts;
    // Empty: the values share the period evenly. Else the time of each
    // value from the period's start, increasing, the first 0; the period
    // ends at `end`.
    std::vector<double> seconds;
    double end = 0.0;
};

struct Waveform {
    WaveShape shape = WaveShape::sine;
    double frequency = 1.0;  // Hz
    double amplitude = 0.0;  // V, peak
    double offset = 0.0;     // V
    double phase = 0.0;      // degrees
    double dutyCycle = 0.5;  // square: the share of the period at the top
    UserTable table;         // user

    // Volts at `since` the start.
    double valueAt(std::chrono::nanoseconds since) const;
    // The lowest and highest values it takes.
    double lowest() const;
    double highest() const;
    // Throws EWaveform when it cannot be sent as it is.
    void check() const;
};

// The most values a user table may hold.
inline constexpr std::size_t userTableLimit = 65536;

// A table from CSV text: one value per line, or "time,volts" per line (a
// header line of words is skipped). Throws EWaveform naming the line.
UserTable ParseUserTable(const std::string& text);

// "sinus", "carré", ...: the shape's French name.
const char* ShapeName(WaveShape shape);

}  // namespace vantrel
