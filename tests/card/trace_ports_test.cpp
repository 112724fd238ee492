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

// Counts the lock's calls and, at each, what the trace had written.
class LockWatchingPorts final : public PortBackend {
public:
    explicit LockWatchingPorts(const test::CapturedOutput& traced) : traced_(traced) {}
    void writeByte(Port, std::uint8_t) override {}
    std::uint8_t readByte(Port) override { return 0; }
    void writeWord(Port, std::uint16_t) override {}
    std::uint16_t readWord(Port) override { return 0; }
    void lockCard() override {
        ++locks;
        if (refuseLock) throw ECardBusyForTest();
    }
    void unlockCard() noexcept override {
        ++unlocks;
        writtenAtUnlock = traced_.text();
    }
    struct ECardBusyForTest : PanelFailure {
        ECardBusyForTest() : PanelFailure("occupée") {}
    };
    int locks = 0, unlocks = 0;
    bool refuseLock = false;
    std::string writtenAtUnlock;

private:
    const test::CapturedOutput& traced_;
};

// The traced card keeps its lock: without it, two programs could drive the
// real card at once while every other test passed.
TEST_F(TraceTest, TheCardLockIsForwarded) {
    LockWatchingPorts card(output);
    TracePorts trace(card, stream);
    trace.lockCard();
    trace.unlockCard();
    EXPECT_EQ(card.locks, 1);
    EXPECT_EQ(card.unlocks, 1);
    card.refuseLock = true;
    EXPECT_THROW(trace.lockCard(), LockWatchingPorts::ECardBusyForTest);
    EXPECT_EQ(card.unlocks, 1);
}

// A reader of the trace that sleeps must not keep the card from the other
// programs: nothing is written while the lock is held, everything after.
TEST_F(TraceTest, NothingIsWrittenWhileTheCardIsLocked) {
    LockWatchingPorts card(output);
    TracePorts trace(card, stream);
    trace.writeByte(0x251, 0x01);
    trace.lockCard();
    trace.writeWord(0x250, 0x0ABC);
    trace.readByte(0x255);
    trace.unlockCard();
    EXPECT_EQ(card.writtenAtUnlock, "W8 0x251 0x01\n");
    EXPECT_EQ(written(), "W8 0x251 0x01\nW16 0x250 0x0abc\nR8 0x255 0x00\n");
}

}  // namespace
}  // namespace vantrel
