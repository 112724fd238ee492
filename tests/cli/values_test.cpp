// The values of vantrel-acq's command line, accepted and refused.
#include "cli/values.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

// The form of the text decides its meaning: 0x marks a code, a volt unit marks a voltage, and a
// bare number is refused because it could be either.
TEST(OutputValueTest, CodesAndVolts) {
    struct Case {
        const char* text;
        int code;  // -1: refused
    };
    // Volts become the nearest code of v × 204.8 + 2048: .5V gives 2150.4, so 2150, and -9.9975V
    // gives 0.512, so 1, where -9.9976V gives 0.49, so 0. The limit is checked on the voltage, not
    // on the code: 9.996V would still round to 4095 but is refused.
    const Case cases[] = {
        {"0x000", 0}, {"0xFFF", 4095}, {"0x800", 2048}, {"0Xabc", 0xABC}, {"0x0FFF", 4095},
        {"0", -1}, {"4095", -1}, {"2048", -1}, {"007", -1}, {"5", -1},
        {"-10V", 0}, {"0V", 2048}, {"2.5V", 2560}, {"5v", 3072}, {"9.995V", 4095},
        {"9.99V", 4094}, {"-9.9976V", 0}, {"-9.9975V", 1}, {"+1.25V", 2304}, {".5V", 2150},
        {"0x1000", -1}, {"4096", -1}, {"-1", -1}, {"0x", -1}, {"0x-1", -1}, {"0x+1", -1},
        {"10V", -1}, {"9.996V", -1}, {"-10.001V", -1}, {"V", -1}, {"1e1V", -1}, {"nanV", -1},
        {"2,5V", -1}, {"2.5", -1}, {"", -1}, {" 1", -1}, {"1 ", -1}, {"99999999999999999999", -1},
        // Exponents and prefixes, as everywhere a value is typed.
        {"5e-1V", 2150}, {"-.5V", 1946}, {"2500mV", 2560}, {"2500 mV", 2560}, {"-10000000uV", 0},
        {"1e5V", -1}, {"1e400V", -1}, {"1e-400V", 2048}, {"2.5 ohm", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.code >= 0) {
            EXPECT_EQ(ParseOutputValue("VALEUR", c.text), c.code);
        } else {
            EXPECT_THROW(ParseOutputValue("VALEUR", c.text), EBadArgument);
        }
    }
}

// Past a double's range, from_chars leaves its value alone: a huge voltage
// must not become 0 V. A tiny one is 0 V, as rounding makes it anyway.
TEST(OutputValueTest, VoltsBeyondADoubleAreRefusedAndTinyOnesAreZero) {
    // A double ends near 1.8e308, so a 1 followed by 400 zeros cannot be held, and 400 zeros after
    // the point fall below its smallest value.
    const std::string zeros(400, '0');
    for (const std::string& huge : {"1" + zeros + "V", "-1" + zeros + "V", "+9" + zeros + ".5V",
                                    "1" + zeros + ".0V"}) {
        // Prints the length on a failure, as the text itself is over 400 characters.
        EXPECT_THROW(ParseOutputValue("VALEUR", huge), EBadArgument) << huge.size();
    }
    // 2048 is the code of 0 V, and the sign of a vanishing value makes no difference.
    EXPECT_EQ(ParseOutputValue("VALEUR", "0." + zeros + "1V"), 2048);
    EXPECT_EQ(ParseOutputValue("VALEUR", "-." + zeros + "1V"), 2048);
    EXPECT_EQ(ParseOutputValue("VALEUR", "-.5V"), 1946);
    EXPECT_THROW(ParseRange("--range", "1" + zeros), EBadArgument);
}

