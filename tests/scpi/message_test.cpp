/*
 * Checks how a program line is split into units, by turning each unit back into a compact text and
 * comparing strings. Read draws units from a MessageReader one at a time, Describe writes each of
 * them, and a ScpiError ends the line with its code. Expected values therefore show both what was
 * read before a malformed unit and where reading stopped.
 */
#include <gtest/gtest.h>

#include "scpi/errors.h"
#include "scpi/message.h"

namespace vantrel::scpi {
namespace {

// Each unit written back as "[*|:]NODE:NODE[?] kind:text,kind:text".
std::string Describe(const MessageUnit& unit) {
    std::string text = unit.common ? "*" : unit.absolute ? ":" : "";
    for (std::size_t i = 0; i < unit.nodes.size(); ++i) text += (i ? ":" : "") + unit.nodes[i];
    if (unit.query) text += '?';
    for (std::size_t i = 0; i < unit.parameters.size(); ++i) {
        // Indexed by the numeric value of the parameter's kind, so the names must stand in the
        // order of that enumeration.
        static const char* kinds[] = {"num", "chr", "str", "expr", "blk"};
        text += (i ? "," : " ");
        text += kinds[static_cast<int>(unit.parameters[i].kind)];
        text += ':' + unit.parameters[i].text;
    }
    return text;
}

// The units of a line separated by " | ", then "!code" for a malformed unit.
std::string Read(std::string_view line) {
    MessageReader reader(line);
    std::string all;
    try {
        while (std::optional<MessageUnit> unit = reader.next()) all += (all.empty() ? "" : " | ") + Describe(*unit);
    } catch (const ScpiError& error) {
        // The units already in the text are kept, and the code is added after them; nothing
        // further is read from the line.
        all += (all.empty() ? "!" : " | !") + std::to_string(error.code());
    }
    return all;
}

struct Case {
    std::string line;
    std::string units;
};

class MessageReading : public testing::TestWithParam<Case> {};

TEST_P(MessageReading, GivesTheUnits) { EXPECT_EQ(Read(GetParam().line), GetParam().units); }

// In "#15ab;cd" one digit gives the length 5, so the semicolon is data; "#19abc" announces 9 bytes
// and has 3. Twelve letters and a digit are accepted, thirteen letters are not. The case with a
// NUL gives its length, 10, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, MessageReading,
    testing::Values(
        Case{"*IDN?", "*IDN?"},
        Case{"*idn?\r", "*idn?"},
        Case{"SOUR1:VOLT 2.5", "SOUR1:VOLT num:2.5"},
        Case{":sour2:volt:lev  2500 mV ;:SOUR2:VOLT?", ":sour2:volt:lev num:2500 mV | :SOUR2:VOLT?"},
        Case{"MEAS:VOLT:DC? 10,(@2)", "MEAS:VOLT:DC? num:10,expr:(@2)"},
        Case{"MEAS? ( @0, 2:3 )", "MEAS? expr:( @0, 2:3 )"},
        Case{"FORM REAL,64", "FORM chr:REAL,num:64"},
        Case{"X 'it''s',\"a;b\"", "X str:it's,str:a;b"},
        Case{"X #15ab;cd,1", "X blk:ab;cd,num:1"},
        Case{"X #HFF", "X num:#HFF"},
        Case{";;*CLS;;", "*CLS"},
        Case{"", ""},
        Case{"   ", ""},
        // Malformed units: what came before them stays.
        Case{"*CLS;SOUR1:VOLT 1,,2", "*CLS | !-102"},
        Case{"SOUR1:VOLT 1,", "!-102"},
        Case{"SOUR1:VOLT ,1", "!-102"},
        Case{"SOUR1::VOLT", "!-102"},
        Case{"SOUR1:VOLT? junk\x01", "!-101"},
        Case{std::string("SOUR\0:VOLT", 10), "!-101"},
        Case{"\xc3\xa9t\xc3\xa9?", "!-101"},
        Case{"\xff\xfe\x80", "!-101"},
        Case{"X 'open", "!-102"},
        Case{"X (@1", "!-102"},
        Case{"X #19abc", "!-102"},
        Case{"ABCDEFGHIJKLM", "!-112"},
        Case{"ABCDEFGHIJKL2", "ABCDEFGHIJKL2"},
        Case{"X @", "!-102"},
        Case{"X A-B", "!-141"}));

}  // namespace
}  // namespace vantrel::scpi
