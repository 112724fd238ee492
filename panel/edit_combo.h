// A selector with a drop-down list and an edit field that also accepts
// typing. The operator's choices and edits raise changed(); what the
// program sets raises nothing.
#pragma once

#include <QComboBox>
#include <QStringList>

namespace vantrel::ui {

class EditCombo final : public QComboBox {
    Q_OBJECT

public:
    // visibleEntries: how many entries the dropped-down list shows at once.
    EditCombo(const QStringList& entries, int visibleEntries, QWidget* parent);

    // Selects an entry (-1 for none) without raising changed(); the edit
    // field then shows that entry's text, or nothing.
    void select(int index);

    // Leaves no entry selected and shows text, without raising changed().
    void showUnselected(const QString& text);

protected:
    // The wheel acts on the selector only while it has the focus, and never
    // brings the focus to it.
    void wheelEvent(QWheelEvent* event) override;

Q_SIGNALS:
    // An entry was chosen from the list (mouse, arrow keys, wheel, Return),
    // or the operator edited the text (typing, deleting, pasting).
    void changed();

private:
    void textEdited(const QString& text);
};

}  // namespace vantrel::ui
