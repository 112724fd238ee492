/*
 * Shows a recording and drives it: the controls start and pause a RecorderSession, and while it
 * runs timer_ calls refresh(), which takes the new samples and redraws. redraw() settles the time
 * range, from the span, the last capture or a view chosen in pause, then draws the lines,
 * measures, and scales the volts, in that order. A held recording locks the inputs and the period
 * until clear(). Steps that change the session end by bringing the controls, the counters or the
 * state line up to date.
 */
#include "scope/scope_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
#include "scope/measurement_table.h"
#include "scope/measurements.h"
#include "scope/readout.h"
#include "scope/scope_settings.h"
#include "scope/trigger_controls.h"
#include "scope/xy_view.h"
#include "screen_reader/spoken_notice.h"

namespace vantrel::scope {
namespace {

using namespace std::chrono_literals;

const QString startText = QStringLiteral("Démarrer");
const QString pauseText = QStringLiteral("Pause");
// Also a marker: updateControls() compares the state line with this text to know whether the line
// is its own to take away.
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
    // For 10 s, 10 / 6 = 1.67 gives the power 1; a step of 1 s would make 10 intervals, over the 7
    // allowed, and 2 s makes 5, so the step is 2 s. The span must be above zero for the logarithm.
    const double power = std::pow(10.0, std::floor(std::log10(spanSeconds / 6)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (spanSeconds / (power * factor) <= 7) return power * factor;
    }
    // Reached when even the factor 5 is too fine: 40 s has the power 1, 40 / 5 = 8 is over 7, so
    // the step is 10 s.
    return power * 10;
}

// saveAs() recognises the wide layout by comparing the filter picked with wideCsvFilter, so the
// dialog has to be offered these very strings. Both name *.csv, the extension WithSuffix() adds.
const QString longCsvFilter = QStringLiteral("CSV, une ligne par mesure (*.csv)");
const QString wideCsvFilter = QStringLiteral("CSV large, une ligne par top et une colonne par entrée (*.csv)");

const QString discardText = QStringLiteral(
    "Des mesures gardées n'ont pas été exportées : elles seront perdues.\nLes exporter d'abord ?");

}  // namespace

// wireEvents() comes after the builders, whose widgets it connects, and loadSettings() after both,
// so the values it sets pass through connected signals. The first updateControls(),
// updateCounters() and redraw() then bring the labels and the chart in line with the loaded
// choices, with no recording held yet.
ScopeWindow::ScopeWindow(RecorderClock& clock, QWidget* parent)
    : QMainWindow(parent), session_(clock) {
    InstallReaderRoles();  // before any control is made known to a reader
    setObjectName(QStringLiteral("enregistreur"));
    setWindowTitle(QString::fromUtf8(caption));

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->addWidget(buildControls(central));
    columns->addLayout(buildChart(central), 1);
    setCentralWidget(central);
    buildStatusBar();
    wireEvents();

    reporter_ = [this](const QString& boxCaption, const QString& text) {
        QMessageBox box(QMessageBox::Critical, boxCaption, text, QMessageBox::Ok, this);
        box.exec();
    };
    chooseFile_ = SaveDialog(this);
    askDiscard_ = [this](const QString& text) {
        return AskBeforeDiscarding(this, QString::fromUtf8(caption), text);
    };
    // The first start's size; loadSettings() replaces it when one was kept.
    resize(1000, 620);
    loadSettings();
    updateControls();
    updateCounters();
    redraw();
}

QWidget* ScopeWindow::buildControls(QWidget* central) {
    // The controls scroll when the window is lower than they are tall; the
    // focus moving to one out of sight scrolls it into view.
    auto* controlsPane = new QWidget;
    auto* controls = new QVBoxLayout(controlsPane);
    controls->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(central);
    scroller->setObjectName(QStringLiteral("reglages"));
    scroller->setWidgetResizable(true);
    // With no horizontal bar, a pane wider than its view would be cut off; the least width set at
    // the end, the pane's plus the vertical bar's, prevents that.
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);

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
    // Each lambda keeps the field it was made for, because mended() clears the state line only for
    // the field whose refusal stands there.
    for (DurationField* field : {period_, spanSeconds_}) {
        connect(field, &DurationField::refusedText, this, [this, field](const QString& why) { refused(field, why); });
        connect(field, &DurationField::accepted, this, [this, field] { mended(field); });
    }
    timing->addRow(QStringLiteral("Période :"), period_);
    timing->addRow(QStringLiteral("Durée affichée :"), spanSeconds_);
    // scaleVolts() goes by the index: 0 is the widest range, 1 the readings in view, and from 2 on
    // the input at index - 2, items that buildSeries() adds. The order of the zoom box likewise
    // has to match the factors in scaleVolts().
    scale_ = new QComboBox(central);
    scale_->setObjectName(QStringLiteral("echelle"));
    scale_->setAccessibleName(QStringLiteral("Échelle verticale"));
    // As wide as "calibre de EA7 (+/- 10V)" from the start; each input's
    // range is offered once a recording holds it.
    scale_->addItems({QStringLiteral("calibre le plus large"), QStringLiteral("automatique")});
    scale_->setMinimumContentsLength(22);
    scale_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    zoom_ = new QComboBox(central);
    zoom_->setObjectName(QStringLiteral("zoomVertical"));
    zoom_->setAccessibleName(QStringLiteral("Zoom vertical"));
    zoom_->addItems({QStringLiteral("× 1"), QStringLiteral("× 2"), QStringLiteral("× 5"), QStringLiteral("× 10")});
    measureOver_ = new QComboBox(central);
    measureOver_->setObjectName(QStringLiteral("mesuresSur"));
    measureOver_->setAccessibleName(QStringLiteral("Mesures sur"));
    measureOver_->addItems({QStringLiteral("la vue"), QStringLiteral("entre les curseurs")});
    timing->addRow(QStringLiteral("Échelle :"), scale_);
    timing->addRow(QStringLiteral("Zoom vertical :"), zoom_);
    timing->addRow(QStringLiteral("Mesures sur :"), measureOver_);
    controls->addLayout(timing);
    trigger_ = new TriggerControls(central);
    controls->addWidget(trigger_);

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
    xyChoice_ = new QCheckBox(QStringLiteral("Vue XY (une entrée selon une autre)"), central);
    xyChoice_->setObjectName(QStringLiteral("choixXY"));
    controls->addWidget(xyChoice_);
    controls->addWidget(imageButton_);
    controls->addWidget(defaultsButton_);
    controls->addStretch();
    scroller->setWidget(controlsPane);
    // Named once in the pane: the reader's label is a sibling of its control.
    for (QComboBox* box : {scale_, zoom_, measureOver_}) NameForReaders(box, box->accessibleName());
    scroller->setMinimumWidth(controlsPane->sizeHint().width() + scroller->verticalScrollBar()->sizeHint().width());

