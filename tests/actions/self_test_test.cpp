#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/self_test.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "card/trace_ports.h"
#include "support/captured_output.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

const std::string refusedAdvice = "Accès aux ports de la carte refusé : conseil du démarrage.";

// Runs the self-test on a card, with its report and the trace of the port
// accesses collected as texts.
struct SelfTestRun {
    int status = -1;
    std::string report;
    std::string trace;

    explicit SelfTestRun(PortBackend& card) {
        test::CapturedOutput traceOut;
        TracePorts traced(card, traceOut.file());
        ScopedPortBackend use(traced);
        test::CapturedOutput reportOut;
        status = RunLoopbackSelfTest(reportOut.file(), '.', refusedAdvice);
        report = reportOut.text();
        trace = traceOut.text();
    }
};

// The simulated card in each of its modes: the verdict, what the report
// holds and what it must not, and the last access (the final reset read,
// made also after a failure; none when every access is refused).
struct Mode {
    const char* name;
    CardFault fault;
    int status;
    std::vector<std::string> said;
    std::string notSaid;
    std::string traceEnd;
};

void PrintTo(const Mode& c, std::ostream* os) { *os << c.name; }

class SelfTestModes : public ::testing::TestWithParam<Mode> {};

TEST_P(SelfTestModes, VerdictReportAndFinalReset) {
    const Mode& c = GetParam();
    SimulatedCard card(c.fault, [] { return 0.0; });
    const SelfTestRun run(card);
    EXPECT_EQ(run.status, c.status) << run.report;
    for (const std::string& text : c.said) EXPECT_NE(run.report.find(text), std::string::npos) << text << "\n" << run.report;
    EXPECT_EQ(run.report.find(c.notSaid), std::string::npos) << run.report;
    EXPECT_TRUE(run.trace.ends_with(c.traceEnd)) << run.trace;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelfTestModes,
    ::testing::Values(
        Mode{"good card", CardFault::none, 0,
             {"SA1 → EA0  0xFFF   4095  9.9836                 bon\n",
              // The very text the panel writes into valX for N = 2048 (its
              // narrow field shows the start of it, -0.0057600).
              "SA1 → EA0  0x800   2048  -0.00576000000000043   bon\n",
              "SA2 → EA1  0x000      0  -10                    bon\n",
              "Résultat : toutes les mesures sont à 2 points près du code envoyé.\nSorties remises à 0.\n"},
             "ÉCHEC", "R16 0x252 0x0000\n"},
        Mode{"no card", CardFault::noCard, 1,
             {"Échec : Aucune carte ne répond au port 0x250 : vérifier qu'elle est bien enfoncée dans son connecteur et que son adresse est réglée sur 0x250.\n"
              "Sorties remises à 0.\n"},
             "Carte absente ou muette", "R16 0x252 0xffff\n"},
        Mode{"refused", CardFault::refused, 1,
             {"Échec : Instruction privilégiée.\n" + refusedAdvice + "\n"
              "Remise à 0 impossible : Instruction privilégiée.\n"},  // the advice once
             "Sorties remises", ""}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// One reading off by `offset` counts from the code sent (SA1 at 0x800), the
// others exact: within 2 counts either way it passes, at 3 it fails.
struct Offset {
    int offset;
    int status;
    std::string row;  // the start of the reading's row
    std::string verdict;
    std::string result;
};

// The line of report that starts with start, without its end of line.
std::string LineStarting(const std::string& report, const std::string& start) {
    const std::size_t at = report.find(start);
    if (at == std::string::npos) return "";
    return report.substr(at, report.find('\n', at) - at);
}

void PrintTo(const Offset& c, std::ostream* os) { *os << c.offset; }

class SelfTestTolerance : public ::testing::TestWithParam<Offset> {};

TEST_P(SelfTestTolerance, VerdictAtTheEdge) {
    const Offset& c = GetParam();
    test::RecordingPorts card;
    for (int output = 0; output < 2; ++output) {
        for (const std::uint16_t code : selfTestCodes) {
            card.wordAnswers.push_back(static_cast<std::uint16_t>(code + (output == 0 && code == 0x800 ? c.offset : 0)));
        }
    }
    const SelfTestRun run(card);
    EXPECT_EQ(run.status, c.status) << run.report;
    EXPECT_TRUE(LineStarting(run.report, c.row).ends_with(" " + c.verdict)) << run.report;
    EXPECT_NE(run.report.find(c.result), std::string::npos) << run.report;
    EXPECT_TRUE(run.trace.ends_with("R16 0x252 0x0000\n")) << run.trace;
}

const std::string allGood = "Résultat : toutes les mesures sont à 2 points près du code envoyé.";
const std::string oneBad = "Résultat : 1 mesure(s) à plus de 2 points du code envoyé.";

INSTANTIATE_TEST_SUITE_P(
    Table, SelfTestTolerance,
    ::testing::Values(Offset{2, 0, "SA1 → EA0  0x800   2050  ", "bon", allGood},
                      Offset{-2, 0, "SA1 → EA0  0x800   2046  ", "bon", allGood},
                      Offset{3, 1, "SA1 → EA0  0x800   2051  ", "ÉCHEC", oneBad},
                      Offset{-3, 1, "SA1 → EA0  0x800   2045  ", "ÉCHEC", oneBad}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

}  // namespace
}  // namespace vantrel
