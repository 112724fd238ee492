// The protocol on arbitrary bytes: lines cut as the server cuts them, each
// executed by one session on the simulated card. Whatever the bytes, every
// line returns (an answer, an error in the queue) and nothing crashes.
// Every command is driven, timers and endless counts included: an input has
// 100 ms; past them, a line that waits for the acquisition gives its answer
// up at once, as for a client gone, and a small readings memory ends the
// longest runs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "card/ports.h"
#include "card/simulated_card.h"
#include "scpi/answer_sink.h"
#include "scpi/card_outputs.h"
#include "scpi/line_assembler.h"
#include "scpi/serialized_ports.h"
#include "scpi/session.h"

namespace {

// Takes every answer, and gives up waiting once the input has had its time.
class BoundedSink final : public vantrel::scpi::AnswerSink {
public:
    void write(std::string_view bytes) override { written_ += bytes.size(); }
    bool abandoned() override { return std::chrono::steady_clock::now() > deadline_; }

private:
    const std::chrono::steady_clock::time_point deadline_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    std::size_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vantrel::SimulatedCard card;
    static vantrel::scpi::SerializedPorts serialized(card);
    static const bool used = (vantrel::UsePortBackend(serialized), true);
    (void)used;
    vantrel::scpi::CardOutputs outputs;
    vantrel::scpi::Session session(outputs, {"0", true, {}, {}, {}}, 256);
    vantrel::scpi::LineAssembler lines(4096);
    BoundedSink sink;
    lines.feed(std::string_view(reinterpret_cast<const char*>(data), size),
               [&](std::string_view line) { session.execute(line, sink); },
               [&] { session.inputOverrun(); });
    return 0;
}
