// Acquisition on the core's schedule: the scan list, the interval, the
// count, INITiate in the background, ABORt, FETCh?, READ?, R? and the count
// of readings kept.
#include <cmath>

#include "scpi/session.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

constexpr double longestInterval = 3600.0;
constexpr double largestCount = 1e9;
// SCPI's infinity, what TRIGger:COUNt? answers for an endless run.
constexpr const char* infinity = "9.9E37";

}  // namespace

std::string Session::voltsOf(const std::vector<StoredReading>& readings,
                             const std::optional<Coefficients>& coefficients) const {
    std::vector<double> volts;
    volts.reserve(readings.size());
    for (const StoredReading& r : readings) volts.push_back(readingVolts(r, coefficients));
    return VoltsData(volts, format_, order_);
}

std::string Session::countsOf(const std::vector<StoredReading>& readings) const {
    std::vector<std::uint16_t> counts;
    counts.reserve(readings.size());
    for (const StoredReading& r : readings) counts.push_back(r.n);
    return CountsData(counts, format_, order_);
}

void Session::startRun() {
    AcquisitionPlan plan;
    for (std::uint8_t c : scan_) plan.inputs.push_back({c, ranges_[c]});
    plan.interval = interval_;
    plan.count = count_;
    plan.coefficients = activeCoefficients();
    completionPending_ = false;
    run_.start(std::move(plan));
}

void Session::addAcquisitionCommands() {
    tree_.add("ROUTe:SCAN", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        scan_ = ChannelList(call.parameters[0]);
        return std::nullopt;
    });
    tree_.add("ROUTe:SCAN", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return ChannelListText(scan_);
    });
    tree_.add("TRIGger:TIMer", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const double seconds = NumericValue(call.parameters[0], Unit::second, {0, longestInterval, 0});
        if (!(seconds >= 0 && seconds <= longestInterval)) throw ScpiError(code::dataOutOfRange, "0 to 3600 s");
        interval_ = std::chrono::nanoseconds{std::llround(seconds * 1e9)};
        return std::nullopt;
    });
    tree_.add("TRIGger:TIMer", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return NumberText(static_cast<double>(interval_.count()) / 1e9);
    });
    tree_.add("TRIGger:COUNt", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const Parameter& p = call.parameters[0];
        if (p.kind == Parameter::Kind::character && MatchesKeyword(p.text, "INFinity")) {
            count_.reset();
            return std::nullopt;
        }
        const double count = NumericValue(p, Unit::none, {1, largestCount, 1});
        if (!(count >= 1 && count <= largestCount) || count != std::floor(count))
            throw ScpiError(code::dataOutOfRange, "1 to 1E9 or INFinity");
        count_ = static_cast<std::uint64_t>(count);
        return std::nullopt;
    });
    tree_.add("TRIGger:COUNt", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return count_ ? std::to_string(*count_) : infinity;
    });
    tree_.add("INITiate[:IMMediate]", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        if (run_.running()) throw ScpiError(code::initIgnored);
        startRun();
        return std::nullopt;
    });
    tree_.add("ABORt", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        run_.abort();
        return std::nullopt;
    });
    const auto fetch = [this](bool raw) {
        return [this, raw](const Call& call) -> std::optional<std::string> {
            ExpectParameters(call, 0, 0);
            const std::vector<StoredReading> readings = run_.readings();
            return raw ? countsOf(readings) : voltsOf(readings, run_.coefficients());
        };
    };
    tree_.add("FETCh[:VOLTage][:DC]", true, fetch(false));
    tree_.add("FETCh[:VOLTage][:DC]:RAW", true, fetch(true));
    const auto read = [this, fetch](bool raw) {
        return [this, raw, fetch](const Call& call) -> std::optional<std::string> {
            ExpectParameters(call, 0, 0);
            if (!count_) throw ScpiError(code::settingsConflict, "READ? needs a finite TRIGger:COUNt");
            if (!raw && format_ == DataFormat::integer16)
                throw ScpiError(code::settingsConflict, "INTeger,16 carries raw counts only");
            startRun();
            run_.wait(identity_.clientGone);
            if (std::optional<ScpiError> failure = run_.takeFailure()) throw *failure;
            return fetch(raw)(call);
        };
    };
    tree_.add("READ[:VOLTage][:DC]", true, read(false));
    tree_.add("READ[:VOLTage][:DC]:RAW", true, read(true));
    tree_.add("R", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 1);
        double most = static_cast<double>(BackgroundRun::defaultCapacity);
        if (!call.parameters.empty()) {
            most = NumericValue(call.parameters[0], Unit::none, {1, most, most});
            if (!(most >= 1)) throw ScpiError(code::dataOutOfRange);
        }
        return voltsOf(run_.remove(static_cast<std::size_t>(most)), run_.coefficients());
    });
    tree_.add("DATA:POINts", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return std::to_string(run_.available());
    });
}

}  // namespace vantrel::scpi
