// CALibration: the card's calibration over SCPI, and its standing.
//
//   CALibration:SECure:STATe ON|OFF,<code>   secured unless the code is given
//   CALibration:VALue <volts>    a known voltage on the first scanned input,
//                                on its range: two points make the range's line
//   *CAL?                        both outputs through the loopback (0: done)
//   CALibration:STRing "<note>"  the note of the next store
//   CALibration:STORe            the lines taken, kept for the card
//   CALibration:DATA?            the stored calibration, a definite-length block
//   CALibration:COUNt?           calibrations stored so far
//   CALibration:DATE?            the last one's date, YYYY,MM,DD (0,0,0: none)
#include <chrono>
#include <cmath>

#include "acquisition/calibration_procedure.h"
#include "card/converter.h"
#include "scpi/data_format.h"
#include "scpi/session.h"

namespace vantrel::scpi {
namespace {

constexpr int pointReadings = 256;
// Largest standard deviation, in converter codes, that a point's readings may show.
constexpr double noiseCodes = 1.5;
// Largest distance, in codes, between a point's mean and the code its voltage should give; it
// catches a wrong voltage or a wrong input.
constexpr double nominalCodes = 40.0;

std::string Today() { return DayText(std::chrono::system_clock::now()); }

// Takes year, month and day from fixed positions (0, 5 and 8), so the text needs a four-digit year
// and two-digit month and day. Counting through sys_days carries over month ends and leap years.
std::string DayAfter(const std::string& today, int days) {
    const std::chrono::year_month_day day{std::chrono::year{std::stoi(today.substr(0, 4))},
                                          std::chrono::month{static_cast<unsigned>(std::stoi(today.substr(5, 2)))},
                                          std::chrono::day{static_cast<unsigned>(std::stoi(today.substr(8, 2)))}};
    return DayText(std::chrono::sys_days{day} + std::chrono::days{days});
}

// No one answers the loopback's questions: only the card measures.
class NoOperator final : public CalibrationOperator {
public:
    std::optional<std::string> ask(const std::string&) override { return std::nullopt; }
    void say(const std::string&) override {}
};

// The text of a string or character parameter.
std::string TextOf(const Parameter& parameter) {
    if (parameter.kind == Parameter::Kind::block || parameter.kind == Parameter::Kind::expression)
        throw ScpiError(code::dataTypeError);
    return parameter.text;
}

}  // namespace

// Null without a store or while the store holds no calibration, so callers test it. The shared
// pointer keeps one calibration whole for the caller even if another is stored meanwhile.
std::shared_ptr<const Calibration> Session::calibration() const {
    return identity_.calibration ? identity_.calibration->current() : nullptr;
}

void Session::noteCalibrationStanding() {
    if (!identity_.calibration) return;
    const bool off = Standing(calibration().get(), Today()) != CalibrationStanding::valid;
    // The event bit is raised only when the condition goes from clear to set, so a calibration
    // that stays invalid does not raise it again after it was read; the condition bit follows the
    // present standing.
    if (off && !(status_.questionableCondition & questionable::calibration))
        status_.questionableEvent |= questionable::calibration;
    if (off) status_.questionableCondition |= questionable::calibration;
    else status_.questionableCondition &= static_cast<std::uint16_t>(~questionable::calibration);
}

// Called first by the commands that measure or change the calibration. The background check keeps
// their readings from competing with a run for the card.
void Session::requireCalibrationOpen() const {
    if (!identity_.calibration) throw ScpiError(code::executionError, "no calibration store on this server");
    if (!calibrationOpen_) throw ScpiError(code::commandProtected, "CAL:SEC:STAT OFF,<code> first");
    if (runningInBackground()) throw ScpiError(code::settingsConflict, "a run or a waveform uses the card");
}

void Session::addCalibrationCommands() {
    tree_.add("CALibration:SECure:STATe", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 2);
        const bool secure = BooleanValue(call.parameters[0]);
        if (secure) {
            // Securing needs neither a store nor a code. The points are dropped, and the draft is
            // replaced at the next opening, so lines not stored are lost.
            calibrationOpen_ = false;
            calibrationPoints_.clear();
            return std::nullopt;
        }
        if (!identity_.calibration) throw ScpiError(code::executionError, "no calibration store on this server");
        if (!identity_.calibration->hasSecurityCode())
            throw ScpiError(code::commandProtected, "no security code set for this server");
        if (call.parameters.size() < 2) throw ScpiError(code::missingParameter, "the security code");
        if (!identity_.calibration->codeMatches(TextOf(call.parameters[1])))
            throw ScpiError(code::illegalParameterValue, "wrong security code");
        calibrationOpen_ = true;
        // Starts from the stored calibration, so ranges that are not measured this time keep their
        // lines.
        calibrationDraft_ = calibration() ? *calibration() : Calibration{};
        return std::nullopt;
    });
    tree_.add("CALibration:SECure:STATe", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return calibrationOpen_ ? "0" : "1";
    });
    tree_.add("CALibration:VALue", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        requireCalibrationOpen();
        const std::uint8_t channel = scan_.empty() ? 0 : scan_.front();
        const std::uint8_t range = KnownRange(ranges_[channel]);
        const double fs = rangeFullScales[range];
        const double volts = NumericValue(call.parameters[0], Unit::volt, {-fs, fs, 0.0});
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        if (!(std::abs(volts) <= fs)) throw ScpiError(code::dataOutOfRange, "within the input's range");
        double sum = 0.0, squares = 0.0;
        for (int i = 0; i < pointReadings; ++i) {
            const double n = AcquireInput(channel, range);
            sum += n;
            squares += n * n;
        }
        const double mean = sum / pointReadings;
        // Rounding can make the variance of steady readings slightly negative; the square root
        // would then be NaN, and NaN would pass the noise check below.
        const double deviation = std::sqrt(std::max(0.0, squares / pointReadings - mean * mean));
        if (deviation > noiseCodes) throw ScpiError(code::executionError, "too noisy: the point is refused");
        // The ideal code for the voltage, from 0 at -fs to codeSteps at +fs: 5 V on a 10 V range
        // gives 15 / 20, so 0.75 of codeSteps.
        const double nominal = (volts + fs) / (2.0 * fs) * codeSteps;
        if (std::abs(mean - nominal) > nominalCodes)
            throw ScpiError(code::dataOutOfRange, "reading too far from the voltage given: the point is refused");
        // The other point of the same input range, the farthest from this one.
        const CalibrationPoint* other = nullptr;
        for (const CalibrationPoint& p : calibrationPoints_)
            if (p.channel == channel && p.range == range && (!other || std::abs(p.count - mean) > std::abs(other->count - mean)))
                other = &p;
        // Points closer than a quarter of the scale would let noise tilt the line, so no line is
        // made from them; this also keeps the divisor below away from zero.
        if (other && std::abs(other->count - mean) >= codeSteps / 4.0) {
            const double t0 = (other->volts + fs) / (2.0 * fs) * codeSteps;
            // The line turns a measured count into the ideal code. If counts 1000 and 3000 should
            // be 1003 and 3007, the gain is 2004 / 2000 = 1.002 and the offset 1003 - 1002 = 1.
            CodeLine line{(nominal - t0) / (mean - other->count), 0.0};
            line.offset = t0 - line.gain * other->count;
            if (!(std::abs(line.gain - 1.0) <= Calibration::gainBound) || !(std::abs(line.offset) <= Calibration::offsetBound))
                throw ScpiError(code::dataOutOfRange, "line beyond a sound card's bounds");
            calibrationDraft_.inputs[channel][range] = line;
        }
        // Reached only by accepted points, as the refusals above throw first. A first point is
        // kept without a line and waits for its partner.
        calibrationPoints_.push_back({channel, range, volts, mean});
        return std::nullopt;
    });
    tree_.add("*CAL", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        requireCalibrationOpen();
        NoOperator none;
        // Measured on a copy, so a calibration that stops halfway leaves the draft untouched.
        Calibration trial = calibrationDraft_;
        // The outputs the server's own: -221 while another client holds
        // one; both count as reset afterwards.
        std::optional<std::string> stopped;
        outputs_.whileHeld(
            [&] {
                try {
                    RunCalibration({{true, 1, 0}, {true, 2, 0}}, OutputMeasure::loopback, none, trial);
                } catch (const ECalibrationStopped& refused) {
                    // Caught inside the callback and carried out as text, so that whileHeld
                    // returns normally and the query can still answer.
                    stopped = refused.what();
                }
            },
            this);
        if (stopped) {
            // Queued rather than thrown, because the client waits for an answer: 1 tells it to
            // look in the error queue.
            pushError(ScpiError(code::executionError, *stopped));
            return "1";
        }
        calibrationDraft_ = trial;
        return "0";
    });
    tree_.add("CALibration:STRing", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        requireCalibrationOpen();
        if (call.parameters[0].kind != Parameter::Kind::string) throw ScpiError(code::dataTypeError, "a quoted note");
        if (call.parameters[0].text.size() > 200) throw ScpiError(code::dataOutOfRange, "200 characters at most");
        calibrationNote_ = call.parameters[0].text;
        return std::nullopt;
    });
    tree_.add("CALibration:STRing", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        const auto current = calibration();
        std::string text = "\"";
        for (char c : current ? current->note : std::string()) {
            text += c;
            // A quote inside the note is doubled, as in a SCPI string: a"b is answered as "a""b".
            // Without a calibration the answer is an empty pair of quotes.
            if (c == '"') text += '"';
        }
        return text + "\"";
    });
    tree_.add("CALibration:STORe", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        requireCalibrationOpen();
        Calibration stored = calibrationDraft_;
        const auto current = calibration();
        // Counts on from the calibration in force now, not from the draft, which may date from
        // before another session's store.
        stored.count = (current ? current->count : 0) + 1;
        stored.date = Today();
        stored.due = DayAfter(stored.date, 365);
        if (stored.reference.empty()) stored.reference = "SCPI";
        // Without a new note, the one that came with the draft is kept.
        if (calibrationNote_) stored.note = *calibrationNote_;
        try {
            // A refusal throws before the session's draft, points and note are touched, so the
            // client can try again.
            identity_.calibration->store(stored);
        } catch (const ECalibrationRefused& refused) {
            throw ScpiError(code::executionError, refused.what());
        }
        // Read back from the store, since store() fills in the card's identity on its own copy.
        calibrationDraft_ = *calibration();
        calibrationPoints_.clear();
        calibrationNote_.reset();
        // The new calibration can change the standing, so the questionable bit is brought up to
        // date at once.
        noteCalibrationStanding();
        return std::nullopt;
    });
    tree_.add("CALibration:DATA", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        const auto current = calibration();
        // Without a calibration this is a block of length zero, not an error.
        const std::string text = current ? CalibrationText(*current) : std::string();
        return BlockHeader(text.size()) + text;
    });
    tree_.add("CALibration:COUNt", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        const auto current = calibration();
        return std::to_string(current ? current->count : 0);
    });
    tree_.add("CALibration:DATE", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        const auto current = calibration();
        if (!current) return "0,0,0";
        const std::string& d = current->date;
        // Going through integers drops leading zeros: month 05 is answered as 5.
        return std::to_string(std::stoi(d.substr(0, 4))) + "," + std::to_string(std::stoi(d.substr(5, 2))) + "," +
               std::to_string(std::stoi(d.substr(8, 2)));
    });
}

}  // namespace vantrel::scpi
