#include "scope/recorder_session.h"

namespace vantrel::scope {

RecorderSession::RecorderSession(RecorderClock& clock) : recorder_(clock) {}

RecorderSession::~RecorderSession() { recorder_.stop(); }

bool RecorderSession::start(const std::vector<InputChoice>& inputs, std::chrono::nanoseconds interval) {
    if (running_) return false;
    const bool fresh = recording_ == nullptr;
    // A new engine each run: a window never spans a pause. Made first: it
    // throws on settings it cannot follow, before anything changes.
    trigger_ = triggerSettings_ ? std::make_unique<TriggerEngine>(fresh ? inputs : recording_->inputs(),
                                                                  *triggerSettings_)
                                : nullptr;
    if (fresh) {
        recording_ = std::make_unique<Recording>(inputs, interval);
        recorder_.reset();
        startedAt_ = std::chrono::system_clock::now();
    }
    recording_->beginRun();
    earlierLate_ += progress_.late;
    earlierSkipped_ += progress_.skipped;
    recorder_.start(recording_->inputs(), recording_->interval());
    running_ = true;
    progress_ = {};
    progress_.running = true;
    return fresh;
}

void RecorderSession::pause() {
    recorder_.stop();
    running_ = false;
    take();
}

RecorderSession::Taken RecorderSession::take() {
    batch_.clear();
    progress_ = recorder_.take(batch_);
    if (recording_) recording_->add(batch_);
    if (!batch_.empty()) unexported_ = true;
    if (trigger_ && !batch_.empty()) {
        windows_.clear();
        trigger_->feed(batch_, windows_);
        if (!windows_.empty()) {
            lastCapture_ = std::move(windows_.back());
            captures_ += windows_.size();
        }
        if (trigger_->finished() && running_) {
            // A single capture done: the run stops, keeping what it took since.
            recorder_.stop();
            running_ = false;
            std::vector<Sample> rest;
            progress_ = recorder_.take(rest);
            recording_->add(rest);
            batch_.insert(batch_.end(), rest.begin(), rest.end());
            return Taken::captured;
        }
    }
    if (running_ && !progress_.running) {
        // The worker has stopped by itself: what it took last is in batch_
        // already; joining it takes nothing more.
        recorder_.stop();
        running_ = false;
        return Taken::ended;
    }
    return batch_.empty() ? Taken::nothing : Taken::samples;
}

void RecorderSession::clear() {
    if (running_) return;
    recording_.reset();
    unexported_ = false;
    earlierLate_ = 0;
    earlierSkipped_ = 0;
    progress_ = {};
    batch_.clear();
    trigger_.reset();
    lastCapture_.reset();
    captures_ = 0;
}

}  // namespace vantrel::scope
