/*
 * Joins received bytes into lines across calls: partial_ holds an unfinished line, and discarding_
 * remembers that the rest of an overlong one must be skipped.
 */
#include "scpi/line_assembler.h"

namespace vantrel::scpi {

void LineAssembler::feed(std::string_view bytes, const std::function<void(std::string_view)>& line,
                         const std::function<void()>& overrun) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        // Without an LF, lf is npos and the piece is everything left.
        const std::string_view piece = bytes.substr(0, lf);
        if (!discarding_) {
            if (partial_.size() + piece.size() > limit_) {
                discarding_ = true;
                partial_.clear();
                overrun();
            } else {
                partial_.append(piece);
            }
        }
        if (lf == std::string_view::npos) return;
        bytes.remove_prefix(lf + 1);
        if (!discarding_) line(partial_);
        partial_.clear();
        discarding_ = false;
    }
}

}  // namespace vantrel::scpi
