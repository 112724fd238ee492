// The recorder's window on the simulated card, its time moved by the test.
#include <dirent.h>

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "acquisition/csv_writer.h"
#include "card/converter.h"
#include "card/failures.h"
#include "card/hardware_ports.h"
#include "card/simulated_card.h"
#include "manual_tick_clock.h"
#include "scope/chart_view.h"
#include "scope/input_choice.h"
#include "scope/scope_program.h"

namespace vantrel::scope {
namespace {

using namespace std::chrono_literals;

// The simulated card, refusing every access once it has served a number of
// conversions (a card pulled out, a privilege taken away).
class FailingCard final : public PortBackend {
public:
    explicit FailingCard(int conversions) : conversionsLeft_(conversions) {}
    void writeByte(Port port, std::uint8_t value) override { check(), card_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return check(), card_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override {
        check();
        if (port == portStart) --conversionsLeft_;
        if (conversionsLeft_ < 0) throw EPrivilege();
        card_.writeWord(port, value);
    }
    std::uint16_t readWord(Port port) override { return check(), card_.readWord(port); }

private:
    void check() const {
        if (conversionsLeft_ < 0) throw EPrivilege();
    }
    SimulatedCard card_;
    int conversionsLeft_;
};

int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

}  // namespace

class ScopeWindowTest : public QObject {
    Q_OBJECT

private:
    test::ManualTickClock clock_;
    HardwarePorts noPorts_;
    std::unique_ptr<ScopeProgram> program_;
    ScopeWindow* window_ = nullptr;
    QStringList reports_;
    QTemporaryDir files_;
    QString chosenFile_;

