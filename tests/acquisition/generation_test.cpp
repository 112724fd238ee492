// A generation run on a clock moved by hand and a card that records every
// access: the values sent at each update, late updates sending what is due
// now, both outputs in one send, and every ending resetting only what was
// driven.
#include "acquisition/generation.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/sample.h"
#include "card/converter.h"
#include "card/failures.h"
#include "card/ports.h"
#include "card/registers.h"
#include "card/simulated_card.h"
#include "fake_tick_clock.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::Access;

Waveform Ramp(double frequency) {
    Waveform w;
    w.shape = WaveShape::rampUp;
    w.frequency = frequency;
    w.amplitude = 5.0;
    return w;
}

// The words written to a port, in order.
std::vector<unsigned> Written(const std::vector<Access>& accesses, Port port) {
    // Keeps 16-bit writes only: the byte that triggers a send and the reads, such as the reset,
    // are left out.
    std::vector<unsigned> words;
    for (const Access& a : accesses)
        if (a.direction == 'W' && a.width == 16 && a.port == port) words.push_back(a.value);
    return words;
}

class GenerationTest : public testing::Test {
protected:
    test::RecordingPorts card;
    ScopedPortBackend use{card};
    test::FakeTickClock clock;
    StopRequest stop;
};

TEST_F(GenerationTest, EachUpdateSendsTheValueOfItsSlot) {
    GenerationPlan plan;
    plan.sa1 = Ramp(100.0);  // 10 ms period ...
    plan.interval = 2500us;  // ... an update each quarter
    plan.duration = 10ms;
    Generation generation(plan, clock, stop);
    const GenerationSummary summary = generation.run();
    // Slots at 0, 2.5, 5 and 7.5 ms; the one at 10 ms is the end itself and sends no ramp value.
    // The words follow from (V + 10) × 4096 / 20: -5 V is 0x400 and 0 V is 0x800.
    EXPECT_EQ(summary.updates, 4u);
    EXPECT_EQ(summary.lastPlanned, 7500us);
    // -5, -2.5, 0, 2.5 V, then 0 V at the end.
    EXPECT_EQ(Written(card.accesses, portSA1), (std::vector<unsigned>{0x400, 0x600, 0x800, 0xA00, 0x800}));
    EXPECT_TRUE(Written(card.accesses, portSA2).empty());
    // With SA1 alone driven, the closing 0 V is a word of its own followed by a send. The read of
    // portReset is kept for runs that drive both outputs, as it would also reset SA2.
    EXPECT_EQ(card.accesses.back(), (Access{'W', 8, portSendEnd, 0}));
}

TEST_F(GenerationTest, ALateUpdateSendsWhatIsDueNowAndCountsTheSlotsPassed) {
    GenerationPlan plan;
    plan.sa1 = Ramp(100.0);
    plan.interval = 2500us;
    plan.duration = 10ms;
    // No 0 V at the end: the words checked below stop at the last ramp value.
    plan.hold = true;
    Generation generation(plan, clock, stop);
    // The card is held up 5.5 ms at the first update.
    struct Slow final : PortBackend {
        test::FakeTickClock& clock;
        PortBackend& card;
        bool first = true;
        Slow(test::FakeTickClock& c, PortBackend& p) : clock(c), card(p) {}
        void lockCard() override {
            // The time passes when the card is first locked, before the first word is written, so
            // update 0 itself reaches the output late.
            if (first) clock.time += 5500us;
            first = false;
        }
        void writeByte(Port port, std::uint8_t v) override { card.writeByte(port, v); }
        std::uint8_t readByte(Port port) override { return card.readByte(port); }
        void writeWord(Port port, std::uint16_t v) override { card.writeWord(port, v); }
        std::uint16_t readWord(Port port) override { return card.readWord(port); }
    } slow(clock, card);
    const ScopedPortBackend late(slow);
    // The next update, due at 2.5 ms and taken at 5.5 ms, sends the 5 ms
    // slot's value (0 V), not its own (-2.5 V).
    const GenerationSummary summary = generation.run();
    EXPECT_EQ(Written(card.accesses, portSA1), (std::vector<unsigned>{0x400, 0x800, 0xA00}));
    // The 2.5 ms slot is the one passed over. The next update, at 7.5 ms, is on time again and
    // sends 0xA00.
    EXPECT_EQ(summary.late, 1u);
    EXPECT_EQ(summary.skipped, 1u);
    EXPECT_EQ(summary.worstLateness, 5500us);  // the first update's value reached SA1 at 5.5 ms
}

TEST_F(GenerationTest, BothOutputsChangeInOneSend) {
    GenerationPlan plan;
    plan.sa1 = Ramp(100.0);
    plan.sa2 = Ramp(100.0);
    // Half a period ahead: SA2 starts at 0 V (0x800) while SA1 starts at -5 V (0x400).
    plan.sa2->phase = 180.0;
    plan.interval = 2500us;
    plan.duration = 5ms;
    Generation(plan, clock, stop).run();
    const std::vector<Access> expected{
        {'W', 16, portSA1, 0x400}, {'W', 16, portSA2, 0x800}, {'W', 8, portSendEnd, 0},
        {'W', 16, portSA1, 0x600}, {'W', 16, portSA2, 0xA00}, {'W', 8, portSendEnd, 0},
        {'R', 16, portReset, 0},  // the end: both driven, both reset
    };
    // Compares the whole list of accesses, so a send slipped between the two words of an update
    // would fail too.
    EXPECT_EQ(card.accesses, expected);
}

