/*
 * Runs a plan through a sink that fills the caller's memory with a single running index: with 4
 * inputs, input 1 of tick 2, both counted from 0, lands at index 9.
 */
#include "python/buffer_reading.h"

#include "acquisition/tick_clock.h"

namespace vantrel::python {
namespace {

class BufferSink final : public SampleSink {
public:
    explicit BufferSink(SampleBuffer buffer) : buffer_(buffer) {}
    void take(const Sample& sample) override {
        if (next_ >= buffer_.size) return;  // the plan's count fills it exactly
        // Each pointer is tested by itself, so the array not wanted is left null.
        if (buffer_.volts) buffer_.volts[next_] = sample.volts;
        if (buffer_.counts) buffer_.counts[next_] = sample.n;
        ++next_;
    }

private:
    SampleBuffer buffer_;
    std::size_t next_ = 0;
};

}  // namespace

AcquisitionSummary ReadIntoBuffer(const AcquisitionPlan& plan, SampleBuffer buffer, StopRequest& stop) {
    SteadyTickClock clock;
    Acquisition acquisition(plan, clock, stop);
    BufferSink sink(buffer);
    return acquisition.run(sink);
}

}  // namespace vantrel::python
