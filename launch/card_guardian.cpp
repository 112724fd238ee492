/*
 * Starts the guardian only for a card whose outputs outlive the program. Its job is a lambda that
 * opens a backend of its own, resets the outputs through it and closes it.
 */
#include "launch/card_guardian.h"

#include "card/converter.h"
#include "card/output_hook.h"
#include "card/ports.h"
#include "card/shared_simulated_card.h"

namespace vantrel {
namespace {

constexpr int busyAttempts = 5;

}  // namespace

std::unique_ptr<OutputGuardian> StartCardGuardian(const CardChoice& choice, HardwarePorts& hardware,
                                                  const std::string& program, char** argv,
                                                  std::FILE* diagnostics) {
    if (choice.simulation) {
        // A private card ends with its process; a refused one cannot be reset.
        if (!choice.sharedSimulation || choice.fault == CardFault::refused) return nullptr;
        // Opened only for its exceptions, which leave this function because the try starts further
        // down.
        const SharedSimulatedCard check(choice.fault);
    } else if (!hardware.granted()) {
        return nullptr;
    }
    CardChoice quiet = choice;
    quiet.trace = false;
    try {
        // quiet is copied because it is a local; hardware is held by reference and must outlive
        // the guardian.
        auto guardian = std::make_unique<OutputGuardian>(program, [quiet, &hardware] {
            // A card kept by another program is waited for a few times over.
            for (int attempt = 1;; ++attempt) {
                try {
                    const CardBackend card(quiet, hardware, nullptr);
                    const ScopedPortBackend use(card.backend());
                    ResetOutputs();
                    return;
                } catch (const ECardBusy&) {
                    // The fifth ECardBusy goes out to the guardian; any other exception does so at
                    // the first attempt.
                    if (attempt == busyAttempts) throw;
                }
            }
        }, argv);
        // Reached only once the guardian exists, so the hook never arms one that failed to start.
        SetBeforeOutputWrite(&ArmOutputGuardian);
        return guardian;
    } catch (const EGuardianFailure& failure) {
        std::fprintf(diagnostics, "%s : %s\n", program.c_str(), failure.what());
        return nullptr;
    }
}

}  // namespace vantrel
