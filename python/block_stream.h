// An endless (or counted) acquisition in blocks of ticks, taken on a thread
// of its own and handed over through a bounded queue: when the reader falls
// behind and the queue is full, the acquisition waits for room, and the
// ticks it could not take on time are counted as late and skipped, as
// every run of the family counts them; nothing taken is ever dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition/acquisition.h"
#include "python/card_session.h"

namespace vantrel::python {

struct StreamCounters {
    std::uint64_t ticks = 0;
    std::uint64_t samples = 0;
    std::uint64_t late = 0;
    std::uint64_t skipped = 0;
    std::uint64_t blocks = 0;  // blocks handed to the reader
};

class BlockStream final : public SessionRun {
public:
    enum class Next { block, notYet, ended };

    // Starts at once. blockTicks: the ticks of a block; depth: the blocks
    // the queue holds at most.
    BlockStream(CardSession& session, AcquisitionPlan plan, std::size_t blockTicks, std::size_t depth);
    ~BlockStream() override;
    BlockStream(const BlockStream&) = delete;
    BlockStream& operator=(const BlockStream&) = delete;

    // The next block's counts (ticks × inputs, row after row) into out;
    // notYet when none came within wait; ended once the run is over and
    // every block was handed on (then failure() tells why it ended).
    Next next(std::vector<std::uint16_t>& out, std::chrono::nanoseconds wait);
    // The counters as of the last block handed over, or of the end.
    StreamCounters counters() const;
    // The card failure that ended the run, or null.
    std::exception_ptr failure() const;
    const AcquisitionPlan& plan() const { return plan_; }
    // Ends the run (at once: between two samples or in a tick's wait).
    void stopRun() noexcept override;

private:
    class QueueSink;
    void produce();
    // With mutex_ held.
    void noteSummary(const AcquisitionSummary& summary);

    CardSession& session_;
    AcquisitionPlan plan_;
    std::size_t blockValues_;
    std::size_t depth_;
    StopRequest stop_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint16_t>> queue_;
    StreamCounters counters_;
    bool ended_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace vantrel::python
