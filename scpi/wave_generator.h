// The waveforms of a session's outputs: SOURceN:FUNCtion and its settings,
// started and stopped by OUTPutN:STATe. The outputs switched on run in one
// generation, on one schedule, so SA1 and SA2 stay in phase; switching one
// on or off starts the generation again with the outputs then on. Every
// stop resets the outputs the generation drove.
//
// A generation reserves its outputs in the card while it runs (see
// card/output_reservation.h): another program's send to them is refused,
// and another program's reset of them ends it, with a failure that names
// who reset them.
#pragma once

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "acquisition/generation.h"
#include "acquisition/realtime.h"
#include "acquisition/stop_request.h"
#include "card/output_reservation.h"

namespace vantrel::scpi {

class WaveGenerator {
public:
    // Every update of the outputs is this far from the last.
    static constexpr std::chrono::nanoseconds updateInterval = shortestUpdateInterval;

    // Both outputs off, their function DC.
    WaveGenerator();
    static Waveform Defaults();
    ~WaveGenerator();
    WaveGenerator(const WaveGenerator&) = delete;
    WaveGenerator& operator=(const WaveGenerator&) = delete;

    // The settings of output 1 or 2 (amplitude as the peak).
    Waveform& settings(int output) { return settings_[output - 1]; }
    bool on(int output) const { return on_[output - 1]; }
    // Switches the output's waveform on or off. Throws EWaveform when a
    // waveform switched on cannot be sent, at the update interval too, or
    // EOutputReserved when another program has reserved an output to drive
    // (then nothing changes).
    void switchOutput(int output, bool on);
    // The settings of an output changed: a running generation takes them.
    void settingsChanged(int output);
    // Every output off, the defaults back.
    void reset();
    bool running() const;
    // The failure (of the card) that ended a generation since last asked,
    // or null.
    std::exception_ptr takeFailure();
    // The generation's thread in real time from the next start on
    // (acquisition/realtime.h).
    void useRealtime(RealtimeReport report) { realtime_ = std::move(report); }

private:
    void restart();
    void stop();

    std::array<Waveform, 2> settings_{};
    std::array<bool, 2> on_{};
    std::shared_ptr<OutputReservation> reservation_;  // of the generation running
    StopRequest stop_;
    std::thread thread_;
    mutable std::mutex mutex_;
    bool running_ = false;
    std::exception_ptr failure_;
    std::optional<RealtimeReport> realtime_;
};

}  // namespace vantrel::scpi
