#include <gtest/gtest.h>

#include "actions/output_actions.h"
#include "card/failures.h"
#include "card/ports.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

using test::Access;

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
    test::RecordingPorts card;
    ScopedPortBackend use{card};
};

TEST_F(OutputActionsTest, SendWhenDownGoesToTheChosenOutput) {
    SendAction(true, 1, 15, 15, 15);
    SendAction(true, 2, 10, 5, 12);
    EXPECT_EQ(card.accesses, (std::vector<Access>{{'W', 16, 0x250, 0x0FFF},
                                                  {'W', 8, 0x251, 0},
                                                  {'W', 16, 0x252, 0x0A5C},
                                                  {'W', 8, 0x251, 0}}));
}

TEST_F(OutputActionsTest, SendingTwiceSendsTwice) {
    SendAction(true, 1, 1, 2, 3);
    SendAction(true, 1, 1, 2, 3);
    EXPECT_EQ(card.accesses.size(), 4u);
}

TEST_F(OutputActionsTest, ButtonUpDoesNothing) {
    SendAction(false, 1, 1, 2, 3);
    ResetAction(false);
    SendAction(false, 1, -1, 0, 0);  // not even the refusal
    EXPECT_TRUE(card.accesses.empty());
}

TEST_F(OutputActionsTest, IncompleteValueIsRefusedAndNothingSent) {
    for (auto [d1, d2, d3] : {std::tuple{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {16, 0, 0}}) {
        try {
            SendAction(true, 1, d1, d2, d3);
            FAIL();
        } catch (const EIncompleteValue& e) {
            EXPECT_STREQ(e.what(), "Valeur incomplète : choisir un chiffre dans chaque case");
        }
    }
    EXPECT_TRUE(card.accesses.empty());
}

TEST_F(OutputActionsTest, ResetWhenDownIsOneResetRead) {
    ResetAction(true);
    EXPECT_EQ(card.accesses, (std::vector<Access>{{'R', 16, 0x252, 0}}));
}

}  // namespace
}  // namespace vantrel
