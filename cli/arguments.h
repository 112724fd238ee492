// The command line of vantrel-acq:
//
//   vantrel-acq [--simulation [--fault=no-card|refused]] [--trace] COMMAND ...
//     send SA1|SA2 VALUE
//     reset
//     read EAn [--range R] [--count N] [--interval T] [--coeff A,B] [--csv] [--realtime]
//     log EAn[,EAm...] [--range R] --interval T (--count N | --duration D)
//         [--output FILE] [--coeff A,B] [--utc] [--realtime]
//     capture EAn[,EAm...] --trigger EAk:rising|falling:LEVEL --count N --interval T
//         [--pretrigger P] [--hysteresis V] [--timeout D] [--range R] [--output FILE]
//         [--coeff A,B] [--utc] [--wide] [--realtime]
//     autotest
//     wave SA1|SA2|SA1,SA2 SHAPE ... (see wave_arguments.h)
//
// Reading it touches nothing: a wrong command line is refused before the
// card is reached.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/generation.h"
#include "acquisition/trigger.h"
#include "card/card_backend.h"
#include "launch/command_line_end.h"

namespace vantrel::cli {

enum class Command { send, reset, read, log, capture, autotest, wave };

struct Request {
    CardChoice card;
    Command command = Command::reset;
    // send
    int output = 1;
    std::uint16_t code = 0;
    // read and log: inputs, range, interval, count or duration, coefficients
    AcquisitionPlan plan;
    bool csv = false;              // read: CSV instead of the French lines
    std::optional<std::string> outputFile;  // log: where the CSV goes (else standard output)
    bool utcColumn = false;  // log: each sample's absolute time in a `utc` column
    bool wideCsv = false;    // log: one row per tick, one column per input
    GenerationPlan wave;     // wave
    bool realtime = false;   // read, log, capture, wave: the sampling in real time (acquisition/realtime.h)
    // capture: the trigger (single, its window of plan.count ticks); the
    // first capturedInputs of the plan's inputs are written, a triggering
    // input read only for the trigger comes last.
    TriggerSettings trigger;
    std::size_t capturedInputs = 0;
    std::optional<std::chrono::nanoseconds> timeout;  // capture: the longest wait for the trigger
};

struct ParsedCommandLine {
    using Outcome = launch::CommandLineOutcome;
    Outcome outcome = Outcome::run;
    Request request;
    std::string error;  // French, one line, naming the argument
};

// argv[0] is the program's name.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// The text of --help.
extern const char* const usageText;

}  // namespace vantrel::cli
