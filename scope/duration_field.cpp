/*
 * Keeps one duration in nanoseconds behind a line of text. The end of an edit runs apply, which
 * reads the text and checks it against the bounds, then either passes it to setValue and emits
 * accepted (after valueChanged if it differs), or marks the field and emits refusedText. A refusal
 * leaves the value and the typed text as they were.
 */
#include "scope/duration_field.h"

#include <QLocale>

#include "actions/quantity_text.h"

namespace vantrel::scope {

using namespace std::chrono_literals;

DurationField::DurationField(std::chrono::nanoseconds lowest, std::chrono::nanoseconds highest, QString bareUnit,
                             QWidget* parent)
    : QLineEdit(parent), lowest_(lowest), highest_(highest), bareUnit_(std::move(bareUnit)) {
    connect(this, &QLineEdit::editingFinished, this, &DurationField::apply);
    // Typing again clears the mark of a refused text.
    connect(this, &QLineEdit::textEdited, this, [this] { showRefused(false); });
}

QString DurationField::Text(std::chrono::nanoseconds value) {
    struct Unit {
        std::chrono::nanoseconds size;
        const char* name;
    };
    // Largest unit first, and it must divide the value exactly: 120 s gives "2 min", but 90 s
    // stays "90 s". Zero is below each size and ends as "0 ms".
    for (const Unit unit : {Unit{1min, "min"}, Unit{1s, "s"}, Unit{1ms, "ms"}, Unit{1us, "µs"}}) {
        if (value >= unit.size && (value % unit.size).count() == 0)
            return QStringLiteral("%1 %2").arg(value / unit.size).arg(QString::fromUtf8(unit.name));
    }
    // Not a whole number of any: in milliseconds, as many digits as it takes.
    return QStringLiteral("%1 ms").arg(QLocale().toString(static_cast<double>(value.count()) * 1e-6, 'g', 12));
}

void DurationField::setValue(std::chrono::nanoseconds value) {
    value_ = value;
    setText(Text(value));
    showRefused(false);
}

bool DurationField::apply() {
    QString typed = text().trimmed();
    // The locale's decimal comma, as the rest of the window writes numbers.
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".")) typed.replace(point, QStringLiteral("."));
    const std::string utf8 = typed.toStdString();
    const auto refuse = [&](const QString& why) {
        refused_ = QStringLiteral("« %1 » %2").arg(text().trimmed(), why);
        showRefused(true);
        Q_EMIT refusedText(refused_);
        return false;
    };
    std::optional<std::int64_t> ns;
    try {
        Quantity q;
        try {
            q = ReadQuantity(utf8, QuantityUnit::second, true);
        } catch (const EQuantityText& e) {
            // A missing unit alone earns a second reading: "250" in a field whose own unit is ms
            // is read again as "250 ms". Any other fault goes on to the outer catch, as does one
            // from the second reading.
            if (e.fault() != QuantityFault::unitMissing) throw;
            q = ReadQuantity(utf8 + " " + bareUnit_.toStdString(), QuantityUnit::second, true);
        }
        // A negative duration becomes no value at all, which the bounds test below refuses.
        ns = q.negative && !q.zero() ? std::nullopt : q.billionths();
    } catch (const EQuantityText& e) {
        return refuse(QString::fromUtf8(e.what()));
    }
    if (!ns || std::chrono::nanoseconds{*ns} < lowest_ || std::chrono::nanoseconds{*ns} > highest_)
        return refuse(QStringLiteral("hors de %1 à %2").arg(Text(lowest_), Text(highest_)));
    // Compared before setValue overwrites value_. The text is rewritten even when the value is the
    // same: "1000 ms" becomes "1 s".
    const bool changed = std::chrono::nanoseconds{*ns} != value_;
    setValue(std::chrono::nanoseconds{*ns});
    if (changed) Q_EMIT valueChanged(value_);
    Q_EMIT accepted();
    return true;
}

void DurationField::showRefused(bool refused) {
    if (!refused) refused_.clear();
    setStyleSheet(refused ? QStringLiteral("QLineEdit { background: #ffd8d8; }") : QString());
}

}  // namespace vantrel::scope
