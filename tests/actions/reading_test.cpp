/*
 * Checks one reading from the card to the display fields: channel and range are sent, a conversion
 * gives N, the coefficient texts a and b are converted with the locale's separator, and the fields
 * get N and X = a * N + b. The fixture scripts N on a recording card; the last two tests use a
 * simulated card. The failure tests fix the order of the steps, since what the fields hold after
 * an exception depends on how far the reading got.
 */
#include <gtest/gtest.h>

#include <string>

#include "panel/actions/reading.h"
#include "card/converter.h"
#include "card/failures.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

using test::Access;

// A card whose every conversion answers the next scripted N at once.
class ReadingTest : public ::testing::Test {
protected:
    test::RecordingPorts card;
    ScopedPortBackend use{card};
    PlainReadingFields fields;

    // Queues one answer and takes one reading, so a test that calls this twice scripts each N
    // separately. The default index of -1 stands for no range selected.
    void read(std::uint16_t n, char separator = '.', int selectorIndex = -1, int channel = 0) {
        card.wordAnswers.push_back(n);
        TakeReading(selectorIndex, channel, fields, separator);
    }
};

struct Row {
    std::uint16_t n;
    const char* valX;
};

class ReadingTable : public ReadingTest, public ::testing::WithParamInterface<Row> {};

// With the default coefficients N = 4095 gives 4095 * 0.00488 - 10 = 9.9836. The row of 65535
// shows that N is not cut to 12 bits.
TEST_P(ReadingTable, DefaultCoefficientsGiveTheseTexts) {
    read(GetParam().n);
    EXPECT_EQ(fields.compteur, std::to_string(GetParam().n));
    EXPECT_EQ(fields.valX, GetParam().valX);
    EXPECT_EQ(fields.coeffa, "0.00488");
    EXPECT_EQ(fields.coeffb, "-10");
}

// 2049 and 2050 end in other digits when the product and sum are formed in
// plain double precision.
INSTANTIATE_TEST_SUITE_P(Table, ReadingTable,
                         ::testing::Values(Row{0, "-10"}, Row{1, "-9.99512"},
                                           Row{2048, "-0.00576000000000043"},
                                           Row{2049, "-0.000880000000000432"},
                                           Row{2050, "0.00399999999999957"}, Row{3072, "4.99136"},
                                           Row{4095, "9.9836"}, Row{65535, "309.8108"}));

// The coefficient texts and the separator of the locale, N read: the texts
// the fields then hold. Either text that is no number with that separator
// puts both back to the initial texts and uses the defaults.
struct Coefficients {
    const char* name;
    const char* a;
    const char* b;
    char separator;
    std::uint16_t n;
    const char* aAfter;
    const char* bAfter;
    const char* valX;
};

void PrintTo(const Coefficients& c, std::ostream* os) { *os << c.name; }

class CoefficientTexts : public ReadingTest, public ::testing::WithParamInterface<Coefficients> {};

TEST_P(CoefficientTexts, GiveTheseFields) {
    const Coefficients& c = GetParam();
    fields.coeffa = c.a;
    fields.coeffb = c.b;
    read(c.n, c.separator);
    EXPECT_EQ(fields.compteur, std::to_string(c.n));
    EXPECT_EQ(fields.coeffa, c.aAfter);
    EXPECT_EQ(fields.coeffb, c.bAfter);
    EXPECT_EQ(fields.valX, c.valX);
}

