#include "card/converter.h"

#include <cstdio>
#include <string>

#include "card/card_lock.h"
#include "card/conversion_clock.h"
#include "card/failures.h"
#include "card/output_hook.h"
#include "card/output_reservation.h"
#include "card/ports.h"
#include "card/registers.h"

namespace vantrel {
namespace {

constexpr std::uint8_t statusBusy = 0x01;
// What an empty ISA bus answers: all ones.
constexpr std::uint8_t emptyBusByte = 0xFF;
constexpr std::uint16_t emptyBusWord = 0xFFFF;

using Presence = PortBackend::Presence;

// Remembers the empty bus for the rest of the run, and says it.
[[noreturn]] void NoCard(PortBackend& backend) {
    backend.presence = Presence::absent;
    throw ENoCard();
}

// Polls the status register until bit 0 clears. The deadline is only looked
// at after a read that found the card busy, so a card that answers at once
// costs a single read. Past the deadline the status is read once more: the
// process may have been held off the processor between the busy read and
// the look at the clock, long enough for the card to finish meanwhile. A
// status still all ones with a result all ones is the empty bus, not a
// conversion left unfinished.
void WaitConversionEnd(std::chrono::steady_clock::time_point started, PortBackend& backend) {
    const auto deadline = started + conversionTimeout;
    for (;;) {
        std::uint8_t status = PortReadByte(portStatus);
        if ((status & statusBusy) == 0) return;
        if (ConversionClockNow() > deadline) {
            status = PortReadByte(portStatus);
            if ((status & statusBusy) == 0) return;
            if (status == emptyBusByte && PortReadWord(portResult) == emptyBusWord) NoCard(backend);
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
    BeforeOutputWrite();  // before the write: no window in which it is unguarded
    const CardLockHold hold;
    CheckSend(CurrentPortBackend(), channel == 1 ? 1 : 2);
    PortWriteWord(channel == 1 ? portSA1 : portSA2, value);
    PortWriteByte(portSendEnd, 0);
}

void SendOutputs(std::uint16_t sa1, std::uint16_t sa2) {
    BeforeOutputWrite();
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
    PortBackend& backend = CurrentPortBackend();
    if (backend.presence == Presence::absent) throw ENoCard();
    const CardLockHold hold;
    PortWriteByte(portChannel, channel);
    PortWriteByte(portRange, calibre);
    PortWriteWord(portStart, 0);
    WaitConversionEnd(ConversionClockNow(), backend);
    const std::uint16_t result = PortReadWord(portResult);
    if (backend.presence != Presence::answering) backend.presence = Presence::answering;
    return result;
}

void EnsureCardAnswers() {
    PortBackend& backend = CurrentPortBackend();
    const Presence known = backend.presence;
    if (known == Presence::answering) return;
    if (known == Presence::absent) throw ENoCard();
    const CardLockHold hold;
    if (PortReadByte(portStatus) == emptyBusByte) NoCard(backend);
    backend.presence = Presence::answering;
}

}  // namespace vantrel
