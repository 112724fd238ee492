/*
 * Checks the text side of the SCPI server: how errors are queued and worded, and how received
 * bytes become command lines. Queue entries come out as a number and a quoted text, oldest first,
 * with accented messages turned into seven-bit ASCII on the way. The assembler tests feed bytes in
 * arbitrary pieces and collect finished lines and overruns through two callbacks. Each test builds
 * its own queue or assembler, so no state passes between them.
 */
#include <gtest/gtest.h>

#include "scpi/errors.h"
#include "scpi/line_assembler.h"

namespace vantrel::scpi {
namespace {

TEST(ErrorQueue, GivesErrorsOldestFirstThenNoError) {
    ErrorQueue queue;
    queue.push(-222);
    queue.push(2, "La carte est occupée par un autre programme");
    // A detail is added after the standard text and a semicolon, and its quotes are doubled to
    // keep the quoted string whole.
    queue.push(-102, "say \"why\"");
    EXPECT_EQ(queue.next(), "-222,\"Data out of range\"");
    EXPECT_EQ(queue.next(), "2,\"La carte est occupee par un autre programme\"");
    EXPECT_EQ(queue.next(), "-102,\"Syntax error;say \"\"why\"\"\"");
    EXPECT_EQ(queue.next(), "0,\"No error\"");
}

// Sixteen entries: fifteen errors, then -350 in the last place.
TEST(ErrorQueue, PastSixteenTheLastEntryBecomesQueueOverflow) {
    ErrorQueue queue;
    // Codes -100 to -119 are pushed: -100 to -114 survive, -350 takes the sixteenth place and the
    // later ones are lost.
    for (int i = 0; i < 20; ++i) queue.push(-100 - i);
    ASSERT_EQ(queue.count(), 16u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(queue.next().substr(0, 4), "-" + std::to_string(100 + i));
    EXPECT_EQ(queue.next(), "-350,\"Queue overflow\"");
    // Room again: the next error is kept.
    queue.push(-113);
    EXPECT_EQ(queue.next(), "-113,\"Undefined header\"");
}

struct Transliteration {
    std::string utf8;
    std::string ascii;
};

// GoogleTest finds this by argument-dependent lookup and prints the text of a failing case instead
// of the raw bytes of the struct.
void PrintTo(const Transliteration& t, std::ostream* os) { *os << t.utf8; }

class AsciiTexts : public testing::TestWithParam<Transliteration> {};

TEST_P(AsciiTexts, AreSevenBitAndReadable) {
    const std::string ascii = AsciiText(GetParam().utf8);
    EXPECT_EQ(ascii, GetParam().ascii);
    // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison without
    // the cast.
    for (char c : ascii) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, AsciiTexts,
    testing::Values(Transliteration{"Instruction privilégiée", "Instruction privilegiee"},
                    Transliteration{"ÀÉÎÕÜ çñ ÿ", "AEIOU cn y"},
                    Transliteration{"cœur Œ", "coeur OE"},
                    Transliteration{"« état »\u202f: l’essai", "\" etat \" : l'essai"},
                    Transliteration{"ça, où, là, août, île, dû, Noël, naïve", "ca, ou, la, aout, ile, du, Noel, naive"},
                    Transliteration{"la forme va de -1 V à 11 V, hors de -10 V … 9.995 V",
                                    "la forme va de -1 V a 11 V, hors de -10 V ... 9.995 V"},
                    Transliteration{"250 µs, 1 μs, −5 V ≤ x ≥ 2×3", "250 us, 1 us, -5 V <= x >= 2x3"},
                    Transliteration{"e\u0301te\u0301 \u0178", "ete Y"},  // decomposed accents
                    Transliteration{"a\u00a0b\u2011c", "a b-c"},
                    Transliteration{"plain ASCII, 0x1f", "plain ASCII, 0x1f"},
                    Transliteration{"\xff\xfe", "??"},   // not UTF-8
                    Transliteration{"fin\xc3", "fin?"},   // cut sequence
                    Transliteration{"\xc3(", "?("},       // lead byte without its follower
                    Transliteration{"\xf0\x9f\x94\x8c x", "? x"}));

TEST(StandardTexts, AreSCPI99s) {
    EXPECT_EQ(StandardText(-363), "Input buffer overrun");
    EXPECT_EQ(StandardText(-410), "Query INTERRUPTED");
    EXPECT_EQ(StandardText(-420), "Query UNTERMINATED");
    EXPECT_EQ(StandardText(-114), "Header suffix out of range");
    EXPECT_EQ(StandardText(3), "");
}

struct Assembled {
    std::vector<std::string> lines;
    int overruns = 0;
    void feed(LineAssembler& assembler, std::string_view bytes) {
        // The line is copied into a string, so the result does not depend on how long the
        // assembler's view stays valid.
        assembler.feed(bytes, [&](std::string_view line) { lines.emplace_back(line); }, [&] { ++overruns; });
    }
};

TEST(LineAssembler, CutsAtLineFeedsAcrossPieces) {
    LineAssembler assembler;
    Assembled out;
    out.feed(assembler, "*ID");
    out.feed(assembler, "N?\r\nSYST:ERR?\n\nSOUR");
    // The carriage return stays in the line and an empty line is delivered too; "SOUR", 4 bytes
    // without a line feed, waits.
    EXPECT_EQ(out.lines, (std::vector<std::string>{"*IDN?\r", "SYST:ERR?", ""}));
    EXPECT_EQ(assembler.pending(), 4u);
}

TEST(LineAssembler, DropsALineBeyondTheLimitWholeAndReportsItOnce) {
    LineAssembler assembler(8);
    Assembled out;
    out.feed(assembler, "12345678");  // at the limit: kept
    out.feed(assembler, "\n123456");
    // 6 + 3 = 9 bytes exceed the limit of 8. Everything up to the next line feed is then dropped,
    // "tail" included, and counted as one overrun.
    out.feed(assembler, "789");  // beyond
    out.feed(assembler, std::string(100, 'x'));
    EXPECT_LE(assembler.pending(), 8u);
    out.feed(assembler, "tail\n*CLS\n");
    EXPECT_EQ(out.lines, (std::vector<std::string>{"12345678", "*CLS"}));
    EXPECT_EQ(out.overruns, 1);
}

}  // namespace
}  // namespace vantrel::scpi
