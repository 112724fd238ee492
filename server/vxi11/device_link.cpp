/*
 * Cuts one client's writes into lines, executes them on a session and keeps the answers until they
 * are read. A write queues its lines, the link's thread or the writer itself passes them to run(),
 * the session answers through the AnswerSink methods into output_, and read() takes the bytes out.
 * mutex_ guards the queue, the answers and the flags, and changed_ wakes those waiting on them.
 * sessionMutex_ is held while a line runs; it is taken with mutex_ released, as run() locks mutex_
 * inside it.
 */
#include "server/vxi11/device_link.h"

#include <algorithm>

namespace vantrel::server::vxi11 {

namespace {
constexpr std::uint8_t requestService = scpi::stb::requestService;
// How often a waiting read asks whether its client is still there.
constexpr std::chrono::milliseconds clientSlice{200};
// A serial poll waits this long for the lines written before it, and for
// the line running; past it, the status is as the last line left it.
constexpr std::chrono::milliseconds serialPollWait{100};
}

DeviceLink::DeviceLink(long id, scpi::CardOutputs& outputs, scpi::Identity identity, LinkLimits limits)
    : id_(id), limits_(limits), session_(outputs, std::move(identity)), assembler_(limits.lineLimit) {
    // Started in the body, once every member is built: the thread uses the mutex, the queue and
    // the session.
    worker_ = std::thread([this] { work(); });
}

DeviceLink::~DeviceLink() { stop(); }

void DeviceLink::requestStop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

bool DeviceLink::idle() {
    {
        const std::lock_guard lock(mutex_);
        if (busy_ || !lines_.empty() || !output_.empty() || serviceRequest_) return false;
    }
    return !session_.runningInBackground();
}

void DeviceLink::stop() {
    requestStop();
    // A second call finds nothing to join, so the destructor may follow an explicit stop(). Not
    // for the link's own thread, which cannot join itself.
    if (worker_.joinable()) worker_.join();
}

void DeviceLink::push(std::string line) {
    // The extra byte stands for the LF, so empty lines count too: "*IDN?" adds 6. Taking the line
    // off the queue subtracts the same.
    linesBytes_ += line.size() + 1;
    lines_.emplace_back(std::move(line));
}

int DeviceLink::write(std::string_view bytes, bool end, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Room is asked for whatever the size of the bytes: one write may carry linesBytes_ past
    // heldInput, and the next one then waits.
    if (!changed_.wait_for(lock, timeout, [&] { return stopping_ || linesBytes_ < limits_.heldInput; }))
        return error::ioTimeout;
    if (stopping_) return error::ioError;
    const std::size_t queuedBefore = lines_.size();
    assembler_.feed(bytes, [this](std::string_view line) { push(std::string(line)); },
                    [this] { lines_.emplace_back(std::nullopt); });
    // END closes the message even without its LF.
    if (end && assembler_.pending() > 0) assembler_.feed("\n", [this](std::string_view line) { push(std::string(line)); },
                                                         [this] { lines_.emplace_back(std::nullopt); });
    // Lines that answer at once, written while nothing is queued or
    // running, run here, on the caller's thread, without waking the link's
    // own: their answers are there for the device_read that follows.
    if (runHere(lock, queuedBefore)) return error::none;
    lock.unlock();
    changed_.notify_all();
    return error::none;
}

ReadResult DeviceLink::read(std::size_t size, std::chrono::milliseconds timeout, std::optional<char> termChar,
                            const std::function<bool()>& clientGone) {
    ReadResult result;
    if (size == 0) return result;
    std::unique_lock lock(mutex_);
    const auto ready = [&] {
        // A full output_ counts as ready even when size is larger: the line running may be waiting
        // for room, which this read makes.
        if (stopping_ || readAborted_ || !answerEnds_.empty() || output_.size() >= size ||
            output_.size() >= limits_.heldOutput)
            return true;
        return termChar && output_.find(*termChar) != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool got = ready();
    while (!got && std::chrono::steady_clock::now() < deadline) {
        got = changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + clientSlice), ready);
        if (!got && clientGone && clientGone()) {
            result.error = error::ioError;
            return result;
        }
    }
    if (readAborted_) {
        readAborted_ = false;
        result.error = error::abort;
        return result;
    }
    if (stopping_) {
        result.error = error::ioError;
        return result;
    }
    // The nearest of size, what is held, the first answer's end and termChar wins. With
    // "1.5\n2.5\n" held and answerEnds_ {4, 8}, a read of 10 takes 4 bytes and reports end.
    std::size_t n = std::min(size, output_.size());
    const std::size_t answerEnd = answerEnds_.empty() ? std::string::npos : answerEnds_.front();
    n = std::min(n, answerEnd);
    if (termChar)
        if (const std::size_t at = output_.find(*termChar); at != std::string::npos) n = std::min(n, at + 1);
    if (n > 0 && n == answerEnd) result.reason |= reason::end;
    if (n > 0 && termChar && output_[n - 1] == *termChar) result.reason |= reason::termChar;
    if (n == size) result.reason |= reason::requestCount;
    // A timeout does not discard what came: the partial answer goes out with the error, without
    // the end reason.
    if (!got) result.error = error::ioTimeout;
    result.data.assign(output_, 0, n);
    output_.erase(0, n);
    // Ends count from the start of output_, so they move with it: after 4 bytes {4, 8} becomes {0,
    // 4}, and the 0 is dropped.
    for (std::size_t& e : answerEnds_) e -= std::min(e, n);
    while (!answerEnds_.empty() && answerEnds_.front() == 0) answerEnds_.pop_front();
    lock.unlock();
    changed_.notify_all();  // a line waiting for room goes on
    return result;
}

