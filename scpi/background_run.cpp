/*
 * Runs one acquisition at a time on a worker thread: start() hands it a plan, the worker's Sink
 * stores the samples in readings_, and callers copy or drop them meanwhile. mutex_ guards the
 * readings, the note, the failure and running_. thread_ is handled without it, so start(),
 * abort(), wait() and clear() belong to one controlling thread, while requestStop() may come from
 * another.
 */
#include "scpi/background_run.h"

#include "acquisition/tick_clock.h"
#include "scpi/card_failures.h"

namespace vantrel::scpi {

class BackgroundRun::Sink final : public SampleSink {
public:
    explicit Sink(BackgroundRun& run) : run_(run) {}
    void take(const Sample& sample) override {
        const std::lock_guard lock(run_.mutex_);
        if (run_.readings_.size() >= run_.capacity_) {
            // The first failure is kept. The sample that no longer fits is dropped before it
            // reaches the note, and the stop request ends the run.
            if (!run_.failure_) run_.failure_ = ScpiError(code::outOfMemory, "readings memory full");
            run_.stop_.request();
            return;
        }
        run_.readings_.push_back({sample.n, sample.input.channel, sample.input.range});
        (run_.note_ ? *run_.note_ : run_.note_.emplace()).add(sample.n);
    }

private:
    BackgroundRun& run_;
};

BackgroundRun::~BackgroundRun() { abort(); }

void BackgroundRun::start(AcquisitionPlan plan) {
    // Joins the previous worker first: assigning to a std::thread that is still joinable would
    // terminate the program.
    abort();
    {
        const std::lock_guard lock(mutex_);
        readings_.clear();
        failure_.reset();
        running_ = true;
    }
    plan_ = std::move(plan);
    // Must follow abort(), which leaves a stop requested; the new run would otherwise start with
    // it set.
    stop_.clear();
    thread_ = std::thread([this] {
        try {
            SteadyTickClock clock;
            Acquisition acquisition(plan_, clock, stop_);
            Sink sink(*this);
            acquisition.run(sink);
        } catch (const std::exception& failure) {
            const std::lock_guard lock(mutex_);
            if (!failure_) failure_ = CardFailureError(failure);
        }
        {
            // Cleared only after a failure has been stored, so whoever sees the run ended also
            // finds its failure.
            const std::lock_guard lock(mutex_);
            running_ = false;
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
                // givenUp is called unlocked, so the worker can go on storing samples however long
                // the answer takes.
                lock.unlock();
                if (givenUp()) stop_.request();
                lock.lock();
            }
            ended_.wait_for(lock, std::chrono::milliseconds(200), [this] { return !running_; });
        }
    }
    // running_ turns false before the worker has returned, hence the join.
    join();
}

bool BackgroundRun::running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

bool BackgroundRun::runningEndless() const {
    const std::lock_guard lock(mutex_);
    return running_ && !plan_.count && !plan_.duration;
}

std::size_t BackgroundRun::available() const {
    const std::lock_guard lock(mutex_);
    return readings_.size();
}

std::vector<StoredReading> BackgroundRun::readings(std::size_t first, std::size_t count) const {
    const std::lock_guard lock(mutex_);
    if (first >= readings_.size()) return {};
    const auto begin = readings_.begin() + static_cast<std::ptrdiff_t>(first);
    // With 10 readings, first 8 and count 5 give min(5, 10 - 8) = 2; the check above keeps the
    // subtraction from wrapping.
    return {begin, begin + static_cast<std::ptrdiff_t>(std::min(count, readings_.size() - first))};
}

void BackgroundRun::discard(std::size_t count) {
    const std::lock_guard lock(mutex_);
    readings_.erase(readings_.begin(), readings_.begin() + static_cast<std::ptrdiff_t>(std::min(count, readings_.size())));
}

void BackgroundRun::clear() {
    abort();
    const std::lock_guard lock(mutex_);
    readings_.clear();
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
    // A moved-from optional still holds a value; the reset is what makes the failure come out
    // once.
    failure_.reset();
    return failure;
}

}  // namespace vantrel::scpi
