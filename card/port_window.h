// The ports the program asks the kernel for, derived from every access the
// register table makes: the processor checks the permission of each byte an
// access covers, so a word at 0x256 needs 0x257 too, although the card
// answers up to 0x256 only.
#pragma once

#include <initializer_list>

#include "card/registers.h"

namespace vantrel {

// One access of the register table: the port and its width in bits.
struct RegisterAccess {
    Port port;
    unsigned bits;
    constexpr Port lastByte() const { return static_cast<Port>(port + bits / 8 - 1); }
};

// Every access the converter makes, as the register table lists them.
inline constexpr RegisterAccess registerAccesses[] = {
    {portSA1, 16},  {portSA2, 16},   {portReset, 16}, {portSendEnd, 8}, {portChannel, 8},
    {portRange, 8}, {portStatus, 8}, {portStart, 16}, {portResult, 16},
};

// A run of consecutive ports, as ioperm() takes it.
struct PortWindow {
    Port first;
    unsigned count;
    constexpr bool covers(const RegisterAccess& access) const {
        return access.port >= first && access.lastByte() < first + count;
    }
};

// The smallest window that covers every byte of every access.
constexpr PortWindow WindowCovering(const auto& accesses) {
    Port first = accesses[0].port;
    Port last = accesses[0].lastByte();
    for (const RegisterAccess& access : accesses) {
        if (access.port < first) first = access.port;
        if (access.lastByte() > last) last = access.lastByte();
    }
    return {first, static_cast<unsigned>(last - first + 1)};
}

inline constexpr PortWindow grantedPorts = WindowCovering(registerAccesses);

constexpr bool CoversEveryAccess(const PortWindow& window, const auto& accesses) {
    for (const RegisterAccess& access : accesses) {
        if (!window.covers(access)) return false;
    }
    return true;
}

static_assert(CoversEveryAccess(grantedPorts, registerAccesses),
              "an access of the register table lies outside the ports asked for");
// The card's lock file is named after the base port the window starts at.
static_assert(grantedPorts.first == cardFirstPort, "the window starts at the card's base port");

}  // namespace vantrel
