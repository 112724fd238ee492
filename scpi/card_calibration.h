// The card's calibration as the server keeps it for all its clients: the
// one in use (read by every reading and send in volts), where it is stored,
// and the code that unsecures calibration, read at start from a file only
// the service may read; never built in.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "card/calibration.h"

namespace vantrel::scpi {

class CardCalibration {
public:
    // identity: the card's, that the stored file must name. A refused file
    // leaves the card uncalibrated (refusal() says why).
    CardCalibration(std::string identity, std::string path, bool adminOnly);

    // The security code from a file of the service's, readable by it alone
    // (owner the process's user, no access for group and others); throws
    // ECalibrationRefused otherwise. Without it, calibration stays secured.
    void readSecurityCode(const std::string& file);
    bool hasSecurityCode() const { return code_.has_value(); }
    // The code compared in constant time.
    bool codeMatches(std::string_view typed) const;

    std::shared_ptr<const Calibration> current() const;
    // Stores the calibration and puts it in use; throws ECalibrationRefused.
    void store(Calibration calibration);
    const std::string& identity() const { return identity_; }
    const std::string& path() const { return path_; }
    const std::string& refusal() const { return refusal_; }

private:
    std::string identity_;
    std::string path_;
    std::optional<std::string> code_;
    std::string refusal_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Calibration> current_;
};

}  // namespace vantrel::scpi
