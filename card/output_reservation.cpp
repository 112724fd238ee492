/*
 * Shares the card's per-process reservations among several holders in this process, and detects
 * resets made by others. Each output has a holder count and the reset count last seen, both under
 * ownMutex. OutputReservation changes the holder count, CheckSend() compares the reset count
 * before a send, and NoteOwnReset() brings it up to date. The card is taken before ownMutex
 * throughout, and keeping that order avoids a deadlock.
 */
#include "card/output_reservation.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "card/card_lock.h"
#include "card/ports.h"

namespace vantrel {
namespace {

std::string OutputName(int output) { return output == 1 ? "SA1" : "SA2"; }

// The outputs this process reserved: how many holders each (sessions of a
// server may take turns), and the card's reset count when it was last seen.
struct Own {
    int holders = 0;
    std::uint64_t seenResets = 0;
};
std::mutex ownMutex;
std::array<Own, 2> own{};

Own& OwnOf(int output) { return own[output == 1 ? 0 : 1]; }

}  // namespace

std::string ProgramText(const PortBackend::Program& program) {
    return (program.name.empty() ? std::string("un programme") : program.name) + " (pid " +
           std::to_string(program.pid) + ")";
}

PortBackend::Program ThisProgram() { return {program_invocation_short_name, static_cast<long>(::getpid())}; }

EOutputReserved::EOutputReserved(int output, PortBackend::Program holder)
    : PanelFailure(OutputName(output) + " est réservée par " + ProgramText(holder)),
      output_(output),
      holder_(std::move(holder)) {}

EOutputsReset::EOutputsReset(int output, const std::optional<PortBackend::Program>& by)
    : PanelFailure(OutputName(output) + " a été remise à zéro par " +
                   (by ? ProgramText(*by) : std::string("un autre programme"))) {}

OutputReservation::OutputReservation(std::vector<int> outputs) {
    PortBackend& card = CurrentPortBackend();
    const CardLockHold hold;
    const std::lock_guard lock(ownMutex);
    for (const int output : outputs) {
        if (std::optional<PortBackend::Program> other = card.reserveOutput(output)) {
            // Undoes only what this constructor took: an output that another holder in this
            // process still uses stays reserved. The destructor does not run after a throw here.
            for (const int taken : outputs_) {
                if (--OwnOf(taken).holders == 0) card.releaseOutput(taken);
            }
            outputs_.clear();
            throw EOutputReserved(output, *other);
        }
        Own& mine = OwnOf(output);
        // Only the first holder records the count. A later one leaves it alone, so a reset not yet
        // reported is still noticed at the next send.
        if (mine.holders++ == 0) mine.seenResets = card.resetGeneration();
        outputs_.push_back(output);
    }
}

OutputReservation::~OutputReservation() {
    if (outputs_.empty()) return;
    PortBackend& card = CurrentPortBackend();
    try {
        const CardLockHold hold;
        const std::lock_guard lock(ownMutex);
        for (const int output : outputs_) {
            if (--OwnOf(output).holders == 0) card.releaseOutput(output);
        }
    } catch (...) {
        // The card stayed taken: the reservation goes with the process.
        const std::lock_guard lock(ownMutex);
        for (const int output : outputs_) --OwnOf(output).holders;
    }
}

void CheckSend(PortBackend& card, int output) {
    if (std::optional<PortBackend::Program> other = card.outputHolder(output)) {
        throw EOutputReserved(output, *other);
    }
    const std::lock_guard lock(ownMutex);
    Own& mine = OwnOf(output);
    // With no holder in this process there is nobody to tell, and a free output may be sent to
    // without a reservation.
    if (mine.holders == 0) return;
    const std::uint64_t resets = card.resetGeneration();
    if (resets == mine.seenResets) return;
    // With 4 seen and 5 on the card, this send throws and stores 5, so the next passes. The record
    // is per output, so one report serves all holders in the process.
    mine.seenResets = resets;  // told once
    throw EOutputsReset(output, card.lastResetter());
}

void NoteOwnReset(PortBackend& card) {
    card.noteReset();
    const std::lock_guard lock(ownMutex);
    for (Own& mine : own) {
        // Without this, the next CheckSend() would report the process's own reset as another's.
        // Both outputs are updated because the card keeps a single count.
        if (mine.holders > 0) mine.seenResets = card.resetGeneration();
    }
}

}  // namespace vantrel
