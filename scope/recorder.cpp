/*
 * Runs an acquisition on a thread of its own and passes its samples to the window's side. start()
 * launches run(), whose Sink appends each sample to pending_ and updates progress_; take() empties
 * pending_ from the other side. Both are shared under mutex_. stop() ends the thread and waits for
 * it, and a new start() does so first.
 */
#include "scope/recorder.h"

#include <pthread.h>

#include <exception>

namespace vantrel::scope {

// Hands each sample over to the window's side as it is taken.
class Recorder::Sink final : public SampleSink {
public:
    Sink(Recorder& recorder, const Acquisition& acquisition, std::chrono::nanoseconds offset)
        : recorder_(recorder), acquisition_(acquisition), offset_(offset) {}

    void take(const Sample& sample) override {
        const AcquisitionSummary& summary = acquisition_.summary();
        // The tick count changes with the first sample of a tick, so only that sample's time is
        // kept for the rate.
        if (summary.ticks != lastTick_) {
            lastTick_ = summary.ticks;
            if (summary.ticks == 1) firstTickAt_ = sample.time;
            lastTickAt_ = sample.time;
        }
        Sample shifted = sample;
        // Moves the sample by this run's distance from the first run's start, so that successive
        // runs share one time line.
        shifted.time += offset_;
        std::lock_guard lock(recorder_.mutex_);
        recorder_.pending_.push_back(shifted);
        RecorderProgress& progress = recorder_.progress_;
        progress.ticks = summary.ticks;
        progress.samples = ++samples_;
        progress.late = summary.late;
        progress.skipped = summary.skipped;
        const auto spread = std::chrono::duration<double>(lastTickAt_ - firstTickAt_).count();
        // Ticks enclose one interval fewer than their number: 1001 ticks over 1 s make 1000 a
        // second.
        if (summary.ticks > 1 && spread > 0) progress.rate = static_cast<double>(summary.ticks - 1) / spread;
    }

private:
    Recorder& recorder_;
    const Acquisition& acquisition_;
    std::chrono::nanoseconds offset_;
    std::uint64_t lastTick_ = 0;
    std::uint64_t samples_ = 0;
    std::chrono::nanoseconds firstTickAt_{0};
    std::chrono::nanoseconds lastTickAt_{0};
};

Recorder::Recorder(RecorderClock& clock) : clock_(clock) {}

Recorder::~Recorder() { stop(); }

void Recorder::start(std::vector<InputChoice> inputs, std::chrono::nanoseconds interval) {
    // The old thread must be joined before stop_ is cleared, or it could miss its request, and
    // before worker_ is assigned, as replacing a joinable thread ends the program.
    stop();
    stop_.clear();
    {
        std::lock_guard lock(mutex_);
        progress_ = {};
        // Set before the thread exists, so a take() right after start() does not find the recorder
        // idle.
        progress_.running = true;
    }
    AcquisitionPlan plan;
    plan.inputs = std::move(inputs);
    plan.interval = interval;
    worker_ = std::thread([this, plan = std::move(plan)]() mutable { run(std::move(plan)); });
}

void Recorder::stop() {
    if (!worker_.joinable()) return;
    // The request precedes the wake, so the woken thread finds it. mutex_ is not held while
    // joining, because run() locks it at its end.
    stop_.request();
    clock_.wake();
    worker_.join();
}

void Recorder::run(AcquisitionPlan plan) {
    // Named, so that ps -L and a debugger tell the reading thread apart.
    pthread_setname_np(pthread_self(), readingThreadName);
    std::optional<std::string> failure;
    try {
        // Set by the first run only and kept by later ones.
        if (!origin_) origin_ = clock_.now();
        const std::chrono::nanoseconds offset = clock_.now() - *origin_;
        Acquisition acquisition(std::move(plan), clock_, stop_);
        Sink sink(*this, acquisition, offset);
        std::optional<RealtimeSampling> realtime;
        if (clock_.realtime()) realtime.emplace(RealtimeSettings{}, *clock_.realtime());
        acquisition.run(sink);
    } catch (const std::exception& e) {
        // An exception leaving the thread's function would end the program, so it is kept as text
        // for take() to report.
        failure = e.what();
    } catch (...) {
        failure = "Erreur inconnue";
    }
    std::lock_guard lock(mutex_);
    progress_.running = false;
    progress_.failure = std::move(failure);
}

// Appends to what the caller already holds; the progress returned matches the samples handed over,
// as both are read under one lock.
RecorderProgress Recorder::take(std::vector<Sample>& into) {
    std::lock_guard lock(mutex_);
    into.insert(into.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return progress_;
}

}  // namespace vantrel::scope
