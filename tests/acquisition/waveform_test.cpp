// Waveform values at chosen instants, against literal volts; the ranges a
// waveform may not leave; the user table's parsing and its refusals.
#include "acquisition/waveform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

struct Point {
    nanoseconds at;
    double volts;
};

struct ShapeCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only ASCII
    // letters, digits and underscores.
    const char* name;
    Waveform wave;
    std::vector<Point> points;
};

// Leaves the duty cycle and the table at Waveform's own defaults; shapes that need them set them
// afterwards, as the three builders below do. Frequency is in hertz, phase in degrees.
Waveform Wave(WaveShape shape, double frequency, double amplitude, double offset = 0.0, double phase = 0.0) {
    Waveform w;
    w.shape = shape;
    w.frequency = frequency;
    w.amplitude = amplitude;
    w.offset = offset;
    w.phase = phase;
    return w;
}

class ShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, ValuesAtChosenInstants) {
    for (const Point& p : GetParam().points) {
        EXPECT_NEAR(GetParam().wave.valueAt(p.at), p.volts, 1e-9) << p.at.count() << " ns";
    }
}

// Period 100 ms, high for the first 30 ms at 1 + 2 = 3 V, then low at 1 - 2 = -1 V.
Waveform Square30() {
    Waveform w = Wave(WaveShape::square, 10.0, 2.0, 1.0);
    w.dutyCycle = 0.3;
    return w;
}

// A table without times shares the period equally: four values at 1 Hz hold 250 ms each. The
// offset is added to each value, while the zero amplitude does not scale them.
Waveform Steps() {
    Waveform w = Wave(WaveShape::user, 1.0, 0.0, 0.5);
    w.table.volts = {1.0, -1.0, 3.0, 0.0};
    return w;
}

// Here each value holds from its own time until the next one, and the last until the table's end.
// The frequency of 0.5 Hz agrees with that end of 2 s, after which the first value returns.
Waveform TimedSteps() {
    Waveform w = Wave(WaveShape::user, 0.5, 0.0);
    w.table.volts = {2.0, -4.0};
    w.table.seconds = {0.0, 0.5};
    w.table.end = 2.0;
    return w;
}

