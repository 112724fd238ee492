/*
 * Checks the text of the CSV lines, then how CsvWriter gets them to a descriptor: buffered until a
 * flush, cut at a whole line when the output fills up, waited for on a slow pipe, given up on a
 * stop. Numbered and Expected rebuild the exact text, so that a torn, lost or repeated line shows
 * up as a plain difference. The file limit and the signal handlers belong to the whole process, so
 * the tests that change them put them back.
 */
#include "acquisition/csv_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

struct LineCase {
    Sample sample;
    const char* line;
};

class CsvLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CsvLineTest, Formats) { EXPECT_EQ(CsvLine(GetParam().sample), GetParam().line); }

// The second number of an input picks its range_v: 0 to 4 give 10, 5, 2.5, 1.25 and 1. Times round
// both ways: 499 ns past the second drops to 3723.000000, while 1500 ns, halfway, goes up to
// 0.000002.
INSTANTIATE_TEST_SUITE_P(
    Samples, CsvLineTest,
    testing::Values(LineCase{{10ms, {2, 0}, 3072, 5.0}, "0.010000,EA2,10,3072,5\r\n"},
                    LineCase{{0ns, {0, 2}, 0, -2.5}, "0.000000,EA0,2.5,0,-2.5\r\n"},
                    // Rounded to the nearest microsecond.
                    LineCase{{1999999ns, {7, 3}, 4095, 1.2493896484375},
                             "0.002000,EA7,1.25,4095,1.2493896484375\r\n"},
                    LineCase{{3723s + 499ns, {5, 4}, 2049, 0.00048828125},
                             "3723.000000,EA5,1,2049,0.00048828125\r\n"},
                    LineCase{{1500ns, {1, 1}, 2048, 0.0}, "0.000002,EA1,5,2048,0\r\n"}));

