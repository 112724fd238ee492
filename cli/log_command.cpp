// log: the samples as CSV to a file or to standard output, written out at
// least once a second, flushed and synced at the end whatever ended the run
// (with the folder of a file it made, so that the file stays after a power
// loss).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "acquisition/csv_writer.h"
#include "acquisition/wide_csv.h"
#include "card/failures.h"
#include "cli/commands.h"
#include "cli/log_status.h"

namespace vantrel::cli {
namespace {

// A file is written out once a second; a pipe ten times a second, so that
// its reader has the lines soon, and its leaving (| head) is seen soon by
// the write that fails.
constexpr std::chrono::seconds writeOutPeriod{1};
constexpr std::chrono::milliseconds pipeWriteOutPeriod{100};

class CsvFileSink final : public SampleSink {
public:
    CsvFileSink(CsvWriter& writer, WideCsvRows* wide, bool eachLine, std::chrono::nanoseconds period,
                StatusLine* status)
        : writer_(writer), wide_(wide), eachLine_(eachLine), period_(period), status_(status) {}

    void take(const Sample& sample) override {
        if (wide_) {
            writer_.writeRow(wide_->add(sample));
        } else {
            writer_.write(sample);
        }
        if (eachLine_ || sample.time - writtenAt_ >= period_) {
            writer_.flush();
            writtenAt_ = sample.time;
        }
        if (status_) status_->refresh();
    }

private:
    CsvWriter& writer_;
    WideCsvRows* wide_;
    bool eachLine_;
    std::chrono::nanoseconds period_;
    StatusLine* status_;
    std::chrono::nanoseconds writtenAt_{0};
};

// A new file's name is durable only once its folder is synced.
std::string SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
        ::close(fd);
    }
    return error == 0 ? std::string() : "Écriture impossible dans " + folder + " : " + std::strerror(error);
}

}  // namespace

int RunLog(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    int fd = STDOUT_FILENO;
    std::string destination = "la sortie standard";
    bool created = false;
    if (request.outputFile) {
        destination = *request.outputFile;
        fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            const std::string message = "Écriture impossible dans " + destination + " : " +
                                        std::strerror(errno);
            ReportFailure(terminal.err, message.c_str());
            return 1;
        }
    }

    std::string failure;
    std::size_t left = 0;
    // CSV lines on a terminal show the progress themselves, and a status
    // line among them would be cut by each. The reader of a pipe may write
    // to the same terminal (| head): no status line there either.
    const bool toTerminal = isatty(fd) == 1;
    struct stat kind {};
    const bool toPipe = ::fstat(fd, &kind) == 0 && S_ISFIFO(kind.st_mode);
    const bool statusLine = terminal.statusLine && !toTerminal && !toPipe;
    const WallTime startedAt = terminal.wallClock();
    StatusLine status(terminal.err, clock, PlannedTime(request.plan));
    StatusTickClock statusClock(clock, status);
    Acquisition acquisition(request.plan, statusLine ? statusClock : clock, stop);
    status.follow(acquisition);
    {
        CsvWriter writer(fd, destination,
                         request.utcColumn ? std::optional<WallTime>(startedAt) : std::nullopt, &stop);
        const std::optional<WallTime> utcStart =
            request.utcColumn ? std::optional<WallTime>(startedAt) : std::nullopt;
        WideCsvRows wide(request.plan.inputs, utcStart);
        try {
            if (request.wideCsv) {
                writer.writeRow(wide.header());
            } else {
                writer.writeHeader();
            }
            CsvFileSink sink(writer, request.wideCsv ? &wide : nullptr, toTerminal, toPipe ? std::chrono::nanoseconds{pipeWriteOutPeriod} : writeOutPeriod,
                             statusLine ? &status : nullptr);
            const RealtimeRun realtime(request, terminal.err);
            acquisition.run(sink);
        } catch (const PanelFailure& error) {
            failure = error.what();
        }
        try {
            // The last tick's row, however the run ended.
            if (request.wideCsv) writer.writeRow(wide.finish());
            writer.sync();
        } catch (const EWriteFailure& error) {
            if (failure.empty()) failure = error.what();
        }
        // Whatever ended the run, the lines written stay with a name.
        if (created) {
            const std::string folderFailure = SyncFolderOf(destination);
            if (failure.empty()) failure = folderFailure;
        }
        left = writer.leftLines();
    }
    if (fd != STDOUT_FILENO && ::close(fd) != 0 && failure.empty())
        failure = "Écriture impossible dans " + destination + " : " + std::strerror(errno);

    status.clear();
    if (!failure.empty()) ReportFailure(terminal.err, failure.c_str());
    ReportLeftLines(terminal.err, left);
    std::fprintf(terminal.err, "%s\n",
                 SummaryText(acquisition.summary(), destination, !failure.empty(), UtcText(startedAt, 3)).c_str());
    return failure.empty() ? 0 : 1;
}

}  // namespace vantrel::cli
