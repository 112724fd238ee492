#include "scope/recorder_session.h"

namespace vantrel::scope {

RecorderSession::RecorderSession(RecorderClock& clock) : recorder_(clock) {}

RecorderSession::~RecorderSession() { recorder_.stop(); }

bool RecorderSession::start(const std::vector<InputChoice>& inputs, std::chrono::nanoseconds interval) {
    if (running_) return false;
    const bool fresh = recording_ == nullptr;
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
}

}  // namespace vantrel::scope
