#include "acquisition/line_output.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantrel {
namespace {

// A wait is cut into slices so that a stop asked by another thread is seen.
constexpr int waitSliceMs = 100;

bool Writable(int fd, int timeoutMs) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

// The end of the next piece from `from`: as many whole lines as PIPE_BUF
// holds, or the one line that is longer.
std::size_t PieceEnd(std::string_view text, std::size_t from) {
    const std::size_t limit = std::min(text.size(), from + PIPE_BUF);
    if (limit == text.size()) return limit;
    const std::size_t newline = text.rfind('\n', limit - 1);
    if (newline != std::string_view::npos && newline >= from) return newline + 1;
    const std::size_t next = text.find('\n', limit);
    return next == std::string_view::npos ? text.size() : next + 1;
}

std::size_t LinesIn(std::string_view text) {
    if (text.empty()) return 0;
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
           (text.back() == '\n' ? 0 : 1);
}

}  // namespace

LinesWritten WriteLines(int fd, std::string_view text, const StopRequest* stop) {
    LinesWritten result;
    std::size_t& done = result.bytes;
    while (done < text.size()) {
        const bool lineStart = done == 0 || text[done - 1] == '\n';
        if (stop && stop->requested() && lineStart && !Writable(fd, 0)) {
            result.left = LinesIn(text.substr(done));
            return result;
        }
        // A piece cut by a terminal or a socket is finished as it was cut.
        const std::size_t end = lineStart ? PieceEnd(text, done) : text.find('\n', done);
        const std::size_t size = (end == std::string_view::npos ? text.size() : end + !lineStart) - done;
        const ssize_t n = ::write(fd, text.data() + done, size);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Writable(fd, waitSliceMs);
        } else {
            result.error = n < 0 ? errno : ENOSPC;
            return result;
        }
    }
    return result;
}

int PrintOnStandardOutput(const char* program, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0 ||
        std::ferror(stdout)) {
        std::fprintf(stderr, "%s : Écriture impossible dans la sortie standard : %s\n", program,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace vantrel
