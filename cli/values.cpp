/*
 * Turns the text of single command-line arguments into checked values, and throws EBadArgument,
 * with the argument named and its text quoted, when one does not fit. Values with a unit go
 * through ReadQuantity, whose EQuantityText is caught here and said again under the argument's
 * name; counts and hexadecimal codes go through std::from_chars. Each parser checks syntax first
 * and range after, so that the message tells which of the two failed. Lists and trigger edges are
 * cut at their separators and lean on ParseInput for the channel. Nothing is kept between calls.
 */
#include "cli/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "actions/number_text.h"
#include "actions/quantity_text.h"
#include "actions/reading.h"
#include "card/failures.h"

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

// Being noreturn, it lets a parser that returns a value end on this call without a return
// statement. A count of 0 under the name "--periods" gives "--periods : « 0 » doit valoir au moins
// 1".
[[noreturn]] void Refuse(std::string_view name, std::string_view text, std::string_view why) {
    std::string message(name);
    message += " : « ";
    message += text;
    message += " » ";
    message += why;
    throw EBadArgument(message);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty text is no number. Callers need this test beside from_chars, which stops without an error
// at the first character it cannot use: it would read "2.5" as 2.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// The text as the shared reader of numbers reads it, or its refusal
// under the argument's name.
Quantity Read(std::string_view name, std::string_view text, QuantityUnit unit, bool unitRequired) {
    try {
        return ReadQuantity(text, unit, unitRequired);
    } catch (const EQuantityText& e) {
        Refuse(name, text, e.what());
    }
}

// About 3.2e16 ns, far below the 9.2e18 that a signed 64-bit count holds.
constexpr std::chrono::nanoseconds longestDuration = 366 * 24h;

// A number without a unit could be volts or a code: refused, with each
// reading it may have meant that is a value of the outputs.
[[noreturn]] void RefuseBareNumber(std::string_view name, std::string_view text) {
    // Holds at most two readings, volts before code. "5" gives both, 5V and 0x005; "2000" only the
    // code 0x7D0; "2.5" only volts; "5000" neither, and so the message with the two ranges.
    std::vector<std::string> readings;
    // The caller comes here because the unit was missing; the same text is read again with the
    // unit optional, as volts.
    const double volts = ReadQuantity(text, QuantityUnit::volt, false).value();
    if (volts >= outputLowestVolts && volts <= outputHighestVolts)
        readings.push_back(std::string(text) + "V pour des volts");
    unsigned code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (AllDigits(text) && error == std::errc{} && code <= 0xFFF) {
        // "0x", three digits and the closing null take 6 bytes, since the code is at most 0xFFF
        // here.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%03X", code);
        readings.push_back(std::string(hex) + " pour le code " + std::to_string(code));
    }
    if (readings.empty())
        Refuse(name, text, "sans unité n'est ni une tension (-10V à 9.995V) ni un code (0x000 à 0xFFF)");
    std::string why = "sans unité : écrire " + readings.front();
    // With two readings, back() is the code; with one it would repeat front(), hence the test on
    // the size.
    if (readings.size() > 1) why += ", ou " + readings.back();
    Refuse(name, text, why);
}

}  // namespace

// The result is 1 or 2, not an index from 0: ParseWave takes sa1 on 1 and sa2 on anything else.
int ParseOutput(std::string_view name, std::string_view text) {
    if (SameLetters(text, "SA1")) return 1;
    if (SameLetters(text, "SA2")) return 2;
    Refuse(name, text, "n'est pas une sortie (SA1 ou SA2)");
}

