/*
 * Holds one process-wide callback in an atomic pointer, loaded once per call so that the test and
 * the call use the same value.
 */
#include "card/output_hook.h"

#include <atomic>

namespace vantrel {
namespace {

std::atomic<void (*)()> beforeOutputWrite{nullptr};

}  // namespace

void SetBeforeOutputWrite(void (*hook)()) noexcept { beforeOutputWrite = hook; }

void BeforeOutputWrite() {
    if (void (*hook)() = beforeOutputWrite.load()) hook();
}

}  // namespace vantrel
