// Numbers with units as every program reads them: values, exact
// nanoseconds, and each refusal with its own text.
#include "actions/quantity_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vantrel {
namespace {

struct ValueCase {
    std::string text;
    QuantityUnit unit;
    double value;
};

class QuantityValueTest : public testing::TestWithParam<ValueCase> {};

// The last argument of ReadQuantity demands a unit. A quantity of unit none still passes without
// one, as the rows "7" and "007.50" show.
TEST_P(QuantityValueTest, ReadsTheValueInTheBaseUnit) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(ReadQuantity(c.text, c.unit, true).value(), c.value) << c.text;
}

// Lets the digits alone leave the range of a double: a 1 before these zeros is 1e400 and reads as
// infinity, while "0.", the zeros and a 1 make 1e-401, which reads as 0.
const std::string zeros400(400, '0');

// Units are matched whatever their letter case, so "2500 MV" means millivolts and gives 2.5.
// Values too large become an infinity of the same sign instead of a refusal, and values too small
// become 0. Exact comparison asks for the double nearest to the decimal value, prefix included:
// 250 µV must equal 250e-6.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuantityValueTest,
    testing::Values(ValueCase{"2.5V", QuantityUnit::volt, 2.5}, ValueCase{"-.5V", QuantityUnit::volt, -0.5},
                    ValueCase{"5e-1V", QuantityUnit::volt, 0.5}, ValueCase{"1e5V", QuantityUnit::volt, 100000},
                    ValueCase{"2500mV", QuantityUnit::volt, 2.5}, ValueCase{"2500 mV", QuantityUnit::volt, 2.5},
                    ValueCase{"2500 MV", QuantityUnit::volt, 2.5}, ValueCase{"+.5E1v", QuantityUnit::volt, 5},
                    ValueCase{"-1e-3 kV", QuantityUnit::volt, -1}, ValueCase{"250µV", QuantityUnit::volt, 250e-6},
                    ValueCase{"250uV", QuantityUnit::volt, 250e-6}, ValueCase{"0.1V", QuantityUnit::volt, 0.1},
                    ValueCase{"1e400V", QuantityUnit::volt, HUGE_VAL},
                    ValueCase{"-1e400V", QuantityUnit::volt, -HUGE_VAL},
                    ValueCase{"1e-400V", QuantityUnit::volt, 0}, ValueCase{"1" + zeros400 + "V", QuantityUnit::volt, HUGE_VAL},
                    ValueCase{"0." + zeros400 + "1V", QuantityUnit::volt, 0},
                    ValueCase{"1e-9999V", QuantityUnit::volt, 0}, ValueCase{"1 s", QuantityUnit::second, 1},
                    ValueCase{"2 min", QuantityUnit::second, 120}, ValueCase{"500 ms", QuantityUnit::second, 0.5},
                    ValueCase{"1.5S", QuantityUnit::second, 1.5}, ValueCase{"250us", QuantityUnit::second, 250e-6},
                    ValueCase{"15MIN", QuantityUnit::second, 900}, ValueCase{"10Hz", QuantityUnit::hertz, 10},
                    ValueCase{"2.5 kHz", QuantityUnit::hertz, 2500}, ValueCase{"500mHz", QuantityUnit::hertz, 0.5}, ValueCase{"7", QuantityUnit::none, 7},
                    ValueCase{"007.50", QuantityUnit::none, 7.5}));

// By default no blank may stand inside the number or end a text without a unit. The instrument
// mode allows both and also takes a tab or carriage return as a blank: "-2 e -1\tmV\r" is -0.2 mV,
// or -2e-4 V.
TEST(QuantityTest, OnlyAnInstrumentsLineHasBlanksAroundTheExponent) {
    EXPECT_THROW(ReadQuantity("1 E3", QuantityUnit::none, false), EQuantityText);
    EXPECT_THROW(ReadQuantity("1 ", QuantityUnit::none, false), EQuantityText);
    const auto instrument = QuantityBlanks::alsoAroundExponent;
    EXPECT_EQ(ReadQuantity("1 E 3", QuantityUnit::none, false, instrument).value(), 1000);
    EXPECT_EQ(ReadQuantity("-2 e -1\tmV\r", QuantityUnit::volt, false, instrument).value(), -2e-4);
    EXPECT_EQ(ReadQuantity("1 ", QuantityUnit::none, false, instrument).value(), 1);
}

// With the unit optional, the number is taken as volts or seconds according to the unit asked for.
TEST(QuantityTest, ABareNumberIsInTheBaseUnitWhenNoUnitIsRequired) {
    EXPECT_EQ(ReadQuantity("2.5", QuantityUnit::volt, false).value(), 2.5);
    EXPECT_EQ(ReadQuantity("3", QuantityUnit::second, false).value(), 3);
}

struct BillionthsCase {
    const char* text;
    long long billionths;  // -1: beyond 64 bits
};

class QuantityBillionthsTest : public testing::TestWithParam<BillionthsCase> {};

// billionths() gives an empty result when the count does not fit, which the table marks as -1; no
// row expects a negative duration.
TEST_P(QuantityBillionthsTest, DurationsAreExactToTheNanosecond) {
    const BillionthsCase& c = GetParam();
    const auto ns = ReadQuantity(c.text, QuantityUnit::second, true).billionths();
    if (c.billionths < 0) {
        EXPECT_FALSE(ns.has_value()) << c.text;
    } else {
        // Fatal, because the next line dereferences the result and an empty one must not be read.
        ASSERT_TRUE(ns.has_value()) << c.text;
        EXPECT_EQ(*ns, c.billionths) << c.text;
    }
}