    return scroller;
}

QLayout* ScopeWindow::buildChart(QWidget* central) {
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
    triggerMark_ = new QScatterSeries(chart_);
    triggerMark_->setName(QStringLiteral("Déclenchement"));
    triggerMark_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    triggerMark_->setMarkerSize(12);
    triggerMark_->setColor(Qt::black);
    // On the chart while a capture is shown, after the inputs' lines.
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
    differences_ = new QLabel(central);
    differences_->setObjectName(QStringLiteral("ecarts"));
    differences_->setAccessibleName(QStringLiteral("Écarts entre les curseurs"));
    differences_->setWordWrap(true);
    differences_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    differences_->setFocusPolicy(Qt::StrongFocus);
    table_ = new MeasurementTable(central);
    // A header and four inputs; more scroll.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() +
                           4 * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth());
    auto* chartColumn = new QVBoxLayout;
    chartColumn->addWidget(view_, 1);
    xy_ = new XyView(central);
    xy_->hide();
    chartColumn->addWidget(xy_, 1);
    chartColumn->addWidget(readout_);
    chartColumn->addWidget(differences_);
    chartColumn->addWidget(table_);
    return chartColumn;
}

void ScopeWindow::buildStatusBar() {
    // Two lines: the state and the clipped inputs, then the counters. Each
    // label is as wide as its longest usual text, so the window's least
    // width shows them whole; a longer state wraps.
    auto* status = new QWidget(this);
    auto* statusLines = new QVBoxLayout(status);
    statusLines->setContentsMargins(0, 0, 0, 0);
    statusLines->setSpacing(0);
    state_ = new AnnouncedLabel(status);
    state_->setObjectName(QStringLiteral("etat"));
    state_->setWordWrap(true);
    clipped_ = StatusLabel("saturation", status);
    rate_ = StatusLabel("cadence", status);
    late_ = StatusLabel("retards", status);
    late_->setToolTip(QStringLiteral("Lectures commencées après leur heure"));
    skipped_ = StatusLabel("sautes", status);
    skipped_->setToolTip(QStringLiteral("Heures de lecture passées sans lecture, la précédente ayant trop tardé"));
    heldCount_ = StatusLabel("gardees", status);
    calibration_ = StatusLabel("etalonnage", status);
    calibration_->setText(QStringLiteral("Volts : sans étalonnage"));
    // Reserves the width of a sample text, with the margins and 2 pixels to spare, so that a label
    // does not push its neighbours as its number grows.
    const auto atLeast = [](QLabel* label, const QString& longest) {
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(longest) + 2 * label->margin() + 2);
    };
    atLeast(state_, QStringLiteral("Enregistrement en cours"));
    atLeast(clipped_, QStringLiteral("Saturation : EA0, EA1, EA2, EA3, EA4, EA5, EA6, EA7"));
    atLeast(rate_, QStringLiteral("Cadence : 1000.0 Hz"));
    // Ten minutes of eight inputs at 1 ms: seven digits.
    atLeast(late_, QStringLiteral("Tops en retard : 4800016"));
    atLeast(skipped_, QStringLiteral("Tops sautés : 4800016"));
    // The figure is 8 times CapacityFor(1 ms, 10 min): 8 × (600,000 + 2) = 4,800,016.
    atLeast(heldCount_, QStringLiteral("Mesures gardées : 4800016"));
    atLeast(calibration_, QStringLiteral("Volts : étalonnage du 2026-12-31, échéance 2027-12-31"));
    auto* stateLine = new QHBoxLayout;
    stateLine->addWidget(state_, 1);
    stateLine->addWidget(clipped_);
    auto* counters = new QHBoxLayout;
    counters->setSpacing(12);
    for (QLabel* label : {rate_, late_, skipped_, heldCount_, calibration_}) counters->addWidget(label);
    counters->addStretch(1);
    statusLines->addLayout(stateLine);
    statusLines->addLayout(counters);
    statusBar()->addWidget(status, 1);
}

