// The guided two-point calibration of a card's input ranges and outputs.
//
// For an input range: a known voltage near each end (±90 % of the full
// scale), asked in French ("Appliquer environ 9 V à EA3, puis Entrée, ou
// taper la tension mesurée"); Enter takes the voltage asked (or, on a bench
// that sets it itself, the voltage it set), a number typed is the voltage
// measured. Each point is the mean of many conversions; a point too noisy,
// too far from the nominal count, or a voltage typed too far from the one
// asked is refused, saying why, and the calibration stops with nothing
// kept. A third point at mid-scale checks the line: its residual in codes
// is reported, and refused beyond a bound.
//
// An output: two codes near its ends, measured through the card's loopback
// (SA1 on EA0, SA2 on EA1, read on the ±10 V range with that range's
// calibration) or against a meter whose readings are typed; then 0 V sent
// with the new line, measured the same way, for the residual.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card/calibration.h"
#include "card/failures.h"

namespace vantrel {

// A calibration refused part-way: the message says why.
class ECalibrationStopped : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

struct CalibrationLimits {
    int readings = 256;              // conversions averaged per point
    double noiseCodes = 1.5;         // largest standard deviation of a point
    double nominalCodes = 40.0;      // largest distance of a point from its nominal count
    double typedShare = 0.05;        // a typed voltage within 5 % of the full scale of the one asked
    double residualCodes = 2.0;      // largest residual at mid-scale
};

// One thing to calibrate: an input's range, or an output.
struct CalibrationTarget {
    bool output = false;
    std::uint8_t channel = 0;  // input 0..7, or output 1..2
    std::uint8_t range = 0;
};

// The person at the card, and what the program knows of the voltages.
class CalibrationOperator {
public:
    virtual ~CalibrationOperator() = default;
    // Shows the question and returns the line answered (no newline), or
    // nothing at the end of the input.
    virtual std::optional<std::string> ask(const std::string& question) = 0;
    virtual void say(const std::string& line) = 0;
    // Sets an input to about `volts` when the program can (a simulated
    // bench), returning the voltage it truly set; nothing otherwise.
    virtual std::optional<double> applyToInput(std::uint8_t, double) { return std::nullopt; }
    // The voltage a meter reads on output 1 or 2, when the program can read
    // it (a simulated bench); nothing otherwise.
    virtual std::optional<double> meterOnOutput(int) { return std::nullopt; }
};

enum class OutputMeasure { loopback, meter };

// Calibrates each target in order into `calibration` (its lines replaced;
// date, count and the rest are the caller's). Throws ECalibrationStopped on
// a refusal or an end of input, card failures as they come.
void RunCalibration(const std::vector<CalibrationTarget>& targets, OutputMeasure outputs,
                    CalibrationOperator& person, Calibration& calibration,
                    const CalibrationLimits& limits = {});

// A voltage as typed: "8.97", "8,97", "-9 V", "8970mV"; nothing when not one.
std::optional<double> TypedVolts(const std::string& text);

}  // namespace vantrel
