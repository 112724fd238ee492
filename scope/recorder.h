// The recording's worker: one thread that reads the card on the acquisition
// core's schedule and keeps the samples until the window takes them. The
// window's thread never touches the card.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisition.h"
#include "scope/recorder_clock.h"

namespace vantrel::scope {

// Where the current run stands, as the window last took it.
struct RecorderProgress {
    bool running = false;
    std::optional<std::string> failure;  // the card's (French) message that ended the run
    std::uint64_t ticks = 0;             // of the current run
    std::uint64_t samples = 0;           // taken by the current run
    std::uint64_t late = 0;              // ticks of the current run taken after their deadline
    std::uint64_t skipped = 0;           // slots the current run passed over
    double rate = 0.0;                   // ticks per second reached by the current run
};

// The name of the thread that takes the readings (15 characters at most).
inline constexpr char readingThreadName[] = "vantrel-enreg";

class Recorder {
public:
    explicit Recorder(RecorderClock& clock);
    // Stops the run and waits for the worker.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts a run of the inputs, one tick every interval, on a new thread.
    // Sample times count from the start of the first run since reset(), so
    // a run after a pause goes on where the time axis is.
    void start(std::vector<InputChoice> inputs, std::chrono::nanoseconds interval);
    // Asks the run to stop between two samples, cuts its sleep short and
    // waits for the worker; nothing runs afterwards.
    void stop();
    // The next run starts a new time origin. Only while stopped.
    void reset() { origin_.reset(); }

    // Appends the samples taken since the last call to into.
    RecorderProgress take(std::vector<Sample>& into);

private:
    class Sink;
    void run(AcquisitionPlan plan);

    RecorderClock& clock_;
    StopRequest stop_;
    std::thread worker_;
    std::optional<std::chrono::nanoseconds> origin_;  // worker's while it runs

    std::mutex mutex_;  // guards what follows
    std::vector<Sample> pending_;
    RecorderProgress progress_;
};

}  // namespace vantrel::scope
