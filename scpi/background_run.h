// An acquisition run in a thread of its own, on the acquisition core's
// schedule, keeping its readings until they are fetched or removed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/realtime.h"
#include "acquisition/stop_request.h"
#include "acquisition/trigger.h"
#include "scpi/errors.h"
#include "scpi/readings_memory.h"

namespace vantrel::scpi {

struct StoredReading {
    std::uint16_t n;
    std::uint8_t channel;
    std::uint8_t range;
};

// A reading at either end of the converter's 12 bits.
inline bool Saturated(std::uint16_t n) { return n == 0 || n >= 4095; }

// The readings taken since it was last asked for.
struct ReadingsNote {
    bool saturatedSeen = false;
    bool lastSaturated = false;
    void add(std::uint16_t n) {
        lastSaturated = Saturated(n);
        saturatedSeen = saturatedSeen || lastSaturated;
    }
};

// A run that keeps only the windows its trigger captures, one after the
// other, each of settings.windowTicks scans; it ends after windows of them
// (none: only a stop ends it).
struct TriggeredRun {
    TriggerSettings settings;
    std::optional<std::uint64_t> windows;
};

class BackgroundRun {
public:
    // Readings kept at most; a run that fills them stops with -225.
    static constexpr std::size_t defaultCapacity = std::size_t{1} << 22;
    // What a run that only a stop ends (or one longer than the capacity,
    // its readings taken by R? as they come) reserves at a time.
    static constexpr std::size_t reservationStep = std::size_t{1} << 16;

    // shared: the memory all sessions' runs take their readings from (none:
    // the capacity alone bounds them).
    explicit BackgroundRun(std::size_t capacity = defaultCapacity, std::shared_ptr<ReadingsMemory> shared = nullptr)
        : capacity_(capacity), shared_(std::move(shared)) {}
    // Aborts a run still going; its memory is given back.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // The readings a plan takes; nothing for a run that only a stop ends.
    static std::optional<std::uint64_t> ReadingsOf(const AcquisitionPlan& plan,
                                                   const std::optional<TriggeredRun>& trigger = std::nullopt);

    // Drops the readings of the previous run and starts this one. A run
    // still going is aborted first. Throws -225, and starts nothing, when
    // the memory the run reserves is not free: all of its readings (up to
    // the capacity), or a first step of them for a run longer than that.
    // With a trigger, the plan's count and duration are not looked at:
    // the trigger's windows end the run. Throws std::invalid_argument on
    // trigger settings the engine cannot follow.
    void start(AcquisitionPlan plan, std::optional<TriggeredRun> trigger = std::nullopt);
    // Stops the run between two samples and waits for its thread.
    void abort();
    // Asks the run to stop, from any thread, without waiting.
    void requestStop() noexcept { stop_.request(); }
    // Returns once the run has ended (by its count, a failure or abort()).
    // givenUp, when set, is asked at once and every 200 ms meanwhile; once
    // it answers true the run is stopped.
    void wait(const std::function<bool()>& givenUp = {});
    bool running() const;
    // A run is going that only a stop ends (no count, no duration).
    bool runningEndless() const;

    std::size_t capacity() const { return capacity_; }
    std::size_t available() const;
    // Up to count of the readings kept from the first-th (0: the oldest).
    std::vector<StoredReading> readings(std::size_t first, std::size_t count) const;
    // Up to count of the oldest readings forgotten.
    void discard(std::size_t count);
    // Aborts a run still going and forgets its readings and failure.
    void clear();
    // Nothing when no reading was taken since the last call.
    std::optional<ReadingsNote> takeReadingsNote();
    // The failure that ended the last run, once.
    std::optional<ScpiError> takeFailure();
    // The runs' thread in real time from the next run on (acquisition/realtime.h).
    void useRealtime(RealtimeReport report) { realtime_ = std::move(report); }
    // The coefficients of the last run, if any.
    const std::optional<Coefficients>& coefficients() const { return plan_.coefficients; }

private:
    class Sink;
    void join();
    // With mutex_ held: n readings more reserved, false when not free.
    bool reserveMore(std::size_t n);
    // With mutex_ held: the reservation down to keep readings.
    void releaseDownTo(std::size_t keep);
    // With mutex_ held: every reading forgotten, their memory given back.
    void forgetReadings();

    std::size_t capacity_;
    std::shared_ptr<ReadingsMemory> shared_;
    std::size_t reserved_ = 0;
    AcquisitionPlan plan_;
    std::optional<TriggeredRun> trigger_;
    std::unique_ptr<TriggerEngine> engine_;  // the run's thread's while it runs
    StopRequest stop_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    std::deque<StoredReading> readings_;
    std::optional<ScpiError> failure_;
    std::optional<ReadingsNote> note_;
    std::optional<RealtimeReport> realtime_;
};

}  // namespace vantrel::scpi
