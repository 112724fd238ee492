// log and its status line, run in the test's own process on the simulated
// card with a clock moved by hand.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "card/converter.h"
#include "card/failures.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "cli/commands.h"
#include "cli/log_status.h"
#include "fake_tick_clock.h"
#include "support/captured_output.h"

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

// The simulated card, refusing every access after a number of conversions.
class FailingAfter final : public PortBackend {
public:
    FailingAfter(PortBackend& inner, int conversions) : inner_(inner), left_(conversions) {}
    void writeByte(Port port, std::uint8_t value) override { inner_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return inner_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override {
        if (port == portStart && left_-- == 0) throw EPrivilege();
        inner_.writeWord(port, value);
    }
    std::uint16_t readWord(Port port) override { return inner_.readWord(port); }

private:
    PortBackend& inner_;
    int left_;
};

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vantrel-log-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        terminal.out = out.file();
        terminal.err = err.file();
        // 2026-12-15T13:49:08.123456Z
        terminal.wallClock = [] {
            return std::chrono::sys_days{std::chrono::December / 15 / 2026} + 13h + 49min + 8'123'456us;
        };
    }
    void TearDown() override { unlink(path.c_str()); }

    std::string File() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    Request LogOf(std::vector<InputChoice> inputs, std::chrono::nanoseconds interval, std::uint64_t count) {
        Request r;
        r.command = Command::log;
        r.plan.inputs = std::move(inputs);
        r.plan.interval = interval;
        r.plan.count = count;
        r.outputFile = path;
        return r;
    }

    SimulatedCard card{CardFault::none, [] { return 0.0; }};
    test::FakeTickClock clock;
    StopRequest stop;
    test::CapturedOutput out, err;
    Terminal terminal;
    std::string path;
};

TEST_F(LogTest, WritesTheCsvOfEachTickAndASummary) {
    ScopedPortBackend use{card};
    SendOutput(1, 0xC00);  // SA1 to +5 V, followed by EA0
    const int status = RunLog(LogOf({{2, 0}, {0, 1}}, 10ms, 3), clock, stop, terminal);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(File(),
              "time_s,input,range_v,n,volts\r\n"
              "0.000000,EA2,10,3072,5\r\n"
              "0.000000,EA0,5,4095,4.99755859375\r\n"
              "0.010000,EA2,10,3072,5\r\n"
              "0.010000,EA0,5,4095,4.99755859375\r\n"
              "0.020000,EA2,10,3072,5\r\n"
              "0.020000,EA0,5,4095,4.99755859375\r\n");
    EXPECT_EQ(err.text(), "Fin : 6 mesures en 0.020 s (300 mesures/s), 0 top en retard, 0 top sauté, dans " + path +
                              ", début 2026-12-15T13:49:08.123Z.\n");
    EXPECT_EQ(out.text(), "");
}

TEST_F(LogTest, WithUtcEachLineHasItsTimeOfDay) {
    ScopedPortBackend use{card};
    Request r = LogOf({{2, 0}}, 1500ms, 2);
    r.utcColumn = true;
    EXPECT_EQ(RunLog(r, clock, stop, terminal), 0);
    EXPECT_EQ(File(),
              "time_s,input,range_v,n,volts,utc\r\n"
              "0.000000,EA2,10,3072,5,2026-12-15T13:49:08.123456Z\r\n"
              "1.500000,EA2,10,3072,5,2026-12-15T13:49:09.623456Z\r\n");
}

TEST_F(LogTest, ACardFailureKeepsTheSamplesTakenAndEndsWithStatusOne) {
    FailingAfter failing(card, 3);
    ScopedPortBackend use{failing};
    const int status = RunLog(LogOf({{3, 0}}, 1ms, 10), clock, stop, terminal);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(File(),
              "time_s,input,range_v,n,volts\r\n"
              "0.000000,EA3,10,2048,0\r\n"
              "0.001000,EA3,10,2048,0\r\n"
              "0.002000,EA3,10,2048,0\r\n");
    EXPECT_EQ(err.text(),
              "vantrel-acq : Instruction privilégiée\n"
              "Échec : 3 mesures en 0.002 s (1500 mesures/s), 0 top en retard, 0 top sauté, dans " + path +
                  ", début 2026-12-15T13:49:08.123Z.\n");
}

