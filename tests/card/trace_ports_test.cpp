#include <gtest/gtest.h>

#include <string>

#include "card/failures.h"
#include "card/simulated_card.h"
#include "card/trace_ports.h"
#include "support/captured_output.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

// Collects what the trace writes.
class TraceTest : public ::testing::Test {
protected:
    test::CapturedOutput output;
    std::FILE* stream = output.file();
    std::string written() const { return output.text(); }
};

TEST_F(TraceTest, OneLinePerAccessInLowerCaseHex) {
    test::RecordingPorts card;
    card.byteAnswers = {0x01};
    card.wordAnswers = {0x0BB8};
    TracePorts trace(card, stream);
    trace.writeByte(0x251, 0x00);
    trace.writeWord(0x250, 0x0ABC);
    EXPECT_EQ(trace.readByte(0x255), 0x01);
    EXPECT_EQ(trace.readWord(0x256), 0x0BB8);
    EXPECT_EQ(written(), "W8 0x251 0x00\nW16 0x250 0x0abc\nR8 0x255 0x01\nR16 0x256 0x0bb8\n");
    EXPECT_EQ(card.accesses.size(), 4u);
}

TEST_F(TraceTest, ARefusedAccessIsNotTraced) {
    SimulatedCard refused(CardFault::refused);
    TracePorts trace(refused, stream);
    EXPECT_THROW(trace.readWord(0x252), EPrivilege);
    EXPECT_EQ(written(), "");
}

}  // namespace
}  // namespace vantrel
