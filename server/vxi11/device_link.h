// One VXI-11 link: a client's session of the instrument, as a raw socket
// connection has one. What device_write brings is cut into lines and
// executed in order by the link's own thread, so a long READ? holds only
// this link, and a device_clear or device_abort can reach it meanwhile;
// lines of status and identity queries written while the link is idle
// (*IDN?, *STB?...: nothing to wait for) run on the caller's thread instead,
// sparing the two wake-ups of the link's thread.
// The answers wait for device_read, bounded as a socket client's are.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "scpi/answer_sink.h"
#include "scpi/line_assembler.h"
#include "scpi/session.h"

namespace vantrel::server::vxi11 {

// The error codes of the VXI-11 core channel this server answers with.
namespace error {
inline constexpr int none = 0;
inline constexpr int syntax = 1;
inline constexpr int deviceNotAccessible = 3;
inline constexpr int invalidLink = 4;
inline constexpr int parameter = 5;
inline constexpr int channelNotEstablished = 6;
inline constexpr int notSupported = 8;
inline constexpr int outOfResources = 9;
inline constexpr int lockedByAnother = 11;
inline constexpr int noLockHeld = 12;
inline constexpr int ioTimeout = 15;
inline constexpr int ioError = 17;
inline constexpr int invalidAddress = 21;
inline constexpr int abort = 23;
inline constexpr int channelAlreadyEstablished = 29;
}  // namespace error

// device_read's reasons, and the flags of the calls.
namespace reason {
inline constexpr int requestCount = 1;
inline constexpr int termChar = 2;
inline constexpr int end = 4;
}  // namespace reason
namespace flag {
inline constexpr long waitLock = 1;
inline constexpr long end = 8;
inline constexpr long termCharSet = 0x80;
}  // namespace flag

struct LinkLimits {
    std::size_t lineLimit = scpi::LineAssembler::defaultLimit;
    // Lines written and not yet executed, in bytes, before device_write waits.
    std::size_t heldInput = 256 * 1024;
    // Answers not yet read before the line running waits for device_read.
    std::size_t heldOutput = std::size_t{1} << 20;
};

struct ReadResult {
    int error = error::none;
    int reason = 0;
    std::string data;
};

class DeviceLink : private scpi::AnswerSink {
public:
    DeviceLink(long id, scpi::CardOutputs& outputs, scpi::Identity identity, LinkLimits limits);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    long id() const { return id_; }
    // Takes the bytes as the next piece of the program message; end: the
    // message ends with them. Waits at most timeout for room.
    int write(std::string_view bytes, bool end, std::chrono::milliseconds timeout);
    // Up to size bytes of the answers: to the end of an answer, to termChar
    // when given, or size; waits at most timeout for them, and not once
    // clientGone says the client has left (asked every 200 ms).
    ReadResult read(std::size_t size, std::chrono::milliseconds timeout, std::optional<char> termChar,
                    const std::function<bool()>& clientGone = nullptr);
    // Returns once the lines written before are executed, or after most.
    void settle(std::chrono::milliseconds most);
    // The status byte once the lines written before are executed (or as
    // the last line left it when they take long), with MAV (0x10) while
    // answers wait to be read.
    std::uint8_t statusByte();
    // Device clear: the line running stops, what was written and not yet
    // executed and what was not yet read go; the session's settings and
    // status stay, as for "&DCL" on the raw socket.
    void clear();
    // A device_read waiting on this link returns at once, with error 23.
    void abortRead();
    // Called on the thread that ran the line when it raises RQS in the status
    // byte; nothing to stop them.
    void enableServiceRequests(std::function<void()> request);
    // The link is ending: its line stops and a read waiting returns (any
    // thread, without waiting).
    void requestStop();
    // Nothing going: no line to execute or running, no answer to read, no
    // acquisition or waveform, no service request awaited (any thread).
    bool idle();
    // The link ends: its line stops, its thread ends.
    void stop();

private:
    void work();
    // Executes the line, lock held on entry and on return (busy_ meanwhile).
    void run(std::unique_lock<std::mutex>& lock, const std::optional<std::string>& line);
    // Runs the lines just written on the calling thread when none was
    // queued before them (queuedBefore), none runs, and each answers at
    // once (Session::answersAtOnce); false, leaving them queued, otherwise.
    bool runHere(std::unique_lock<std::mutex>& lock, std::size_t queuedBefore);
    void push(std::string line);
    bool discarding() const { return cleared_ || stopping_; }

    // scpi::AnswerSink, on the link's thread.
    void write(std::string_view bytes) override;
    void lineAnswered() override;
    bool abandoned() override;
    bool ended() override;
    bool answersWaiting() override;

    const long id_;
    const LinkLimits limits_;
    scpi::Session session_;
    // Held by the link's thread while a line runs: a serial poll between
    // lines asks the session itself, one during a long line takes the
    // status as the last line left it.
    std::timed_mutex sessionMutex_;

    std::mutex mutex_;
    std::condition_variable changed_;
    scpi::LineAssembler assembler_;
    // Lines to execute; nullopt for a line beyond the limit (-363).
    std::deque<std::optional<std::string>> lines_;
    std::size_t linesBytes_ = 0;
    std::string output_;
    std::deque<std::size_t> answerEnds_;  // in output_, just past each answer's LF
    scpi::StatusSummary lastSummary_;  // as the last line left it
    std::function<void()> serviceRequest_;
    bool busy_ = false;
    bool cleared_ = false;  // the line running is dropped
    bool readAborted_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vantrel::server::vxi11
