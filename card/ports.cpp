#include "card/ports.h"

#include "card/failures.h"

namespace vantrel {
namespace {

// Stands in until start-up chooses a backend: no access is allowed.
class NoPorts final : public PortBackend {
public:
    void writeByte(Port, std::uint8_t) override { throw EPrivilege(); }
    std::uint8_t readByte(Port) override { throw EPrivilege(); }
    void writeWord(Port, std::uint16_t) override { throw EPrivilege(); }
    std::uint16_t readWord(Port) override { throw EPrivilege(); }
};

NoPorts noPorts;
PortBackend* current = &noPorts;

}  // namespace

void PortWriteByte(Port port, std::uint8_t value) { current->writeByte(port, value); }
std::uint8_t PortReadByte(Port port) { return current->readByte(port); }
void PortWriteWord(Port port, std::uint16_t value) { current->writeWord(port, value); }
std::uint16_t PortReadWord(Port port) { return current->readWord(port); }

void UsePortBackend(PortBackend& backend) { current = &backend; }
PortBackend& CurrentPortBackend() { return *current; }

// previous_ is bound before `current` changes, so it names the backend being replaced. Nested
// scopes must end in reverse order, or an older backend comes back too early.
ScopedPortBackend::ScopedPortBackend(PortBackend& backend) : previous_(*current) {
    current = &backend;
}
ScopedPortBackend::~ScopedPortBackend() { current = &previous_; }

}  // namespace vantrel
