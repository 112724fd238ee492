// What the window holds and draws, and its command line, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <QStringList>

#include "acquisition/csv_writer.h"
#include "scope/csv_export.h"
#include "scope/decimation.h"
#include "scope/recorder_clock.h"
#include "scope/input_ring.h"
#include "scope/readout.h"
#include "scope/recording.h"
#include "scope/scope_options.h"

namespace vantrel::scope {
namespace {

using namespace std::chrono_literals;

std::vector<std::int64_t> Times(const InputRing& ring) {
    std::vector<std::int64_t> times;
    for (std::size_t i = 0; i < ring.size(); ++i) times.push_back(ring[i].time);
    return times;
}

TEST(InputRing, KeepsTheNewestUpToItsCapacity) {
    struct Case {
        std::size_t capacity;
        int pushes;
        std::vector<std::int64_t> held;
    };
    const Case cases[] = {
        {4, 0, {}}, {4, 3, {0, 1, 2}}, {4, 4, {0, 1, 2, 3}}, {4, 9, {5, 6, 7, 8}}, {0, 3, {1, 2}},
    };
    for (const Case& c : cases) {
        InputRing ring(c.capacity);
        for (int i = 0; i < c.pushes; ++i) ring.push({i, static_cast<std::uint16_t>(i)});
        EXPECT_EQ(Times(ring), c.held) << "capacity " << c.capacity << ", " << c.pushes << " pushes";
    }
}

TEST(InputRing, ACeilingBoundsEveryCapacity) {
    InputRing ring(InputRing::ceiling * 10);
    EXPECT_EQ(ring.capacity(), InputRing::ceiling);
    ring.setCapacity(std::size_t{1} << 40);
    EXPECT_EQ(ring.capacity(), InputRing::ceiling);
}

TEST(InputRing, ItsMemoryNeverPassesTheCeiling) {
    // Grown by doubling, a vector would reserve room for 1 048 576 points.
    InputRing ring(InputRing::ceiling);
    for (std::size_t i = 0; i < InputRing::ceiling + 10; ++i) ring.push({static_cast<std::int64_t>(i), 0});
    EXPECT_EQ(ring.size(), InputRing::ceiling);
    EXPECT_LE(ring.allocated(), InputRing::ceiling);
    EXPECT_EQ(ring[0].time, 10);
    InputRing small(100);
    for (int i = 0; i < 150; ++i) small.push({i, 0});
    EXPECT_LE(small.allocated(), 100u);
}

TEST(InputRing, ANewCapacityKeepsTheNewest) {
    InputRing ring(5);
    for (int i = 0; i < 12; ++i) ring.push({i, 0});  // wrapped: 7..11
    ring.setCapacity(3);
    EXPECT_EQ(Times(ring), (std::vector<std::int64_t>{9, 10, 11}));
    ring.setCapacity(6);
    for (int i = 12; i < 16; ++i) ring.push({i, 0});
    EXPECT_EQ(Times(ring), (std::vector<std::int64_t>{10, 11, 12, 13, 14, 15}));
}

TEST(InputRing, FindsTheFirstPointAtOrAfterATime) {
    InputRing ring(4);
    for (int i = 0; i < 6; ++i) ring.push({i * 10, 0});  // 20 30 40 50
    const std::pair<std::int64_t, std::size_t> cases[] = {{0, 0}, {20, 0}, {21, 1}, {40, 2}, {50, 3}, {51, 4}};
    for (auto [time, index] : cases) EXPECT_EQ(ring.firstAtOrAfter(time), index) << time;
}

TEST(Recording, GivesBackTheSamplesInTheOrderTaken) {
    // Three inputs, the ticks 10 ns apart, samples of one tick at one time;
    // the run ended after the first sample of the last tick.
    const std::vector<InputChoice> inputs{{5, 1}, {0, 0}, {3, 4}};
    Recording recording(inputs, 10ns);
    std::vector<Sample> taken;
    for (int tick = 0; tick < 4; ++tick) {
        for (const InputChoice& input : inputs) {
            if (tick == 3 && input.channel != 5) break;
            const auto n = static_cast<std::uint16_t>(tick * 100 + input.channel);
            taken.push_back({std::chrono::nanoseconds{tick * 10}, input, n, RangeVolts(n, input.range)});
        }
    }
    taken.push_back({0ns, {7, 0}, 1, 0.0});  // not in the plan: left out
    recording.add(taken);
    taken.pop_back();
    EXPECT_EQ(recording.held(), taken.size());
    EXPECT_EQ(recording.latest(), 30);

    std::vector<Sample> given;
    recording.forEachSample([&given](const Sample& s) { given.push_back(s); });
    ASSERT_EQ(given.size(), taken.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(given[i].time, taken[i].time) << i;
        EXPECT_EQ(given[i].input, taken[i].input) << i;
        EXPECT_EQ(given[i].n, taken[i].n) << i;
        EXPECT_EQ(given[i].volts, taken[i].volts) << i;
    }
}

// A stop asked by another thread ends a long sleep within about a slice
// (the sampling clock, which no signal interrupts), or at once when the
// recorder's clock is woken: a close while recording with a period of
// 10 s does not hang the window for the rest of the period.
template <class Clock>
class LongSleepTest : public testing::Test {};
using SteadyClocks = testing::Types<SteadyTickClock, SteadyRecorderClock>;
TYPED_TEST_SUITE(LongSleepTest, SteadyClocks);

TYPED_TEST(LongSleepTest, AStopFromAnotherThreadEndsIt) {
    TypeParam clock;
    StopRequest stop;
    const auto started = std::chrono::steady_clock::now();  // before the stop's 50 ms begin
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        stop.request();
        if constexpr (std::is_base_of_v<RecorderClock, TypeParam>) clock.wake();
    });
    clock.sleepUntil(clock.now() + 1h, stop);  // would outlast the test's time-out
    const auto slept = std::chrono::steady_clock::now() - started;
    closer.join();
    EXPECT_GE(slept, 50ms);
    EXPECT_LT(slept, 2s);  // a slice is 100 ms: far below, even on a loaded machine
}

