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

TEST(TurnQueueTest, AThreadBackToBackLetsAnotherIn) {
    // One thread takes turns back to back for as long as the other works, so
    // that nothing but the queue decides whether the other gets its turns,
    // however the machine schedules the two.
    TurnQueue turns;
    constexpr int othersOperations = 200;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::atomic<bool> otherEnded{false};
    std::atomic<int> backToBack{0};
    std::thread first([&] {
        while (!otherEnded && std::chrono::steady_clock::now() < deadline) {
            if (!turns.take(deadline)) return;
            ++backToBack;
            turns.pass();
        }
    });
    int others = 0;
    std::thread other([&] {
        // Only once the first is well into its streak, holding a slice.
        while (backToBack < 64 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        for (; others < othersOperations; ++others) {
            if (!turns.take(deadline)) break;
            turns.pass();
        }
        otherEnded = true;
    });
    other.join();
    first.join();
    EXPECT_EQ(others, othersOperations) << "starved beside a thread taking turns back to back ("
                                        << backToBack.load() << " turns of its)";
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
