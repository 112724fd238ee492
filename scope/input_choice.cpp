/*
 * Lays out one row per input, a check box and a range list, both found again by channel number in
 * two parallel arrays. The widgets hold the whole choice: chosen reads it from them, choose writes
 * it to them, and either kind of change emits changed. Each list also keeps its spoken description
 * in step with its selection.
 */
#include "scope/input_choice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>

#include "card/ranges.h"
#include "scope/reader_access.h"
#include "screen_reader/spoken_notice.h"

namespace vantrel::scope {

// In the order of rangeNames, which must hold: chosen and choose take a position in the list as
// the range's number.
QStringList RangeTexts() {
    QStringList texts;
    for (const std::string_view name : rangeNames)
        texts.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return texts;
}

InputChoiceBox::InputChoiceBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Entrées"), parent), notice_(new reader::SpokenNotice(this)) {
    auto* grid = new QGridLayout(this);
    for (int channel = 0; channel < inputCount; ++channel) {
        const QString name = QString::fromStdString(InputName(static_cast<std::uint8_t>(channel)));
        auto* box = new QCheckBox(name, this);
        box->setObjectName(QStringLiteral("entree") + name);
        auto* range = new QComboBox(this);
        range->setObjectName(QStringLiteral("calibre") + name);
        range->addItems(RangeTexts());
        range->setToolTip(QStringLiteral("Calibre de %1").arg(name));
        NameForReaders(range, range->toolTip());
        grid->addWidget(box, channel, 0);
        grid->addWidget(range, channel, 1);
        inputs_[static_cast<std::size_t>(channel)] = box;
        ranges_[static_cast<std::size_t>(channel)] = range;
        connect(box, &QCheckBox::toggled, this, &InputChoiceBox::changed);
        connect(range, &QComboBox::currentIndexChanged, this, &InputChoiceBox::changed);
        // A reader finds the range in the description (it does not read a
        // closed list's value) and hears each new one chosen.
        auto describe = [this, range] {
            const QString spoken = reader::SpokenRange(range->currentText());
            range->setAccessibleDescription(spoken);
            // Spoken only for the list that has the focus, so ranges set by choose on the other
            // lists are not read out one after another.
            if (range->hasFocus()) notice_->say(spoken);
        };
        connect(range, &QComboBox::currentIndexChanged, this, describe);
        // The list took its first selection in addItems, before describe was connected, so the
        // first description is set here.
        range->setAccessibleDescription(reader::SpokenRange(range->currentText()));
    }
}

std::vector<InputChoice> InputChoiceBox::chosen() const {
    std::vector<InputChoice> inputs;
    for (std::size_t channel = 0; channel < inputs_.size(); ++channel) {
        if (!inputs_[channel]->isChecked()) continue;
        // currentIndex is −1 while a list has no selection; the first range then stands in.
        inputs.push_back({static_cast<std::uint8_t>(channel),
                          static_cast<std::uint8_t>(std::max(0, ranges_[channel]->currentIndex()))});
    }
    return inputs;
}

// Each box or list that really changes emits changed at once, so a slot that calls chosen during
// this sees a choice half made. Inputs not listed are unticked but keep their range.
void InputChoiceBox::choose(const std::vector<InputChoice>& inputs) {
    for (QCheckBox* box : inputs_) box->setChecked(false);
    for (const InputChoice& input : inputs) {
        // The range goes before the tick, so that the changed sent by the tick already finds the
        // input on its new range.
        ranges_[input.channel & 7u]->setCurrentIndex(input.range);
        inputs_[input.channel & 7u]->setChecked(true);
    }
}

}  // namespace vantrel::scope
