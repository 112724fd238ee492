// The recorder's window on the simulated card, its time moved by the test.
#include <dirent.h>
#include <unistd.h>

#include <memory>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QComboBox>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QLegend>
#include <QLegendMarker>
#include <QPushButton>
#include <QSettings>
#include <QValueAxis>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

#include "acquisition/csv_writer.h"
#include "card/calibration.h"
#include "card/converter.h"
#include "card/failures.h"
#include "card/hardware_ports.h"
#include "card/simulated_card.h"
#include "manual_tick_clock.h"
#include "scope/announced_label.h"
#include "scope/chart_cursor.h"
#include "scope/chart_view.h"
#include "scope/discard_question.h"
#include "scope/duration_field.h"
#include "scope/input_choice.h"
#include "screen_reader/spoken_notice.h"
#include "scope/input_line.h"
#include "scope/measurement_table.h"
#include "scope/trigger_controls.h"
#include "scope/xy_view.h"
#include "card/registers.h"
#include "scope/scope_program.h"

namespace vantrel::scope {
namespace {

using namespace std::chrono_literals;

// The simulated card, refusing every access once it has served a number of
// conversions (a card pulled out, a privilege taken away).
class FailingCard final : public PortBackend {
public:
    // The argument is how many conversions are served before the refusal. With 5, five starts
    // bring the count from 5 to 0 and pass; the sixth brings it to -1 and throws. With 0 the very
    // first start throws.
    explicit FailingCard(int conversions) : conversionsLeft_(conversions) {}
    // The comma makes check() run first, so an access after the refusal throws before it can reach
    // the simulated card. The two reads below work the same way.
    void writeByte(Port port, std::uint8_t value) override { check(), card_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return check(), card_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override {
        check();
        // A word written to portStart counts as one conversion. The count is tested again right
        // after it drops, so the start that goes one too far throws here and is not passed to
        // card_. From then on check() throws first, and the count stays at -1.
        if (port == portStart) --conversionsLeft_;
        if (conversionsLeft_ < 0) throw EPrivilege();
        card_.writeWord(port, value);
    }
    std::uint16_t readWord(Port port) override { return check(), card_.readWord(port); }

private:
    // Zero is still allowed: after the last conversion granted, the count is 0 and its result must
    // remain readable. The refusal begins at -1, which only a further start brings about.
    void check() const {
        if (conversionsLeft_ < 0) throw EPrivilege();
    }
    SimulatedCard card_;
    int conversionsLeft_;
};

// The process's threads of that name; the toolkit's own threads come and
// go as they please.
int ThreadsNamed(const char* name) {
    // Counts the entries of /proc/self/task whose comm file holds exactly this name. Linux keeps
    // at most 15 characters of a thread's name, so a longer one would match nothing. It returns 0
    // when the directory cannot be opened.
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            // The directory lists "." and ".." beside the thread numbers.
            if (entry->d_name[0] == '.') continue;
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(entry->d_name));
            // A thread may end between the listing and the open; its comm file is then gone, the
            // open fails and the thread is not counted. The kernel ends the name with a line feed,
            // hence the trim before comparing.
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++count;
        }
        closedir(tasks);
    }
    return count;
}

}  // namespace

// Qt Test runs the private slots that return nothing and take no argument: initTestCase() once,
// then init() and cleanup() around each test and each row of its data. A slot ending in _data
// fills the rows for the test of the same name. The helpers are kept out of the run by their place
// under plain private, by a parameter or by a return value. The tests share one object, so what
// init() does not reset carries over from one test to the next.
class ScopeWindowTest : public QObject {
    Q_OBJECT

private:
    // Tests move this clock by hand while the program's worker sleeps on it. It and noPorts_ are
    // lent to program_ in open(), so both are declared before it: members are destroyed in reverse
    // order, and the program goes first.
    test::ManualTickClock clock_;
    HardwarePorts noPorts_;
    std::unique_ptr<ScopeProgram> program_;
    // Belongs to program_. After a program_.reset() inside a test it must not be used until open()
    // has set it again.
    ScopeWindow* window_ = nullptr;
    // The texts the window reported, in order. An empty list after an export is how tests see that
    // nothing went wrong.
    QStringList reports_;
    QTemporaryDir files_;
    // What the file dialog answers; an empty string stands for a dialog cancelled. init() does not
    // clear it, so a test that saves a file sets it first.
    QString chosenFile_;
    // The path the window proposed at the last dialog. It is noted even when the dialog is then
    // cancelled, so a test can look at the proposal without writing a file.
    QString suggestedFile_;
    QStringList offeredFilters_;
    // The place, in offeredFilters_, of the filter the dialog pretends was picked: 0 is the CSV
    // with one line per reading, 1 the wide one.
    int chosenFilterIndex_ = 0;
    // The default lets "effacer" and close() go through in tests that are not about the question.
    DiscardAnswer discardAnswer_ = DiscardAnswer::discard;
    int discardQuestions_ = 0;

