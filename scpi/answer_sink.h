// Where the answers of a line go, as they are made: a large answer leaves in
// pieces, so what a line asks never has to be held whole.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vantrel::scpi {

// The answers of the line can no longer be delivered (the client is gone, has
// stopped reading, or cleared the device): the rest of the line is dropped.
class AnswersAbandoned : public std::exception {
public:
    const char* what() const noexcept override { return "answers abandoned"; }
};

class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    // The next bytes of the answers, in order. May wait until the client has
    // taken earlier ones; throws AnswersAbandoned when it never will.
    virtual void write(std::string_view bytes) = 0;
    // The line's answers are all written: what is held may leave in one go.
    virtual void lineAnswered() {}
    // Asked about every 200 ms while a query or *WAI waits for the
    // acquisition: true when nobody wants the answer any more.
    virtual bool abandoned() { return false; }
    // Asked before each command of a line, so cheap: true when the server
    // is stopping (or the client gone), and the rest of the line is not
    // executed.
    virtual bool ended() { return false; }
    // Answers of earlier lines still wait to be read (MAV in the status
    // byte): true for a sink that holds them until the client asks.
    virtual bool answersWaiting() { return false; }
};

// Keeps every answer (tests, the fuzzer).
class TextSink final : public AnswerSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace vantrel::scpi