void ScopeWindow::wireEvents() {
    connect(startButton_, &QPushButton::clicked, this, &ScopeWindow::startOrPause);
    connect(clearButton_, &QPushButton::clicked, this, &ScopeWindow::clear);
    connect(exportButton_, &QPushButton::clicked, this, &ScopeWindow::exportCsvClicked);
    connect(imageButton_, &QPushButton::clicked, this, &ScopeWindow::saveImageClicked);
    connect(inputs_, &InputChoiceBox::changed, this, &ScopeWindow::updateControls);
    // A view chosen by zoom or pan takes precedence over the span in redraw(); it is dropped here,
    // or the new span would not show in pause.
    connect(spanSeconds_, &DurationField::valueChanged, this, [this] {
        heldView_.reset();
        redraw();
    });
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
    // Moving a cursor changes the table only when the measurements are taken between the cursors,
    // so the redraw is kept for that case.
    connect(cursor_, &ChartCursor::changed, this, [this] {
        showDifferences();
        if (measureOver_->currentIndex() == 1) redraw();
    });
    connect(view_, &ChartView::clickedAt, cursor_, &ChartCursor::placeAt);
    connect(xyChoice_, &QCheckBox::toggled, this, [this](bool xy) {
        view_->setVisible(!xy);
        xy_->setVisible(xy);
        redraw();
    });
    connect(xy_, &XyView::changed, this, &ScopeWindow::redraw);
    connect(view_, &ChartView::zoomAsked, this, &ScopeWindow::zoomTime);
    connect(view_, &ChartView::panAsked, this, &ScopeWindow::panTime);
    for (QComboBox* box : {scale_, zoom_, measureOver_}) {
        // currentIndexChanged also fires when code changes the box, activated when the user picks,
        // so a redraw follows both and speech only the latter. cursorNotice_ is created further
        // down; the lambda reads it when called, by which time it exists.
        connect(box, &QComboBox::currentIndexChanged, this, &ScopeWindow::redraw);
        // A reader does not speak a combo box's new value by itself.
        connect(box, &QComboBox::activated, this, [this, box] { cursorNotice_->say(box->currentText()); });
    }
    // Each move of the cursor is said: a reader does not speak a change of
    // the chart's description, nor one of a label away from its focus.
    cursorNotice_ = new reader::SpokenNotice(this);
    connect(cursor_, &ChartCursor::moved, cursorNotice_, &reader::SpokenNotice::say);
    connect(defaultsButton_, &QPushButton::clicked, this, &ScopeWindow::restoreDefaults);
    // Inputs, period, span and the UTC choice are written as they change; the window's size goes
    // along with whichever save comes next, closeEvent()'s at the latest.
    connect(inputs_, &InputChoiceBox::changed, this, &ScopeWindow::saveSettings);
    connect(period_, &DurationField::valueChanged, this, &ScopeWindow::saveSettings);
    connect(spanSeconds_, &DurationField::valueChanged, this, &ScopeWindow::saveSettings);
    connect(utcColumn_, &QCheckBox::toggled, this, &ScopeWindow::saveSettings);
    timer_.setInterval(refreshInterval);
    connect(&timer_, &QTimer::timeout, this, &ScopeWindow::refresh);
}

// A field that has the focus finishes its editing while the widgets are
// taken down, after this window's own part is gone: it must no longer
// reach the window.
ScopeWindow::~ScopeWindow() {
    for (DurationField* field : {period_, spanSeconds_}) field->disconnect(this);
}

namespace {

constexpr auto defaultPeriod = 10ms;
constexpr auto defaultSpan = 10s;

// A duration kept as text ("1 s"), or the field's default when the text
// is not one it takes (a file edited by hand).
void LoadDuration(DurationField* field, const QString& kept, std::chrono::nanoseconds byDefault) {
    // Blocked so that a text read back from the file causes neither a save, nor a redraw, nor a
    // refusal in the state line.
    const QSignalBlocker quiet(field);
    field->setValue(byDefault);
    if (kept.isEmpty()) return;
    // apply() tells whether the field takes the text; if not, the default is set again, since the
    // refused text is in the field by now.
    field->setText(kept);
    if (!field->apply()) field->setValue(byDefault);
}

}  // namespace

void ScopeWindow::loadSettings() {
    // The boxes are connected already, and without this flag setting the first of them would make
    // saveSettings() write a half-loaded set over the file.
    loadingSettings_ = true;
    const ScopeSettings kept = ScopeSettings::Load();
    for (int channel = 0; channel < inputCount; ++channel) {
        const auto at = static_cast<std::size_t>(channel);
        inputs_->range(channel)->setCurrentIndex(kept.ranges[at]);
        inputs_->input(channel)->setChecked(kept.ticked[at]);
    }
    LoadDuration(period_, kept.period, defaultPeriod);
    LoadDuration(spanSeconds_, kept.span, defaultSpan);
    utcColumn_->setChecked(kept.utc);
    if (kept.windowSize.isValid()) resize(kept.windowSize);
    lastFolder_ = kept.saveFolder;
    loadingSettings_ = false;
}

