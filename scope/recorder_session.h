// The recorder's run, without any widget: the worker that reads the card,
// the recording it fills, the run's state and its counters, the trigger
// that watches the samples taken, and the steps of a run (start, pause, a
// run that ends by itself, clear). The window shows it and calls its
// steps; a test drives it alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "acquisition/trigger.h"
#include "acquisition/utc_time.h"
#include "scope/recorder.h"
#include "scope/recording.h"

namespace vantrel::scope {

class RecorderSession {
public:
    // clock: the time the worker reads the card on; it must outlive the session.
    explicit RecorderSession(RecorderClock& clock);
    // Stops the worker.
    ~RecorderSession();
    RecorderSession(const RecorderSession&) = delete;
    RecorderSession& operator=(const RecorderSession&) = delete;

    // A new recording of the inputs, one tick every interval, when none is
    // held (true then); else the one held goes on along its time axis and
    // the arguments are not used. The inputs are not empty.
    bool start(const std::vector<InputChoice>& inputs, std::chrono::nanoseconds interval);
    // Stops the worker between two readings and keeps its last samples.
    void pause();
    // The trigger of the runs started from now on (nothing: none). Its
    // input must be one of the recording's.
    void setTrigger(std::optional<TriggerSettings> settings) { triggerSettings_ = settings; }
    // The trigger of the current (or last) run, fed every sample taken.
    const TriggerEngine* trigger() const { return trigger_.get(); }
    // The last window it captured in the recording held, and how many.
    const std::optional<CapturedWindow>& lastCapture() const { return lastCapture_; }
    std::size_t captures() const { return captures_; }

    // What a take found.
    enum class Taken { nothing, samples, captured, ended };
    // Takes the worker's new samples into the recording and hands them to
    // the trigger; `captured` once a single capture is done, `ended` once
    // the run has stopped by itself (a card failure: failure()): the
    // session is paused then, every sample taken held.
    Taken take();
    // Drops the recording held and the counters. Only while paused.
    void clear();

    bool running() const { return running_; }
    // The current (or last) run as last taken from the worker.
    const RecorderProgress& progress() const { return progress_; }
    // Counted over every run of the recording held.
    std::uint64_t late() const { return earlierLate_ + progress_.late; }
    std::uint64_t skipped() const { return earlierSkipped_ + progress_.skipped; }
    // What is held, or nothing before the first start and after clear().
    const Recording* held() const { return recording_.get(); }
    // The samples of the last take.
    const std::vector<Sample>& lastTaken() const { return batch_; }
    // When the recording held began, in absolute time.
    WallTime startedAt() const { return startedAt_; }
    // Readings held that no CSV export has taken yet.
    bool unexported() const { return unexported_; }
    void exported() { unexported_ = false; }

private:
    Recorder recorder_;
    std::unique_ptr<Recording> recording_;
    bool running_ = false;
    RecorderProgress progress_;
    std::uint64_t earlierLate_ = 0;     // of the runs before the current one
    std::uint64_t earlierSkipped_ = 0;  // of the runs before the current one
    std::vector<Sample> batch_;
    bool unexported_ = false;
    std::optional<TriggerSettings> triggerSettings_;
    std::unique_ptr<TriggerEngine> trigger_;
    std::vector<CapturedWindow> windows_;
    std::optional<CapturedWindow> lastCapture_;
    std::size_t captures_ = 0;
    WallTime startedAt_;
};

}  // namespace vantrel::scope
