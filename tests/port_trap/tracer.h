// Runs a program under the trap: a seccomp filter hands its ioperm() and
// iopl() calls to this tracer, which answers them as the kernel would
// without ever running them; each IN or OUT then faults in the program, and
// the tracer makes the access on the trap's card when the thread's modelled
// permission covers every byte of it, else lets the fault through.
#pragma once

#include "io_bitmap.h"
#include "trap_card.h"

namespace vantrel::trap {

struct TrapOptions {
    KernelMode mode = KernelMode::normal;
    bool card = true;  // false: an empty bus
};

// Status the trap exits with: the program's (128 + the signal that ended
// it), or 77 where ptrace or seccomp is refused (the program never runs).
int RunTraced(char* const argv[], const TrapOptions& options, TrapLog& log);

}  // namespace vantrel::trap