TEST(OutputValueTest, TheRefusalNamesTheArgumentAndTheText) {
    // The advice depends on which readings are possible: 5 is valid as volts and as a code, -2.5
    // only as volts, 4095 only as a code, and 4096 as neither.
    const std::pair<const char*, const char*> cases[] = {
        {"12V", "send : valeur : « 12V » hors de -10V à 9.995V"},
        // A number without a unit: both readings it may have meant.
        {"5", "send : valeur : « 5 » sans unité : écrire 5V pour des volts, ou 0x005 pour le code 5"},
        {"0", "send : valeur : « 0 » sans unité : écrire 0V pour des volts, ou 0x000 pour le code 0"},
        {"-2.5", "send : valeur : « -2.5 » sans unité : écrire -2.5V pour des volts"},
        // Too large for a double is out of range like any other value.
        {"1e400V", "send : valeur : « 1e400V » hors de -10V à 9.995V"},
        {"2.5 ohm", "send : valeur : « 2.5 ohm » a une unité inconnue (V, mV ou µV)"},
        {"4095", "send : valeur : « 4095 » sans unité : écrire 0xFFF pour le code 4095"},
        {"4096",
         "send : valeur : « 4096 » sans unité n'est ni une tension (-10V à 9.995V) ni un code (0x000 à 0xFFF)"},
    };
    for (auto [text, message] : cases) {
        try {
            ParseOutputValue("send : valeur", text);
            // Reached only if the text was accepted. Without it, a missing refusal would pass
            // unnoticed, since the message is compared only in the handler.
            ADD_FAILURE() << text;
        } catch (const EBadArgument& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(DurationTest, UnitsAndRefusals) {
    struct Case {
        const char* text;
        bool zeroAllowed;
        long long ns;  // -1: refused
    };
    // Values round to the nearest nanosecond, halves upwards: 1.0005us is 1000.5 ns and gives
    // 1001. Whatever rounds to 0 without being zero is refused even where zero is allowed, as
    // 0.0000000004s shows. Only a zero may go without a unit. The upper limit is 527040min, which
    // is 366 days: one minute more is refused.
    const Case cases[] = {
        {"250us", false, 250'000}, {"250µs", false, 250'000}, {"1ms", false, 1'000'000},
        {"1.5s", false, 1'500'000'000}, {"2min", false, 120'000'000'000},
        {"0.1s", false, 100'000'000}, {".25ms", false, 250'000}, {"1.0005us", false, 1'001}, {"1.0004999us", false, 1'000},
        {"0.0000000005s", false, 1}, {"0.000000000001min", false, -1}, {"1.00000000001min", false, 60'000'000'001},
        {"0.0000000004s", false, -1}, {"0", true, 0}, {"0ms", true, 0}, {"0", false, -1},
        {"0s", false, -1}, {"10", true, -1}, {"10", false, -1}, {"1h", false, -1},
        {"ms", false, -1}, {"-1ms", true, -1}, {"+1ms", false, 1'000'000}, {"1 ms", false, 1'000'000},
        {"1.2.3s", false, -1}, {"1e3us", false, 1'000'000}, {"367d", false, -1}, {"2 min", false, 120'000'000'000},
        {"500 ms", false, 500'000'000}, {"1e-400s", true, -1}, {"1e400s", true, -1}, {"0.0000000004s", true, -1},
        {"527041min", false, -1}, {"527040min", false, 527040LL * 60'000'000'000},
        {"99999999999999999999s", false, -1}, {"", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Durations here are never negative, so -1 is free to mark a refusal.
        if (c.ns >= 0) {
            EXPECT_EQ(ParseDuration("--interval", c.text, c.zeroAllowed).count(), c.ns);
        } else {
            EXPECT_THROW(ParseDuration("--interval", c.text, c.zeroAllowed), EBadArgument);
        }
    }
}

TEST(InputsTest, OneOrSeveralInTheOrderGiven) {
    EXPECT_EQ(ParseInput("read", "EA0"), 0);
    // Letter case is ignored, and the result is the input's number, counted from 0.
    EXPECT_EQ(ParseInput("read", "ea7"), 7);
    EXPECT_EQ(ParseInputs("log", "EA2"), (std::vector<std::uint8_t>{2}));
    // The order given is kept, not sorted.
    EXPECT_EQ(ParseInputs("log", "EA5,EA0,EA7"), (std::vector<std::uint8_t>{5, 0, 7}));
    // Each input once: a second reading of it in the same tick means nothing.
    for (const char* refused : {"EA8", "EA", "EA01", "A2", "SA1", "", "EA2,", ",EA2", "EA1,,EA2",
                                "EA1;EA2", "EA1, EA2", "EA5,EA0,EA5", "EA3,ea3"}) {
        SCOPED_TRACE(refused);
        // The list is strict: no blanks, no empty items, commas only. A repeat is found by input
        // number, so "EA3,ea3" is refused although the texts differ.
        EXPECT_THROW(ParseInputs("log", refused), EBadArgument);
    }
}

TEST(OtherValuesTest, RangesCountsOutputsCoefficients) {
    struct RangeCase {
        const char* text;
        int index;
    };
    // The result is the index of the range, from 0 for 10 V to 4 for 1 V. The value is compared,
    // not its spelling: "1e1", "10.00" and "10V" all give 0, and 2500mV gives 2.
    for (const RangeCase& c : {RangeCase{"10", 0}, RangeCase{"5", 1}, RangeCase{"2.5", 2},
                               RangeCase{"1.25", 3}, RangeCase{"1", 4}, RangeCase{"1.0", 4},
                               RangeCase{"10.00", 0}, RangeCase{"10V", 0}, RangeCase{"1e1", 0},
                               RangeCase{"2500mV", 2}}) {
        EXPECT_EQ(ParseRange("--range", c.text), c.index) << c.text;
    }
    for (const char* refused : {"3", "0", "-10", "10 ohm", "", "1e400", "2,5"})
        EXPECT_THROW(ParseRange("--range", refused), EBadArgument) << refused;

    EXPECT_EQ(ParseCount("--count", "1"), 1u);
    // The largest 64-bit count, 2^64 - 1. One more is refused below instead of wrapping round to
    // 0.
    EXPECT_EQ(ParseCount("--count", "18446744073709551615"), 18446744073709551615u);
    for (const char* refused : {"0", "-1", "1.5", "", "18446744073709551616", "1k"})
        EXPECT_THROW(ParseCount("--count", refused), EBadArgument) << refused;

    // Outputs are numbered from 1, unlike the inputs, so SA0 is refused.
    EXPECT_EQ(ParseOutput("send", "SA1"), 1);
    EXPECT_EQ(ParseOutput("send", "sa2"), 2);
    for (const char* refused : {"SA3", "SA0", "EA1", "1", ""})
        EXPECT_THROW(ParseOutput("send", refused), EBadArgument) << refused;

    const Coefficients c = ParseCoefficients("--coeff", "0.00488,-10");
    // Exact equality holds because the text is read to the same nearest double as the literal.
    EXPECT_EQ(c.a, 0.00488);
    EXPECT_EQ(c.b, -10.0);
    EXPECT_EQ(ParseCoefficients("--coeff", "1E-3,+2.5").a, 0.001);
    // Exactly two numbers are needed. 1e308 does fit in a double, but as the factor a it is
    // refused: multiplied by a count such as 4095 it would overflow.
    for (const char* refused : {"1", "1,2,3", ",1", "1,", "a,b", "1;2", "1e99999,0", "1e308,0", "1e308,1.7e308"})
        EXPECT_THROW(ParseCoefficients("--coeff", refused), EBadArgument) << refused;
}

}  // namespace
}  // namespace vantrel::cli
