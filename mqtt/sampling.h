// The sampling thread: the chosen inputs read on every tick of the rate (the
// family's Acquisition), cut into blocks of a fixed duration, each handed to
// the buffer as soon as it is complete. It never waits for the broker:
// the buffer takes every block at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/stop_request.h"
#include "mqtt/block_buffer.h"

namespace vantrel::mqtt {

struct SamplingPlan {
    std::vector<std::uint8_t> inputs;
    std::uint8_t range = 0;
    unsigned rate = 100;  // ticks per second
    std::chrono::milliseconds block{100};
};

class Sampling {
public:
    // Starts the thread. When the card fails, the failure's text is kept,
    // failed() becomes true and programStop is requested.
    Sampling(SamplingPlan plan, BlockBuffer& buffer, StopRequest& programStop);
    // Stops and joins (the last, partial block reaches the buffer).
    ~Sampling();
    void stop();

    bool failed() const { return failed_.load(); }
    const std::string& failure() const { return failure_; }  // after stop()
    std::uint64_t samples() const { return samples_.load(); }

private:
    void run();

    SamplingPlan plan_;
    BlockBuffer& buffer_;
    StopRequest& programStop_;
    StopRequest stop_;
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> samples_{0};
    std::string failure_;
    std::thread thread_;
};

}  // namespace vantrel::mqtt