    // sized: at the size the tests use; else at the one the window takes.
    void open(const CardChoice& card, PortBackend* hardware = nullptr, std::FILE* trace = stderr,
              bool sized = true) {
        // The new program is built before the assignment destroys the old one, so for a moment
        // both exist. A test that needs the old one gone first, as when reading back the settings
        // it saved, calls program_.reset() before opening again. Without a hardware argument the
        // program gets noPorts_, which serves when the card is simulated.
        program_ = std::make_unique<ScopeProgram>(card, hardware ? *hardware : noPorts_, clock_, trace);
        window_ = program_->window();
        // Reports, file dialogs and the question before discarding are all answered by these
        // functions, so a test runs without an operator and can check what the window would have
        // shown.
        window_->setReporter([this](const QString&, const QString& text) { reports_.append(text); });
        window_->setFileChooser([this](const QString&, const QString& suggested, const QString& filters,
                                       QString* chosenFilter) {
            suggestedFile_ = suggested;
            // Two semicolons separate the filters in Qt's file dialogs. value() gives an empty
            // string when the index is past the list, rather than failing.
            offeredFilters_ = filters.split(QStringLiteral(";;"));
            *chosenFilter = offeredFilters_.value(chosenFilterIndex_);
            return chosenFile_;
        });
        window_->setDiscardQuestion([this](const QString&) {
            ++discardQuestions_;
            return discardAnswer_;
        });
        // One fixed size makes pixel positions and the layout alike for the tests that use them.
        // The test of the kept size passes false, as this resize would hide the size the window
        // restored.
        if (sized) window_->resize(1000, 640);
        window_->show();
        // On a failure QVERIFY returns from this helper only: the test is marked as failed, but
        // its next lines still run. The same holds for the checks inside record().
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    void openSimulated() { open(CardChoice{true, CardFault::none, false}); }
    template <class T>
    T* child(const char* name) const {
        // The search is by object name and type together, so a wrong type finds nothing either.
        // qFatal ends the whole program, which spares the callers a null check.
        T* found = window_->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no %s", name);
        return found;
    }
    QString label(const char* name) const { return child<QLabel>(name)->text(); }
    // The pointer's readout as it reads, without its colours.
    QString readout() const {
        // The label holds rich text with non-breaking spaces. Both are undone here so that tests
        // compare with ordinary strings; a test about the wrapping itself must read
        // label("pointeur") instead.
        return QTextDocumentFragment::fromHtml(label("pointeur")).toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
    }
    // Boxes are checked and none is unchecked, so a second call adds to the first. The order given
    // does not matter: readings and lines come by rising channel, so choose({2, 0}) gives EA0
    // first, then EA2.
    void choose(std::initializer_list<int> channels) {
        for (int channel : channels) window_->inputChoice()->input(channel)->setChecked(true);
    }
    // Types a text into a field and leaves it with the Tab key.
    void type(QLineEdit* field, const QString& text) {
        // Selecting the old text first makes the keys replace it. Tab leaves the field, and
        // leaving is what makes the field judge its text: digits typed so far change nothing.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }
    // The organisation and application names must be those the window uses, or the tests would
    // clear and fill another file. Changes are written out at the latest when the object is
    // destroyed, so a caller that sets values lets it go before opening the window.
    std::unique_ptr<QSettings> keptSettings() const {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                                           QStringLiteral("vantrel-scope"));
    }
    // The click falls in the middle of the button and does nothing when the button is disabled.
    // "demarrer" both starts and pauses, so a test must know which of the two it is asking for.
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // Starts and lets the worker take `ticks` ticks, 10 ms apart.
    void record(int ticks) {
        // The count is read before the click, since the worker may go to sleep before the next
        // line runs. The first tick is taken at once, without a step, so n ticks need n - 1 steps:
        // record(5) from zero reads at 0, 10, 20, 30 and 40 ms. The steps suit the default period
        // of 10 ms, and the window must not be recording already. The final refresh() brings the
        // readings and the labels up to date.
        const int sleeps = clock_.sleeps();
        click("demarrer");
        QVERIFY(clock_.waitForSleeps(sleeps + 1));
        for (int i = 1; i < ticks; ++i) QVERIFY(clock_.step(10ms));
        window_->refresh();
    }
    // The points of each non-empty line of an input, oldest run first.
    QList<QList<QPointF>> lines(std::size_t input) const {
        // An input has one series for each run, and some may be empty; those are left out, so a
        // recording paused once gives two lists.
        QList<QList<QPointF>> drawn;
        for (QLineSeries* series : window_->line(input).lines())
            if (series->count() > 0) drawn.append(series->points());
        return drawn;
    }
    // Puts the pointer over a time of the chart, again while the chart's
    // layout settles; the time the readout says.
    double pointAt(double seconds) {
        ChartView* view = window_->chartView();
        // -1 is not a time a test asks for, so the loop runs at least once. It gives up after 100
        // tries of 10 ms, about a second, and returns the last time read, right or not: the caller
        // has to compare it with the time wanted.
        double read = -1;
        for (int attempt = 0; attempt < 100 && std::abs(read - seconds) > 0.02; ++attempt) {
            // The position is worked out again at each try, because the plot area moves as the
            // layout settles. A time goes from chart values to chart coordinates, then to the
            // scene, then to the pixels of the view, where it is rounded.
            const QPointF at = view->chart()->mapToPosition(QPointF(seconds, 0));
            QTest::mouseMove(view->viewport(), view->mapFromScene(view->chart()->mapToScene(at)));
            QTest::qWait(10);
            read = readoutSeconds();
        }
        return read;
    }
    double readoutSeconds() const {
        // -1 tells that the readout shows no time, as when the pointer is off the chart. Otherwise
        // "t = 0.010 s" is cut at its spaces into "t", "=", "0.010" and "s", and the part numbered
        // 2 is the number.
        if (!readout().startsWith(QStringLiteral("t = "))) return -1;
        return readout().section(QLatin1Char(' '), 2, 2).toDouble();
    }
    QValueAxis* timeAxis() const {
        // The cast is not checked: it relies on the chart having a horizontal axis, and on that
        // axis being a QValueAxis.
        return static_cast<QValueAxis*>(window_->chartView()->chart()->axes(Qt::Horizontal).front());
    }
    // Copies the readings in the order taken, all inputs mixed. The window holds no recording
    // before the first start and after "effacer"; the result is then empty, not an error.
    std::vector<Sample> held() const {
        std::vector<Sample> samples;
        if (window_->held()) window_->held()->forEachSample([&](const Sample& s) { samples.push_back(s); });
        return samples;
    }

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the tests, so the clear() in init() cannot reach
    // settings outside the directory set for the run.
    void initTestCase() {
        // Never the user's own settings.
        QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
    }
    // Runs before each data row too. The settings are emptied here because a window reads them as
    // it opens; what one test left would otherwise choose inputs or durations in the next.
    void init() {
        keptSettings()->clear();
        chosenFilterIndex_ = 0;
        reports_.clear();
        discardAnswer_ = DiscardAnswer::discard;
        discardQuestions_ = 0;
        // Tests that wait for a card failure or a key press let the clock run by itself; the
        // others count on time standing still between steps.
        clock_.setFreeRunning(false);
        QVERIFY(files_.isValid());
    }
    // Runs after a failed test as well, which is why the locale is put back here and not at the
    // end of the test that changes it. The program goes now, before the next init() clears the
    // settings it may write.
    void cleanup() {
        QLocale::setDefault(QLocale::system());
        program_.reset();
        window_ = nullptr;
    }

    void startNeedsAnInput() {
        openSimulated();
        auto* start = child<QPushButton>("demarrer");
        const QString why = QStringLiteral("Choisir au moins une entrée (EA0 à EA7) pour démarrer.");
        QVERIFY(!start->isEnabled());
        QCOMPARE(start->toolTip(), why);
        QCOMPARE(label("etat"), why);
        // Clicked near its left edge: a check box may be wider than its text, and a click in the
        // middle could then fall where it does not react.
        QTest::mouseClick(window_->inputChoice()->input(6), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(start->isEnabled());
        QVERIFY(start->toolTip().isEmpty());
        QVERIFY(label("etat").isEmpty());
    }

    // The card's calibration in the user's configuration: the chart, the
    // readout and the samples read through it, the counts raw, and the
    // status bar says it.
    void readsThroughTheCardsCalibration() {
        // Opened twice: first with no calibration stored, then with one, which a window looks for
        // as it opens.
        openSimulated();
        QCOMPARE(label("etalonnage"), QStringLiteral("Volts : sans étalonnage"));
        Calibration calibration;
        calibration.card = SimulatedCardIdentity(0);  // a private card's
        calibration.date = "2026-01-05";
        calibration.due = "2999-01-05";
        // The first index is the input, the second the range, here EA2 on ±10 V. The pair is a
        // gain and an offset in counts, applied to the raw count before it is turned into volts.
        calibration.inputs[2][0] = CodeLine{1.001, -2.0};
        const std::string path = SimulatedCalibrationPath();
        StoreCalibration(path, calibration);
        // The guard removes the file however the test ends, an early return from a failed check
        // included. Left in place, it would calibrate the readings of the tests after this one.
        const auto removed = qScopeGuard([&] { ::unlink(path.c_str()); });
        openSimulated();
        QCOMPARE(label("etalonnage"), QStringLiteral("Volts : étalonnage du 2026-01-05, échéance 2999-01-05"));
        choose({2});
        record(3);
        // 3072 × 1.001 - 2 = 3073.072 counts; times 10 / 2048, less 10, this is 5.00523 V, where
        // the raw count alone gives 5 V.
        const double volts = (3072 * 1.001 - 2.0) * (10.0 / 2048.0) - 10.0;
        for (const Sample& sample : held()) {
            QCOMPARE(sample.n, std::uint16_t{3072});
            QCOMPARE(sample.volts, volts);
        }
        for (const QPointF& point : window_->line(0).lines().front()->points()) QCOMPARE(point.y(), volts);
        QVERIFY2(window_->readoutAt(0.011).endsWith(QStringLiteral("EA2 : 5.00523 V")), qPrintable(window_->readoutAt(0.011)));
    }

    void recordsEa2AndEa0() {
        openSimulated();
        // 0xA00 is 2560 counts, and 2560 × 10 / 2048 - 10 = 2.5 V.
        SendOutput(1, 0xA00);  // SA1, seen on EA0: 2.5 V
        choose({2, 0});
        record(5);
        QCOMPARE(child<QPushButton>("demarrer")->text(), QStringLiteral("Pause"));
        const std::vector<Sample> samples = held();
        QCOMPARE(samples.size(), std::size_t{10});
        // Five ticks of two inputs make ten readings: i / 2 is the tick and i % 2 the input, EA0
        // before EA2 although they were chosen the other way round.
        for (std::size_t i = 0; i < samples.size(); ++i) {
            QCOMPARE(samples[i].time, std::chrono::milliseconds{10 * static_cast<int>(i / 2)});
            QCOMPARE(samples[i].input.channel, i % 2 == 0 ? 0 : 2);
            QCOMPARE(samples[i].volts, i % 2 == 0 ? 2.5 : 5.0);
        }
        // The time shown is the one asked for, 21 ms, while the values are those of the nearest
        // tick, at 20 ms.
        QCOMPARE(window_->readoutAt(0.021), QStringLiteral("t = 0.021 s    EA0 : 2.5 V    EA2 : 5 V"));
        QCOMPARE(window_->line(0).lines().front()->name(), QStringLiteral("EA0 (+/- 10V)"));
        QCOMPARE(window_->line(1).lines().front()->name(), QStringLiteral("EA2 (+/- 10V)"));
        // line() takes the place among the recorded inputs, not the channel: 1 is EA2 here.
        const QList<QPointF> line = window_->line(1).lines().front()->points();
        QCOMPARE(line.size(), 5);
        for (const QPointF& point : line) QCOMPARE(point.y(), 5.0);
        QCOMPARE(label("gardees"), QStringLiteral("Mesures gardées : 10"));
        QCOMPARE(label("cadence"), QStringLiteral("Cadence : 100.0 Hz"));
        QCOMPARE(label("retards"), QStringLiteral("Tops en retard : 0"));
        QCOMPARE(label("sautes"), QStringLiteral("Tops sautés : 0"));
        QCOMPARE(label("saturation"), QString());
    }

    void thePointerReadsTheValues() {
        openSimulated();
        choose({2});
        record(6);  // 0 to 50 ms: a pixel or two of the chart either side of 10 ms
        // The time of the pixel under the pointer, and the value there.
        QVERIFY2(std::abs(pointAt(0.01) - 0.01) < 0.02, qPrintable(readout()));
        QVERIFY2(readout().endsWith(QStringLiteral(" s    ■ EA2 : 5 V")), qPrintable(readout()));
        // A line follows the pointer over the chart, and goes with it.
        ChartCursor* cursor = window_->chartCursor();
        QVERIFY(cursor->pointerLineShown());
        QVERIFY(cursor->pointer().has_value() && std::abs(*cursor->pointer() - 0.01) < 0.02);
        // The corner of the view is outside the plot area, so the pointer has left the curves
        // without leaving the widget.
        QTest::mouseMove(window_->chartView()->viewport(), QPoint(1, 1));
        QTRY_VERIFY(!cursor->pointerLineShown());
        QVERIFY(!cursor->pointer().has_value());
    }

    // A screen reader hears each move of the chart's cursor (the line under
    // it), and each range chosen under its focus, which is the range's
    // description too; a range set by the program is not said.
    void theReaderHearsTheCursorAndTheRanges() {
        openSimulated();
        QComboBox* range = window_->inputChoice()->range(2);
        QCOMPARE(range->accessibleDescription(), QStringLiteral("±10 V"));
        // Set by the program and without the focus: the notice must stay empty. The arrow key then
        // goes from index 2 (±2.5 V) to index 1 (±5 V), and this change is said.
        range->setCurrentIndex(2);
        QVERIFY(window_->inputChoice()->notice()->said().isEmpty());
        range->setFocus();
        QTRY_VERIFY(range->hasFocus());
        QTest::keyClick(range, Qt::Key_Up);
        QCOMPARE(window_->inputChoice()->notice()->said(), QStringList{QStringLiteral("±5 V")});
        QCOMPARE(range->accessibleDescription(), QStringLiteral("±5 V"));

        choose({2});
        record(3);
        click("demarrer");  // pause
        window_->chartView()->setFocus();
        QTRY_VERIFY(window_->chartView()->hasFocus());
        // Three keys, three cursor positions, three lines said. Right must give another time than
        // Home, and the line for End must also be the chart's description, so that both ways of
        // reading the chart agree.
        for (Qt::Key key : {Qt::Key_Home, Qt::Key_Right, Qt::Key_End})
            QTest::keyClick(window_->chartView(), key);
        const QStringList said = window_->cursorNotice()->said();
        QCOMPARE(said.size(), 3);
        QCOMPARE(said.last(), window_->chartView()->accessibleDescription());
        for (const QString& line : said)
            QVERIFY2(line.startsWith(QStringLiteral("t = ")) && line.contains(QStringLiteral("EA2 : ")), qPrintable(line));
        QVERIFY2(said[0] != said[1], qPrintable(said.join(QStringLiteral(" | "))));
    }

    // Eight inputs wrap the readout between entries, never inside one, in
    // room kept for them: the chart keeps its height.
    void eightInputsReadWithoutMovingTheChart() {
        openSimulated();
        choose({0, 1, 2, 3, 4, 5, 6, 7});
        record(6);
        // Taken while the readout is still empty, to compare with the height once eight entries
        // have filled it.
        const int height = window_->chartView()->height();
        QVERIFY2(std::abs(pointAt(0.01) - 0.01) < 0.02,
                 qPrintable(QStringLiteral("%1 in a window %2 high").arg(readout()).arg(window_->height())));
        QVERIFY2(readout().contains(QStringLiteral("■ EA7 : ")), qPrintable(readout()));
        // The raw label is read here because readout() turns non-breaking spaces into ordinary
        // ones. An ordinary space around a colon or before a unit would let the line wrap inside
        // an entry.
        QVERIFY2(!label("pointeur").contains(QStringLiteral(" : ")), qPrintable(label("pointeur")));
        QVERIFY2(!label("pointeur").contains(QStringLiteral(" V")), qPrintable(label("pointeur")));
        // A change of layout is applied when events are handled; without this the old height could
        // be read and the check would prove nothing.
        QApplication::processEvents();
        QCOMPARE(window_->chartView()->height(), height);
    }

    // What the user set comes back in the next window, from the usual
    // freedesktop place; "Réglages par défaut" forgets it.
    void settingsAreKeptBetweenRuns() {
        openSimulated();
        choose({2, 7});
        window_->inputChoice()->range(7)->setCurrentIndex(3);
        type(child<DurationField>("periode"), QStringLiteral("1 s"));
        type(child<DurationField>("duree"), QStringLiteral("2 min"));
        child<QCheckBox>("colonneUtc")->setChecked(true);
        // The first program has to be gone before the file is looked for and a second window reads
        // it.
        program_.reset();
        const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/vantrel/vantrel-scope.conf");
        QVERIFY2(QFile::exists(file), qPrintable(file));

        openSimulated();
        QCOMPARE(window_->inputChoice()->chosen().size(), std::size_t{2});
        QCOMPARE(window_->inputChoice()->chosen()[0].channel, 2);
        QCOMPARE(window_->inputChoice()->chosen()[1].channel, 7);
        QCOMPARE(window_->inputChoice()->chosen()[1].range, 3);
        QCOMPARE(child<DurationField>("periode")->text(), QStringLiteral("1 s"));
        QCOMPARE(child<DurationField>("duree")->text(), QStringLiteral("2 min"));
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 120.0);
        QVERIFY(child<QCheckBox>("colonneUtc")->isChecked());

        // The defaults must show at once in the fields and on the axis, and must also be what the
        // next window finds, hence the second closing and opening below.
        click("reglagesParDefaut");
        QVERIFY(window_->inputChoice()->chosen().empty());
        QCOMPARE(window_->inputChoice()->range(7)->currentIndex(), 0);
        QCOMPARE(child<DurationField>("periode")->text(), QStringLiteral("10 ms"));
        QCOMPARE(child<DurationField>("duree")->text(), QStringLiteral("10 s"));
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 10.0);
        QVERIFY(!child<QCheckBox>("colonneUtc")->isChecked());
        program_.reset();
        openSimulated();
        QVERIFY(window_->inputChoice()->chosen().empty());
        QCOMPARE(child<DurationField>("periode")->text(), QStringLiteral("10 ms"));
    }

