// A session on the simulated card (or another backend), and a way to send
// it lines and read its answers and errors.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "card/ports.h"
#include "card/simulated_card.h"
#include "scpi/card_outputs.h"
#include "scpi/serialized_ports.h"
#include "scpi/session.h"

namespace vantrel::test {

class SessionOn {
public:
    // shared: the readings memory it shares with other sessions, if any.
    explicit SessionOn(PortBackend& card, std::size_t capacity = scpi::BackgroundRun::defaultCapacity,
                       std::shared_ptr<scpi::ReadingsMemory> shared = nullptr)
        : serialized_(card),
          use_(serialized_),
          session_(outputs_, {"1.2.3", true, "advice", {}, std::move(shared)}, capacity) {}

    scpi::Session& session() { return session_; }
    scpi::CardOutputs& outputs() { return outputs_; }

    // The answer of a line without its LF; "" when it had none.
    std::string ask(const std::string& line) {
        std::string answer = session_.execute(line);
        if (!answer.empty()) {
            EXPECT_EQ(answer.back(), '\n') << line;
            answer.pop_back();
        }
        return answer;
    }
    // Every error queued, oldest first, as SYSTem:ERRor? gives them.
    std::vector<std::string> errors() {
        std::vector<std::string> all;
        for (;;) {
            std::string entry = ask("SYST:ERR?");
            if (entry == "0,\"No error\"") return all;
            all.push_back(entry);
            if (all.size() > 40) return all;
        }
    }
    // The code of the only error queued, 0 for none.
    int onlyErrorCode() {
        const std::vector<std::string> all = errors();
        if (all.empty()) return 0;
        EXPECT_EQ(all.size(), 1u);
        return std::stoi(all.front());
    }

private:
    scpi::SerializedPorts serialized_;
    ScopedPortBackend use_;
    scpi::CardOutputs outputs_;
    scpi::Session session_;
};

}  // namespace vantrel::test
