// An edit field that a screen reader reads whole. Qt's own accessible line
// edit reports every character's text attributes as an empty run that
// starts and ends at that character; Orca cuts the text it speaks by those
// runs and loses the last character ("409" for 4095) or all of a single
// one. This field reports its whole text as one run, and is otherwise the
// line edit the reader knew: same role, states, text, caret and
// selection. Nothing on the screen differs.
#pragma once

#include <QLineEdit>

class QAccessibleInterface;

namespace vantrel::reader {

class WholeTextEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit WholeTextEdit(const QString& text, QWidget* parent = nullptr);

    // The field as the reader sees it (InstallReaderRoles gives it).
    static QAccessibleInterface* accessibleFor(QWidget* edit);
};

}  // namespace vantrel::reader
