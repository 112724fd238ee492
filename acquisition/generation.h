// Waveforms on the outputs, software-timed on the acquisition's schedule:
// update k is due at start + k × interval, and sends each waveform's value
// at the slot due when it is taken (k × interval for an update on time; the
// slot due now for a late one, never a stale value). Both outputs change
// together, in one send under one hold of the card, so SA1 and SA2 stay in
// phase; the card is held for each update only, so the other programs keep
// working beside a generator.
//
// Every ending (the count of periods or the duration reached, a stop
// request, a card failure) resets the outputs it drove, and only those,
// unless asked to hold the last values.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "acquisition/schedule.h"
#include "acquisition/stop_request.h"
#include "acquisition/tick_clock.h"
#include "acquisition/waveform.h"
#include "card/calibration.h"

namespace vantrel {

struct GenerationPlan {
    std::optional<Waveform> sa1;
    std::optional<Waveform> sa2;
    std::chrono::nanoseconds interval{std::chrono::milliseconds{1}};
    // How long it runs: until the end of a duration (no update at or after
    // it), or endless when none is given.
    std::optional<std::chrono::nanoseconds> duration;
    bool hold = false;  // the last values stay at the end
    // The outputs' calibration: each value's code through it (none: nominal).
    std::shared_ptr<const Calibration> calibration;
};

struct GenerationSummary {
    std::uint64_t updates = 0;
    std::uint64_t late = 0;
    std::uint64_t skipped = 0;
    // The longest from an update's planned time to its value on the output.
    std::chrono::nanoseconds worstLateness{0};
    std::chrono::nanoseconds lastPlanned{0};    // planned time of the last update, since the start
    std::chrono::nanoseconds elapsed{0};
    bool stopped = false;
};

// The shortest interval the card is driven at.
inline constexpr std::chrono::nanoseconds shortestUpdateInterval{std::chrono::milliseconds{1}};

// Half the update rate: a waveform at or above it cannot be drawn by the
// updates (a 500 Hz sine updated every 1 ms is sent as 0 V at every update,
// a 999 Hz one as a 1 Hz alias).
double NyquistFrequency(std::chrono::nanoseconds interval);
// The highest frequency accepted at the interval: 1 mHz below half the
// update rate (499.999 Hz at 1 ms).
double HighestFrequency(std::chrono::nanoseconds interval);
// Throws EWaveform naming the limit for a frequency at or above half the
// update rate.
void CheckFrequency(double frequency, std::chrono::nanoseconds interval);
// Whether the waveform can be sent as it is, at this update interval
// (Waveform::check, then its frequency below half the update rate; for a
// table, each value lasting an update at least). Throws EWaveform.
void CheckWaveform(const Waveform& w, std::chrono::nanoseconds interval);

class Generation {
public:
    // Throws EWaveform when a waveform cannot be sent, or when no output
    // is driven, or the interval is below the shortest.
    Generation(GenerationPlan plan, TickClock& clock, StopRequest& stop);

    // Runs to the end of the plan or to a stop request; a card failure is
    // thrown after the outputs driven were reset (an attempt). summary()
    // tells what was done either way.
    GenerationSummary run();
    const GenerationSummary& summary() const { return summary_; }

    // The codes sent at `since` the start (the undriven output's code is
    // what it had, `keep`).
    std::pair<std::uint16_t, std::uint16_t> codesAt(std::chrono::nanoseconds since, std::uint16_t keep1,
                                                    std::uint16_t keep2) const;

private:
    void end() noexcept;

    GenerationPlan plan_;
    TickClock& clock_;
    StopRequest& stop_;
    Schedule schedule_;
    GenerationSummary summary_;
};

}  // namespace vantrel
