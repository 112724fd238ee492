// The wide layout: one row per tick, one column per input.
#include "acquisition/wide_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Volts are worked out from the count and range, so a case states only raw readings and the
// expected text shows the conversion too.
Sample At(std::chrono::nanoseconds time, std::uint8_t channel, std::uint8_t range, std::uint16_t n) {
    Sample s;
    s.time = time;
    s.input = {channel, range};
    s.n = n;
    s.volts = RangeVolts(n, range);
    return s;
}

// The calls must keep this order, because the rows object carries the unfinished tick from one
// add() to the next. finish() comes last so that a tick still open at the end is in the text.
std::string All(WideCsvRows& rows, const std::vector<Sample>& samples) {
    std::string text = rows.header();
    for (const Sample& s : samples) text += rows.add(s);
    return text + rows.finish();
}

struct WideCase {
    const char* name;
    std::vector<Sample> samples;
    const char* csv;
};

class WideCsvTest : public testing::TestWithParam<WideCase> {};

TEST_P(WideCsvTest, OneRowPerTick) {
    WideCsvRows rows({{0, 0}, {2, 1}});
    EXPECT_EQ(All(rows, GetParam().samples), GetParam().csv) << GetParam().name;
}

// A row bears the time of its first reading: EA2 read at 11 ms stands in the row of 0.010000. When
// EA0 comes round again before EA2 was read, the open row ends with an empty field. Count 1024 on
// the 5 V range gives 1024 * 10 / 4096 - 5 = -2.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideCsvTest,
    testing::Values(
        WideCase{"two ticks", {At(0ms, 0, 0, 3072), At(1ms, 2, 1, 0), At(10ms, 0, 0, 2048), At(11ms, 2, 1, 4095)},
                 "time_s,EA0,EA2\r\n0.000000,5,-5\r\n0.010000,0,4.99755859375\r\n"},
        // A tick that read only its first input (a failure part-way).
        WideCase{"a tick cut short", {At(0ms, 0, 0, 3072), At(10ms, 0, 0, 2048), At(11ms, 2, 1, 1024)},
                 "time_s,EA0,EA2\r\n0.000000,5,\r\n0.010000,0,-2.5\r\n"},
        WideCase{"nothing read", {}, "time_s,EA0,EA2\r\n"},
        // A reading of an input that is not a column is not written.
        WideCase{"a stranger", {At(0ms, 0, 0, 3072), At(1ms, 5, 0, 0), At(2ms, 2, 1, 2048)},
                 "time_s,EA0,EA2\r\n0.000000,5,0\r\n"}));

TEST(WideCsvUtcTest, TheUtcColumnComesLast) {
    // The instant of sample time zero; a reading at 10 ms is therefore stamped 13:49:08.010000Z.
    const WallTime start{std::chrono::sys_days{std::chrono::December / 15 / 2026} + 13h + 49min + 8s};
    WideCsvRows rows({{7, 4}}, start);
    EXPECT_EQ(All(rows, {At(10ms, 7, 4, 4095), At(20ms, 7, 4, 0)}),
              "time_s,EA7,utc\r\n0.010000,0.99951171875,2026-12-15T13:49:08.010000Z\r\n"
              "0.020000,-1,2026-12-15T13:49:08.020000Z\r\n");
}

}  // namespace
}  // namespace vantrel
