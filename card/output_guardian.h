// The guardian of the outputs: a small process that resets the card's
// outputs when the program that promised to reset them at its end dies
// without doing so (SIGKILL, a crash, SIGQUIT, the OOM killer).
//
// I/O port permissions pass through fork(), so the guardian is forked right
// after the ports are opened. It holds no capability (they are dropped with
// the opening), nothing of the program's open but one socket (and standard
// error, for its report), no thread and no X connection; it leaves the
// terminal's session, so a Ctrl-C meant for the program does not reach it,
// nor the SIGTERM a service manager sends to the whole group, and shows in
// ps as "vantrel-gardien". It waits on the socket. It is armed just before
// the program's first output write (the start code sets the converter's
// output hook, card/output_hook.h, to ArmOutputGuardian()):
// until then the program has set nothing, and its end, whatever it is,
// leaves the outputs as other programs set them. Armed: when the program
// says its normal end is done, it ends at once; when the socket closes
// without that (the program died), it resets the outputs under the card
// lock, says so on standard error, and ends. So each ending makes at most
// one reset, and the guardian never outlives the program by more than that
// reset.
//
// Use, in any program that resets the outputs at its end (Qt or not):
//
//   HardwarePorts hardware;
//   ... hardware.acquire() (ports, then every capability dropped) ...
//   // Before any thread, toolkit, socket or file of the program's own:
//   std::unique_ptr<OutputGuardian> guardian =
//       StartCardGuardian(choice, hardware, "vantrel-scpi", argv);  // launch/card_guardian.h
//   // (nullptr: no guardian; throws when the shared simulated card is refused)
//   ... if (guardian) watch guardian->descriptor() in the event loop (readable: call
//       guardian->gone(); when true, report guardian->goneText()) ...
//   ... the program's own reset at its end, then:
//   if (guardian) guardian->normalEndDone();
//
// A program whose final reset failed leaves the reset to the guardian (it
// does not call normalEndDone), which tries once more.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>

#include "card/failures.h"

namespace vantrel {

// The guardian could not be started (no socket, no fork).
class EGuardianFailure : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

class OutputGuardian {
public:
    // What the guardian does after an abnormal end: runs in the guardian,
    // may throw (the failure is written on standard error).
    using Reset = std::function<void()>;

    // Forks the guardian. program: the program's name, for the guardian's
    // messages; argv: the program's arguments, rewritten in the guardian
    // so that ps shows what it is (may be nullptr). Throws EGuardianFailure.
    OutputGuardian(const std::string& program, Reset reset, char** argv = nullptr);
    // Without normalEndDone(), the guardian then resets the outputs.
    ~OutputGuardian();
    OutputGuardian(const OutputGuardian&) = delete;
    OutputGuardian& operator=(const OutputGuardian&) = delete;

    // The program has made its final reset: the guardian ends without one.
    // Waits (a bounded time) for it to end. Further calls do nothing.
    void normalEndDone();
    bool normalEndTold() const { return done_; }
    // The program is about to write an output: from now on an abnormal end
    // is followed by a reset. Further calls do nothing.
    void arm();

    // Readable when the guardian has ended (for an event loop to watch).
    int descriptor() const { return socket_; }
    // Whether the guardian has ended (then reaped); does not wait.
    bool gone();
    // How it ended, in French, for the program's report, once gone().
    std::string goneText() const;
    pid_t pid() const { return pid_; }

private:
    void reap(bool wait);

    pid_t pid_ = -1;
    int socket_ = -1;
    bool done_ = false;
    std::atomic<bool> armed_{false};
    bool gone_ = false;
    int status_ = 0;
};

// Arms the program's guardian, when it has one (see OutputGuardian::arm).
void ArmOutputGuardian();

}  // namespace vantrel
