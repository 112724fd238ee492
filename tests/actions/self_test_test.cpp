#include <gtest/gtest.h>

#include <string>

#include "actions/self_test.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "card/trace_ports.h"
#include "support/captured_output.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

// Runs the self-test on a simulated card, with its report and the trace of
// the port accesses collected as texts.
struct SelfTestRun {
    int status = -1;
    std::string report;
    std::string trace;

    explicit SelfTestRun(CardFault fault) {
        SimulatedCard card(fault, [] { return 0.0; });
        test::CapturedOutput traceOut;
        TracePorts traced(card, traceOut.file());
        ScopedPortBackend use(traced);
        test::CapturedOutput reportOut;
        status = RunLoopbackSelfTest(reportOut.file(), '.');
        report = reportOut.text();
        trace = traceOut.text();
    }
};

TEST(SelfTest, PassesOnTheSimulatedCardAndResetsAtTheEnd) {
    const SelfTestRun run(CardFault::none);
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_NE(run.report.find("SA1 → EA0  0xFFF   4095  9.9836"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("SA2 → EA1  0x000      0  -10"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("ÉCHEC"), std::string::npos);
    EXPECT_TRUE(run.trace.ends_with("R16 0x252 0x0000\n")) << run.trace;
}

TEST(SelfTest, AbsentCardFailsWithATimeOutAndStillResets) {
    const SelfTestRun run(CardFault::noCard);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.report.find("Échec : La carte ne répond pas : conversion inachevée (état 0xff).\n"
                              "Carte absente ou muette"),
              std::string::npos)
        << run.report;
    EXPECT_TRUE(run.trace.ends_with("R16 0x252 0xffff\n")) << run.trace;
}

TEST(SelfTest, RefusedAccessFailsWithAClearMessage) {
    const SelfTestRun run(CardFault::refused);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.report.find("Échec : Instruction privilégiée.\nAccès aux ports de la carte refusé"),
              std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("Remise à 0 impossible : Instruction privilégiée."), std::string::npos);
    EXPECT_EQ(run.trace, "");
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(SelfTest, ReadingsOffByMoreThanTheToleranceFail) {
    test::RecordingPorts card;
    card.wordAnswers.assign(10, 0x0800 + selfTestTolerance + 1);  // every N reads mid-scale + 3
    ScopedPortBackend use(card);
    test::CapturedOutput sink;
    EXPECT_EQ(RunLoopbackSelfTest(sink.file(), '.'), 1);
    EXPECT_EQ(card.accesses.back(), (test::Access{'R', 16, 0x252, 0}));
}

}  // namespace
}  // namespace vantrel
