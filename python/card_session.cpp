#include "python/card_session.h"

#include <atomic>
#include <vector>

#include "acquisition/sample.h"
#include "card/converter.h"
#include "launch/card_guardian.h"

namespace vantrel::python {
namespace {

std::atomic<bool> sessionOpen{false};

// The start on the card is made once per kind of card in a process: the
// real card's ports, once granted, stay the process's (the capability that
// took them is gone after the first), and what the start found is said
// once. Kept for the process's life; only the open session touches it.
launch::CardStart& ProcessStart(bool simulation) {
    static launch::CardStart* starts[2] = {};
    launch::CardStart*& start = starts[simulation ? 1 : 0];
    if (!start) {
        CardChoice choice;
        choice.simulation = simulation;
        choice.sharedSimulation = simulation;
        start = new launch::CardStart(choice, programName);
    }
    return *start;
}

}  // namespace

CardSession::CardSession(bool simulation, bool hold) : simulation_(simulation), hold_(hold) {
    if (sessionOpen.exchange(true)) throw ECardAlreadyOpen();
    try {
        start_ = &ProcessStart(simulation);
        // Outputs held at the end need no one to reset them after a crash.
        if (!hold_) guardian_ = StartCardGuardian(start_->choice(), start_->hardware(), programName);
        backend_ = start_->openBackend();
        inUse_.emplace(backend_->backend());
        findCalibration();
    } catch (...) {
        inUse_.reset();
        backend_.reset();
        guardian_.reset();
        sessionOpen = false;
        throw;
    }
}

CardSession::~CardSession() { close(); }

// The simulated card's calibration is the user's, the real card's the
// administrator's; a file refused leaves nominal volts, and why is kept.
void CardSession::findCalibration() {
    const SimulatedCard* simulated = backend_->simulatedCard();
    try {
        if (auto found = LoadCalibration(simulated ? SimulatedCalibrationPath() : RealCalibrationPath(),
                                         simulated ? SimulatedCardIdentity(simulated->identity()) : RealCardIdentity(),
                                         simulated == nullptr))
            calibration_ = std::make_shared<const Calibration>(std::move(*found));
    } catch (const ECalibrationRefused& refused) {
        calibrationRefusal_ = refused.what();
    }
}

void CardSession::requireOpen() const {
    if (!open()) throw ECardClosed();
}

std::shared_lock<std::shared_mutex> CardSession::use() {
    std::shared_lock lock(using_);
    requireOpen();
    return lock;
}

void CardSession::send(int output, std::uint16_t code) {
    const auto inUse = use();
    EnsureCardAnswers();
    {
        const std::lock_guard lock(mutex_);
        driven_.insert(output);
    }
    SendOutput(output, code);
}

void CardSession::reset() {
    const auto inUse = use();
    EnsureCardAnswers();
    ResetOutputs();
    const std::lock_guard lock(mutex_);
    driven_.clear();
}

void CardSession::noteDriven(int output) {
    const std::lock_guard lock(mutex_);
    driven_.insert(output);
}

bool CardSession::resetDriven() noexcept {
    if (hold_ || !open()) return true;
    std::set<int> driven;
    {
        const std::lock_guard lock(mutex_);
        driven.swap(driven_);
    }
    try {
        if (driven.size() == 2) {
            ResetOutputs();
        } else if (driven.size() == 1) {
            SendOutput(*driven.begin(), outputZeroCode);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void CardSession::stopRuns() noexcept {
    std::vector<SessionRun*> runs;
    {
        const std::lock_guard lock(mutex_);
        runs.assign(runs_.begin(), runs_.end());
    }
    for (SessionRun* run : runs) run->stopRun();
}

void CardSession::interrupt() noexcept {
    if (!open()) return;
    stopRuns();
    resetDriven();
}

void CardSession::close() noexcept {
    if (!open()) return;
    stopRuns();
    const std::unique_lock lock(using_);
    if (!open()) return;
    const bool reset = resetDriven();
    if (guardian_ && reset) guardian_->normalEndDone();
    inUse_.reset();
    backend_.reset();
    guardian_.reset();
    sessionOpen = false;
}

void CardSession::attach(SessionRun* run) {
    const std::lock_guard lock(mutex_);
    runs_.insert(run);
}

void CardSession::detach(SessionRun* run) {
    const std::lock_guard lock(mutex_);
    runs_.erase(run);
}

}  // namespace vantrel::python
