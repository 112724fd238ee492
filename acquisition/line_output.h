// Lines of text written out to a descriptor that may be slow to take them:
// a pipe to a reader that sleeps, a non-blocking descriptor, a terminal.
#pragma once

#include <cstddef>
#include <string_view>

#include "acquisition/stop_request.h"

namespace vantrel {

struct LinesWritten {
    std::size_t bytes = 0;  // written from the start of the text
    int error = 0;          // the errno that ended the writing, or 0
    std::size_t left = 0;   // lines left unwritten because a stop was asked
};

// Writes text (whole lines) to fd, in pieces of whole lines no longer than
// PIPE_BUF, which a pipe takes whole or not at all: a pipe never holds part
// of a line, even when a signal interrupts a blocked write. An interrupted
// write is resumed; a descriptor that would block (O_NONBLOCK) is waited for.
// Once stop is requested, the reader is no longer waited for: the lines the
// descriptor cannot take at once are left, and counted.
LinesWritten WriteLines(int fd, std::string_view text, const StopRequest* stop);

// Writes a program's help or version on standard output; when it cannot be
// written (a full disk, a closed pipe), says so on standard error. Returns
// the program's exit status: 0, or 1.
int PrintOnStandardOutput(const char* program, std::string_view text);

}  // namespace vantrel
