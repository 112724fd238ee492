#include "scpi/wave_generator.h"

#include <exception>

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
    stop_.clear();
}

void WaveGenerator::restart() {
    stop();
    GenerationPlan plan;
    plan.interval = updateInterval;
    if (on_[0]) plan.sa1 = settings_[0];
    if (on_[1]) plan.sa2 = settings_[1];
    if (!plan.sa1 && !plan.sa2) return;
    {
        const std::lock_guard lock(mutex_);
        running_ = true;
    }
    thread_ = std::thread([this, plan] {
        SteadyTickClock clock;
        try {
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
    if (on) CheckWaveform(settings_[output - 1], updateInterval);
    if (on_[output - 1] == on && !on) return;
    on_[output - 1] = on;
    restart();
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

std::exception_ptr WaveGenerator::takeFailure() {
    const std::lock_guard lock(mutex_);
    std::exception_ptr taken = failure_;
    failure_ = nullptr;
    return taken;
}

}  // namespace vantrel::scpi
