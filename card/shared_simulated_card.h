// The one simulated card of the user, as the real card is one card for every
// program: what vantrel-acq sends there, the recorder sees and the panel
// reads.
//
// Its state (SimulatedCardState, and the origin of the time-varying inputs
// on the system's monotonic clock) lives in a file of mode 0600 mapped by
// every program that runs with --simulation, in $XDG_RUNTIME_DIR (or, where
// that is unset, in /tmp/vantrel-UID, made private to the user). It is
// created on first use with both outputs at 0 V, as a card at power-on.
// A file that is not ours (another owner, another mode or size, another
// layout version, a link, not a regular file) is refused, never mapped.
//
// The card is held as the real one: a flock() on a lock file beside it
// (FileCardLock), for the whole of each converter operation. An access
// made without holding it is refused with ECardMisuse, so every program
// that uses the shared card also checks the family's lock discipline.
// The register protocol is checked as on the private card; a fault mode is
// this process's view only.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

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
    static constexpr std::uint32_t layoutVersion = 1;
    static constexpr const char* fileName = "vantrel-carte-simulee";

    // Opens the card in folder, creating it when absent. Throws
    // ESharedCardRefused, or ECardBusy when another program holds it too long.
    explicit SharedSimulatedCard(CardFault fault = CardFault::none,
                                 const std::string& folder = SharedCardFolder());
    ~SharedSimulatedCard() override;
    SharedSimulatedCard(const SharedSimulatedCard&) = delete;
    SharedSimulatedCard& operator=(const SharedSimulatedCard&) = delete;

    void writeByte(Port port, std::uint8_t value) override;
    std::uint8_t readByte(Port port) override;
    void writeWord(Port port, std::uint16_t value) override;
    std::uint16_t readWord(Port port) override;
    void lockCard() override;
    void unlockCard() noexcept override;

    // The card itself, for what a program shows of it (outputs, inputs).
    SimulatedCard& card() const { return *card_; }
    const std::string& path() const { return path_; }

private:
    void requireLock(Port port, bool write, int width) const;

    std::string path_;
    FileCardLock lock_;
    void* mapping_ = nullptr;
    std::unique_ptr<SimulatedCard> card_;
    std::atomic<std::thread::id> holder_{};
};

}  // namespace vantrel
