// SCPI-99's STATus subsystem: the operation register (measuring, waiting for
// the timer) and the questionable register (a saturated reading, a failure
// of the card), each with its event, condition and enable, and STATus:PRESet.
#include "scpi/session.h"

namespace vantrel::scpi {

std::uint16_t Session::operationCondition() const {
    const std::uint16_t generating = wave_.running() ? operation::generating : 0;
    if (!run_.running()) return generating;
    // The waiting bit is set throughout a run whenever the interval is above zero, not just
    // between scans.
    return generating | operation::measuring | (interval_.count() > 0 ? operation::waitingForTrigger : 0);
}

void Session::addStatusCommands() {
    // Pointers to members let one loop register the same commands for both registers. The handlers
    // copy r, since they outlive the loop.
    struct Register {
        const char* node;
        std::uint16_t StatusModel::*event;
        std::uint16_t StatusModel::*enable;
    };
    for (const Register r : {Register{"STATus:OPERation", &StatusModel::operationEvent, &StatusModel::operationEnable},
                             Register{"STATus:QUEStionable", &StatusModel::questionableEvent,
                                      &StatusModel::questionableEnable}}) {
        const std::string node = r.node;
        tree_.add(node + "[:EVENt]", true, [this, r](const Call& call) {
            ExpectParameters(call, 0, 0);
            // Brings in the saturation of the run's latest readings first, so the event is current
            // when read.
            noteRunReadings();
            const unsigned value = status_.*r.event;
            // Reading an event register clears it; the value was saved above.
            status_.*r.event = 0;
            return Number(value);
        });
        tree_.add(node + ":ENABle", false, [this, r](const Call& call) -> std::optional<std::string> {
            // The limit keeps bit 15 clear. RegisterValue() throws before the assignment, so a
            // refused value such as 40000 leaves the old enable in place.
            status_.*r.enable = static_cast<std::uint16_t>(RegisterValue(call, 32767));
            return std::nullopt;
        });
        tree_.add(node + ":ENABle", true, [this, r](const Call& call) {
            ExpectParameters(call, 0, 0);
            return Number(status_.*r.enable);
        });
    }
    tree_.add("STATus:OPERation:CONDition", true, [this](const Call& call) {
        ExpectParameters(call, 0, 0);
        // Worked out at the moment of the query from the run and the waveforms; nothing is stored.
        return Number(operationCondition());
    });
    tree_.add("STATus:QUEStionable:CONDition", true, [this](const Call& call) {
        ExpectParameters(call, 0, 0);
        // Even this query may set the saturation event bit, as the run's readings are noted in
        // both registers.
        noteRunReadings();
        return Number(status_.questionableCondition);
    });
    tree_.add("STATus:PRESet", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        status_.preset();
        return std::nullopt;
    });
}

}  // namespace vantrel::scpi
