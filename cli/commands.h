// What each command of vantrel-acq does once the card is chosen. Each
// returns the program's exit status: 0, or 1 when the card or the writing
// failed (the French message is on err).
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/realtime.h"
#include "acquisition/stop_request.h"
#include "acquisition/tick_clock.h"
#include "card/calibration.h"
#include "card/simulated_card.h"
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
    // The simulated card in use, for the card command; nullptr on the real card.
    SimulatedCard* simulatedCard = nullptr;
    // Where the answers of calibrate are read.
    std::FILE* in = stdin;
    // The card's calibration (none: nominal volts), where it is kept, and
    // the identity of the card it must name.
    std::shared_ptr<const Calibration> calibration;
    std::string calibrationPath;
    std::string cardIdentity;
    bool calibrationByAdministrator = false;
};

// The card's calibration and where it is kept, into terminal: a file
// refused is said on err and the volts stay nominal.
void FindCardCalibration(Terminal& terminal, bool simulated);

// "Volts : étalonnage du 2026-12-31, échéance 2027-12-31." for the card's
// calibration today, naming the inputs' ranges (or the output) it does not
// cover: "Volts : sans étalonnage pour EA3 ±10 V."
std::string VoltsStandingLine(const Terminal& terminal, const std::vector<InputChoice>& inputs, int output = 0);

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
// card: the simulated card's identity and errors, one line per input range
// and per output, after drawing them from the request's seed or removing
// them.
int RunCard(const Request& request, const Terminal& terminal);
std::string CardErrorsText(const SimulatedCard& card);
// calibrate: the guided calibration of the request's targets, stored for
// the card when every point was accepted.
int RunCalibrate(const Request& request, const Terminal& terminal);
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
