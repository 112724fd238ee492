#include "scope/counter_label.h"

#include "scope/reader_access.h"

namespace vantrel::scope {

CounterLabel::CounterLabel(const char* name, QWidget* parent) : QLabel(parent) {
    InstallReaderRoles();
    setObjectName(QLatin1String(name));
    // A label with a name of its own sends the reader no change of its
    // text; the reader's name for it is still its text (reader_access).
    setAccessibleName(QLatin1String(name));
}

}  // namespace vantrel::scope
