// log and its status line, run in the test's own process on the simulated
// card with a clock moved by hand.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>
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
    // Lets the given number of conversions through. It keeps a reference to the inner card, which
    // must therefore outlive it.
    FailingAfter(PortBackend& inner, int conversions) : inner_(inner), left_(conversions) {}
    void writeByte(Port port, std::uint8_t value) override { inner_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return inner_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override {
        // Only a write to portStart counts, since that is what starts a conversion. With 3, the
        // first three starts find 3, 2 and 1 and pass; the fourth finds 0 and throws before
        // anything reaches the inner card.
        if (port == portStart && left_-- == 0) throw EPrivilege();
        inner_.writeWord(port, value);
    }
    std::uint16_t readWord(Port port) override { return inner_.readWord(port); }

private:
    PortBackend& inner_;
    int left_;
};

// Each test calls RunLog directly and looks at its three results: the returned status, the CSV
// file, and the text on the captured error stream.
class LogTest : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkstemp replaces the X's in place with the name it chose.
        char name[] = "/tmp/vantrel-log-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // Only the name is wanted: RunLog opens the file itself by its path. The empty file stays,
        // which keeps the name taken until TearDown removes it.
        close(fd);
        path = name;
        terminal.out = out.file();
        terminal.err = err.file();
        // 2026-12-15T13:49:08.123456Z
        terminal.wallClock = [] {
            // Fixed, so that the texts can be compared whole. The microseconds let the two formats
            // be told apart: the summary shows .123, the utc column .123456.
            return std::chrono::sys_days{std::chrono::December / 15 / 2026} + 13h + 49min + 8'123'456us;
        };
    }
    void TearDown() override { unlink(path.c_str()); }

    std::string File() const {
        // Binary, so that the \r\n line ends arrive unchanged for the comparison.
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Fills the plan directly, without the command line parser. Each input is its number and its
    // range index, so {0, 1} is EA0 on ±5 V.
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
    // Declared before terminal, which holds their FILE pointers, and so destroyed after it.
    test::CapturedOutput out, err;
    Terminal terminal;
    std::string path;
};

// The counts stay raw, the volts are corrected, the columns the same; the
// summary says on what calibration, and which range of the run it lacks.
TEST_F(LogTest, VoltsTakeTheCardsCalibrationAndTheSummarySaysIt) {
    ScopedPortBackend use{card};
    auto calibration = std::make_shared<Calibration>();
    calibration->date = "2025-01-10";
    // Earlier than the clock's 2026-12-15, which makes the calibration overdue. The run still
    // corrects the volts and returns 0; only the summary tells.
    calibration->due = "2026-01-10";
    // Input 2, range index 0, with a slope and an offset in codes. No other line is set, so EA3 is
    // converted as it stands and named in the summary.
    calibration->inputs[2][0] = CodeLine{1.001, -2.0};
    terminal.calibration = calibration;
    const int status = RunLog(LogOf({{2, 0}, {3, 0}}, 10ms, 1), clock, stop, terminal);
    EXPECT_EQ(status, 0);
    // (3072 × 1.001 − 2) × 10/2048 − 10 V
    EXPECT_EQ(File(),
              "time_s,input,range_v,n,volts\r\n"
              "0.000000,EA2,10,3072,5.005234375\r\n"
              "0.000000,EA3,10,2048,0\r\n");
    // Looks only for the end of the summary, starting from the last digits of the start time; the
    // next test compares the sentence whole.
    EXPECT_NE(err.text().find("123Z. Volts : étalonnage échu depuis le 2026-01-10, sans étalonnage pour EA3 ±10 V.\n"),
              std::string::npos)
        << err.text();
}

TEST_F(LogTest, WritesTheCsvOfEachTickAndASummary) {
    ScopedPortBackend use{card};
    // (3072 − 2048) × 10/2048 = 5 V. On its ±5 V range EA0 then sits at full scale and reads the
    // highest code, 4095, which is 2047 × 5/2048 = 4.99755859375 V. The backend must already be in
    // place, since SendOutput is given no card.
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
    // Two inputs over three ticks make 6 samples. The time runs from the first tick to the last,
    // two intervals of 10 ms, hence 6 / 0.020 = 300 a second.
    EXPECT_EQ(err.text(), "Fin : 6 mesures en 0.020 s (300 mesures/s), 0 top en retard, 0 top sauté, dans " + path +
                              ", début 2026-12-15T13:49:08.123Z. Volts : sans étalonnage.\n");
    EXPECT_EQ(out.text(), "");
}

