#include "scpi/card_outputs.h"

#include "acquisition/sample.h"
#include "card/converter.h"

namespace vantrel::scpi {

void CardOutputs::send(int output, std::uint16_t code) {
    const std::lock_guard lock(mutex_);
    EnsureCardAnswers();  // once a run: a send cannot tell an empty bus
    SendOutput(output, code);
    codes_[output == 1 ? 0 : 1] = code;
}

void CardOutputs::reset() {
    const std::lock_guard lock(mutex_);
    EnsureCardAnswers();
    ResetOutputs();
    codes_ = {outputZeroCode, outputZeroCode};
}

void CardOutputs::whileHeld(const std::function<void()>& work) {
    const std::lock_guard lock(mutex_);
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
    return codes_[output == 1 ? 0 : 1];
}

}  // namespace vantrel::scpi
