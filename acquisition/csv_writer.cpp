/*
 * Turns samples into CSV text and collects it in a buffer that goes to a file descriptor in large
 * blocks. Both write() and writeRow() go through append(), which calls flush() once the buffer is
 * big enough; sync() and the destructor flush what remains. After a failed write, flush() brings
 * file and buffer back into step before throwing, so that a later flush can carry on.
 */
#include "acquisition/csv_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "acquisition/line_output.h"
#include "actions/number_text.h"

namespace vantrel {
namespace {

constexpr std::size_t flushThreshold = 64 * 1024;

// Built on the first call and kept, so the numbers are not formatted again for each line.
const std::array<std::string, rangeFullScales.size()>& RangeTexts() {
    static const std::array<std::string, rangeFullScales.size()> texts = [] {
        std::array<std::string, rangeFullScales.size()> t;
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = GeneralNumberText(rangeFullScales[i], '.');
        return t;
    }();
    return texts;
}

// Seconds with six decimals, from whole nanoseconds rounded to the microsecond.
char* WriteSeconds(char* out, char* end, std::chrono::nanoseconds time) {
    // Integer division drops the remainder, so half a microsecond is added away from zero first:
    // 1499 ns gives 1, 1500 gives 2 and -1500 gives -2.
    long long us = (time.count() + (time.count() >= 0 ? 500 : -500)) / 1000;
    // Tested after rounding, so -400 ns is written as 0.000000 without a minus sign.
    if (us < 0) {
        *out++ = '-';
        us = -us;
    }
    out = std::to_chars(out, end, us / 1000000).ptr;
    *out++ = '.';
    // The fraction needs its leading zeros: 10 ms leaves 10000, five digits, so one zero is added
    // to make .010000.
    const long long fraction = us % 1000000;
    char digits[8];
    char* d = std::to_chars(digits, digits + sizeof digits, fraction).ptr;
    const std::ptrdiff_t width = d - digits;
    for (std::ptrdiff_t i = width; i < 6; ++i) *out++ = '0';
    std::memcpy(out, digits, static_cast<std::size_t>(width));
    return out + width;
}

}  // namespace

std::string CsvLine(const Sample& sample, std::string_view last) {
    // Ample room: the longest 64-bit time takes a sign, ten digits, the point and six decimals.
    char head[64];
    char* p = WriteSeconds(head, head + sizeof head, sample.time);
    std::string line(head, p);
    line += ",EA";
    line += static_cast<char>('0' + (sample.input.channel & 0x7));
    line += ',';
    line += RangeTexts()[KnownRange(sample.input.range)];
    line += ',';
    char n[8];
    line.append(n, std::to_chars(n, n + sizeof n, sample.n).ptr);
    line += ',';
    line += GeneralNumberText(sample.volts, '.');
    if (!last.empty()) {
        line += ',';
        line += last;
    }
    line += "\r\n";
    return line;
}

CsvWriter::CsvWriter(int fd, std::string name, std::optional<WallTime> start, const StopRequest* stop)
    : fd_(fd), name_(std::move(name)), start_(start), stop_(stop) {
    // append() adds text before it tests the threshold; the spare 256 bytes let a line overrun it
    // without a reallocation.
    buffer_.reserve(flushThreshold + 256);
}

// Where the next write lands in a regular file (its end when the file is
// open for appending, as `>>` does), or -1 where nothing can be cut back: a
// pipe, a terminal, a device.
long long CsvWriter::writeOffset() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND)) return static_cast<long long>(st.st_size);
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<long long>(at);
}

CsvWriter::~CsvWriter() {
    // An exception leaving a destructor would end the program.
    try {
        flush();
    } catch (const EWriteFailure&) {
    }
}

void CsvWriter::append(std::string_view text) {
    buffer_.append(text);
    // The text is already buffered if this throws, so the caller must not write the same sample
    // again after a failure on a regular file.
    if (buffer_.size() >= flushThreshold) flush();
}

void CsvWriter::writeHeader() {
    append(start_ ? csvUtcHeader : csvHeader);
}

void CsvWriter::write(const Sample& sample) {
    if (!start_) return append(CsvLine(sample));
    // The clock's own duration may be coarser than a nanosecond, so the conversion has to be
    // explicit.
    append(CsvLine(sample, UtcText(*start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                 sample.time),
                                   6)));
}

void CsvWriter::writeRow(std::string_view row) { append(row); }

void CsvWriter::flush() {
    if (buffer_.empty()) return;
    // Taken before writing, because the write moves the file position.
    const long long start = writeOffset();
    const LinesWritten written = WriteLines(fd_, buffer_, stop_);
    if (written.error != 0) {
        const std::size_t done = written.bytes;
        if (start >= 0) {
            // Keep the whole lines that reached the file, drop the rest; the
            // lines cut back stay to be written again.
            const std::size_t whole = done == 0 ? std::string::npos : buffer_.rfind('\n', done - 1);
            // With two lines of 10 bytes and 14 bytes written, the last newline found is at index
            // 9, so 10 bytes are kept and the second line stays buffered.
            const std::size_t kept = whole == std::string::npos ? 0 : whole + 1;
            if (kept < done) {
                const auto end = static_cast<off_t>(start + static_cast<long long>(kept));
                // Truncating does not move the file position; without the seek, the next write
                // would leave a gap of zeros.
                if (ftruncate(fd_, end) == 0) lseek(fd_, end, SEEK_SET);
            }
            buffer_.erase(0, kept);
        } else {
            // A pipe or a device cannot take back what it was given: never
            // send it a second time.
            buffer_.erase(0, done);
        }
        fail(written.error);
    }
    // Lines left at a stop are counted here, then dropped with the buffer.
    leftLines_ += written.left;
    buffer_.clear();
}

void CsvWriter::sync() {
    flush();
    // EINVAL is what a pipe or terminal answers, having nothing to synchronise.
    if (fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
}

void CsvWriter::fail(int error) {
    throw EWriteFailure("Écriture impossible dans " + name_ + " : " + std::strerror(error));
}

}  // namespace vantrel
