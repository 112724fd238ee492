// The trap's check of itself, run before every program: a small child,
// this same executable, takes ports and makes accesses through <sys/io.h>
// under the trap, on a card of its own, and checks every answer.
#pragma once

namespace vantrel::trap {

// What the child runs (under the trap); its exit status is the verdict.
int SelfTestChild();

// 0 when the trap works, 77 where ptrace or seccomp is refused, else 1;
// says what failed on standard error.
int RunSelfTest(const char* trapPath);

}  // namespace vantrel::trap