class TempFile {
public:
    TempFile() {
        char name[] = "/tmp/vantrel-csv-XXXXXX";
        // mkstemp writes the final name over the X's, so the array must be writable and path is
        // copied only afterwards.
        fd = mkstemp(name);
        path = name;
    }
    ~TempFile() {
        close(fd);
        unlink(path.c_str());
    }
    std::string contents() const {
        // Opened anew by name, so that reading does not move fd's offset; binary keeps the \r\n as
        // written.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int fd;
    std::string path;
};

// Line i is stamped i ms, which makes each line distinct. Below one second it is 24 bytes long
// with its \r\n, the figure behind the sizes in the tests below.
Sample Numbered(int i) { return Sample{i * 1ms, {2, 0}, 3072, 5.0}; }

TEST(CsvWriter, WritesTheHeaderThenEveryLineOnFlush) {
    TempFile file;
    CsvWriter writer(file.fd, file.path);
    writer.writeHeader();
    writer.write(Numbered(0));
    writer.write(Numbered(10));
    EXPECT_EQ(file.contents(), "");  // buffered until flushed
    writer.sync();
    EXPECT_EQ(file.contents(),
              "time_s,input,range_v,n,volts\r\n0.000000,EA2,10,3072,5\r\n0.010000,EA2,10,3072,5\r\n");
}

TEST(CsvWriter, AStartInAbsoluteTimeAddsAUtcColumn) {
    using namespace std::chrono;
    TempFile file;
    // The utc column cuts to microseconds where time_s rounds: .123456789 is expected as .123456,
    // not .123457.
    const WallTime start = sys_days{2026y / 12 / 15} + 13h + 49min + 8s + 123456789ns;
    CsvWriter writer(file.fd, file.path, start);
    writer.writeHeader();
    writer.write(Numbered(0));
    // 660 s after 13:49:08 is 14:00:08, so the hour has to carry.
    writer.write(Numbered(1000 * 60 * 11));  // eleven minutes on
    writer.sync();
    EXPECT_EQ(file.contents(),
              "time_s,input,range_v,n,volts,utc\r\n"
              "0.000000,EA2,10,3072,5,2026-12-15T13:49:08.123456Z\r\n"
              "660.000000,EA2,10,3072,5,2026-12-15T14:00:08.123456Z\r\n");
}

TEST(UtcTime, Iso8601InUtc) {
    using namespace std::chrono;
    const WallTime epoch{};
    EXPECT_EQ(UtcText(epoch, 0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(UtcText(epoch + 1500ms, 3), "1970-01-01T00:00:01.500Z");
    // Before the epoch the second is taken downwards: -250 ms is 0.75 s into the last second of
    // 1969, not a negative fraction.
    EXPECT_EQ(UtcText(epoch - 250ms, 6), "1969-12-31T23:59:59.750000Z");
    EXPECT_EQ(UtcText(sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999999999ns, 9),
              "2024-02-29T23:59:59.999999999Z");
}

TEST(CsvWriter, AFullDeviceIsAFailureThatNamesTheFile) {
    // This device opens normally and fails writes with ENOSPC. The header is only buffered, so the
    // failure is expected from flush().
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    {
        CsvWriter writer(fd, "/dev/full");
        writer.writeHeader();
        try {
            writer.flush();
            ADD_FAILURE() << "no failure on a full device";
        } catch (const EWriteFailure& failure) {
            // rfind from position 0 returning 0 is a prefix test; the system's own reason after it
            // is left unchecked.
            EXPECT_EQ(std::string(failure.what()).rfind("Écriture impossible dans /dev/full : ", 0), 0u)
                << failure.what();
        }
    }
    close(fd);
}

// A file limit (RLIMIT_FSIZE) makes the kernel take part of a write, as a
// disk that fills up does: the file keeps only whole lines, and a file
// appended to (`>>`) keeps everything it held before.
class FullDiskTest : public testing::TestWithParam<bool> {};

TEST_P(FullDiskTest, KeepsOnlyWholeLines) {
    const bool appending = GetParam();
    TempFile file;
    // 302 bytes when appending, none otherwise; they count towards the file limit too.
    const std::string earlier = appending ? std::string(300, 'x') + "\r\n" : std::string();
    ASSERT_EQ(write(file.fd, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
    const int fd = appending ? open(file.path.c_str(), O_WRONLY | O_APPEND) : file.fd;
    ASSERT_GE(fd, 0);
    // By default SIGXFSZ ends the process at the limit. Ignored, it lets write() fail with EFBIG,
    // which the writer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // Only the soft limit is lowered, so it can be raised again without privileges. The header and
    // 200 lines need 30 + 200 × 24 = 4830 bytes, well over it.
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    {
        CsvWriter writer(fd, file.path);
        writer.writeHeader();
        // The failure may come from a write() that empties a full buffer or from the final flush,
        // so both are inside the try.
        try {
            for (int i = 0; i < 200; ++i) writer.write(Numbered(i));
            writer.flush();
        } catch (const EWriteFailure&) {
            failed = true;
        }
    }
    // Put back before the checks, since a failed ASSERT leaves the function at once.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    if (appending) close(fd);

    EXPECT_TRUE(failed);
    const std::string all = file.contents();
    ASSERT_EQ(all.substr(0, earlier.size()), earlier);
    const std::string written = all.substr(earlier.size());
    ASSERT_FALSE(written.empty());
    EXPECT_LE(all.size(), 1000u);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    EXPECT_EQ(written.rfind("time_s,", 0), 0u);
    // getline drops the \n and keeps the \r, so adding \n gives back the full line for the
    // comparison.
    std::istringstream lines(written.substr(csvHeader.size()));
    std::string line;
    int i = 0;
    while (std::getline(lines, line)) EXPECT_EQ(line + "\n", CsvLine(Numbered(i++)));
    // 1000 bytes hold the header and 40 lines in a fresh file (990 bytes), or 27 lines after the
    // earlier 302 bytes (980). The bound leaves room below both and still rejects a file with
    // hardly any lines.
    EXPECT_GT(i, 15);
}

// A pipe of one page, its reader's end kept here.
struct SmallPipe {
    // On failure both ends stay -1, which the tests check before they write.
    SmallPipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
            fcntl(writeEnd, F_SETPIPE_SZ, 4096);
        }
    }
    ~SmallPipe() {
        close(readEnd);
        close(writeEnd);
    }
    // What the pipe holds now, without waiting.
    std::string drain() const {
        const int flags = fcntl(readEnd, F_GETFL);
        // Makes read() return -1 on an empty pipe instead of waiting, which ends the loop. The
        // flag belongs to this end alone; the writer's end keeps its own mode.
        fcntl(readEnd, F_SETFL, flags | O_NONBLOCK);
        std::string all;
        char chunk[4096];
        ssize_t n;
        while ((n = read(readEnd, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(n));
        fcntl(readEnd, F_SETFL, flags);
        return all;
    }
    int readEnd = -1, writeEnd = -1;
};

std::string Expected(int lines) {
    std::string all(csvHeader);
    for (int i = 0; i < lines; ++i) all += CsvLine(Numbered(i));
    return all;
}

// A non-blocking output (a reader that set O_NONBLOCK on a shared pipe) is
// waited for, not a failure; each byte arrives once.
TEST(CsvWriter, WaitsForANonBlockingOutputAndSendsEachByteOnce) {
    SmallPipe pipe;
    ASSERT_GE(pipe.writeEnd, 0);
    fcntl(pipe.writeEnd, F_SETFL, O_NONBLOCK);
    auto reader = std::async(std::launch::async, [&] {
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // 300 lines and the header are 7230 bytes, more than one 4096-byte page, so the writer has
        // to wait for this reader. The deadline ends the loop if the writer gives up.
        while (all.size() < Expected(300).size() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            all += pipe.drain();
        }
        return all;
    });
    {
        CsvWriter writer(pipe.writeEnd, "tube");
        writer.writeHeader();
        for (int i = 0; i < 300; ++i) writer.write(Numbered(i));
        try {
            writer.flush();
        } catch (const EWriteFailure& failure) {
            ADD_FAILURE() << failure.what();
        }
        // Whatever the first flush did, a second one sends nothing twice.
        try {
            // A failure here is ignored because the first flush has reported its own; what counts
            // is that the bytes received still match.
            writer.sync();
        } catch (const EWriteFailure&) {
        }
    }
    EXPECT_EQ(reader.get(), Expected(300));
}

// Does nothing, but has to be installed: a handled signal interrupts a blocked write with EINTR,
// while SIGUSR1's default action would end the process.
extern "C" void Interrupt(int) {}

// A stop asked while the reader takes nothing (a full pipe) ends the wait:
// the reader gets only whole lines, the lines it did not take are counted.
TEST(CsvWriter, AStopEndsTheWaitForABlockedReaderWithWholeLinesOnly) {
    SmallPipe pipe;
    ASSERT_GE(pipe.writeEnd, 0);
    struct sigaction action {}, previous{};
    action.sa_handler = Interrupt;  // no SA_RESTART, as the program's stop signals
    sigaction(SIGUSR1, &action, &previous);
    StopRequest stop;
    std::promise<void> flushed;
    std::future<void> done = flushed.get_future();
    // The signal must reach the thread blocked in write(), which is this one, not the stopper that
    // sends it.
    const pthread_t writing = pthread_self();
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        // Requested before the signal, so that the woken writer already sees the stop.
        stop.request();
        pthread_kill(writing, SIGUSR1);
        // Unblocks a writer that ignored the stop, so that the test ends.
        if (done.wait_for(5s) != std::future_status::ready) {
            while (done.wait_for(10ms) != std::future_status::ready) pipe.drain();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::size_t left = 0;
    {
        CsvWriter writer(pipe.writeEnd, "tube", std::nullopt, &stop);
        writer.writeHeader();
        // 24,030 bytes with the header against a 4096-byte pipe that is not read: the flush is
        // sure to block.
        for (int i = 0; i < 1000; ++i) writer.write(Numbered(i));
        try {
            writer.flush();
            writer.sync();
        } catch (const EWriteFailure& failure) {
            ADD_FAILURE() << failure.what();
        }
        left = writer.leftLines();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // Releases the stopper from its waits; without it the join below would never return.
    flushed.set_value();
    stopper.join();
    // Only after the join, so that no SIGUSR1 can arrive under the previous action.
    sigaction(SIGUSR1, &previous, nullptr);

    // Below the stopper's 5 s fallback, so a writer that only got free because the pipe was
    // drained fails here.
    EXPECT_LT(waited, 4s);
    const std::string got = pipe.drain();
    ASSERT_GE(got.size(), csvHeader.size());
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    const std::size_t lines = static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n'));
    EXPECT_EQ(got, Expected(static_cast<int>(lines) - 1));
    // The header is one of the lines, hence 1001. If the pipe took it and 169 lines (4086 bytes),
    // lines is 170 and left must be 831.
    EXPECT_EQ(lines + left, 1001u);
}

INSTANTIATE_TEST_SUITE_P(Files, FullDiskTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "appended" : "fresh"; });

}  // namespace
}  // namespace vantrel