void DeviceLink::settle(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, most, [this] { return stopping_ || (lines_.empty() && !busy_); });
}

std::uint8_t DeviceLink::statusByte() {
    // The lines written before are executed first, unless they take long.
    settle(serialPollWait);
    std::optional<scpi::StatusSummary> summary;
    // Waits at most 100 ms more. If a line still holds the session, lastSummary_ stands in; MAV is
    // taken from output_ either way.
    if (std::unique_lock session(sessionMutex_, serialPollWait); session.owns_lock())
        summary = session_.statusSummary();
    const std::lock_guard lock(mutex_);
    // RQS from the whole byte, MAV included.
    return summary.value_or(lastSummary_).byte(!output_.empty());
}

void DeviceLink::clear() {
    {
        const std::lock_guard lock(mutex_);
        lines_.clear();
        linesBytes_ = 0;
        assembler_ = scpi::LineAssembler(limits_.lineLimit);
        output_.clear();
        answerEnds_.clear();
        // Only when a line is running: run() resets the flag at the end of a line, so set while
        // idle it would drop the next one.
        if (busy_) cleared_ = true;
    }
    changed_.notify_all();
}

void DeviceLink::enableServiceRequests(std::function<void()> request) {
    const std::lock_guard lock(mutex_);
    serviceRequest_ = std::move(request);
}

void DeviceLink::abortRead() {
    {
        const std::lock_guard lock(mutex_);
        readAborted_ = true;
    }
    changed_.notify_all();
}

void DeviceLink::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        if (stopping_) break;
        std::optional<std::string> line = std::move(lines_.front());
        lines_.pop_front();
        if (line) linesBytes_ -= line->size() + 1;
        run(lock, line);
    }
    lock.unlock();
    // Nothing of this link goes on running once it is gone.
    const std::lock_guard session(sessionMutex_);
    session_.abortAcquisition();
}

bool DeviceLink::runHere(std::unique_lock<std::mutex>& lock, std::size_t queuedBefore) {
    if (busy_ || stopping_ || queuedBefore != 0 || lines_.empty()) return false;
    // All or none: one line that may take long, or one over the limit, leaves the whole batch to
    // the link's thread.
    for (const std::optional<std::string>& line : lines_)
        if (!line || !session_.answersAtOnce(*line)) return false;
    while (!lines_.empty()) {
        std::optional<std::string> line = std::move(lines_.front());
        lines_.pop_front();
        linesBytes_ -= line->size() + 1;
        run(lock, line);
    }
    return true;
}

void DeviceLink::run(std::unique_lock<std::mutex>& lock, const std::optional<std::string>& line) {
    // Set before mutex_ is released: the line has left lines_, and settle() and idle() must still
    // see it. The release is needed because execute() answers through write(), which locks mutex_
    // itself.
    busy_ = true;
    lock.unlock();
    {
        const std::lock_guard session(sessionMutex_);
        // As the byte stood before the line (answers read meanwhile take
        // MAV, and so RQS, down): a line that raises RQS again requests
        // service again.
        const scpi::StatusSummary previous = session_.statusSummary();
        lock.lock();
        const std::uint8_t before = previous.byte(!output_.empty());
        lock.unlock();
        if (line) session_.execute(*line, *this);
        else session_.inputOverrun();
        const scpi::StatusSummary summary = session_.statusSummary();
        lock.lock();
        const std::uint8_t status = summary.byte(!output_.empty());
        const bool raised = (status & requestService) && !(before & requestService);
        lastSummary_ = summary;
        if (raised && serviceRequest_) {
            // A copy, since enableServiceRequests() may replace the function while mutex_ is
            // released for the call.
            const std::function<void()> request = serviceRequest_;
            lock.unlock();
            request();
            lock.lock();
        }
    }
    busy_ = false;
    cleared_ = false;
    changed_.notify_all();
}

void DeviceLink::write(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    // The piece is appended whole once there is any room, so output_ may pass heldOutput by one
    // piece. clear() and requestStop() end the wait too, and the piece is then dropped.
    changed_.wait(lock, [this] { return discarding() || output_.size() < limits_.heldOutput; });
    if (discarding()) throw scpi::AnswersAbandoned();
    output_.append(bytes);
    lock.unlock();
    changed_.notify_all();
}

void DeviceLink::lineAnswered() {
    {
        const std::lock_guard lock(mutex_);
        // No end is noted without new bytes since the last one, which keeps the ends rising and
        // above 0.
        if (output_.empty() || (!answerEnds_.empty() && answerEnds_.back() == output_.size())) return;
        answerEnds_.push_back(output_.size());
    }
    changed_.notify_all();
}

bool DeviceLink::abandoned() {
    const std::lock_guard lock(mutex_);
    return discarding();
}

bool DeviceLink::answersWaiting() {
    const std::lock_guard lock(mutex_);
    return !output_.empty();
}

bool DeviceLink::ended() {
    const std::lock_guard lock(mutex_);
    return discarding();
}

}  // namespace vantrel::server::vxi11
