/*
 * Runs a waveform on its own thread and keeps how it ended. start reserves the outputs before
 * launching the thread; finish requests the stop, joins and drops the reservation, and stop,
 * stopRun and a later start go through it. mutex_ guards the flag, summary and failure shared with
 * that thread.
 */
#include "python/wave_run.h"

#include <vector>

namespace vantrel::python {

// plan_ is a copy because start still reads sa1 and sa2 after the plan has moved into generation_.
WaveRun::WaveRun(CardSession& session, GenerationPlan plan)
    : session_(session), plan_(plan), generation_(std::move(plan), clock_, stop_) {
    session_.requireOpen();
    session_.attach(this);
}

WaveRun::~WaveRun() {
    stopRun();
    session_.detach(this);
}

void WaveRun::start() {
    session_.requireOpen();
    if (thread_.joinable()) {
        if (running()) return;
        finish();
    }
    std::vector<int> outputs;
    if (plan_.sa1) outputs.push_back(1);
    if (plan_.sa2) outputs.push_back(2);
    reservation_.emplace(outputs);
    for (const int output : outputs) session_.noteDriven(output);
    stop_.clear();
    {
        const std::lock_guard lock(mutex_);
        running_ = true;
        failure_ = nullptr;
    }
    thread_ = std::thread([this] {
        std::exception_ptr failure;
        try {
            generation_.run();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        summary_ = generation_.summary();
        failure_ = failure;
        running_ = false;
    });
}

void WaveRun::finish() noexcept {
    stop_.request();
    if (thread_.joinable()) thread_.join();
    // Released only after the join, so no update can go out on an output already given back.
    reservation_.reset();
}

void WaveRun::stop() {
    finish();
    std::exception_ptr failure;
    {
        const std::lock_guard lock(mutex_);
        std::swap(failure, failure_);
    }
    if (failure) std::rethrow_exception(failure);
}

bool WaveRun::running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

GenerationSummary WaveRun::summary() const {
    const std::lock_guard lock(mutex_);
    return summary_;
}

void WaveRun::stopRun() noexcept { finish(); }

}  // namespace vantrel::python
