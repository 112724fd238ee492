// The recorder's window, "Enregistreur Vantrel": the chosen inputs drawn in
// volts against time while a worker reads them from the card; pause and go
// on, clear, export the samples held as CSV or the chart as a PNG image.
// Readings never exported are not thrown away without asking. The run
// itself is the session's (recorder_session.h); the window builds the
// controls, the chart and the status bar and hands their events over.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QChart>
#include <QMainWindow>
#include <QScatterSeries>
#include <QTimer>
#include <QValueAxis>

#include "acquisition/utc_time.h"
#include "scope/discard_question.h"
#include "scope/readout.h"
#include "scope/recorder_session.h"
#include "scope/recording.h"
#include "scope/save_dialogs.h"

class QCheckBox;
class QLayout;
class QComboBox;
class QLabel;
class QPushButton;

namespace vantrel::reader {
class SpokenNotice;
}  // namespace vantrel::reader

namespace vantrel::scope {

class AnnouncedLabel;
class ChartCursor;
class ChartView;
class DurationField;
class InputChoiceBox;
class InputLine;
class MeasurementPass;
class MeasurementTable;
class TriggerControls;
class XyView;

class ScopeWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* caption = "Enregistreur Vantrel";
    // Its settings are kept as scope_settings.h says.
    // At most 30 redraws a second.
    static constexpr std::chrono::milliseconds refreshInterval{34};

    // clock: the time the worker reads the card on; it must outlive the window.
    explicit ScopeWindow(RecorderClock& clock, QWidget* parent = nullptr);
    ~ScopeWindow() override;

