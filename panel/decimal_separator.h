// The decimal separator of the number texts, from the regional settings.
#pragma once

#include <QLocale>

namespace vantrel::ui {

// The locale's decimal separator when it is a single ASCII character, the
// full stop otherwise.
char DecimalSeparatorOf(const QLocale& locale);

}  // namespace vantrel::ui
