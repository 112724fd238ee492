// The connection's rules on a client played from memory: device clears,
// lines cut anywhere, a line past the limit, a client that reads nothing,
// one that says nothing, one that ends its input.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "card/ports.h"
#include "card/simulated_card.h"
#include "scpi/card_outputs.h"
#include "scpi/serialized_ports.h"
#include "server/line_runner.h"

namespace vantrel::server {
namespace {

// Gives its reads in turn (one a receive), then ends its input, or, with
// silent, times out; takes takes bytes of answers a send. Its clock moves
// only by the waits that find nothing.
class MemoryClient final : public ClientStream {
public:
    explicit MemoryClient(std::vector<std::string> reads) : reads_(reads.begin(), reads.end()) {}

    Received receive(std::string& into, bool wait) override {
        if (reads_.empty()) {
            if (silent) return wait ? Received::timedOut : Received::nothing;
            return Received::ended;
        }
        into += reads_.front();
        reads_.pop_front();
        return Received::bytes;
    }
    std::size_t send(std::string_view bytes, bool&) override {
        const std::size_t taken = std::min(bytes.size(), takes);
        received.append(bytes.substr(0, taken));
        return taken;
    }
    Ready poll(bool input, bool output, bool, std::chrono::milliseconds wait) override {
        Ready ready;
        ready.input = input && (!reads_.empty() || !silent);
        ready.output = output && takes > 0;
        if (!ready.input && !ready.output) now_ += wait;
        return ready;
    }
    void shutdown() override { shut = true; }
    Clock::time_point now() const override { return now_; }

    std::size_t takes = 1 << 20;
    bool silent = false;
    std::string received;
    bool shut = false;

private:
    std::deque<std::string> reads_;
    Clock::time_point now_ = Clock::now();
};

class LineRunnerTest : public testing::Test {
protected:
    LineRunnerTest() { limits_.lineLimit = 64; }

    // The client's bytes once the runner is done, and why it was dropped.
    std::string Serve(MemoryClient& client) {
        LineRunner runner(client, outputs_, identity_, limits_);
        runner.run();
        reason_ = runner.reason();
        EXPECT_TRUE(client.shut) << "the client's side is shut once it is served";
        return client.received;
    }

    SimulatedCard card_{CardFault::none};
    scpi::SerializedPorts serialized_{card_};
    ScopedPortBackend use_{serialized_};
    scpi::CardOutputs outputs_;
    scpi::Identity identity_{"1.2.3", true, {}, {}, {}, {}};
    ConnectionLimits limits_;
    std::string reason_;
};

struct Exchange {
    std::vector<std::string> reads;
    std::string answers;
};

class Answers : public LineRunnerTest, public testing::WithParamInterface<Exchange> {};

TEST_P(Answers, AsTheClientSentThem) {
    MemoryClient client(GetParam().reads);
    EXPECT_EQ(Serve(client), GetParam().answers);
    EXPECT_EQ(reason_, "");
}

INSTANTIATE_TEST_SUITE_P(
    Reads, Answers,
    testing::Values(
        // Lines cut anywhere, as TCP cuts them.
        Exchange{{"*OP", "C?", "\n*OPC?\r", "\n"}, "1\n1\n"},
        // A device clear drops the lines read before it, not those after.
        Exchange{{"*OPC?\nSYST:ERR?\n&DCL\n*ESE 4;*ESE?\n"}, "4\n"},
        Exchange{{"*OPC?\n&DCL\r\n", "*ESE?\n"}, "0\n"},
        // The line past the limit is dropped, said in the queue; the next
        // one is whole.
        Exchange{{std::string(65, 'A') + "\nSYST:ERR?\n"}, "-363,\"Input buffer overrun\"\n"}));

TEST_F(LineRunnerTest, DeviceClearStopsTheLineRunningAndItsAnswers) {
    // *WAI waits for an endless acquisition until the client's clear comes.
    MemoryClient client({"*OPC?;:TRIG:COUN INF;TIM 0.01;:INIT;*WAI;*OPC?\n", "&DCL\n*ESE 8;*ESE?\n"});
    EXPECT_EQ(Serve(client), "8\n");
}

TEST_F(LineRunnerTest, AClientThatReadsNothingIsDroppedAtTheStallLimit) {
    limits_.heldOutput = 16;
    limits_.stallLimit = std::chrono::milliseconds(2000);
    MemoryClient client({"SYST:HELP:HEAD?\n*OPC?\n"});
    client.takes = 0;
    EXPECT_EQ(Serve(client), "");
    EXPECT_EQ(reason_, "ne lit pas ses réponses");
}

TEST_F(LineRunnerTest, ASlowReaderGetsEveryAnswer) {
    limits_.heldOutput = 16;
    MemoryClient client({"SYST:HELP:HEAD?\n*OPC?\n"});
    client.takes = 3;
    const std::string answers = Serve(client);
    ASSERT_GT(answers.size(), 100u);
    EXPECT_EQ(answers.substr(answers.size() - 3), "\n1\n");
    EXPECT_EQ(reason_, "");
}

TEST_F(LineRunnerTest, AClientSilentForTheIdleLimitIsDropped) {
    limits_.idleLimit = std::chrono::milliseconds(3000);
    MemoryClient client({"*OPC?\n"});
    client.silent = true;
    EXPECT_EQ(Serve(client), "1\n");
    EXPECT_EQ(reason_, "silencieuse depuis 3 s");
}

}  // namespace
}  // namespace vantrel::server