void ScopeWindow::saveSettings() const {
    if (loadingSettings_) return;
    ScopeSettings kept;
    for (int channel = 0; channel < inputCount; ++channel) {
        const auto at = static_cast<std::size_t>(channel);
        kept.ticked[at] = inputs_->input(channel)->isChecked();
        // A box with no entry selected has index -1, which is kept as 0, the first range.
        kept.ranges[at] = std::max(0, inputs_->range(channel)->currentIndex());
    }
    kept.period = DurationField::Text(period_->value());
    kept.span = DurationField::Text(spanSeconds_->value());
    kept.utc = utcColumn_->isChecked();
    kept.windowSize = size();
    kept.saveFolder = lastFolder_;
    kept.save();
}

void ScopeWindow::restoreDefaults() {
    // The inputs and the period belong to the recording held; changing them under it would make
    // the controls disagree with the lines drawn.
    if (held()) return;
    ScopeSettings::ForgetChoices();
    // ForgetChoices() leaves the kept size in the file, which may be older than the window's
    // present one, and loadSettings() would apply it.
    const QSize kept = size();
    loadSettings();
    resize(kept);
    redraw();
    updateControls();
}

std::chrono::nanoseconds ScopeWindow::span() const { return spanSeconds_->value(); }

void ScopeWindow::closeEvent(QCloseEvent* event) {
    // The question comes before anything is stopped, so a cancelled close leaves a running
    // recording as it was. The settings are saved after the run has ended, with the size the
    // window has at the close.
    if (!mayDiscard()) {
        event->ignore();
        return;
    }
    timer_.stop();
    if (session_.running()) session_.pause();
    saveSettings();
    QMainWindow::closeEvent(event);
}

void ScopeWindow::startOrPause() {
    if (session_.running()) {
        pause();
    } else {
        start();
    }
}

// A new recording takes its inputs and period from the controls; a held one is resumed with its
// own, which is why it is started with empty arguments. The checks that can refuse (no input, a
// period not taken, a trigger input left out) come before session_.start(), so nothing has started
// when one of them returns.
void ScopeWindow::start() {
    if (!held()) {
        const std::vector<InputChoice> chosen = inputs_->chosen();
        if (chosen.empty()) return;
        if (!period_->apply()) {
            // A period typed but refused: nothing starts, and the reason is
            // said, with the field to mend.
            setState(QStringLiteral("Pas de démarrage, %1 : %2").arg(fieldName(period_), period_->refused()));
            // Set after setState(), which empties refusedField_; mended() can then take the
            // message away once the period is accepted.
            refusedField_ = period_;
            period_->setFocus();
            return;
        }
        if (!mayTrigger(chosen)) return;
        if (session_.start(chosen, period_->value())) {
            // The start in absolute time, on the chart and so on its image.
            chart_->setTitle(
                QStringLiteral("Début : %1").arg(QString::fromStdString(UtcText(session_.startedAt(), 0))));
            buildSeries();
        }
    } else {
        if (!mayTrigger(held()->inputs())) return;
        session_.start({}, {});
    }
    trigger_->showState(session_.trigger() ? std::optional(session_.trigger()->state()) : std::nullopt);
    // redraw() ignores heldView_ during a run, but left in place it would come back at the next
    // pause and move the chart to an old stretch.
    if (heldView_) {
        heldView_.reset();
        redraw();
    }
    timer_.start();
    updateControls();
    setSettledState(QStringLiteral("Enregistrement en cours"));
}

// Common end of a run, for a pause, a single capture and a run that ended by itself. The session
// must be stopped before the call: redraw() then measures the whole stretch in one go, and
// updateControls() reads the paused state.
void ScopeWindow::stopped() {
    timer_.stop();
    redraw();
    updateControls();
    updateCounters();
}

void ScopeWindow::pause() {
    session_.pause();
    stopped();
    setSettledState(QStringLiteral("En pause"));
}

void ScopeWindow::ended() {
    // The timer has to stop before report(), whose default box runs its own event loop, in which
    // ticks would still arrive.
    stopped();
    const QString message = QString::fromStdString(progress().failure.value_or("fin de la lecture"));
    report(QStringLiteral("L'enregistrement s'est arrêté, les mesures prises sont gardées.\n%1")
               .arg(message));
    // Said once the box is closed and the focus is back, and with the
    // focus itself, so that nothing else the reader is busy with (the box,
    // the controls just disabled) crowds it out, however slow the machine.
    setSettledState(QStringLiteral("Enregistrement arrêté : %1").arg(message));
}

// True when the caller may go on and lose the recording. An export that is cancelled or fails
// counts as a no, because exportCsvClicked() returns false; the readings are then still there for
// another try.
bool ScopeWindow::mayDiscard() {
    if (!session_.unexported()) return true;
    switch (askDiscard_(discardText)) {
    case DiscardAnswer::exportFirst: return exportCsvClicked();
    case DiscardAnswer::discard: return true;
    case DiscardAnswer::cancel: break;
    }
    return false;
}

