#include "server/line_runner.h"

namespace vantrel::server {

namespace {

// How long the thread sleeps on the client before it looks at its limits.
constexpr std::chrono::milliseconds slice{200};
// Answers held before they are sent without waiting for the line's end.
constexpr std::size_t sendAtOnce = 64 * 1024;

bool IsDeviceClear(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line == "&DCL";
}

}  // namespace

std::size_t DeviceClearEnd(std::string_view text) {
    std::size_t end = std::string_view::npos;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) break;
        if (IsDeviceClear(text.substr(start, lf - start))) end = lf + 1;
        start = lf + 1;
    }
    return end;
}

LineRunner::LineRunner(ClientStream& stream, scpi::CardOutputs& outputs, scpi::Identity identity,
                       ConnectionLimits limits)
    : stream_(stream),
      session_(outputs, std::move(identity)),
      limits_(limits),
      lines_(limits.lineLimit),
      lastHeard_(stream.now().time_since_epoch().count()),
      idleSince_(stream.now().time_since_epoch().count()) {}

bool LineRunner::stopping() const {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

bool LineRunner::stop(const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return false;
        stopping_ = true;
        if (reason_.empty()) reason_ = reason;
    }
    session_.interrupt();
    return true;
}

std::string LineRunner::reason() const {
    const std::lock_guard lock(mutex_);
    return reason_;
}

std::chrono::steady_clock::time_point LineRunner::lastHeard() const {
    return Clock::time_point(Clock::duration(lastHeard_.load()));
}

std::optional<std::chrono::steady_clock::duration> LineRunner::silentFor() const {
    if (!waiting_ || session_.runningInBackground()) return std::nullopt;
    return stream_.now() - Clock::time_point(Clock::duration(idleSince_.load()));
}

void LineRunner::run() {
    while (!gone_ && !stopping()) {
        if (!held_.empty()) {
            executeHeld();
        } else if (unsent() > 0) {
            // Answers wait for the client to read them; its lines go on being
            // executed meanwhile, up to what may be held for it.
            pump();
        } else if (inputEnded_) {
            break;  // the client has said all and everything is answered: closed
        } else {
            takeInput(true);
        }
    }
    stream_.shutdown();
    // Nothing of this client goes on running once it is gone.
    session_.abortAcquisition();
}

void LineRunner::takeInput(bool wait) {
    if (inputEnded_) return;
    if (wait) {
        idleSince_ = stream_.now().time_since_epoch().count();
        waiting_ = true;
    }
    const std::size_t before = held_.size();
    const ClientStream::Received received = stream_.receive(held_, wait);
    waiting_ = false;
    switch (received) {
    case ClientStream::Received::timedOut:
        drop("silencieuse depuis " + std::to_string(limits_.idleLimit.count() / 1000) + " s");
        return;
    case ClientStream::Received::gone: gone_ = true; return;
    case ClientStream::Received::nothing: return;
    case ClientStream::Received::ended:
        // The client has said all: its lines are answered, then it is closed.
        inputEnded_ = true;
        return;
    case ClientStream::Received::bytes: break;
    }
    if (held_.size() == before) return;
    lastHeard_ = stream_.now().time_since_epoch().count();
    if (const std::size_t end = DeviceClearEnd(held_); end != std::string::npos) clearDevice(end);
}

void LineRunner::clearDevice(std::size_t end) {
    held_.erase(0, end);
    output_.clear();
    outputSent_ = 0;
    if (busy_) {
        cleared_ = true;  // the line running stops; the lines after it are skipped
    } else {
        lines_ = scpi::LineAssembler(limits_.lineLimit);
    }
}

void LineRunner::executeHeld() {
    const std::string chunk = std::move(held_);
    held_.clear();
    busy_ = true;
    lines_.feed(chunk, [this](std::string_view line) { execute(line); },
                [this] {
                    if (!cleared_) session_.inputOverrun();
                });
    busy_ = false;
    if (cleared_) {
        lines_ = scpi::LineAssembler(limits_.lineLimit);
        cleared_ = false;
    }
}

void LineRunner::execute(std::string_view line) {
    if (over()) return;
    if (IsDeviceClear(line)) {
        output_.clear();
        outputSent_ = 0;
        return;
    }
    session_.execute(line, *this);
}

void LineRunner::write(std::string_view bytes) {
    if (over()) throw scpi::AnswersAbandoned();
    if (unsent() == 0) {
        output_.clear();
        outputSent_ = 0;
        lastTaken_ = stream_.now();
    } else if (outputSent_ > output_.size() / 2) {
        output_.erase(0, outputSent_);
        outputSent_ = 0;
    }
    output_.append(bytes);
    // A line's answers usually leave whole, in one call, once it is done;
    // a large one leaves as it is made.
    if (unsent() >= sendAtOnce) flush();
    while (!gone_ && unsent() > limits_.heldOutput) pump();
    if (over()) throw scpi::AnswersAbandoned();
}

void LineRunner::lineAnswered() {
    if (unsent() > 0) flush();
}

bool LineRunner::ended() { return over(); }

bool LineRunner::abandoned() {
    if (over()) return true;
    const ClientStream::Ready ready = stream_.poll(room(), false, true, std::chrono::milliseconds(0));
    if (ready.gone) {
        gone_ = true;
        return true;
    }
    if (ready.input) takeInput();
    if (unsent() > 0) flush();
    return gone_ || cleared_;
}

void LineRunner::pump() {
    const ClientStream::Ready ready = stream_.poll(room(), true, false, slice);
    if (ready.gone) {
        gone_ = true;
        return;
    }
    if (ready.output) flush();
    if (ready.input) takeInput();
    if (unsent() > 0 && stream_.now() - lastTaken_ > limits_.stallLimit) drop("ne lit pas ses réponses");
}

void LineRunner::flush() {
    if (unsent() == 0) return;
    const std::size_t taken =
        stream_.send(std::string_view(output_).substr(outputSent_), gone_);
    if (taken > 0) {
        outputSent_ += taken;
        lastTaken_ = stream_.now();
    }
    if (unsent() == 0) {
        output_.clear();
        outputSent_ = 0;
    }
}

void LineRunner::drop(const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        if (reason_.empty()) reason_ = reason;
    }
    gone_ = true;
}

}  // namespace vantrel::server
