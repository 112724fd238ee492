#include "acquisition/realtime.h"

#include <sched.h>
#include <sys/capability.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

#include "card/hardware_ports.h"

namespace vantrel {
namespace {

// The watchdog runs one step above the thread it watches: the right asked
// for is that step.
int NeededPriority(int priority) { return priority + 1; }

bool SysNicePermitted() {
    cap_t caps = cap_get_proc();
    if (!caps) return false;
    cap_flag_value_t permitted = CAP_CLEAR;
    cap_get_flag(caps, CAP_SYS_NICE, CAP_PERMITTED, &permitted);
    cap_free(caps);
    return permitted == CAP_SET;
}

// For the calling thread alone (capabilities are per thread).
bool SetSysNiceEffective(bool on) {
    cap_t caps = cap_get_proc();
    if (!caps) return false;
    cap_flag_value_t permitted = CAP_CLEAR;
    cap_get_flag(caps, CAP_SYS_NICE, CAP_PERMITTED, &permitted);
    const cap_value_t nice[] = {CAP_SYS_NICE};
    const bool done = permitted == CAP_SET && cap_set_flag(caps, CAP_EFFECTIVE, 1, nice, on ? CAP_SET : CAP_CLEAR) == 0 &&
                      cap_set_proc(caps) == 0;
    cap_free(caps);
    return done;
}

// mlockall() is the process's: the first sampling thread locks, the last
// one unlocks.
std::mutex lockMutex;
int lockUsers = 0;

int LockMemory() {
    const std::lock_guard lock(lockMutex);
    if (lockUsers == 0 && mlockall(MCL_CURRENT | MCL_ONFAULT) != 0) return errno;
    ++lockUsers;
    return 0;
}

void UnlockMemory() {
    const std::lock_guard lock(lockMutex);
    if (--lockUsers == 0) munlockall();
}

// The stack a sampling thread may use, touched once so that no tick waits
// for a page of it (locked on that fault). Where the whole memory could not
// be locked, these pages alone are (RLIMIT_MEMLOCK is 8 MiB by default):
// their start is returned, or nullptr.
constexpr std::size_t stackSize = 128 * 1024;

[[gnu::noinline]] std::uintptr_t PrefaultStack(bool lockAlone) {
    volatile unsigned char pages[stackSize];
    for (std::size_t at = 0; at < stackSize; at += 4096) pages[at] = 0;
    const auto start = reinterpret_cast<std::uintptr_t>(&pages[0]);
    return lockAlone && mlock(reinterpret_cast<void*>(start), stackSize) == 0 ? start : 0;
}

std::chrono::nanoseconds ThreadTime(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec};
}

std::string Number(int n) { return std::to_string(n); }

}  // namespace

RealtimeReport RealtimeLinesOn(std::FILE* err, std::string program) {
    auto said = std::make_shared<std::atomic<bool>>(false);
    return [err, program = std::move(program), said](RealtimeEvent event, const std::string& line) {
        if (event != RealtimeEvent::dropped && said->exchange(true)) return;
        std::fprintf(err, "%s : %s\n", program.c_str(), line.c_str());
    };
}

void KeepRealtimeRight(int priority) {
    const rlim_t needed = static_cast<rlim_t>(NeededPriority(priority));
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur >= needed) return;
    if (!SysNicePermitted()) return;
    const rlimit raised{needed, limit.rlim_max >= needed ? limit.rlim_max : needed};
    // Without CAP_SYS_RESOURCE the hard limit stays: the capability itself
    // is kept, permitted only.
    if (setrlimit(RLIMIT_RTPRIO, &raised) != 0) KeepSchedulingPrivilege();
}

RealtimeSampling::RealtimeSampling(const RealtimeSettings& settings, RealtimeReport report)
    : settings_(settings), report_(std::move(report)), thread_(pthread_self()) {
    // The watchdog's step first: the right is that one, or none.
    sched_param above{};
    above.sched_priority = NeededPriority(settings_.priority);
    int refusal = pthread_setschedparam(thread_, SCHED_FIFO, &above);
    // A CAP_SYS_NICE kept permitted is effective for this thread's change
    // alone.
    const bool raised = refusal == EPERM && SetSysNiceEffective(true);
    if (raised) refusal = pthread_setschedparam(thread_, SCHED_FIFO, &above);
    if (refusal != 0) {
        if (raised) SetSysNiceEffective(false);
        std::string line = "temps réel refusé (";
        line += refusal == EPERM ? "il faut CAP_SYS_NICE, ou RLIMIT_RTPRIO de " +
                                       Number(NeededPriority(settings_.priority)) +
                                       " au moins : le groupe vantrel-realtime le donne"
                                 : std::strerror(refusal);
        line += ") ; ordonnancement ordinaire";
        if (report_) report_(RealtimeEvent::refused, line);
        return;
    }
    granted_ = true;
    // Made now, the watchdog inherits SCHED_FIFO a step above; then the
    // sampling thread takes its own priority.
    watchdog_ = std::thread([this] {
        SetSysNiceEffective(false);  // inherited from the change above
        watch();
    });
    sched_param own{};
    own.sched_priority = settings_.priority;
    pthread_setschedparam(thread_, SCHED_FIFO, &own);
    if (raised) SetSysNiceEffective(false);

    locked_ = LockMemory() == 0;
    lockedStack_ = PrefaultStack(!locked_);

    std::string line = "temps réel : SCHED_FIFO priorité " + Number(settings_.priority) + " pour le fil de mesure, ";
    line += locked_        ? "mémoire verrouillée"
            : lockedStack_ != 0 ? "sa pile seule verrouillée (RLIMIT_MEMLOCK trop bas pour toute la mémoire)"
                           : "mémoire non verrouillée (RLIMIT_MEMLOCK trop bas)";
    if (report_) report_(RealtimeEvent::granted, line);
}

RealtimeSampling::~RealtimeSampling() {
    if (!granted_) return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
    if (!dropped_) {
        sched_param none{};
        pthread_setschedparam(thread_, SCHED_OTHER, &none);
    }
    if (locked_) UnlockMemory();
    if (lockedStack_ != 0) munlock(reinterpret_cast<void*>(lockedStack_), stackSize);
}

void RealtimeSampling::watch() {
    clockid_t cpu{};
    if (pthread_getcpuclockid(thread_, &cpu) != 0) return;
    std::chrono::nanoseconds used = ThreadTime(cpu);
    auto since = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, settings_.watchPeriod, [this] { return ending_; })) {
        const std::chrono::nanoseconds usedNow = ThreadTime(cpu);
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::nanoseconds ran = usedNow - used;
        const std::chrono::nanoseconds window = now - since;
        if (static_cast<double>(ran.count()) > settings_.overrunShare * static_cast<double>(window.count())) {
            dropped_ = true;
            sched_param none{};
            pthread_setschedparam(thread_, SCHED_OTHER, &none);
            const auto ms = [](std::chrono::nanoseconds d) {
                return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
            };
            if (report_)
                report_(RealtimeEvent::dropped, "temps réel abandonné : le fil de mesure a pris " + ms(ran) +
                                                    " ms du processeur en " + ms(window) +
                                                    " ms ; il reprend l'ordonnancement ordinaire");
            return;
        }
        used = usedNow;
        since = now;
    }
}

}  // namespace vantrel
