// The recorder's window, "Enregistreur Vantrel": the chosen inputs drawn in
// volts against time while a worker reads them from the card; pause and go
// on, clear, export the samples held as CSV or the chart as a PNG image.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QLineSeries>
#include <QMainWindow>
#include <QTimer>
#include <QValueAxis>

#include "scope/decimation.h"
#include "scope/recorder.h"
#include "scope/recording.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace vantrel::scope {

class AnnouncedLabel;
class ChartCursor;
class ChartView;
class InputChoiceBox;

class ScopeWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* caption = "Enregistreur Vantrel";
    // At most 30 redraws a second.
    static constexpr std::chrono::milliseconds refreshInterval{34};

    // clock: the time the worker reads the card on; it must outlive the window.
    explicit ScopeWindow(RecorderClock& clock, QWidget* parent = nullptr);
    ~ScopeWindow() override;

    // A card failure's report (a modal box with the stop icon by default).
    using Reporter = std::function<void(const QString& caption, const QString& text)>;
    void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }
    // The file an export goes to (a save dialog by default; empty: cancelled).
    using FileChooser = std::function<QString(const QString& caption, const QString& suggested,
                                              const QString& filter)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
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
    InputChoiceBox* inputChoice() const { return inputs_; }

    // The pointer's line for a time on the chart.
    QString readoutAt(double seconds) const;
    // The CSV of the samples held, and the chart as a PNG; both throw
    // EWriteFailure.
    void exportCsv(const QString& path) const;
    void saveImage(const QString& path) const;

    // Takes the worker's new samples and redraws; the timer calls it.
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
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
    void setState(const QString& text);
    void report(const QString& text);
    // Asks for a file, then saves to it; a failure is reported.
    void saveAs(const QString& dialogCaption, const QString& suggested, const QString& filter,
                const QString& doneText, void (ScopeWindow::*save)(const QString&) const);
    void exportCsvClicked();
    void saveImageClicked();
    std::chrono::nanoseconds span() const;

    Recorder recorder_;
    std::unique_ptr<Recording> recording_;
    bool running_ = false;
    RecorderProgress progress_;
    std::uint64_t earlierOverruns_ = 0;  // of the runs before the current one
    std::vector<Sample> batch_;
    QList<QPointF> points_;

    InputChoiceBox* inputs_;
    QSpinBox* period_;
    QSpinBox* spanSeconds_;
    QPushButton* startButton_;
    QPushButton* clearButton_;
    QPushButton* exportButton_;
    QPushButton* imageButton_;
    QChart* chart_;
    ChartView* view_;
    ChartCursor* cursor_;
    QValueAxis* timeAxis_;
    QValueAxis* voltsAxis_;
    std::vector<QLineSeries*> series_;
    std::vector<LineDecimator> lines_;  // one per series
    QLabel* readout_;
    AnnouncedLabel* state_;
    QLabel* rate_;
    QLabel* overruns_;
    QLabel* heldCount_;
    QTimer timer_;

    Reporter reporter_;
    FileChooser chooseFile_;
    std::function<void(std::chrono::nanoseconds)> refreshObserver_;
};

}  // namespace vantrel::scope
