// The recorder's trigger: its controls (mode, input, edge, level,
// hysteresis, pre-trigger) and its state ("Attente", "Armé",
// "Déclenché"), shown beside them and said to a screen reader as it
// changes. The engine itself is the acquisition core's (acquisition/
// trigger.h); the session feeds it.
#pragma once

#include <chrono>
#include <optional>

#include <QGroupBox>

#include "acquisition/trigger.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace vantrel::reader {
class SpokenNotice;
}  // namespace vantrel::reader

namespace vantrel::scope {

class TriggerControls final : public QGroupBox {
    Q_OBJECT
public:
    // The longest window a capture takes, in ticks.
    static constexpr std::size_t mostTicks = 100'000;

    explicit TriggerControls(QWidget* parent = nullptr);

    // Nothing with "Aucun"; else the engine's settings for a window of
    // `span` read every `interval` (at most mostTicks ticks).
    std::optional<TriggerSettings> settings(std::chrono::nanoseconds interval,
                                            std::chrono::nanoseconds span) const;
    std::uint8_t channel() const;

    // Shows the engine's state, said when it changes (and always the
    // state a single capture ends on); nothing: no trigger in force.
    void showState(std::optional<TriggerState> state);
    QLabel* stateLabel() const { return state_; }
    reader::SpokenNotice* notice() const { return notice_; }

    QComboBox* mode() const { return mode_; }
    QComboBox* source() const { return source_; }
    QComboBox* slope() const { return slope_; }
    QDoubleSpinBox* level() const { return level_; }
    QDoubleSpinBox* hysteresis() const { return hysteresis_; }
    QSpinBox* preTrigger() const { return preTrigger_; }

Q_SIGNALS:
    void changed();

private:
    QComboBox* mode_;
    QComboBox* source_;
    QComboBox* slope_;
    QDoubleSpinBox* level_;
    QDoubleSpinBox* hysteresis_;
    QSpinBox* preTrigger_;
    QLabel* state_;
    reader::SpokenNotice* notice_;
    std::optional<TriggerState> shown_;
};

}  // namespace vantrel::scope
