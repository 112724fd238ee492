// The card's failures as Python exceptions, one class per fault under
// vantrel.CardError, each raised with the family's French message.
#pragma once

#include <pybind11/pybind11.h>

namespace vantrel::python {

void RegisterExceptions(pybind11::module_& module);

}  // namespace vantrel::python
