// A simulated card with known errors, calibrated on its loopback, reads and
// sends true; each refusal of a point; the store across a restart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <deque>
#include <fstream>

#include "acquisition/calibration_procedure.h"
#include "acquisition/generation.h"
#include "acquisition/tick_clock.h"
#include "card/calibration.h"
#include "card/converter.h"
#include "card/ports.h"
#include "card/scale.h"
#include "card/simulated_card.h"
#include "tests/support/temp_folder.h"

namespace vantrel {
namespace {

// The bench of the simulated card: EA0 and EA1 are fed by SA1 and SA2,
// whose true volts the card knows; answers are given in order (Enter when
// none is left).
class Bench final : public CalibrationOperator {
public:
    explicit Bench(SimulatedCard& card) : card_(card) {}
    std::deque<std::string> answers;
    std::vector<std::string> said;

    std::optional<std::string> ask(const std::string&) override {
        // An empty string stands for Enter; it is not the same as nullopt, which would be no
        // answer at all.
        if (answers.empty()) return std::string();
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void say(const std::string& line) override { said.push_back(line); }
    // Inputs count from 0 and outputs from 1, so channel 0 is fed by output 1. What is returned is
    // the voltage the card really put out, its errors included, not the one requested. Channels
    // above 1 have no output wired to them and give nullopt.
    std::optional<double> applyToInput(std::uint8_t channel, double volts) override {
        if (channel > 1) return std::nullopt;
        SendOutput(channel + 1, OutputCodeOfVolts(volts));
        return card_.outputVolts(channel + 1);
    }
    std::optional<double> meterOnOutput(int output) override { return card_.outputVolts(output); }

private:
    SimulatedCard& card_;
};

// Each channel's three numbers are a gain error, an offset in codes and a noise. The noise asked
// for goes to the inputs only; the output's stays at 0. Only EA0, in every range, and SA1 are
// given errors, and the arrays count from 0 for outputs too.
SimulatedImperfections KnownErrors(double noise) {
    SimulatedImperfections errors;
    errors.seed = 5;
    const double gains[rangeCount] = {0.004, -0.003, 0.0045, -0.005, 0.002};
    const double offsets[rangeCount] = {3.2, -2.7, 1.1, -3.9, 2.5};
    for (std::size_t r = 0; r < rangeCount; ++r) errors.inputs[0][r] = {gains[r], offsets[r], noise};
    errors.outputs[0] = {-0.0025, 2.6, 0.0};
    return errors;
}

// A target says whether it is an output, then its number and its range: inputs are numbered from
// 0, outputs from 1.
std::vector<CalibrationTarget> AllRangesOfEA0ThenSA1() {
    std::vector<CalibrationTarget> targets;
    for (std::uint8_t r = 0; r < rangeCount; ++r) targets.push_back({false, 0, r});
    targets.push_back({true, 1, 0});
    return targets;
}

// The bench and the port backend share one card, so what the bench sends through the ports is what
// it then reports as true volts.
class CalibrationTest : public ::testing::Test {
protected:
    SimulatedCard card{CardFault::none, [] { return 0.0; }};
    ScopedPortBackend use{card};
    Bench bench{card};
};

TEST_F(CalibrationTest, ACardWithKnownErrorsReadsAndSendsWithinOneCodeOfTheTruthOnceCalibrated) {
    // Calibrated with noise, then checked without it: gains and offsets are the same both times,
    // so the comparison below judges the line found and not the scatter of a single reading.
    card.setImperfections(KnownErrors(0.3));
    Calibration calibration;
    RunCalibration(AllRangesOfEA0ThenSA1(), OutputMeasure::loopback, bench, calibration);
    // The procedure says one line per target: the ranges of EA0, and SA1.
    ASSERT_EQ(bench.said.size(), rangeCount + 1);

    card.setImperfections(KnownErrors(0.0));
    for (std::uint8_t range = 0; range < rangeCount; ++range) {
        const double fs = rangeFullScales[range];
        // A range spans twice its full scale over 4096 codes; for ±10 V, a code is 10 / 2048,
        // about 4.9 mV.
        const double code = fs / 2048.0;
        double worstBefore = 0.0;
        // Staying within 97 % of full scale leaves room for the gain and offset errors before the
        // codes reach their ends.
        for (double share = -0.97; share <= 0.97; share += 0.097) {
            SendOutput(1, OutputCodeOfVolts(share * fs));
            // The truth is asked of the card, since SA1 has errors of its own and does not put out
            // exactly what was requested.
            const double truth = card.outputVolts(1);
            const std::uint16_t n = AcquireInput(0, range);
            EXPECT_NEAR(CalibratedVolts(&calibration, n, 0, range), truth, code)
                << "calibre ±" << fs << " V, " << truth << " V";
            worstBefore = std::max(worstBefore, std::abs(RangeVolts(n, range) - truth));
        }
        // Guards the test itself: if the uncorrected readings were already this close, the check
        // above would pass with a calibration that does nothing.
        EXPECT_GT(worstBefore, 2.0 * code) << "the errors were too small to tell";
    }
    for (double volts : {-9.5, -3.3, 0.0, 4.1, 9.9}) {
        // The reverse direction: the correction is applied to the volts before they become a code,
        // and the result may be off by one code of 20 / 4096 V.
        SendOutput(1, CalibratedCode(&calibration, 1, volts));
        EXPECT_NEAR(card.outputVolts(1), volts, 20.0 / 4096.0) << volts << " V";
    }
}

// A waveform's values go out through the outputs' calibration too.
TEST_F(CalibrationTest, AWaveformIsSentThroughTheOutputsCalibration) {
    card.setImperfections(KnownErrors(0.0));
    Calibration calibration;
    RunCalibration(AllRangesOfEA0ThenSA1(), OutputMeasure::loopback, bench, calibration);
    GenerationPlan plan;
    Waveform dc;
    dc.shape = WaveShape::dc;
    dc.offset = 7.3;
    plan.sa1 = dc;
    // The plan shares a constant copy, so the local calibration is not tied to the generation.
    plan.calibration = std::make_shared<const Calibration>(calibration);
    SteadyTickClock clock;
    StopRequest stop;
    const Generation generation(plan, clock, stop);
    // codesAt only works out the codes, SA1's first; the test sends the code itself, without run()
    // and without waiting on the real clock. As the shape is dc, the 3 ms chosen has no effect on
    // the value.
    SendOutput(1, generation.codesAt(std::chrono::milliseconds{3}, 0, 0).first);
    EXPECT_NEAR(card.outputVolts(1), 7.3, 20.0 / 4096.0);
    SendOutput(1, OutputCodeOfVolts(7.3));
    EXPECT_GT(std::abs(card.outputVolts(1) - 7.3), 20.0 / 4096.0) << "the errors were too small to tell";
}

TEST_F(CalibrationTest, APointIsRefusedSayingWhy) {
    struct Case {
        const char* name;
        SimulatedImperfections::Channel error;
        std::vector<std::string> answers;
        const char* said;
    };
    // The first two cases put the error in the card and answer with Enter; the last two leave the
    // card true and type a bad answer at the first point, which asks for -9 V. "5" is a valid
    // voltage but too far from it, "neuf" is not a number.
    const Case cases[] = {
        {"bruit", {0.0, 0.0, 3.0}, {}, "trop de bruit, écart type de 3."},
        {"nominal", {0.0, 60.0, 0.0}, {}, "codes du nominal"},
        {"tension tapée loin", {}, {"5"}, "tension tapée 5 V, trop loin des -9 V demandés"},
        {"pas une tension", {}, {"neuf"}, "« neuf » n'est pas une tension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that the noise of one is not carried into the next.
        SimulatedImperfections errors;
        errors.inputs[0][0] = c.error;
        card.setImperfections(errors);
        bench.answers.assign(c.answers.begin(), c.answers.end());
        Calibration calibration;
        try {
            RunCalibration({{false, 0, 0}}, OutputMeasure::loopback, bench, calibration);
            ADD_FAILURE() << "accepted";
        } catch (const ECalibrationStopped& stopped) {
            EXPECT_NE(std::string(stopped.what()).find(c.said), std::string::npos) << stopped.what();
        }
        // A refusal leaves no partial line behind: the range has no calibration, as before the
        // run.
        EXPECT_FALSE(calibration.inputs[0][0].has_value());
        EXPECT_EQ(card.outputVolts(1), 0.0);  // the bench's output back at 0 V
    }
}

// The meter reads 50 mV more than the bench says at each point: the line
// follows what was typed, in either decimal separator, with or without unit.
TEST_F(CalibrationTest, TypedVoltagesAreTheOnesTheLineIsMadeWith) {
    Calibration calibration;
    // The points come in the order -9 V, 9 V, 0 V, and each answer is 0.05 V above its point:
    // -8.95, 9.05 and 0.05.
    bench.answers = {"-8,95 V", "9.05", "50mV"};
    RunCalibration({{false, 0, 0}}, OutputMeasure::loopback, bench, calibration);
    SendOutput(1, OutputCodeOfVolts(-9.0));
    const std::uint16_t n = AcquireInput(0, 0);
    // The typed values win over the card's true volts, so the reading keeps the 50 mV shift. That
    // is about ten codes, well outside the tolerance of one.
    EXPECT_NEAR(CalibratedVolts(&calibration, n, 0, 0), card.outputVolts(1) + 0.05, 20.0 / 4096.0);
}

// One input line, EA3 in its third range, and one output line, SA2; the rest stay empty. The
// refusal cases further down search the text made from this for "EA3", 1.0021, the due date and
// the count, so a change here must be carried there.
Calibration Sample(const std::string& card) {
    Calibration c;
    c.card = card;
    c.date = "2026-12-31";
    c.due = "2027-12-31";
    c.reference = "source de tension étalon n° 12";
    c.count = 3;
    c.note = "après révision";
    c.inputs[3][2] = CodeLine{1.0021, -2.5};
    c.outputs[1] = CodeLine{0.9987, 1.25};
    return c;
}

TEST(CalibrationStore, KeptAcrossARestartAndRefusedForAnotherCard) {
    test::TempFolder folder;
    const std::string path = folder.path() + "/vantrel/etalonnage.json";
    // No file yet is not an error: the result is empty, where a bad file throws.
    EXPECT_FALSE(LoadCalibration(path, "carte simulée 01", false).has_value());
    // The subfolder does not exist in the new temporary folder; storing has to create it.
    StoreCalibration(path, Sample("carte simulée 01"));
    EXPECT_EQ(LoadCalibration(path, "carte simulée 01", false), Sample("carte simulée 01"));
    try {
        LoadCalibration(path, "carte simulée 02", false);
        ADD_FAILURE() << "another card's file accepted";
    } catch (const ECalibrationRefused& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "Étalonnage refusé : " + path + " est celui de la carte simulée 01, pas de la carte simulée 02");
    }
    // Same card and same content as the load that succeeded: only the mode has changed, and a file
    // that everyone can write is refused.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_THROW(LoadCalibration(path, "carte simulée 01", false), ECalibrationRefused);
}

TEST(CalibrationStore, AnInvalidFileIsRefusedNamingWhatIsWrong) {
    const std::string good = CalibrationText(Sample("x"));
    struct Case {
        std::string from, to, said;
    };
    // Each case replaces the first occurrence of one piece of a valid text, so that a single thing
    // is wrong. "EA9" keeps the right type with an unknown name, whereas 5 in the same place has
    // the wrong type: the two are refused with different words.
    const Case cases[] = {
        {"{", "[", "n'est pas du JSON"},
        {"\"2027-12-31\"", "\"31/12/2027\"", "AAAA-MM-JJ"},
        {"1.0021", "1.5", "hors des bornes"},
        {"\"EA3\"", "\"EA9\"", "entrée inconnue"},
        {"\"EA3\"", "5", "un champ mal formé"},
        {"\"nombre\": 3", "\"nombre\": -3", "nombre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::string text = good;
        const std::size_t at = text.find(c.from);
        // If the text's layout changes, such as the space after a colon, the case stops here
        // instead of parsing an unaltered text.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        try {
            ParseCalibration(text);
            ADD_FAILURE() << "accepted";
        } catch (const ECalibrationRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.said), std::string::npos) << refused.what();
        }
    }
}

// The due date is itself still valid; the calibration is overdue from the day after. Without a
// calibration, the null pointer gets a wording of its own.
TEST(CalibrationStanding, SaidBesideTheVolts) {
    const Calibration c = Sample("x");
    EXPECT_EQ(StandingText(nullptr, "2027-01-01"), "sans étalonnage");
    EXPECT_EQ(StandingText(&c, "2027-12-31"), "étalonnage du 2026-12-31, échéance 2027-12-31");
    EXPECT_EQ(StandingText(&c, "2028-01-01"), "étalonnage échu depuis le 2027-12-31");
}

}  // namespace
}  // namespace vantrel
