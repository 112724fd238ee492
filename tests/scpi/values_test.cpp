/*
 * Checks the readers of SCPI parameters, numbers, keywords, booleans and channel lists, against
 * tables of texts. Each table row holds a text and either the result it must give or the error
 * code it must raise. One try block serves both kinds of row: a reader that returns is compared
 * with the result and with error 0, and one that throws ScpiError is compared by its code. A
 * missing error and an unexpected one therefore both fail.
 */
#include <gtest/gtest.h>

#include "scpi/errors.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

// Picks the kind from the first character alone, so "MIN" is character data while "#HFF", ".5" and
// "-1" are numeric. The text must not be empty, as front() needs a character.
Parameter Numeric(std::string text) {
    const char c = text.front();
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return {letter ? Parameter::Kind::character : Parameter::Kind::numeric, std::move(text)};
}

// Minimum, maximum and default, the answers to MIN, MAX and DEF. They do not bound plain numbers
// here: 255 and 1000 are expected back unchanged.
constexpr NumericLimits limits{-10, 9.995, 0};

struct NumberCase {
    std::string text;
    Unit unit;
    double value;   // when error is 0
    int error = 0;  // the ScpiError code expected
};

class NumberReading : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberReading, GivesTheValueOrTheError) {
    const NumberCase& c = GetParam();
    try {
        const double value = NumericValue(Numeric(c.text), c.unit, limits);
        EXPECT_EQ(c.error, 0) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    } catch (const ScpiError& error) {
        EXPECT_EQ(error.code(), c.error) << c.text;
    }
}

// The long texts check that digits and exponent are weighed together: 1 with 1000 zeros and E-301
// is 1e699, too large, while 1 with 300 zeros and E-299 is just 10. Too small a value gives 0, not
// an error: 1e-330 kV is 1e-327 V. M is milli for volts in either case, so 2500 MV is 2.5. MIN
// alone is the minimum, but after a number it is minutes, so 2 MIN is 120 s.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberReading,
    testing::Values(NumberCase{"2.5", Unit::volt, 2.5}, NumberCase{"2500mV", Unit::volt, 2.5},
                    NumberCase{"2500 MV", Unit::volt, 2.5}, NumberCase{"2.5 v", Unit::volt, 2.5},
                    NumberCase{"+.5E1", Unit::volt, 5}, NumberCase{"-1e-3 kV", Unit::volt, -1},
                    NumberCase{"250us", Unit::second, 250e-6}, NumberCase{"1.5 S", Unit::second, 1.5},
                    NumberCase{"#HFF", Unit::none, 255}, NumberCase{"#b101", Unit::none, 5},
                    NumberCase{"#Q17", Unit::none, 15}, NumberCase{"MIN", Unit::volt, -10},
                    NumberCase{"maximum", Unit::volt, 9.995}, NumberCase{"Def", Unit::volt, 0},
                    NumberCase{"1e-400", Unit::none, 0},
                    // Beyond the doubles by value, whatever the exponent's sign.
                    NumberCase{"1" + std::string(1000, '0') + "E-301", Unit::none, 0, -222},
                    NumberCase{"0.000" + std::string(400, '0') + "1E+30", Unit::none, 0},
                    NumberCase{"-1" + std::string(400, '0') + "kV", Unit::volt, 0, -222},
                    NumberCase{"1e-330 kV", Unit::volt, 0},
                    NumberCase{"1" + std::string(300, '0') + "E-299", Unit::none, 10},
                    NumberCase{"5", Unit::none, 5},
                    // Blanks around the exponent, and a line's carriage return
                    NumberCase{"1 E 3", Unit::none, 1000}, NumberCase{"2.5 e -3 V", Unit::volt, 0.0025},
                    NumberCase{"5\r", Unit::none, 5}, NumberCase{"2 MIN", Unit::second, 120},
                    NumberCase{"2.5 E", Unit::volt, 0, -131}, NumberCase{"1e", Unit::none, 0, -121},
                    // Refused
                    NumberCase{"2.5V", Unit::none, 0, -138}, NumberCase{"2.5 ohm", Unit::volt, 0, -131},
                    NumberCase{"2.5 m", Unit::volt, 0, -131}, NumberCase{"2.5ms", Unit::volt, 0, -131},
                    NumberCase{"1e400", Unit::none, 0, -222}, NumberCase{"1e99999", Unit::none, 0, -123},
                    NumberCase{"--1", Unit::none, 0, -120}, NumberCase{"1.2.3", Unit::none, 0, -121},
                    NumberCase{".", Unit::none, 0, -120}, NumberCase{"#HFG", Unit::none, 0, -121},
                    NumberCase{"#X12", Unit::none, 0, -120}, NumberCase{"MINI", Unit::none, 0, -224},
                    NumberCase{"ON", Unit::none, 0, -224}));

