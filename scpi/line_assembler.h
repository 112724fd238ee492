// Cuts a byte stream into program message lines at LF (a CR before it is
// the parser's to skip). A line longer than the limit is dropped whole, up
// to its LF, and reported once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel::scpi {

class LineAssembler {
public:
    static constexpr std::size_t defaultLimit = 64 * 1024;

    explicit LineAssembler(std::size_t limit = defaultLimit) : limit_(limit) {}

    // Calls line() for every complete line in bytes, and overrun() once for
    // each line beyond the limit (that line is not passed on).
    void feed(std::string_view bytes, const std::function<void(std::string_view)>& line,
              const std::function<void()>& overrun);
    // Bytes of the incomplete line held.
    std::size_t pending() const { return partial_.size(); }

private:
    std::size_t limit_;
    std::string partial_;
    bool discarding_ = false;
};

}  // namespace vantrel::scpi
