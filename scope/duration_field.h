// A field where a duration is typed with its unit: "500 ms", "1 s",
// "2 min", "250 us". A number alone is in the field's own unit. A text
// that is not a duration, or one outside the bounds, is refused: the field
// keeps its last value, turns red and says why.
#pragma once

#include <chrono>

#include <QLineEdit>

namespace vantrel::scope {

class DurationField final : public QLineEdit {
    Q_OBJECT
public:
    // bareUnit: the unit of a number typed alone ("ms", "s").
    DurationField(std::chrono::nanoseconds lowest, std::chrono::nanoseconds highest, QString bareUnit,
                  QWidget* parent = nullptr);

    std::chrono::nanoseconds value() const { return value_; }
    // Shows the value in its largest whole unit ("10 ms", "1 s", "2 min").
    void setValue(std::chrono::nanoseconds value);
    // Reads the text typed; false (and refused() says why) when refused.
    bool apply();
    QString refused() const { return refused_; }

    // The duration in the largest unit that writes it shortly.
    static QString Text(std::chrono::nanoseconds value);

Q_SIGNALS:
    void valueChanged(std::chrono::nanoseconds value);
    // A typed text refused, with its reason in French.
    void refusedText(const QString& why);
    // A typed text taken, whether or not it changed the value.
    void accepted();

private:
    void showRefused(bool refused);

    std::chrono::nanoseconds lowest_, highest_;
    QString bareUnit_;
    std::chrono::nanoseconds value_{};
    QString refused_;
};

}  // namespace vantrel::scope