TEST(ParameterKinds, StringsBlocksAndListsAreNotNumbers) {
    // The text would pass as a number, so it is the kind that refuses it.
    EXPECT_THROW(NumericValue({Parameter::Kind::string, "1"}, Unit::none, limits), ScpiError);
    try {
        NumericValue({Parameter::Kind::expression, "(@1)"}, Unit::none, limits);
        FAIL();
    } catch (const ScpiError& error) {
        EXPECT_EQ(error.code(), -104);
    }
}

TEST(Keywords, LongAndShortFormsInAnyCase) {
    // The capitals of the pattern are the short form. ASC and ASCII match, but nothing between or
    // below them does.
    EXPECT_TRUE(MatchesKeyword("asc", "ASCii"));
    EXPECT_TRUE(MatchesKeyword("ASCII", "ASCii"));
    EXPECT_TRUE(MatchesKeyword("Ascii", "ASCii"));
    EXPECT_FALSE(MatchesKeyword("ASCI", "ASCii"));
    EXPECT_FALSE(MatchesKeyword("AS", "ASCii"));
    EXPECT_TRUE(BooleanValue({Parameter::Kind::character, "on"}));
    EXPECT_FALSE(BooleanValue({Parameter::Kind::numeric, "0"}));
}

struct ListCase {
    std::string text;
    std::vector<std::uint8_t> channels;
    int error = 0;
};

class ChannelLists : public testing::TestWithParam<ListCase> {};

TEST_P(ChannelLists, GiveTheChannelsInOrder) {
    const ListCase& c = GetParam();
    try {
        EXPECT_EQ(ChannelList({Parameter::Kind::expression, c.text}), c.channels) << c.text;
        // Catches an expected error that never came: those rows have no channels, so an empty list
        // would pass the comparison above.
        EXPECT_EQ(c.error, 0) << c.text;
    } catch (const ScpiError& error) {
        EXPECT_EQ(error.code(), c.error) << c.text;
    }
}

// A range may run downwards, so 3:1 gives 3, 2, 1. A well-formed number outside 0 to 7 is -222,
// even one too large for 32 bits, and a malformed list is -171.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChannelLists,
    testing::Values(ListCase{"(@2)", {2}}, ListCase{"(@0,2:3)", {0, 2, 3}}, ListCase{"( @ 7 , 3:1 )", {7, 3, 2, 1}},
                    ListCase{"(@0:7)", {0, 1, 2, 3, 4, 5, 6, 7}}, ListCase{"(@8)", {}, -222},
                    ListCase{"(@-1)", {}, -222}, ListCase{"(@99999999999)", {}, -222},
                    ListCase{"(@)", {}, -171}, ListCase{"(2)", {}, -171}, ListCase{"(@1,)", {}, -171},
                    ListCase{"(@1;2)", {}, -171}));

// Neighbours are written one by one, so "(@0,2:3)" would not come back as it was typed.
TEST(ChannelListText, IsAListAgain) { EXPECT_EQ(ChannelListText({0, 2, 3}), "(@0,2,3)"); }

}  // namespace
}  // namespace vantrel::scpi
