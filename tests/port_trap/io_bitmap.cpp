#include "io_bitmap.h"

#include <cerrno>

namespace vantrel::trap {

int IoPermission::ioperm(unsigned long from, unsigned long num, bool turnOn, bool rawIo, KernelMode mode) {
    if (mode == KernelMode::noIoperm) return ENOSYS;
    if (from + num <= from || from + num > ioBitmapBits) return EINVAL;
    // Giving bits up needs nothing; taking them needs the capability and an
    // unlocked kernel.
    if (turnOn && (!rawIo || mode == KernelMode::lockdown)) return EPERM;
    for (unsigned long port = from; port < from + num; ++port) allowed_[port] = turnOn;
    return 0;
}

int IoPermission::iopl(unsigned long level, bool rawIo, KernelMode mode) {
    if (mode == KernelMode::noIoperm) return ENOSYS;
    if (level > 3) return EINVAL;
    if (level > iopl_ && (!rawIo || mode == KernelMode::lockdown)) return EPERM;
    iopl_ = static_cast<unsigned>(level);
    return 0;
}

bool IoPermission::allows(std::uint32_t port, unsigned width) const {
    if (iopl_ == 3) return true;
    for (unsigned byte = 0; byte < width; ++byte) {
        // An access past the last port: the processor finds no bit, refused.
        if (port + byte >= ioBitmapBits || !allowed_[port + byte]) return false;
    }
    return width > 0;
}

}  // namespace vantrel::trap
