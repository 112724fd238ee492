/*
 * Generates the waveforms of two outputs on one thread. A change to an output that is on, or a
 * switch, goes through restart, which stops the thread, copies the settings of the outputs that
 * are on into a plan and starts anew, so both outputs are interrupted. The mutex covers only
 * running_ and failure_, which the thread writes.
 */
#include "scpi/wave_generator.h"

#include <exception>
#include <vector>

#include "acquisition/tick_clock.h"

namespace vantrel::scpi {

Waveform WaveGenerator::Defaults() {
    Waveform w;
    w.shape = WaveShape::dc;
    w.frequency = 1.0;
    return w;
}

WaveGenerator::WaveGenerator() : settings_{Defaults(), Defaults()} {}

WaveGenerator::~WaveGenerator() { stop(); }

void WaveGenerator::stop() {
    stop_.request();
    if (thread_.joinable()) thread_.join();
    // Cleared only after the join; earlier, the thread could miss the request.
    stop_.clear();
    reservation_.reset();
}

void WaveGenerator::restart() {
    // The outputs stay reserved from one generation to the next: no other
    // program can take them in between.
    const std::shared_ptr<OutputReservation> kept = reservation_;
    stop();
    GenerationPlan plan;
    plan.interval = updateInterval;
    if (on_[0]) plan.sa1 = settings_[0];
    if (on_[1]) plan.sa2 = settings_[1];
    if (!plan.sa1 && !plan.sa2) return;
    std::vector<int> outputs;
    if (plan.sa1) outputs.push_back(1);
    if (plan.sa2) outputs.push_back(2);
    reservation_ = std::make_shared<OutputReservation>(outputs);
    {
        const std::lock_guard lock(mutex_);
        running_ = true;
    }
    // The plan is captured by copy, so later edits of settings_ do not reach the running thread.
    // Exceptions are kept in failure_, since one leaving a thread ends the program.
    thread_ = std::thread([this, plan] {
        SteadyTickClock clock;
        try {
            std::optional<RealtimeSampling> realtime;
            if (realtime_) realtime.emplace(RealtimeSettings{}, *realtime_);
            Generation(plan, clock, stop_).run();
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        running_ = false;
    });
}

void WaveGenerator::switchOutput(int output, bool on) {
    // Checked before anything stops, so a bad waveform leaves the running generation alone.
    if (on) CheckWaveform(settings_[output - 1], updateInterval);
    if (on_[output - 1] == on && !on) return;
    const std::array<bool, 2> before = on_;
    on_[output - 1] = on;
    try {
        restart();
    } catch (...) {
        // What ran before runs again, when it still can.
        on_ = before;
        try {
            restart();
        } catch (...) {
            on_ = {false, false};
        }
        // Rethrows the first failure, even when the second restart failed too.
        throw;
    }
}

void WaveGenerator::settingsChanged(int output) {
    if (!on_[output - 1]) return;
    CheckWaveform(settings_[output - 1], updateInterval);
    restart();
}

void WaveGenerator::reset() {
    on_ = {false, false};
    stop();
    settings_ = {Defaults(), Defaults()};
}

bool WaveGenerator::running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

// Hands a failure over once; the next call gets null unless another has occurred.
std::exception_ptr WaveGenerator::takeFailure() {
    const std::lock_guard lock(mutex_);
    std::exception_ptr taken = failure_;
    failure_ = nullptr;
    return taken;
}

}  // namespace vantrel::scpi