void ScopeWindow::clear() {
    if (session_.running() || !mayDiscard()) return;
    session_.clear();
    // Emptied before scale_->clear(), whose currentIndexChanged calls redraw(): that function
    // reads the recording for each line in lines_, and session_.clear() has just removed it.
    lines_.clear();
    heldView_.reset();
    // A pass begun on the dropped recording must not be advanced on the next one.
    measuring_.reset();
    scale_->clear();
    table_->show({});
    differences_->clear();
    xy_->offer(nullptr);
    chart_->setTitle({});
    readout_->setText(pointerHint);
    cursor_->reset();
    setState({});
    redraw();
    updateControls();
    updateCounters();
}

// Called once for a new recording. lines_ gets one line an input in the recording's order, so
// index i means the same input in lines_, in the rings and, as i + 2, in the scale box.
void ScopeWindow::buildSeries() {
    double fullScale = 0;
    for (const InputChoice& input : held()->inputs()) {
        const QString name = QStringLiteral("%1 (%2)").arg(QString::fromStdString(InputName(input.channel)),
                                                           RangeTexts().value(input.range));
        lines_.push_back(std::make_unique<InputLine>(chart_, timeAxis_, voltsAxis_, input.channel, name));
        fullScale = std::max(fullScale, rangeFullScales[input.range]);
    }
    voltsAxis_->setRange(-fullScale, fullScale);
    // The widest range, the readings in view, or one input's range.
    const QSignalBlocker quiet(scale_);
    // Refilling the box changes its index; without the blocker that would redraw while the setup
    // is still incomplete.
    scale_->clear();
    scale_->addItems({QStringLiteral("calibre le plus large"), QStringLiteral("automatique")});
    for (const InputChoice& input : held()->inputs())
        scale_->addItem(QStringLiteral("calibre de %1 (%2)")
                            .arg(QString::fromStdString(InputName(input.channel)), RangeTexts().value(input.range)));
    cursor_->describe();
    showDifferences();
    xy_->offer(held());
}

// One tick of timer_. The trigger's state is shown before the result is looked at, so the last
// state of a single capture or of a run that ended by itself reaches its label too. Those two
// cases return early and are not timed for refreshObserver_, which sees the ordinary passes, with
// or without new samples.
void ScopeWindow::refresh() {
    const auto began = std::chrono::steady_clock::now();
    if (!session_.running()) return;
    const RecorderSession::Taken taken = session_.take();
    if (session_.trigger()) trigger_->showState(session_.trigger()->state());
    if (taken == RecorderSession::Taken::ended) {
        ended();
        return;
    }
    if (taken == RecorderSession::Taken::captured) {
        stopped();
        setSettledState(QStringLiteral("Capture unique faite, en pause"));
        return;
    }
    if (taken == RecorderSession::Taken::samples) redraw();
    updateCounters();
    if (refreshObserver_) refreshObserver_(std::chrono::steady_clock::now() - began);
}

void ScopeWindow::redraw() {
    const std::int64_t spanNs = span().count();
    const Recording* recording = held();
    // Until a full span is recorded the chart stands at 0, then it follows the newest reading:
    // with 10 s shown, a latest reading at 4 s gives 0 to 10 s, one at 25 s gives 15 to 25 s.
    std::int64_t end = std::max(spanNs, recording ? recording->latest().value_or(0) : 0);
    std::int64_t from = end - spanNs;
    // A trigger in force shows its last capture, from its first reading to
    // its last, the trigger point marked.
    const std::optional<CapturedWindow>& capture = session_.lastCapture();
    if (capture && session_.trigger() && !capture->samples.empty()) {
        from = capture->samples.front().time.count();
        // A capture of a single reading would give an empty range; one nanosecond keeps it
        // positive for the time axis and for the logarithm in TimeStep().
        end = std::max(capture->samples.back().time.count(), from + 1);
        const double at = std::chrono::duration<double>(capture->triggerTime()).count();
        // A forced capture did not come from the level set, so its mark sits at the voltage of the
        // reading at triggerIndex.
        const double level = capture->forced ? capture->samples[capture->triggerIndex].volts
                                             : session_.trigger()->settings().level;
        if (!chart_->series().contains(triggerMark_)) {
            chart_->addSeries(triggerMark_);
            triggerMark_->attachAxis(timeAxis_);
            triggerMark_->attachAxis(voltsAxis_);
        }
        if (triggerMark_->count() != 1 || triggerMark_->at(0) != QPointF(at, level))
            triggerMark_->replace(QList<QPointF>{{at, level}});
    } else if (chart_->series().contains(triggerMark_)) {
        triggerMark_->clear();
        chart_->removeSeries(triggerMark_);
    }
    // After the capture, so that a zoom or pan made in pause wins over it as well as over the
    // span.
    if (heldView_ && !session_.running()) std::tie(from, end) = *heldView_;
    timeAxis_->setRange(static_cast<double>(from) * 1e-9, static_cast<double>(end) * 1e-9);
    const double step = TimeStep(static_cast<double>(end - from) * 1e-9);
    if (timeAxis_->tickInterval() != step) {
        timeAxis_->setTickInterval(step);
        timeAxis_->setLabelFormat(step >= 1 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    }
    const int columns = static_cast<int>(chart_->plotArea().width());
    QStringList clipped;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const InputChoice input = recording->inputs()[i];
        lines_[i]->draw(recording->ring(i), input.range, recording->runStarts(), from, end, columns);
        if (lines_[i]->clipped()->count() > 0) clipped.append(QString::fromStdString(InputName(input.channel)));
    }
    clipped_->setText(clipped.isEmpty() ? QString()
                                        : QStringLiteral("Saturation : %1").arg(clipped.join(QStringLiteral(", "))));
    clipped_->setToolTip(clipped.isEmpty() ? QString()
                                           : QStringLiteral("Lectures au bout de la plage du convertisseur "
                                                            "(0 ou 4095), marquées d'un carré"));
    // Before scaleVolts(), whose automatic scale uses the extremes that measure() leaves in
    // measuredVolts_. In pause the measure is complete at once; during a run the scale follows the
    // last pass that was finished.
    measure(from, end, !session_.running());
    scaleVolts();
    if (xyChoice_->isChecked() && recording) xy_->draw(*recording, from, end);
    // The chart moved under a still pointer: what it points at now.
    view_->repoint();
}

