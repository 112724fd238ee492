/*
 * Holds the card choice, the ports and the guardian together, so that the guardian and the backend
 * work from the same choice and ports. Construction takes the ports; guardOutputs() and
 * openBackend() then rely on them.
 */
#include "launch/card_start.h"

#include <exception>

#include "launch/card_guardian.h"

namespace vantrel::launch {

CardStart::CardStart(const CardChoice& choice, std::string program, std::FILE* diagnostics)
    : choice_(choice), program_(std::move(program)), diagnostics_(diagnostics) {
    // A privilege that could not be dropped is said, whatever the card.
    const std::string problem = TakePortsOrDropPrivileges(choice_.simulation, hardware_);
    if (!problem.empty()) std::fprintf(diagnostics_, "%s : %s\n", program_.c_str(), problem.c_str());
    const std::string& note = hardware_.userChange().note;
    if (!note.empty()) std::fprintf(diagnostics_, "%s : %s\n", program_.c_str(), note.c_str());
}

bool CardStart::guardOutputs(char** argv) {
    try {
        // A nullptr guardian still counts as success. guardian_ is declared after hardware_, so it
        // is destroyed first, while the ports its reset refers to still exist.
        guardian_ = StartCardGuardian(choice_, hardware_, program_, argv, diagnostics_);
        return true;
    } catch (const std::exception& failure) {
        std::fprintf(diagnostics_, "%s : %s\n", program_.c_str(), failure.what());
        return false;
    }
}

std::unique_ptr<CardBackend> CardStart::openBackend(std::FILE* traceOut) {
    return std::make_unique<CardBackend>(choice_, hardware_, traceOut);
}

std::string CardStart::refusedAdvice() const { return RefusedAccessAdvice(choice_, hardware_); }

}  // namespace vantrel::launch