TEST_F(LogTest, WithUtcEachLineHasItsTimeOfDay) {
    ScopedPortBackend use{card};
    // An interval that is no whole number of seconds shows the time of day following time_s:
    // 08.123456 + 1.5 = 09.623456.
    Request r = LogOf({{2, 0}}, 1500ms, 2);
    r.utcColumn = true;
    EXPECT_EQ(RunLog(r, clock, stop, terminal), 0);
    EXPECT_EQ(File(),
              "time_s,input,range_v,n,volts,utc\r\n"
              "0.000000,EA2,10,3072,5,2026-12-15T13:49:08.123456Z\r\n"
              "1.500000,EA2,10,3072,5,2026-12-15T13:49:09.623456Z\r\n");
}

TEST_F(LogTest, ACardFailureKeepsTheSamplesTakenAndEndsWithStatusOne) {
    // Three samples succeed at 0, 1 and 2 ms and the fourth start throws. The summary counts the
    // time up to the last sample kept, so 3 / 0.002 = 1500 a second.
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
                  ", début 2026-12-15T13:49:08.123Z. Volts : sans étalonnage.\n");
}

TEST_F(LogTest, AFileThatCannotBeMadeIsAWriteFailureBeforeAnyAccess) {
    test::CapturedOutput trace;
    // The trace gets a line for each access that succeeds, so an empty trace at the end shows that
    // the file was opened before the card was touched.
    TracePorts traced(card, trace.file());
    ScopedPortBackend use{traced};
    Request r = LogOf({{2, 0}}, 1ms, 1);
    r.outputFile = "/nonexistent-folder/mesures.csv";
    EXPECT_EQ(RunLog(r, clock, stop, terminal), 1);
    // rfind from position 0 tests the beginning only; the system's own reason follows and its
    // wording is not fixed here.
    EXPECT_EQ(err.text().rfind("vantrel-acq : Écriture impossible dans /nonexistent-folder/mesures.csv : ", 0), 0u)
        << err.text();
    EXPECT_EQ(trace.text(), "");
}

