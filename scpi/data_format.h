// How readings travel: FORMat:DATA ASCii (numbers separated by commas),
// REAL,64, REAL,32 or INTeger,16 as IEEE 488.2 definite-length blocks
// "#<digits><length><bytes>", in the byte order of FORMat:BORDer (NORMal is
// big-endian, SWAPped little-endian).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::scpi {

enum class DataFormat { ascii, real64, real32, integer16 };
enum class ByteOrder { normal, swapped };

// "ASC", "REAL,64", "REAL,32", "INT,16".
std::string DataFormatText(DataFormat format);

// "#<n><length>" followed by the bytes.
std::string DefiniteBlock(std::string_view bytes);
// "#<n><length>" of a block of length bytes.
std::string BlockHeader(std::size_t length);
// The bytes of one value in a block of the format; 0 for ASCii.
std::size_t BlockWordSize(DataFormat format);

// A run of volts in the format, without a block's header: numbers separated
// by commas in ASCii, the bare words otherwise. INTeger,16 has no volts
// (ScpiError -221).
std::string VoltsPiece(const std::vector<double>& volts, DataFormat format, ByteOrder order);
// Raw counts N the same way (INTeger,16 carries N's 16 bits).
std::string CountsPiece(const std::vector<std::uint16_t>& counts, DataFormat format, ByteOrder order);

}  // namespace vantrel::scpi
