// The button pair "Envoi" / "Remise à 0" shows what the outputs do: a click
// whose action fails leaves the outputs as they were, so the pair goes back
// to what it showed before the press.
#pragma once

#include "panel/speed_button.h"

namespace vantrel::ui {

// Runs the action of a click on clicked, the other button of the pair being
// other; on a failure, shows the pair as before the press and rethrows.
template <class Action>
void RunPairAction(SpeedButton& clicked, SpeedButton& other, Action&& action) {
    try {
        action();
    } catch (...) {
        if (!clicked.downAtPress()) other.setChecked(true);
        throw;
    }
}

}  // namespace vantrel::ui
