/*
 * Narrows the locale's decimal point to one char.
 */
#include "panel/decimal_separator.h"

namespace vantrel::ui {

char DecimalSeparatorOf(const QLocale& locale) {
    const QString separator = locale.decimalPoint();
    // Visible ASCII only, so the cast loses nothing: U+066B gives the full stop.
    if (separator.size() == 1 && separator.at(0).unicode() > 0x20 && separator.at(0).unicode() < 0x7f) {
        return static_cast<char>(separator.at(0).unicode());
    }
    return '.';
}

}  // namespace vantrel::ui
