/*
 * Runs an acquisition on its own thread and turns its samples into numbered blocks for the buffer.
 * run() ties the run's clock to UTC once, then the acquisition hands samples to the cutter's
 * take(), which pushes the current block when a sample belongs to another slot. After a stop or a
 * card failure, a last flush() delivers what remains.
 */
#include "mqtt/sampling.h"

#include <utility>

#include "acquisition/acquisition.h"
#include "acquisition/tick_clock.h"
#include "card/failures.h"

namespace vantrel::mqtt {
namespace {

// Samples into blocks of a fixed duration of the run's clock.
class BlockCutter final : public SampleSink {
public:
    BlockCutter(BlockBuffer& buffer, std::chrono::nanoseconds blockLength, std::int64_t epochOffset,
                std::atomic<std::uint64_t>& samples)
        : buffer_(buffer), blockLength_(blockLength), epochOffset_(epochOffset), samples_(samples) {}

    void take(const Sample& sample) override {
        // Slots count from the clock's zero: with 100 ms blocks, a sample at 250 ms falls in slot
        // 2. A slot without samples yields no block.
        const std::int64_t slot = sample.time / blockLength_;
        if (slot != slot_ && !current_.samples.empty()) flush();
        slot_ = slot;
        current_.samples.push_back({epochOffset_ + sample.time.count(), sample.input.channel, sample.volts});
        samples_.fetch_add(1, std::memory_order_relaxed);
    }

    void flush() {
        if (current_.samples.empty()) return;
        const std::size_t size = current_.samples.size();
        buffer_.push(std::move(current_));
        // The number advances with each push, whatever the buffer then does with the block, so a
        // dropped one leaves a gap.
        current_ = SampleBlock{++number_, {}};
        current_.samples.reserve(size);
    }

private:
    BlockBuffer& buffer_;
    std::chrono::nanoseconds blockLength_;
    std::int64_t epochOffset_;
    std::atomic<std::uint64_t>& samples_;
    std::int64_t slot_ = -1;
    std::uint64_t number_ = 0;
    SampleBlock current_;
};

}  // namespace

// thread_ is declared last, so the members run() uses are initialised before the thread starts.
Sampling::Sampling(SamplingPlan plan, BlockBuffer& buffer, StopRequest& programStop)
    : plan_(std::move(plan)), buffer_(buffer), programStop_(programStop), thread_([this] { run(); }) {}

Sampling::~Sampling() { stop(); }

void Sampling::stop() {
    stop_.request();
    if (thread_.joinable()) thread_.join();
}

void Sampling::run() {
    SteadyTickClock clock;
    const std::int64_t epochOffset =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() -
        clock.now().count();
    AcquisitionPlan plan;
    for (const std::uint8_t channel : plan_.inputs) plan.inputs.push_back({channel, plan_.range});
    plan.interval = std::chrono::nanoseconds{1000000000LL / plan_.rate};
    Acquisition acquisition(plan, clock, stop_);
    BlockCutter cutter(buffer_, plan_.block, epochOffset, samples_);
    try {
        acquisition.run(cutter);
    } catch (const PanelFailure& failure) {
        // The text is written before failed_ is set, so a thread that sees failed() true finds it
        // complete.
        failure_ = failure.what();
        failed_.store(true);
        programStop_.request();
    }
    cutter.flush();
}

}  // namespace vantrel::mqtt
