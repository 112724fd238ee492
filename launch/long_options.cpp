/*
 * Reads argv one option at a time: next() splits an argument into name and value, and takeShared()
 * or the caller then acts on it. ApplyFault() belongs after the last option, so that --fault may
 * come before --simulation.
 */
#include "launch/long_options.h"

namespace vantrel::launch {

bool LongOptions::next() {
    if (++at_ >= argc_) return false;
    name_ = argv_[at_];
    value_ = {};
    hasValue_ = false;
    // "--fault=no-card" gives the name --fault and the value no-card. The cut is at the first '=',
    // and value_ is taken before name_ is shortened, since both come from the same text.
    if (const std::size_t eq = name_.find('='); name_.starts_with("--") && eq != std::string_view::npos) {
        value_ = name_.substr(eq + 1);
        name_ = name_.substr(0, eq);
        hasValue_ = true;
    }
    return true;
}

std::string_view LongOptions::value() {
    // "--fault=" has an empty value, and hasValue_ keeps it from taking the next argument instead.
    if (hasValue_) return value_;
    if (at_ + 1 >= argc_) throw OptionFailure{std::string(name_) + " attend une valeur"};
    // Moves past the value, so a second call would take one argument more.
    return argv_[++at_];
}

void LongOptions::noValue() const {
    if (hasValue_) throw OptionFailure{std::string(name_) + " ne prend pas de valeur"};
}

bool LongOptions::takeShared(CardChoice& card, std::string& fault, CommandLineOutcome& outcome) {
    if (name_ == "--help" || name_ == "-h") {
        noValue();
        outcome = CommandLineOutcome::help;
    } else if (name_ == "--version") {
        noValue();
        outcome = CommandLineOutcome::version;
    } else if (name_ == "--simulation") {
        noValue();
        card.simulation = true;
    } else if (name_ == "--trace") {
        noValue();
        card.trace = true;
    } else if (name_ == "--fault") {
        fault = value();
    } else {
        return false;
    }
    return true;
}

void ApplyFault(const std::string& fault, CardChoice& card) {
    if (fault.empty()) return;
    if (!card.simulation) throw OptionFailure{"--fault ne vaut qu'avec --simulation"};
    if (fault == "no-card") card.fault = CardFault::noCard;
    else if (fault == "refused") card.fault = CardFault::refused;
    else throw OptionFailure{"--fault : « " + fault + " » inconnue (no-card ou refused)"};
}

}  // namespace vantrel::launch
