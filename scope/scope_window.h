// The recorder's window, "Enregistreur Vantrel": the chosen inputs drawn in
// volts against time while a worker reads them from the card; pause and go
// on, clear, export the samples held as CSV or the chart as a PNG image.
// Readings never exported are not thrown away without asking.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QChart>
#include <QMainWindow>
#include <QTimer>
#include <QValueAxis>

#include "acquisition/utc_time.h"
#include "scope/discard_question.h"
#include "scope/readout.h"
#include "scope/recorder.h"
#include "scope/recording.h"

class QCheckBox;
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

class ScopeWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* caption = "Enregistreur Vantrel";
    // Its settings are kept in $XDG_CONFIG_HOME/vantrel/vantrel-scope.conf
    // (~/.config by default).
    static constexpr const char* settingsFolder = "vantrel";
    static constexpr const char* settingsName = "vantrel-scope";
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
    // The file an export goes to (a save dialog by default; empty:
    // cancelled); filters: one or more, ";;" between them; chosenFilter:
    // where to say which one the user picked.
    using FileChooser = std::function<QString(const QString& caption, const QString& suggested,
                                              const QString& filters, QString* chosenFilter)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Asked before readings never exported are thrown away (a box with
    // "Exporter", "Abandonner" and "Annuler" by default).
    using DiscardQuestion = std::function<DiscardAnswer(const QString& text)>;
    void setDiscardQuestion(DiscardQuestion question) { askDiscard_ = std::move(question); }
    // Told how long each refresh took on the window's thread (benchmarks).
    void setRefreshObserver(std::function<void(std::chrono::nanoseconds)> observer) {
        refreshObserver_ = std::move(observer);
    }

    bool recording() const { return running_; }
    // The current (or last) run as last taken from the worker.
    const RecorderProgress& progress() const { return progress_; }
    // What is held, or nothing before the first start and after "Effacer".
    const Recording* held() const { return recording_.get(); }
    ChartView* chartView() const { return view_; }
    ChartCursor* chartCursor() const { return cursor_; }
    // What a screen reader says of the chart's cursor.
    reader::SpokenNotice* cursorNotice() const { return cursorNotice_; }
    InputChoiceBox* inputChoice() const { return inputs_; }
    // The drawing of each input held, in the plan's order.
    const InputLine& line(std::size_t index) const { return *lines_[index]; }
    // Readings held that no CSV export has taken yet.
    bool unexported() const { return unexported_; }

    // The pointer's line for a time on the chart.
    QString readoutAt(double seconds) const;
    // The CSV of the samples held, and the chart as a PNG; both throw
    // EWriteFailure.
    void exportCsv(const QString& path, bool wide = false) const;
    void saveImage(const QString& path) const;

    // Takes the worker's new samples and redraws; the timer calls it.
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The readings in force at a time of the chart (none before a run).
    std::vector<ReadoutEntry> readingsAt(double seconds) const;
    void startOrPause();
    void start();
    void pause();
    // Stops the worker and takes its last samples.
    void stopRunning();
    void clear();
    void ended();
    void takeSamples();
    void redraw();
    void buildSeries();
    void updateControls();
    void updateCounters();
    void setSettledState(const QString& text);
    void setState(const QString& text);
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
    // the program; those the user changes are kept at once.
    void loadSettings();
    void saveSettings() const;
    // Back to the settings of a first start, forgetting those kept.
    void restoreDefaults();
    std::chrono::nanoseconds span() const;

    Recorder recorder_;
    std::unique_ptr<Recording> recording_;
    bool running_ = false;
    RecorderProgress progress_;
    std::uint64_t earlierLate_ = 0;     // of the runs before the current one
    std::uint64_t earlierSkipped_ = 0;  // of the runs before the current one
    std::vector<Sample> batch_;
    bool unexported_ = false;
    QString lastFolder_;
    bool wideChosen_ = false;  // the wide CSV picked in the export dialog
    WallTime startedAt_;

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
