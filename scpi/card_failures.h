// The card's failures as SCPI errors: positive codes with the panel's texts.
#pragma once

#include <exception>

#include "scpi/errors.h"

namespace vantrel::scpi {

// For the failure being handled (call inside a catch): 1 time-out, 2 card
// kept by another program, 3 port access refused, 4 any other failure of the
// card layer, each with its French message. Anything else is -200.
ScpiError CardFailureError(const std::exception& failure);

}  // namespace vantrel::scpi
