/*
 * Performs one reading through a set of text fields. TakeReading stores the range in the shared
 * calibre, converts the input, parses the coefficients and writes N and X back as texts. The order
 * matters: a conversion that throws has already changed calibre but leaves the four texts as they
 * were.
 */
#include "panel/actions/reading.h"

#include "actions/number_text.h"
#include "card/converter.h"
#include "card/failures.h"

namespace vantrel {

std::uint8_t calibre = 0;

std::string PlainReadingFields::text(ReadingField field) const {
    switch (field) {
    case ReadingField::coeffa: return coeffa;
    case ReadingField::coeffb: return coeffb;
    case ReadingField::compteur: return compteur;
    case ReadingField::valX: return valX;
    }
    return {};
}

void PlainReadingFields::setText(ReadingField field, std::string_view text) {
    switch (field) {
    case ReadingField::coeffa: coeffa = text; break;
    case ReadingField::coeffb: coeffb = text; break;
    case ReadingField::compteur: compteur = text; break;
    case ReadingField::valX: valX = text; break;
    }
}

std::uint8_t SelectedRange(int selectorIndex) {
    calibre = selectorIndex < 0 ? 0 : static_cast<std::uint8_t>(selectorIndex);
    return calibre;
}

void TakeReading(int selectorIndex, int channel, ReadingFields& fields, char decimalSeparator) {
    const std::uint8_t range = SelectedRange(selectorIndex);
    const std::uint16_t n = AcquireInput(static_cast<std::uint8_t>(channel), range);

    double a = 0.0;
    double b = 0.0;
    // Both coefficients share one try: if either text is not a number, both are replaced, even a
    // valid one, and the fields then show the values used.
    try {
        a = RoundToDouble(NumberFromText(fields.text(ReadingField::coeffa), decimalSeparator));
        b = RoundToDouble(NumberFromText(fields.text(ReadingField::coeffb), decimalSeparator));
    } catch (const EConvertError&) {
        a = fallbackCoeffA;
        fields.setText(ReadingField::coeffa, fallbackCoeffAText);
        b = fallbackCoeffB;
        fields.setText(ReadingField::coeffb, fallbackCoeffBText);
    }

    fields.setText(ReadingField::compteur, std::to_string(n));
    double x = 0.0;
    try {
        // With N = 3000, a = 0.00488 and b = -10, X is 14.64 - 10 = 4.64.
        x = ReadingValue(n, a, b);
    } catch (const EOverflow&) {
        // The new N stays, a good reading; an X from an earlier one must not
        // stand beside it.
        fields.setText(ReadingField::valX, "");
        throw;
    }
    fields.setText(ReadingField::valX, GeneralNumberText(x, decimalSeparator));
}

}  // namespace vantrel
