// Outputs owned by the program that drives them, as a data-acquisition
// driver reserves a channel to the task that uses it.
//
// A program that runs a waveform reserves its outputs in the card, for as
// long as it drives them (OutputReservation): in the shared simulated
// card's file, or by a byte-range lock of the real card's lock file. The
// kernel drops the lock with the process, whatever its ending (SIGKILL
// included), so a reservation never outlives its program.
//
// Another program's send to a reserved output is refused (EOutputReserved,
// naming the holder); the holder's own sends go on. A reset always wins,
// since it is the outputs' safe state: it is never refused, and the holder
// of an output another program reset is told at its next send
// (EOutputsReset, naming who reset it), and stops.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "card/failures.h"
#include "card/port_backend.h"

namespace vantrel {

// "vantrel-acq (pid 1234)".
std::string ProgramText(const PortBackend::Program& program);
// This process as a reservation names it.
PortBackend::Program ThisProgram();

class EOutputReserved : public PanelFailure {
public:
    EOutputReserved(int output, PortBackend::Program holder);
    int output() const { return output_; }
    const PortBackend::Program& holder() const { return holder_; }

private:
    int output_;
    PortBackend::Program holder_;
};

class EOutputsReset : public PanelFailure {
public:
    EOutputsReset(int output, const std::optional<PortBackend::Program>& by);
};

// Reserves outputs (1: SA1, 2: SA2) on the current card for its lifetime.
// Throws EOutputReserved when another program has one of them (then none
// is reserved), or a card failure.
class OutputReservation {
public:
    explicit OutputReservation(std::vector<int> outputs);
    ~OutputReservation();
    OutputReservation(const OutputReservation&) = delete;
    OutputReservation& operator=(const OutputReservation&) = delete;

private:
    std::vector<int> outputs_;
};

// For the converter, with the card held: refuses a send to an output that
// another program reserved, and tells the holder of an output that another
// program reset.
void CheckSend(PortBackend& card, int output);
// For the converter, with the card held, after a reset of this process.
void NoteOwnReset(PortBackend& card);

}  // namespace vantrel