// Halves round up: 1.0005 µs is 1000.5 ns and gives 1001, while 1.0004999 µs gives 1000. Scaling
// to the unit comes before rounding, so 1.00000000001 min is 60,000,000,000.6 ns and gives
// 60,000,000,001. The signed 64-bit limit is about 9.2233720368e18, which lies between 9223372036
// s and 9223372037 s.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuantityBillionthsTest,
    testing::Values(BillionthsCase{"1 s", 1'000'000'000}, BillionthsCase{"2 min", 120'000'000'000},
                    BillionthsCase{"500 ms", 500'000'000}, BillionthsCase{"1.0005us", 1'001},
                    BillionthsCase{"1.0004999us", 1'000}, BillionthsCase{"0.0000000005s", 1},
                    BillionthsCase{"0.0000000004s", 0}, BillionthsCase{"1e-3s", 1'000'000},
                    BillionthsCase{"1.00000000001min", 60'000'000'001}, BillionthsCase{"0.1min", 6'000'000'000},
                    BillionthsCase{"1e-400s", 0}, BillionthsCase{"9223372036s", 9'223'372'036'000'000'000},
                    BillionthsCase{"9223372037s", -1}, BillionthsCase{"1e400s", -1},
                    BillionthsCase{"0s", 0}));

struct RefusedCase {
    std::string text;
    QuantityUnit unit;
    const char* why;
};

class QuantityRefusedTest : public testing::TestWithParam<RefusedCase> {};

// The whole message is compared, so a changed word or a different choice between two faults fails
// the row.
TEST_P(QuantityRefusedTest, EachFaultHasItsText) {
    const RefusedCase& c = GetParam();
    try {
        ReadQuantity(c.text, c.unit, true);
        ADD_FAILURE() << c.text << " accepted";
    } catch (const EQuantityText& e) {
        EXPECT_STREQ(e.what(), c.why) << c.text;
    }
}

// This reader is stricter than NumberFromText: "1eV" and a lone "." are refused, and so is a
// leading space. A unit of another kind counts as unknown, as "2.5ms" does for volts, and the
// message lists the units that would do. A blank may precede a unit but not end the text, hence "1
// " is not a number.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuantityRefusedTest,
    testing::Values(RefusedCase{"", QuantityUnit::volt, "n'est pas un nombre"},
                    RefusedCase{"V", QuantityUnit::volt, "n'est pas un nombre"},
                    RefusedCase{".", QuantityUnit::none, "n'est pas un nombre"},
                    RefusedCase{"--1V", QuantityUnit::volt, "n'est pas un nombre"},
                    RefusedCase{"1.2.3V", QuantityUnit::volt, "n'est pas un nombre"},
                    RefusedCase{" 1V", QuantityUnit::volt, "n'est pas un nombre"},
                    RefusedCase{"1 ", QuantityUnit::none, "n'est pas un nombre"},
                    RefusedCase{"1eV", QuantityUnit::volt, "n'est pas un nombre"},
                    RefusedCase{"2,5V", QuantityUnit::volt, "n'est pas un nombre"},
                    RefusedCase{"1e99999V", QuantityUnit::volt, "a un exposant trop grand (au plus 9999)"},
                    RefusedCase{"2.5", QuantityUnit::volt, "sans unité (V, mV ou µV)"},
                    RefusedCase{"10", QuantityUnit::second, "sans unité (µs, ms, s ou min)"},
                    RefusedCase{"2.5 ohm", QuantityUnit::volt, "a une unité inconnue (V, mV ou µV)"},
                    RefusedCase{"2.5ms", QuantityUnit::volt, "a une unité inconnue (V, mV ou µV)"},
                    RefusedCase{"1h", QuantityUnit::second, "a une unité inconnue (µs, ms, s ou min)"},
                    RefusedCase{"2.5V", QuantityUnit::none, "n'attend pas d'unité"}));

struct RangeCase {
    const char* text;
    bool accepted;
};

class QuantityRangeTest : public testing::TestWithParam<RangeCase> {};

// Overflow is one more value out of range, with the same text.
TEST_P(QuantityRangeTest, OutsideTheBoundsIsRefusedWithThem) {
    const RangeCase& c = GetParam();
    // Stands outside the try below: even 1e400V must be read without a throw, so that only the
    // range check can refuse it.
    const Quantity q = ReadQuantity(c.text, QuantityUnit::volt, true);
    if (c.accepted) {
        EXPECT_NO_THROW(ValueWithin(q, -10, 9.995, "-10V à 9.995V")) << c.text;
        return;
    }
    try {
        // The bounds come twice, as numbers to compare with and as the text that ends the message.
        ValueWithin(q, -10, 9.995, "-10V à 9.995V");
        ADD_FAILURE() << c.text << " accepted";
    } catch (const EQuantityText& e) {
        EXPECT_EQ(e.fault(), QuantityFault::outOfRange) << c.text;
        EXPECT_STREQ(e.what(), "hors de -10V à 9.995V") << c.text;
    }
}

// Both bounds are allowed values. 1e-400V reads as 0 and passes, while 1e400V reads as infinity
// and fails the same comparison as 12V.
INSTANTIATE_TEST_SUITE_P(Texts, QuantityRangeTest,
                         testing::Values(RangeCase{"-10V", true}, RangeCase{"9.995V", true},
                                         RangeCase{"1e-400V", true}, RangeCase{"9.996V", false},
                                         RangeCase{"-10.001V", false}, RangeCase{"1e400V", false},
                                         RangeCase{"-1e400V", false}, RangeCase{"12V", false}));

}  // namespace
}  // namespace vantrel
