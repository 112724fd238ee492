/*
 * Checks three digit positions, combines them into one value and passes it to the converter, or
 * resets the outputs, when the matching button is down.
 */
#include "panel/actions/output_actions.h"

#include <cstdint>

#include "card/converter.h"
#include "card/failures.h"

namespace vantrel {
namespace {

bool IsDigitPosition(int d) { return d >= 0 && d <= 15; }

}  // namespace

// Digits 10, 11 and 12 give 2560 + 176 + 12 = 2748.
int ComposeOutputValue(int d1, int d2, int d3) { return d1 * 256 + d2 * 16 + d3; }

bool DigitsComplete(int d1, int d2, int d3) {
    return IsDigitPosition(d1) && IsDigitPosition(d2) && IsDigitPosition(d3);
}

std::string OutputValueText(int d1, int d2, int d3) {
    if (!DigitsComplete(d1, d2, d3)) return {};
    return std::to_string(ComposeOutputValue(d1, d2, d3));
}

void SendAction(bool sendIsDown, int channelPosition, int d1, int d2, int d3) {
    if (!sendIsDown) return;
    // Complete digits give 0..4095, so the cast below loses nothing.
    if (!DigitsComplete(d1, d2, d3)) throw EIncompleteValue();
    const int channel = channelPosition == 1 ? 1 : 2;
    SendOutput(channel, static_cast<std::uint16_t>(ComposeOutputValue(d1, d2, d3)));
}

void ResetAction(bool resetIsDown) {
    if (resetIsDown) ResetOutputs();
}

}  // namespace vantrel