// In a comma locale the initial "0.00488" is itself no number, so each reading falls back again,
// yet X is written with a comma. "1e" counts as 1: 0.002 * 1000 + 1 = 3. In the last row the
// product 2e308 is too large for a double, but adding -1e308 brings it back, so the range may be
// checked on the sum and not on the product.
INSTANTIATE_TEST_SUITE_P(
    Table, CoefficientTexts,
    ::testing::Values(
        Coefficients{"comma locale: the initial texts fall back", "0.00488", "-10", ',', 4095,
                     "0.00488", "-10", "9,9836"},
        Coefficients{"comma locale: and again on the next reading", "0.00488", "-10", ',', 0,
                     "0.00488", "-10", "-10"},
        Coefficients{"comma coefficients in a comma locale", "0,005", "1,5", ',', 1000, "0,005",
                     "1,5", "6,5"},
        Coefficients{"b not a number", "0.005", "abc", '.', 4095, "0.00488", "-10", "9.9836"},
        Coefficients{"b empty", "0.005", "", '.', 0, "0.00488", "-10", "-10"},
        Coefficients{"blanks and a bare exponent", "  2e-3  ", "1e", '.', 1000, "  2e-3  ", "1e", "3"},
        Coefficients{"product beyond double, sum back in range", "1e308", "-1e308", '.', 2, "1e308",
                     "-1e308", "1E308"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// A number too large is not treated like a text that is no number: it throws instead of bringing
// back the defaults. Since a is converted first, the bad b is never reached.
TEST_F(ReadingTest, CoefficientOverflowEndsTheReadingAfterTheConversion) {
    fields.coeffa = "1e400";
    fields.coeffb = "letters";
    fields.compteur = "old N";
    fields.valX = "old X";
    EXPECT_THROW(read(100), EOverflow);
    EXPECT_EQ(card.accesses.size(), 5u);  // the conversion took place
    EXPECT_EQ(fields.coeffa, "1e400");     // nothing reset, b never converted
    EXPECT_EQ(fields.coeffb, "letters");
    EXPECT_EQ(fields.compteur, "old N");
    EXPECT_EQ(fields.valX, "old X");
}

// N is shown and the old X cleared before the result is formed, so the overflow of 65535 * 1e308
// leaves N with an empty X.
TEST_F(ReadingTest, ResultOverflowShowsNAndNoX) {
    fields.coeffa = "1e308";
    fields.valX = "old X";
    EXPECT_THROW(read(65535), EOverflow);
    EXPECT_EQ(fields.compteur, "65535");
    EXPECT_EQ(fields.valX, "");  // no X of an earlier reading beside this N
}

TEST_F(ReadingTest, RangeAndChannelReachTheCardBeforeTheCoefficientsAreRead) {
    read(0, '.', 3, 7);
    EXPECT_EQ(calibre, 3);
    EXPECT_EQ(card.accesses[0], (Access{'W', 8, 0x253, 7}));
    EXPECT_EQ(card.accesses[1], (Access{'W', 8, 0x254, 3}));
    read(0, '.', -1, 0);
    EXPECT_EQ(calibre, 0);
    // The first reading made accesses 0 to 4, so the second starts at 5 with its channel, and 6 is
    // its range.
    EXPECT_EQ(card.accesses[6], (Access{'W', 8, 0x254, 0}));
}

// calibre is shared state that outlasts a test. Setting it to 3 first shows that -1 really stores
// 0 and does not just leave an old value.
TEST(SelectedRange, NoEntryCountsAsRangeZero) {
    EXPECT_EQ(SelectedRange(3), 3);
    EXPECT_EQ(calibre, 3);
    EXPECT_EQ(SelectedRange(-1), 0);
    EXPECT_EQ(calibre, 0);
    EXPECT_EQ(SelectedRange(4), 4);
}

// The output has to be sent before the reading: the simulated card gives the value of output 1
// back on channel 0, and 0x0FFF is 4095.
TEST(ReadingOnSimulatedCard, LoopbackOfFullScale) {
    SimulatedCard sim;
    ScopedPortBackend use(sim);
    PlainReadingFields fields;
    SendOutput(1, 0x0FFF);
    TakeReading(0, 0, fields, '.');
    EXPECT_EQ(fields.compteur, "4095");
    EXPECT_EQ(fields.valX, "9.9836");
}

TEST(ReadingOnSimulatedCard, FailedCardAccessLeavesTheFieldsAlone) {
    SimulatedCard refused(CardFault::refused);
    ScopedPortBackend use(refused);
    PlainReadingFields fields;
    // Had the reading got as far as the coefficients, this text would have been replaced by the
    // initial one.
    fields.coeffa = "bad";
    EXPECT_THROW(TakeReading(0, 0, fields, '.'), EPrivilege);
    EXPECT_EQ(fields.coeffa, "bad");
    EXPECT_EQ(fields.compteur, "");
}

}  // namespace
}  // namespace vantrel
