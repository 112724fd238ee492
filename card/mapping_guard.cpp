/*
 * Keeps a fixed table of guarded address ranges that a process-wide SIGBUS handler searches.
 * Constructing a GuardedMapping fills a slot, and destroying it frees the slot. The handler takes
 * no lock, so the order of the atomic stores is what keeps a slot consistent for it.
 */
#include "card/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace vantrel {
namespace {

// Read by the handler: plain atomics, no locks, no allocation.
struct Slot {
    // Zero marks a free slot, both for the handler and for registration.
    std::atomic<std::uintptr_t> base{0};
    std::atomic<std::size_t> length{0};
    std::atomic<bool> lost{false};
};

constexpr int slotCount = 16;
Slot slots[slotCount];
std::mutex slotsTaken;  // registration only, never in the handler
struct sigaction previous {};

extern "C" void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        const std::uintptr_t base = slot.base.load(std::memory_order_acquire);
        const std::size_t length = slot.length.load(std::memory_order_acquire);
        // Subtracting avoids an overflow in base + length. With base 0x10000 and length 0x2000,
        // address 0x11fff matches and 0x12000 does not.
        if (base == 0 || address < base || address - base >= length) continue;
        // mmap is async-signal-safe: the faulting access is retried on the
        // zero page and completes.
        void* zeros = ::mmap(reinterpret_cast<void*>(base), length, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            slot.lost.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // Not ours (or not mendable): what would have happened without us.
    if (previous.sa_flags & SA_SIGINFO) {
        // SA_SIGINFO tells which of the two handler members was set, so it is tested before either
        // is used.
        if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);  // the access faults again, and ends the program
}

void InstallHandler() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous);
}

}  // namespace

// The handler is in place before the range is published. With all 16 slots in use, the next
// registration throws.
GuardedMapping::GuardedMapping(void* base, std::size_t length) : slot_(-1) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandler);
    const std::lock_guard lock(slotsTaken);
    for (int i = 0; i < slotCount; ++i) {
        if (slots[i].base.load() != 0) continue;
        slots[i].lost.store(false);
        slots[i].length.store(length);
        // Stored last with release: a handler that loads this base also sees the length and the
        // cleared lost flag.
        slots[i].base.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
        slot_ = i;
        return;
    }
    throw std::runtime_error("too many guarded mappings");
}

// Destroy the guard before unmapping: while the slot is filled, a fault in whatever is mapped
// there next would be taken for this one and overwritten with zeros.
GuardedMapping::~GuardedMapping() {
    const std::lock_guard lock(slotsTaken);
    slots[slot_].base.store(0, std::memory_order_release);
}

bool GuardedMapping::lost() const { return slots[slot_].lost.load(std::memory_order_acquire); }

}  // namespace vantrel
