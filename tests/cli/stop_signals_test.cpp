// The stop signals of vantrel-acq, in a child process each: the first asks
// for a stop, any second one of the three ends the program at once.
#include "cli/stop_signals.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

namespace vantrel::cli {
namespace {

struct SignalPair {
    int first, second;
};

class StopSignalsTest : public testing::TestWithParam<SignalPair> {};

TEST_P(StopSignalsTest, TheFirstAsksForAStopAndAnySecondEndsAtOnce) {
    const auto [first, second] = GetParam();
    EXPECT_EXIT(
        {
            StopRequest stop;
            StopOnSignals(stop);
            raise(first);
            if (!stop.requested()) _exit(3);
            raise(second);
            _exit(4);
        },
        testing::KilledBySignal(second), "");
}

INSTANTIATE_TEST_SUITE_P(Pairs, StopSignalsTest,
                         testing::Values(SignalPair{SIGINT, SIGINT}, SignalPair{SIGINT, SIGTERM},
                                         SignalPair{SIGTERM, SIGHUP}, SignalPair{SIGHUP, SIGINT}));

TEST(StopSignalsTest, ASignalIgnoredAtStartStaysIgnoredAfterAStop) {
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            StopRequest stop;
            StopOnSignals(stop);
            raise(SIGHUP);
            if (stop.requested()) _exit(3);
            raise(SIGINT);
            raise(SIGHUP);
            _exit(stop.requested() ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel::cli
