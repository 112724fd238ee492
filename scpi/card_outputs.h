// The two outputs as every session of the server shares them: the sends and
// resets go through here, one at a time, and the code last sent to each
// output is kept (the card cannot be read back).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace vantrel::scpi {


class CardOutputs {
public:
    // Sends the code to SA1 (1) or SA2 (2). A card failure propagates and
    // the kept code stays what it was: nothing reached the output. The
    // first send or reset of the run first makes sure a card answers
    // (EnsureCardAnswers): an empty bus throws ENoCard.
    void send(int output, std::uint16_t code);
    // Both outputs to 0 V.
    void reset();
    // Runs work on the card with no send or reset in between; afterwards
    // both outputs count as reset (work ends with a reset), or as unknown
    // when work failed.
    void whileHeld(const std::function<void()>& work);
    // The code last sent to the output, or nothing before the first send or
    // reset of this server.
    std::optional<std::uint16_t> code(int output) const;

private:
    mutable std::mutex mutex_;
    std::array<std::optional<std::uint16_t>, 2> codes_{};
};

}  // namespace vantrel::scpi