    // A file edited by hand: what cannot be read is the default, quietly.
    void unreadableSettingsAreTheDefaults() {
        {
            const auto kept = keptSettings();
            // Each part is judged alone. EA9 does not exist, so EA1 alone is chosen. The ranges go
            // by channel: "x" for EA0 and 7 for EA1 fall back to 0, while the 2 for EA2 is kept.
            // "1 h" has a unit the field does not know, and 30 min is past the span's limit of 10
            // min, so both durations take their defaults.
            kept->setValue(QStringLiteral("entrees"), QStringLiteral("EA9,EA1"));
            kept->setValue(QStringLiteral("calibres"), QStringLiteral("x,7,2"));
            kept->setValue(QStringLiteral("periode"), QStringLiteral("1 h"));
            kept->setValue(QStringLiteral("duree"), QStringLiteral("30 min"));
        }
        openSimulated();
        QCOMPARE(window_->inputChoice()->chosen().size(), std::size_t{1});
        QCOMPARE(window_->inputChoice()->chosen()[0].channel, 1);
        QCOMPARE(window_->inputChoice()->chosen()[0].range, 0);
        QCOMPARE(window_->inputChoice()->range(2)->currentIndex(), 2);
        QCOMPARE(child<DurationField>("periode")->text(), QStringLiteral("10 ms"));
        QCOMPARE(child<DurationField>("duree")->text(), QStringLiteral("10 s"));
        QCOMPARE(label("etat"), QString());
    }

    void theImageIsOfferedOnceThereIsOne() {
        openSimulated();
        auto* image = child<QPushButton>("enregistrerImage");
        QVERIFY(!image->isEnabled());
        choose({3});
        record(2);
        QVERIFY(image->isEnabled());
        // The pause comes first; the clear then goes through because discardAnswer_ is discard by
        // default. With no recording left there is no image to offer.
        click("demarrer");
        click("effacer");
        QVERIFY(!image->isEnabled());
    }

