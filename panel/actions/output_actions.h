// The output side: the value from three hexadecimal digit positions, its
// decimal text, and the "Envoi" and "Remise à 0" actions.
#pragma once

#include <string>

namespace vantrel {

// d1 × 256 + d2 × 16 + d3, the positions taken as they are.
int ComposeOutputValue(int d1, int d2, int d3);

// A digit position is complete when its selector has an entry, 0..15.
bool DigitsComplete(int d1, int d2, int d3);

// The decimal text of the value, or an empty text while a digit selector
// has no entry.
std::string OutputValueText(int d1, int d2, int d3);

// "Envoi": when its button is down, sends the value to SA1 (channel
// position 1) or SA2 (any other). With an incomplete value nothing is sent
// and EIncompleteValue is thrown.
void SendAction(bool sendIsDown, int channelPosition, int d1, int d2, int d3);

// "Remise à 0": when its button is down, resets the outputs.
void ResetAction(bool resetIsDown);

}  // namespace vantrel
