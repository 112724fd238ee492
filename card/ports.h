// The four port primitives. Each performs exactly one access of its width
// on the backend chosen at start-up; nothing else in the panel reaches a port.
#pragma once

#include <cstdint>

#include "card/port_backend.h"
#include "card/registers.h"

namespace vantrel {

void PortWriteByte(Port port, std::uint8_t value);
std::uint8_t PortReadByte(Port port);
void PortWriteWord(Port port, std::uint16_t value);
std::uint16_t PortReadWord(Port port);

// Chooses the backend of the primitives. Until a backend is chosen, every
// access fails with EPrivilege. The backend must outlive its use.
void UsePortBackend(PortBackend& backend);
PortBackend& CurrentPortBackend();

// Installs a backend for a scope and restores the previous one on exit.
class ScopedPortBackend {
public:
    explicit ScopedPortBackend(PortBackend& backend);
    ~ScopedPortBackend();
    ScopedPortBackend(const ScopedPortBackend&) = delete;
    ScopedPortBackend& operator=(const ScopedPortBackend&) = delete;

private:
    PortBackend& previous_;
};

}  // namespace vantrel
