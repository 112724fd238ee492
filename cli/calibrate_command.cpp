// calibrate, and the card's calibration the other commands apply.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "actions/number_text.h"
#include "card/converter.h"
#include "card/scale.h"
#include "cli/commands.h"

namespace vantrel::cli {
namespace {

std::string Today() { return DayText(std::chrono::system_clock::now()); }

// The person at the terminal; on the simulated card, the bench as well:
// EA0 and EA1 fed by SA1 and SA2, whose true volts the card knows.
class TerminalOperator final : public CalibrationOperator {
public:
    TerminalOperator(const Terminal& terminal) : terminal_(terminal) {}

    // Reads one answer character by character. Pressing Enter alone gives an empty string, which
    // is an answer; only an end of input with nothing typed gives nullopt. A last line that ends
    // without a newline still counts as an answer.
    std::optional<std::string> ask(const std::string& question) override {
        std::fputs(question.c_str(), terminal_.out);
        // Without the flush, a question that does not end in a newline could stay in the buffer
        // while the program already waits for the answer.
        std::fflush(terminal_.out);
        std::string line;
        for (int c; (c = std::fgetc(terminal_.in)) != EOF;) {
            if (c == '\n') return line;
            line += static_cast<char>(c);
        }
        if (!line.empty()) return line;
        // The question's line was never ended by the person's Enter, so this newline puts the next
        // message on a line of its own.
        std::fputs("\n", terminal_.out);
        return std::nullopt;
    }
    void say(const std::string& line) override {
        std::fprintf(terminal_.out, "%s\n", line.c_str());
        std::fflush(terminal_.out);
    }
    // Channels 0 and 1 are driven by outputs 1 and 2, hence channel + 1. The value returned is
    // what the simulated card says the output carries, not the volts asked for: the request is
    // first turned into an output code. On a real card, or for another channel, nullopt says the
    // volts could not be applied from here.
    std::optional<double> applyToInput(std::uint8_t channel, double volts) override {
        SimulatedCard* card = terminal_.simulatedCard;
        if (!card || channel > 1) return std::nullopt;
        SendOutput(channel + 1, OutputCodeOfVolts(volts));
        return card->outputVolts(channel + 1);
    }
    std::optional<double> meterOnOutput(int output) override {
        if (!terminal_.simulatedCard) return std::nullopt;
        return terminal_.simulatedCard->outputVolts(output);
    }

private:
    // Held by reference, so the Terminal must outlive this object; RunCalibrate keeps it local for
    // that reason.
    const Terminal& terminal_;
};

// Expects the year, month and day as digits at positions 0, 5 and 8, as in "2024-01-31"; std::stoi
// throws when a field does not start with a number. The sum is made on a day count, so month ends
// and leap years come out right: 30 days after 2024-01-31 is 1 March 2024.
std::string DayAfter(const std::string& today, int days) {
    const std::chrono::year_month_day day{std::chrono::year{std::stoi(today.substr(0, 4))},
                                          std::chrono::month{static_cast<unsigned>(std::stoi(today.substr(5, 2)))},
                                          std::chrono::day{static_cast<unsigned>(std::stoi(today.substr(8, 2)))}};
    return DayText(std::chrono::sys_days{day} + std::chrono::days{days});
}

}  // namespace

// Sets the identity and the path first, because loading needs both. When nothing is found or the
// file is refused, terminal.calibration is left untouched; a refusal is only reported on err and
// does not stop the command.
void FindCardCalibration(Terminal& terminal, bool simulated) {
    if (simulated && terminal.simulatedCard) {
        terminal.cardIdentity = SimulatedCardIdentity(terminal.simulatedCard->identity());
        terminal.calibrationPath = SimulatedCalibrationPath();
        terminal.calibrationByAdministrator = false;
    } else {
        terminal.cardIdentity = RealCardIdentity();
        terminal.calibrationPath = RealCalibrationPath();
        terminal.calibrationByAdministrator = true;
    }
    try {
        // The shared calibration is const: a command that wants to change it has to work on a
        // copy, as RunCalibrate does.
        if (auto found = LoadCalibration(terminal.calibrationPath, terminal.cardIdentity,
                                         terminal.calibrationByAdministrator))
            terminal.calibration = std::make_shared<const Calibration>(std::move(*found));
    } catch (const ECalibrationRefused& refused) {
        std::fprintf(terminal.err, "%s : %s ; volts nominaux.\n", programName, refused.what());
    }
}

// Builds the line that says how far the volts can be relied on, naming the inputs with their
// ranges and the output that the calibration does not cover, such as "EA3 ±2.5 V, SA1". An output
// outside 1 to outputCount, such as 0, means that no output is concerned.
std::string VoltsStandingLine(const Terminal& terminal, const std::vector<InputChoice>& inputs, int output) {
    const Calibration* calibration = terminal.calibration.get();
    std::string missing;
    // With no calibration at all nothing is listed as missing; StandingText receives the null
    // pointer and words that case itself.
    if (calibration) {
        // The channel is compared with inputCount before it serves as an index, so a channel
        // beyond the table is listed as missing instead of being read out of bounds.
        for (const InputChoice& input : inputs)
            if (input.channel >= inputCount || !calibration->inputs[input.channel][KnownRange(input.range)])
                missing += (missing.empty() ? "" : ", ") + InputName(input.channel) + " ±" +
                           GeneralNumberText(rangeFullScales[KnownRange(input.range)], '.') + " V";
        if (output >= 1 && output <= outputCount && !calibration->outputs[static_cast<std::size_t>(output - 1)])
            missing += (missing.empty() ? "SA" : ", SA") + std::to_string(output);
    }
    std::string line = std::string("Volts : ") + StandingText(calibration, Today());
    if (!missing.empty()) line += ", sans étalonnage pour " + missing;
    return line + ".";
}

// Runs the session on a copy of the current calibration, stamps it with the card, dates and count,
// then stores it. Nothing is written before the whole session has succeeded.
int RunCalibrate(const Request& request, const Terminal& terminal) {
    const std::string path = request.calibrationOutput.empty() ? terminal.calibrationPath : request.calibrationOutput;
    // Checked before any question: sudo gives the program back to the user.
    if (request.calibrationOutput.empty() && terminal.calibrationByAdministrator && ::geteuid() != 0) {
        ReportFailure(terminal.err, ("calibrate : l'étalonnage de la carte est gardé dans " +
                                     terminal.calibrationPath +
                                     ", que seul l'administrateur (root) écrit ; --output FICHIER l'écrit ailleurs, "
                                     "à installer ensuite en administrateur : install -o root -m 644 FICHIER " +
                                     terminal.calibrationPath)
                                        .c_str());
        return 1;
    }
    // Comes before the first question, so nobody starts on the wiring or the measurements for a
    // card that does not answer.
    EnsureCardAnswers();
    // Starting from the loaded calibration hands RunCalibration the earlier values along with the
    // targets to measure. If the session is stopped, this copy is dropped and the one in terminal
    // is unchanged.
    Calibration calibration = terminal.calibration ? *terminal.calibration : Calibration{};
    TerminalOperator person(terminal);
    try {
        RunCalibration(request.targets, request.meter ? OutputMeasure::meter : OutputMeasure::loopback, person,
                       calibration);
    } catch (const ECalibrationStopped& stopped) {
        ReportFailure(terminal.err, (std::string(stopped.what()) + " ; rien n'est enregistré").c_str());
        return 1;
    }
    // Read once, so that the date and the due date derived from it agree even if midnight passes
    // in between.
    const std::string today = Today();
    calibration.card = terminal.cardIdentity;
    calibration.date = today;
    calibration.due = DayAfter(today, request.dueDays);
    calibration.count += 1;
    // A reference not given on the command line carries over from the earlier calibration. The
    // note does the same when a calibration was loaded.
    if (!request.reference.empty()) calibration.reference = request.reference;
    if (!request.note.empty() || !terminal.calibration) calibration.note = request.note;
    StoreCalibration(path, calibration);
    std::fprintf(terminal.out, "Étalonnage n° %u de la %s enregistré dans %s, échéance %s.\n", calibration.count,
                 calibration.card.c_str(), path.c_str(), calibration.due.c_str());
    // The file is already stored at this point; status 1 here means that the confirmation could
    // not be printed.
    return std::fflush(terminal.out) == 0 ? 0 : 1;
}

}  // namespace vantrel::cli
