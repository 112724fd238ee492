#include "scope/input_colours.h"

#include <array>

namespace vantrel::scope {

QColor InputColour(std::uint8_t channel) {
    // Blue, vermilion, bluish green, reddish purple, orange, sky blue,
    // black, yellow: the darker ones first, for the inputs used most. The
    // yellow is darkened (0xF0E442 is 1.3:1 on white, this one 3:1) so that
    // a line of EA7 reads on the chart's white.
    static constexpr std::array<QRgb, 8> colours{0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                                 0xE69F00, 0x56B4E9, 0x000000, 0xA39300};
    return QColor::fromRgb(colours[channel & 7u]);
}

}  // namespace vantrel::scope
