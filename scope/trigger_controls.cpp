/*
 * Builds the trigger box, turns what the user picked into the engine's settings, and shows the
 * engine's state as text and speech. Edits are not stored: each one raises changed(), and
 * settings() reads the controls afresh whenever it is called. In the other direction showState()
 * takes the engine's state and keeps the last one in shown_, so a repeated state is neither
 * rewritten nor spoken again. The order of the items in the combo boxes is part of the logic,
 * because their indices are turned directly into channel, slope and mode.
 */
#include "scope/trigger_controls.h"

#include <algorithm>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

#include "scope/reader_access.h"
#include "screen_reader/spoken_notice.h"

namespace vantrel::scope {
namespace {

// Returns the same pointer it was given, typed as the concrete control, so creating, naming and
// storing fit in one expression.
template <class Control>
Control* Named(Control* control, const char* name, const QString& accessible) {
    control->setObjectName(QLatin1String(name));
    control->setAccessibleName(accessible);
    return control;
}

}  // namespace

TriggerControls::TriggerControls(QWidget* parent) : QGroupBox(QStringLiteral("Déclenchement"), parent) {
    setObjectName(QStringLiteral("declenchement"));
    auto* form = new QFormLayout(this);
    mode_ = Named(new QComboBox(this), "modeDeclenchement", QStringLiteral("Mode de déclenchement"));
    // settings() depends on this order: index 0 means no trigger, and 1 to 3 pick from its modes
    // array.
    mode_->addItems({QStringLiteral("Aucun"), QStringLiteral("Auto"), QStringLiteral("Normal"), QStringLiteral("Unique")});
    mode_->setToolTip(QStringLiteral("Auto : sans déclenchement à temps, une capture quand même ; Normal : à chaque "
                                     "déclenchement ; Unique : une capture, puis la pause"));
    source_ = Named(new QComboBox(this), "sourceDeclenchement", QStringLiteral("Entrée qui déclenche"));
    // Items are added in channel order, so an item's index is its channel number, which channel()
    // returns.
    for (int channel = 0; channel < 8; ++channel)
        source_->addItem(QString::fromStdString(InputName(static_cast<std::uint8_t>(channel))));
    slope_ = Named(new QComboBox(this), "front", QStringLiteral("Front"));
    // Index 1 must stay the falling edge, as settings() tests for it.
    slope_->addItems({QStringLiteral("montant"), QStringLiteral("descendant")});
    level_ = Named(new QDoubleSpinBox(this), "niveau", QStringLiteral("Niveau en volts"));
    level_->setRange(-10, 10);
    level_->setDecimals(3);
    level_->setSingleStep(0.1);
    level_->setSuffix(QStringLiteral(" V"));
    hysteresis_ = Named(new QDoubleSpinBox(this), "hysteresis", QStringLiteral("Hystérésis en volts"));
    hysteresis_->setRange(0, 5);
    hysteresis_->setDecimals(3);
    hysteresis_->setSingleStep(0.05);
    hysteresis_->setValue(0.1);
    hysteresis_->setSuffix(QStringLiteral(" V"));
    preTrigger_ = Named(new QSpinBox(this), "preDeclenchement", QStringLiteral("Prédéclenchement en pour cent"));
    preTrigger_->setRange(0, 90);
    preTrigger_->setValue(10);
    preTrigger_->setSuffix(QStringLiteral(" %"));
    preTrigger_->setToolTip(QStringLiteral("Part de la durée affichée avant le déclenchement (0 à 90 %)"));
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("etatDeclenchement"));
    state_->setAccessibleName(QStringLiteral("État du déclenchement"));
    notice_ = new reader::SpokenNotice(this);
    form->addRow(QStringLiteral("Mode :"), mode_);
    form->addRow(QStringLiteral("Entrée :"), source_);
    form->addRow(QStringLiteral("Front :"), slope_);
    form->addRow(QStringLiteral("Niveau :"), level_);
    form->addRow(QStringLiteral("Hystérésis :"), hysteresis_);
    form->addRow(QStringLiteral("Avant :"), preTrigger_);
    form->addRow(state_);
    // Qt names a combo box by its text: the reader's name is a label's.
    for (QComboBox* box : {mode_, source_, slope_}) NameForReaders(box, box->accessibleName());
    // Connected after the items and defaults are in place, so filling the controls raises no
    // changed() and speaks nothing.
    for (QComboBox* box : {mode_, source_, slope_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &TriggerControls::changed);
        // A reader does not speak a combo box's new value by itself.
        connect(box, &QComboBox::currentTextChanged, notice_, &reader::SpokenNotice::say);
    }
    for (QDoubleSpinBox* box : {level_, hysteresis_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TriggerControls::changed);
    connect(preTrigger_, &QSpinBox::valueChanged, this, &TriggerControls::changed);
    showState(std::nullopt);
}

// An index of -1 (nothing selected) becomes channel 0; cast directly it would become 255.
std::uint8_t TriggerControls::channel() const { return static_cast<std::uint8_t>(std::max(0, source_->currentIndex())); }

std::optional<TriggerSettings> TriggerControls::settings(std::chrono::nanoseconds interval,
                                                         std::chrono::nanoseconds span) const {
    // The interval is the divisor below, so zero must leave here, and modes[] needs an index of at
    // least 1.
    if (mode_->currentIndex() <= 0 || interval.count() <= 0) return std::nullopt;
    TriggerSettings settings;
    settings.channel = channel();
    settings.slope = slope_->currentIndex() == 1 ? TriggerSlope::falling : TriggerSlope::rising;
    settings.level = level_->value();
    settings.hysteresis = hysteresis_->value();
    // The division drops any remainder. One second read every millisecond gives 1,000 ticks; 10 ms
    // read every 20 ms gives 0, raised to 2; 200 s at 1 ms gives 200,000, cut to 100,000.
    settings.windowTicks = std::clamp<std::size_t>(static_cast<std::size_t>(span / interval), 2, mostTicks);
    // Taken from the clamped window rather than from the span, so the percentage applies to the
    // ticks really captured.
    settings.preTriggerTicks = PreTriggerTicks(settings.windowTicks, preTrigger_->value());
    static constexpr TriggerMode modes[] = {TriggerMode::automatic, TriggerMode::normal, TriggerMode::single};
    settings.mode = modes[mode_->currentIndex() - 1];
    return settings;
}

void TriggerControls::showState(std::optional<TriggerState> state) {
    // The constructor's first call passes the same empty state shown_ already has; the test for
    // empty text lets it through to fill the label.
    if (state == shown_ && !state_->text().isEmpty()) return;
    shown_ = state;
    // Without a trigger the label changes but nothing is spoken.
    if (!state) {
        state_->setText(QStringLiteral("Déclenchement : aucun"));
        return;
    }
    const QString text =
        QStringLiteral("Déclenchement : %1").arg(QString::fromUtf8(TriggerStateText(*state).data(),
                                                                   static_cast<qsizetype>(TriggerStateText(*state).size())));
    state_->setText(text);
    notice_->say(text);
}

}  // namespace vantrel::scope
