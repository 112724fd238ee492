#include "panel/reader_access.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "panel/click_label.h"
#include "panel/edit_combo.h"
#include "panel/main_window.h"
#include "panel/speed_button.h"
#include "panel/up_down.h"

namespace vantrel::ui {
namespace {

// A button as the reader sees it: its name, its pressed state when it
// stays down, one action "Press" with its shortcut as key binding. The
// press is queued: an action may open a modal box, and the reader's call
// must not wait for that box to close.
class PressableAccessible final : public QAccessibleWidget {
public:
    explicit PressableAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? widget()->property("text").toString() : name;
        }
        if (t == QAccessible::Accelerator) return shortcut();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (widget()->property("checkable").toBool()) {
            state.checkable = true;
            state.checked = state.pressed = widget()->property("checked").toBool();
        }
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            QMetaObject::invokeMethod(widget(), "click", Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() && !shortcut().isEmpty()) return {shortcut()};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    QString shortcut() const {
        return widget()->property("shortcut").value<QKeySequence>().toString(QKeySequence::NativeText);
    }
};

QAccessibleInterface* ReaderRoles(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (className == QLatin1String(TForm1::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String(SpeedButton::staticMetaObject.className()) ||
        className == QLatin1String(ClickLabel::staticMetaObject.className()))
        return new PressableAccessible(widget);
    return nullptr;
}

// A label that the reader alone sees, for a control that has none beside
// it: a selector takes its name from a label, not from a name of its own.
void HiddenLabel(const QString& text, QWidget* control) {
    auto* label = new QLabel(text, control->parentWidget());
    label->setObjectName(control->objectName() + QStringLiteral("_nom"));
    label->hide();
    label->setBuddy(control);
}

}  // namespace

void InstallReaderRoles() {
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(&ReaderRoles);
}

void NameControlsForReaders(TForm1& form) {
    InstallReaderRoles();
    form.Label7->setBuddy(form.selecS);
    form.Label19->setBuddy(form.Valeurs);
    form.Label5->setBuddy(form.SelecV);
    form.Label6->setBuddy(form.ComboBox3);
    form.Label13->setBuddy(form.compteur);
    form.Label12->setBuddy(form.coeffa);
    form.Label14->setBuddy(form.coeffb);
    form.Label15->setBuddy(form.valX);
    HiddenLabel(QStringLiteral("Chiffre 1 (base 16)"), form.ComboBox1);
    HiddenLabel(QStringLiteral("Chiffre 2 (base 16)"), form.ComboBox2);
    HiddenLabel(QStringLiteral("Chiffre 3 (base 16)"), form.ComboBox4);
    for (UpDown* upDown : {form.UpDownS, form.UpDownV}) {
        upDown->upArrow()->setAccessibleName(QStringLiteral("Voie suivante"));
        upDown->downArrow()->setAccessibleName(QStringLiteral("Voie précédente"));
    }
    form.Label20->setAccessibleName(QStringLiteral("Informations"));
    // The unit shown after X, read after its value.
    form.valX->setAccessibleDescription(QStringLiteral("volts"));
}

}  // namespace vantrel::ui