TEST_F(LogTest, AFileThatCannotBeMadeIsAWriteFailureBeforeAnyAccess) {
    test::CapturedOutput trace;
    TracePorts traced(card, trace.file());
    ScopedPortBackend use{traced};
    Request r = LogOf({{2, 0}}, 1ms, 1);
    r.outputFile = "/nonexistent-folder/mesures.csv";
    EXPECT_EQ(RunLog(r, clock, stop, terminal), 1);
    EXPECT_EQ(err.text().rfind("vantrel-acq : Écriture impossible dans /nonexistent-folder/mesures.csv : ", 0), 0u)
        << err.text();
    EXPECT_EQ(trace.text(), "");
}

TEST(LogStatusTest, TextsOfTheStatusAndTheSummary) {
    AcquisitionSummary done;
    done.samples = 1200;
    done.late = 2;
    done.skipped = 16;
    done.elapsed = 12s;
    EXPECT_EQ(StatusText(done, 60s), "1200 mesures  12.0 s / 60.0 s  100 mesures/s  2 en retard  16 sautés");
    EXPECT_EQ(StatusText(done, std::nullopt), "1200 mesures  12.0 s  100 mesures/s  2 en retard  16 sautés");
    done.stopped = true;
    EXPECT_EQ(SummaryText(done, "a.csv", false, "2026-12-15T13:49:08.123Z"),
              "Arrêt demandé : 1200 mesures en 12.000 s (100 mesures/s), 2 tops en retard, 16 tops sautés, dans "
              "a.csv, début 2026-12-15T13:49:08.123Z.");
    EXPECT_EQ(SummaryText(AcquisitionSummary{}, "a.csv", false, "2026-12-15T13:49:08.123Z"),
              "Fin : 0 mesure en 0.000 s (-- mesures/s), 0 top en retard, 0 top sauté, dans a.csv, début "
              "2026-12-15T13:49:08.123Z.");

    AcquisitionPlan plan;
    plan.interval = 5ms;
    plan.count = 200;
    EXPECT_EQ(PlannedTime(plan), 1s);
    plan.interval = 0ns;
    EXPECT_EQ(PlannedTime(plan), std::nullopt);
    plan.duration = 3s;
    EXPECT_EQ(PlannedTime(plan), 3s);
}

TEST(LogStatusTest, TheLineIsRedrawnAtMostTenTimesASecondAlsoBetweenSlowTicks) {
    test::FakeTickClock clock;
    StopRequest stop;
    test::CapturedOutput err;
    StatusLine status(err.file(), clock, 2s);
    AcquisitionPlan plan;
    plan.inputs = {{2, 0}};
    Acquisition acquisition(plan, clock, stop);
    status.follow(acquisition);
    const auto drawings = [&] {
        const std::string text = err.text();
        return std::count(text.begin(), text.end(), '\r');
    };

    for (auto t : {0ms, 50ms, 99ms, 100ms, 150ms, 250ms}) {
        clock.time = t;
        status.refresh();
    }
    EXPECT_EQ(drawings(), 3);  // at 0, 100 and 250 ms

    StatusTickClock sleeping(clock, status);
    sleeping.sleepUntil(1250ms, stop);
    EXPECT_EQ(clock.time, 1250ms);
    EXPECT_EQ(drawings(), 3 + 9);  // 350 ms to 1150 ms
    status.clear();
    EXPECT_TRUE(err.text().ends_with("0 mesure  0.0 s / 2.0 s  -- mesures/s  0 en retard  0 sauté\033[K\r\033[K"));
}

}  // namespace
}  // namespace vantrel::cli
