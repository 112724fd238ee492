// Readings into memory the caller owns: tick after tick, each input of the
// plan in its order, so the buffer is rows of ticks and columns of inputs.
// Counts or volts (the range's scale), one store per sample and nothing
// else made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acquisition/acquisition.h"

namespace vantrel::python {

// Where the samples go: volts (doubles) or counts (16-bit), size values.
struct SampleBuffer {
    double* volts = nullptr;
    std::uint16_t* counts = nullptr;
    std::size_t size = 0;
};

// Runs the plan (its count of ticks) into buffer, to the end or to a stop.
// Returns what the run did; the values stored are summary.samples.
AcquisitionSummary ReadIntoBuffer(const AcquisitionPlan& plan, SampleBuffer buffer, StopRequest& stop);

}  // namespace vantrel::python
