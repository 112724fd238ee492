// A stream the code under test writes to (a trace, a report), read back by
// the test as text.
#pragma once

#include <cstdio>
#include <string>

namespace vantrel::test {

class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()) {}
    ~CapturedOutput() { std::fclose(file_); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::FILE* file() const { return file_; }

    // Everything written so far; writing goes on at the end.
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string all;
        char chunk[4096];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, file_)) all.append(chunk, n);
        std::fseek(file_, 0, SEEK_END);
        return all;
    }

private:
    std::FILE* file_;
};

}  // namespace vantrel::test
