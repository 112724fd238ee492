#include "card/shared_simulated_card.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "card/mapping_guard.h"
#include "card/output_reservation.h"

namespace vantrel {
namespace {

constexpr char layoutMagic[8] = "VANTSIM";
constexpr mode_t cardFileMode = 0600;
constexpr int openFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// A program named in the card: an output's holder, the last resetter.
struct ProgramRecord {
    std::int32_t pid;
    char name[20];
};

// The file, as mapped: a header that says what it is, then the card, then
// who holds its outputs and who reset them last.
struct SharedCardLayout {
    char magic[8];
    std::uint32_t version;
    std::uint32_t size;     // sizeof(SharedCardLayout)
    std::int64_t originNs;  // the monotonic clock at the card's power-on
    pthread_mutex_t lock;   // robust, process-shared, priority inheritance
    SimulatedCardState state;
    ProgramRecord holders[2];  // valid while its output's byte is locked
    ProgramRecord lastReset;
};
static_assert(std::is_standard_layout_v<SharedCardLayout>);

// What a file must hold before its layout can be told.
struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t size;
};
static_assert(offsetof(SharedCardLayout, originNs) == sizeof(Header));

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::size_t MappedLength() {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (sizeof(SharedCardLayout) + page - 1) / page * page;
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw ESharedCardRefused("Carte simulée refusée : " + path + " " + reason);
}

[[noreturn]] void RefuseError(const std::string& path, int error) {
    Refuse(path, std::string(": ") + std::strerror(error));
}

// What is wrong with the opened file's kind, owner or mode, or nothing.
std::string FileProblem(const struct stat& st) {
    char text[96];
    if (!S_ISREG(st.st_mode)) return "n'est pas un fichier ordinaire";
    if (st.st_uid != geteuid()) return "appartient à un autre utilisateur";
    if ((st.st_mode & 07777) != cardFileMode) {
        std::snprintf(text, sizeof text, "a le mode %04o au lieu de 0600",
                      static_cast<unsigned>(st.st_mode & 07777));
        return text;
    }
    return {};
}

// What is wrong with the file's header and size, or nothing: the magic
// first, then the version, and only then the size that version has.
std::string LayoutProblem(const Header& header, off_t fileSize) {
    if (std::memcmp(header.magic, layoutMagic, sizeof layoutMagic) != 0) {
        return "n'est pas une carte simulée";
    }
    if (header.version != SharedSimulatedCard::layoutVersion) {
        return "est d'une autre version (" + std::to_string(header.version) + " au lieu de " +
               std::to_string(SharedSimulatedCard::layoutVersion) +
               ") : la supprimer, les programmes de la carte arrêtés, en fait une nouvelle";
    }
    if (header.size != sizeof(SharedCardLayout) || fileSize != static_cast<off_t>(sizeof(SharedCardLayout))) {
        char text[96];
        std::snprintf(text, sizeof text, "a une taille de %lld octets au lieu de %zu",
                      static_cast<long long>(fileSize), sizeof(SharedCardLayout));
        return text;
    }
    return {};
}

// A file that never got its header: a creation cut short by an older
// program, or a file emptied by hand. Nothing in it is worth keeping.
bool HeaderLess(const Header& header, off_t fileSize) {
    static constexpr char none[8] = {};
    return fileSize < static_cast<off_t>(sizeof(Header)) ||
           std::memcmp(header.magic, none, sizeof none) == 0;
}

// Where the kernel offers no priority inheritance, the lock is still robust
// and shared, its waiters woken as the kernel chooses.
int InitialiseLock(pthread_mutex_t* lock) {
    int made = EINVAL;
    for (const bool inherit : {true, false}) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        if (inherit) pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
        made = pthread_mutex_init(lock, &attributes);
        pthread_mutexattr_destroy(&attributes);
        if (made == 0) break;
    }
    return made;
}

