/*
 * Makes a hidden label speak through Qt's accessibility layer. The constructor installs a factory
 * that picks the accessible object by class name; say() then stores the text and sends a show
 * event, and the reader finds that text as the object's name.
 */
#include "screen_reader/spoken_notice.h"

#include <QAccessibleWidget>

#include "screen_reader/whole_text_edit.h"

namespace vantrel::reader {
namespace {

// The notice: a notification whose name is its text.
class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* ReaderRoles(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (className == QLatin1String(SpokenNotice::staticMetaObject.className()))
        return NotificationFor(widget);
    if (className == QLatin1String(WholeTextEdit::staticMetaObject.className()))
        return WholeTextEdit::accessibleFor(widget);
    // Null leaves other classes to Qt's remaining factories and built-in interfaces.
    return nullptr;
}

}  // namespace

QAccessibleInterface* NotificationFor(QWidget* label) { return new NoticeAccessible(label); }

QString SpokenRange(const QString& shown) {
    QString text = shown;
    text.replace(QStringLiteral("+/- "), QStringLiteral("±"));
    // "+/- 5V" is "±5V" by now, three characters, so the space goes in at index 2; "±5 V" already
    // has its space and stays as it is.
    if (text.endsWith(QLatin1Char('V')) && !text.endsWith(QStringLiteral(" V")))
        text.insert(text.size() - 1, QLatin1Char(' '));
    return text;
}

void InstallReaderRoles() {
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(&ReaderRoles);
}

SpokenNotice::SpokenNotice(QWidget* parent) : QLabel(parent) {
    InstallReaderRoles();
    setObjectName(QStringLiteral("annonce"));
    hide();
}

void SpokenNotice::say(const QString& text) {
    if (text.isEmpty()) return;
    setText(text);
    said_.append(text);
    // Sent by hand because the label stays hidden, and after setText() so that a reader answering
    // the event gets the new name.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace vantrel::reader
