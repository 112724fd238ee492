/*
 * Counts the readings reserved against a fixed capacity under one mutex, and returns freed heap
 * memory to the system on glibc.
 */
#include "scpi/readings_memory.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantrel::scpi {

bool ReadingsMemory::reserve(std::size_t readings) {
    const std::lock_guard lock(mutex_);
    // Compared by subtraction, as reserved_ + readings could wrap round.
    if (readings > capacity_ - reserved_) return false;
    reserved_ += readings;
    return true;
}

void ReadingsMemory::release(std::size_t readings) {
    const std::lock_guard lock(mutex_);
    reserved_ -= std::min(readings, reserved_);
}

std::size_t ReadingsMemory::free() const {
    const std::lock_guard lock(mutex_);
    return capacity_ - reserved_;
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vantrel::scpi
