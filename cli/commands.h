// What each command of vantrel-acq does once the card is chosen. Each
// returns the program's exit status: 0, or 1 when the card or the writing
// failed (the French message is on err).
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "acquisition/realtime.h"
#include "acquisition/stop_request.h"
#include "acquisition/tick_clock.h"
#include "cli/arguments.h"

namespace vantrel::cli {

// The program's name in its messages.
inline constexpr const char* programName = "vantrel-acq";

struct Terminal {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool statusLine = false;  // log keeps a status line up to date on err
    // What the self-test says after a refused port access (see
    // RefusedAccessAdvice).
    std::string refusedAdvice;
    // The time of day, for the start of a log.
    std::function<std::chrono::system_clock::time_point()> wallClock = [] {
        return std::chrono::system_clock::now();
    };
};

// send: the code and the output's volts, "SA1  code=0x800 (2048)  X=0 V".
int RunSend(const Request& request, const Terminal& terminal);
// reset: both outputs to 0 V.
int RunReset(const Terminal& terminal);
// read: one line per reading, "EA2  N=3072  X=5 V", or CSV.
int RunRead(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal);
// log: CSV to the file or to out; a summary line on err at the end, with
// the start in ISO 8601 UTC.
int RunLog(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal);
// capture: one window around the trigger as CSV (t = 0 at the trigger) to
// the file or to out; a line on err says where the trigger came.
int RunCapture(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal);
// wave: waveforms on the outputs until the plan's end or a stop; a summary
// line on err (updates, late and skipped, the worst lateness).
int RunWave(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal);
// autotest: the loopback self-test.
int RunAutotest(const Terminal& terminal);

int RunCommand(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal);

// "vantrel-acq : message" on err.
void ReportFailure(std::FILE* err, const char* message);

// With --realtime (read, log, capture, wave), the calling thread samples in real time while it lives;
// its lines ("vantrel-acq : temps réel ...") on err.
class RealtimeRun {
public:
    RealtimeRun(const Request& request, std::FILE* err);

private:
    std::optional<RealtimeSampling> sampling_;
};

// What a stop left unwritten, said on err (nothing when left is 0).
void ReportLeftLines(std::FILE* err, std::size_t left);

}  // namespace vantrel::cli
