// The clock a recording runs on: a tick clock whose sleep a pause or a
// close can cut short at once, however long the period.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "acquisition/realtime.h"
#include "acquisition/tick_clock.h"

namespace vantrel::scope {

class RecorderClock : public TickClock {
public:
    // Ends a sleepUntil() in progress once its stop request is set.
    virtual void wake() = 0;

    // The reading thread of each run in real time (--realtime), its lines
    // told to report.
    void useRealtime(RealtimeReport report) { realtimeReport_ = std::move(report); }
    const std::optional<RealtimeReport>& realtime() const { return realtimeReport_; }

private:
    std::optional<RealtimeReport> realtimeReport_;
};

// The steady clock: waits on a condition until shortly before the
// deadline, then leaves the last stretch to SteadyTickClock's precise wait.
class SteadyRecorderClock final : public RecorderClock {
public:
    static constexpr std::chrono::nanoseconds handOver{std::chrono::microseconds{500}};

    std::chrono::nanoseconds now() override { return steady_.now(); }
    void sleepUntil(std::chrono::nanoseconds deadline, const StopRequest& stop) override;
    void wake() override;

private:
    SteadyTickClock steady_;
    std::mutex mutex_;
    std::condition_variable woken_;
};

}  // namespace vantrel::scope
