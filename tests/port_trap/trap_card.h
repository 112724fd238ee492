// The card behind the trap: the project's register-level simulated card, or
// an empty bus. A conversion stays busy for three status reads, so that the
// program's wait is always exercised, however slow each trapped access is;
// a program held up for a millisecond since the start (a loaded machine)
// finds it over, as on the card, rather than meet its own deadline on a
// conversion that would long have ended. An access the card's table does not
// hold, or a port outside it, reads all ones and is noted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

#include "card/simulated_card.h"

namespace vantrel::trap {

// The trap's log: one line per event, each after the thread id, flushed at
// once so that a check may follow it while the program runs.
class TrapLog {
public:
    explicit TrapLog(std::FILE* out = nullptr) : out_(out) {}
    void line(pid_t tid, const std::string& text);

private:
    std::FILE* out_;
};

class TrapCard {
public:
    TrapCard(bool present, TrapLog& log);

    // One access of width bytes (1, 2 or 4) by thread tid; returns the value
    // read (0 for a write).
    std::uint32_t access(pid_t tid, bool write, std::uint32_t port, unsigned width, std::uint32_t value);

private:
    bool present_;
    TrapLog& log_;
    SimulatedCard card_;
};

}  // namespace vantrel::trap