// Makes a card at power-on in a file with no name yet (or, where the file
// system cannot, a name of its own), with its blocks reserved, so that a
// full folder is said here and never found on a later access. Then links it
// at path, replacing what is there when `replace`. Runs under the card's
// file lock.
void CreateCardFile(const std::string& folder, const std::string& path, bool replace) {
    std::string named;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, cardFileMode);
    if (fd < 0) {
        named = path + ".XXXXXX";
        fd = ::mkostemp(named.data(), O_CLOEXEC);
        if (fd < 0) RefuseError(path, errno);
    }
    const auto fail = [&](int error) {
        ::close(fd);
        if (!named.empty()) ::unlink(named.c_str());
        RefuseError(path, error);
    };
    if (::fchmod(fd, cardFileMode) != 0) fail(errno);
    if (const int error = ::posix_fallocate(fd, 0, sizeof(SharedCardLayout)); error != 0) fail(error);
    void* mapping = ::mmap(nullptr, MappedLength(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) fail(errno);
    auto* layout = new (mapping) SharedCardLayout{};
    std::memcpy(layout->magic, layoutMagic, sizeof layoutMagic);
    layout->version = SharedSimulatedCard::layoutVersion;
    layout->size = sizeof(SharedCardLayout);
    layout->originNs = MonotonicNs();
    // Another card each time one is made, for its calibration.
    std::uint64_t identity = 0;
    while (identity == 0)
        if (::getrandom(&identity, sizeof identity, 0) != static_cast<ssize_t>(sizeof identity)) fail(errno);
    layout->state.identity = identity;
    const int locked = InitialiseLock(&layout->lock);
    ::munmap(mapping, MappedLength());
    if (locked != 0) fail(locked);

    if (named.empty()) {
        // Whole: now it gets a name.
        named = path + ".nouvelle";
        ::unlink(named.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            named.clear();
            fail(errno);
        }
    }
    const int linked = replace ? ::rename(named.c_str(), path.c_str()) : ::link(named.c_str(), path.c_str());
    const int error = errno;
    ::unlink(named.c_str());
    ::close(fd);
    // Made meanwhile by a program that does not take the file lock: opened
    // as found.
    if (linked != 0 && error != EEXIST) RefuseError(path, error);
}

// Opens the card's file, making it when absent or header-less, and checks
// that it is ours and of our layout. Runs under the card's file lock.
int OpenCardFile(const std::string& folder, const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.c_str(), openFlags);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT) {
                CreateCardFile(folder, path, false);
                continue;
            }
            if (error == ELOOP) Refuse(path, "est un lien symbolique");
            if (error == EISDIR || error == ENXIO) Refuse(path, "n'est pas un fichier ordinaire");
            RefuseError(path, error);
        }
        struct stat st {};
        Header header{};
        std::string problem;
        if (::fstat(fd, &st) != 0) {
            problem = std::string(": ") + std::strerror(errno);
        } else if (problem = FileProblem(st); problem.empty()) {
            const ssize_t got = ::pread(fd, &header, sizeof header, 0);
            if (got < 0) problem = std::string(": ") + std::strerror(errno);
            if (got < static_cast<ssize_t>(sizeof header)) st.st_size = std::min<off_t>(st.st_size, got);
            if (problem.empty() && HeaderLess(header, st.st_size)) {
                ::close(fd);
                CreateCardFile(folder, path, true);
                continue;
            }
            if (problem.empty()) problem = LayoutProblem(header, st.st_size);
        }
        if (!problem.empty()) {
            ::close(fd);
            Refuse(path, problem);
        }
        return fd;
    }
    Refuse(path, "change sans cesse");
}

// An origin in the file's future, or one that would overflow, is taken as
// now: the time-varying inputs start again, nothing overflows.
std::int64_t SaneOrigin(std::int64_t origin) {
    const std::int64_t now = MonotonicNs();
    return origin < 0 || origin > now ? now : origin;
}

timespec MonotonicDeadline(std::chrono::milliseconds wait) {
    const std::int64_t at = MonotonicNs() + std::chrono::nanoseconds(wait).count();
    return {static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
}

ProgramRecord RecordOf(const PortBackend::Program& program) {
    ProgramRecord record{};
    record.pid = static_cast<std::int32_t>(program.pid);
    std::strncpy(record.name, program.name.c_str(), sizeof record.name - 1);
    return record;
}

PortBackend::Program ProgramOf(const ProgramRecord& record) {
    return {std::string(record.name, strnlen(record.name, sizeof record.name)), record.pid};
}

// Output 1's reservation is byte 1 of the file, output 2's byte 2.
struct flock OutputByte(int output, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = output == 1 ? 1 : 2;
    range.l_len = 1;
    return range;
}

}  // namespace