    // A card failure's report (a modal box with the stop icon by default).
    using Reporter = std::function<void(const QString& caption, const QString& text)>;
    void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }
    // What the volts shown stand on, in the status bar ("Volts : sans
    // étalonnage"), and why a stored calibration was refused, if it was.
    void setCalibrationStanding(const QString& text, const QString& refusal = {});
    // The file an export goes to (save_dialogs.h; a save dialog by default).
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Asked before readings never exported are thrown away (a box with
    // "Exporter", "Abandonner" and "Annuler" by default).
    using DiscardQuestion = std::function<DiscardAnswer(const QString& text)>;
    void setDiscardQuestion(DiscardQuestion question) { askDiscard_ = std::move(question); }
    // Told how long each refresh took on the window's thread (benchmarks).
    void setRefreshObserver(std::function<void(std::chrono::nanoseconds)> observer) {
        refreshObserver_ = std::move(observer);
    }

    const RecorderSession& session() const { return session_; }
    bool recording() const { return session_.running(); }
    // The current (or last) run as last taken from the worker.
    const RecorderProgress& progress() const { return session_.progress(); }
    // What is held, or nothing before the first start and after "Effacer".
    const Recording* held() const { return session_.held(); }
    ChartView* chartView() const { return view_; }
    ChartCursor* chartCursor() const { return cursor_; }
    // What a screen reader says of the chart's cursor.
    reader::SpokenNotice* cursorNotice() const { return cursorNotice_; }
    InputChoiceBox* inputChoice() const { return inputs_; }
    // The drawing of each input held, in the plan's order.
    const InputLine& line(std::size_t index) const { return *lines_[index]; }
    // Readings held that no CSV export has taken yet.
    bool unexported() const { return session_.unexported(); }

    // The pointer's line for a time on the chart.
    QString readoutAt(double seconds) const;
    MeasurementTable* measurements() const { return table_; }
    TriggerControls* triggerControls() const { return trigger_; }
    XyView* xyView() const { return xy_; }
    // The trigger point of the last capture on the chart (none: empty).
    QScatterSeries* triggerMark() const { return triggerMark_; }
    // The time shown, in seconds.
    std::pair<double, double> timeShown() const;
    // The CSV of the samples held, and the chart as a PNG; both throw
    // EWriteFailure.
    void exportCsv(const QString& path, bool wide = false) const;
    void saveImage(const QString& path) const;

    // Takes the worker's new samples and redraws; the timer calls it.
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The constructor's parts: the controls' column (which scrolls), the
    // chart's column, the status bar, and the events handed to the session.
    QWidget* buildControls(QWidget* central);
    QLayout* buildChart(QWidget* central);
    void buildStatusBar();
    void wireEvents();
    // The readings in force at a time of the chart (none before a run).
    std::vector<ReadoutEntry> readingsAt(double seconds) const;
    void startOrPause();
    void start();
    void pause();
    // The controls and counters after the run has stopped.
    void stopped();
    void clear();
    void ended();
    void redraw();
    // The measurements of each input over the view or between the
    // cursors; at most four times a second while recording.
    void measure(std::int64_t from, std::int64_t end, bool now);
    // The volts axis for the scale chosen.
    void scaleVolts();
    // While paused: zoom and move in the time held.
    void zoomTime(double factor, std::optional<double> at);
    void panTime(double fraction);
    void showDifferences();
    // Gives the session the trigger chosen, or says why it cannot follow it
    // with those inputs (false).
    bool mayTrigger(const std::vector<InputChoice>& inputs);
    void buildSeries();
    void updateControls();
    void updateCounters();
    void setSettledState(const QString& text);
    void setState(const QString& text);
    // A field's text refused, said in the status bar until it is mended.
    void refused(DurationField* field, const QString& why);
    void mended(DurationField* field);
    void report(const QString& text);
    // Asks for a file (in the folder used last), then saves to it; a
    // failure is reported. True once saved.
    bool saveAs(const QString& dialogCaption, const QString& suggested, const QString& filter,
                const QString& doneText, void (ScopeWindow::*save)(const QString&) const);
    bool exportCsvClicked();
    void exportChosenCsv(const QString& path) const { exportCsv(path, wideChosen_); }
    // True when nothing unexported would be lost, or the user said to go on.
    bool mayDiscard();
    void saveImageClicked();
    // The inputs, ranges, period, span and UTC choice of the last run of
    // the program; those the user changes are kept at once, the window's
    // size when it is closed, the folder once a file is saved there.
    void loadSettings();
    void saveSettings() const;
    QString fieldName(const DurationField* field) const;
    // Back to the settings of a first start, forgetting those kept.
    void restoreDefaults();
    std::chrono::nanoseconds span() const;

    RecorderSession session_;
    QString lastFolder_;
    bool wideChosen_ = false;  // the wide CSV picked in the export dialog
    DurationField* refusedField_ = nullptr;  // whose refusal the status bar shows

    InputChoiceBox* inputs_;
    DurationField* period_;
    DurationField* spanSeconds_;
    QPushButton* startButton_;
    QPushButton* clearButton_;
    QPushButton* exportButton_;
    QCheckBox* utcColumn_;
    QPushButton* imageButton_;
    QPushButton* defaultsButton_;
    bool loadingSettings_ = false;
    QChart* chart_;
    ChartView* view_;
    ChartCursor* cursor_;
    QValueAxis* timeAxis_;
    QValueAxis* voltsAxis_;
    TriggerControls* trigger_;
    QCheckBox* xyChoice_;
    XyView* xy_;
    QScatterSeries* triggerMark_;
    QComboBox* scale_;
    QComboBox* zoom_;
    QComboBox* measureOver_;
    MeasurementTable* table_;
    QLabel* differences_;
    // The time shown while paused after a zoom or a move, in nanoseconds.
    std::optional<std::pair<std::int64_t, std::int64_t>> heldView_;
    std::chrono::steady_clock::time_point measuredAt_{};
    std::unique_ptr<MeasurementPass> measuring_;  // a measurement under way
    std::optional<std::pair<double, double>> measuredVolts_;  // lowest and highest in the view
    std::vector<std::unique_ptr<InputLine>> lines_;  // one per input held
    QLabel* readout_;
    AnnouncedLabel* state_;
    reader::SpokenNotice* cursorNotice_;
    QLabel* clipped_;
    QLabel* rate_;
    QLabel* late_;
    QLabel* skipped_;
    QLabel* heldCount_;
    QLabel* calibration_;
    QTimer timer_;

    Reporter reporter_;
    FileChooser chooseFile_;
    DiscardQuestion askDiscard_;
    std::function<void(std::chrono::nanoseconds)> refreshObserver_;
};

}  // namespace vantrel::scope
