/*
 * Holds one card's calibration in memory, backed by a file, and checks the code that opens it for
 * changes. The constructor loads the file and keeps a refusal as text instead of throwing, so the
 * object exists without a calibration. store() writes the file and then swaps the shared pointer
 * that current() hands out under the mutex.
 */
#include "scpi/card_calibration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::scpi {

CardCalibration::CardCalibration(std::string identity, std::string path, bool adminOnly)
    : identity_(std::move(identity)), path_(std::move(path)) {
    try {
        if (auto found = LoadCalibration(path_, identity_, adminOnly))
            current_ = std::make_shared<const Calibration>(std::move(*found));
    } catch (const ECalibrationRefused& refused) {
        refusal_ = refused.what();
    }
}

void CardCalibration::readSecurityCode(const std::string& file) {
    const auto refuse = [&](const std::string& why) {
        throw ECalibrationRefused("Code d'étalonnage refusé : " + file + " " + why);
    };
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) refuse(std::string(": ") + std::strerror(errno));
    struct stat st {};
    char text[256];
    ssize_t got = -1;
    // Checked on the open descriptor, so the type, owner and mode belong to the very file that is
    // read.
    const bool statted = ::fstat(fd, &st) == 0;
    if (statted && S_ISREG(st.st_mode)) got = ::read(fd, text, sizeof text);
    ::close(fd);
    if (!statted || !S_ISREG(st.st_mode)) refuse("n'est pas un fichier ordinaire");
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        refuse("doit n'être lisible que par l'utilisateur du service (mode 0600 ou 0400, à lui)");
    if (got < 0) refuse(std::string(": ") + std::strerror(errno));
    std::string code(text, static_cast<std::size_t>(got));
    while (!code.empty() && (code.back() == '\n' || code.back() == '\r' || code.back() == ' ')) code.pop_back();
    // A completely filled buffer may mean a longer file, so it is refused rather than cut.
    if (code.size() < 6 || static_cast<std::size_t>(got) == sizeof text)
        refuse("doit tenir un code de 6 à 200 caractères sur sa première ligne");
    code_ = std::move(code);
}

bool CardCalibration::codeMatches(std::string_view typed) const {
    // Without a code nothing matches, not even an empty entry.
    if (!code_) return false;
    // Every character of both looked at, whatever matches.
    unsigned char differ = static_cast<unsigned char>(typed.size() != code_->size());
    for (std::size_t i = 0; i < code_->size(); ++i)
        differ |= static_cast<unsigned char>((*code_)[i] ^ (i < typed.size() ? typed[i] : 0));
    return differ == 0;
}

std::shared_ptr<const Calibration> CardCalibration::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void CardCalibration::store(Calibration calibration) {
    calibration.card = identity_;
    // Written first: if this throws, current_ stays as it was. Holders of the old pointer keep the
    // old calibration.
    StoreCalibration(path_, calibration);
    std::lock_guard lock(mutex_);
    current_ = std::make_shared<const Calibration>(std::move(calibration));
}

}  // namespace vantrel::scpi
