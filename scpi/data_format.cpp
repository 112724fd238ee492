#include "scpi/data_format.h"

#include <bit>
#include <cstring>

#include "scpi/errors.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

static_assert(std::endian::native == std::endian::little, "the blocks are written for x86-64");

std::uint64_t Swapped(std::uint64_t w) { return __builtin_bswap64(w); }
std::uint32_t Swapped(std::uint32_t w) { return __builtin_bswap32(w); }
std::uint16_t Swapped(std::uint16_t w) { return __builtin_bswap16(w); }

template <typename Word>
void Append(std::string& bytes, Word word, ByteOrder order) {
    if (order == ByteOrder::normal) word = Swapped(word);
    char raw[sizeof word];
    std::memcpy(raw, &word, sizeof word);
    bytes.append(raw, sizeof word);
}

template <typename Value, typename Convert>
std::string Block(const std::vector<Value>& values, std::size_t width, ByteOrder order, Convert convert) {
    std::string bytes;
    bytes.reserve(values.size() * width);
    for (const Value& v : values) Append(bytes, convert(v), order);
    return DefiniteBlock(bytes);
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

std::string DefiniteBlock(std::string_view bytes) {
    const std::string length = std::to_string(bytes.size());
    std::string block;
    block.reserve(2 + length.size() + bytes.size());
    block += '#';
    block += std::to_string(length.size());
    block += length;
    block.append(bytes);
    return block;
}

std::string VoltsData(const std::vector<double>& volts, DataFormat format, ByteOrder order) {
    switch (format) {
    case DataFormat::ascii: {
        std::string text;
        for (std::size_t i = 0; i < volts.size(); ++i) {
            if (i > 0) text += ',';
            text += NumberText(volts[i]);
        }
        return text;
    }
    case DataFormat::real64:
        return Block(volts, 8, order, [](double v) { return std::bit_cast<std::uint64_t>(v); });
    case DataFormat::real32:
        return Block(volts, 4, order,
                     [](double v) { return std::bit_cast<std::uint32_t>(static_cast<float>(v)); });
    case DataFormat::integer16:
        break;
    }
    throw ScpiError(code::settingsConflict, "INTeger,16 carries raw counts only");
}

std::string CountsData(const std::vector<std::uint16_t>& counts, DataFormat format, ByteOrder order) {
    switch (format) {
    case DataFormat::ascii: {
        std::string text;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (i > 0) text += ',';
            text += std::to_string(static_cast<unsigned>(counts[i]));
        }
        return text;
    }
    case DataFormat::real64:
        return Block(counts, 8, order,
                     [](std::uint16_t n) { return std::bit_cast<std::uint64_t>(static_cast<double>(n)); });
    case DataFormat::real32:
        return Block(counts, 4, order,
                     [](std::uint16_t n) { return std::bit_cast<std::uint32_t>(static_cast<float>(n)); });
    case DataFormat::integer16:
        return Block(counts, 2, order, [](std::uint16_t n) { return n; });
    }
    return {};
}

}  // namespace vantrel::scpi
