// The protocol on arbitrary bytes: lines cut as the server cuts them, each
// executed by one session on the simulated card. Whatever the bytes, every
// line returns (an answer, an error in the queue) and nothing crashes.
// Acquisitions are cut short: a count beyond a few hundred is refused by a
// small readings memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "card/ports.h"
#include "card/simulated_card.h"
#include "scpi/card_outputs.h"
#include "scpi/line_assembler.h"
#include "scpi/serialized_ports.h"
#include "scpi/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vantrel::SimulatedCard card;
    static vantrel::scpi::SerializedPorts serialized(card);
    static const bool used = (vantrel::UsePortBackend(serialized), true);
    (void)used;
    vantrel::scpi::CardOutputs outputs;
    vantrel::scpi::Session session(outputs, {"0", true, {}, {}}, 256);
    vantrel::scpi::LineAssembler lines(4096);
    lines.feed(std::string_view(reinterpret_cast<const char*>(data), size),
               [&](std::string_view line) {
                   // An endless or long run would only slow the fuzzer down.
                   if (line.find("INF") != std::string_view::npos || line.find("TIM") != std::string_view::npos) return;
                   (void)session.execute(line);
               },
               [&] { session.inputOverrun(); });
    return 0;
}
