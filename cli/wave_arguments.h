// What `vantrel-acq wave` reads from its command line:
//
//   wave SA1|SA2|SA1,SA2 sine|square|triangle|ramp-up|ramp-down|dc|arb
//        [--frequency F | --period T] [--amplitude A] [--offset V]
//        [--phase DEG] [--duty D] [--file CSV] [--interval T]
//        [--periods N | --duration D] [--hold]
//
// F in Hz (10Hz, 2.5 kHz), A (the peak) and V in volts (5V, 500mV), read as
// every value of the family is (actions/quantity_text.h). Each
// parser throws EBadArgument with a French message naming the argument.
#pragma once

#include <string>

#include "acquisition/generation.h"

namespace vantrel::cli {

struct WaveTexts {
    std::string outputs, shape, frequency, period, amplitude, offset, phase, duty, file, interval,
        periods, duration;
    bool hold = false;
};

GenerationPlan ParseWave(const WaveTexts& t);

// "10Hz", "2.5kHz", "500mHz": a frequency above 0.
double ParseFrequency(const std::string& name, const std::string& text);
// "5V", "-2.5V", "500mV": volts.
double ParseVolts(const std::string& name, const std::string& text);

}  // namespace vantrel::cli
