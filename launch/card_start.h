// The start every program on the card makes, written once. In this order,
// which only this keeps:
//
//   1. the ports, taken while the process has a single thread so that every
//      thread made later inherits them (HardwarePorts::acquire refuses
//      otherwise): on the real card the ports opened, a program started
//      through sudo made the user who ran it again, then every capability
//      dropped; on the simulated card, no port, every capability dropped;
//   2. what that found, said once on standard error: a refusal, a privilege
//      left, a program that runs as root;
//   3. the guardian of the outputs forked (for a program that resets them at
//      its end), before any thread, toolkit, socket or file of the
//      program's own; the converter's first send arms it;
//   4. the backend of the chosen card, made when the program asks for it.
//
// No toolkit here: the windowed programs call it before their application
// object exists.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "card/card_backend.h"
#include "card/hardware_ports.h"
#include "card/output_guardian.h"

namespace vantrel::launch {

class CardStart {
public:
    // Steps 1 and 2. program: the name the messages begin with.
    CardStart(const CardChoice& choice, std::string program, std::FILE* diagnostics = stderr);
    CardStart(const CardStart&) = delete;
    CardStart& operator=(const CardStart&) = delete;

    // Step 3, for a program that resets the outputs at its end. argv: the
    // program's arguments, rewritten in the guardian for ps. False when the
    // program must end at once with status 1 (the shared simulated card
    // refused, or kept by another program), said on diagnostics.
    bool guardOutputs(char** argv);

    // Step 4: the backend of the chosen card, the trace on traceOut. Throws
    // ESharedCardRefused or ECardBusy for the shared simulated card.
    std::unique_ptr<CardBackend> openBackend(std::FILE* traceOut = stderr);

    const CardChoice& choice() const { return choice_; }
    HardwarePorts& hardware() { return hardware_; }
    // The guardian of step 3, or nullptr.
    OutputGuardian* guardian() const { return guardian_.get(); }
    // What to do when an access is refused (RefusedAccessAdvice).
    std::string refusedAdvice() const;

private:
    CardChoice choice_;
    std::string program_;
    std::FILE* diagnostics_;
    HardwarePorts hardware_;
    std::unique_ptr<OutputGuardian> guardian_;
};

}  // namespace vantrel::launch