bool ScopeWindow::mayTrigger(const std::vector<InputChoice>& inputs) {
    // Uses the interval the run will have: the held recording's, or the field's for a new one. A
    // refusal returns before setTrigger(), so the session keeps its earlier setting; no settings
    // here means a run without a trigger.
    const auto settings = trigger_->settings(held() ? held()->interval() : period_->value(), span());
    if (settings && std::none_of(inputs.begin(), inputs.end(),
                                 [&](const InputChoice& input) { return input.channel == settings->channel; })) {
        setState(QStringLiteral("Pas de démarrage : l'entrée qui déclenche, %1, n'est pas enregistrée")
                     .arg(QString::fromStdString(InputName(settings->channel))));
        return false;
    }
    session_.setTrigger(settings);
    return true;
}

std::pair<double, double> ScopeWindow::timeShown() const { return {timeAxis_->min(), timeAxis_->max()}; }

// Fills the table for the view, or for the stretch between the cursors. With now set it starts a
// pass afresh and finishes it in this call. During a run measuring_ holds a pass over several
// calls, with the bounds it began with, and the table shows the previous result meanwhile.
void ScopeWindow::measure(std::int64_t from, std::int64_t end, bool now) {
    const Recording* recording = held();
    if (!recording) {
        table_->show({});
        measuredVolts_.reset();
        measuring_.reset();
        return;
    }
    if (now || !measuring_) {
        const auto at = std::chrono::steady_clock::now();
        // New passes start at least 250 ms apart during a run, so a short view is not measured
        // afresh at each redraw.
        if (!now && at - measuredAt_ < 250ms) return;
        measuredAt_ = at;
        if (measureOver_->currentIndex() == 1) {
            if (!cursor_->at(0) || !cursor_->at(1)) {
                table_->show({});
                measuredVolts_.reset();
                table_->setAccessibleDescription(QStringLiteral("Placer les deux curseurs pour mesurer entre eux."));
                return;
            }
            // The cursors may stand in either order; begin() gets the earlier one first. Their
            // times are in seconds, the readings' in nanoseconds.
            from = static_cast<std::int64_t>(std::min(*cursor_->at(0), *cursor_->at(1)) * 1e9);
            end = static_cast<std::int64_t>(std::max(*cursor_->at(0), *cursor_->at(1)) * 1e9);
        }
        if (!measuring_) measuring_ = std::make_unique<MeasurementPass>();
        measuring_->begin(*recording, from, end);
    }
    // While recording, a long view is measured over several redraws, a
    // bounded number of readings at each.
    if (now) {
        while (!measuring_->advance(*recording, std::numeric_limits<std::size_t>::max())) {
        }
    } else if (!measuring_->advance(*recording, 200'000)) {
        // Unfinished: measuring_ is kept so that the next redraw goes on from here, and
        // measuredVolts_ keeps the previous extremes.
        return;
    }
    table_->setAccessibleDescription({});
    std::vector<std::pair<QString, Measurements>> rows;
    measuredVolts_.reset();
    const std::vector<Measurements>& measured = measuring_->result();
    for (std::size_t i = 0; i < measured.size() && i < recording->inputs().size(); ++i) {
        const Measurements& m = measured[i];
        // An input without readings in the stretch still gets its row, but its extremes must not
        // enter the automatic scale.
        if (m.count > 0)
            measuredVolts_ = measuredVolts_ ? std::pair{std::min(measuredVolts_->first, m.minimum),
                                                        std::max(measuredVolts_->second, m.maximum)}
                                            : std::pair{m.minimum, m.maximum};
        rows.emplace_back(QString::fromStdString(InputName(recording->inputs()[i].channel)), m);
    }
    measuring_.reset();
    table_->show(rows);
}

void ScopeWindow::scaleVolts() {
    const Recording* recording = held();
    if (!recording) return;
    double low = 0, high = 0;
    const int chosen = scale_->currentIndex();
    // Automatic falls back on the widest range while there is no measurement. Readings from 1 to 5
    // V get a margin of 4 × 0.05 = 0.2 V, so 0.8 to 5.2 V; a zoom of × 2 then halves the height
    // about the middle, 3 V, to 1.9 to 4.1 V.
    if (chosen == 1 && measuredVolts_) {
        // The readings in view, with a margin; a flat line in a band of 0.2 V.
        const double margin = std::max((measuredVolts_->second - measuredVolts_->first) * 0.05, 0.1);
        low = measuredVolts_->first - margin;
        high = measuredVolts_->second + margin;
    } else {
        double fullScale = 0;
        for (const InputChoice& input : recording->inputs()) fullScale = std::max(fullScale, rangeFullScales[input.range]);
        // Items 0 and 1 go on with the widest range; the size check covers an index with no input
        // behind it.
        if (chosen >= 2 && static_cast<std::size_t>(chosen - 2) < recording->inputs().size())
            fullScale = rangeFullScales[recording->inputs()[static_cast<std::size_t>(chosen - 2)].range];
        low = -fullScale;
        high = fullScale;
    }
    static constexpr double zooms[] = {1, 2, 5, 10};
    const double zoom = zooms[std::clamp(zoom_->currentIndex(), 0, 3)];
    const double middle = (low + high) / 2;
    const double half = (high - low) / 2 / zoom;
    if (voltsAxis_->min() != middle - half || voltsAxis_->max() != middle + half)
        voltsAxis_->setRange(middle - half, middle + half);
    voltsAxis_->setLabelFormat(half < 0.5 ? QStringLiteral("%.2f") : QStringLiteral("%.1f"));
}

// Works in pause only, since during a run the chart follows the newest data. The new width is kept
// between ten intervals and the ten minutes held; panTime(0) then brings the view within the
// readings and redraws.
void ScopeWindow::zoomTime(double factor, std::optional<double> at) {
    const Recording* recording = held();
    if (!recording || session_.running()) {
        if (recording) setState(QStringLiteral("Zoom et déplacement dans le temps : en pause seulement"));
        return;
    }
    const auto from = static_cast<std::int64_t>(timeAxis_->min() * 1e9);
    const auto end = static_cast<std::int64_t>(timeAxis_->max() * 1e9);
    const std::int64_t least = 10 * recording->interval().count();
    const std::int64_t most = std::chrono::nanoseconds(Recording::heldTime).count();
    const std::int64_t span = std::clamp(static_cast<std::int64_t>(static_cast<double>(end - from) * factor), least, most);
    // The fixed point is the time passed in if there is one, else the active cursor, else the
    // middle of the view.
    const double centreSeconds = at.value_or(cursor_->at(cursor_->active()).value_or((timeAxis_->min() + timeAxis_->max()) / 2));
    const auto centre = static_cast<std::int64_t>(centreSeconds * 1e9);
    // The time under the centre stays where it is on the chart.
    const double place = end > from ? static_cast<double>(centre - from) / static_cast<double>(end - from) : 0.5;
    // For 0 to 10 s, a factor of 0.5 and a centre at 4 s: place is 0.4, the new width 5 s, and
    // newFrom 4 - 0.4 × 5 = 2 s, so the view is 2 to 7 s, with 4 s still at 0.4 of it.
    const std::int64_t newFrom = centre - static_cast<std::int64_t>(place * static_cast<double>(span));
    heldView_ = {newFrom, newFrom + span};
    panTime(0);
}

void ScopeWindow::panTime(double fraction) {
    const Recording* recording = held();
    if (!recording || session_.running()) {
        if (recording) setState(QStringLiteral("Zoom et déplacement dans le temps : en pause seulement"));
        return;
    }
    auto [from, end] = heldView_.value_or(std::pair{static_cast<std::int64_t>(timeAxis_->min() * 1e9),
                                                    static_cast<std::int64_t>(timeAxis_->max() * 1e9)});
    const std::int64_t span = end - from;
    const std::int64_t by = static_cast<std::int64_t>(fraction * static_cast<double>(span));
    // Within the readings held.
    std::int64_t oldest = 0;
    for (std::size_t i = 0; i < recording->inputs().size(); ++i)
        if (!recording->ring(i).empty()) oldest = std::max(oldest, recording->ring(i)[0].time);
    // At least oldest + span, so that the lower bound of the clamp does not pass its upper one
    // when less than a span is held.
    const std::int64_t newest = std::max(recording->latest().value_or(0), oldest + span);
    // With readings from 5 to 30 s and a view of 18 to 28 s, a fraction of 0.5 asks for 23 s; the
    // upper bound, 30 - 10, makes it 20 s, so the view stops at the newest reading.
    from = std::clamp(from + by, std::min(oldest, newest - span), newest - span);
    heldView_ = {from, from + span};
    redraw();
    showDifferences();
}

// Needs both cursors. The hint shown otherwise is left out when nothing is held, as there are then
// no readings to compare.
void ScopeWindow::showDifferences() {
    if (!cursor_->at(0) || !cursor_->at(1)) {
        differences_->setText(held() ? QStringLiteral("Écarts : placer les deux curseurs (clic gauche et clic droit, "
                                                      "ou touches 1 et 2 sur le graphique).")
                                     : QString());
        return;
    }
    const double first = *cursor_->at(0);
    const double second = *cursor_->at(1);
    differences_->setText(CursorDifferences(first, readingsAt(first), second, readingsAt(second)));
}

std::vector<ReadoutEntry> ScopeWindow::readingsAt(double seconds) const {
    if (!held()) return {};
    return ReadingsAt(*held(), static_cast<std::int64_t>(seconds * 1e9));
}

QString ScopeWindow::readoutAt(double seconds) const { return ReadoutText(seconds, readingsAt(seconds)); }

// Derives the controls from three facts, whether a recording is held, whether it runs and whether
// an input is chosen, so it can follow any step. Exports stay possible during a run; clearing and
// changing the trigger do not.
void ScopeWindow::updateControls() {
    const bool held = this->held() != nullptr;
    const bool running = session_.running();
    inputs_->setEnabled(!held);
    period_->setEnabled(!held);
    const QString locked = QStringLiteral("Effacer l'enregistrement pour changer les entrées ou la période.");
    inputs_->setToolTip(held ? locked : QString());
    period_->setToolTip(held ? locked : periodHint);

    const bool canStart = running || held || !inputs_->chosen().empty();
    startButton_->setText(running ? pauseText : startText);
    startButton_->setEnabled(canStart);
    startButton_->setToolTip(canStart ? QString() : noInputText);
    // The hint appears when nothing can be started and goes once something can; the comparison
    // leaves another message, such as that of a finished export, on the line.
    if (!canStart) {
        setState(noInputText);
    } else if (state_->text() == noInputText) {
        setState({});
    }
    clearButton_->setEnabled(held && !running);
    trigger_->setEnabled(!running);
    defaultsButton_->setEnabled(!held);
    defaultsButton_->setToolTip(held ? locked : defaultsHint);
    exportButton_->setEnabled(held);
    imageButton_->setEnabled(held);
}

// The rate is the current run's; the late and skipped counts are the session's sums over the runs
// of the recording, so a pause does not set them back to zero.
void ScopeWindow::updateCounters() {
    const QLocale locale;
    rate_->setText(QStringLiteral("Cadence : %1 Hz").arg(locale.toString(progress().rate, 'f', 1)));
    late_->setText(QStringLiteral("Tops en retard : %1").arg(session_.late()));
    skipped_->setText(QStringLiteral("Tops sautés : %1").arg(session_.skipped()));
    heldCount_->setText(QStringLiteral("Mesures gardées : %1")
                            .arg(static_cast<qulonglong>(held() ? held()->held() : 0)));
}

void ScopeWindow::setState(const QString& text) {
    // A new line replaces any refusal, so no field owns it any more; refused() sets the field
    // again after its own call.
    refusedField_ = nullptr;
    state_->announce(text);
}

QString ScopeWindow::fieldName(const DurationField* field) const {
    return field == period_ ? QStringLiteral("Période") : QStringLiteral("Durée affichée");
}

void ScopeWindow::refused(DurationField* field, const QString& why) {
    setState(QStringLiteral("%1 : %2").arg(fieldName(field), why));
    refusedField_ = field;
}

void ScopeWindow::mended(DurationField* field) {
    // The status bar's refusal of that field goes; any other line stays.
    if (field == refusedField_) setState({});
}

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

// With the UTC column ticked the recording's start is passed along, since the readings hold times
// counted from a start and not absolute ones. Without a recording nothing is written.
void ScopeWindow::exportCsv(const QString& path, bool wide) const {
    if (held())
        ExportCsv(*held(), path, utcColumn_->isChecked() ? std::optional(session_.startedAt()) : std::nullopt, wide);
}

void ScopeWindow::saveImage(const QString& path) const {
    const QByteArray name = QFile::encodeName(path);
    // QPixmap::save() returns false on failure instead of throwing, so the failure is turned into
    // an exception that names the file.
    if (!view_->grab().save(path, "PNG")) {
        throw EWriteFailure("Impossible d'enregistrer l'image dans " + name.toStdString());
    }
}

// Common path of both exports: asks for a file, completes its extension, remembers its folder,
// writes, and says so. False when the dialog is cancelled or the save throws a PanelFailure, whose
// message goes to report().
bool ScopeWindow::saveAs(const QString& dialogCaption, const QString& suggested, const QString& filter,
                         const QString& doneText, void (ScopeWindow::*save)(const QString&) const) {
    QString chosenFilter;
    QString path =
        chooseFile_(dialogCaption, lastFolder_.isEmpty() ? suggested : lastFolder_ + QLatin1Char('/') + suggested,
                    filter, &chosenFilter);
    // Noted before save is called, as save takes a path and nothing else.
    wideChosen_ = chosenFilter == wideCsvFilter;
    if (path.isEmpty()) return false;
    path = WithSuffix(path, chosenFilter.isEmpty() ? filter : chosenFilter);
    // The folder is kept even if the write then fails, so the next dialog starts in the one chosen
    // last.
    lastFolder_ = QFileInfo(path).absolutePath();
    saveSettings();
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
    // Only after a success: mayDiscard() relies on this to ask before readings are lost.
    if (exported) session_.exported();
    return exported;
}

void ScopeWindow::saveImageClicked() {
    saveAs(QStringLiteral("Enregistrer l'image"), QStringLiteral("enregistrement.png"),
           QStringLiteral("Images PNG (*.png)"), QStringLiteral("Image enregistrée dans %1"), &ScopeWindow::saveImage);
}

}  // namespace vantrel::scope
