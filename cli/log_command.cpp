// log: the samples as CSV to a file or to standard output, written out at
// least once a second, flushed and synced at the end whatever ended the run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "acquisition/csv_writer.h"
#include "card/failures.h"
#include "cli/commands.h"
#include "cli/log_status.h"

namespace vantrel::cli {
namespace {

constexpr std::chrono::seconds writeOutPeriod{1};

class CsvFileSink final : public SampleSink {
public:
    CsvFileSink(CsvWriter& writer, bool eachLine, StatusLine* status)
        : writer_(writer), eachLine_(eachLine), status_(status) {}

    void take(const Sample& sample) override {
        writer_.write(sample);
        if (eachLine_ || sample.time - writtenAt_ >= writeOutPeriod) {
            writer_.flush();
            writtenAt_ = sample.time;
        }
        if (status_) status_->refresh();
    }

private:
    CsvWriter& writer_;
    bool eachLine_;
    StatusLine* status_;
    std::chrono::nanoseconds writtenAt_{0};
};

}  // namespace

int RunLog(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    int fd = STDOUT_FILENO;
    std::string destination = "la sortie standard";
    if (request.outputFile) {
        destination = *request.outputFile;
        fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            const std::string message = "Écriture impossible dans " + destination + " : " +
                                        std::strerror(errno);
            ReportFailure(terminal.err, message.c_str());
            return 1;
        }
    }

    std::string failure;
    const WallTime startedAt = terminal.wallClock();
    StatusLine status(terminal.err, clock, PlannedTime(request.plan));
    StatusTickClock statusClock(clock, status);
    Acquisition acquisition(request.plan, terminal.statusLine ? statusClock : clock, stop);
    status.follow(acquisition);
    {
        CsvWriter writer(fd, destination, request.utcColumn ? std::optional<WallTime>(startedAt) : std::nullopt);
        try {
            writer.writeHeader();
            CsvFileSink sink(writer, isatty(fd) == 1, terminal.statusLine ? &status : nullptr);
            acquisition.run(sink);
        } catch (const PanelFailure& error) {
            failure = error.what();
        }
        try {
            writer.sync();
        } catch (const EWriteFailure& error) {
            if (failure.empty()) failure = error.what();
        }
    }
    if (fd != STDOUT_FILENO && ::close(fd) != 0 && failure.empty())
        failure = "Écriture impossible dans " + destination + " : " + std::strerror(errno);

    status.clear();
    if (!failure.empty()) ReportFailure(terminal.err, failure.c_str());
    std::fprintf(terminal.err, "%s\n",
                 SummaryText(acquisition.summary(), destination, !failure.empty(), UtcText(startedAt, 3)).c_str());
    return failure.empty() ? 0 : 1;
}

}  // namespace vantrel::cli
