#include "panel/shortcuts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "panel/click_label.h"
#include "panel/edit_combo.h"
#include "panel/main_window.h"
#include "panel/speed_button.h"

namespace vantrel::ui {

void InstallShortcuts(TForm1& form) {
    // A button's own shortcut clicks it without giving it the focus, and a
    // reader announces it as the key binding of its action.
    form.SpeedButton1->setShortcut(sendKey);
    form.SpeedButton2->setShortcut(resetKey);
    form.Label20->setShortcut(infoKey);

    // The Tab key does not stop on the range selector; from it, Tab goes on
    // to "Lecture", the control it prepares, and Shift+Tab back to Valeurs.
    QWidget::setTabOrder(form.Valeurs, form.ComboBox3);
    QWidget::setTabOrder(form.ComboBox3, form.BitBtn2);

    auto* range = new QShortcut(rangeKey, &form);
    EditCombo* selector = form.ComboBox3;
    QObject::connect(range, &QShortcut::activated, selector,
                     [selector] { selector->setFocus(Qt::ShortcutFocusReason); });
    // A selector has key bindings of its own (the arrow that opens its
    // list): the reader finds this one in its description.
    selector->setAccessibleDescription(
        QStringLiteral("Raccourci : %1").arg(rangeKey.toString(QKeySequence::NativeText)));
}

}  // namespace vantrel::ui
