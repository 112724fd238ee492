/*
 * Corrects volts and codes of the card with straight lines in codes, and keeps those lines in a
 * JSON file. Reading a file runs LoadCalibration, then ParseCalibration, then the field checks,
 * and a line that fails a check refuses the whole file rather than leaving part of it in use.
 * Writing goes from CalibrationText through a file beside the target to a rename. A range or
 * output without a line falls back to the nominal conversion. One process-wide calibration is held
 * here for callers that pass none of their own; it has no lock, so it must be set before readings
 * start.
 */
#include "card/calibration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "card/card_lock.h"
#include "card/scale.h"

namespace vantrel {
namespace {

using Json = nlohmann::json;

// The outputs span 20 V in codeSteps steps, so this times a code, plus outputLowestVolts, gives
// nominal volts.
constexpr double outputVoltsPerCode = 20.0 / codeSteps;

std::string InputText(int channel) { return "EA" + std::to_string(channel); }

// Keeps the gain between 0.9 and 1.1, so CalibratedCode can divide by it without meeting zero.
bool Believable(const CodeLine& line) {
    return std::isfinite(line.gain) && std::isfinite(line.offset) &&
           std::abs(line.gain - 1.0) <= Calibration::gainBound &&
           std::abs(line.offset) <= Calibration::offsetBound;
}

// Takes exactly ten characters in the form YYYY-MM-DD. The digits are checked before std::stoi,
// which would throw on other text. The fixed width matters to Standing, which compares days as
// strings. The day is held to 1..31 whatever the month.
bool IsDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    const int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// LoadCalibration cuts this prefix off by its length when it adds the path to a message, so the
// wording must stay the same in both places.
[[noreturn]] void Refuse(const std::string& why) { throw ECalibrationRefused("Étalonnage refusé : " + why); }

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// The line applies to the raw code first, and the result is then scaled: corrected code 0 gives
// -fs and codeSteps / 2 gives 0 V. The corrected code is neither rounded nor clamped, so volts may
// fall slightly outside the range: with gain 1 and offset -5, a raw 0 reads five steps below -fs.
double CalibratedVolts(const Calibration* calibration, std::uint16_t n, std::uint8_t channel, std::uint8_t range) {
    if (calibration && channel < inputCount) {
        if (const auto& line = calibration->inputs[channel][KnownRange(range)]) {
            const double fs = rangeFullScales[KnownRange(range)];
            return (line->gain * n + line->offset) * (fs / (codeSteps / 2)) - fs;
        }
    }
    return RangeVolts(n, range);
}

namespace {
// Made on first call, so it can be used whatever the order in which other static objects are
// built.
std::shared_ptr<const Calibration>& KeptInUse() {
    static std::shared_ptr<const Calibration> kept;
    return kept;
}
}  // namespace

void UseCardCalibration(std::shared_ptr<const Calibration> calibration) { KeptInUse() = std::move(calibration); }

// The pointer is borrowed: a later UseCardCalibration may free what it points to.
const Calibration* CardCalibrationInUse() { return KeptInUse().get(); }

// Solves the line backwards: wanted is the code a perfect output would need, and the code sent is
// (wanted - offset) / gain. With gain 1.01 and offset -3, a wanted 2048 becomes 2051 / 1.01 =
// 2030.69, so 2031 is sent.
std::uint16_t CalibratedCode(const Calibration* calibration, int output, double volts) {
    const std::size_t index = output == 1 ? 0 : 1;
    if (!calibration || !calibration->outputs[index]) return OutputCodeOfVolts(volts);
    const CodeLine& line = *calibration->outputs[index];
    const double wanted = (volts - outputLowestVolts) / outputVoltsPerCode;
    const double code = std::round((wanted - line.offset) / line.gain);
    // Written as a negation so that NaN lands here too; converting NaN or an out-of-range value to
    // uint16_t would be undefined.
    if (!(code >= 0.0)) return 0;
    if (code > topCode) return topCode;
    return static_cast<std::uint16_t>(code);
}

// The inverse of CalibratedCode up to its rounding and clamping. The mask keeps only the bits of
// topCode before the line is applied.
double CalibratedOutputVolts(const Calibration* calibration, int output, std::uint16_t code) {
    const std::size_t index = output == 1 ? 0 : 1;
    if (!calibration || !calibration->outputs[index]) return OutputCodeVolts(code);
    const CodeLine& line = *calibration->outputs[index];
    return (line.gain * (code & topCode) + line.offset) * outputVoltsPerCode + outputLowestVolts;
}

// The clock counts in UTC, so the day may differ from the local one. floor, unlike a plain cast,
// also gives the right day for instants before 1970.
std::string DayText(std::chrono::system_clock::time_point when) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(when)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

// Year-first text of fixed width sorts as dates do, so a string comparison is enough. The due day
// itself is still valid: due 2027-12-31 becomes overdue on 2028-01-01.
CalibrationStanding Standing(const Calibration* calibration, const std::string& today) {
    if (!calibration) return CalibrationStanding::none;
    return today > calibration->due ? CalibrationStanding::overdue : CalibrationStanding::valid;
}

std::string StandingText(const Calibration* calibration, const std::string& today) {
    switch (Standing(calibration, today)) {
    case CalibrationStanding::none: return "sans étalonnage";
    case CalibrationStanding::overdue: return "étalonnage échu depuis le " + calibration->due;
    case CalibrationStanding::valid: break;
    }
    return "étalonnage du " + calibration->date + ", échéance " + calibration->due;
}

// The number is printed in decimal. LoadCalibration compares this text exactly with the one stored
// in the file, so a change of wording here makes existing files look like another card's.
std::string SimulatedCardIdentity(std::uint64_t identity) {
    char text[64];
    std::snprintf(text, sizeof text, "carte simulée n° %llu", static_cast<unsigned long long>(identity));
    return text;
}

std::string RealCardIdentity() {
    char text[32];
    std::snprintf(text, sizeof text, "carte au port 0x%03x", static_cast<unsigned>(cardFirstPort));
    return text;
}

std::string SimulatedCalibrationPath() {
    std::string config;
    // A variable counts only when it holds an absolute path; an empty or relative one is passed by
    // for the next choice.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') config = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') config = std::string(home) + "/.config";
    else config = "/tmp";
    return config + "/vantrel/etalonnage-carte-simulee.json";
}

std::string RealCalibrationPath() {
    // Named as the card's lock is, in a folder that outlives a restart.
    std::string lock = CardLockPath();
    // "/run/lock/vantrel-0x250.lock" gives "vantrel-0x250.lock", then
    // "/var/lib/vantrel/vantrel-0x250.etalonnage.json".
    const std::string name = lock.substr(lock.rfind('/') + 1);
    return "/var/lib/vantrel/" + name.substr(0, name.rfind('.')) + ".etalonnage.json";
}

// Only calibrated ranges and outputs are written; one absent from the file reads back as
// uncalibrated. A range is named by its full scale in volts, not its index, and the parser finds
// it again by exact equality, which holds because the library writes doubles so that they read
// back unchanged.
std::string CalibrationText(const Calibration& c) {
    Json inputs = Json::array(), outputs = Json::array();
    for (int channel = 0; channel < inputCount; ++channel)
        for (std::size_t range = 0; range < rangeCount; ++range)
            if (const auto& line = c.inputs[static_cast<std::size_t>(channel)][range])
                inputs.push_back({{"entree", InputText(channel)},
                                  {"calibre", rangeFullScales[range]},
                                  {"gain", line->gain},
                                  {"decalage", line->offset}});
    for (int output = 0; output < outputCount; ++output)
        if (const auto& line = c.outputs[static_cast<std::size_t>(output)])
            outputs.push_back({{"sortie", "SA" + std::to_string(output + 1)},
                               {"gain", line->gain},
                               {"decalage", line->offset}});
    const Json json{{"carte", c.card},       {"date", c.date},       {"echeance", c.due},
                    {"reference", c.reference}, {"nombre", c.count},   {"note", c.note},
                    {"entrees", inputs},     {"sorties", outputs}};
    return json.dump(2) + "\n";
}

namespace {

Calibration ParseCalibrationJson(const std::string& text) {
    // With exceptions turned off, bad syntax gives a discarded value instead of a throw.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) Refuse("le fichier n'est pas du JSON");
    // Hands back a reference into json, which outlives its uses here. The type must match exactly,
    // since nothing is converted.
    const auto field = [&](const char* name, Json::value_t type) -> const Json& {
        const auto found = json.find(name);
        if (found == json.end() || found->type() != type) Refuse(std::string("champ « ") + name + " » absent ou mal formé");
        return *found;
    };
    Calibration c;
    c.card = field("carte", Json::value_t::string).get<std::string>();
    c.date = field("date", Json::value_t::string).get<std::string>();
    c.due = field("echeance", Json::value_t::string).get<std::string>();
    c.reference = field("reference", Json::value_t::string).get<std::string>();
    c.note = field("note", Json::value_t::string).get<std::string>();
    const Json& count = json.contains("nombre") ? json.at("nombre") : Json();
    // The parser stores only non-negative integers as unsigned, so -1 and 3.0 are both refused.
    // The bound keeps the narrowing to 32 bits exact.
    if (!count.is_number_unsigned() || count.get<std::uint64_t>() > 0xFFFFFFFFU) Refuse("champ « nombre » absent ou mal formé");
    c.count = count.get<std::uint32_t>();
    if (!IsDay(c.date) || !IsDay(c.due)) Refuse("date ou échéance hors de la forme AAAA-MM-JJ");
    // Presence is tested before item["gain"] because operator[] on a const object requires the key
    // to exist.
    const auto line = [](const Json& item) {
        if (!item.is_object() || !item.contains("gain") || !item.contains("decalage") || !item["gain"].is_number() ||
            !item["decalage"].is_number())
            Refuse("une droite sans gain ni décalage");
        const CodeLine l{item["gain"].get<double>(), item["decalage"].get<double>()};
        if (!Believable(l)) Refuse("une droite hors des bornes (gain à 10 % de 1, décalage à 200 codes)");
        return l;
    };
    for (const Json& item : field("entrees", Json::value_t::array)) {
        int channel = -1;
        for (int i = 0; i < inputCount; ++i)
            if (item.is_object() && item.value("entree", "") == InputText(i)) channel = i;
        if (channel < 0 || !item.contains("calibre") || !item["calibre"].is_number()) Refuse("une entrée inconnue");
        std::optional<std::size_t> range;
        for (std::size_t r = 0; r < rangeCount; ++r)
            if (item["calibre"].get<double>() == rangeFullScales[r]) range = r;
        if (!range) Refuse("un calibre inconnu");
        auto& slot = c.inputs[static_cast<std::size_t>(channel)][*range];
        // A second line for the same input and range is refused, rather than letting the last one
        // win silently.
        if (slot) Refuse(InputText(channel) + " donnée deux fois pour un calibre");
        slot = line(item);
    }
    for (const Json& item : field("sorties", Json::value_t::array)) {
        const std::string name = item.is_object() ? item.value("sortie", "") : "";
        if (name != "SA1" && name != "SA2") Refuse("une sortie inconnue");
        auto& slot = c.outputs[name == "SA1" ? 0 : 1];
        if (slot) Refuse(name + " donnée deux fois");
        slot = line(item);
    }
    return c;
}

}  // namespace

// Refusals raised by the checks pass through unchanged; only the library's own exceptions are
// turned into one, for instance when "entree" holds a number and item.value throws.
Calibration ParseCalibration(const std::string& text) {
    try {
        return ParseCalibrationJson(text);
    } catch (const Json::exception&) {
        // A field of another type than it should have.
        Refuse("un champ mal formé");
    }
}

// The checks use fstat on the open descriptor, so they concern the very file that is read, even if
// the path is replaced meanwhile. O_NOFOLLOW refuses a symbolic link as the last part of the path.
std::optional<Calibration> LoadCalibration(const std::string& path, const std::string& identity, bool adminOnly) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // No file means a card not calibrated yet, which is not a failure.
        if (errno == ENOENT) return std::nullopt;
        Refuse(path + " : " + std::strerror(errno));
    }
    struct stat st {};
    std::string text;
    const bool statted = ::fstat(fd, &st) == 0;
    // The shift binds tighter than the comparison: the limit is 1,048,576 bytes. The refusals wait
    // until the descriptor is closed.
    if (statted && S_ISREG(st.st_mode) && st.st_size <= 1 << 20) {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t got = ::read(fd, text.data(), text.size());
        text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!statted || !S_ISREG(st.st_mode)) Refuse(path + " n'est pas un fichier ordinaire");
    if (st.st_size > 1 << 20) Refuse(path + " est trop grand");
    // The owner must be root or the effective user, and neither group nor others may have write
    // permission; this is settled before the text is parsed.
    const uid_t writer = adminOnly ? 0 : ::geteuid();
    if (st.st_uid != writer || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        Refuse(path + (adminOnly ? " peut être écrit par un autre que l'administrateur"
                                 : " peut être écrit par un autre que son utilisateur"));
    Calibration calibration;
    try {
        calibration = ParseCalibration(text);
    } catch (const ECalibrationRefused& refused) {
        Refuse(path + " : " + std::string(refused.what()).substr(std::strlen("Étalonnage refusé : ")));
    }
    if (calibration.card != identity)
        Refuse(path + " est celui de la " + calibration.card + ", pas de la " + identity);
    return calibration;
}

void StoreCalibration(const std::string& path, const Calibration& calibration) {
    const std::string folder = Folder(path);
    // The parents of the folder, then the folder: 0755.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) Refuse(part + " : " + std::strerror(errno));
        if (slash == std::string::npos) break;
    }
    const std::string fresh = path + ".nouveau";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) Refuse(fresh + " : " + std::strerror(errno));
    const std::string text = CalibrationText(calibration);
    // fchmod sets the mode whatever the umask, and also on a leftover file, whose mode open leaves
    // alone. fsync comes before the rename so that the final name is not given to data still
    // unwritten.
    const bool written = ::fchmod(fd, 0644) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         ::fsync(fd) == 0;
    // Saved at once because close may change errno; likewise the rename's errno is taken before
    // unlink.
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
        const int why = written ? errno : error;
        ::unlink(fresh.c_str());
        Refuse(path + " : " + std::strerror(why));
    }
}

}  // namespace vantrel
