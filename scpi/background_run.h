// An acquisition run in a thread of its own, on the acquisition core's
// schedule, keeping its readings until they are fetched or removed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/stop_request.h"
#include "scpi/errors.h"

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

class BackgroundRun {
public:
    // Readings kept at most; a run that fills them stops with -225.
    static constexpr std::size_t defaultCapacity = std::size_t{1} << 22;

    explicit BackgroundRun(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}
    // Aborts a run still going.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Drops the readings of the previous run and starts this one. A run
    // still going is aborted first.
    void start(AcquisitionPlan plan);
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
    // The coefficients of the last run, if any.
    const std::optional<Coefficients>& coefficients() const { return plan_.coefficients; }

private:
    class Sink;
    void join();

    std::size_t capacity_;
    AcquisitionPlan plan_;
    StopRequest stop_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    std::deque<StoredReading> readings_;
    std::optional<ScpiError> failure_;
    std::optional<ReadingsNote> note_;
};

}  // namespace vantrel::scpi
