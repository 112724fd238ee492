// Samples in the wide layout spreadsheets want: one row per tick, one
// column per input, in volts (RFC 4180, CRLF lines):
//
//   time_s,EA0,EA2
//   0.010000,5,-2.5
//
// A row's time is that of its tick's first reading; an input the tick did
// not read (a failure part-way) is an empty field. Numbers are written as
// in the long layout (csv_writer.h), and so is the optional utc column,
// last.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "acquisition/sample.h"
#include "acquisition/utc_time.h"

namespace vantrel {

class WideCsvRows {
public:
    // inputs: the columns, in the plan's order; start: when the samples'
    // time 0 was, for the utc column.
    explicit WideCsvRows(std::vector<InputChoice> inputs, std::optional<WallTime> start = std::nullopt);

    std::string header() const;
    // Takes the samples in the order they were read; returns the row the
    // sample's tick ends, or nothing while a row is being filled.
    std::string add(const Sample& sample);
    // The last row, or nothing.
    std::string finish();

private:
    std::string row() const;

    std::vector<InputChoice> inputs_;
    std::optional<WallTime> start_;
    std::optional<Sample> first_;             // the current row's first reading
    std::vector<std::optional<std::string>> volts_;  // one per input
};

}  // namespace vantrel
