// card: the simulated card's identity and errors, after drawing or removing
// them when asked.
#include <cstdio>
#include <string>

#include "actions/number_text.h"
#include "card/ports.h"
#include "card/ranges.h"
#include "cli/commands.h"

namespace vantrel::cli {
namespace {

// The caller's format decides the sign and the decimals: "%+.2f" turns 1.5 into "+1.50". It must
// take exactly one double.
std::string Signed(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "EA3  ±2.5 V   gain +0.123 %  décalage -2.10 codes  bruit 0.30 code"
std::string ErrorLine(const std::string& name, const SimulatedImperfections::Channel& error, bool noise) {
    // The padding counts bytes, and "±" takes two in UTF-8: "EA3  ±2.5 V" is 11 characters but 12
    // bytes, so it gets two spaces.
    char padded[32];
    std::snprintf(padded, sizeof padded, "%-14s", name.c_str());
    // The gain error is held as a fraction: 0.00123 is shown as +0.123 %. The offset is already in
    // codes.
    std::string line = std::string(padded) + "gain " + Signed(error.gain * 100.0, "%+.3f") + " %  décalage " +
                       Signed(error.offset, "%+.2f") + " codes";
    if (noise) line += "  bruit " + Signed(error.noise, "%.2f") + " code";
    return line + "\n";
}

}  // namespace

// An ideal card gets a single line. Otherwise there is one line for each range of each input, then
// one for each output; outputs are numbered from 1 but stored from 0, hence output - 1.
std::string CardErrorsText(const SimulatedCard& card) {
    char head[96];
    std::snprintf(head, sizeof head, "Carte simulée n° %llu : ",
                  static_cast<unsigned long long>(card.identity()));
    const SimulatedImperfections& errors = card.imperfections();
    if (errors.ideal()) return std::string(head) + "idéale, sans erreurs.\n";
    std::string text = std::string(head) + "erreurs de la graine " + std::to_string(errors.seed) + "\n";
    for (int channel = 0; channel < inputCount; ++channel)
        for (std::size_t range = 0; range < rangeCount; ++range) {
            const std::string name = InputName(static_cast<std::uint8_t>(channel)) + "  ±" +
                                     GeneralNumberText(rangeFullScales[range], '.') + " V";
            text += ErrorLine(name, errors.inputs[static_cast<std::size_t>(channel)][range], true);
        }
    // Outputs are listed without a noise figure, hence the false.
    for (int output = 1; output <= outputCount; ++output)
        text += ErrorLine("SA" + std::to_string(output), errors.outputs[static_cast<std::size_t>(output - 1)], false);
    return text;
}

// Draws or removes the errors as asked, then prints what the card now has; with neither option it
// only prints.
int RunCard(const Request& request, const Terminal& terminal) {
    SimulatedCard* card = terminal.simulatedCard;
    if (!card) {
        ReportFailure(terminal.err, "card : pas de carte simulée");
        return 1;
    }
    // Under the card's hold: another program's conversion never sees half
    // of the new errors.
    PortBackend& backend = CurrentPortBackend();
    backend.lockCard();
    // The text is built under the hold, so it describes exactly the errors just set, but printed
    // after the release, so a slow reader of out does not keep the card from others.
    std::string text;
    try {
        if (request.errorSeed) card->setImperfections(SimulatedImperfections::Drawn(*request.errorSeed));
        // Comes after the drawing, so if both were asked the card ends up ideal.
        if (request.makeIdeal) card->setImperfections({});
        text = CardErrorsText(*card);
    } catch (...) {
        // The hold must be released on this path too before the exception goes on, or the card
        // would stay locked.
        backend.unlockCard();
        throw;
    }
    backend.unlockCard();
    std::fputs(text.c_str(), terminal.out);
    return std::fflush(terminal.out) == 0 ? 0 : 1;
}

}  // namespace vantrel::cli
