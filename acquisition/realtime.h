// Real-time scheduling for a sampling thread (--realtime): that thread
// alone runs SCHED_FIFO at a modest priority, the process's memory stays
// locked as it is touched (mlockall, pages locked on fault; where
// RLIMIT_MEMLOCK is too low for it, the thread's stack alone) and the
// thread's stack is pre-faulted; a watchdog of a higher priority, which only sleeps
// and reads a clock, drops the thread back to the ordinary scheduling when
// it keeps the processor more than a share of a watch period, so that no
// loop of it can take a core from the operator.
//
// The right comes from RLIMIT_RTPRIO (the Debian package gives it to the
// group vantrel-realtime in /etc/security/limits.d/vantrel-realtime.conf) or
// from CAP_SYS_NICE, which every program drops at its start:
// KeepRealtimeRight() turns it into RLIMIT_RTPRIO first, or, where the hard
// limit cannot be raised (no CAP_SYS_RESOURCE), has the drop keep
// CAP_SYS_NICE permitted alone, made effective by a sampling thread for its
// own change of scheduling only. Without either the thread runs as it would
// have, and one line says so.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

namespace vantrel {

struct RealtimeSettings {
    int priority = 10;  // of 1 to 99: above the ordinary threads, below the kernel's own
    // The watchdog looks this often at the processor time the thread took.
    std::chrono::milliseconds watchPeriod{100};
    // More than this share of a period is an overrun (a 1 ms tick takes a
    // tenth at most; a back-to-back run, --interval 0, takes it all).
    double overrunShare = 0.5;
};

enum class RealtimeEvent { granted, refused, dropped };
// Told each event with its French line (without the program's name); the
// drop is told from the watchdog's thread.
using RealtimeReport = std::function<void(RealtimeEvent, const std::string& line)>;

// "program : line" on err. A program whose sampling threads come and go
// says the grant or the refusal once, on the first thread; a drop each time.
RealtimeReport RealtimeLinesOn(std::FILE* err, std::string program);

// Before the capabilities are dropped (DropAllCapabilities), for a program
// asked to run in real time: with CAP_SYS_NICE permitted, RLIMIT_RTPRIO is
// raised to the watchdog's priority (one above the thread's), else the drop
// is told to keep CAP_SYS_NICE permitted. Nothing without CAP_SYS_NICE.
void KeepRealtimeRight(int priority = RealtimeSettings{}.priority);

// Made on the sampling thread, for as long as it samples.
class RealtimeSampling {
public:
    RealtimeSampling(const RealtimeSettings& settings, RealtimeReport report);
    // The ordinary scheduling back (when the watchdog has not already given
    // it back), the watchdog stopped, the memory unlocked by the last one.
    ~RealtimeSampling();
    RealtimeSampling(const RealtimeSampling&) = delete;
    RealtimeSampling& operator=(const RealtimeSampling&) = delete;

    bool granted() const { return granted_; }
    bool dropped() const { return dropped_.load(); }

private:
    void watch();

    RealtimeSettings settings_;
    RealtimeReport report_;
    pthread_t thread_;
    bool granted_ = false;
    bool locked_ = false;
    std::uintptr_t lockedStack_ = 0;  // the stack's pages locked alone
    std::atomic<bool> dropped_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread watchdog_;
};

}  // namespace vantrel