// An export to a full disk fails with the file's name, never silently.
TEST(CsvExport, AFullDeviceIsAFailureThatNamesIt) {
    Recording recording({{2, 0}}, 1ms);
    std::vector<Sample> taken;
    for (int i = 0; i < 5000; ++i) taken.push_back({std::chrono::milliseconds{i}, {2, 0}, 3072, 5.0});
    recording.add(taken);
    try {
        ExportCsv(recording, QStringLiteral("/dev/full"));
        ADD_FAILURE() << "no failure on /dev/full";
    } catch (const EWriteFailure& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("Écriture impossible dans /dev/full : ", 0), 0u)
            << failure.what();
    }
}

TEST(Recording, HoldsTheLastTenMinutes) {
    EXPECT_EQ(Recording::CapacityFor(1ms, 600s), InputRing::ceiling);
    EXPECT_EQ(Recording::CapacityFor(10ms, 1s), 102u);
    EXPECT_EQ(Recording::CapacityFor(10s, 1s), 2u);
    Recording recording({{0, 0}}, 100ms);
    EXPECT_EQ(recording.ring(0).capacity(), 6002u);
    std::vector<Sample> taken;
    for (int i = 0; i < 7000; ++i) taken.push_back({std::chrono::milliseconds{100 * i}, {0, 0}, 0, 0.0});
    recording.add(taken);
    EXPECT_EQ(recording.held(), 6002u);
    EXPECT_EQ(recording.ring(0)[0].time, 998'000'000'00);  // 99.8 s: ten minutes and a reading at each end
}

TEST(Recording, RemembersWhereEachRunStartsWhileItsReadingsAreHeld) {
    Recording recording({{1, 0}, {4, 0}}, 1s);  // rings of 602 readings
    const auto tick = [](std::int64_t second) {
        return std::vector<Sample>{{std::chrono::seconds{second}, {1, 0}, 7, 0.0},
                                   {std::chrono::seconds{second}, {4, 0}, 9, 0.0}};
    };
    recording.beginRun();  // the first run: no pause before it
    recording.add(tick(0));
    recording.add(tick(1));
    EXPECT_TRUE(recording.runStarts().empty());
    recording.beginRun();
    recording.add(tick(5));
    recording.beginRun();
    recording.add(tick(9));
    EXPECT_EQ(recording.runStarts(), (std::vector<std::int64_t>{5'000'000'000, 9'000'000'000}));
    // Readings at 0 and 1 s gone: none before the start at 5 s is held.
    for (std::int64_t s = 10; s < 610; ++s) recording.add(tick(s));
    EXPECT_EQ(recording.ring(0)[0].time, 5'000'000'000);
    EXPECT_EQ(recording.runStarts(), (std::vector<std::int64_t>{9'000'000'000}));
    recording.clear();
    EXPECT_TRUE(recording.runStarts().empty());
}

TEST(Readout, TheNearestReadingNoneOverAPauseOrPastTheReadingsAndClippedOnesSaid) {
    Recording recording({{2, 0}, {0, 1}}, 10ms);
    std::vector<Sample> run;
    for (int tick = 0; tick < 3; ++tick) {
        run.push_back({tick * 10ms, {2, 0}, 3072, 0.0});
        run.push_back({tick * 10ms, {0, 1}, static_cast<std::uint16_t>(tick == 2 ? 4095 : 0), 0.0});
    }
    recording.add(run);
    recording.beginRun();
    recording.add({{1s, {2, 0}, 2048, 0.0}, {1s, {0, 1}, 1024, 0.0}});
    const std::pair<double, const char*> cases[] = {
        {0.004, "t = 0.004 s    EA2 : 5 V    EA0 : -5 V (saturée)"},
        {0.016, "t = 0.016 s    EA2 : 5 V    EA0 : 4.99756 V (saturée)"},
        {0.5, "t = 0.500 s    EA2 : aucune mesure    EA0 : aucune mesure"},
        {1.0, "t = 1.000 s    EA2 : 0 V    EA0 : -2.5 V"},
        // Within half a period of the newest reading, and past it.
        {1.005, "t = 1.005 s    EA2 : 0 V    EA0 : -2.5 V"},
        {1.006, "t = 1.006 s    EA2 : aucune mesure    EA0 : aucune mesure"},
        {3.0, "t = 3.000 s    EA2 : aucune mesure    EA0 : aucune mesure"},
        // Before the oldest.
        {-0.005, "t = -0.005 s    EA2 : 5 V    EA0 : -5 V (saturée)"},
        {-0.006, "t = -0.006 s    EA2 : aucune mesure    EA0 : aucune mesure"},
    };
    for (auto [seconds, text] : cases) {
        EXPECT_EQ(ReadoutText(seconds, ReadingsAt(recording, std::llround(seconds * 1e9))).toStdString(), text)
            << seconds;
    }
}

TEST(LinePoints, EveryReadingWhileTheyAreFew) {
    InputRing ring(100);
    for (int i = 0; i < 50; ++i) ring.push({i * 1'000'000, static_cast<std::uint16_t>(i)});
    QList<QPointF> points;
    // From 10 ms to 19.5 ms, with the reading just outside each end.
    LineDecimator().points(ring, 0, 10'000'000, 19'500'000, 800, points);
    ASSERT_EQ(points.size(), 12);
    EXPECT_DOUBLE_EQ(points.front().x(), 0.009);
    EXPECT_DOUBLE_EQ(points.back().x(), 0.020);
    EXPECT_EQ(points[1].y(), RangeVolts(10, 0));
}

TEST(LinePoints, TheLowestAndHighestOfEachColumnWhenTheyAreMany) {
    // A sine of 37 periods over 99 900 readings 1 µs apart, drawn on 300
    // columns of 333 readings each; the ring has wrapped around.
    constexpr int readings = 99'900;
    constexpr int columns = 300;
    InputRing ring(readings);
    for (int i = -12'345; i < 0; ++i) ring.push({i * 1000, 0});
    std::vector<std::uint16_t> n(readings);
    for (int i = 0; i < readings; ++i) {
        n[i] = static_cast<std::uint16_t>(2048 + std::lround(2000 * std::sin(i * 37 * 2 * M_PI / readings)));
        ring.push({i * 1000, n[i]});
    }
    QList<QPointF> points;
    LineDecimator().points(ring, 0, 0, std::int64_t{readings} * 1000, columns, points);
    ASSERT_EQ(points.size(), 2 * columns);
    for (int column = 0; column < columns; ++column) {
        const auto [low, high] = std::minmax_element(n.begin() + column * 333, n.begin() + (column + 1) * 333);
        const QPointF first = points[2 * column];
        const QPointF second = points[2 * column + 1];
        EXPECT_LT(first.x(), second.x()) << column;  // in the order taken
        EXPECT_EQ(std::min(first.y(), second.y()), RangeVolts(*low, 0)) << column;
        EXPECT_EQ(std::max(first.y(), second.y()), RangeVolts(*high, 0)) << column;
    }
}

TEST(LinePoints, ARedrawAfterNewReadingsDrawsWhatAFreshOneWould) {
    // A noisy signal scrolling by: every redraw of the kept decimator must
    // match a decimator that starts from nothing.
    InputRing ring(30'000);
    LineDecimator kept;
    QList<QPointF> incremental;
    QList<QPointF> fresh;
    std::uint32_t noise = 1;
    std::int64_t time = 0;
    for (int frame = 0; frame < 40; ++frame) {
        for (int i = 0; i < 1'700; ++i, time += 1'000'000) {
            noise = noise * 1'103'515'245u + 12'345u;
            ring.push({time, static_cast<std::uint16_t>((noise >> 16) & 0xFFF)});
        }
        const std::int64_t to = std::max<std::int64_t>(20'000'000'000, time);
        kept.points(ring, 0, to - 20'000'000'000, to, 500, incremental);
        LineDecimator().points(ring, 0, to - 20'000'000'000, to, 500, fresh);
        ASSERT_EQ(incremental, fresh) << "frame " << frame;
    }
    EXPECT_GT(incremental.size(), 500);
}

TEST(LinePoints, ALongPauseKeepsNoMoreColumnsThanTheView) {
    // Ten seconds at 1 ms, a pause of twelve hours, then ten more seconds.
    InputRing ring(20'000);
    LineDecimator kept;
    QList<QPointF> points;
    const std::int64_t pause = 12LL * 3600 * 1'000'000'000;
    for (std::int64_t i = 0; i < 10'000; ++i) ring.push({i * 1'000'000, static_cast<std::uint16_t>(i % 4096)});
    kept.points(ring, 0, 0, 10'000'000'000, 800, points);
    for (std::int64_t i = 0; i < 10'000; ++i)
        ring.push({pause + i * 1'000'000, static_cast<std::uint16_t>(i % 4096)});
    const std::int64_t to = pause + 10'000'000'000;
    kept.points(ring, 0, to - 10'000'000'000, to, 800, points);
    EXPECT_LE(kept.columnsKept(), 801u);
    QList<QPointF> fresh;
    LineDecimator().points(ring, 0, to - 10'000'000'000, to, 800, fresh);
    EXPECT_EQ(points, fresh);
}

TEST(LinePoints, OnlyTheReadingsOfOneRun) {
    // Readings every 1 ms: a run up to 9 ms, a pause, a run from 100 ms.
    InputRing ring(100);
    for (int i = 0; i < 10; ++i) ring.push({i * 1'000'000, 100});
    for (int i = 100; i < 110; ++i) ring.push({i * 1'000'000, 200});
    QList<QPointF> points;
    LineDecimator().points(ring, 0, 0, 200'000'000, 800, points, std::numeric_limits<std::int64_t>::min(),
                           100'000'000);
    ASSERT_EQ(points.size(), 10);
    EXPECT_DOUBLE_EQ(points.back().x(), 0.009);
    LineDecimator().points(ring, 0, 5'000'000, 105'000'000, 800, points, 100'000'000);
    ASSERT_EQ(points.size(), 6);  // 100 to 105 ms, none of the run before
    EXPECT_DOUBLE_EQ(points.front().x(), 0.1);
    // Decimated: 2 columns for each run's 10 readings.
    LineDecimator decimated;
    decimated.points(ring, 0, 0, 110'000'000, 2, points, 100'000'000);
    for (const QPointF& point : points) EXPECT_GE(point.x(), 0.1);
    EXPECT_FALSE(points.isEmpty());
    LineDecimator().points(ring, 0, 0, 110'000'000, 2, points, std::numeric_limits<std::int64_t>::min(),
                           100'000'000);
    EXPECT_FALSE(points.isEmpty());
    for (const QPointF& point : points) EXPECT_LE(point.x(), 0.009);
}

QStringList Split(const char* line) { return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

TEST(CommandLine, TheRecordersOptions) {
    using launch::CommandLineOutcome;
    struct Case {
        const char* line;
        CommandLineOutcome outcome;
        bool simulation;
        CardFault fault;
        bool trace;
        const char* error;
        bool realtime = false;
    };
    // The shared table is in tests/launch: one row that runs, and what only
    // the recorder refuses.
    const Case cases[] = {
        {"s -platform offscreen --simulation --fault=no-card --trace", CommandLineOutcome::run, true,
         CardFault::noCard, true, ""},
        {"s --simulation --realtime", CommandLineOutcome::run, true, CardFault::none, false, "", true},
        {"s --autotest", CommandLineOutcome::error, false, CardFault::none, false, "Option inconnue : « autotest »."},
    };
    for (const Case& c : cases) {
        const ScopeOptions options = ParseScopeOptions(Split(c.line));
        EXPECT_EQ(options.outcome, c.outcome) << c.line;
        EXPECT_EQ(options.error, QString::fromUtf8(c.error)) << c.line;
        if (c.outcome != CommandLineOutcome::run) continue;
        EXPECT_EQ(options.card.simulation, c.simulation) << c.line;
        EXPECT_EQ(options.card.fault, c.fault) << c.line;
        EXPECT_EQ(options.card.trace, c.trace) << c.line;
        EXPECT_EQ(options.realtime, c.realtime) << c.line;
    }
}

}  // namespace
}  // namespace vantrel::scope
