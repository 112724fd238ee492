// A card's calibration: for each input range and each output, a straight
// line from the raw code to the code a perfect card would have given (or,
// for an output, would have needed), with when it was made and when it is
// due again. Raw counts never change: only their volts, and the code sent
// for volts, are corrected.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "card/failures.h"
#include "card/ranges.h"

namespace vantrel {

// The file cannot be used: unreadable, not valid, not ours, another card's.
class ECalibrationRefused : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

// true code = gain · raw code + offset, in codes.
struct CodeLine {
    double gain = 1.0;
    double offset = 0.0;
    bool operator==(const CodeLine&) const = default;
};

struct Calibration {
    // Bounds of a line believed: a card this far off is broken, not off.
    static constexpr double gainBound = 0.1;      // |gain − 1|
    static constexpr double offsetBound = 200.0;  // codes

    std::string card;       // the identity of the card calibrated
    std::string date;       // YYYY-MM-DD, UTC
    std::string due;        // YYYY-MM-DD: past it, the calibration is overdue
    std::string reference;  // the source or meter the points were taken with
    std::uint32_t count = 0;  // calibrations made on this card so far
    std::string note;
    std::array<std::array<std::optional<CodeLine>, rangeCount>, inputCount> inputs{};
    std::array<std::optional<CodeLine>, outputCount> outputs{};

    bool operator==(const Calibration&) const = default;
};

// The volts of a raw count on an input's range, corrected when the range is
// calibrated (nominal otherwise).
double CalibratedVolts(const Calibration* calibration, std::uint16_t n, std::uint8_t channel,
                       std::uint8_t range);

// The calibration of the card a windowed program runs on, set once at its
// start before any reading (none: nominal volts), and the volts of a count
// through it: the recorder's chart, readout and export.
void UseCardCalibration(std::shared_ptr<const Calibration> calibration);
const Calibration* CardCalibrationInUse();
inline double CardVolts(std::uint16_t n, std::uint8_t channel, std::uint8_t range) {
    return CalibratedVolts(CardCalibrationInUse(), n, channel, range);
}

// The code to send to output 1 or 2 for volts, corrected when the output is
// calibrated, clamped to 0..4095.
std::uint16_t CalibratedCode(const Calibration* calibration, int output, double volts);
// The volts a code gives on output 1 or 2, as its calibration knows them.
double CalibratedOutputVolts(const Calibration* calibration, int output, std::uint16_t code);

// "2026-12-31": a day in UTC.
std::string DayText(std::chrono::system_clock::time_point when);

// What volts given with a calibration stand on, said in French beside them:
// "sans étalonnage", "étalonnage du 2026-12-31, échéance 2027-12-31",
// "étalonnage échu depuis le 2027-12-31". today: YYYY-MM-DD.
enum class CalibrationStanding { none, valid, overdue };
CalibrationStanding Standing(const Calibration* calibration, const std::string& today);
std::string StandingText(const Calibration* calibration, const std::string& today);

// The identity a card's calibration names: "carte simulée 4b01897c5b3e5f4f"
// for a simulated card, "carte au port 0x250" for the real one.
std::string SimulatedCardIdentity(std::uint64_t identity);
std::string RealCardIdentity();

// Where a card's calibration is kept: the simulated card's in the user's
// configuration ($XDG_CONFIG_HOME, else ~/.config, /vantrel/), the real
// card's in /var/lib/vantrel/, named after the card's port as its lock is,
// written by an administrator.
std::string SimulatedCalibrationPath();
std::string RealCalibrationPath();

// The calibration in the file at path, for the card `identity`: nothing
// when there is no file. Throws ECalibrationRefused when it cannot be read,
// is not valid, is another card's, or (adminOnly) may be written by anyone
// but root; ownerOnly: by anyone but the user.
std::optional<Calibration> LoadCalibration(const std::string& path, const std::string& identity, bool adminOnly);

// Writes it whole (a file beside, then renamed over), mode 0644, creating
// the folder (0755) when absent. Throws ECalibrationRefused on failure.
void StoreCalibration(const std::string& path, const Calibration& calibration);

// The text of the file, and back (throws ECalibrationRefused on an invalid
// text, naming what is wrong).
std::string CalibrationText(const Calibration& calibration);
Calibration ParseCalibration(const std::string& text);

}  // namespace vantrel
