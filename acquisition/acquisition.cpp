#include "acquisition/acquisition.h"

#include "card/converter.h"

namespace vantrel {

Acquisition::Acquisition(AcquisitionPlan plan, TickClock& clock, StopRequest& stop)
    : plan_(std::move(plan)), clock_(clock), stop_(stop), schedule_(plan_.interval) {}

bool Acquisition::tickDue(std::chrono::nanoseconds now) const {
    if (plan_.count && schedule_.ticks() >= *plan_.count) return false;
    if (plan_.duration) {
        // Back to back, the run ends with the duration; on a schedule, with
        // the last deadline before it.
        const auto at = schedule_.interval().count() == 0 ? now : schedule_.nextDue();
        if (at >= *plan_.duration) return false;
    }
    return true;
}

AcquisitionSummary Acquisition::run(SampleSink& sink) {
    summary_ = {};
    const std::chrono::nanoseconds start = clock_.now();
    const auto since = [&] { return clock_.now() - start; };
    // The clock is read once when a tick starts and once after each sample;
    // a tick that needs no wait starts when the previous one was done.
    std::chrono::nanoseconds readyAt{0};
    while (!stop_.requested() && !sink.enough() && tickDue(readyAt)) {
        std::chrono::nanoseconds now = readyAt;
        if (schedule_.nextDue() > readyAt) {
            clock_.sleepUntil(start + schedule_.nextDue(), stop_);
            if (stop_.requested()) break;
            now = since();
        }
        schedule_.take(readyAt, now);
        summary_.ticks = schedule_.ticks();
        summary_.late = schedule_.late();
        summary_.skipped = schedule_.skipped();
        for (const InputChoice& input : plan_.inputs) {
            if (stop_.requested()) break;
            Sample sample;
            sample.time = now;
            sample.input = input;
            sample.n = AcquireInput(input.channel, input.range);
            sample.volts = SampleVolts(sample.n, input.range, plan_.coefficients);
            sink.take(sample);
            ++summary_.samples;
            now = since();
            summary_.elapsed = now;
        }
        readyAt = plan_.inputs.empty() ? since() : now;
        summary_.elapsed = readyAt;
    }
    summary_.stopped = stop_.requested();
    return summary_;
}

}  // namespace vantrel
