// The choice of inputs: EA0 to EA7, each ticked or not, each on one of the
// five ranges.
#pragma once

#include <array>
#include <vector>

#include <QGroupBox>

#include "acquisition/sample.h"

class QCheckBox;
class QComboBox;

namespace vantrel::reader {
class SpokenNotice;
}  // namespace vantrel::reader

namespace vantrel::scope {

// The range list, as the panel shows it.
QStringList RangeTexts();

class InputChoiceBox final : public QGroupBox {
    Q_OBJECT
public:
    explicit InputChoiceBox(QWidget* parent = nullptr);

    // The ticked inputs, EA0 first.
    std::vector<InputChoice> chosen() const;
    void choose(const std::vector<InputChoice>& inputs);

    QCheckBox* input(int channel) const { return inputs_[static_cast<std::size_t>(channel)]; }
    QComboBox* range(int channel) const { return ranges_[static_cast<std::size_t>(channel)]; }
    // What a screen reader says when a range is chosen.
    reader::SpokenNotice* notice() const { return notice_; }

Q_SIGNALS:
    void changed();

private:
    std::array<QCheckBox*, inputCount> inputs_{};
    std::array<QComboBox*, inputCount> ranges_{};
    reader::SpokenNotice* notice_;
};

}  // namespace vantrel::scope
