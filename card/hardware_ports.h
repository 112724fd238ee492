// The real card, through the processor's I/O ports.
//
// Access is acquired once, before any thread or toolkit exists: CAP_SYS_RAWIO
// is raised from the permitted set just long enough for ioperm() on the
// card's seven ports, then every capability of the process is dropped. When
// ioperm() is refused, no IN/OUT is ever executed: each access throws
// EPrivilege, as a privileged instruction would.
#pragma once

#include <string>

#include "card/port_backend.h"

namespace vantrel {

enum class PortRefusal {
    none,               // access granted
    notAcquired,        // acquire() was never called
    noKernelSupport,    // ioperm() is not available (ENOSYS)
    kernelLockdown,     // the kernel is locked down against raw port access
    missingCapability,  // the process has no CAP_SYS_RAWIO to raise
    otherError,
};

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

    void writeByte(Port port, std::uint8_t value) override;
    std::uint8_t readByte(Port port) override;
    void writeWord(Port port, std::uint16_t value) override;
    std::uint16_t readWord(Port port) override;

private:
    void requireAccess() const;

    PortRefusal refusal_ = PortRefusal::notAcquired;
    int error_ = 0;
    std::string capabilityProblem_;
};

// Clears every capability set of the calling process: bounding (when it may),
// ambient, inheritable, permitted and effective. Returns an empty text when
// all are empty afterwards, else what is left.
std::string DropAllCapabilities();

}  // namespace vantrel
