// The one simulated card of the user, as the real card is one card for every
// program: what vantrel-acq sends there, the recorder sees and the panel
// reads.
//
// Its state (SimulatedCardState, the origin of the time-varying inputs on
// the system's monotonic clock, and the card's lock) lives in a file of mode
// 0600 mapped by every program that runs with --simulation, in
// $XDG_RUNTIME_DIR (or, where that is unset, in /tmp/vantrel-UID, made
// private to the user). It is created whole, at power-on (both outputs at
// 0 V), and only then linked at its path, so a program killed while creating
// it leaves nothing behind; a file found empty or shorter than its header is
// made again. A file that is not ours (another owner or mode, a link, not a
// regular file, another layout or version, another size) is refused, never
// mapped.
//
// The card is held, for the whole of each converter operation, by a robust,
// process-shared mutex with priority inheritance in the mapping: taking it
// free costs no system call; a waiter sleeps in the kernel until it is
// handed the card, in the order of asking, or until its deadline; a program
// that dies holding it frees it. An access made without holding it is
// refused with ECardMisuse, so every program that uses the shared card also
// checks the family's lock discipline.
//
// A file removed or replaced at its path while mapped is noticed when the
// card is next taken (at most every few milliseconds, on the process's
// clock): the program follows the file now at the path. A file shrunk under
// the mapping never raises SIGBUS (see GuardedMapping): the access under way
// is refused, and the card is followed again. The register protocol is
// checked as on the private card; a fault mode is this process's view only.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "card/card_lock.h"
#include "card/failures.h"
#include "card/port_backend.h"
#include "card/simulated_card.h"

namespace vantrel {

// The shared card's file or folder cannot be trusted or used.
class ESharedCardRefused : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

// $XDG_RUNTIME_DIR when set, else /tmp/vantrel-UID, created with mode 0700
// when absent. Throws ESharedCardRefused when the folder is not a folder of
// the user's that only the user may write to.
std::string SharedCardFolder();

class SharedSimulatedCard final : public PortBackend {
public:
    // The layout of the file; a file of another version is refused.
    static constexpr std::uint32_t layoutVersion = 4;
    static constexpr const char* fileName = "vantrel-carte-simulee";
    // How often, at most, the file at the path is compared with the one
    // mapped.
    static constexpr std::chrono::milliseconds identityCheckPeriod{5};

    // Opens the card in folder, creating it when absent. Throws
    // ESharedCardRefused, or ECardBusy when another program holds it too
    // long. wait: how long lockCard() waits for another holder.
    explicit SharedSimulatedCard(CardFault fault = CardFault::none,
                                 const std::string& folder = SharedCardFolder(),
                                 std::chrono::milliseconds wait = FileCardLock::patience);
    ~SharedSimulatedCard() override;
    SharedSimulatedCard(const SharedSimulatedCard&) = delete;
    SharedSimulatedCard& operator=(const SharedSimulatedCard&) = delete;

    void writeByte(Port port, std::uint8_t value) override;
    std::uint8_t readByte(Port port) override;
    void writeWord(Port port, std::uint16_t value) override;
    std::uint16_t readWord(Port port) override;
    // Throws ECardBusy past the wait, ESharedCardRefused when the file now
    // at the path cannot be used.
    void lockCard() override;
    void unlockCard() noexcept override;
    // Reservations: a lock on the output's byte of the file, and the
    // holder's pid and name in it; the reset count is the card's own.
    std::optional<Program> reserveOutput(int output) override;
    void releaseOutput(int output) noexcept override;
    std::optional<Program> outputHolder(int output) override;
    std::uint64_t resetGeneration() override;
    std::optional<Program> lastResetter() override;
    void noteReset() override;

    // The card itself, for what a program shows of it (outputs, inputs).
    SimulatedCard& card() const;
    const std::string& path() const { return path_; }

    struct Mapping;

private:
    void requireLock(Port port, bool write, int width) const;
    void afterAccess() const;
    void follow(const Mapping* seen);

    CardFault fault_;
    std::string path_;
    std::chrono::milliseconds wait_;
    FileCardLock fileLock_;  // held while the file is made or checked
    // The file mapped now; the ones mapped before stay as zero pages, for
    // a card() handed out before.
    std::unique_ptr<Mapping> current_;
    std::vector<std::unique_ptr<Mapping>> retired_;
    // Shared by each operation from its lockCard() to its unlockCard();
    // exclusive while the card is followed to a new file.
    std::shared_mutex switching_;
    std::atomic<std::thread::id> holder_{};
    Mapping* held_ = nullptr;  // the mapping whose lock this card's holder has
    std::atomic<std::int64_t> nextIdentityCheck_{0};
};

}  // namespace vantrel
