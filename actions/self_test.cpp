/*
 * Checks the card through a loopback: each code sent to an output is read back on the input wired
 * to it, and the two are compared as codes, not volts. RunLoopbackSelfTest leaves the exchanges to
 * RunReadings, then resets the outputs whether or not these succeeded. A PanelFailure stops the
 * readings, and Report turns it into a line and perhaps advice.
 */
#include "actions/self_test.h"

#include <cstdlib>
#include <string>

#include "actions/number_text.h"
#include "actions/coefficients.h"
#include "card/converter.h"
#include "card/failures.h"

namespace vantrel {
namespace {

// Must agree with the range in the printed title and with the fallback coefficients, whose offset
// is -10.
constexpr std::uint8_t tenVoltRange = 0;

struct Wiring {
    int output;          // 1 = SA1, 2 = SA2
    std::uint8_t input;  // EA channel it is wired to
};
// The printed title states these same links in words, so change both together.
constexpr Wiring wirings[] = {{1, 0}, {2, 1}};

// What a failure means for the operator, and what to check.
std::string Advice(const PanelFailure& failure, const std::string& refusedAdvice) {
    if (dynamic_cast<const EPrivilege*>(&failure)) return refusedAdvice;
    // The empty bus: its message says what to check.
    if (dynamic_cast<const ENoCard*>(&failure)) return "";
    if (dynamic_cast<const ECardTimeout*>(&failure)) {
        return "Carte absente ou muette : vérifier qu'elle est en place et qu'elle répond aux "
               "ports 0x250 à 0x256.";
    }
    return "";
}

// One line for the failure, then the advice unless it was given already.
void Report(std::FILE* out, const char* what, const PanelFailure& failure,
            const std::string& refusedAdvice, std::string& advised) {
    std::fprintf(out, "%s : %s.\n", what, failure.what());
    const std::string advice = Advice(failure, refusedAdvice);
    // The caller keeps advised across both reports, so readings and reset failing for one cause
    // print its advice once.
    if (!advice.empty() && advised != advice) {
        std::fprintf(out, "%s\n", advice.c_str());
        advised = advice;
    }
}

// Sends every code to every output and prints one row per reading; returns
// the number of readings out of tolerance.
int RunReadings(std::FILE* out, char decimalSeparator) {
    int failures = 0;
    for (const auto& wiring : wirings) {
        for (const std::uint16_t code : selfTestCodes) {
            SendOutput(wiring.output, code);
            const std::uint16_t n = AcquireInput(wiring.input, tenVoltRange);
            // The difference may be negative: 2045 read for 2048 is 3 points off. A difference
            // equal to the tolerance passes.
            const bool good = std::abs(static_cast<int>(n) - static_cast<int>(code)) <= selfTestTolerance;
            if (!good) ++failures;
            // For display only, the verdict is already settled: n = 4095 gives 4095 × 0.00488 - 10
            // = 9.9836.
            const std::string x =
                GeneralNumberText(ReadingValue(n, fallbackCoeffA, fallbackCoeffB), decimalSeparator);
            std::fprintf(out, "SA%d → EA%u  0x%03X  %5u  %-22s %s\n", wiring.output,
                         static_cast<unsigned>(wiring.input), static_cast<unsigned>(code),
                         static_cast<unsigned>(n), x.c_str(), good ? "bon" : "ÉCHEC");
        }
    }
    return failures;
}

}  // namespace

int RunLoopbackSelfTest(std::FILE* out, char decimalSeparator, const std::string& refusedAdvice) {
    std::fprintf(out, "Auto-test de la carte : SA1 reliée à EA0, SA2 reliée à EA1, calibre +/- 10V\n");
    std::fprintf(out, "Liaison    Code    N lu  X (V)                  Verdict\n");
    int status = 0;
    std::string advised;
    try {
        // A throw loses the count: rows already printed stay, but no result line follows.
        const int failures = RunReadings(out, decimalSeparator);
        if (failures == 0) {
            std::fprintf(out, "Résultat : toutes les mesures sont à %d points près du code envoyé.\n",
                         selfTestTolerance);
        } else {
            std::fprintf(out, "Résultat : %d mesure(s) à plus de %d points du code envoyé.\n", failures,
                         selfTestTolerance);
            status = 1;
        }
    } catch (const PanelFailure& failure) {
        Report(out, "Échec", failure, refusedAdvice, advised);
        status = 1;
    }
    // Kept in its own try so that failed readings don't leave the last code on an output; success
    // here leaves an earlier status of 1 standing.
    try {
        ResetOutputs();
        std::fprintf(out, "Sorties remises à 0.\n");
    } catch (const PanelFailure& failure) {
        Report(out, "Remise à 0 impossible", failure, refusedAdvice, advised);
        status = 1;
    }
    return status;
}

}  // namespace vantrel
