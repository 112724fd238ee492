#include "card/shared_simulated_card.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace vantrel {
namespace {

constexpr char layoutMagic[8] = "VANTSIM";
constexpr mode_t cardFileMode = 0600;
constexpr int openFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The file, as mapped: a header that says what it is, then the card.
struct SharedCardLayout {
    char magic[8];
    std::uint32_t version;
    std::uint32_t size;     // sizeof(SharedCardLayout)
    std::int64_t originNs;  // the monotonic clock at the card's power-on
    SimulatedCardState state;
};
static_assert(std::is_trivially_copyable_v<SharedCardLayout>);
static_assert(std::is_standard_layout_v<SharedCardLayout>);

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw ESharedCardRefused("Carte simulée refusée : " + path + " " + reason);
}

// What is wrong with the opened file, or nothing.
std::string FileProblem(const struct stat& st) {
    char text[96];
    if (!S_ISREG(st.st_mode)) return "n'est pas un fichier ordinaire";
    if (st.st_uid != geteuid()) return "appartient à un autre utilisateur";
    if ((st.st_mode & 07777) != cardFileMode) {
        std::snprintf(text, sizeof text, "a le mode %04o au lieu de 0600",
                      static_cast<unsigned>(st.st_mode & 07777));
        return text;
    }
    if (st.st_size != static_cast<off_t>(sizeof(SharedCardLayout))) {
        std::snprintf(text, sizeof text, "a une taille de %lld octets au lieu de %zu",
                      static_cast<long long>(st.st_size), sizeof(SharedCardLayout));
        return text;
    }
    return {};
}

std::string LayoutProblem(const SharedCardLayout& layout) {
    if (std::memcmp(layout.magic, layoutMagic, sizeof layoutMagic) != 0 ||
        layout.size != sizeof(SharedCardLayout)) {
        return "n'est pas une carte simulée";
    }
    if (layout.version != SharedSimulatedCard::layoutVersion) {
        return "est d'une autre version (" + std::to_string(layout.version) + " au lieu de " +
               std::to_string(SharedSimulatedCard::layoutVersion) + ")";
    }
    return {};
}

// Opens the card's file, creating it when absent, and maps it. Runs under
// the card's lock, so a card is created and powered on by one program.
SharedCardLayout* MapCardFile(const std::string& path) {
    bool created = false;
    int fd = ::open(path.c_str(), openFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), openFlags | O_CREAT | O_EXCL, cardFileMode);
        created = fd >= 0;
        if (created && (::fchmod(fd, cardFileMode) != 0 ||
                        ::ftruncate(fd, sizeof(SharedCardLayout)) != 0)) {
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            Refuse(path, std::string(": ") + std::strerror(error));
        }
    }
    if (fd < 0) {
        if (errno == ELOOP) Refuse(path, "est un lien symbolique");
        if (errno == EISDIR || errno == ENXIO) Refuse(path, "n'est pas un fichier ordinaire");
        Refuse(path, std::string(": ") + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        Refuse(path, std::string(": ") + std::strerror(error));
    }
    if (const std::string problem = FileProblem(st); !problem.empty()) {
        ::close(fd);
        Refuse(path, problem);
    }
    void* mapping = ::mmap(nullptr, sizeof(SharedCardLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);
    if (mapping == MAP_FAILED) Refuse(path, std::string(": ") + std::strerror(error));
    auto* layout = static_cast<SharedCardLayout*>(mapping);
    if (created) {
        // Power-on: both outputs at 0 V, no conversion under way.
        layout = new (mapping) SharedCardLayout{};
        std::memcpy(layout->magic, layoutMagic, sizeof layoutMagic);
        layout->version = SharedSimulatedCard::layoutVersion;
        layout->size = sizeof(SharedCardLayout);
        layout->originNs = MonotonicNs();
    } else if (const std::string problem = LayoutProblem(*layout); !problem.empty()) {
        ::munmap(mapping, sizeof(SharedCardLayout));
        Refuse(path, problem);
    }
    return layout;
}

}  // namespace

std::string SharedCardFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && *runtime) {
        folder = runtime;
    } else {
        folder = "/tmp/vantrel-" + std::to_string(geteuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            throw ESharedCardRefused("Dossier de la carte simulée inutilisable : " + folder + " : " +
                                     std::strerror(errno));
        }
    }
    struct stat st {};
    const char* problem = nullptr;
    if (::lstat(folder.c_str(), &st) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        problem = "n'est pas un dossier";
    } else if (st.st_uid != geteuid()) {
        problem = "appartient à un autre utilisateur";
    } else if ((st.st_mode & 022) != 0) {
        problem = "est ouvert en écriture à d'autres utilisateurs";
    }
    if (problem) {
        throw ESharedCardRefused("Dossier de la carte simulée refusé : " + folder + " " + problem);
    }
    return folder;
}

SharedSimulatedCard::SharedSimulatedCard(CardFault fault, const std::string& folder)
    : path_(folder + "/" + fileName), lock_(path_ + ".lock") {
    lock_.acquire();
    SharedCardLayout* layout = nullptr;
    try {
        layout = MapCardFile(path_);
    } catch (...) {
        lock_.release();
        throw;
    }
    lock_.release();
    mapping_ = layout;
    const std::int64_t origin = layout->originNs;
    card_ = std::make_unique<SimulatedCard>(
        fault, [origin] { return static_cast<double>(MonotonicNs() - origin) * 1e-9; }, &layout->state);
}

SharedSimulatedCard::~SharedSimulatedCard() {
    card_.reset();
    if (mapping_) ::munmap(mapping_, sizeof(SharedCardLayout));
}

void SharedSimulatedCard::lockCard() {
    lock_.acquire();
    holder_ = std::this_thread::get_id();
}

void SharedSimulatedCard::unlockCard() noexcept {
    holder_ = std::thread::id{};
    lock_.release();
}

void SharedSimulatedCard::requireLock(Port port, bool write, int width) const {
    if (holder_ == std::this_thread::get_id()) return;
    throw ECardMisuse("Accès à la carte simulée sans tenir son verrou : " + AccessText(port, write, width));
}

void SharedSimulatedCard::writeByte(Port port, std::uint8_t value) {
    requireLock(port, true, 8);
    card_->writeByte(port, value);
}

std::uint8_t SharedSimulatedCard::readByte(Port port) {
    requireLock(port, false, 8);
    return card_->readByte(port);
}

void SharedSimulatedCard::writeWord(Port port, std::uint16_t value) {
    requireLock(port, true, 16);
    card_->writeWord(port, value);
}

std::uint16_t SharedSimulatedCard::readWord(Port port) {
    requireLock(port, false, 16);
    return card_->readWord(port);
}

}  // namespace vantrel
