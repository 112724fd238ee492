/*
 * Shares the card's two outputs between sessions under one mutex. Sends, resets and whole-card
 * work take the lock, check that no other session holds the output, and only then call the card.
 * Three arrays use the same slot per output: the code last sent, the holder and the holder's
 * address as text. A kept code is written after the card call it describes, so a failed send
 * leaves the former one.
 */
#include "scpi/card_outputs.h"

#include "acquisition/sample.h"
#include "card/converter.h"
#include "card/output_reservation.h"

namespace vantrel::scpi {
namespace {

constexpr const char* names[] = {"SA1", "SA2"};

// Any number but 1 lands in the second slot, so callers must pass 1 or 2.
std::size_t Slot(int output) { return output == 1 ? 0 : 1; }

}  // namespace

ScpiError ReservedError(const EOutputReserved& refused) {
    return ScpiError(code::settingsConflict, std::string(names[Slot(refused.output())]) + " est reservee par " +
                                                 ProgramText(refused.holder()));
}

// Takes no lock: the mutex is not recursive, so the caller must already hold it. A null owner
// matches no holder and is therefore refused on any held output.
std::optional<std::string> CardOutputs::heldByOther(int output, Owner owner) const {
    const std::size_t i = Slot(output);
    if (!holders_[i] || holders_[i] == owner) return std::nullopt;
    return std::string(names[i]) + " est tenue par " + clients_[i];
}

bool CardOutputs::claim(int output, Owner owner, const std::string& client) {
    const std::lock_guard lock(mutex_);
    if (const auto held = heldByOther(output, owner)) throw ScpiError(code::settingsConflict, *held);
    const std::size_t i = Slot(output);
    const bool fresh = holders_[i] != owner;
    holders_[i] = owner;
    clients_[i] = client;
    return fresh;
}

void CardOutputs::release(int output, Owner owner) noexcept {
    const std::lock_guard lock(mutex_);
    const std::size_t i = Slot(output);
    // A caller that is not the holder changes nothing, which lets releaseAll run without knowing
    // what the session holds.
    if (holders_[i] != owner) return;
    holders_[i] = nullptr;
    clients_[i].clear();
}

void CardOutputs::releaseAll(Owner owner) noexcept {
    release(1, owner);
    release(2, owner);
}

void CardOutputs::send(int output, std::uint16_t code, Owner owner) {
    const std::lock_guard lock(mutex_);
    if (const auto held = heldByOther(output, owner)) throw ScpiError(code::settingsConflict, *held);
    EnsureCardAnswers();  // once a run: a send cannot tell an empty bus
    // Only a reservation by another program is reworded as -221; other card failures pass through
    // as they are.
    try {
        SendOutput(output, code);
    } catch (const EOutputReserved& refused) {
        throw ReservedError(refused);
    }
    codes_[Slot(output)] = code;
}

void CardOutputs::reset(Owner owner) {
    const std::lock_guard lock(mutex_);
    for (const int output : {1, 2}) {
        if (const auto held = heldByOther(output, owner)) throw ScpiError(code::settingsConflict, *held);
    }
    EnsureCardAnswers();
    ResetOutputs();
    codes_ = {outputZeroCode, outputZeroCode};
}

std::optional<std::string> CardOutputs::resetFree(Owner owner) {
    const std::lock_guard lock(mutex_);
    const auto held1 = heldByOther(1, owner);
    const auto held2 = heldByOther(2, owner);
    EnsureCardAnswers();
    // ResetOutputs acts on both outputs at once, so it serves only when neither is held; otherwise
    // the free one is sent the zero code by itself.
    if (!held1 && !held2) {
        ResetOutputs();
        codes_ = {outputZeroCode, outputZeroCode};
        return std::nullopt;
    }
    for (const int output : {1, 2}) {
        if (heldByOther(output, owner)) continue;
        try {
            SendOutput(output, outputZeroCode);
        } catch (const EOutputReserved& refused) {
            throw ReservedError(refused);
        }
        codes_[Slot(output)] = outputZeroCode;
    }
    // At least one output is held here, so held2 has a value whenever held1 has none.
    return held1 && held2 ? *held1 + ", " + *held2 : (held1 ? *held1 : *held2);
}

void CardOutputs::whileHeld(const std::function<void()>& work, Owner owner) {
    // The lock lasts as long as work does, so work must not call back into this object: it would
    // wait for itself.
    const std::lock_guard lock(mutex_);
    for (const int output : {1, 2}) {
        if (const auto held = heldByOther(output, owner)) throw ScpiError(code::settingsConflict, *held);
    }
    try {
        work();
    } catch (...) {
        codes_ = {};
        throw;
    }
    codes_ = {outputZeroCode, outputZeroCode};
}

std::optional<std::uint16_t> CardOutputs::code(int output) const {
    const std::lock_guard lock(mutex_);
    return codes_[Slot(output)];
}

}  // namespace vantrel::scpi
