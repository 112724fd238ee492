// The turns of one process's threads: a thread that keeps asking keeps its
// slice but cannot starve another, and a slice whose owner stops asking
// does not keep the others waiting for ever.
#include "card/turn_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(TurnQueueTest, ASliceWhoseOwnerStopsAskingEndsByItself) {
    TurnQueue turns;
    ASSERT_TRUE(turns.take());
    turns.pass();  // the slice goes on, nobody to pass it on
    std::atomic<bool> got{false};
    std::thread other([&] {
        // A turn got only at the deadline would be one nobody handed over.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        got = turns.take(deadline) && std::chrono::steady_clock::now() < deadline;
        turns.pass();
    });
    other.join();
    EXPECT_TRUE(got) << "the other thread waited to its deadline for a slice nobody used";
}

TEST(TurnQueueTest, TwoThreadsBackToBackBothMakeProgress) {
    TurnQueue turns;
    constexpr int operations = 20000;
    std::atomic<int> done[2] = {0, 0};
    std::atomic<int> othersDoneWhenFirstEnded{-1};
    const auto work = [&](int me) {
        for (int i = 0; i < operations; ++i) {
            ASSERT_TRUE(turns.take(std::chrono::steady_clock::now() + 30s));
            ++done[me];
            turns.pass();
        }
        int expected = -1;
        othersDoneWhenFirstEnded.compare_exchange_strong(expected, done[1 - me].load());
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(done[0] + done[1], 2 * operations);
    // The first to end did not run alone: the other had its turns meanwhile.
    EXPECT_GT(othersDoneWhenFirstEnded.load(), 0);
}

TEST(TurnQueueTest, AWaiterGivesUpAtItsDeadline) {
    TurnQueue turns;
    ASSERT_TRUE(turns.take());
    std::atomic<bool> got{true};
    std::thread other([&] { got = turns.take(std::chrono::steady_clock::now() + 20ms); });
    other.join();
    EXPECT_FALSE(got) << "a turn taken while another held it";
    turns.pass();
    std::thread after([&] {
        got = turns.take(std::chrono::steady_clock::now() + 30s);
        if (got) turns.pass();
    });
    after.join();
    EXPECT_TRUE(got) << "the place given up was not skipped";
}

}  // namespace
}  // namespace vantrel
