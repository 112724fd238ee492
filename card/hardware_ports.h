// The real card, through the processor's I/O ports.
//
// Access is acquired once, before any thread or toolkit exists (it is
// refused when the process already has another thread): CAP_SYS_RAWIO is
// raised from the permitted set just long enough for ioperm() on the eight
// ports the register table's accesses cover (port_window.h), a program
// started through sudo becomes the user who ran it (invoking_user.h), then
// every capability of the process is dropped. When ioperm() is refused, no
// IN/OUT is ever executed: each access throws EPrivilege, as a privileged
// instruction would.
#pragma once

#include <string>

#include "card/card_lock.h"
#include "card/invoking_user.h"
#include "card/lock_file_reservations.h"
#include "card/port_backend.h"

namespace vantrel {

enum class PortRefusal {
    none,               // access granted
    notAcquired,        // acquire() was never called
    noKernelSupport,    // ioperm() is not available (ENOSYS)
    kernelLockdown,     // the kernel is locked down against raw port access
    missingCapability,  // the process has no CAP_SYS_RAWIO to raise
    otherError,
    threadsRunning,     // the process already had another thread: not asked
};

// Why ioperm() was refused: its errno, whether the kernel is locked down
// against raw port access, and whether CAP_SYS_RAWIO could be raised first.
PortRefusal RefusalOf(int error, bool lockedDown, bool rawIoRaised);

// The start-up line for a refusal (empty when access was granted), followed
// by what is left of the capabilities when they could not all be dropped.
// error: the errno of ioperm(); program: the program's real path, for the
// command that grants the privilege.
std::string RefusalText(PortRefusal refusal, int error, const std::string& capabilitiesLeft,
                        const std::string& program);

// What the operator can do about a refusal, one French sentence; where the
// cure is a command, the command is ready to paste.
std::string RefusalAdvice(PortRefusal refusal, int error, const std::string& program);

// The running program's real path (link: /proc/self/exe), whatever argv[0]
// says; where the link cannot be read, the name the program was started by.
std::string ProgramPath(const char* link = "/proc/self/exe");

// word as one shell word, single-quoted where a shell would split or expand
// it, so that a command shown to the operator is ready to paste.
std::string ShellWord(const std::string& word);

class HardwarePorts final : public PortBackend {
public:
    // Tries to open the card's window and then drops every capability.
    // Returns true when the ports are usable.
    bool acquire();

    bool granted() const { return refusal_ == PortRefusal::none; }
    PortRefusal refusal() const { return refusal_; }

    // One French line for standard error explaining a refusal (empty when
    // access was granted).
    std::string diagnostic() const;
    // What to do about the refusal (see RefusalAdvice).
    std::string advice() const;
    // Who the program became once the ports were granted (nothing is
    // changed on a refusal).
    const UserChange& userChange() const { return userChange_; }

    void writeByte(Port port, std::uint8_t value) override;
    std::uint8_t readByte(Port port) override;
    void writeWord(Port port, std::uint16_t value) override;
    std::uint16_t readWord(Port port) override;
    // The lock file shared with every other program on this card; never
    // touched while the ports are refused.
    void lockCard() override;
    void unlockCard() noexcept override;
    // The outputs' reservations, in the same lock file.
    std::optional<Program> reserveOutput(int output) override { return reservations_.reserve(output); }
    void releaseOutput(int output) noexcept override { reservations_.release(output); }
    std::optional<Program> outputHolder(int output) override { return reservations_.holder(output); }
    std::uint64_t resetGeneration() override { return reservations_.resets(); }
    std::optional<Program> lastResetter() override { return reservations_.lastResetter(); }
    void noteReset() override { reservations_.noteReset(); }

private:
    void requireAccess() const;

    PortRefusal refusal_ = PortRefusal::notAcquired;
    int error_ = 0;
    std::string capabilityProblem_;
    UserChange userChange_;
    FileCardLock lock_{CardLockPath(cardFirstPort)};
    LockFileReservations reservations_{CardLockPath(cardFirstPort)};
};

// The threads of the process, counted in tasks (/proc/self/task); 0 when it
// cannot be read.
int ThreadCount(const char* tasks = "/proc/self/task");

// Clears every capability set of the calling process: bounding (when it may),
// ambient, inheritable, permitted and effective. Returns an empty text when
// all are empty afterwards, else what is left.
std::string DropAllCapabilities();

// Asked before the drop by a real-time mode (acquisition/realtime.h) that
// cannot turn CAP_SYS_NICE into RLIMIT_RTPRIO: the drop then leaves
// CAP_SYS_NICE in the permitted set alone (never effective), when it was
// there, for the sampling threads to raise around their change of
// scheduling. No other capability is ever kept.
void KeepSchedulingPrivilege();

// What a program does before anything else: on the simulated card, every
// capability dropped; on the real card, the ports taken (then every
// capability dropped). Returns what went wrong (a refusal, a privilege
// left), or an empty text.
std::string TakePortsOrDropPrivileges(bool simulation, HardwarePorts& hardware);

}  // namespace vantrel
