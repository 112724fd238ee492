// The kernel's port permission for one thread, as Linux keeps it on x86-64:
// an I/O bitmap changed by ioperm() and the level iopl() emulates (3 grants
// every port; lower levels none), both copied to a new task on clone, fork
// and vfork and kept across exec.
#pragma once

#include <bitset>
#include <cstdint>

namespace vantrel::trap {

// What the modelled kernel allows, chosen on the trap's command line.
enum class KernelMode {
    normal,    // ioperm and iopl as an unlocked x86-64 kernel has them
    noIoperm,  // a kernel without them (ENOSYS), as in many virtual machines
    lockdown,  // a locked-down kernel: no new permission, even with the capability
};

inline constexpr unsigned ioBitmapBits = 65536;  // IO_BITMAP_BITS

class IoPermission {
public:
    // ioperm(from, num, turnOn) by a thread whose effective set holds
    // CAP_SYS_RAWIO or not: 0 or the errno the kernel returns.
    int ioperm(unsigned long from, unsigned long num, bool turnOn, bool rawIo, KernelMode mode);
    // iopl(level): 0 or the errno.
    int iopl(unsigned long level, bool rawIo, KernelMode mode);

    // Whether the thread may make an access of width bytes at port: the
    // processor checks the bit of every byte it covers.
    bool allows(std::uint32_t port, unsigned width) const;

private:
    std::bitset<ioBitmapBits> allowed_;
    unsigned iopl_ = 0;
};

}  // namespace vantrel::trap
