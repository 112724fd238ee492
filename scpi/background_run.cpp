/*
 * Moves samples from an acquisition thread into a queue that other threads read and empty, booking
 * room for them in steps against a capacity and an optional shared pool. start() ends any earlier
 * run, books the first room, then launches the thread, whose sink stores samples directly or
 * passes them through the trigger engine first. One mutex guards the queue, the booking, the
 * failure, the note and the running flag. The thread finishes by clearing that flag and waking
 * wait(); start(), clear() and the destructor join it before they drop readings.
 */
#include "scpi/background_run.h"

#include <algorithm>
#include <span>
#include <string>

#include "acquisition/tick_clock.h"
#include "scpi/card_failures.h"

namespace vantrel::scpi {
namespace {

// Past this many readings forgotten at once, the memory they held is given
// back to the system at once.
constexpr std::size_t givenBackAt = std::size_t{1} << 18;

}  // namespace

class BackgroundRun::Sink final : public SampleSink {
public:
    explicit Sink(BackgroundRun& run) : run_(run) {}
    void take(const Sample& sample) override {
        // engine_ is set before the thread starts, so it is read without the mutex; the lock is
        // taken just for storing, and readers are not held up while the engine works.
        if (!run_.engine_) {
            const std::lock_guard lock(run_.mutex_);
            keep(sample);
            return;
        }
        windows_.clear();
        run_.engine_->feed(std::span(&sample, 1), windows_);
        if (windows_.empty()) return;
        const std::lock_guard lock(run_.mutex_);
        for (const CapturedWindow& window : windows_) {
            for (const Sample& s : window.samples)
                if (!keep(s)) return;
            // Counted once stored whole: a window cut short by full memory returns above and is
            // not counted.
            ++windowsTaken_;
        }
    }
    // With windows = 3 this turns true after the third stored window; without a trigger or a
    // window count it stays false.
    bool enough() const override {
        return run_.trigger_ && run_.trigger_->windows && windowsTaken_ >= *run_.trigger_->windows;
    }

private:
    // With the run's mutex held: false once the memory is full (the run
    // then stops with -225).
    bool keep(const Sample& sample) {
        if (run_.readings_.size() >= run_.reserved_) {
            // With a capacity of 100000 and no known length, 65536 are booked at start, then 34464
            // when those are used up, then the step is 0 and the run fails. Discarded readings
            // leave their room booked, so a run that is emptied in time books no more.
            const std::size_t step = std::min(reservationStep, run_.capacity_ - std::min(run_.capacity_, run_.reserved_));
            if (step == 0 || !run_.reserveMore(step)) {
                // More samples may come before the stop takes effect; the first failure stands.
                if (!run_.failure_)
                    run_.failure_ = ScpiError(code::outOfMemory, step == 0 ? "readings memory full"
                                                                           : "readings memory of all sessions full");
                run_.stop_.request();
                return false;
            }
        }
        run_.readings_.push_back({sample.n, sample.input.channel, sample.input.range});
        (run_.note_ ? *run_.note_ : run_.note_.emplace()).add(sample.n);
        return true;
    }

