#include "actions/powers_of_ten.h"

#include <iterator>

namespace vantrel {
namespace {

// Computed when the project is built (actions/generate/powers_of_ten_table.cpp),
// so that no process pays for it, and read only as far as a text needs.
constexpr long double table[] = {
#include "actions/powers_of_ten_table.inc"
};
static_assert(std::size(table) == maxExtendedPowerOfTen + 1);

}  // namespace

long double PowerOfTen(int n) { return table[n]; }

}  // namespace vantrel
