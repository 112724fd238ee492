// The recorder once the application object exists: the card the options
// ask for, then the window. Nothing touches the card until "Démarrer".
#pragma once

#include <cstdio>
#include <memory>

#include "card/card_backend.h"
#include "scope/recorder_clock.h"
#include "scope/scope_window.h"

namespace vantrel::scope {

QString ScopeCaption(const CardChoice& card);

class ScopeProgram {
public:
    // hardware: the real card's ports, used without --simulation. clock: what
    // the recordings run on. traceOut: where --trace writes.
    ScopeProgram(const CardChoice& card, PortBackend& hardware, RecorderClock& clock,
                 std::FILE* traceOut = stderr);
    ~ScopeProgram();
    ScopeProgram(const ScopeProgram&) = delete;
    ScopeProgram& operator=(const ScopeProgram&) = delete;

    ScopeWindow* window() const { return window_.get(); }
    SimulatedCard* simulatedCard() const { return card_.simulatedCard(); }

private:
    CardBackend card_;
    std::unique_ptr<ScopeWindow> window_;
};

}  // namespace vantrel::scope