    // Each state change pressed from the keyboard: said with the focused
    // button (its description until the focus leaves it) and announced
    // once the focus has settled, without waiting for any fixed time.
    void aStateChangeIsSaidWithTheFocus_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("said");
        QTest::newRow("started") << int(CardFault::none) << 1 << QStringLiteral("Enregistrement en cours");
        QTest::newRow("paused") << int(CardFault::none) << 2 << QStringLiteral("En pause");
        // The texts are only beginnings: after a card failure the status goes on with details.
        QTest::newRow("card failure") << int(CardFault::noCard) << 1
                                      << QStringLiteral("Enregistrement arrêté : Aucune carte ne répond");
    }
    void aStateChangeIsSaidWithTheFocus() {
        QFETCH(int, fault);
        QFETCH(int, presses);
        QFETCH(QString, said);
        open(CardChoice{true, static_cast<CardFault>(fault), false});
        choose({3});
        // The test makes no steps, and the failing row needs the worker to reach the card without
        // them.
        clock_.setFreeRunning(true);
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_));
        auto* button = child<QPushButton>("demarrer");
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        // Held by reference so that the wait below sees announcements added later. The size noted
        // next keeps an announcement made before the key presses from being taken for theirs.
        const QStringList& announced = child<AnnouncedLabel>("etat")->said();
        const qsizetype before = announced.size();
        for (int i = 0; i < presses; ++i) QTest::keyClick(button, Qt::Key_Space);
        // The failure arises in the worker, so its effect on the window has to be waited for.
        if (fault != int(CardFault::none)) QTRY_VERIFY(!window_->recording());
        QVERIFY2(label("etat").startsWith(said), qPrintable(label("etat")));
        QVERIFY2(button->accessibleDescription().startsWith(said), qPrintable(button->accessibleDescription()));
        QTRY_VERIFY2(announced.size() > before && announced.back().startsWith(said),
                     qPrintable(announced.join(QStringLiteral(" | "))));
        // Said once: the focus elsewhere, the button says only itself again.
        child<DurationField>("duree")->setFocus();
        QTRY_VERIFY(!button->hasFocus());
        QCOMPARE(button->accessibleDescription(), QString());
    }

    void pauseAndResume() {
        openSimulated();
        choose({3});
        record(3);
        click("demarrer");  // pause
        QCOMPARE(child<QPushButton>("demarrer")->text(), QStringLiteral("Démarrer"));
        QCOMPARE(label("etat"), QStringLiteral("En pause"));
        QVERIFY(!window_->recording());
        // A worker that still ran would be woken by the second that passes and go to sleep again.
        // The same count of sleeps, with the same three readings, shows that a pause really stops
        // it.
        const int sleeps = clock_.sleeps();
        clock_.advance(1s);
        window_->refresh();
        QCOMPARE(held().size(), std::size_t{3});
        QCOMPARE(clock_.sleeps(), sleeps);
        QVERIFY(!window_->inputChoice()->isEnabled());  // one plan per recording

        record(2);  // goes on
        const std::vector<Sample> samples = held();
        QCOMPARE(samples.size(), std::size_t{5});
        QCOMPARE(samples[2].time, 20ms);
        QCOMPARE(samples[3].time, 1020ms);  // the time went on during the pause
        QCOMPARE(samples[4].time, 1030ms);

        // Nothing drawn over the pause: two lines, one each side of it.
        const QList<QList<QPointF>> drawn = lines(0);
        QCOMPARE(drawn.size(), 2);
        QCOMPARE(drawn[0].size(), 3);
        // The first line ends at the last reading before the pause, 20 ms, and the second begins
        // at 20 ms + 1 s = 1.02 s. A readout at 0.5 s lies farther than half a period from both,
        // so it gives no reading.
        QCOMPARE(drawn[0].back().x(), 0.02);
        QCOMPARE(drawn[1].size(), 2);
        QCOMPARE(drawn[1].front().x(), 1.02);
        QCOMPARE(window_->readoutAt(0.5), QStringLiteral("t = 0.500 s    EA3 : aucune mesure"));
        QCOMPARE(window_->readoutAt(1.021), QStringLiteral("t = 1.021 s    EA3 : 0 V"));
        // One legend entry for the input, whatever the number of lines.
        const auto shown = [this] {
            int visible = 0;
            // Hidden markers stay in the legend's list, so the visible ones are counted rather
            // than the list's size.
            for (QLegendMarker* marker : window_->chartView()->chart()->legend()->markers())
                visible += marker->isVisible();
            return visible;
        };
        QTRY_COMPARE(shown(), 1);
    }

    void typingASpanOnlyChangesTheView() {
        openSimulated();
        choose({5});
        record(300);  // 3 s, under the 10 s shown
        click("demarrer");
        QCOMPARE(held().size(), std::size_t{300});
        auto* span = child<DurationField>("duree");
        span->setFocus();
        span->selectAll();
        // Were the span applied key by key, this 2 would already show a view of 2 s on the way to
        // 20.
        QTest::keyClick(span, Qt::Key_2);
        // Not applied at each digit.
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 10.0);
        QTest::keyClick(span, Qt::Key_0);
        QTest::keyClick(span, Qt::Key_Tab);
        // A number alone is in seconds, the field's unit.
        QCOMPARE(span->text(), QStringLiteral("20 s"));
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 20.0);
        QCOMPARE(held().size(), std::size_t{300});
        // A span shorter than what is held trims nothing either.
        type(span, QStringLiteral("1 s"));
        // The view shrinks to 1 s of the 3 s held; the count and the first reading at 0 ms show
        // that no reading was dropped with it.
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 1.0);
        QCOMPARE(held().size(), std::size_t{300});
        QCOMPARE(held().front().time, 0ms);
        QCOMPARE(label("gardees"), QStringLiteral("Mesures gardées : 300"));
    }

    // A refused text's line in the status bar goes once the field takes a
    // text again, be it the value in force; another field's refusal stays.
    void aRefusalGoesOnceMended_data() {
        QTest::addColumn<QString>("refusedIn");
        QTest::addColumn<QString>("typedIn");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stays");
        QTest::newRow("a new period") << "periode" << "periode" << "20 ms" << false;
        QTest::newRow("the period in force") << "periode" << "periode" << "10 ms" << false;
        QTest::newRow("a new span") << "duree" << "duree" << "30 s" << false;
        QTest::newRow("the other field") << "periode" << "duree" << "30 s" << true;
    }
    void aRefusalGoesOnceMended() {
        QFETCH(QString, refusedIn);
        QFETCH(QString, typedIn);
        QFETCH(QString, typed);
        QFETCH(bool, stays);
        openSimulated();
        choose({1});
        type(child<DurationField>(refusedIn.toLatin1().constData()), QStringLiteral("beaucoup"));
        // Kept whole, because in the row where another field is mended this very text must still
        // be there.
        const QString refusal = label("etat");
        QVERIFY2(refusal.contains(QStringLiteral("« beaucoup »")), qPrintable(refusal));
        type(child<DurationField>(typedIn.toLatin1().constData()), typed);
        QCOMPARE(label("etat"), stays ? refusal : QString());
        // And stays gone through the next valid entries.
        type(child<DurationField>(typedIn.toLatin1().constData()), QStringLiteral("40"));
        QCOMPARE(label("etat"), stays ? refusal : QString());
    }

    // "Démarrer" with a refused period starts nothing and says why, with
    // the field to mend in the focus; mended, it starts.
    void startWithARefusedPeriodSaysWhy_data() {
        QTest::addColumn<bool>("leftWithTab");  // the refusal already shown
        QTest::newRow("typed, then Démarrer") << false;
        QTest::newRow("refused, then Démarrer") << true;
    }
    void startWithARefusedPeriodSaysWhy() {
        QFETCH(bool, leftWithTab);
        openSimulated();
        QVERIFY(QTest::qWaitForWindowActive(window_));
        choose({1});
        auto* period = child<DurationField>("periode");
        // 2 min is 120 s, past the period's limit of 10 s. In one row Tab has already had the text
        // refused. In the other the field still has the focus, so the click on "demarrer" has to
        // bring about the check itself.
        if (leftWithTab) {
            type(period, QStringLiteral("2 min"));
        } else {
            period->setFocus();
            period->selectAll();
            QTest::keyClicks(period, QStringLiteral("2 min"));
        }
        click("demarrer");
        QVERIFY(!window_->held());
        QCOMPARE(label("etat"), QStringLiteral("Pas de démarrage, Période : « 2 min » hors de 1 ms à 10 s"));
        // The focus goes back to the field to mend, not to the button just clicked.
        QCOMPARE(QApplication::focusWidget(), period);
        type(period, QStringLiteral("20 ms"));
        QCOMPARE(label("etat"), QString());
        click("demarrer");
        QVERIFY(window_->held());
        QCOMPARE(window_->held()->interval(), std::chrono::nanoseconds{20ms});
        click("demarrer");
    }

    // Each example of the manual is taken by its field.
    void theManualsExamplesAreTaken() {
        QFile manual(QStringLiteral(VANTREL_DOCS "/recorder.md"));
        QVERIFY2(manual.open(QIODevice::ReadOnly), qPrintable(manual.fileName()));
        // simplified() turns line breaks and runs of spaces into one space, so the phrases
        // searched for are found wherever the manual's lines break.
        const QString text = QString::fromUtf8(manual.readAll()).simplified();
        int examples = 0;
        // The exact words of the manual are the anchors: the examples are the quoted texts from
        // there up to the next semicolon. Rewording those sentences calls for the same change
        // here, and the check on from says which phrase is gone.
        for (const auto& [field, words] : {std::pair{"periode", QStringLiteral("the period takes ")},
                                           std::pair{"duree", QStringLiteral("; the span ")}}) {
            const int from = text.indexOf(words);
            QVERIFY2(from >= 0, qPrintable(words));
            const QString list = text.mid(from + words.size()).section(QLatin1Char(';'), 0, 0);
            QRegularExpressionMatchIterator quoted = QRegularExpression(QStringLiteral("\"([^\"]+)\"")).globalMatch(list);
            openSimulated();
            auto* edit = child<DurationField>(field);
            while (quoted.hasNext()) {
                const QString example = quoted.next().captured(1);
                type(edit, example);
                QVERIFY2(edit->refused().isEmpty(), qPrintable(example + QStringLiteral(" : ") + edit->refused()));
                ++examples;
            }
            program_.reset();
        }
        // With no quoted text found, the loops would pass without trying anything.
        QVERIFY(examples > 0);
    }

    // The window's size and the folder of the last file saved are kept
    // from one run to the next, through "Réglages par défaut" too.
    void theSizeAndTheFolderAreKept() {
        // Opened without the usual resize, here and twice below, since that would replace the size
        // under test. The third opening checks that "reglagesParDefaut" changed neither the size
        // nor the folder.
        open(CardChoice{true, CardFault::none, false}, nullptr, stderr, false);
        window_->resize(900, 700);
        QCOMPARE(window_->size(), QSize(900, 700));
        choose({2});
        record(2);
        QVERIFY(QDir(files_.path()).mkpath(QStringLiteral("gardé")));
        chosenFile_ = files_.filePath(QStringLiteral("gardé/mesures.csv"));
        click("exporterCsv");
        QVERIFY(window_->close());
        program_.reset();
        open(CardChoice{true, CardFault::none, false}, nullptr, stderr, false);
        QCOMPARE(window_->size(), QSize(900, 700));
        click("reglagesParDefaut");
        QCOMPARE(window_->size(), QSize(900, 700));
        program_.reset();
        open(CardChoice{true, CardFault::none, false}, nullptr, stderr, false);
        QCOMPARE(window_->size(), QSize(900, 700));
        choose({2});
        record(2);
        // Cancelling is enough: the window proposes its path before the answer, and that path
        // shows the folder kept from the earlier export.
        chosenFile_.clear();
        click("enregistrerImage");
        QCOMPARE(suggestedFile_, files_.filePath(QStringLiteral("gardé/enregistrement.png")));
    }

    // At the window's least width every line of the status bar reads whole,
    // at its longest: eight inputs held for ten minutes at 1 ms, counters
    // in the millions.
    void theStatusBarFitsAtTheLeastWidth() {
        openSimulated();
        choose({0, 1, 2, 3, 4, 5, 6, 7});
        record(3);
        // A window cannot go below its minimum size, so asking for one pixel gives the least
        // width.
        window_->resize(1, 1);
        QTest::qWait(50);
        const QStringList longest{QStringLiteral("Enregistrement en cours"), QStringLiteral("Cadence : 1000.0 Hz"),
                                  QStringLiteral("Tops en retard : 4800016"), QStringLiteral("Tops sautés : 4800016"),
                                  QStringLiteral("Mesures gardées : 4800016"),
                                  QStringLiteral("Saturation : EA0, EA1, EA2, EA3, EA4, EA5, EA6, EA7")};
        // In the same order as the texts above; the two lists go by the same index.
        const char* names[] = {"etat", "cadence", "retards", "sautes", "gardees", "saturation"};
        for (int i = 0; i < 6; ++i) {
            auto* shown = child<QLabel>(names[i]);
            shown->setText(longest[i]);
        }
        QTest::qWait(50);
        for (int i = 0; i < 6; ++i) {
            auto* shown = child<QLabel>(names[i]);
            const int needed = shown->fontMetrics().horizontalAdvance(shown->text());
            // A label narrower than its text shows it cut, without any error, so the widths are
            // compared.
            QVERIFY2(shown->contentsRect().width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3 at a window %4 wide")
                                    .arg(shown->text())
                                    .arg(shown->contentsRect().width())
                                    .arg(needed)
                                    .arg(window_->width())));
        }
    }

    // Not run as a test although it stands among the slots, because it returns a value.
    QValueAxis* voltsAxis() const {
        return static_cast<QValueAxis*>(window_->chartView()->chart()->axes(Qt::Vertical).front());
    }
    // Not run as a test, because it takes arguments.
    void chooseIn(const char* box, int index) { child<QComboBox>(box)->setCurrentIndex(index); }

    // The volts axis: the widest range of the inputs held, one input's
    // range, or the readings in view; each zoomed around its middle.
    void theVerticalScaleFollowsTheChoice_data() {
        QTest::addColumn<int>("scale");  // 0 widest, 1 automatic, 2 + n: the range of the n-th input held
        QTest::addColumn<int>("zoom");   // × 1, × 2, × 5, × 10
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // EA2 and EA7 are the inputs held, in this order, so scale 2 is EA2 and scale 3 is EA7.
        // The zoom divides the range: EA7's ±1 V at × 10 becomes ±0.1 V.
        QTest::newRow("widest") << 0 << 0 << -5.0 << 5.0;
        QTest::newRow("EA7 on ±1 V shown as ±1 V") << 3 << 0 << -1.0 << 1.0;
        QTest::newRow("EA2 on ±5 V") << 2 << 0 << -5.0 << 5.0;
        QTest::newRow("widest, × 2") << 0 << 1 << -2.5 << 2.5;
        QTest::newRow("EA7, × 10") << 3 << 3 << -0.1 << 0.1;
        // EA2 at 5 V (clipped on ±5 V) and EA7 about 1 V: 1 - 0.2 to 5 + 0.2.
        QTest::newRow("automatic") << 1 << 0 << 0.8 << 5.2;
    }
    void theVerticalScaleFollowsTheChoice() {
        QFETCH(int, scale);
        QFETCH(int, zoom);
        QFETCH(double, low);
        QFETCH(double, high);
        openSimulated();
        // Before any recording, the choices that need no input.
        QCOMPARE(child<QComboBox>("echelle")->count(), 2);
        choose({2, 7});
        // The ranges are set before the recording: the choice of inputs is disabled as long as
        // readings are held.
        window_->inputChoice()->range(2)->setCurrentIndex(1);  // ±5 V
        window_->inputChoice()->range(7)->setCurrentIndex(4);  // ±1 V
        record(5);
        click("demarrer");
        // The widest range and the automatic scale, then one entry for each of the two inputs
        // held.
        QCOMPARE(child<QComboBox>("echelle")->count(), 4);
        chooseIn("echelle", scale);
        chooseIn("zoomVertical", zoom);
        // The automatic scale comes from the readings themselves, and EA7's vary a little; the
        // other limits are exact but for rounding.
        const double tolerance = scale == 1 ? 0.05 : 1e-9;  // EA7's noise
        QVERIFY2(std::abs(voltsAxis()->min() - low) < tolerance && std::abs(voltsAxis()->max() - high) < tolerance,
                 qPrintable(QStringLiteral("%1 .. %2").arg(voltsAxis()->min()).arg(voltsAxis()->max())));
    }

    // Paused, + and − on the chart zoom in the time held, Page Up and Page
    // Down move in it, never past the readings; a new start follows the
    // newest readings again. While recording they only say why not.
    void zoomAndMoveInTheTimeHeldWhilePaused() {
        openSimulated();
        choose({3});
        record(300);  // 0 to 2.99 s
        ChartView* chart = window_->chartView();
        chart->setFocus();
        QTest::keyClick(chart, Qt::Key_Plus);
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 10.0);
        QCOMPARE(label("etat"), QStringLiteral("Zoom et déplacement dans le temps : en pause seulement"));
        click("demarrer");  // pause
        chart->setFocus();
        // Each press halves the span: 10 s, 5 s, then 2.5 s. The view must then end no later than
        // the last reading, at 2.99 s.
        QTest::keyClick(chart, Qt::Key_Plus);
        QTest::keyClick(chart, Qt::Key_Plus);
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 2.5);
        QVERIFY2(timeAxis()->max() <= 2.99 + 1e-9, qPrintable(QString::number(timeAxis()->max())));
        // From at most 2.99 s back, two pages are more than there is to the left, so the view
        // stops at 0 and shows 0 to 2.5 s.
        QTest::keyClick(chart, Qt::Key_PageUp);
        QTest::keyClick(chart, Qt::Key_PageUp);
        QCOMPARE(timeAxis()->min(), 0.0);
        // Every reading in the view is drawn; of the later ones, only the
        // one that takes the line to the edge.
        const QList<QPointF> drawn = lines(0).front();
        // 250 readings cover 0 to 2.49 s. The line may run one period past the edge at 2.5 s, to
        // 2.51 s; the extra millisecond is for rounding.
        QVERIFY(drawn.size() >= 250);
        QVERIFY2(drawn.back().x() <= 2.5 + 0.011, qPrintable(QString::number(drawn.back().x())));
        QTest::keyClick(chart, Qt::Key_PageDown);
        // One page on from 2.5 s would pass the readings, so the view stops with the newest at its
        // right edge.
        QCOMPARE(timeAxis()->max(), 2.99);
        QTest::keyClick(chart, Qt::Key_Minus);
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 5.0);
        click("demarrer");  // on again: the usual span
        QCOMPARE(timeAxis()->max() - timeAxis()->min(), 10.0);
        click("demarrer");
    }

    // Two cursors by keyboard and by mouse; between them Δt, 1/Δt and ΔV
    // of each input; the measurements over the view or between them.
    void twoCursorsAndTheMeasurements() {
        openSimulated();
        choose({2, 3});
        record(30);  // 0 to 0.29 s
        click("demarrer");
        ChartView* chart = window_->chartView();
        QVERIFY2(label("ecarts").startsWith(QStringLiteral("Écarts : placer")), qPrintable(label("ecarts")));
        chart->setFocus();
        // Home puts the first cursor on the oldest reading, at 0. The key 2 then makes the second
        // cursor the one that moves.
        QTest::keyClick(chart, Qt::Key_Home);
        QTest::keyClick(chart, Qt::Key_2);
        QCOMPARE(chart->accessibleDescription(), QStringLiteral("Curseur 2"));
        QTest::keyClick(chart, Qt::Key_Home);
        QTest::keyClick(chart, Qt::Key_Right);
        QTest::keyClick(chart, Qt::Key_Right);
        // at() counts from zero, so 1 is the second cursor. Two presses of Right brought it from 0
        // to 0.2 s: Δt is 200 ms and its inverse 5 Hz.
        QCOMPARE(*window_->chartCursor()->at(1), 0.2);
        QCOMPARE(chart->accessibleDescription(), QStringLiteral("Curseur 2 : t = 0.200 s    EA2 : 5 V    EA3 : 0 V"));
        QCOMPARE(label("ecarts"),
                 QStringLiteral("Δt = 200 ms    1/Δt = 5 Hz    ΔV EA2 = 0 V    ΔV EA3 = 0 V"));
        // A right click moves the second cursor, past the readings here.
        const QPointF at = chart->chart()->mapToPosition(QPointF(5, 0));
        QTest::mouseClick(chart->viewport(), Qt::RightButton, {}, chart->mapFromScene(chart->chart()->mapToScene(at)));
        // The click is rounded to a pixel, so the time is compared within 50 ms.
        QVERIFY(std::abs(*window_->chartCursor()->at(1) - 5) < 0.05);
        QVERIFY2(label("ecarts").endsWith(QStringLiteral("ΔV EA2 = aucune mesure    ΔV EA3 = aucune mesure")),
                 qPrintable(label("ecarts")));

        MeasurementTable* table = window_->measurements();
        QCOMPARE(table->accessibleName(), QStringLiteral("Mesures"));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(5)->text(), QStringLiteral("RMS"));
        // EA2 stays at 5 V: the spread in the column of index 3 is 0 V, the other voltages are 5
        // V, and the last two columns have no value to show for a steady signal.
        const QStringList ea2{"EA2", "5 V", "5 V", "0 V", "5 V", "5 V", "—", "—"};
        for (int column = 0; column < 8; ++column) QCOMPARE(table->cell(0, column), ea2[column]);
        QCOMPARE(table->cell(1, 4), QStringLiteral("0 V"));
        // Between the cursors, 0 to 5 s here: the same readings.
        chooseIn("mesuresSur", 1);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->cell(0, 4), QStringLiteral("5 V"));
        // With a cursor on the right of the readings only: none measured.
        QTest::keyClick(chart, Qt::Key_1);
        QTest::keyClick(chart, Qt::Key_End);
        QCOMPARE(table->cell(0, 1), QStringLiteral("aucune mesure"));
    }

    // SA1, which the simulated card loops back to EA0, at a count.
    void driveEa0(std::uint16_t count) {
        // The count goes to the output's port, then a write to portSendEnd closes the sending.
        // Count 0 gives -10 V and 4095 nearly +10 V. A test calls it while the worker sleeps, so
        // the next tick is the first to read the new level. It needs a program opened on the
        // simulated card.
        program_->simulatedCard()->writeWord(portSA1, count);
        program_->simulatedCard()->writeByte(portSendEnd, 0);
    }

    // Single on a rising edge of EA0 at 0 V, half the window before it: the
    // state goes from "Attente" to "Armé" to "Déclenché", shown and said;
    // the run stops after the capture, which the chart shows, its trigger
    // point marked.
    void aSingleCaptureStopsTheRun() {
        openSimulated();
        choose({0});
        // With a span of 1 s and 50 % before the trigger, the capture needs 0.5 s of readings
        // ahead of the edge.
        type(child<DurationField>("duree"), QStringLiteral("1 s"));
        TriggerControls* trigger = window_->triggerControls();
        trigger->mode()->setCurrentIndex(3);  // Unique
        trigger->source()->setCurrentIndex(0);
        trigger->level()->setValue(0);
        trigger->preTrigger()->setValue(50);
        // Set before the start so that the first readings are under the level; a rising edge has
        // to come from below.
        driveEa0(0);  // -10 V
        const int sleeps = clock_.sleeps();
        click("demarrer");
        QVERIFY(clock_.waitForSleeps(sleeps + 1));
        QCOMPARE(label("etatDeclenchement"), QStringLiteral("Déclenchement : Attente"));
        // 59 steps after the tick at 0 reach 0.59 s, more than the 0.5 s wanted before the edge:
        // the state passes from waiting to armed.
        for (int i = 1; i < 60; ++i) QVERIFY(clock_.step(10ms));
        window_->refresh();
        QCOMPARE(label("etatDeclenchement"), QStringLiteral("Déclenchement : Armé"));
        QVERIFY(window_->recording());
        driveEa0(4095);  // the tick at 0.6 s reads +10 V
        // The bound of 200 steps, 2 s, keeps a capture that does not end from looping forever.
        // Each turn refreshes, as that is when the window takes in what the worker read.
        for (int i = 0; i < 200 && window_->recording(); ++i) {
            QVERIFY(clock_.step(10ms));
            window_->refresh();
        }
        QVERIFY2(!window_->recording(), "still recording 2 s after the edge");
        QCOMPARE(label("etatDeclenchement"), QStringLiteral("Déclenchement : Déclenché"));
        QCOMPARE(label("etat"), QStringLiteral("Capture unique faite, en pause"));
        const QStringList said = trigger->notice()->said();
        // The mode chosen, then the states.
        QCOMPARE(said, (QStringList{QStringLiteral("Unique"), QStringLiteral("Déclenchement : Attente"), QStringLiteral("Déclenchement : Armé"),
                                    QStringLiteral("Déclenchement : Déclenché")}));
        QCOMPARE(window_->triggerMark()->count(), 1);
        // The mark stands at the time of the first reading over the level and at the level itself,
        // 0 V, not at the 10 V read there.
        QCOMPARE(window_->triggerMark()->at(0), QPointF(0.6, 0.0));
        // The capture goes from 0.6 - 0.5 = 0.1 s for 100 readings of 10 ms, the last at 1.09 s.
        QCOMPARE(timeAxis()->min(), 0.1);
        QCOMPARE(timeAxis()->max(), 1.09);
        QCOMPARE(child<QPushButton>("demarrer")->text(), QStringLiteral("Démarrer"));
    }

    // The input that triggers must be one of those recorded.
    void theTriggeringInputMustBeRecorded() {
        openSimulated();
        choose({1});
        window_->triggerControls()->mode()->setCurrentIndex(1);  // Auto
        // The source's index is the channel, so 3 is EA3 while EA1 alone is recorded. The start
        // must be refused before any recording is made.
        window_->triggerControls()->source()->setCurrentIndex(3);
        click("demarrer");
        QVERIFY(!window_->held());
        QCOMPARE(label("etat"), QStringLiteral("Pas de démarrage : l'entrée qui déclenche, EA3, n'est pas enregistrée"));
        window_->triggerControls()->source()->setCurrentIndex(1);
        click("demarrer");
        QVERIFY(window_->recording());
        QVERIFY(!window_->triggerControls()->isEnabled());  // fixed while a run goes on
        click("demarrer");
        QVERIFY(window_->triggerControls()->isEnabled());
    }

    // The XY view: each tick's reading of one input against the other's,
    // on their ranges; the inputs swapped, the points too.
    void theXyViewPlotsOneInputAgainstAnother() {
        openSimulated();
        choose({2, 4});  // 5 V and -2.5 V
        window_->inputChoice()->range(4)->setCurrentIndex(2);  // ±2.5 V: -2.5 V is clipped, still drawn
        record(5);
        click("demarrer");
        QTest::mouseClick(child<QCheckBox>("choixXY"), Qt::LeftButton, {}, QPoint(5, 5));
        XyView* xy = window_->xyView();
        QVERIFY(xy->isVisible());
        QVERIFY(!window_->chartView()->isVisible());
        // One point for each tick, not for each reading: five ticks of two inputs hold ten
        // readings and give five points.
        QCOMPARE(xy->curve()->count(), 5);
        for (const QPointF& point : xy->curve()->points()) QCOMPARE(point, QPointF(5.0, -2.5));
        QCOMPARE(xy->xAxis()->titleText(), QStringLiteral("EA2 (V)"));
        QCOMPARE(xy->yAxis()->max(), 2.5);
        // Both lists follow the inputs recorded: 0 is EA2 and 1 is EA4. The axes take their limits
        // from the input now on them, so 2.5 V and 10 V change places with the points.
        xy->xInput()->setCurrentIndex(1);
        xy->yInput()->setCurrentIndex(0);
        for (const QPointF& point : xy->curve()->points()) QCOMPARE(point, QPointF(-2.5, 5.0));
        QCOMPARE(xy->xAxis()->max(), 2.5);
        QCOMPARE(xy->yAxis()->max(), 10.0);
    }

    // Typed durations mean what their unit says; anything else is refused
    // where it is seen: the field turns red, the status line says why, and
    // the value in force stays.
    void typedDurationsTakeTheirUnit_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("ms");  // -1: refused
        QTest::addColumn<QString>("shown");
        QTest::newRow("period 1 s") << "periode" << "1 s" << qint64{1000} << "1 s";
        QTest::newRow("period 500 ms") << "periode" << "500 ms" << qint64{500} << "500 ms";
        QTest::newRow("period 0.25s") << "periode" << "0.25s" << qint64{250} << "250 ms";
        // A bare number takes the field's own unit, milliseconds for the period and seconds for
        // the span.
        QTest::newRow("period bare 20") << "periode" << "20" << qint64{20} << "20 ms";
        QTest::newRow("period 10 s") << "periode" << " 10 s " << qint64{10000} << "10 s";
        QTest::newRow("period 2 min") << "periode" << "2 min" << qint64{-1}
                                      << "Période : « 2 min » hors de 1 ms à 10 s";
        // The unit is known, but half a millisecond is under the least period, so the message
        // speaks of the limits and not of the unit. The row with -5 ms is refused for the same
        // reason.
        QTest::newRow("period 500 us") << "periode" << "500 us" << qint64{-1}
                                       << "Période : « 500 us » hors de 1 ms à 10 s";
        QTest::newRow("period 1 h") << "periode" << "1 h" << qint64{-1}
                                    << "Période : « 1 h » a une unité inconnue (µs, ms, s ou min)";
        QTest::newRow("period -5 ms") << "periode" << "-5 ms" << qint64{-1}
                                      << "Période : « -5 ms » hors de 1 ms à 10 s";
        QTest::newRow("span 2 min") << "duree" << "2 min" << qint64{120000} << "2 min";
        QTest::newRow("span 90 s") << "duree" << "90 s" << qint64{90000} << "90 s";
        QTest::newRow("span 10 min") << "duree" << "10 min" << qint64{600000} << "10 min";
        // 1e400 is too large for a double; it must still be refused as out of range, not as
        // something that is no number.
        QTest::newRow("span 1e400 s") << "duree" << "1e400 s" << qint64{-1}
                                      << "Durée affichée : « 1e400 s » hors de 1 s à 10 min";
        QTest::newRow("span 15 min") << "duree" << "15 min" << qint64{-1}
                                     << "Durée affichée : « 15 min » hors de 1 s à 10 min";
        QTest::newRow("span text") << "duree" << "beaucoup" << qint64{-1}
                                   << "Durée affichée : « beaucoup » n'est pas un nombre";
    }
    void typedDurationsTakeTheirUnit() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(qint64, ms);
        QFETCH(QString, shown);
        openSimulated();
        auto* edit = child<DurationField>(field.toLatin1().constData());
        const std::chrono::nanoseconds before = edit->value();
        type(edit, typed);
        // A refused text stays as typed, for the user to mend, while value() keeps the duration
        // from before.
        if (ms < 0) {
            QCOMPARE(edit->value(), before);
            QCOMPARE(edit->text(), typed);
            QVERIFY(!edit->styleSheet().isEmpty());
            QCOMPARE(label("etat"), shown);
            return;
        }
        QCOMPARE(edit->value(), std::chrono::nanoseconds{std::chrono::milliseconds{ms}});
        QCOMPARE(edit->text(), shown);
        QVERIFY(edit->styleSheet().isEmpty());
        if (field == QStringLiteral("duree")) {
            QCOMPARE(timeAxis()->max() - timeAxis()->min(), static_cast<double>(ms) / 1000);
        } else {
            // For a period the proof is a recording made with it: its interval must be the
            // duration typed. The last click pauses it.
            choose({1});
            click("demarrer");
            QVERIFY(window_->held());
            QCOMPARE(window_->held()->interval(), std::chrono::nanoseconds{std::chrono::milliseconds{ms}});
            click("demarrer");
        }
    }

    void eachInputHasItsOwnColourEverywhere() {
        openSimulated();
        choose({5});
        record(2);
        // Okabe–Ito, with a yellow dark enough for white.
        const QRgb palette[8] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xE69F00, 0x56B4E9, 0x000000, 0xA39300};
        const QColor alone = window_->line(0).lines().front()->color();
        QCOMPARE(alone, QColor(palette[5]));
        click("demarrer");
        // The inputs can be chosen again only once the recording is cleared. EA5 is still checked,
        // and choose() adds the other seven.
        click("effacer");
        choose({0, 1, 2, 3, 4, 5, 6, 7});
        record(2);
        QSet<QRgb> colours;
        for (std::size_t i = 0; i < 8; ++i) {
            const QLineSeries* series = window_->line(i).lines().front();
            QCOMPARE(series->color(), QColor(palette[i]));
            // The saturation marks too, edge included: no black square.
            QCOMPARE(window_->line(i).clipped()->color(), QColor(palette[i]));
            QCOMPARE(window_->line(i).clipped()->borderColor(), QColor(palette[i]));
            colours.insert(series->color().rgb());
            const QList<QLegendMarker*> markers = window_->chartView()->chart()->legend()->markers(
                const_cast<QLineSeries*>(series));
            QCOMPARE(markers.size(), 1);
            QCOMPARE(markers[0]->brush().color(), QColor(palette[i]));
            QCOMPARE(markers[0]->label(), QStringLiteral("EA%1 (+/- 10V)").arg(i));
        }
        // A set keeps one of each, so eight entries mean that no two inputs share a colour.
        QCOMPARE(colours.size(), 8);
        QCOMPARE(window_->line(5).lines().front()->color(), alone);
        // The readout names each input after a square of its colour.
        QVERIFY(std::abs(pointAt(0.05) - 0.05) < 0.02);
        QTRY_VERIFY2(label("pointeur").contains(QColor(palette[7]).name()), qPrintable(label("pointeur")));
        QVERIFY(readout().contains(QStringLiteral("■ EA7 : ")));
        // The legend, at the right, has room for each whole name inside the
        // chart: no "EA7 (+/…".
        const QLegend* legend = window_->chartView()->chart()->legend();
        QCOMPARE(legend->alignment(), Qt::AlignRight);
        QStringList shown;  // one line an input, nothing else
        for (const QLegendMarker* marker : legend->markers())
            if (marker->isVisible()) shown << marker->label();
        QCOMPARE(shown.size(), 8);
        for (int i = 0; i < 8; ++i) QCOMPARE(shown[i], QStringLiteral("EA%1 (+/- 10V)").arg(i));
        const QRectF legendArea = legend->geometry();
        QVERIFY(window_->chartView()->chart()->rect().contains(legendArea));
        // The legend's area also holds the coloured mark, so it has to be wider than the text
        // alone.
        const qreal nameWidth = QFontMetricsF(legend->font()).horizontalAdvance(QStringLiteral("EA7 (+/- 10V)"));
        QVERIFY2(legendArea.width() > nameWidth, qPrintable(QString::number(legendArea.width())));
    }

    void theReadoutFollowsTheChartUnderAStillPointer() {
        openSimulated();
        choose({2});
        type(child<DurationField>("duree"), QStringLiteral("1 s"));
        record(3);
        // The time read is kept, rather than 0.5, because the pointer sits on a whole pixel near
        // it.
        const double before = pointAt(0.5);
        QVERIFY2(std::abs(before - 0.5) < 0.02, qPrintable(readout()));
        // Three ticks end at 20 ms; 150 more end at 1.52 s. The view of 1 s then runs from 0.52 s,
        // and the same pixel shows a time 0.52 s later though the mouse has not moved.
        for (int i = 0; i < 150; ++i) QVERIFY(clock_.step(10ms));  // 1.5 s later: scrolled by 0.52 s
        window_->refresh();
        QVERIFY2(std::abs(readoutSeconds() - (before + 0.52)) < 0.005, qPrintable(readout()));
    }

    // Either end of the converter: 4095 at the top, 0 at the bottom.
    void clippedReadingsAreMarked_data() {
        QTest::addColumn<int>("clippedInput");
        QTest::addColumn<int>("range");  // its range: 1 is ±5 V, 3 is ±1.25 V
        QTest::addColumn<int>("clippedLine");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("readout");
        // +5 V on EA0 (SA1 at 0xC00) on ±5 V; EA4's -2.5 V on ±1.25 V.
        QTest::newRow("top") << 0 << 1 << 0 << 4095
                             << QStringLiteral("t = 0.010 s    EA0 : 4.99756 V (saturée)    EA2 : 5 V");
        QTest::newRow("bottom") << 4 << 3 << 1 << 0
                                << QStringLiteral("t = 0.010 s    EA2 : 5 V    EA4 : -1.25 V (saturée)");
    }
    void clippedReadingsAreMarked() {
        QFETCH(int, clippedInput);
        QFETCH(int, range);
        QFETCH(int, clippedLine);
        QFETCH(int, count);
        QFETCH(QString, readout);
        openSimulated();
        SendOutput(1, 0xC00);
        choose({clippedInput, 2});
        window_->inputChoice()->range(clippedInput)->setCurrentIndex(range);
        record(3);
        QCOMPARE(window_->line(clippedLine).clipped()->count(), 3);
        QCOMPARE(window_->line(1 - clippedLine).clipped()->count(), 0);
        // The first reading held is from the lower channel: EA0 at the clipped count in the first
        // row, EA2 at its usual 3072 in the second.
        QCOMPARE(held().front().n, clippedInput == 0 ? count : 3072);
        QCOMPARE(label("saturation"), QStringLiteral("Saturation : EA%1").arg(clippedInput));
        QCOMPARE(window_->readoutAt(0.01), readout);
        SendOutput(1, 0);
        // Clipped markers stay out of the legend.
        QCOMPARE(window_->chartView()->chart()->legend()->markers(window_->line(clippedLine).clipped()).front()->isVisible(),
                 false);
    }

    void unexportedReadingsAreNotDroppedWithoutAsking_data() {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<bool>("exportedBefore");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("clear, cancelled") << false << false << int(DiscardAnswer::cancel) << 1 << false;
        QTest::newRow("clear, discarded") << false << false << int(DiscardAnswer::discard) << 1 << true;
        QTest::newRow("clear, exported first") << false << false << int(DiscardAnswer::exportFirst) << 1 << true;
        QTest::newRow("clear after an export") << false << true << int(DiscardAnswer::cancel) << 0 << true;
        QTest::newRow("close, cancelled") << true << false << int(DiscardAnswer::cancel) << 1 << false;
        QTest::newRow("close, discarded") << true << false << int(DiscardAnswer::discard) << 1 << true;
        // The operator asks to export, then cancels the file dialog: nothing was written, so the
        // window must stay open with its readings.
        QTest::newRow("close, export cancelled") << true << false << int(DiscardAnswer::exportFirst) << 1 << false;
        QTest::newRow("close after an export") << true << true << int(DiscardAnswer::cancel) << 0 << true;
    }
    void unexportedReadingsAreNotDroppedWithoutAsking() {
        QFETCH(bool, byClose);
        QFETCH(bool, exportedBefore);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(bool, dropped);
        openSimulated();
        choose({2});
        record(3);
        click("demarrer");
        QVERIFY(window_->unexported());
        chosenFile_ = files_.filePath(QStringLiteral("avant.csv"));
        if (exportedBefore) click("exporterCsv");
        QCOMPARE(window_->unexported(), !exportedBefore);
        discardAnswer_ = static_cast<DiscardAnswer>(answer);
        // Known by the row's name, so renaming that row changes what is tested. An empty path then
        // stands for the cancelled dialog.
        const bool exportCancelled = QString::fromLatin1(QTest::currentDataTag()).contains("export cancelled");
        chosenFile_ = exportCancelled ? QString() : files_.filePath(QStringLiteral("apres.csv"));
        if (byClose) {
            // close() tells whether the window accepted to close; it must do so exactly when the
            // readings may be dropped.
            QCOMPARE(window_->close(), dropped);
            QCOMPARE(window_->isVisible(), !dropped);
        } else {
            click("effacer");
            QCOMPARE(window_->held() == nullptr, dropped);
        }
        QCOMPARE(discardQuestions_, questions);
        const bool exportedNow = answer == int(DiscardAnswer::exportFirst) && !exportCancelled;
        QCOMPARE(QFile::exists(files_.filePath(QStringLiteral("apres.csv"))), exportedNow);
        // The directory is shared by all rows, and a file left here would make the next row
        // believe that it had exported.
        QFile::remove(files_.filePath(QStringLiteral("avant.csv")));
        QFile::remove(files_.filePath(QStringLiteral("apres.csv")));
    }

    // The box itself, as the operator meets it: each button gives its own
    // answer, Return is "Exporter" (the safe one), Escape is "Annuler".
    void theQuestionsButtonsGiveTheirAnswers_data() {
        QTest::addColumn<QString>("press");  // a button's text, or a key
        QTest::addColumn<int>("answer");
        QTest::newRow("Exporter") << QStringLiteral("Exporter") << int(DiscardAnswer::exportFirst);
        QTest::newRow("Abandonner") << QStringLiteral("Abandonner") << int(DiscardAnswer::discard);
        QTest::newRow("Annuler") << QStringLiteral("Annuler") << int(DiscardAnswer::cancel);
        QTest::newRow("Return") << QStringLiteral("Return") << int(DiscardAnswer::exportFirst);
        QTest::newRow("Escape") << QStringLiteral("Escape") << int(DiscardAnswer::cancel);
    }
    void theQuestionsButtonsGiveTheirAnswers() {
        QFETCH(QString, press);
        QFETCH(int, answer);
        QStringList buttons;
        QTimer poll;
        // AskBeforeDiscarding returns only once the box is answered, so the answer comes from a
        // timer that fires while the box waits. It looks every 10 ms until the box is visible.
        connect(&poll, &QTimer::timeout, [&] {
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && qobject_cast<QMessageBox*>(w)) box = static_cast<QMessageBox*>(w);
            if (!box) return;
            // Stopped before answering, so that the box is not answered twice.
            poll.stop();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            if (press == QLatin1String("Return") || press == QLatin1String("Escape")) {
                QTest::keyClick(box, press == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == press) b->click();
        });
        poll.start(10);
        const DiscardAnswer given = AskBeforeDiscarding(nullptr, QStringLiteral("Enregistreur"),
                                                        QStringLiteral("Mesures non exportées"));
        // The order of a message box's buttons changes with the platform's style, so the texts are
        // sorted before comparing.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Abandonner"), QStringLiteral("Annuler"),
                                       QStringLiteral("Exporter")}));
        QCOMPARE(int(given), answer);
    }

    void theAxesUseTheLocaleNumbers() {
        // Set before the window is made, so that its axes are built with the French decimal comma.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        openSimulated();
        choose({2});
        record(2);
        QStringList texts;
        for (QGraphicsItem* item : window_->chartView()->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) texts.append(text->toPlainText());
        QVERIFY2(texts.contains(QStringLiteral("-10,0")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(!texts.contains(QStringLiteral("-10.0")), qPrintable(texts.join(QLatin1Char('|'))));
    }

    void skippedSlotsAreCountedApart() {
        openSimulated();
        choose({2});
        record(3);
        const int sleeps = clock_.sleeps();
        // Woken at 65 ms for the tick due at 30: that tick is late, and 40,
        // 50 and 60 passed.
        clock_.advance(45ms);
        QVERIFY(clock_.waitForSleeps(sleeps + 1));
        window_->refresh();
        QCOMPARE(label("retards"), QStringLiteral("Tops en retard : 1"));
        QCOMPARE(label("sautes"), QStringLiteral("Tops sautés : 3"));
    }

    void csvExportEqualsTheRecording() {
        openSimulated();
        SendOutput(1, 0x400);  // -5 V on EA0, -10 V is the bottom of ±5 V
        choose({2, 0});
        window_->inputChoice()->range(0)->setCurrentIndex(1);
        record(4);
        click("demarrer");
        chosenFile_ = files_.filePath(QStringLiteral("mesures.csv"));
        click("exporterCsv");
        QVERIFY(reports_.isEmpty());

        // Built with the header and line functions of the CSV writer, so the check is about which
        // readings are written and in what order: by tick, then by channel. EA0 at -5 V on ±5 V is
        // count 0.
        std::string expected(csvHeader);
        for (int tick = 0; tick < 4; ++tick) {
            const std::chrono::nanoseconds time = tick * 10ms;
            expected += CsvLine({time, {0, 1}, 0, -5.0});
            expected += CsvLine({time, {2, 0}, 3072, 5.0});
        }
        QFile file(chosenFile_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().toStdString(), expected);
        file.close();

        // With the utc column: each line's time of day, the start's plus its time.
        child<QCheckBox>("colonneUtc")->setChecked(true);
        click("exporterCsv");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The text is split at line feeds only, so the carriage return of each line's end stays
        // and is cut off below with chopped(1).
        QCOMPARE(lines[0], QByteArray("time_s,input,range_v,n,volts,utc\r"));
        const QString title = window_->chartView()->chart()->title();  // "Début : 2026-12-15T13:49:08Z"
        // "Début : " is 8 characters long; the time follows it.
        const QDateTime start = QDateTime::fromString(title.mid(8), Qt::ISODate);
        QVERIFY2(start.isValid(), qPrintable(title));
        for (int line = 1; line <= 8; ++line) {
            const QList<QByteArray> fields = lines[line].chopped(1).split(',');
            QCOMPARE(fields.size(), 6);
            const QDateTime at = QDateTime::fromString(QString::fromLatin1(fields[5]), Qt::ISODateWithMs);
            // The line's time of day less its time since the start gives back the start, with the
            // part of a second the title leaves out. That is why 0 to 999 ms are accepted.
            const qint64 ms = start.msecsTo(at) - qRound64(fields[0].toDouble() * 1000);
            QVERIFY2(ms >= 0 && ms < 1000, fields[5].constData());  // the title keeps whole seconds
        }
    }

    // The export dialog offers the long CSV first and the wide one.
    void wideCsvHasARowPerTick() {
        openSimulated();
        SendOutput(1, 0xC00);  // +5 V on EA0
        choose({0, 2});
        record(3);
        // The second filter offered is what asks for the wide layout; the file's name plays no
        // part in it.
        chosenFilterIndex_ = 1;
        chosenFile_ = files_.filePath(QStringLiteral("large.csv"));
        click("exporterCsv");
        QCOMPARE(offeredFilters_,
                 QStringList({QStringLiteral("CSV, une ligne par mesure (*.csv)"),
                              QStringLiteral("CSV large, une ligne par top et une colonne par entrée (*.csv)")}));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(QLatin1Char('\n'))));
        QFile file(chosenFile_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = file.readAll().split('\n');
        QCOMPARE(rows.size(), 5);  // the header, three ticks, nothing after the last CRLF
        QCOMPARE(rows[0], QByteArray("time_s,EA0,EA2\r"));
        QCOMPARE(rows[1], QByteArray("0.000000,5,5\r"));
        QCOMPARE(rows[3], QByteArray("0.020000,5,5\r"));
        QCOMPARE(rows[4], QByteArray());
        // The wide file counts as an export too, so the window would not ask before dropping the
        // readings.
        QVERIFY(!window_->unexported());
    }

    void pngIsAnImageOfTheChart() {
        openSimulated();
        choose({5});
        record(3);
        chosenFile_ = files_.filePath(QStringLiteral("graphique.png"));
        click("enregistrerImage");
        QVERIFY(reports_.isEmpty());
        const QImage image(chosenFile_, "PNG");
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), window_->chartView()->size());
        // The start in absolute time is on the chart, and so in its image.
        const QString title = window_->chartView()->chart()->title();
        QVERIFY2(QRegularExpression(QStringLiteral("^Début : \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                     .match(title)
                     .hasMatch(),
                 qPrintable(title));
        // The next dialog opens in the folder used last.
        QVERIFY(QDir(files_.path()).mkdir(QStringLiteral("ailleurs")));
        chosenFile_ = files_.filePath(QStringLiteral("ailleurs/mesures.csv"));
        click("exporterCsv");
        // An empty answer cancels the image, but its proposed path shows that the folder of the
        // CSV export is now used for images as well.
        chosenFile_.clear();
        click("enregistrerImage");
        QCOMPARE(suggestedFile_, files_.filePath(QStringLiteral("ailleurs/enregistrement.png")));
    }

    // A name that does not end with the extension of the file's kind gets
    // it; one that does is kept as typed.
    void savedFilesGetTheirExtension_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("image without") << "enregistrerImage" << "courbe" << "courbe.png";
        QTest::newRow("image with") << "enregistrerImage" << "courbe.png" << "courbe.png";
        // The dot belongs to the folder, not to the file's name, so the extension is still
        // missing.
        QTest::newRow("image in a dotted folder") << "enregistrerImage" << "v1.2/courbe" << "v1.2/courbe.png";
        QTest::newRow("csv without") << "exporterCsv" << "final" << "final.csv";
        QTest::newRow("csv with") << "exporterCsv" << "final.csv" << "final.csv";
        QTest::newRow("csv other") << "exporterCsv" << "final.txt" << "final.txt.csv";
        // What follows the last dot, "5V", is not the extension of the kind saved, so ".csv" is
        // added after it and nothing is cut off. Capitals count as the extension.
        QTest::newRow("csv with a dot") << "exporterCsv" << "essai_2.5V" << "essai_2.5V.csv";
        QTest::newRow("csv in capitals") << "exporterCsv" << "FINAL.CSV" << "FINAL.CSV";
        QTest::newRow("image with a dot") << "enregistrerImage" << "essai_2.5V" << "essai_2.5V.png";
    }
    void savedFilesGetTheirExtension() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // Made again for each row; when it is already there mkdir() fails, which does no harm and
        // is not checked.
        QDir(files_.path()).mkdir(QStringLiteral("v1.2"));
        openSimulated();
        choose({5});
        record(3);
        chosenFile_ = files_.filePath(typed);
        click(button.toLatin1().constData());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(QLatin1Char('\n'))));
        QVERIFY2(QFile::exists(files_.filePath(written)), qPrintable(written));
        if (typed != written) QVERIFY(!QFile::exists(files_.filePath(typed)));
        // Two rows write courbe.png and two write final.csv: a file left by one would let the
        // other pass without saving anything.
        QFile::remove(files_.filePath(written));
    }

    void aFailedExportIsReported() {
        openSimulated();
        choose({2});
        record(2);
        // The folder "absent" is not there, so the file cannot be created.
        chosenFile_ = files_.filePath(QStringLiteral("absent/mesures.csv"));
        click("exporterCsv");
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].startsWith(QStringLiteral("Impossible de créer")), qPrintable(reports_[0]));
    }

    void aCardFailureStopsAndKeepsTheSamples_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("conversions");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kept");
        QTest::newRow("refused") << int(CardFault::refused) << 0 << QStringLiteral("Instruction privilégiée") << 0;
        QTest::newRow("no card") << int(CardFault::noCard) << 0 << QStringLiteral("Aucune carte ne répond au port 0x250") << 0;
        // A fault of -1 selects the FailingCard. Five conversions over two inputs are two whole
        // ticks and the first input of the third; the five readings must be kept, the incomplete
        // tick included.
        QTest::newRow("refused after 5 readings") << -1 << 5 << QStringLiteral("Instruction privilégiée") << 5;
    }
    void aCardFailureStopsAndKeepsTheSamples() {
        QFETCH(int, fault);
        QFETCH(int, conversions);
        QFETCH(QString, message);
        QFETCH(int, kept);
        // Local to the test and lent to the program, which therefore has to be destroyed before
        // the test returns.
        FailingCard failing(conversions);
        if (fault >= 0) {
            open(CardChoice{true, static_cast<CardFault>(fault), false});
        } else {
            open(CardChoice{}, &failing);
        }
        choose({2, 4});
        clock_.setFreeRunning(true);
        click("demarrer");
        // The refusal is met in the worker; the window stops recording once the news has reached
        // it.
        QTRY_VERIFY(!window_->recording());
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].contains(message), qPrintable(reports_[0]));
        QVERIFY2(label("etat").startsWith(QStringLiteral("Enregistrement arrêté : ") + message),
                 qPrintable(label("etat")));
        QCOMPARE(held().size(), std::size_t(kept));
        QCOMPARE(child<QPushButton>("demarrer")->text(), QStringLiteral("Démarrer"));
        // Still usable: cleared, then another input chosen.
        QVERIFY(child<QPushButton>("effacer")->isEnabled());
        click("effacer");
        QVERIFY(window_->held() == nullptr);
        QVERIFY(window_->inputChoice()->isEnabled());
        program_.reset();  // before the failing card goes
    }

    void closingWhileRecordingStopsTheWorker_data() {
        QTest::addColumn<bool>("byClose");
        QTest::newRow("closed") << true;
        QTest::newRow("destroyed") << false;
    }
    void closingWhileRecordingStopsTheWorker() {
        QFETCH(bool, byClose);
        // The card's trace goes to a temporary file whose growth shows whether anything still uses
        // the card.
        std::FILE* trace = std::tmpfile();
        QVERIFY(trace);
        // Checked before opening, so that the one thread counted later is this window's and not
        // one left by another test.
        QCOMPARE(ThreadsNamed(readingThreadName), 0);
        open(CardChoice{true, CardFault::none, true}, nullptr, trace);
        choose({5, 6});
        record(3);
        QCOMPARE(ThreadsNamed(readingThreadName), 1);
        if (byClose) {
            QVERIFY(window_->close());
            QVERIFY(!window_->recording());
        } else {
            program_.reset();
        }
        // A joined thread may stay listed an instant, until the kernel
        // has reaped it.
        QTRY_COMPARE_WITH_TIMEOUT(ThreadsNamed(readingThreadName), 0, 5000);
        // A worker still alive would wake during this second and add to the trace; an unchanged
        // position shows that nothing reads the card after the close.
        const long traced = std::ftell(trace);
        clock_.advance(1s);
        QCOMPARE(std::ftell(trace), traced);
        // The program was given the stream, so it goes before the stream is closed. After the
        // "destroyed" row there is nothing left to reset.
        program_.reset();
        std::fclose(trace);
    }
};

}  // namespace vantrel::scope

// Makes a main() that creates the QApplication and runs the slots. The class with Q_OBJECT is
// declared in a .cpp, so its generated code has to be included below; without it the meta-object
// that lists the tests is undefined.
QTEST_MAIN(vantrel::scope::ScopeWindowTest)
#include "scope_window_test.moc"
