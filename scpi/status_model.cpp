/*
 * Gathers errors and event bits and folds them into one status byte. noteError marks the event
 * registers and queues the error, summary sets a summary bit for a register that shares a bit with
 * its enable, and byte adds MAV and RQS last. Making a summary clears nothing.
 */
#include "scpi/status_model.h"

namespace vantrel::scpi {

std::uint8_t StatusSummary::byte(bool messageAvailable) const {
    std::uint8_t status = summaries;
    if (messageAvailable) status |= stb::messageAvailable;
    // RQS is cleared before the test so that it cannot cause itself. With summaries 0x20, enable
    // 0x10 and an answer waiting, the byte goes 0x20, 0x30, 0x70.
    status &= static_cast<std::uint8_t>(~stb::requestService);
    if (status & serviceEnable) status |= stb::requestService;
    return status;
}

std::uint8_t EventBitOf(int errorCode) {
    if (errorCode <= -100 && errorCode > -200) return esr::commandError;
    if (errorCode <= -200 && errorCode > -300) return esr::executionError;
    if (errorCode <= -400 && errorCode > -500) return esr::queryError;
    return esr::deviceError;
}

void StatusModel::noteError(int errorCode, std::string detail) {
    eventStatus |= EventBitOf(errorCode);
    errors.push(errorCode, std::move(detail));
    if (errorCode > 0) questionableEvent |= questionable::cardFailure;
}

StatusSummary StatusModel::summary() const {
    StatusSummary s;
    if (errors.count() > 0) s.summaries |= stb::errorAvailable;
    if (eventStatus & eventEnable) s.summaries |= stb::eventSummary;
    if (questionableEvent & questionableEnable) s.summaries |= stb::questionableSummary;
    if (operationEvent & operationEnable) s.summaries |= stb::operationSummary;
    s.serviceEnable = static_cast<std::uint8_t>(serviceEnable & ~stb::requestService);
    return s;
}

void StatusModel::clearEvents() {
    errors.clear();
    eventStatus = 0;
    operationEvent = 0;
    questionableEvent = 0;
}

void StatusModel::preset() {
    operationEnable = 0;
    questionableEnable = 0;
}

}  // namespace vantrel::scpi
