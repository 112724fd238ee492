// Each input's own colour, the same whichever inputs are chosen: the eight
// colours of the Okabe–Ito palette, told apart by colour-blind readers too,
// its yellow darkened to read on white.
// The line, its legend, the readout and the saved image all use it.
#pragma once

#include <cstdint>

#include <QColor>

namespace vantrel::scope {

QColor InputColour(std::uint8_t channel);

}  // namespace vantrel::scope