std::uint16_t ParseOutputValue(std::string_view name, std::string_view text) {
    // The size test leaves at least one character after the prefix, which digits.front() below
    // relies on; "0x" alone goes on to the reader of volts.
    if (text.size() > 2 && SameLetters(text.substr(0, 2), "0x")) {
        const std::string_view digits = text.substr(2);
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // from_chars stops early on "0x1G" and does not move when no digit comes first: both are
        // refused here. A number too big for unsigned is still read to its end, so it passes this
        // test and gets the message about the range below.
        if (end != digits.data() + digits.size() || digits.front() == '+' || digits.front() == '-')
            Refuse(name, text, "n'est pas un nombre hexadécimal");
        if (error != std::errc{} || value > 0xFFF) Refuse(name, text, "hors de 0x000 à 0xFFF");
        return static_cast<std::uint16_t>(value);
    }
    Quantity volts;
    try {
        volts = ReadQuantity(text, QuantityUnit::volt, true);
    } catch (const EQuantityText& e) {
        // Only a missing unit gets the advice on how to write the value; RefuseBareNumber does not
        // return, so other faults alone reach the next line.
        if (e.fault() == QuantityFault::unitMissing) RefuseBareNumber(name, text);
        Refuse(name, text, e.what());
    }
    try {
        return OutputCodeOfVolts(ValueWithin(volts, outputLowestVolts, outputHighestVolts, "-10V à 9.995V"));
    } catch (const EQuantityText& e) {
        Refuse(name, text, e.what());
    }
}

std::uint8_t ParseInput(std::string_view name, std::string_view text) {
    // The exact length keeps out "EA10", whose first three characters would pass.
    if (text.size() == 3 && SameLetters(text.substr(0, 2), "EA") && text[2] >= '0' && text[2] <= '7')
        return static_cast<std::uint8_t>(text[2] - '0');
    Refuse(name, text, "n'est pas une entrée (EA0 à EA7)");
}

std::vector<std::uint8_t> ParseInputs(std::string_view name, std::string_view text) {
    std::vector<std::uint8_t> inputs;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        // At the last item comma is npos; the huge count that results is cut by substr to the end
        // of the text. After a trailing comma, as in "EA0,", from equals the size, and substr
        // gives an empty item, refused below.
        const std::string_view one = text.substr(from, comma - from);
        if (one.empty()) Refuse(name, text, "contient une entrée vide");
        const std::uint8_t input = ParseInput(name, one);
        // Refusing repeats also bounds the list to the eight channels.
        if (std::find(inputs.begin(), inputs.end(), input) != inputs.end())
            Refuse(name, text, "donne " + InputName(input) + " deux fois");
        inputs.push_back(input);
        if (comma == std::string_view::npos) return inputs;
        from = comma + 1;
    }
}

std::uint8_t ParseRange(std::string_view name, std::string_view text) {
    try {
        // Text that is no number and a number that is no full scale end in the same refusal: the
        // empty catch falls through to it.
        if (const auto range = RangeIndexOfFullScale(ReadQuantity(text, QuantityUnit::volt, false).value()))
            return *range;
    } catch (const EQuantityText&) {
    }
    Refuse(name, text, "n'est pas un calibre (10, 5, 2.5, 1.25 ou 1)");
}

std::uint64_t ParseCount(std::string_view name, std::string_view text) {
    std::uint64_t count = 0;
    // With signs, blanks, decimals and empty text ruled out here, overflow of 64 bits is the only
    // error from_chars can still give.
    if (!AllDigits(text)) Refuse(name, text, "n'est pas un nombre entier");
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc{}) Refuse(name, text, "est trop grand");
    if (count == 0) Refuse(name, text, "doit valoir au moins 1");
    return count;
}

std::chrono::nanoseconds ParseDuration(std::string_view name, std::string_view text,
                                       bool zeroAllowed) {
    // Only the bare text "0" may lack a unit; "0s" is read as a quantity and meets the zeroAllowed
    // test at the end.
    if (text == "0") {
        if (!zeroAllowed) Refuse(name, text, "doit être plus long que 0");
        return 0ns;
    }
    const Quantity q = Read(name, text, QuantityUnit::second, true);
    // A negative zero such as "-0s" is let through and treated as 0.
    if (q.negative && !q.zero()) Refuse(name, text, "n'est pas une durée (par exemple 10ms, 1.5s, 2min)");
    const std::optional<std::int64_t> ns = q.billionths();
    // An empty result, for a count that could not be given, is tested before it is dereferenced.
    if (!ns || *ns > longestDuration.count()) Refuse(name, text, "est trop long (au plus 366 jours)");
    // A text above zero that comes to 0 ns is refused even where zero is allowed, so that a tiny
    // duration is not taken for none.
    if (*ns == 0 && !q.zero()) Refuse(name, text, "est plus court que la nanoseconde");
    if (*ns == 0 && !zeroAllowed) Refuse(name, text, "doit être plus long que 0");
    return std::chrono::nanoseconds{*ns};
}

