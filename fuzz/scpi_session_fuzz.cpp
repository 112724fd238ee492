// The protocol on arbitrary bytes: lines cut as the server cuts them, each
// executed by a session on the simulated card. An input holds up to three
// clients' sessions on the same card and outputs, its sections after each
// byte 0x1E going to the next session in turn (the sessions stay open to the
// input's end), so that one client's outputs are refused to another's.
// Whatever the bytes, every line returns (an answer, an error in the queue)
// and nothing crashes. Every command is driven, timers and endless counts
// included: an input has 100 ms; past them, a line that waits for the
// acquisition gives its answer up at once, as for a client gone, and a small
// readings memory ends the longest runs. Lines hold 4096 bytes here, so that
// an input passes the limit.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "fuzz/simulated_card_backend.h"
#include "scpi/answer_sink.h"
#include "scpi/card_outputs.h"
#include "scpi/line_assembler.h"
#include "scpi/session.h"

namespace {

constexpr std::size_t sessions = 3;
constexpr char nextSession = 0x1e;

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

struct Client {
    Client(vantrel::scpi::CardOutputs& outputs, int number)
        : session(outputs, {"0", true, {}, {}, {}, "127.0.0.1:" + std::to_string(40000 + number)}, 256) {}
    vantrel::scpi::Session session;
    vantrel::scpi::LineAssembler lines{4096};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::UseSimulatedCard();
    vantrel::scpi::CardOutputs outputs;
    std::array<std::optional<Client>, sessions> clients;
    BoundedSink sink;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t turn = 0;; ++turn) {
        const std::size_t mark = rest.find(nextSession);
        const std::string_view section = rest.substr(0, mark);
        std::optional<Client>& client = clients[turn % sessions];
        if (!client) client.emplace(outputs, static_cast<int>(turn % sessions));
        client->lines.feed(section, [&](std::string_view line) { client->session.execute(line, sink); },
                           [&] { client->session.inputOverrun(); });
        if (mark == std::string_view::npos) break;
        rest.remove_prefix(mark + 1);
    }
    return 0;
}
