// The three things the panel ever does to the card. Each holds the card for
// its whole sequence of accesses (PortBackend::lockCard), so two programs
// never interleave theirs; a card kept by another program throws ECardBusy.
#pragma once

#include <chrono>
#include <cstdint>

namespace vantrel {

// Writes value unchanged to SA1 (channel 1) or SA2 (any other channel),
// then the byte 0 that ends the send.
void SendOutput(int channel, std::uint16_t value);

// Both outputs' words latched, then one send-end write: they change at the
// same instant, under one hold of the card (a waveform on both outputs).
void SendOutputs(std::uint16_t sa1, std::uint16_t sa2);

// One word read of the reset register: both outputs return to 0 V.
void ResetOutputs();

// Longest wait for the end of a conversion, counted from the start write.
inline constexpr std::chrono::milliseconds conversionTimeout{10};

// One conversion on input channel 0..7 with range index 0..4; returns the
// raw 16-bit result. Throws ECardTimeout when the status never clears, and
// ENoCard when, past the wait, the status and the result both read all ones
// (the empty bus: one more access, the result's, on that failure only).
// Once the bus was found empty, every later conversion on the same backend
// throws ENoCard at once, without an access or a wait.
std::uint16_t AcquireInput(std::uint8_t channel, std::uint8_t calibre);

// For an operation whose accesses cannot tell an empty bus (a send, a
// reset), in the programs where no fixed sequence binds them: the first call
// on a backend reads the status once, under the card's hold. No conversion
// runs while the card is held, and a card's status has its unused bits at
// 0, so all ones is the empty bus: ENoCard, remembered for the rest of the
// run. Once a card has answered (here or in a conversion), no access is
// made; once the bus was found empty, ENoCard at once.
void EnsureCardAnswers();

}  // namespace vantrel
