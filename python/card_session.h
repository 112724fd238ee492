// The card as one Python program holds it: the start every program makes
// (launch/card_start.h), the guardian of the outputs unless they are to
// stay, the backend in use for the whole process, the card's calibration
// found at the open (as vantrel-acq finds it), and the outputs this
// program drove, reset to 0 V at the end unless asked to hold them.
//
// One session at a time in a process: the converter's backend is the
// process's. Its threads (the caller's, a stream's, a waveform's) take
// their turns on the card, one converter operation each, as the card's
// lock gives them to the threads of one process; a close waits for the
// operations under way.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>

#include "card/calibration.h"
#include "card/card_backend.h"
#include "card/failures.h"
#include "card/output_guardian.h"
#include "card/ports.h"
#include "launch/card_start.h"

namespace vantrel::python {

// The name this module's messages and guardian give.
inline constexpr const char* programName = "vantrel";

// A second card opened in a program that has one open already.
class ECardAlreadyOpen : public PanelFailure {
public:
    ECardAlreadyOpen()
        : PanelFailure("Une carte est déjà ouverte dans ce programme : la fermer d'abord "
                       "(close() ou fin du bloc with)") {}
};

// A card used after its close.
class ECardClosed : public PanelFailure {
public:
    ECardClosed() : PanelFailure("La carte est fermée") {}
};

// What runs on the card in the background (a stream, a waveform), stopped
// when the session closes.
class SessionRun {
public:
    virtual ~SessionRun() = default;
    virtual void stopRun() noexcept = 0;
};

class CardSession {
public:
    // Throws ECardAlreadyOpen, ESharedCardRefused, ECardBusy.
    CardSession(bool simulation, bool hold);
    ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    bool simulation() const { return simulation_; }
    bool hold() const { return hold_; }
    bool open() const { return backend_ != nullptr; }
    // The card's calibration (null: none, or refused: nominal volts), and
    // why its file was refused (empty when it was not).
    const std::shared_ptr<const Calibration>& calibration() const { return calibration_; }
    const std::string& calibrationRefusal() const { return calibrationRefusal_; }
    // Throws ECardClosed once closed.
    void requireOpen() const;
    // Held for the length of an operation of the caller's (a read, a
    // send), so that no close takes the card from under it. Throws
    // ECardClosed once closed.
    std::shared_lock<std::shared_mutex> use();

    // A send as vantrel-acq makes it: the empty bus told first, then the
    // code, refused on an output another program reserved. (Volts become
    // a code through the calibration: CalibratedCode.)
    void send(int output, std::uint16_t code);
    // Both outputs to 0 V.
    void reset();
    // The outputs this program drives from now on (a waveform's).
    void noteDriven(int output);
    // The outputs driven back to 0 V (only those: the other keeps what
    // it has), unless the session holds them. A failure is left to the
    // guardian, which resets at the process's end.
    bool resetDriven() noexcept;

    // Stops the runs, resets the outputs driven (unless held), tells the
    // guardian that the end is done and gives the card back. Further
    // calls do nothing.
    void close() noexcept;
    // After Ctrl-C: the runs stopped and the outputs driven reset (unless
    // held); the card stays open.
    void interrupt() noexcept;

    void attach(SessionRun* run);
    void detach(SessionRun* run);

private:
    void stopRuns() noexcept;
    void findCalibration();

    bool simulation_;
    bool hold_;
    launch::CardStart* start_ = nullptr;
    std::unique_ptr<OutputGuardian> guardian_;
    std::unique_ptr<CardBackend> backend_;
    std::optional<ScopedPortBackend> inUse_;
    std::shared_ptr<const Calibration> calibration_;
    std::string calibrationRefusal_;
    std::shared_mutex using_;
    std::mutex mutex_;  // the driven outputs and the runs
    std::set<int> driven_;
    std::set<SessionRun*> runs_;
};

}  // namespace vantrel::python
