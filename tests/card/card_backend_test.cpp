// The backend chosen at start-up: the real ports (here a recording fake in
// their place) or the simulated card in its fault mode, traced only when
// asked. One reset read through each choice shows where it went.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/card_backend.h"
#include "card/converter.h"
#include "card/failures.h"
#include "card/ports.h"
#include "support/captured_output.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

struct Choice {
    const char* name;
    CardChoice choice;
    bool refused;                         // the reset fails with EPrivilege
    std::vector<std::string> hardware;    // what reached the real ports
    std::string trace;                    // what the trace wrote
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

class BackendChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(BackendChoice, ResetGoesWhereChosen) {
    const Choice& c = GetParam();
    test::RecordingPorts hardware;
    test::CapturedOutput traceOut;
    const CardBackend card(c.choice, hardware, traceOut.file());
    ScopedPortBackend use(card.backend());
    EXPECT_EQ(card.simulatedCard() != nullptr, c.choice.simulation);

    if (c.refused) {
        EXPECT_THROW(ResetOutputs(), EPrivilege);
    } else {
        ResetOutputs();
    }
    std::vector<std::string> reached;
    for (const test::Access& access : hardware.accesses) reached.push_back(test::ToString(access));
    EXPECT_EQ(reached, c.hardware);
    EXPECT_EQ(traceOut.text(), c.trace);
}

const std::vector<std::string> none;
const std::vector<std::string> oneReset{"R16 0x252 0x0000"};

INSTANTIATE_TEST_SUITE_P(
    Table, BackendChoice,
    ::testing::Values(
        Choice{"real card", {false, CardFault::none, false}, false, oneReset, ""},
        Choice{"real card, traced", {false, CardFault::none, true}, false, oneReset, "R16 0x252 0x0000\n"},
        Choice{"simulated card", {true, CardFault::none, false}, false, none, ""},
        Choice{"simulated card, traced", {true, CardFault::none, true}, false, none, "R16 0x252 0x0000\n"},
        Choice{"no card, traced", {true, CardFault::noCard, true}, false, none, "R16 0x252 0xffff\n"},
        Choice{"refused, traced", {true, CardFault::refused, true}, true, none, ""}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

}  // namespace
}  // namespace vantrel
