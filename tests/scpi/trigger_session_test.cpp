// The level trigger of the acquisition runs: its settings, its refusals,
// and where its windows fall on the simulated card's ramp (EA6, from -10 V
// to +10 V every 10 s of the card's clock, which here steps at each look).
#include "session_fixture.h"

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

struct TriggerExchange {
    std::vector<std::string> lines;  // sent in order; the answer is the last one's
    std::string answer;
    int error = 0;  // the only error queued, 0 for none
};

void PrintTo(const TriggerExchange& e, std::ostream* os) { *os << e.lines.back(); }

class TriggerCommands : public testing::TestWithParam<TriggerExchange> {};

TEST_P(TriggerCommands, AnswerAndQueueAsExpected) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    const TriggerExchange& e = GetParam();
    std::string answer;
    for (const std::string& line : e.lines) answer = on.ask(line);
    EXPECT_EQ(answer, e.answer);
    EXPECT_EQ(on.onlyErrorCode(), e.error);
}

INSTANTIATE_TEST_SUITE_P(
    Trigger, TriggerCommands,
    testing::Values(
        TriggerExchange{{"TRIG:SOUR?;LEV?;SLOP?;INT:SOUR?;:SAMP:COUN?;COUN:PRET?"}, "IMM;0;POS;(@0);1;0"},
        TriggerExchange{{"TRIG:SOUR INT;SOUR?;LEV 2500mV;LEV?;SLOP NEG;SLOP?;INT:SOUR (@6);SOUR?"},
                        "INT;2.5;NEG;(@6)"},
        TriggerExchange{{"SAMP:COUN 10;COUN?;COUN:PRET 3;PRET?"}, "10;3"},
        // The channel that triggers follows the scan list until named.
        TriggerExchange{{"ROUT:SCAN (@4,2);:TRIG:INT:SOUR?"}, "(@4)"},
        TriggerExchange{{"TRIG:SOUR INT;LEV 1;SLOP NEG;:SAMP:COUN 5", "*RST;:TRIG:SOUR?;LEV?;SLOP?;:SAMP:COUN?"},
                        "IMM;0;POS;1"},
        TriggerExchange{{"TRIG:SOUR EXT"}, "", -224},
        TriggerExchange{{"TRIG:SLOP UP"}, "", -224},
        TriggerExchange{{"TRIG:LEV 2E9"}, "", -222},
        TriggerExchange{{"TRIG:INT:SOUR (@1,2)"}, "", -224},
        TriggerExchange{{"TRIG:INT:SOUR (@8)"}, "", -222},
        TriggerExchange{{"SAMP:COUN 0"}, "", -222},
        TriggerExchange{{"SAMP:COUN 2.5"}, "", -222},
        TriggerExchange{{"SAMP:COUN 2E6"}, "", -222},
        TriggerExchange{{"SAMP:COUN:PRET -1"}, "", -222},
        // Immediate: TRIGger:COUNt triggers of SAMPle:COUNt scans each.
        TriggerExchange{{"ROUT:SCAN (@2,3);:TRIG:COUN 3;:SAMP:COUN 2", "READ?"}, "5,0,5,0,5,0,5,0,5,0,5,0"},
        // What the run cannot follow is refused when it would start.
        TriggerExchange{{"ROUT:SCAN (@2);:TRIG:SOUR INT;INT:SOUR (@3)", "INIT"}, "", -221},
        TriggerExchange{{"ROUT:SCAN (@2);:TRIG:SOUR INT;:SAMP:COUN 10;COUN:PRET 10", "INIT"}, "", -221},
        TriggerExchange{{"ROUT:SCAN (@2);:TRIG:SOUR INT;:SAMP:COUN 10;COUN:PRET 9", "TRIG:COUN INF;:INIT", "FETC?"},
                        "", -221},
        // A window is held whole as it fills: one the readings memory could
        // not keep is refused, even for a run that R? empties as it goes.
        TriggerExchange{{"ROUT:SCAN (@0:4);:TRIG:SOUR INT;COUN INF;:SAMP:COUN 1E6", "INIT"}, "", -225},
        // READ? refuses before it runs what would not fit.
        TriggerExchange{{"ROUT:SCAN (@2);:TRIG:COUN 1000;:SAMP:COUN 5000", "READ?"}, "", -225}));

std::vector<double> Numbers(const std::string& answer) {
    std::vector<double> numbers;
    std::istringstream in(answer);
    for (std::string field; std::getline(in, field, ',');) numbers.push_back(std::stod(field));
    return numbers;
}

// The card's clock from 2 s (EA6 at -6 V), a little later at each look, so
// that EA6 rises steadily through 0 V at 5 s and falls back to -10 V at 10 s.
SimulatedCard::Clock SteppingClock() {
    auto looks = std::make_shared<std::atomic<long>>(0);
    return [looks] { return 2.0 + 1e-3 * static_cast<double>(looks->fetch_add(1)); };
}

struct WindowCase {
    const char* setup;
    std::size_t windows, samples, before;
    bool rising;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.setup; }

class TriggeredWindows : public testing::TestWithParam<WindowCase> {};

TEST_P(TriggeredWindows, FallWhereTheRampCrossesTheLevel) {
    const WindowCase& c = GetParam();
    SimulatedCard card(CardFault::none, SteppingClock());
    SessionOn on(card);
    const std::vector<double> volts = Numbers(on.ask(std::string("ROUT:SCAN (@3,6);:TRIG:SOUR INT;INT:SOUR (@6);") + c.setup + ";:READ?"));
    EXPECT_EQ(on.errors(), std::vector<std::string>{});
    ASSERT_EQ(volts.size(), c.windows * c.samples * 2) << "readings of EA3 and EA6";
    for (std::size_t w = 0; w < c.windows; ++w) {
        SCOPED_TRACE("window " + std::to_string(w));
        const auto ea6 = [&](std::size_t scan) { return volts[(w * c.samples + scan) * 2 + 1]; };
        for (std::size_t scan = 0; scan < c.samples; ++scan) EXPECT_EQ(volts[(w * c.samples + scan) * 2], 0.0);
        // The trigger's scan: the first past the level after the pre-trigger.
        const double level = 0.0;
        if (c.rising) {
            EXPECT_GE(ea6(c.before), level);
            for (std::size_t scan = 0; scan < c.before; ++scan) EXPECT_LT(ea6(scan), level) << "scan " << scan;
        } else {
            EXPECT_LE(ea6(c.before), level);
            for (std::size_t scan = 0; scan < c.before; ++scan) EXPECT_GT(ea6(scan), level) << "scan " << scan;
        }
        // Within 0.1 V of the level: no crossing missed, no scan lost.
        EXPECT_NEAR(ea6(c.before), c.rising ? level : -10.0, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ramp, TriggeredWindows,
    testing::Values(
        // Rising through 0 V at 5 s; again 10 s later, after the fall.
        WindowCase{"TRIG:LEV 0;SLOP POS;COUN 2;:SAMP:COUN 6;COUN:PRET 3", 2, 6, 3, true},
        WindowCase{"TRIG:LEV 0;SLOP POS;COUN 1;:SAMP:COUN 4;COUN:PRET 0", 1, 4, 0, true},
        // Falling through 0 V only where the ramp starts again, at -10 V.
        WindowCase{"TRIG:LEV 0;SLOP NEG;COUN 1;:SAMP:COUN 3;COUN:PRET 2", 1, 3, 2, false}));

}  // namespace
}  // namespace vantrel::test
