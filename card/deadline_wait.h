// A blocking system call cut short at a deadline: a timer of the calling
// thread's own sends it a signal (with a handler that does nothing, and no
// restart) once the deadline has passed, and again every few milliseconds
// after, so the call returns with EINTR. The signal is drained before the
// call returns: it never reaches another call of the thread.
#pragma once

#include <chrono>
#include <functional>

namespace vantrel {

// Runs `call` (a blocking call: 0 on success, -1 with errno set otherwise)
// until it succeeds (true), fails otherwise than with EINTR (false, errno
// set), or the deadline passes (false, errno EWOULDBLOCK).
bool CallBefore(std::chrono::steady_clock::time_point deadline, const std::function<int()>& call);

}  // namespace vantrel
