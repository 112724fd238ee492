// Samples as CSV (RFC 4180: comma-separated, lines ending in CRLF), with the
// full stop as decimal separator whatever the locale:
//
//   time_s,input,range_v,n,volts
//   0.010000,EA2,10,3072,5
//
// Time in seconds to the microsecond; volts in the panel's 15-digit general
// format. Given the run's start in absolute time, a sixth column `utc` gives
// each sample's time as ISO 8601 UTC to the microsecond
// (2026-12-15T13:49:08.010000Z). No field ever needs quoting. Lines are buffered and written out
// whole: when the disk refuses part of a write, a regular file is cut back
// to its last complete line.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/sample.h"
#include "acquisition/stop_request.h"
#include "acquisition/utc_time.h"
#include "card/failures.h"

namespace vantrel {

// Writing the samples out failed (full disk, closed pipe ...).
class EWriteFailure : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

inline constexpr std::string_view csvHeader = "time_s,input,range_v,n,volts\r\n";
// With the UTC time of each sample last.
inline constexpr std::string_view csvUtcHeader = "time_s,input,range_v,n,volts,utc\r\n";

// One sample's line, CRLF included; a last field, when given, after the
// sample's own.
std::string CsvLine(const Sample& sample, std::string_view last = {});

class CsvWriter {
public:
    // fd stays the caller's; name is what messages call it; start: when
    // the samples' time 0 was, for the utc column. Once stop (when given)
    // is requested, a reader that takes no more is not waited for (see
    // WriteLines): the lines it did not take are left, and counted.
    CsvWriter(int fd, std::string name, std::optional<WallTime> start = std::nullopt,
              const StopRequest* stop = nullptr);
    // Writes what is buffered, ignoring failures: call flush() to see them.
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void writeHeader();
    void write(const Sample& sample);
    // One line made elsewhere, CRLF included: another layout of the
    // samples (wide_csv.h).
    void writeRow(std::string_view row);
    // Writes every buffered line. Throws EWriteFailure.
    void flush();
    // flush(), then asks the kernel to put the data on the disk (nothing to
    // do for a pipe or a terminal). Throws EWriteFailure.
    void sync();

    std::size_t buffered() const { return buffer_.size(); }
    // Lines left unwritten at a stop.
    std::size_t leftLines() const { return leftLines_; }

private:
    void append(std::string_view text);
    long long writeOffset() const;
    [[noreturn]] void fail(int error);

    int fd_;
    std::string name_;
    std::optional<WallTime> start_;
    const StopRequest* stop_;
    std::string buffer_;
    std::size_t leftLines_ = 0;
};

}  // namespace vantrel
