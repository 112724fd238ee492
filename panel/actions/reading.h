// The panel's reading action ("Lecture"): one conversion on the card, the
// coefficients a and b from their texts, and the texts of N and X = a·N + b.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/coefficients.h"
#include "card/ranges.h"

namespace vantrel {

// The four texts a reading works on; the main window implements this with
// its edit fields.
enum class ReadingField { coeffa, coeffb, compteur, valX };

class ReadingFields {
public:
    virtual ~ReadingFields() = default;
    virtual std::string text(ReadingField field) const = 0;
    virtual void setText(ReadingField field, std::string_view text) = 0;
};

// Four plain strings, starting as the panel's fields do.
struct PlainReadingFields final : ReadingFields {
    std::string coeffa = "0.00488";
    std::string coeffb = "-10";
    std::string compteur;
    std::string valX;

    std::string text(ReadingField field) const override;
    void setText(ReadingField field, std::string_view text) override;
};

// The range index of the last range chosen (0..4); 0 at start.
extern std::uint8_t calibre;

// Sets calibre from the range selector's position (-1 when no entry is
// selected, which counts as range 0) and returns it.
std::uint8_t SelectedRange(int selectorIndex);

// One reading: range, conversion, coefficients (with the silent fallback),
// then compteur and valX. A failure part-way leaves earlier effects in place,
// except that an X beyond double empties valX beside the new compteur.
void TakeReading(int selectorIndex, int channel, ReadingFields& fields, char decimalSeparator);

}  // namespace vantrel
