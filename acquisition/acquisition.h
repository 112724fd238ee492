// One acquisition run: on every tick of a schedule, each chosen input is read
// once, in the order given, and handed on as a sample.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "acquisition/sample.h"
#include "acquisition/schedule.h"
#include "acquisition/stop_request.h"
#include "acquisition/tick_clock.h"

namespace vantrel {

struct AcquisitionPlan {
    std::vector<InputChoice> inputs;
    std::chrono::nanoseconds interval{0};
    // How long it runs: a number of ticks, or the ticks due before the end
    // of a duration; with neither, until stopped.
    std::optional<std::uint64_t> count;
    std::optional<std::chrono::nanoseconds> duration;
    std::optional<Coefficients> coefficients;
};

// Where the samples go, one at a time, as they are taken.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void take(const Sample& sample) = 0;
    // A sink that has all it wants ends the run: looked at before every
    // tick, so that a run so ended keeps its ticks whole.
    virtual bool enough() const { return false; }
};

struct AcquisitionSummary {
    std::uint64_t ticks = 0;
    std::uint64_t samples = 0;
    std::uint64_t late = 0;     // ticks taken after their deadline
    std::uint64_t skipped = 0;  // slots passed over, no tick taken
    std::chrono::nanoseconds elapsed{0};
    bool stopped = false;  // ended by a stop request
};

class Acquisition {
public:
    Acquisition(AcquisitionPlan plan, TickClock& clock, StopRequest& stop);

    // Runs the plan to its end, to a stop request, which is looked at
    // before every sample, or to the sink's enough(). A failure of the card (or of the sink) leaves the
    // run; every sample taken before it has reached the sink, and summary()
    // still tells what was done.
    AcquisitionSummary run(SampleSink& sink);
    const AcquisitionSummary& summary() const { return summary_; }
    const AcquisitionPlan& plan() const { return plan_; }

private:
    bool tickDue(std::chrono::nanoseconds now) const;

    AcquisitionPlan plan_;
    TickClock& clock_;
    StopRequest& stop_;
    Schedule schedule_;
    AcquisitionSummary summary_;
};

}  // namespace vantrel
