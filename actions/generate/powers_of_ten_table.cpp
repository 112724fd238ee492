// Writes the table of powers of ten that actions/powers_of_ten.cpp compiles
// in: one hexadecimal floating-point literal per line, 10^0 to 10^4932, each
// the nearest extended value to the exact power (ties to even), found from
// the exact big integer. Run by the build; the output goes to standard
// output.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "actions/powers_of_ten.h"

static_assert(LDBL_MANT_DIG == 64, "the table holds 80-bit extended values");

namespace {

__extension__ using Wide = unsigned __int128;

// Rounds the exact integer held in limbs (little-endian, base 2^64) to the
// nearest 64-bit significand, ties to even.
long double NearestExtended(const std::vector<std::uint64_t>& limbs) {
    const std::size_t top = limbs.size() - 1;
    const int lead = std::countl_zero(limbs[top]);
    const int bits = static_cast<int>(top * 64) + (64 - lead);  // bit length
    if (bits <= 64) return static_cast<long double>(limbs[0]);  // exact
    // Bit i of the integer.
    auto bit = [&](int i) -> unsigned {
        return static_cast<unsigned>(limbs[i / 64] >> (i % 64)) & 1U;
    };
    std::uint64_t significand = 0;
    for (int i = bits - 1; i >= bits - 64; --i) significand = (significand << 1) | bit(i);
    const int shift = bits - 64;  // value = significand * 2^shift + rest
    const unsigned half = bit(shift - 1);
    bool below = false;  // any set bit under the half bit
    for (int i = 0; i < shift - 1 && !below; ++i) below = bit(i) != 0;
    int exponent = shift;
    if (half && (below || (significand & 1U))) {
        if (++significand == 0) {  // carried out of 64 bits
            significand = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return std::ldexp(static_cast<long double>(significand), exponent);
}

}  // namespace

int main() {
    std::vector<std::uint64_t> limbs{1};
    std::printf("// 10^0 to 10^%d, written by powers_of_ten_table.\n", vantrel::maxExtendedPowerOfTen);
    for (int n = 0; n <= vantrel::maxExtendedPowerOfTen; ++n) {
        // %La writes every bit of the significand: the literal reads back exactly.
        if (std::printf("%LaL,\n", NearestExtended(limbs)) < 0) return 1;
        Wide carry = 0;
        for (auto& limb : limbs) {
            const Wide product = static_cast<Wide>(limb) * 10U + carry;
            limb = static_cast<std::uint64_t>(product);
            carry = product >> 64;
        }
        if (carry) limbs.push_back(static_cast<std::uint64_t>(carry));
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