    BackgroundRun& run_;
    std::vector<CapturedWindow> windows_;
    std::uint64_t windowsTaken_ = 0;
};

BackgroundRun::~BackgroundRun() {
    abort();
    const std::lock_guard lock(mutex_);
    forgetReadings();
}

// Scans times inputs: 1000 scans of 4 inputs give 4000. A product that overflows counts as
// unknown, and start() then books by steps.
std::optional<std::uint64_t> BackgroundRun::ReadingsOf(const AcquisitionPlan& plan,
                                                       const std::optional<TriggeredRun>& trigger) {
    std::uint64_t scans = 0;
    if (trigger) {
        if (!trigger->windows ||
            __builtin_mul_overflow(*trigger->windows, static_cast<std::uint64_t>(trigger->settings.windowTicks), &scans))
            return std::nullopt;
    } else {
        if (!plan.count || plan.duration) return std::nullopt;
        scans = *plan.count;
    }
    std::uint64_t readings = 0;
    if (__builtin_mul_overflow(scans, static_cast<std::uint64_t>(plan.inputs.size()), &readings))
        return std::nullopt;
    return readings;
}

// The pool is asked first, so a refusal leaves reserved_ as it was. The capacity is for the
// callers to check.
bool BackgroundRun::reserveMore(std::size_t n) {
    if (shared_ && !shared_->reserve(n)) return false;
    reserved_ += n;
    return true;
}

void BackgroundRun::releaseDownTo(std::size_t keep) {
    if (reserved_ <= keep) return;
    if (shared_) shared_->release(reserved_ - keep);
    reserved_ = keep;
}

void BackgroundRun::forgetReadings() {
    const std::size_t forgotten = readings_.size();
    // Swapped with an empty deque so that its blocks are freed before the memory is handed back
    // below.
    std::deque<StoredReading>().swap(readings_);
    releaseDownTo(0);
    if (forgotten >= givenBackAt) GiveBackFreedMemory();
}

void BackgroundRun::start(AcquisitionPlan plan, std::optional<TriggeredRun> trigger) {
    abort();
    std::unique_ptr<TriggerEngine> engine;
    // Built before anything is dropped: settings it refuses throw while the previous readings are
    // still there. It also needs plan.inputs before the plan is moved.
    if (trigger) engine = std::make_unique<TriggerEngine>(plan.inputs, trigger->settings);
    {
        const std::lock_guard lock(mutex_);
        // Returns the previous run's booking first, so that it counts as free for this one.
        forgetReadings();
        failure_.reset();
        // A run that can hold all it takes reserves it all; a longer one,
        // or one that only a stop ends, a step at a time.
        const std::optional<std::uint64_t> readings = ReadingsOf(plan, trigger);
        const std::size_t first = readings && *readings <= capacity_ ? static_cast<std::size_t>(*readings)
                                                                     : std::min(reservationStep, capacity_);
        // Fails only with a shared pool, so shared_ is not null in the message.
        if (!reserveMore(first)) {
            throw ScpiError(code::outOfMemory,
                            std::to_string(first) + " readings do not fit: " + std::to_string(shared_->free()) +
                                " free of the " + std::to_string(shared_->capacity()) +
                                " all sessions share (vantrel-scpi --memory)");
        }
        running_ = true;
    }
    plan_ = std::move(plan);
    if (trigger) {
        // The windows end it.
        plan_.count.reset();
        plan_.duration.reset();
    }
    trigger_ = std::move(trigger);
    engine_ = std::move(engine);
    // abort() above left the stop requested; the new run would otherwise end at once.
    stop_.clear();
    thread_ = std::thread([this] {
        try {
            SteadyTickClock clock;
            Acquisition acquisition(plan_, clock, stop_);
            Sink sink(*this);
            std::optional<RealtimeSampling> realtime;
            if (realtime_) realtime.emplace(RealtimeSettings{}, *realtime_);
            acquisition.run(sink);
        } catch (const std::exception& failure) {
            const std::lock_guard lock(mutex_);
            if (!failure_) failure_ = CardFailureError(failure);
        }
        {
            const std::lock_guard lock(mutex_);
            running_ = false;
            // Room booked but not filled goes back to the pool for other sessions.
            releaseDownTo(readings_.size());
        }
        ended_.notify_all();
    });
}

void BackgroundRun::join() {
    if (thread_.joinable()) thread_.join();
}

void BackgroundRun::abort() {
    stop_.request();
    join();
}

void BackgroundRun::wait(const std::function<bool()>& givenUp) {
    {
        std::unique_lock lock(mutex_);
        while (running_) {
            if (givenUp) {
                // givenUp runs unlocked, so the run's thread can go on storing and finish
                // meanwhile.
                lock.unlock();
                if (givenUp()) stop_.request();
                lock.lock();
            }
            ended_.wait_for(lock, std::chrono::milliseconds(200), [this] { return !running_; });
        }
    }
    // running_ turns false shortly before the thread returns, so it still has to be joined.
    join();
}

bool BackgroundRun::running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

bool BackgroundRun::runningEndless() const {
    const std::lock_guard lock(mutex_);
    return running_ && (trigger_ ? !trigger_->windows : !plan_.count && !plan_.duration);
}

std::size_t BackgroundRun::available() const {
    const std::lock_guard lock(mutex_);
    return readings_.size();
}

std::vector<StoredReading> BackgroundRun::readings(std::size_t first, std::size_t count) const {
    const std::lock_guard lock(mutex_);
    if (first >= readings_.size()) return {};
    const auto begin = readings_.begin() + static_cast<std::ptrdiff_t>(first);
    return {begin, begin + static_cast<std::ptrdiff_t>(std::min(count, readings_.size() - first))};
}

void BackgroundRun::discard(std::size_t count) {
    const std::lock_guard lock(mutex_);
    readings_.erase(readings_.begin(), readings_.begin() + static_cast<std::ptrdiff_t>(std::min(count, readings_.size())));
    if (readings_.empty()) {
        std::deque<StoredReading>().swap(readings_);
        if (count >= givenBackAt) GiveBackFreedMemory();
    }
    // During a run the freed room stays booked for the readings to come; afterwards it is
    // returned.
    if (!running_) releaseDownTo(readings_.size());
}

void BackgroundRun::clear() {
    abort();
    const std::lock_guard lock(mutex_);
    forgetReadings();
    failure_.reset();
}

std::optional<ReadingsNote> BackgroundRun::takeReadingsNote() {
    const std::lock_guard lock(mutex_);
    std::optional<ReadingsNote> note = note_;
    note_.reset();
    return note;
}

std::optional<ScpiError> BackgroundRun::takeFailure() {
    const std::lock_guard lock(mutex_);
    std::optional<ScpiError> failure = std::move(failure_);
    // Moving from an optional leaves it engaged; without the reset the failure would be reported
    // again.
    failure_.reset();
    return failure;
}

}  // namespace vantrel::scpi
