/*
 * Encodes readings for the answers, either as comma-separated text or as binary words in the
 * chosen byte order. VoltsPiece() and CountsPiece() pick a conversion per format; Words() and
 * Append() lay out the bytes, Joined() the text. The pieces carry no header: BlockHeader() makes
 * it from the byte length, which BlockWordSize() lets a caller work out before any data is
 * encoded.
 */
#include "scpi/data_format.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "scpi/errors.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

// Append() copies words as they lie in memory and swaps for normal order, which is right only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little, "the blocks are written for x86-64");

// One overload per word width, so Append() swaps exactly the bytes of the word it is given.
std::uint64_t Swapped(std::uint64_t w) { return __builtin_bswap64(w); }
std::uint32_t Swapped(std::uint32_t w) { return __builtin_bswap32(w); }
std::uint16_t Swapped(std::uint16_t w) { return __builtin_bswap16(w); }

template <typename Word>
void Append(std::string& bytes, Word word, ByteOrder order) {
    // Normal order puts the high byte first: 0x0102 goes out as 01 02, and unswapped as 02 01.
    if (order == ByteOrder::normal) word = Swapped(word);
    char raw[sizeof word];
    std::memcpy(raw, &word, sizeof word);
    bytes.append(raw, sizeof word);
}

// The values as the words convert makes of them.
template <typename Value, typename Convert>
std::string Words(const std::vector<Value>& values, ByteOrder order, Convert convert) {
    using Word = std::invoke_result_t<Convert, const Value&>;
    std::string bytes;
    bytes.reserve(values.size() * sizeof(Word));
    for (const Value& v : values) Append(bytes, convert(v), order);
    return bytes;
}

// The values in text, separated by commas.
template <typename Value, typename Text>
std::string Joined(const std::vector<Value>& values, Text text) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // No comma at either end, so joining two pieces needs one added between them; no values
        // give an empty string.
        if (i > 0) joined += ',';
        joined += text(values[i]);
    }
    return joined;
}

}  // namespace

std::string DataFormatText(DataFormat format) {
    switch (format) {
    case DataFormat::ascii: return "ASC";
    case DataFormat::real64: return "REAL,64";
    case DataFormat::real32: return "REAL,32";
    case DataFormat::integer16: return "INT,16";
    }
    return "ASC";
}

std::string BlockHeader(std::size_t length) {
    // 8192 gives "#48192": four digits follow, then the length itself. The digit count must be a
    // single digit, so this holds for lengths up to 999999999.
    const std::string digits = std::to_string(length);
    return '#' + std::to_string(digits.size()) + digits;
}

std::size_t BlockWordSize(DataFormat format) {
    switch (format) {
    // 0 means text, whose values have no fixed width.
    case DataFormat::ascii: return 0;
    case DataFormat::real64: return 8;
    case DataFormat::real32: return 4;
    case DataFormat::integer16: return 2;
    }
    return 0;
}

std::string DefiniteBlock(std::string_view bytes) {
    // Empty content still gets a valid header, "#10".
    std::string block = BlockHeader(bytes.size());
    block.append(bytes);
    return block;
}

std::string VoltsPiece(const std::vector<double>& volts, DataFormat format, ByteOrder order) {
    switch (format) {
    case DataFormat::ascii:
        return Joined(volts, [](double v) { return NumberText(v); });
    case DataFormat::real64:
        return Words(volts, order, [](double v) { return std::bit_cast<std::uint64_t>(v); });
    case DataFormat::real32:
        // Narrowed to float before the bits are taken, so the volts are rounded to single
        // precision.
        return Words(volts, order, [](double v) { return std::bit_cast<std::uint32_t>(static_cast<float>(v)); });
    case DataFormat::integer16:
        // Leaves the switch for the throw below: volts in whole numbers would lose their fraction.
        break;
    }
    throw ScpiError(code::settingsConflict, "INTeger,16 carries raw counts only");
}

std::string CountsPiece(const std::vector<std::uint16_t>& counts, DataFormat format, ByteOrder order) {
    switch (format) {
    case DataFormat::ascii:
        return Joined(counts, [](std::uint16_t n) { return std::to_string(static_cast<unsigned>(n)); });
    case DataFormat::real64:
        return Words(counts, order,
                     [](std::uint16_t n) { return std::bit_cast<std::uint64_t>(static_cast<double>(n)); });
    case DataFormat::real32:
        // A float holds every 16-bit count exactly, so nothing is rounded here.
        return Words(counts, order,
                     [](std::uint16_t n) { return std::bit_cast<std::uint32_t>(static_cast<float>(n)); });
    case DataFormat::integer16:
        return Words(counts, order, [](std::uint16_t n) { return n; });
    }
    return {};
}

}  // namespace vantrel::scpi
