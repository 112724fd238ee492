// A decorator that makes one card usable from several threads of one
// process: each converter operation takes its turn, in the order asked (a
// thread sampling back to back cannot starve another), then the card's own
// lock. The trace of a decorated backend therefore never interleaves two
// operations.
#pragma once

#include <cstdint>

#include "card/port_decorator.h"
#include "card/turn_queue.h"

namespace vantrel::scpi {

class SerializedPorts final : public PortDecorator {
public:
    explicit SerializedPorts(PortBackend& inner) : PortDecorator(inner) {}

    void lockCard() override;
    void unlockCard() noexcept override;

private:
    TurnQueue turns_;
};

}  // namespace vantrel::scpi
