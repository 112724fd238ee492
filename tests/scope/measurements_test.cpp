// The measurements on shapes whose values are known.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "scope/measurements.h"

namespace vantrel::scope {
namespace {

using namespace std::chrono_literals;

// `seconds` of a shape read every `step` seconds.
template <class Shape>
std::vector<TimedVolts> Read(Shape shape, double seconds, double step) {
    std::vector<TimedVolts> readings;
    for (std::size_t i = 0; static_cast<double>(i) * step < seconds; ++i) {
        const double t = static_cast<double>(i) * step;
        readings.push_back({std::llround(t * 1e9), shape(t)});
    }
    return readings;
}

TEST(Measurements, ASineWithAnOffset) {
    // 2 V of amplitude around 0.5 V at 50 Hz, read at 1 kHz for 1 s.
    const auto m = Measure(Read([](double t) { return 0.5 + 2 * std::sin(2 * std::numbers::pi * 50 * t); }, 1, 1e-3));
    EXPECT_EQ(m.count, 1000u);
    EXPECT_NEAR(m.mean, 0.5, 1e-9);
    EXPECT_NEAR(m.rms, std::sqrt(0.25 + 2.0), 1e-9);  // sqrt(offset² + amplitude² / 2)
    EXPECT_NEAR(m.maximum, 2.5, 1e-9);
    EXPECT_NEAR(m.minimum, -1.5, 1e-9);
    EXPECT_NEAR(m.peakToPeak(), 4.0, 1e-9);
    ASSERT_TRUE(m.period);
    EXPECT_NEAR(*m.period, 0.02, 1e-6);
    EXPECT_NEAR(*m.frequency(), 50, 1e-3);
}

TEST(Measurements, ASquareAndItsFrequency) {
    struct Case {
        const char* name;
        double hertz, step, noise;
    };
    const Case cases[] = {
        {"7 Hz at 1 kHz", 7, 1e-3, 0},
        {"123 Hz at 10 kHz", 123, 1e-4, 0},
        // Noise below the hysteresis around the edges does not count twice.
        {"40 Hz at 1 kHz, noisy", 40, 1e-3, 0.15},
    };
    for (const Case& c : cases) {
        int i = 0;
        const auto square = [&](double t) {
            const double noise = c.noise * ((i++ % 2) ? 1 : -1);
            return (std::fmod(t * c.hertz, 1.0) < 0.5 ? 1.0 : -1.0) + noise;
        };
        const auto m = Measure(Read(square, 2, c.step));
        ASSERT_TRUE(m.period) << c.name;
        // Crossings fall on readings: within a reading of the truth over the stretch.
        EXPECT_NEAR(*m.frequency(), c.hertz, c.hertz * c.hertz * c.step / 2) << c.name;
        EXPECT_NEAR(m.mean, 0, 0.02 + c.noise) << c.name;
        EXPECT_NEAR(m.rms, 1, 0.01 + c.noise) << c.name;
    }
}

TEST(Measurements, NoFrequencyWithoutTwoCrossings) {
    EXPECT_EQ(Measure({}).count, 0u);
    const auto flat = Measure(Read([](double) { return 3.0; }, 1, 1e-3));
    EXPECT_EQ(flat.peakToPeak(), 0);
    EXPECT_EQ(flat.rms, 3.0);
    EXPECT_FALSE(flat.period);
    // One rising edge only.
    const auto step = Measure(Read([](double t) { return t < 0.5 ? 0.0 : 1.0; }, 1, 1e-3));
    EXPECT_FALSE(step.period);
    // A ramp: no crossing, however many readings.
    EXPECT_FALSE(Measure(Read([](double t) { return t; }, 1, 1e-3)).period);
}

// Each input of a recording over the time asked, both ends included, in
// volts on its own range; an input with nothing there has no measurement.
TEST(Measurements, EachInputOfARecordingOverATime) {
    Recording recording({{2, 0}, {5, 4}}, 10ms);  // ±10 V and ±1 V
    std::vector<Sample> samples;
    for (int tick = 0; tick < 10; ++tick) {
        samples.push_back({tick * 10ms, {2, 0}, static_cast<std::uint16_t>(2048 + 100 * tick), 0.0});
        samples.push_back({tick * 10ms, {5, 4}, 3072, 0.0});
    }
    recording.add(samples);
    const auto measured = MeasureRecording(recording, 20'000'000, 40'000'000);
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured[0].count, 3u);
    EXPECT_DOUBLE_EQ(measured[0].minimum, RangeVolts(2248, 0));
    EXPECT_DOUBLE_EQ(measured[0].maximum, RangeVolts(2448, 0));
    EXPECT_DOUBLE_EQ(measured[1].mean, 0.5);  // 3072 on ±1 V
    EXPECT_EQ(MeasureRecording(recording, 200'000'000, 300'000'000)[0].count, 0u);

    // In steps of a few readings, newer ones coming between the steps: the
    // same as at once over the readings there were.
    const auto whole = MeasureRecording(recording, 0, 90'000'000);
    MeasurementPass pass;
    pass.begin(recording, 0, 90'000'000);
    int steps = 0;
    for (int tick = 10; !pass.advance(recording, 3); ++tick, ++steps)
        recording.add({{tick * 10ms, {2, 0}, 4000, 0.0}, {tick * 10ms, {5, 4}, 1024, 0.0}});
    EXPECT_GT(steps, 4);
    ASSERT_EQ(pass.result().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pass.result()[i].count, whole[i].count) << i;
        EXPECT_DOUBLE_EQ(pass.result()[i].rms, whole[i].rms) << i;
        EXPECT_EQ(pass.result()[i].period, whole[i].period) << i;
    }
    EXPECT_EQ(whole[0].count, 10u);
}

}  // namespace
}  // namespace vantrel::scope
