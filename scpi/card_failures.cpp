/*
 * Turns a caught card exception into the SCPI error a client reads, by testing its dynamic type.
 */
#include "scpi/card_failures.h"

#include "card/card_lock.h"
#include "card/failures.h"

namespace vantrel::scpi {

ScpiError CardFailureError(const std::exception& failure) {
    // A dynamic_cast also matches derived classes and the first match wins, so a class derived
    // from another listed here must be tested before it.
    if (dynamic_cast<const ENoCard*>(&failure)) return ScpiError(code::noCard, failure.what());
    if (dynamic_cast<const ECardTimeout*>(&failure)) return ScpiError(code::cardTimeout, failure.what());
    if (dynamic_cast<const ECardBusy*>(&failure)) return ScpiError(code::cardBusy, failure.what());
    if (dynamic_cast<const EPrivilege*>(&failure)) return ScpiError(code::cardRefused, failure.what());
    if (dynamic_cast<const PanelFailure*>(&failure)) return ScpiError(code::cardFailure, failure.what());
    return ScpiError(code::executionError, failure.what());
}

}  // namespace vantrel::scpi
