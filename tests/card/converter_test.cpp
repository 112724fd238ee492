// Access sequences of the three converter operations, on a recording fake.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "card/converter.h"
#include "card/failures.h"
#include "card/output_hook.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "card/registers.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

using test::Access;

// Shared by the plain tests and, through AccessSequences, by the table, so each test starts with
// an empty recording.
class ConverterTest : public ::testing::Test {
protected:
    test::RecordingPorts card;
    // Declared after card because it is built from it; members are destroyed in reverse order, so
    // the recorder is still alive when this ends.
    ScopedPortBackend use{card};
};

// An operation on the card and the accesses it must make, in order.
struct Sequence {
    const char* name;
    // Takes no arguments, so each row binds its own channel and value in a lambda.
    std::function<void()> operation;
    std::vector<Access> accesses;
};

// GoogleTest finds this by its name and argument type and prints the row's name on a failure,
// instead of the raw bytes of the struct.
void PrintTo(const Sequence& c, std::ostream* os) { *os << c.name; }

class AccessSequences : public ConverterTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(AccessSequences, AreExactlyThese) {
    GetParam().operation();
    // The whole vector is compared, so a missing, extra or reordered access fails as well as a
    // wrong value.
    EXPECT_EQ(card.accesses, GetParam().accesses);
}

