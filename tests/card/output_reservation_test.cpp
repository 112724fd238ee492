// Outputs reserved by another program, as the converter sees them: a send
// to one is refused before any port is touched, naming the holder; an
// allowed send is still its two accesses; a reset is never refused; the
// holder is told once of another program's reset, naming who made it.
#include "card/output_reservation.h"

#include <gtest/gtest.h>

#include "card/converter.h"
#include "card/ports.h"
#include "card/registers.h"
#include "tests/support/recording_ports.h"

namespace vantrel {
namespace {

using test::Access;

const PortBackend::Program acq{"vantrel-acq", 1234};
const PortBackend::Program panel{"vantrel-panel", 77};

TEST(OutputReservationTest, ASendToAnotherProgramsOutputIsRefusedBeforeAnyAccess) {
    test::RecordingPorts card;
    const ScopedPortBackend use(card);
    card.otherHolders[0] = acq;
    try {
        SendOutput(1, 0x800);
        ADD_FAILURE() << "a send to SA1, reserved, went through";
    } catch (const EOutputReserved& refused) {
        EXPECT_STREQ(refused.what(), "SA1 est réservée par vantrel-acq (pid 1234)");
        EXPECT_EQ(refused.holder().pid, 1234);
    }
    EXPECT_TRUE(card.accesses.empty());
    // The other output, free: the send is its two accesses, as ever.
    SendOutput(2, 0x123);
    EXPECT_EQ(card.accesses, (std::vector<Access>{{'W', 16, portSA2, 0x123}, {'W', 8, portSendEnd, 0}}));
    card.accesses.clear();
    EXPECT_THROW(SendOutputs(0x100, 0x200), EOutputReserved);
    EXPECT_TRUE(card.accesses.empty());
    // A reset always wins.
    ResetOutputs();
    EXPECT_EQ(card.accesses.size(), 1u);
}

TEST(OutputReservationTest, TheHolderIsToldOnceWhoResetItsOutput) {
    test::RecordingPorts card;
    const ScopedPortBackend use(card);
    card.resets = 5;
    const OutputReservation mine({1});
    SendOutput(1, 0x900);
    card.accesses.clear();
    card.resets = 6;  // another program's reset
    card.resetter = panel;
    try {
        SendOutput(1, 0xA00);
        ADD_FAILURE() << "the holder's send went on after another program's reset";
    } catch (const EOutputsReset& reset) {
        EXPECT_STREQ(reset.what(), "SA1 a été remise à zéro par vantrel-panel (pid 77)");
    }
    EXPECT_TRUE(card.accesses.empty());
    // Told once; the other output, not reserved, never told.
    EXPECT_NO_THROW(SendOutput(1, 0xA00));
    card.resets = 7;
    EXPECT_NO_THROW(SendOutput(2, 0xA00));
    // Its own reset is no news to it.
    ResetOutputs();
    card.resets = 8;  // the recording card counts nothing itself
    card.accesses.clear();
    EXPECT_THROW(SendOutput(1, 0xB00), EOutputsReset);
}

TEST(OutputReservationTest, AReservationRefusedTakesNone) {
    test::RecordingPorts card;
    const ScopedPortBackend use(card);
    card.otherHolders[1] = acq;
    EXPECT_THROW(OutputReservation({1, 2}), EOutputReserved);
    // SA1 was given back: another program's reset of it is nobody's news.
    card.otherHolders[1].reset();
    card.resets = 3;
    EXPECT_NO_THROW(SendOutput(1, 0x800));
}

}  // namespace
}  // namespace vantrel
