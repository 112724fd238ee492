// The status of one client, in one place: IEEE 488.2's event status
// register and its enable, the service request enable, SCPI-99's operation
// and questionable registers, the error queue and how each error marks the
// event status register, and the status byte made from all of them, its
// RQS (MSS) decided from the whole byte, MAV included.
#pragma once

#include <cstdint>
#include <string>

#include "scpi/errors.h"

namespace vantrel::scpi {

// Standard event status register bits (IEEE 488.2).
namespace esr {
inline constexpr std::uint8_t operationComplete = 0x01;
inline constexpr std::uint8_t queryError = 0x04;
inline constexpr std::uint8_t deviceError = 0x08;
inline constexpr std::uint8_t executionError = 0x10;
inline constexpr std::uint8_t commandError = 0x20;
}  // namespace esr
// Status byte bits.
namespace stb {
inline constexpr std::uint8_t errorAvailable = 0x04;
inline constexpr std::uint8_t questionableSummary = 0x08;
inline constexpr std::uint8_t messageAvailable = 0x10;
inline constexpr std::uint8_t eventSummary = 0x20;
inline constexpr std::uint8_t requestService = 0x40;
inline constexpr std::uint8_t operationSummary = 0x80;
}  // namespace stb
// SCPI-99's operation status bits.
namespace operation {
inline constexpr std::uint16_t measuring = 0x10;
inline constexpr std::uint16_t waitingForTrigger = 0x20;  // a run waiting for its timer
inline constexpr std::uint16_t generating = 0x0100;      // a waveform on an output (a designer's bit)
}  // namespace operation
// Questionable status bits: the VOLTage bit for a reading at either end of
// the converter, and one of the designer's bits for a failure of the card.
namespace questionable {
inline constexpr std::uint16_t saturated = 0x0001;
// SCPI-99's CALibration bit: volts without a calibration, or past its due date.
inline constexpr std::uint16_t calibration = 0x0100;
inline constexpr std::uint16_t cardFailure = 0x0200;
}  // namespace questionable

// The status byte's summaries as they stand, apart from MAV, which only
// the one holding the answers knows: a serial poll while a line runs takes
// the last one made.
struct StatusSummary {
    std::uint8_t summaries = 0;  // EAV, QUES, ESB, OPER
    std::uint8_t serviceEnable = 0;
    // The whole byte: with MAV when answers wait to be read, and RQS when
    // any bit of it is enabled by *SRE.
    std::uint8_t byte(bool messageAvailable) const;
};

// The event status bit of an error: -1xx command, -2xx execution, -4xx
// query, any other (-3xx, the card's positive codes) device.
std::uint8_t EventBitOf(int errorCode);

class StatusModel {
public:
    // An error queued, its class marked in the event status register; a
    // failure of the card is also a questionable event.
    void noteError(int errorCode, std::string detail);
    StatusSummary summary() const;
    std::uint8_t statusByte(bool messageAvailable) const { return summary().byte(messageAvailable); }
    // *CLS: the queue, the event registers; the enables stay.
    void clearEvents();
    // STATus:PRESet: the SCPI registers' enables.
    void preset();

    ErrorQueue errors;
    std::uint8_t eventStatus = 0;
    std::uint8_t eventEnable = 0;
    std::uint8_t serviceEnable = 0;  // never RQS itself
    std::uint16_t operationEvent = 0;
    std::uint16_t operationEnable = 0;
    std::uint16_t questionableCondition = 0;
    std::uint16_t questionableEvent = 0;
    std::uint16_t questionableEnable = 0;
};

}  // namespace vantrel::scpi