    void open(const CardChoice& card, PortBackend* hardware = nullptr, std::FILE* trace = stderr) {
        program_ = std::make_unique<ScopeProgram>(card, hardware ? *hardware : noPorts_, clock_, trace);
        window_ = program_->window();
        window_->setReporter([this](const QString&, const QString& text) { reports_.append(text); });
        window_->setFileChooser([this](const QString&, const QString&, const QString&) { return chosenFile_; });
        window_->resize(1000, 640);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    void openSimulated() { open(CardChoice{true, CardFault::none, false}); }
    template <class T>
    T* child(const char* name) const {
        T* found = window_->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no %s", name);
        return found;
    }
    QString label(const char* name) const { return child<QLabel>(name)->text(); }
    void choose(std::initializer_list<int> channels) {
        for (int channel : channels) window_->inputChoice()->input(channel)->setChecked(true);
    }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // Starts and lets the worker take `ticks` ticks, 10 ms apart.
    void record(int ticks) {
        const int sleeps = clock_.sleeps();
        click("demarrer");
        QVERIFY(clock_.waitForSleeps(sleeps + 1));
        for (int i = 1; i < ticks; ++i) QVERIFY(clock_.step(10ms));
        window_->refresh();
    }
    std::vector<Sample> held() const {
        std::vector<Sample> samples;
        if (window_->held()) window_->held()->forEachSample([&](const Sample& s) { samples.push_back(s); });
        return samples;
    }

private Q_SLOTS:
    void init() {
        reports_.clear();
        clock_.setFreeRunning(false);
        QVERIFY(files_.isValid());
    }
    void cleanup() {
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
        QTest::mouseClick(window_->inputChoice()->input(6), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(start->isEnabled());
        QVERIFY(start->toolTip().isEmpty());
        QVERIFY(label("etat").isEmpty());
    }

    void recordsEa2AndEa0() {
        openSimulated();
        SendOutput(1, 0xA00);  // SA1, seen on EA0: 2.5 V
        choose({2, 0});
        record(5);
        QCOMPARE(child<QPushButton>("demarrer")->text(), QStringLiteral("Pause"));
        const std::vector<Sample> samples = held();
        QCOMPARE(samples.size(), std::size_t{10});
        for (std::size_t i = 0; i < samples.size(); ++i) {
            QCOMPARE(samples[i].time, std::chrono::milliseconds{10 * static_cast<int>(i / 2)});
            QCOMPARE(samples[i].input.channel, i % 2 == 0 ? 0 : 2);
            QCOMPARE(samples[i].volts, i % 2 == 0 ? 2.5 : 5.0);
        }
        QCOMPARE(window_->readoutAt(0.021), QStringLiteral("t = 0.021 s    EA0 : 2.5 V    EA2 : 5 V"));
        const QList<QAbstractSeries*> series = window_->chartView()->chart()->series();
        QCOMPARE(series.size(), 2);
        QCOMPARE(series[0]->name(), QStringLiteral("EA0 (+/- 10V)"));
        QCOMPARE(series[1]->name(), QStringLiteral("EA2 (+/- 10V)"));
        const QList<QPointF> line = static_cast<QLineSeries*>(series[1])->points();
        QCOMPARE(line.size(), 5);
        for (const QPointF& point : line) QCOMPARE(point.y(), 5.0);
        QCOMPARE(label("gardees"), QStringLiteral("Mesures gardées : 10"));
        QCOMPARE(label("cadence"), QStringLiteral("Cadence : 100.0 Hz"));
        QCOMPARE(label("retards"), QStringLiteral("Retards : 0"));
    }

    void thePointerReadsTheValues() {
        openSimulated();
        choose({2});
        record(3);
        ChartView* view = window_->chartView();
        const QPointF at = view->chart()->mapToPosition(QPointF(0.01, 0));
        QTest::mouseMove(view->viewport(), view->mapFromScene(view->chart()->mapToScene(at)));
        // The time of the pixel under the pointer, and the value there.
        QTRY_VERIFY(label("pointeur").endsWith(QStringLiteral(" s    EA2 : 5 V")));
        const double seconds = label("pointeur").section(QLatin1Char(' '), 2, 2).toDouble();
        QVERIFY2(std::abs(seconds - 0.01) < 0.02, qPrintable(label("pointeur")));
    }

    void pauseAndResume() {
        openSimulated();
        choose({3});
        record(3);
        click("demarrer");  // pause
        QCOMPARE(child<QPushButton>("demarrer")->text(), QStringLiteral("Démarrer"));
        QCOMPARE(label("etat"), QStringLiteral("En pause"));
        QVERIFY(!window_->recording());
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

        std::string expected(csvHeader);
        for (int tick = 0; tick < 4; ++tick) {
            const std::chrono::nanoseconds time = tick * 10ms;
            expected += CsvLine({time, {0, 1}, 0, -5.0});
            expected += CsvLine({time, {2, 0}, 3072, 5.0});
        }
        QFile file(chosenFile_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().toStdString(), expected);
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
    }

    void aFailedExportIsReported() {
        openSimulated();
        choose({2});
        record(2);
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
        QTest::newRow("no card") << int(CardFault::noCard) << 0 << QStringLiteral("La carte ne répond pas") << 0;
        QTest::newRow("refused after 5 readings") << -1 << 5 << QStringLiteral("Instruction privilégiée") << 5;
    }
    void aCardFailureStopsAndKeepsTheSamples() {
        QFETCH(int, fault);
        QFETCH(int, conversions);
        QFETCH(QString, message);
        QFETCH(int, kept);
        FailingCard failing(conversions);
        if (fault >= 0) {
            open(CardChoice{true, static_cast<CardFault>(fault), false});
        } else {
            open(CardChoice{}, &failing);
        }
        choose({2, 4});
        clock_.setFreeRunning(true);
        click("demarrer");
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
        std::FILE* trace = std::tmpfile();
        QVERIFY(trace);
        const int threads = ThreadCount();
        open(CardChoice{true, CardFault::none, true}, nullptr, trace);
        choose({5, 6});
        record(3);
        QCOMPARE(ThreadCount(), threads + 1);
        if (byClose) {
            QVERIFY(window_->close());
            QVERIFY(!window_->recording());
        } else {
            program_.reset();
        }
        // A joined thread may stay listed an instant, until the kernel
        // has reaped it.
        QTRY_COMPARE_WITH_TIMEOUT(ThreadCount(), threads, 5000);
        const long traced = std::ftell(trace);
        clock_.advance(1s);
        QCOMPARE(std::ftell(trace), traced);
        program_.reset();
        std::fclose(trace);
    }
};

}  // namespace vantrel::scope

QTEST_MAIN(vantrel::scope::ScopeWindowTest)
#include "scope_window_test.moc"
