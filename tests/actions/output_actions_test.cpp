/*
 * Checks that the digits chosen in the panel become the right card accesses, and that nothing
 * reaches the card when it must not. The decimal text of three hex digits is tested alone; rows of
 * clicks then run against a recording card. Its list of accesses is compared whole, so order,
 * width and repeats count as much as the values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "panel/actions/output_actions.h"
#include "card/failures.h"
#include "card/ports.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

using test::Access;

// The most significant digit comes first: 10, 5, 12 is 10 * 256 + 5 * 16 + 12 = 2652. A digit
// outside 0 to 15, such as -1 or 16, gives an empty text and no exception.
struct Digits {
    int d1, d2, d3;
    const char* text;
};

class OutputValueTexts : public ::testing::TestWithParam<Digits> {};

TEST_P(OutputValueTexts, DecimalOfThreeHexDigits) {
    const auto& c = GetParam();
    EXPECT_EQ(OutputValueText(c.d1, c.d2, c.d3), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputValueTexts,
                         ::testing::Values(Digits{15, 15, 15, "4095"}, Digits{1, 0, 0, "256"},
                                           Digits{0, 0, 0, "0"}, Digits{10, 5, 12, "2652"},
                                           Digits{-1, 0, 0, ""}, Digits{0, 0, -1, ""},
                                           Digits{0, 16, 0, ""}));

class OutputActionsTest : public ::testing::Test {
protected:
    // Declared before use, so that the card is still there when use is destroyed.
    test::RecordingPorts card;
    ScopedPortBackend use{card};
};

// Clicks on the button pair (the state of the clicked button, the output
// and the digits) and the accesses they make, in order.
struct Clicks {
    const char* name;
    std::function<void()> clicks;
    std::vector<Access> accesses;
};

// gtest finds this by argument-dependent lookup and prints the name for a failed row; the stored
// lambda has no readable form.
void PrintTo(const Clicks& c, std::ostream* os) { *os << c.name; }

class OutputAccesses : public OutputActionsTest, public ::testing::WithParamInterface<Clicks> {};

TEST_P(OutputAccesses, AreExactlyThese) {
    GetParam().clicks();
    EXPECT_EQ(card.accesses, GetParam().accesses);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputAccesses,
    ::testing::Values(
        Clicks{"Envoi down: SA1", [] { SendAction(true, 1, 15, 15, 15); },
               {{'W', 16, 0x250, 0x0FFF}, {'W', 8, 0x251, 0}}},
        Clicks{"Envoi down: SA2", [] { SendAction(true, 2, 10, 5, 12); },
               {{'W', 16, 0x252, 0x0A5C}, {'W', 8, 0x251, 0}}},
        Clicks{"Envoi twice sends twice",
               [] {
                   SendAction(true, 1, 1, 2, 3);
                   SendAction(true, 1, 1, 2, 3);
               },
               {{'W', 16, 0x250, 0x0123}, {'W', 8, 0x251, 0}, {'W', 16, 0x250, 0x0123}, {'W', 8, 0x251, 0}}},
        Clicks{"buttons up do nothing, not even refuse",
               [] {
                   SendAction(false, 1, 1, 2, 3);
                   ResetAction(false);
                   // The digit -1 would be refused with the button down, so the button's state has
                   // to be checked before the digits.
                   SendAction(false, 1, -1, 0, 0);
               },
               {}},
        Clicks{"Remise à 0 down: one reset read", [] { ResetAction(true); }, {{'R', 16, 0x252, 0}}}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST_F(OutputActionsTest, IncompleteValueIsRefusedAndNothingSent) {
    for (auto [d1, d2, d3] : {std::tuple{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {16, 0, 0}}) {
        try {
            SendAction(true, 1, d1, d2, d3);
            FAIL();
        } catch (const EIncompleteValue& e) {
            EXPECT_STREQ(e.what(), "Valeur incomplète : choisir un chiffre dans chaque case");
        }
    }
    // Checked after all four refusals: the digits have to be verified before the first write, or
    // part of a value would show here.
    EXPECT_TRUE(card.accesses.empty());
}

}  // namespace
}  // namespace vantrel