TEST_F(GenerationTest, EveryEndingResetsOnlyTheOutputsDriven) {
    struct Ending {
        const char* name;
        bool stopRequested;
        bool cardFails;
    };
    for (const Ending& e : {Ending{"fin du compte", false, false}, Ending{"arrêt demandé", true, false},
                            Ending{"panne de la carte", false, true}}) {
        SCOPED_TRACE(e.name);
        // A new card, clock and stop request for each ending, so that no state carries over from
        // the one before.
        SimulatedCard simulated(CardFault::none, [] { return 0.0; });
        const ScopedPortBackend on(simulated);
        // Sent before the failing backend is installed, so it does not count among its sends.
        SendOutput(1, 0xFFF);  // another program's value on SA1
        GenerationPlan plan;
        plan.sa2 = Ramp(100.0);
        plan.interval = 2500us;
        plan.duration = 10ms;
        StopRequest stopHere;
        test::FakeTickClock clockHere;
        struct Failing final : PortBackend {
            SimulatedCard& card;
            StopRequest& stop;
            bool stopAfterOne, failAfterOne;
            int sends = 0;
            Failing(SimulatedCard& c, StopRequest& s, bool st, bool f)
                : card(c), stop(s), stopAfterOne(st), failAfterOne(f) {}
            void writeByte(Port port, std::uint8_t v) override {
                card.writeByte(port, v);
                // Fires once, on the second send, after the byte has reached the card: SA2 then
                // stands at -2.5 V. The send that resets it is the third and goes through, even
                // after the failure.
                if (port == portSendEnd && ++sends == 2) {
                    if (stopAfterOne) stop.request();
                    if (failAfterOne) throw ECardTimeout("panne");
                }
            }
            std::uint8_t readByte(Port port) override { return card.readByte(port); }
            void writeWord(Port port, std::uint16_t v) override { card.writeWord(port, v); }
            std::uint16_t readWord(Port port) override { return card.readWord(port); }
        } failing(simulated, stopHere, e.stopRequested, e.cardFails);
        const ScopedPortBackend through(failing);
        Generation generation(plan, clockHere, stopHere);
        if (e.cardFails) {
            // The failure must still leave run(), but only once SA2 is back at 0 V, which the
            // checks below read from the card.
            EXPECT_THROW(generation.run(), ECardTimeout);
        } else {
            generation.run();
        }
        EXPECT_EQ(simulated.outputVolts(2), 0.0);
        // SA1 keeps 0xFFF, about 9.995 V: a reset through portReset would have brought it to 0 V.
        EXPECT_DOUBLE_EQ(simulated.outputVolts(1), 4095 * 20.0 / 4096 - 10);
    }
}

TEST_F(GenerationTest, AWaveformThatCannotBeSentIsRefusedBeforeAnyAccess) {
    GenerationPlan plan;
    plan.sa1 = Ramp(100.0);
    plan.sa1->amplitude = 10.1;  // beyond -10 V
    EXPECT_THROW(Generation(plan, clock, stop), EWaveform);
    // Valid again, so that the interval is the only reason left for the next refusal.
    plan.sa1->amplitude = 1.0;
    plan.interval = 500us;
    EXPECT_THROW(Generation(plan, clock, stop), EWaveform);
    // A plan that drives neither output is refused as well. All three throw from the constructor;
    // run() is never reached.
    EXPECT_THROW(Generation(GenerationPlan{}, clock, stop), EWaveform);
    EXPECT_TRUE(card.accesses.empty());
}

// What the updates can draw: below half their rate; a table whose values
// each last an update at least.
struct Drawable {
    WaveShape shape;
    double frequency;
    std::chrono::nanoseconds interval;
    std::size_t tableValues;  // for a user table
    bool accepted;
};

void PrintTo(const Drawable& d, std::ostream* os) {
    *os << ShapeName(d.shape) << " " << d.frequency << " Hz, " << d.interval.count() << " ns, " << d.tableValues
        << " values";
}

class UpdateRate : public testing::TestWithParam<Drawable> {};

TEST_P(UpdateRate, RefusesWhatTheUpdatesCannotDraw) {
    const Drawable& d = GetParam();
    Waveform w;
    w.shape = d.shape;
    w.frequency = d.frequency;
    w.amplitude = 1.0;
    w.table.volts.assign(d.tableValues, 0.5);
    if (d.accepted) {
        EXPECT_NO_THROW(CheckWaveform(w, d.interval));
    } else {
        EXPECT_THROW(CheckWaveform(w, d.interval), EWaveform);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Generation, UpdateRate,
    testing::Values(Drawable{WaveShape::sine, 499.999, 1ms, 0, true}, Drawable{WaveShape::sine, 500.0, 1ms, 0, false},
                    Drawable{WaveShape::sine, 999.0, 1ms, 0, false}, Drawable{WaveShape::square, 1e4, 1ms, 0, false},
                    Drawable{WaveShape::triangle, 49.0, 10ms, 0, true},
                    Drawable{WaveShape::rampUp, 50.0, 10ms, 0, false},
                    Drawable{WaveShape::dc, 1e4, 1ms, 0, true},
                    // A table played a value an update, and faster.
                    Drawable{WaveShape::user, 500.0, 1ms, 2, true}, Drawable{WaveShape::user, 500.0, 1ms, 3, false},
                    Drawable{WaveShape::user, 1000.0, 1ms, 1, true}));

}  // namespace
}  // namespace vantrel
