// A raw socket client's connection on arbitrary bytes, run by the server's
// own line runner on the simulated card, with the client's side played from
// memory. The input is what the client sends, with a few bytes that stand
// for what the client does meanwhile:
//   0x01  a read ends here: what follows comes in the next receive();
//   0x02 n  the client now takes n bytes of its answers a send (0: none,
//           its side is full);
//   0x03  it ends its input (a half close), and reads on;
//   0x04  it closes its socket: the next wait finds it gone;
//   0x05  it says nothing for a second (the idle limit is 3 s);
//   0x06  the server stops, as close() stops a connection.
// "&DCL" lines are plain text. Whatever the bytes, run() returns: every
// line is answered, abandoned or cleared, and a client that takes nothing
// is dropped at the stall limit. An input has 100 ms of the card's waits;
// past them, the client leaves.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/simulated_card_backend.h"
#include "scpi/card_outputs.h"
#include "scpi/readings_memory.h"
#include "server/client_stream.h"
#include "server/line_runner.h"

namespace {

using vantrel::server::ClientStream;

bool IsEvent(char c) { return c >= 0x01 && c <= 0x06; }

class ScriptedClient final : public ClientStream {
public:
    explicit ScriptedClient(std::string_view script) : script_(script) {}

    Received receive(std::string& into, bool wait) override {
        if (gone_) return Received::gone;
        while (position_ < script_.size()) {
            const char c = script_[position_];
            if (IsEvent(c)) {
                if (!event(wait)) return result_;
                continue;
            }
            std::size_t end = position_;
            while (end < script_.size() && !IsEvent(script_[end])) ++end;
            // A read takes the text up to the next event, or what its buffer holds.
            into.append(script_.substr(position_, end - position_));
            position_ = end;
            silent_ = {};
            if (position_ < script_.size() && script_[position_] == 0x01) ++position_;
            return Received::bytes;
        }
        ended_ = true;
        return Received::ended;
    }

    std::size_t send(std::string_view bytes, bool& gone) override {
        if (gone_) {
            gone = true;
            return 0;
        }
        const std::size_t taken = std::min(bytes.size(), takes_);
        sent_ += taken;
        return taken;
    }

    Ready poll(bool input, bool output, bool, std::chrono::milliseconds wait) override {
        Ready ready;
        if (gone_ || std::chrono::steady_clock::now() > deadline_) {
            gone_ = true;
            ready.gone = true;
            return ready;
        }
        ready.input = input && !ended_;
        ready.output = output && takes_ > 0;
        if (!ready.input && !ready.output) now_ += wait;
        return ready;
    }

    void shutdown() override { gone_ = true; }
    Clock::time_point now() const override { return now_; }

private:
    // Applies the event at position_; false when receive() is to return
    // result_ with it.
    bool event(bool wait) {
        const char c = script_[position_++];
        switch (c) {
        case 0x01: return true;
        case 0x02:
            takes_ = position_ < script_.size() ? static_cast<unsigned char>(script_[position_++]) : 0;
            return true;
        case 0x03:
            position_ = script_.size();
            ended_ = true;
            result_ = Received::ended;
            return false;
        case 0x06:
            if (stop) stop();
            result_ = Received::nothing;
            return wait;
        case 0x04:
            gone_ = true;
            result_ = Received::gone;
            return false;
        default:
            now_ += std::chrono::seconds(1);
            silent_ += std::chrono::seconds(1);
            if (wait && silent_ >= idleLimit) {
                silent_ = {};
                result_ = Received::timedOut;
                return false;
            }
            result_ = Received::nothing;
            return wait;
        }
    }

public:
    static constexpr std::chrono::milliseconds idleLimit{3000};
    std::function<void()> stop;

private:
    std::string_view script_;
    std::size_t position_ = 0;
    std::size_t takes_ = 1 << 16;
    std::size_t sent_ = 0;
    bool ended_ = false;
    bool gone_ = false;
    Received result_ = Received::nothing;
    std::chrono::milliseconds silent_{0};
    Clock::time_point now_ = Clock::now();
    const Clock::time_point deadline_ = Clock::now() + std::chrono::milliseconds(100);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::UseSimulatedCard();
    ScriptedClient client(std::string_view(reinterpret_cast<const char*>(data), size));
    vantrel::scpi::CardOutputs outputs;
    vantrel::scpi::Identity identity;
    identity.simulated = true;
    identity.readingsMemory = std::make_shared<vantrel::scpi::ReadingsMemory>(256);
    vantrel::server::ConnectionLimits limits;
    // Small enough for an input to pass them: a line past its limit, the
    // answers held past theirs.
    limits.lineLimit = 4096;
    limits.heldOutput = 4096;
    limits.idleLimit = ScriptedClient::idleLimit;
    vantrel::server::LineRunner runner(client, outputs, std::move(identity), limits);
    client.stop = [&runner] { runner.stop("arrêt du serveur"); };
    runner.run();
    return 0;
}