// Looks at the log's file at each conversion: what a reader of the file
// (tail -f) could see at that moment.
class FileWatchingPorts final : public PortBackend {
public:
    FileWatchingPorts(PortBackend& inner, const std::string& path, const test::FakeTickClock& clock)
        : inner_(inner), path_(path), clock_(clock) {}
    void writeByte(Port port, std::uint8_t value) override { inner_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return inner_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override {
        if (port == portStart) {
            // Opened afresh by path each time, so it sees only what has left the log's own buffer.
            // The look comes before the write is passed on, so the sample being started cannot be
            // counted.
            std::ifstream in(path_, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            seen.emplace_back(clock_.time, std::count(text.begin(), text.end(), '\n'));
        }
        inner_.writeWord(port, value);
    }
    std::uint16_t readWord(Port port) override { return inner_.readWord(port); }
    std::vector<std::pair<std::chrono::nanoseconds, long>> seen;  // time, lines in the file

private:
    PortBackend& inner_;
    std::string path_;
    const test::FakeTickClock& clock_;
};

TEST_F(LogTest, TheFileIsWrittenOutAtLeastOnceASecond) {
    // 35 ticks of 100 ms reach 3.4 s, long enough for several writes to fall due.
    FileWatchingPorts watching(card, path, clock);
    ScopedPortBackend use{watching};
    ASSERT_EQ(RunLog(LogOf({{2, 0}}, 100ms, 35), clock, stop, terminal), 0);
    ASSERT_EQ(watching.seen.size(), 35u);
    // At 2.5 s, (1.5 s − 1 ns) / 100 ms is 14 in whole numbers, plus 1 gives the 15 samples from 0
    // to 1.4 s, so at least 16 lines with the header. The nanosecond leaves out a sample exactly
    // one second old. Up to 1 s nothing is required, not even the header.
    for (const auto& [time, lines] : watching.seen) {
        // Every sample of more than a second ago is in the file, after the header.
        const long due = time > 1s ? static_cast<long>((time - 1s - 1ns) / 100ms) + 1 : 0;
        EXPECT_GE(lines, due > 0 ? due + 1 : 0) << "à " << time.count() << " ns";
    }
}

// CSV lines on the terminal would cut a status line drawn among them: none
// is drawn then (the lines show the progress themselves).
TEST_F(LogTest, NoStatusLineAmongCsvLinesOnTheTerminal) {
    // A pseudo-terminal stands for the user's screen. O_NOCTTY keeps it from becoming the test's
    // controlling terminal, and grantpt and unlockpt must come before its other end can be opened.
    const int terminalFd = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalFd, 0);
    ASSERT_EQ(grantpt(terminalFd), 0);
    ASSERT_EQ(unlockpt(terminalFd), 0);
    ScopedPortBackend use{card};
    Request r = LogOf({{2, 0}}, 100ms, 3);
    r.outputFile = ptsname(terminalFd);
    // Asked for on purpose, so that only the terminal used as output file can explain its absence.
    // The CSV's own \r goes to that terminal, so one in err could come only from a status line.
    terminal.statusLine = true;
    EXPECT_EQ(RunLog(r, clock, stop, terminal), 0);
    EXPECT_EQ(err.text().find('\r'), std::string::npos) << err.text();
    EXPECT_EQ(err.text().rfind("Fin : 3 mesures", 0), 0u) << err.text();
    // Closed only after the run: without this end, writing to the other would fail.
    close(terminalFd);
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
    // With no time elapsed the rate is shown as -- rather than divided by zero. Zero takes the
    // singular, as French does.
    EXPECT_EQ(SummaryText(AcquisitionSummary{}, "a.csv", false, "2026-12-15T13:49:08.123Z"),
              "Fin : 0 mesure en 0.000 s (-- mesures/s), 0 top en retard, 0 top sauté, dans a.csv, début "
              "2026-12-15T13:49:08.123Z.");

    AcquisitionPlan plan;
    plan.interval = 5ms;
    plan.count = 200;
    // Count times interval, 200 × 5 ms, the last interval included.
    EXPECT_EQ(PlannedTime(plan), 1s);
    plan.interval = 1s;
    // The most whole seconds that fit in 64-bit signed nanoseconds. The next counts, from 10^10 s
    // = 10^19 ns, no longer fit and must give no planned time instead of a wrapped one.
    plan.count = 9'223'372'036;
    EXPECT_EQ(PlannedTime(plan), 9'223'372'036s);
    for (const std::uint64_t count : {std::uint64_t{10'000'000'000}, ~std::uint64_t{0}}) {
        plan.count = count;
        EXPECT_EQ(PlannedTime(plan), std::nullopt) << count;
    }
    // Without an interval the count says nothing about time; a duration, set next, is enough by
    // itself.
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
        // A drawing writes one \r. So does clear, which is why the drawings are counted before it
        // is called.
        return std::count(text.begin(), text.end(), '\r');
    };

    // The 100 ms run from the last drawing, not on a fixed grid: 150 ms is too soon after 100, and
    // 250 ms makes 350 ms the next one due.
    for (auto t : {0ms, 50ms, 99ms, 100ms, 150ms, 250ms}) {
        clock.time = t;
        status.refresh();
    }
    EXPECT_EQ(drawings(), 3);  // at 0, 100 and 250 ms

    StatusTickClock sleeping(clock, status);
    // One long sleep must be cut into pieces for the line to be redrawn on the way. It still ends
    // exactly at 1250 ms, without a drawing of its own there.
    sleeping.sleepUntil(1250ms, stop);
    EXPECT_EQ(clock.time, 1250ms);
    EXPECT_EQ(drawings(), 3 + 9);  // 350 ms to 1150 ms
    status.clear();
    // The acquisition was never run, so the line shows 0.0 s although the clock stands at 1.25 s:
    // the time comes from the acquisition. The last \r\033[K is clear's, emptying the line.
    EXPECT_TRUE(err.text().ends_with("0 mesure  0.0 s / 2.0 s  -- mesures/s  0 en retard  0 sauté\033[K\r\033[K"));
}

}  // namespace
}  // namespace vantrel::cli