// The generator at the end names the tests row0 to row3, because the descriptive names hold spaces
// and colons, which GoogleTest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, AccessSequences,
    ::testing::Values(
        Sequence{"SA1: the word, then the send end", [] { SendOutput(1, 0x0FFF); },
                 {{'W', 16, 0x250, 0x0FFF}, {'W', 8, 0x251, 0}}},
        Sequence{"SA2", [] { SendOutput(2, 0); }, {{'W', 16, 0x252, 0}, {'W', 8, 0x251, 0}}},
        Sequence{"any other channel is SA2, the word unmasked", [] { SendOutput(0, 0xFFFF); },
                 {{'W', 16, 0x252, 0xFFFF}, {'W', 8, 0x251, 0}}},
        Sequence{"reset: one word read of the reset register", [] { ResetOutputs(); },
                 {{'R', 16, 0x252, 0}}}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST_F(ConverterTest, AcquireWritesChannelRangeStartThenPollsOnlyBitZero) {
    // 0x01 has bit 0 set and keeps the wait going twice; 0xFE has every bit but bit 0 set and must
    // end it. A wait for a status of zero would poll on.
    card.byteAnswers = {0x01, 0x01, 0xFE};
    card.wordAnswers = {0xFFFF};
    EXPECT_EQ(AcquireInput(7, 4), 0xFFFF);  // all 16 bits, unmasked
    // Channel and range must be written before the start word at 0x256. The same address then
    // gives the result, read only after the status has cleared.
    EXPECT_EQ(card.accesses, (std::vector<Access>{{'W', 8, 0x253, 7},
                                                  {'W', 8, 0x254, 4},
                                                  {'W', 16, 0x256, 0},
                                                  {'R', 8, 0x255, 0x01},
                                                  {'R', 8, 0x255, 0x01},
                                                  {'R', 8, 0x255, 0xFE},
                                                  {'R', 16, 0x256, 0xFFFF}}));
}

TEST_F(ConverterTest, ReadyStatusAtOnceGivesOneStatusRead) {
    card.wordAnswers = {2048};
    EXPECT_EQ(AcquireInput(0, 0), 2048);
    // Three writes, one status read and one result read. Fatal, because the next line indexes the
    // fourth access.
    ASSERT_EQ(card.accesses.size(), 5u);
    EXPECT_EQ(card.accesses[3], (Access{'R', 8, 0x255, 0}));
}

TEST_F(ConverterTest, BusyStatusTimesOutAfterTheBoundNamingTheStatus) {
    card.steadyByte = 0xFF;
    const auto start = std::chrono::steady_clock::now();
    try {
        AcquireInput(0, 0);
        FAIL() << "no time-out";
    } catch (const ECardTimeout& e) {
        EXPECT_STREQ(e.what(), "La carte ne répond pas : conversion inachevée (état 0xff)");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, conversionTimeout);
    // The result is read once to tell an empty bus: a result of 0 is a card.
    EXPECT_EQ(card.accesses.back(), (Access{'R', 16, 0x256, 0}));
    EXPECT_EQ(card.accesses.end()[-2], (Access{'R', 8, 0x255, 0xFF}));
}

// The empty bus: status and result all ones. Said as such, and remembered:
// the next conversion fails at once, without an access or a wait.
TEST_F(ConverterTest, AnEmptyBusIsSaidOnceThenFailsAtOnce) {
    card.steadyByte = 0xFF;
    card.wordAnswers = {0xFFFF};
    try {
        AcquireInput(3, 1);
        FAIL() << "no failure";
    } catch (const ENoCard& e) {
        EXPECT_STREQ(e.what(), "Aucune carte ne répond au port 0x250 : vérifier qu'elle est bien enfoncée dans son connecteur et que son adresse est réglée sur 0x250");
    }
    EXPECT_EQ(card.accesses.back(), (Access{'R', 16, 0x256, 0xFFFF}));
    const std::size_t made = card.accesses.size();
    const auto again = std::chrono::steady_clock::now();
    EXPECT_THROW(AcquireInput(3, 1), ENoCard);
    EXPECT_THROW(EnsureCardAnswers(), ENoCard);
    EXPECT_LT(std::chrono::steady_clock::now() - again, conversionTimeout);
    EXPECT_EQ(card.accesses.size(), made);
}

// Before a send or a reset where no sequence binds them: one status read,
// once; all ones is the empty bus.
struct Probe {
    const char* name;
    int status;                 // what the status register answers
    bool absent;                // ENoCard expected
    std::size_t accessesAfter;  // after a second call
};

void PrintTo(const Probe& c, std::ostream* os) { *os << c.name; }

class CardProbe : public ConverterTest, public ::testing::WithParamInterface<Probe> {};

TEST_P(CardProbe, ReadsTheStatusOnce) {
    card.steadyByte = GetParam().status;
    if (GetParam().absent) {
        EXPECT_THROW(EnsureCardAnswers(), ENoCard);
        EXPECT_THROW(EnsureCardAnswers(), ENoCard);
    } else {
        EnsureCardAnswers();
        EnsureCardAnswers();
    }
    ASSERT_EQ(card.accesses.size(), GetParam().accessesAfter);
    EXPECT_EQ(card.accesses[0], (Access{'R', 8, 0x255, static_cast<unsigned>(GetParam().status)}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardProbe,
    ::testing::Values(Probe{"idle card", 0x00, false, 1}, Probe{"card still converting", 0x01, false, 1},
                      Probe{"empty bus", 0xFF, true, 1}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST_F(ConverterTest, AConversionDoneNeedsNoProbe) {
    card.wordAnswers = {2048};
    AcquireInput(0, 0);
    const std::size_t made = card.accesses.size();
    EnsureCardAnswers();
    EXPECT_EQ(card.accesses.size(), made);
}

// The output hook (where the start code arms the guardian) runs before a
// send's first write, never after: no write is ever unguarded.
test::RecordingPorts* hookedCard = nullptr;
std::vector<std::size_t> accessesAtHook;

TEST_F(ConverterTest, EverySendCallsTheOutputHookBeforeItsFirstWrite) {
    hookedCard = &card;
    accessesAtHook.clear();
    SetBeforeOutputWrite([] { accessesAtHook.push_back(hookedCard->accesses.size()); });
    SendOutput(1, 0x800);
    SendOutputs(0x100, 0x200);
    ResetOutputs();  // a reset sets nothing of the program's own
    SetBeforeOutputWrite(nullptr);
    SendOutput(2, 0);
    EXPECT_EQ(accessesAtHook, (std::vector<std::size_t>{0, 2}));
}

// A plain TEST without the fixture, so no ScopedPortBackend is in force here.
TEST(PortsTest, NoBackendChosenRefusesEveryAccess) {
    EXPECT_THROW(PortReadWord(portReset), EPrivilege);
    EXPECT_THROW(PortWriteByte(portSendEnd, 0), EPrivilege);
    try {
        PortReadByte(portStatus);
        FAIL() << "a byte read was allowed";
    } catch (const EPrivilege& e) {
        EXPECT_STREQ(e.what(), "Instruction privilégiée");
    }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Counts the lock's calls around a simulated card in a fault mode.
class CountingLocks final : public PortBackend {
public:
    explicit CountingLocks(PortBackend& inner) : inner_(inner) {}
    void writeByte(Port port, std::uint8_t value) override { inner_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return inner_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override { inner_.writeWord(port, value); }
    std::uint16_t readWord(Port port) override { return inner_.readWord(port); }
    // Counted but not passed on to inner_, unlike the port accesses.
    void lockCard() override { ++locks; }
    void unlockCard() noexcept override { ++unlocks; }
    int locks = 0, unlocks = 0;

private:
    PortBackend& inner_;
};

// A conversion that times out (no card) or is refused midway still lets
// go of the card once for each time it took it.
TEST(ConverterLockTest, AFailedOperationLeavesTheLockBalanced) {
    for (const CardFault fault : {CardFault::noCard, CardFault::refused}) {
        SimulatedCard card(fault);
        CountingLocks counting(card);
        ScopedPortBackend use{counting};
        // EXPECT_THROW also accepts derived types, so one line covers both the time-out and the
        // refusal.
        EXPECT_THROW(AcquireInput(2, 0), PanelFailure);
        if (fault == CardFault::refused) {
            EXPECT_THROW(SendOutput(1, 0x800), PanelFailure);
        }
        EXPECT_EQ(counting.locks, counting.unlocks);
        // Without this, an operation that never took the lock would pass as 0 == 0.
        EXPECT_GE(counting.locks, 1);
    }
}

}  // namespace
}  // namespace vantrel
