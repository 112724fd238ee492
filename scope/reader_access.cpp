#include "scope/reader_access.h"

#include <QAccessibleWidget>
#include <QLabel>

#include "scope/announced_label.h"
#include "scope/chart_view.h"
#include "scope/counter_label.h"
#include "screen_reader/spoken_notice.h"

namespace vantrel::scope {
namespace {

// The chart: its name and description are the view's; the view's viewport
// and the scene's items are no controls of their own.
class ChartAccessible final : public QAccessibleWidget {
public:
    explicit ChartAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::Chart) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// A counter: static text whose name is what it shows.
class CounterAccessible final : public QAccessibleWidget {
public:
    explicit CounterAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* ReaderRoles(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (className == QLatin1String(ChartView::staticMetaObject.className()))
        return new ChartAccessible(widget);
    if (className == QLatin1String(AnnouncedLabel::staticMetaObject.className()))
        return reader::NotificationFor(widget);  // the status line
    if (className == QLatin1String(CounterLabel::staticMetaObject.className()))
        return new CounterAccessible(widget);
    return nullptr;
}

}  // namespace

void InstallReaderRoles() {
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(&ReaderRoles);
}

void NameForReaders(QWidget* control, const QString& name) {
    auto* label = new QLabel(name, control->parentWidget());
    label->setObjectName(control->objectName() + QStringLiteral("_nom"));
    label->hide();
    label->setBuddy(control);
}

}  // namespace vantrel::scope
