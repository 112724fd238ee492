#include "scope/scope_window.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVBoxLayout>

#include "acquisition/csv_writer.h"
#include "card/failures.h"
#include "scope/announced_label.h"
#include "scope/counter_label.h"
#include "scope/chart_cursor.h"
#include "scope/chart_view.h"
#include "scope/csv_export.h"
#include "scope/duration_field.h"
#include "scope/input_choice.h"
#include "scope/reader_access.h"
#include "scope/input_line.h"
#include "scope/readout.h"
#include "screen_reader/spoken_notice.h"

namespace vantrel::scope {
namespace {

using namespace std::chrono_literals;

const QString startText = QStringLiteral("Démarrer");
const QString pauseText = QStringLiteral("Pause");
const QString noInputText = QStringLiteral("Choisir au moins une entrée (EA0 à EA7) pour démarrer.");
const QString periodHint = QStringLiteral(
    "Temps entre deux lectures de chaque entrée (1 ms à 10 s), par exemple 500 ms ou 1 s");
const QString defaultsHint = QStringLiteral(
    "Entrées, calibres, période, durée affichée et heure UTC comme au premier démarrage");
const QString pointerHint = QStringLiteral("Placer le pointeur sur le graphique pour y lire les valeurs.");

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QLabel* StatusLabel(const char* name, QWidget* parent) { return new CounterLabel(name, parent); }

// A round step between the time axis's labels: 1, 2 or 5 times a power of
// ten, about six labels over the span. Anchored at 0, the labels stay on
// round times while the chart scrolls.
double TimeStep(double spanSeconds) {
    const double power = std::pow(10.0, std::floor(std::log10(spanSeconds / 6)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (spanSeconds / (power * factor) <= 7) return power * factor;
    }
    return power * 10;
}

// The extension a filter such as "Images PNG (*.png)" names, "png".
QString FilterSuffix(const QString& filter) {
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The file as named, with the filter's extension when it was given none:
// "courbe" is saved as "courbe.png".
QString WithSuffix(const QString& path, const QString& filter) {
    const QString suffix = FilterSuffix(filter);
    if (suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QLatin1Char('.') + suffix;
}

const QString longCsvFilter = QStringLiteral("CSV, une ligne par mesure (*.csv)");
const QString wideCsvFilter = QStringLiteral("CSV large, une ligne par top et une colonne par entrée (*.csv)");

const QString discardText = QStringLiteral(
    "Des mesures gardées n'ont pas été exportées : elles seront perdues.\nLes exporter d'abord ?");

}  // namespace

ScopeWindow::ScopeWindow(RecorderClock& clock, QWidget* parent)
    : QMainWindow(parent), recorder_(clock) {
    InstallReaderRoles();  // before any control is made known to a reader
    setObjectName(QStringLiteral("enregistreur"));
    setWindowTitle(QString::fromUtf8(caption));

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    auto* controls = new QVBoxLayout;
    columns->addLayout(controls);

    inputs_ = new InputChoiceBox(central);
    controls->addWidget(inputs_);

    auto* timing = new QFormLayout;
    period_ = new DurationField(1ms, 10s, QStringLiteral("ms"), central);
    period_->setObjectName(QStringLiteral("periode"));
    period_->setValue(10ms);
    period_->setToolTip(periodHint);
    spanSeconds_ = new DurationField(1s, 10min, QStringLiteral("s"), central);
    spanSeconds_->setObjectName(QStringLiteral("duree"));
    spanSeconds_->setValue(10s);
    spanSeconds_->setToolTip(QStringLiteral("Durée montrée par le graphique (1 s à 10 min), "
                                            "par exemple 30 s ou 2 min"));
    // Applied once typed (Entrée, Tab), not at each digit; it only chooses
    // what is drawn: the last 10 minutes stay held whatever it is.
    // As wide as their longest texts, no wider: the chart keeps the room.
    for (DurationField* field : {period_, spanSeconds_})
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000 ms")) + 16);
    for (DurationField* field : {period_, spanSeconds_})
        connect(field, &DurationField::refusedText, this, [this, field](const QString& why) {
            setState(QStringLiteral("%1 : %2").arg(field == period_ ? QStringLiteral("Période")
                                                                    : QStringLiteral("Durée affichée"),
                                                   why));
        });
    timing->addRow(QStringLiteral("Période :"), period_);
    timing->addRow(QStringLiteral("Durée affichée :"), spanSeconds_);
    controls->addLayout(timing);

    startButton_ = Button(startText, "demarrer", central);
    clearButton_ = Button(QStringLiteral("Effacer"), "effacer", central);
    exportButton_ = Button(QStringLiteral("Exporter en CSV..."), "exporterCsv", central);
    imageButton_ = Button(QStringLiteral("Enregistrer l'image..."), "enregistrerImage", central);
    defaultsButton_ = Button(QStringLiteral("Réglages par défaut"), "reglagesParDefaut", central);
    defaultsButton_->setToolTip(defaultsHint);
    utcColumn_ = new QCheckBox(QStringLiteral("Heure UTC dans le CSV"), central);
    utcColumn_->setObjectName(QStringLiteral("colonneUtc"));
    utcColumn_->setToolTip(QStringLiteral("Une colonne utc de plus : l'heure de chaque mesure en ISO 8601 UTC"));
    for (QPushButton* button : {startButton_, clearButton_, exportButton_}) controls->addWidget(button);
    controls->addWidget(utcColumn_);
    controls->addWidget(imageButton_);
    controls->addWidget(defaultsButton_);
    controls->addStretch();

    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    // One line an input: eight names stay whole.
    chart_->legend()->setAlignment(Qt::AlignRight);
    // Axis labels in the locale's numbers, as the readout and status bar.
    chart_->setLocalizeNumbers(true);
    timeAxis_ = new QValueAxis(chart_);
    timeAxis_->setTitleText(QStringLiteral("Temps (s)"));
    timeAxis_->setTickType(QValueAxis::TicksDynamic);
    timeAxis_->setTickAnchor(0);
    voltsAxis_ = new QValueAxis(chart_);
    voltsAxis_->setTitleText(QStringLiteral("Tension (V)"));
    voltsAxis_->setLabelFormat(QStringLiteral("%.1f"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(voltsAxis_, Qt::AlignLeft);
    voltsAxis_->setRange(-10, 10);
    view_ = new ChartView(chart_, central);
    view_->setObjectName(QStringLiteral("graphique"));
    view_->setMinimumSize(480, 320);
    cursor_ = new ChartCursor(view_, [this](double seconds) { return readoutAt(seconds); });
    readout_ = new QLabel(pointerHint, central);
    readout_->setObjectName(QStringLiteral("pointeur"));
    readout_->setTextFormat(Qt::RichText);
    readout_->setWordWrap(true);  // eight inputs do not widen the window
    // Room for three lines from the start, which eight inputs need at the
    // window's usual width: the chart does not jump when the readout wraps.
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    readout_->setMinimumHeight(3 * readout_->fontMetrics().lineSpacing() + 2 * readout_->margin());
    auto* chartColumn = new QVBoxLayout;
    chartColumn->addWidget(view_, 1);
    chartColumn->addWidget(readout_);
    columns->addLayout(chartColumn, 1);
    setCentralWidget(central);

    state_ = new AnnouncedLabel(this);
    state_->setObjectName(QStringLiteral("etat"));
    clipped_ = StatusLabel("saturation", this);
    rate_ = StatusLabel("cadence", this);
    late_ = StatusLabel("retards", this);
    late_->setToolTip(QStringLiteral("Lectures commencées après leur heure"));
    skipped_ = StatusLabel("sautes", this);
    skipped_->setToolTip(QStringLiteral("Heures de lecture passées sans lecture, la précédente ayant trop tardé"));
    heldCount_ = StatusLabel("gardees", this);
    calibration_ = StatusLabel("etalonnage", this);
    calibration_->setText(QStringLiteral("Volts : sans étalonnage"));
    statusBar()->addWidget(state_, 1);
    for (QLabel* label : {clipped_, rate_, late_, skipped_, heldCount_, calibration_})
        statusBar()->addPermanentWidget(label);

    connect(startButton_, &QPushButton::clicked, this, &ScopeWindow::startOrPause);
    connect(clearButton_, &QPushButton::clicked, this, &ScopeWindow::clear);
    connect(exportButton_, &QPushButton::clicked, this, &ScopeWindow::exportCsvClicked);
    connect(imageButton_, &QPushButton::clicked, this, &ScopeWindow::saveImageClicked);
    connect(inputs_, &InputChoiceBox::changed, this, &ScopeWindow::updateControls);
    connect(spanSeconds_, &DurationField::valueChanged, this, &ScopeWindow::redraw);
    connect(view_, &ChartView::resized, this, &ScopeWindow::redraw);
    connect(view_, &ChartView::pointerAt, this, [this](double seconds) {
        readout_->setText(ReadoutHtml(seconds, readingsAt(seconds)));
        cursor_->pointTo(seconds);
    });
    connect(view_, &ChartView::pointerLeft, this, [this] {
        readout_->setText(pointerHint);
        cursor_->pointTo(std::nullopt);
    });
    connect(cursor_, &ChartCursor::moved, readout_, &QLabel::setText);
    // Each move of the cursor is said: a reader does not speak a change of
    // the chart's description, nor one of a label away from its focus.
    cursorNotice_ = new reader::SpokenNotice(this);
    connect(cursor_, &ChartCursor::moved, cursorNotice_, &reader::SpokenNotice::say);
    connect(defaultsButton_, &QPushButton::clicked, this, &ScopeWindow::restoreDefaults);
    connect(inputs_, &InputChoiceBox::changed, this, &ScopeWindow::saveSettings);
    connect(period_, &DurationField::valueChanged, this, &ScopeWindow::saveSettings);
    connect(spanSeconds_, &DurationField::valueChanged, this, &ScopeWindow::saveSettings);
    connect(utcColumn_, &QCheckBox::toggled, this, &ScopeWindow::saveSettings);
    timer_.setInterval(refreshInterval);
    connect(&timer_, &QTimer::timeout, this, &ScopeWindow::refresh);

    reporter_ = [this](const QString& boxCaption, const QString& text) {
        QMessageBox box(QMessageBox::Critical, boxCaption, text, QMessageBox::Ok, this);
        box.exec();
    };
    chooseFile_ = [this](const QString& dialogCaption, const QString& suggested, const QString& filter,
                         QString* chosenFilter) {
        QFileDialog dialog(this, dialogCaption, suggested, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Added before the dialog asks whether to replace a file, so that
        // it asks about the file really written.
        dialog.setDefaultSuffix(FilterSuffix(filter));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        *chosenFilter = dialog.selectedNameFilter();
        return dialog.selectedFiles().front();
    };
    askDiscard_ = [this](const QString& text) {
        return AskBeforeDiscarding(this, QString::fromUtf8(caption), text);
    };
    resize(1000, 620);
    loadSettings();
    updateControls();
    updateCounters();
    redraw();
}

ScopeWindow::~ScopeWindow() { recorder_.stop(); }

namespace {

std::unique_ptr<QSettings> KeptSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromUtf8(ScopeWindow::settingsFolder),
                                       QString::fromUtf8(ScopeWindow::settingsName));
}

constexpr auto defaultPeriod = 10ms;
constexpr auto defaultSpan = 10s;

// A duration kept as text ("1 s"), or the field's default when the text
// is not one it takes (a file edited by hand).
void LoadDuration(DurationField* field, const QVariant& kept, std::chrono::nanoseconds byDefault) {
    const QSignalBlocker quiet(field);
    field->setValue(byDefault);
    if (!kept.isValid()) return;
    field->setText(kept.toString());
    if (!field->apply()) field->setValue(byDefault);
}

}  // namespace

void ScopeWindow::loadSettings() {
    loadingSettings_ = true;
    const auto kept = KeptSettings();
    std::vector<InputChoice> inputs;
    const QStringList ranges = kept->value(QStringLiteral("calibres")).toString().split(QLatin1Char(','));
    const QStringList ticked = kept->value(QStringLiteral("entrees")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int channel = 0; channel < inputCount; ++channel) {
        bool ok = false;
        const int range = channel < ranges.size() ? ranges[channel].toInt(&ok) : 0;
        const auto name = QString::fromStdString(InputName(static_cast<std::uint8_t>(channel)));
        inputs_->range(channel)->setCurrentIndex(ok && range >= 0 && range < RangeTexts().size() ? range : 0);
        inputs_->input(channel)->setChecked(ticked.contains(name));
    }
    LoadDuration(period_, kept->value(QStringLiteral("periode")), defaultPeriod);
    LoadDuration(spanSeconds_, kept->value(QStringLiteral("duree")), defaultSpan);
    utcColumn_->setChecked(kept->value(QStringLiteral("utc"), false).toBool());
    loadingSettings_ = false;
}

void ScopeWindow::saveSettings() const {
    if (loadingSettings_) return;
    QStringList ticked, ranges;
    for (int channel = 0; channel < inputCount; ++channel) {
        if (inputs_->input(channel)->isChecked())
            ticked.append(QString::fromStdString(InputName(static_cast<std::uint8_t>(channel))));
        ranges.append(QString::number(std::max(0, inputs_->range(channel)->currentIndex())));
    }
    const auto kept = KeptSettings();
    kept->setValue(QStringLiteral("entrees"), ticked.join(QLatin1Char(',')));
    kept->setValue(QStringLiteral("calibres"), ranges.join(QLatin1Char(',')));
    kept->setValue(QStringLiteral("periode"), DurationField::Text(period_->value()));
    kept->setValue(QStringLiteral("duree"), DurationField::Text(spanSeconds_->value()));
    kept->setValue(QStringLiteral("utc"), utcColumn_->isChecked());
}

void ScopeWindow::restoreDefaults() {
    if (recording_) return;
    KeptSettings()->clear();
    loadSettings();
    redraw();
    updateControls();
}

std::chrono::nanoseconds ScopeWindow::span() const { return spanSeconds_->value(); }

void ScopeWindow::closeEvent(QCloseEvent* event) {
    if (!mayDiscard()) {
        event->ignore();
        return;
    }
    timer_.stop();
    recorder_.stop();
    running_ = false;
    QMainWindow::closeEvent(event);
}

void ScopeWindow::startOrPause() {
    if (running_) {
        pause();
    } else {
        start();
    }
}

void ScopeWindow::start() {
    if (!recording_) {
        const std::vector<InputChoice> chosen = inputs_->chosen();
        if (chosen.empty()) return;
        if (!period_->apply()) return;  // a period typed but refused
        recording_ = std::make_unique<Recording>(chosen, period_->value());
        recorder_.reset();
        startedAt_ = std::chrono::system_clock::now();
        // The start in absolute time, on the chart and so on its image.
        chart_->setTitle(QStringLiteral("Début : %1").arg(QString::fromStdString(UtcText(startedAt_, 0))));
        buildSeries();
    }
    recording_->beginRun();
    earlierLate_ += progress_.late;
    earlierSkipped_ += progress_.skipped;
    recorder_.start(recording_->inputs(), recording_->interval());
    running_ = true;
    progress_ = {};
    progress_.running = true;
    timer_.start();
    updateControls();
    setSettledState(QStringLiteral("Enregistrement en cours"));
}

void ScopeWindow::stopRunning() {
    recorder_.stop();
    takeSamples();
    running_ = false;
    timer_.stop();
    redraw();
    updateControls();
    updateCounters();
}

void ScopeWindow::pause() {
    stopRunning();
    setSettledState(QStringLiteral("En pause"));
}

void ScopeWindow::ended() {
    stopRunning();
    const QString message = QString::fromStdString(progress_.failure.value_or("fin de la lecture"));
    report(QStringLiteral("L'enregistrement s'est arrêté, les mesures prises sont gardées.\n%1")
               .arg(message));
    // Said once the box is closed and the focus is back, and with the
    // focus itself, so that nothing else the reader is busy with (the box,
    // the controls just disabled) crowds it out, however slow the machine.
    setSettledState(QStringLiteral("Enregistrement arrêté : %1").arg(message));
}

bool ScopeWindow::mayDiscard() {
    if (!unexported_) return true;
    switch (askDiscard_(discardText)) {
    case DiscardAnswer::exportFirst: return exportCsvClicked();
    case DiscardAnswer::discard: return true;
    case DiscardAnswer::cancel: break;
    }
    return false;
}

void ScopeWindow::clear() {
    if (running_ || !mayDiscard()) return;
    recording_.reset();
    lines_.clear();
    unexported_ = false;
    chart_->setTitle({});
    earlierLate_ = 0;
    earlierSkipped_ = 0;
    progress_ = {};
    readout_->setText(pointerHint);
    cursor_->reset();
    setState({});
    redraw();
    updateControls();
    updateCounters();
}

void ScopeWindow::buildSeries() {
    double fullScale = 0;
    for (const InputChoice& input : recording_->inputs()) {
        const QString name = QStringLiteral("%1 (%2)").arg(QString::fromStdString(InputName(input.channel)),
                                                           RangeTexts().value(input.range));
        lines_.push_back(std::make_unique<InputLine>(chart_, timeAxis_, voltsAxis_, input.channel, name));
        fullScale = std::max(fullScale, rangeFullScales[input.range]);
    }
    voltsAxis_->setRange(-fullScale, fullScale);
    cursor_->describe();
}

void ScopeWindow::refresh() {
    const auto began = std::chrono::steady_clock::now();
    if (!running_) return;
    takeSamples();
    if (!progress_.running) {
        ended();
        return;
    }
    if (!batch_.empty()) redraw();
    updateCounters();
    if (refreshObserver_) refreshObserver_(std::chrono::steady_clock::now() - began);
}

void ScopeWindow::takeSamples() {
    batch_.clear();
    progress_ = recorder_.take(batch_);
    if (recording_) recording_->add(batch_);
    if (!batch_.empty()) unexported_ = true;
}

void ScopeWindow::redraw() {
    const std::int64_t spanNs = span().count();
    const std::int64_t end = std::max(spanNs, recording_ ? recording_->latest().value_or(0) : 0);
    const std::int64_t from = end - spanNs;
    timeAxis_->setRange(static_cast<double>(from) * 1e-9, static_cast<double>(end) * 1e-9);
    const double step = TimeStep(static_cast<double>(spanNs) * 1e-9);
    if (timeAxis_->tickInterval() != step) {
        timeAxis_->setTickInterval(step);
        timeAxis_->setLabelFormat(step >= 1 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    }
    const int columns = static_cast<int>(chart_->plotArea().width());
    QStringList clipped;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const InputChoice input = recording_->inputs()[i];
        lines_[i]->draw(recording_->ring(i), input.range, recording_->runStarts(), from, end, columns);
        if (lines_[i]->clipped()->count() > 0) clipped.append(QString::fromStdString(InputName(input.channel)));
    }
    clipped_->setText(clipped.isEmpty() ? QString()
                                        : QStringLiteral("Saturation : %1").arg(clipped.join(QStringLiteral(", "))));
    clipped_->setToolTip(clipped.isEmpty() ? QString()
                                           : QStringLiteral("Lectures au bout de la plage du convertisseur "
                                                            "(0 ou 4095), marquées d'un carré"));
    // The chart moved under a still pointer: what it points at now.
    view_->repoint();
}

std::vector<ReadoutEntry> ScopeWindow::readingsAt(double seconds) const {
    if (!recording_) return {};
    return ReadingsAt(*recording_, static_cast<std::int64_t>(seconds * 1e9));
}

QString ScopeWindow::readoutAt(double seconds) const { return ReadoutText(seconds, readingsAt(seconds)); }

void ScopeWindow::updateControls() {
    const bool held = recording_ != nullptr;
    inputs_->setEnabled(!held);
    period_->setEnabled(!held);
    const QString locked = QStringLiteral("Effacer l'enregistrement pour changer les entrées ou la période.");
    inputs_->setToolTip(held ? locked : QString());
    period_->setToolTip(held ? locked : periodHint);

    const bool canStart = running_ || held || !inputs_->chosen().empty();
    startButton_->setText(running_ ? pauseText : startText);
    startButton_->setEnabled(canStart);
    startButton_->setToolTip(canStart ? QString() : noInputText);
    if (!canStart) {
        setState(noInputText);
    } else if (state_->text() == noInputText) {
        setState({});
    }
    clearButton_->setEnabled(held && !running_);
    defaultsButton_->setEnabled(!held);
    defaultsButton_->setToolTip(held ? locked : defaultsHint);
    exportButton_->setEnabled(held);
    imageButton_->setEnabled(held);
}

void ScopeWindow::updateCounters() {
    const QLocale locale;
    rate_->setText(QStringLiteral("Cadence : %1 Hz").arg(locale.toString(progress_.rate, 'f', 1)));
    late_->setText(QStringLiteral("Tops en retard : %1").arg(earlierLate_ + progress_.late));
    skipped_->setText(QStringLiteral("Tops sautés : %1").arg(earlierSkipped_ + progress_.skipped));
    heldCount_->setText(QStringLiteral("Mesures gardées : %1")
                            .arg(static_cast<qulonglong>(recording_ ? recording_->held() : 0)));
}

void ScopeWindow::setState(const QString& text) { state_->announce(text); }

void ScopeWindow::setCalibrationStanding(const QString& text, const QString& refusal) {
    calibration_->setText(text);
    calibration_->setToolTip(refusal);
}

void ScopeWindow::setSettledState(const QString& text) {
    // Said after the controls that change with it ("Démarrer" becoming
    // "Pause", the choices disabled), once the focus has settled, and with
    // the focused control, so that a reader's flood control keeps it.
    if (text != state_->text()) state_->announceWhenSettled(text);
}

void ScopeWindow::report(const QString& text) {
    if (reporter_) reporter_(QString::fromUtf8(caption), text);
}

void ScopeWindow::exportCsv(const QString& path, bool wide) const {
    if (recording_)
        ExportCsv(*recording_, path, utcColumn_->isChecked() ? std::optional(startedAt_) : std::nullopt, wide);
}

void ScopeWindow::saveImage(const QString& path) const {
    const QByteArray name = QFile::encodeName(path);
    if (!view_->grab().save(path, "PNG")) {
        throw EWriteFailure("Impossible d'enregistrer l'image dans " + name.toStdString());
    }
}

bool ScopeWindow::saveAs(const QString& dialogCaption, const QString& suggested, const QString& filter,
                         const QString& doneText, void (ScopeWindow::*save)(const QString&) const) {
    QString chosenFilter;
    QString path =
        chooseFile_(dialogCaption, lastFolder_.isEmpty() ? suggested : lastFolder_ + QLatin1Char('/') + suggested,
                    filter, &chosenFilter);
    wideChosen_ = chosenFilter == wideCsvFilter;
    if (path.isEmpty()) return false;
    path = WithSuffix(path, filter);
    lastFolder_ = QFileInfo(path).absolutePath();
    try {
        (this->*save)(path);
        setState(doneText.arg(path));
        return true;
    } catch (const PanelFailure& failure) {
        report(QString::fromUtf8(failure.what()));
    }
    return false;
}

bool ScopeWindow::exportCsvClicked() {
    const bool exported = saveAs(QStringLiteral("Exporter en CSV"), QStringLiteral("enregistrement.csv"),
                                 longCsvFilter + QStringLiteral(";;") + wideCsvFilter,
                                 QStringLiteral("Mesures exportées dans %1"), &ScopeWindow::exportChosenCsv);
    if (exported) unexported_ = false;
    return exported;
}

void ScopeWindow::saveImageClicked() {
    saveAs(QStringLiteral("Enregistrer l'image"), QStringLiteral("enregistrement.png"),
           QStringLiteral("Images PNG (*.png)"), QStringLiteral("Image enregistrée dans %1"), &ScopeWindow::saveImage);
}

}  // namespace vantrel::scope
