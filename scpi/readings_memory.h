// The memory every session's readings share, so that the whole server stays
// within its bound however many clients fill theirs. A run reserves what it
// may hold before it starts (a run that could hold everything it takes is
// refused at once when that is not free), then more as it grows; what it
// reserved comes back as its readings go. Thread-safe.
#pragma once

#include <cstddef>
#include <mutex>

namespace vantrel::scpi {

class ReadingsMemory {
public:
    // What one reading costs kept: its 4 bytes and their share of the
    // store's blocks and of the allocator's headers (measured: 4.1 bytes).
    static constexpr std::size_t bytesPer17Readings = 72;
    // The server's default: 48 MiB of readings, so that with the program
    // itself and the answers in flight it stays within 64 MiB.
    static constexpr std::size_t defaultMebibytes = 48;

    explicit ReadingsMemory(std::size_t readings) : capacity_(readings) {}
    static std::size_t ReadingsIn(std::size_t mebibytes) { return (mebibytes << 20) / bytesPer17Readings * 17; }

    // All or nothing.
    bool reserve(std::size_t readings);
    void release(std::size_t readings);
    std::size_t capacity() const { return capacity_; }
    std::size_t free() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::size_t reserved_ = 0;
};

// Gives the memory freed back to the system (the allocator keeps it
// otherwise, in every thread's arena).
void GiveBackFreedMemory();

}  // namespace vantrel::scpi