// Instants just before and on a step (29 and 30 ms, 249 and 250 ms) pin down that a new level
// starts exactly on its boundary. The rising ramp starts at -10 - 0.005 = -10.005 V, so valueAt()
// gives values below -10 V as they are; refusing them is left to check().
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    testing::Values(
        // 10 Hz, 5 V peak, 1 V offset: a quarter period is 25 ms.
        ShapeCase{"sinus", Wave(WaveShape::sine, 10.0, 5.0, 1.0),
                  {{0ms, 1.0}, {25ms, 6.0}, {50ms, 1.0}, {75ms, -4.0}, {100ms, 1.0}}},
        // Started a quarter period on: at its top.
        ShapeCase{"sinus_dephase", Wave(WaveShape::sine, 10.0, 5.0, 0.0, 90.0), {{0ms, 5.0}, {25ms, 0.0}}},
        ShapeCase{"carre_30_pourcent", Square30(),
                  {{0ms, 3.0}, {29ms, 3.0}, {30ms, -1.0}, {99ms, -1.0}, {100ms, 3.0}}},
        ShapeCase{"triangle", Wave(WaveShape::triangle, 10.0, 4.0),
                  {{0ms, 0.0}, {12500us, 2.0}, {25ms, 4.0}, {50ms, 0.0}, {75ms, -4.0}, {100ms, 0.0}}},
        ShapeCase{"rampe_montante", Wave(WaveShape::rampUp, 1.0, 10.0, -0.005),
                  {{0ms, -10.005}, {500ms, -0.005}, {999ms, 9.975}}},
        ShapeCase{"rampe_descendante", Wave(WaveShape::rampDown, 1.0, 2.0), {{0ms, 2.0}, {750ms, -1.0}}},
        ShapeCase{"continu", Wave(WaveShape::dc, 1.0, 9.0, -3.5), {{0ms, -3.5}, {123456789ns, -3.5}}},
        // Four values over one second, 0.5 V added.
        ShapeCase{"table", Steps(), {{0ms, 1.5}, {249ms, 1.5}, {250ms, -0.5}, {500ms, 3.5}, {999ms, 0.5}}},
        // 2 V from 0 s, -4 V from 0.5 s until the end at 2 s.
        ShapeCase{"table_de_temps", TimedSteps(), {{0ms, 2.0}, {499ms, 2.0}, {500ms, -4.0}, {1999ms, -4.0}, {2s, 2.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Waveform, NoDriftAfterAYearOfNanoseconds) {
    // 1 kHz: a whole number of periods after a year is the start again.
    const Waveform w = Wave(WaveShape::rampUp, 1000.0, 1.0);
    // The LL suffix keeps the product in 64 bits: a year is about 3.15e16 ns, far beyond a 32-bit
    // int.
    const nanoseconds year = 365LL * 24 * 3600 * 1'000'000'000LL * 1ns;
    EXPECT_NEAR(w.valueAt(year), -1.0, 1e-9);
    // A quarter period into a ramp from -1 to 1 V is -1 + 2 * 0.25 = -0.5 V. Seconds held in a
    // double are about 3.7 ns apart after a year, some 7 µV on this ramp, so the tolerance of 1e-9
    // leaves no room for time rounded that way.
    EXPECT_NEAR(w.valueAt(year + 250us), -0.5, 1e-9);
}

// Both limits are themselves allowed: a sine of 9.995 V peak and a constant -10 V pass. The
// constant also passes at frequency 0, which a sine may not have.
TEST(Waveform, ValuesBeyondTheOutputsAreRefusedBeforeTheStart) {
    struct Case {
        Waveform wave;
        const char* said;  // a part of the refusal, or nullptr when accepted
    };
    Waveform top = Wave(WaveShape::sine, 1.0, 9.995);
    Waveform highOffset = Wave(WaveShape::square, 1.0, 5.0, 5.0);
    Waveform table = Steps();
    table.table.volts.push_back(9.6);  // 9.6 + 0.5 V offset
    Waveform badDuty = Square30();
    badDuty.dutyCycle = 1.0;
    const std::vector<Case> cases{
        {Wave(WaveShape::sine, 1.0, 10.0), "hors de -10 V … 9.995 V"},
        {top, nullptr},
        {highOffset, "la forme va de 0 V à 10 V"},
        {Wave(WaveShape::dc, 0.0, 0.0, -10.0), nullptr},
        {Wave(WaveShape::sine, 0.0, 1.0), "fréquence impossible"},
        {table, "à 10.1 V"},
        {badDuty, "rapport cyclique"},
    };
    for (const Case& c : cases) {
        try {
            c.wave.check();
            // Reached only when check() did not throw, so a case that expects a refusal fails
            // here.
            EXPECT_EQ(c.said, nullptr) << "accepté";
        } catch (const EWaveform& refused) {
            // Must be fatal: a null text handed to find() below would be undefined behaviour. It
            // also ends the loop, leaving later cases unchecked.
            ASSERT_NE(c.said, nullptr) << refused.what();
            EXPECT_NE(std::string(refused.what()).find(c.said), std::string::npos) << refused.what();
        }
    }
}

TEST(UserTable, ReadFromCsv) {
    const UserTable column = ParseUserTable("volts\n1\n-2.5\r\n\n3e-1\n");
    EXPECT_EQ(column.volts, (std::vector<double>{1.0, -2.5, 0.3}));
    EXPECT_TRUE(column.seconds.empty());
    // The last row of a timed table only closes it: its time 1.5 becomes the end and its voltage
    // is dropped, hence two values and two times from three rows.
    const UserTable timed = ParseUserTable("temps,volts\n0,1\n0.25,2\n1.5,0\n");
    EXPECT_EQ(timed.volts, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(timed.seconds, (std::vector<double>{0.0, 0.25}));
    EXPECT_EQ(timed.end, 1.5);
}

TEST(UserTable, Refusals) {
    std::string tooLong;
    // The loop runs to 65536 inclusive and so writes 65537 lines, one more than a table may hold.
    for (int i = 0; i <= 65536; ++i) tooLong += "1\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "table vide"},
        {"volts\n", "table vide"},
        {"1\n2\nabc\n", "ligne 3 : « abc » n'est pas une tension"},
        {"1\n0,2\n", "ligne 2 : une colonne ici, deux ailleurs"},
        {"0.1,1\n1,2\n", "ligne 1 : le premier temps doit être 0"},
        {"0,1\n0.5,2\n0.5,3\n", "ligne 3 : temps non croissant"},
        {"0,1\n", "deux lignes au moins"},
        {"1e999\n", "n'est pas une tension"},
        {tooLong, "ligne 65537 : plus de 65536 valeurs"},
    };
    for (const auto& [text, said] : cases) {
        try {
            (void)ParseUserTable(text);
            // Only the first 40 characters are shown, since the longest text here has more than
            // 131,000.
            ADD_FAILURE() << "accepté : " << text.substr(0, 40);
        } catch (const EWaveform& refused) {
            EXPECT_NE(std::string(refused.what()).find(said), std::string::npos) << refused.what();
        }
    }
}

}  // namespace
}  // namespace vantrel
