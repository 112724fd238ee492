#include "screen_reader/whole_text_edit.h"

#include "screen_reader/spoken_notice.h"

namespace vantrel::reader {

WholeTextEdit::WholeTextEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    InstallReaderRoles();
}

}  // namespace vantrel::reader
