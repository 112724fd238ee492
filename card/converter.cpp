#include "card/converter.h"

#include <cstdio>
#include <string>

#include "card/card_lock.h"
#include "card/conversion_clock.h"
#include "card/failures.h"
#include "card/output_guardian.h"
#include "card/output_reservation.h"
#include "card/ports.h"
#include "card/registers.h"

namespace vantrel {
namespace {

constexpr std::uint8_t statusBusy = 0x01;

// Polls the status register until bit 0 clears. The deadline is only looked
// at after a read that found the card busy, so a card that answers at once
// costs a single read. Past the deadline the status is read once more: the
// process may have been held off the processor between the busy read and
// the look at the clock, long enough for the card to finish meanwhile.
void WaitConversionEnd(std::chrono::steady_clock::time_point started) {
    const auto deadline = started + conversionTimeout;
    for (;;) {
        std::uint8_t status = PortReadByte(portStatus);
        if ((status & statusBusy) == 0) return;
        if (ConversionClockNow() > deadline) {
            status = PortReadByte(portStatus);
            if ((status & statusBusy) == 0) return;
            char text[96];
            std::snprintf(text, sizeof text,
                          "La carte ne répond pas : conversion inachevée (état 0x%02x)",
                          static_cast<unsigned>(status));
            throw ECardTimeout(text);
        }
    }
}

}  // namespace

void SendOutput(int channel, std::uint16_t value) {
    ArmOutputGuardian();  // before the write: no window in which it is unguarded
    const CardLockHold hold;
    CheckSend(CurrentPortBackend(), channel == 1 ? 1 : 2);
    PortWriteWord(channel == 1 ? portSA1 : portSA2, value);
    PortWriteByte(portSendEnd, 0);
}

void SendOutputs(std::uint16_t sa1, std::uint16_t sa2) {
    ArmOutputGuardian();
    const CardLockHold hold;
    CheckSend(CurrentPortBackend(), 1);
    CheckSend(CurrentPortBackend(), 2);
    PortWriteWord(portSA1, sa1);
    PortWriteWord(portSA2, sa2);
    PortWriteByte(portSendEnd, 0);
}

void ResetOutputs() {
    const CardLockHold hold;
    (void)PortReadWord(portReset);
    NoteOwnReset(CurrentPortBackend());
}

std::uint16_t AcquireInput(std::uint8_t channel, std::uint8_t calibre) {
    const CardLockHold hold;
    PortWriteByte(portChannel, channel);
    PortWriteByte(portRange, calibre);
    PortWriteWord(portStart, 0);
    WaitConversionEnd(ConversionClockNow());
    return PortReadWord(portResult);
}

}  // namespace vantrel