struct SharedSimulatedCard::Mapping {
    Mapping(int descriptor, CardFault fault) : fd(descriptor) {
        void* base = ::mmap(nullptr, MappedLength(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            throw ESharedCardRefused(std::string("Carte simulée inutilisable : mmap : ") + std::strerror(error));
        }
        layout = static_cast<SharedCardLayout*>(base);
        guard = std::make_unique<GuardedMapping>(base, MappedLength());
        const std::int64_t origin = SaneOrigin(layout->originNs);
        card = std::make_unique<SimulatedCard>(
            fault, [origin] { return static_cast<double>(MonotonicNs() - origin) * 1e-9; }, &layout->state);
    }
    ~Mapping() {
        card.reset();
        // Retired or lost: its zero pages stay (see retire()).
        const bool keep = fd < 0 || guard->lost();
        guard.reset();
        if (keep) return;
        ::munmap(layout, MappedLength());
        ::close(fd);
    }

    // Replaced by the file now at the path: its pages become zero pages of
    // the process's own, which no change of the old file can reach. Not
    // unmapped: it may be named by a thread's list of robust locks, and by
    // a card() handed out before.
    void retire() {
        if (!guard->lost()) {
            ::mmap(layout, MappedLength(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        }
        guard.reset();
        ::close(fd);
        fd = -1;
    }

    // The file at the path is still the one mapped, and still whole.
    bool stillAtPath(const std::string& path) const {
        struct stat held {}, named {};
        return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
               held.st_ino == named.st_ino && held.st_size == static_cast<off_t>(sizeof(SharedCardLayout));
    }

    int fd;
    SharedCardLayout* layout = nullptr;
    std::unique_ptr<GuardedMapping> guard;
    std::unique_ptr<SimulatedCard> card;
};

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

SharedSimulatedCard::SharedSimulatedCard(CardFault fault, const std::string& folder,
                                         std::chrono::milliseconds wait)
    : fault_(fault), path_(folder + "/" + fileName), wait_(wait), fileLock_(path_ + ".lock", wait) {
    follow(nullptr);
}

SharedSimulatedCard::~SharedSimulatedCard() = default;

SimulatedCard& SharedSimulatedCard::card() const { return *current_->card; }

// Maps the file now at the path in place of `seen`, unless another thread
// of the program has already. Waits for every operation under way.
void SharedSimulatedCard::follow(const Mapping* seen) {
    const std::unique_lock changing(switching_);
    if (current_.get() != seen) return;
    const std::string folder = path_.substr(0, path_.rfind('/'));
    fileLock_.acquire();
    std::unique_ptr<Mapping> mapping;
    try {
        mapping = std::make_unique<Mapping>(OpenCardFile(folder, path_), fault_);
    } catch (...) {
        fileLock_.release();
        throw;
    }
    fileLock_.release();
    if (current_) {
        current_->retire();
        retired_.push_back(std::move(current_));
    }
    current_ = std::move(mapping);
    nextIdentityCheck_ = MonotonicNs() + std::chrono::nanoseconds(identityCheckPeriod).count();
}

void SharedSimulatedCard::lockCard() {
    const timespec deadline = MonotonicDeadline(wait_);
    for (;;) {
        switching_.lock_shared();
        Mapping* mapping = current_.get();
        bool stale = mapping->guard->lost();
        if (!stale) {
            pthread_mutex_t* lock = &mapping->layout->lock;
            int taken = pthread_mutex_clocklock(lock, CLOCK_MONOTONIC, &deadline);
            if (taken == EOWNERDEAD) {
                // Its holder died within an operation: the card itself is
                // whole (a conversion left running ends on its own).
                pthread_mutex_consistent(lock);
                taken = 0;
            }
            if (taken != 0) {
                switching_.unlock_shared();
                if (taken == ETIMEDOUT || taken == EDEADLK) throw ECardBusy();
                throw ECardBusy(std::string("son verrou ne peut être pris : ") + std::strerror(taken));
            }
            // Its file emptied, removed or replaced: the card now at the
            // path is the one to take.
            stale = mapping->guard->lost();
            const std::int64_t now = MonotonicNs();
            if (!stale && now >= nextIdentityCheck_.load(std::memory_order_relaxed)) {
                nextIdentityCheck_.store(now + std::chrono::nanoseconds(identityCheckPeriod).count(),
                                         std::memory_order_relaxed);
                stale = !mapping->stillAtPath(path_);
            }
            if (!stale) {
                held_ = mapping;
                holder_ = std::this_thread::get_id();
                return;  // the shared hold on switching_ is kept until unlockCard()
            }
            pthread_mutex_unlock(lock);
        }
        switching_.unlock_shared();
        follow(mapping);
    }
}

void SharedSimulatedCard::unlockCard() noexcept {
    holder_ = std::thread::id{};
    Mapping* mapping = held_;
    held_ = nullptr;
    if (!mapping) return;
    pthread_mutex_unlock(&mapping->layout->lock);
    switching_.unlock_shared();
}

void SharedSimulatedCard::requireLock(Port port, bool write, int width) const {
    if (holder_ != std::this_thread::get_id()) {
        throw ECardMisuse("Accès à la carte simulée sans tenir son verrou : " + AccessText(port, write, width));
    }
    afterAccess();
}

// A file shrunk under the mapping: what the access read or wrote went to
// zero pages, and the operation is refused.
void SharedSimulatedCard::afterAccess() const {
    if (held_->guard->lost()) {
        throw ESharedCardRefused("Carte simulée perdue : " + path_ + " a été tronqué pendant son usage");
    }
}

void SharedSimulatedCard::writeByte(Port port, std::uint8_t value) {
    requireLock(port, true, 8);
    held_->card->writeByte(port, value);
    afterAccess();
}

std::uint8_t SharedSimulatedCard::readByte(Port port) {
    requireLock(port, false, 8);
    const std::uint8_t value = held_->card->readByte(port);
    afterAccess();
    return value;
}

void SharedSimulatedCard::writeWord(Port port, std::uint16_t value) {
    requireLock(port, true, 16);
    held_->card->writeWord(port, value);
    afterAccess();
}

std::uint16_t SharedSimulatedCard::readWord(Port port) {
    requireLock(port, false, 16);
    const std::uint16_t value = held_->card->readWord(port);
    afterAccess();
    return value;
}

}  // namespace vantrel

namespace vantrel {

// An output's reservation: an open file description lock on its byte of the
// card's file, which the kernel drops with the process, and the holder's
// record in the file, written by the holder, believed only while the lock
// is held.
std::optional<PortBackend::Program> SharedSimulatedCard::reserveOutput(int output) {
    Mapping* mapping = held_ ? held_ : current_.get();
    const int slot = output == 1 ? 0 : 1;
    struct flock range = OutputByte(output, F_WRLCK);
    if (::fcntl(mapping->fd, F_OFD_SETLK, &range) != 0) {
        if (errno != EAGAIN && errno != EACCES) {
            throw ESharedCardRefused("Réservation de la sortie impossible : " + path_ + " : " +
                                     std::strerror(errno));
        }
        return ProgramOf(mapping->layout->holders[slot]);
    }
    mapping->layout->holders[slot] = RecordOf(ThisProgram());
    return std::nullopt;
}

void SharedSimulatedCard::releaseOutput(int output) noexcept {
    Mapping* mapping = held_ ? held_ : current_.get();
    if (mapping->fd < 0) return;
    const int slot = output == 1 ? 0 : 1;
    if (mapping->layout->holders[slot].pid == ::getpid()) mapping->layout->holders[slot] = {};
    struct flock range = OutputByte(output, F_UNLCK);
    ::fcntl(mapping->fd, F_OFD_SETLK, &range);
}

std::optional<PortBackend::Program> SharedSimulatedCard::outputHolder(int output) {
    Mapping* mapping = held_ ? held_ : current_.get();
    if (mapping->fd < 0) return std::nullopt;
    const ProgramRecord record = mapping->layout->holders[output == 1 ? 0 : 1];
    if (record.pid == ::getpid()) return std::nullopt;
    struct flock probe = OutputByte(output, F_WRLCK);
    if (::fcntl(mapping->fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return std::nullopt;
    return ProgramOf(record);
}

std::uint64_t SharedSimulatedCard::resetGeneration() {
    Mapping* mapping = held_ ? held_ : current_.get();
    return mapping->layout->state.resets;
}

std::optional<PortBackend::Program> SharedSimulatedCard::lastResetter() {
    Mapping* mapping = held_ ? held_ : current_.get();
    if (mapping->layout->lastReset.pid == 0) return std::nullopt;
    return ProgramOf(mapping->layout->lastReset);
}

void SharedSimulatedCard::noteReset() {
    Mapping* mapping = held_ ? held_ : current_.get();
    mapping->layout->lastReset = RecordOf(ThisProgram());
}

}  // namespace vantrel
