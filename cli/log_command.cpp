// log: the samples as CSV to a file or to standard output, written out at
// least once a second, flushed and synced at the end whatever ended the run
// (with the folder of a file it made, so that the file stays after a power
// loss).
#include <sys/stat.h>
#include <unistd.h>

#include "acquisition/csv_writer.h"
#include "acquisition/wide_csv.h"
#include "card/failures.h"
#include "cli/commands.h"
#include "cli/csv_destination.h"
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

}  // namespace

int RunLog(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    const CsvDestination opened = OpenCsvDestination(request.outputFile.value_or(std::string()));
    if (opened.fd < 0) {
        ReportFailure(terminal.err, opened.failure.c_str());
        return 1;
    }
    const int fd = opened.fd;
    const std::string& destination = opened.name;
    const bool created = opened.created;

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
    if (const std::string closing = CloseCsvDestination(opened); failure.empty()) failure = closing;

    status.clear();
    if (!failure.empty()) ReportFailure(terminal.err, failure.c_str());
    ReportLeftLines(terminal.err, left);
    std::fprintf(terminal.err, "%s\n",
                 SummaryText(acquisition.summary(), destination, !failure.empty(), UtcText(startedAt, 3)).c_str());
    return failure.empty() ? 0 : 1;
}

}  // namespace vantrel::cli
