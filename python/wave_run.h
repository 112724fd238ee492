// A waveform run on a thread of its own, as vantrel-acq wave runs it: its
// outputs reserved for as long as it runs, reset at its end unless held.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "acquisition/generation.h"
#include "acquisition/tick_clock.h"
#include "card/output_reservation.h"
#include "python/card_session.h"

namespace vantrel::python {

class WaveRun final : public SessionRun {
public:
    // Throws EWaveform when the plan cannot be sent.
    WaveRun(CardSession& session, GenerationPlan plan);
    ~WaveRun() override;
    WaveRun(const WaveRun&) = delete;
    WaveRun& operator=(const WaveRun&) = delete;

    // Reserves the outputs (EOutputReserved when another program has one)
    // and starts the updates. Does nothing while running.
    void start();
    // Stops the updates (the outputs reset unless held) and gives the
    // outputs back; throws the card failure that ended the run, if any.
    void stop();
    // Whether the updates go on (false once the plan's duration is over).
    bool running() const;
    // What the last run did (complete once it has ended).
    GenerationSummary summary() const;

    void stopRun() noexcept override;

private:
    void finish() noexcept;

    CardSession& session_;
    GenerationPlan plan_;
    SteadyTickClock clock_;
    StopRequest stop_;
    Generation generation_;
    std::optional<OutputReservation> reservation_;
    mutable std::mutex mutex_;
    bool running_ = false;
    GenerationSummary summary_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace vantrel::python
