// Real-time sampling: granted where the right is (CAP_SYS_NICE turned into
// RLIMIT_RTPRIO, or the limit given to the group), refused with its line
// where it is not, and the watchdog's fallback. Every thread under SCHED_FIFO
// here stops by itself within a bound.
#include "acquisition/realtime.h"

#include <sched.h>
#include <sys/capability.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/tick_clock.h"
#include "card/hardware_ports.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

struct Told {
    std::vector<RealtimeEvent> events;
    std::string lines;
    RealtimeReport report() {
        return [this](RealtimeEvent event, const std::string& line) {
            events.push_back(event);
            lines += line + "\n";
        };
    }
};

bool Effective(cap_value_t capability) {
    cap_t caps = cap_get_proc();
    cap_flag_value_t value = CAP_CLEAR;
    if (caps) {
        cap_get_flag(caps, capability, CAP_EFFECTIVE, &value);
        cap_free(caps);
    }
    return value == CAP_SET;
}

bool MayTestTheRight() { return Effective(CAP_SYS_NICE); }

void DropSysNice() {
    cap_t caps = cap_get_proc();
    const cap_value_t nice[] = {CAP_SYS_NICE};
    for (cap_flag_t flag : {CAP_EFFECTIVE, CAP_PERMITTED, CAP_INHERITABLE})
        cap_set_flag(caps, flag, 1, nice, CAP_CLEAR);
    cap_set_proc(caps);
    cap_free(caps);
}

struct RightCase {
    const char* name;
    rlim_t rtprio;        // the limit the process starts with
    bool dropSysNice;     // before KeepRealtimeRight
    bool dropAllAfter;    // DropAllCapabilities after it, as the programs do
    RealtimeEvent expected;
    const char* line;     // what the line begins with
};

class RealtimeRightTest : public testing::TestWithParam<RightCase> {};

// In a child process: the limit and the capabilities are the process's.
TEST_P(RealtimeRightTest, SaysWhatItGotAndRunsSo) {
    if (!MayTestTheRight()) GTEST_SKIP() << "il faut CAP_SYS_NICE (root) pour ce cas";
    const RightCase& c = GetParam();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        const rlimit limit{c.rtprio, c.rtprio};
        setrlimit(RLIMIT_RTPRIO, &limit);
        if (c.dropSysNice) DropSysNice();
        KeepRealtimeRight();
        if (c.dropAllAfter) DropAllCapabilities();
        Told told;
        std::string result;
        {
            RealtimeSampling sampling(RealtimeSettings{}, told.report());
            const int during = sched_getscheduler(0);
            result = (during == SCHED_FIFO ? "FIFO " : "OTHER ") + std::to_string(told.events.size()) + " " +
                     std::to_string(told.events.empty() ? -1 : static_cast<int>(told.events[0])) + " ";
        }
        result += (sched_getscheduler(0) == SCHED_OTHER ? "OTHER\n" : "FIFO\n") + told.lines;
        (void)!write(out[1], result.data(), result.size());
        _exit(0);
    }
    close(out[1]);
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << got;

    const bool granted = c.expected == RealtimeEvent::granted;
    const std::string expected = std::string(granted ? "FIFO" : "OTHER") + " 1 " +
                                 std::to_string(static_cast<int>(c.expected)) + " OTHER\n" + c.line;
    EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
}

INSTANTIATE_TEST_SUITE_P(
    Rights, RealtimeRightTest,
    testing::Values(
        RightCase{"CapSysNiceKeptAsTheLimit", 0, false, true, RealtimeEvent::granted,
                  "temps réel : SCHED_FIFO priorité 10 pour le fil de mesure, "},
        // The group's limit (RLIMIT_RTPRIO 11 from limits.d) is the kernel's
        // own rule; raising a hard limit of 0 to show it takes
        // CAP_SYS_RESOURCE, which the build machines do not give.
        RightCase{"NeitherCapSysNiceNorTheLimit", 0, true, false, RealtimeEvent::refused,
                  "temps réel refusé (il faut CAP_SYS_NICE, ou RLIMIT_RTPRIO de 11 au moins : le groupe "
                  "vantrel-realtime le donne) ; ordonnancement ordinaire\n"}),
    [](const testing::TestParamInfo<RightCase>& info) { return std::string(info.param.name); });

// A thread that keeps the processor: the watchdog gives it back the
// ordinary scheduling. The loop ends then, or after a second at most.
TEST(RealtimeWatchdogTest, DropsAThreadThatKeepsTheProcessor) {
    if (!MayTestTheRight()) GTEST_SKIP() << "il faut CAP_SYS_NICE (root) pour ce cas";
    Told told;
    bool droppedSeen = false;
    int after = -1;
    std::thread sampler([&] {
        RealtimeSettings settings;
        settings.watchPeriod = 20ms;
        {
            RealtimeSampling sampling(settings, told.report());
            ASSERT_TRUE(sampling.granted()) << told.lines;
            const auto bound = std::chrono::steady_clock::now() + 1s;
            while (sched_getscheduler(0) == SCHED_FIFO && std::chrono::steady_clock::now() < bound) {
            }
            droppedSeen = sampling.dropped();
        }
        after = sched_getscheduler(0);
    });
    sampler.join();
    EXPECT_TRUE(droppedSeen) << told.lines;
    EXPECT_EQ(after, SCHED_OTHER);
    ASSERT_EQ(told.events.size(), 2u) << told.lines;
    EXPECT_EQ(told.events[1], RealtimeEvent::dropped);
    EXPECT_NE(told.lines.find("temps réel abandonné : le fil de mesure a pris "), std::string::npos) << told.lines;
}

// Ticks of 1 ms on the steady clock sleep but for the poll's margin: no overrun.
TEST(RealtimeWatchdogTest, LeavesATickingThreadAlone) {
    if (!MayTestTheRight()) GTEST_SKIP() << "il faut CAP_SYS_NICE (root) pour ce cas";
    Told told;
    bool dropped = true;
    std::thread sampler([&] {
        RealtimeSettings settings;
        settings.watchPeriod = 20ms;
        RealtimeSampling sampling(settings, told.report());
        SteadyTickClock clock;
        StopRequest stop;
        for (int tick = 1; tick <= 100; ++tick) clock.sleepUntil(std::chrono::milliseconds{tick}, stop);
        dropped = sampling.dropped();
    });
    sampler.join();
    EXPECT_FALSE(dropped) << told.lines;
}

}  // namespace
}  // namespace vantrel
