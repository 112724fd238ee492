// The two outputs as every session of the server shares them: the sends and
// resets go through here, one at a time, and the code last sent to each
// output is kept (the card cannot be read back).
//
// An output is held by the session that runs a waveform on it, from its
// OUTPut ON to its OUTPut OFF, *RST or end: another session's send or reset
// of it is refused with -221, naming the holder's address, and changes
// nothing. Across programs, the card itself keeps the reservations (see
// card/output_reservation.h): a send to an output another program reserved
// is refused with -221 as well, naming that program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "scpi/errors.h"

namespace vantrel {
class EOutputReserved;
}

namespace vantrel::scpi {

class CardOutputs {
public:
    // Who holds an output: a session, by its address; nullptr for nobody
    // (and, as a caller, for one that holds nothing).
    using Owner = const void*;

    // The output is the owner's from now on; true when it was not before.
    // Throws -221 when another owner holds it.
    bool claim(int output, Owner owner, const std::string& client);
    void release(int output, Owner owner) noexcept;
    void releaseAll(Owner owner) noexcept;

    // Sends the code to SA1 (1) or SA2 (2). A card failure propagates and
    // the kept code stays what it was: nothing reached the output. Throws
    // -221 when another owner holds the output. The first send or reset of
    // the run first makes sure a card answers (EnsureCardAnswers): an empty
    // bus throws ENoCard.
    void send(int output, std::uint16_t code, Owner owner = nullptr);
    // Both outputs to 0 V; -221 (and nothing reset) when another owner
    // holds either.
    void reset(Owner owner = nullptr);
    // The outputs no other owner holds to 0 V; returns -221's text naming
    // the holders of those left alone, or nothing when both were reset.
    std::optional<std::string> resetFree(Owner owner);
    // Runs work on the card with no send or reset in between; afterwards
    // both outputs count as reset (work ends with a reset), or as unknown
    // when work failed. -221 when another owner holds either output.
    void whileHeld(const std::function<void()>& work, Owner owner = nullptr);
    // The code last sent to the output, or nothing before the first send or
    // reset of this server.
    std::optional<std::uint16_t> code(int output) const;

private:
    // -221's text for the output held by another than owner, or nothing.
    std::optional<std::string> heldByOther(int output, Owner owner) const;

    mutable std::mutex mutex_;
    std::array<std::optional<std::uint16_t>, 2> codes_{};
    std::array<Owner, 2> holders_{};
    std::array<std::string, 2> clients_{};
};

// -221 for a send refused by another program's reservation, in ASCII.
ScpiError ReservedError(const EOutputReserved& refused);

}  // namespace vantrel::scpi