Coefficients ParseCoefficients(std::string_view name, std::string_view text) {
    const std::size_t comma = text.find(',');
    // Exactly one comma: "0,5" is A = 0 and B = 5, not a half.
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
        Refuse(name, text, "doit être de la forme A,B (par exemple 0.00488,-10)");
    const auto number = [&](std::string_view part) {
        try {
            return RoundToDouble(NumberFromText(part, '.'));
        } catch (const PanelFailure&) {
            Refuse(name, text, "contient « " + std::string(part) + " », qui n'est pas un nombre");
        }
    };
    // Braces evaluate from left to right, so when both parts are wrong the message is about A.
    const Coefficients coefficients{number(text.substr(0, comma)), number(text.substr(comma + 1))};
    // X is linear in N: when it fits in a double at both ends of the counts,
    // it fits for every reading, and no run stops on its first sample.
    try {
        // The results are dropped; the calls are made for the EOverflow they may throw.
        ReadingValue(0, coefficients.a, coefficients.b);
        ReadingValue(65535, coefficients.a, coefficients.b);
    } catch (const EOverflow&) {
        Refuse(name, text, "donne des valeurs X hors des nombres représentables");
    }
    return coefficients;
}

TriggerEdge ParseTriggerEdge(std::string_view name, std::string_view text) {
    const std::size_t first = text.find(':');
    // Without a first colon the second stays npos; searching from npos + 1 would wrap to 0. One
    // test below then covers both.
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        Refuse(name, text, "doit être de la forme EAk:rising|falling:NIVEAU (par exemple EA0:rising:2.5V)");
    TriggerEdge edge;
    edge.channel = ParseInput(name, text.substr(0, first));
    // In "EA0:rising:2.5V" the colons are at 3 and 10, so the slope is the 10 - 3 - 1 = 6
    // characters from 4.
    const std::string_view slope = text.substr(first + 1, second - first - 1);
    if (slope == "rising") edge.slope = TriggerSlope::rising;
    else if (slope == "falling") edge.slope = TriggerSlope::falling;
    else Refuse(name, text, "donne un front « " + std::string(slope) + " » inconnu (rising ou falling)");
    const std::string_view level = text.substr(second + 1);
    edge.level = Read(name, level, QuantityUnit::volt, false).value();
    if (!std::isfinite(edge.level)) Refuse(name, text, "donne un niveau hors de portée");
    return edge;
}

double ParsePreTrigger(std::string_view name, std::string_view text) {
    std::string_view number = text;
    if (!number.empty() && number.back() == '%') number.remove_suffix(1);
    double percent = -1.0;
    try {
        percent = Read(name, number, QuantityUnit::none, false).value();
    } catch (const EBadArgument&) {
        // Read's own message would quote the number without its %; this one quotes the argument as
        // typed.
        Refuse(name, text, "n'est pas une part de la fenêtre en % (0 à 90)");
    }
    // Written as a negation so that a NaN, which fails every comparison, is refused too.
    if (!(percent >= 0.0 && percent <= 90.0)) Refuse(name, text, "doit être de 0 à 90 (% de la fenêtre)");
    return percent;
}

double ParseHysteresis(std::string_view name, std::string_view text) {
    const double volts = Read(name, text, QuantityUnit::volt, false).value();
    if (!(volts >= 0.0) || !std::isfinite(volts)) Refuse(name, text, "doit être de 0 V ou plus");
    return volts;
}

}  // namespace vantrel::cli
