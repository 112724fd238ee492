/*
 * Gathers readings into one row per tick, keeping the first reading for the row's time and an
 * optional text for each column. A reading for a column already filled closes the row, so add
 * hands a row back only when the next tick begins, and finish must be called after the last sample
 * to obtain the final one.
 */
#include "acquisition/wide_csv.h"

#include <algorithm>

#include "acquisition/csv_writer.h"

namespace vantrel {
namespace {

// Field `index` of a long-layout line: the same texts in both layouts.
std::string Field(const std::string& line, int index) {
    std::size_t from = 0;
    // The line must hold at least `index` commas: a failed find plus 1 wraps to 0.
    for (int i = 0; i < index; ++i) from = line.find(',', from) + 1;
    const std::size_t end = line.find_first_of(",\r", from);
    return line.substr(from, end - from);
}

}  // namespace

// volts_ is sized from inputs_, not from the moved-from parameter, which works because inputs_ is
// declared first.
WideCsvRows::WideCsvRows(std::vector<InputChoice> inputs, std::optional<WallTime> start)
    : inputs_(std::move(inputs)), start_(start), volts_(inputs_.size()) {}

std::string WideCsvRows::header() const {
    std::string text = "time_s";
    for (const InputChoice& input : inputs_) text += "," + InputName(input.channel);
    return text + (start_ ? ",utc\r\n" : "\r\n");
}

std::string WideCsvRows::add(const Sample& sample) {
    const auto column = std::find(inputs_.begin(), inputs_.end(), sample.input);
    if (column == inputs_.end()) return {};
    auto& field = volts_[static_cast<std::size_t>(column - inputs_.begin())];
    // A reading of an input the row already has starts the next tick.
    std::string done = field ? finish() : std::string();
    // finish has cleared first_ if it closed a row, so this sample then dates the new one.
    if (!first_) first_ = sample;
    volts_[static_cast<std::size_t>(column - inputs_.begin())] = Field(CsvLine(sample), 4);
    return done;
}

std::string WideCsvRows::finish() {
    if (!first_) return {};
    std::string text = row();
    first_.reset();
    std::fill(volts_.begin(), volts_.end(), std::nullopt);
    return text;
}

std::string WideCsvRows::row() const {
    std::string text = Field(CsvLine(*first_), 0);
    for (const auto& volts : volts_) text += "," + volts.value_or("");
    if (start_) {
        text += ",";
        text += UtcText(*start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(first_->time), 6);
    }
    return text + "\r\n";
}

}  // namespace vantrel
