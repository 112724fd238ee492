/*
 * Runs one acquisition on a producer thread and passes its samples to the reader in blocks. The
 * sink fills a block outside the lock, then moves it into queue_ under mutex_, and next() takes it
 * from the front. changed_ serves both directions: it wakes the producer when there is room or a
 * stop, and the reader when there is a block or the end.
 */
#include "python/block_stream.h"

#include "acquisition/tick_clock.h"

namespace vantrel::python {

class BlockStream::QueueSink final : public SampleSink {
public:
    explicit QueueSink(BlockStream& stream) : stream_(stream) { block_.reserve(stream.blockValues_); }

    void take(const Sample& sample) override {
        block_.push_back(sample.n);
        if (block_.size() == stream_.blockValues_) handOver();
    }

    // The block so far goes to the queue, once there is room for it.
    void handOver() {
        std::unique_lock lock(stream_.mutex_);
        // A stop must end this wait too, or a full queue that nobody reads would leave stopRun
        // stuck in its join.
        stream_.changed_.wait(lock, [&] {
            return stream_.queue_.size() < stream_.depth_ || stream_.stop_.requested();
        });
        if (stream_.stop_.requested()) {
            block_.clear();
            return;
        }
        if (!block_.empty()) stream_.queue_.push_back(std::move(block_));
        block_ = {};
        block_.reserve(stream_.blockValues_);
        // The live summary is read on the producer's own thread; the reader sees just this copy,
        // under the mutex.
        if (acquisition_) stream_.noteSummary(acquisition_->summary());
        lock.unlock();
        stream_.changed_.notify_all();
    }

    // The inputs of a tick cut short by a stop are not a row.
    void dropPartialTick(std::size_t inputs) { block_.resize(block_.size() - block_.size() % inputs); }

    const Acquisition* acquisition_ = nullptr;

private:
    BlockStream& stream_;
    std::vector<std::uint16_t> block_;
};

// blockValues_ is computed from plan_, not from the moved-from argument, so plan_ must stay
// declared before it. 100 ticks of 3 inputs make blocks of 300 values.
BlockStream::BlockStream(CardSession& session, AcquisitionPlan plan, std::size_t blockTicks,
                         std::size_t depth)
    : session_(session),
      plan_(std::move(plan)),
      blockValues_(blockTicks * plan_.inputs.size()),
      depth_(depth) {
    session_.requireOpen();
    session_.attach(this);
    thread_ = std::thread([this] { produce(); });
}

BlockStream::~BlockStream() {
    stopRun();
    session_.detach(this);
}

void BlockStream::noteSummary(const AcquisitionSummary& summary) {
    counters_.ticks = summary.ticks;
    counters_.samples = summary.samples;
    counters_.late = summary.late;
    counters_.skipped = summary.skipped;
}

void BlockStream::produce() {
    SteadyTickClock clock;
    Acquisition acquisition(plan_, clock, stop_);
    QueueSink sink(*this);
    sink.acquisition_ = &acquisition;
    std::exception_ptr failure;
    try {
        acquisition.run(sink);
    } catch (...) {
        failure = std::current_exception();
    }
    sink.dropPartialTick(plan_.inputs.size());
    sink.handOver();
    const std::lock_guard lock(mutex_);
    noteSummary(acquisition.summary());
    failure_ = failure;
    // Set after the last hand-over, so an empty queue with ended_ true means that no block is
    // still to come.
    ended_ = true;
    changed_.notify_all();
}

BlockStream::Next BlockStream::next(std::vector<std::uint16_t>& out, std::chrono::nanoseconds wait) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, wait, [&] { return !queue_.empty() || ended_; })) return Next::notYet;
    // Blocks still queued are handed out before the end is told, even after a stop.
    if (queue_.empty()) return Next::ended;
    out = std::move(queue_.front());
    queue_.pop_front();
    ++counters_.blocks;
    lock.unlock();
    changed_.notify_all();
    return Next::block;
}

StreamCounters BlockStream::counters() const {
    const std::lock_guard lock(mutex_);
    return counters_;
}

std::exception_ptr BlockStream::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

void BlockStream::stopRun() noexcept {
    {
        const std::lock_guard lock(mutex_);
        // Requested under the mutex: between the producer's test and its sleep, the stop and its
        // notify would both be missed.
        stop_.request();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace vantrel::python
