// The panel's own work: building and showing the main window, and a click on
// "Lecture" up to the new texts in compteur and valX (simulated card,
// offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "card/ports.h"
#include "card/simulated_card.h"
#include "panel/main_window.h"

namespace {

void ShowMainWindow(benchmark::State& state) {
    vantrel::SimulatedCard card;
    vantrel::ScopedPortBackend use(card);
    for (auto _ : state) {
        vantrel::ui::TForm1 form;
        form.show();
        // show() leaves events queued; handling them here puts that work inside the timed part.
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.isVisible());
        // Hiding the window and draining its events is clean-up, kept off the clock.
        state.PauseTiming();
        form.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(ShowMainWindow)->Unit(benchmark::kMillisecond);

void ClickLecture(benchmark::State& state) {
    vantrel::SimulatedCard card(vantrel::CardFault::none, [] { return 0.0; });
    vantrel::ScopedPortBackend use(card);
    vantrel::ui::TForm1 form;
    form.show();
    QApplication::processEvents();
    // Focus is given once before the loop, so the first click does not also pay for moving it.
    form.BitBtn2->setFocus();
    for (auto _ : state) {
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // mouseClick delivers its events before returning, so both texts can be read straight
        // away.
        benchmark::DoNotOptimize(form.valX->text().size() + form.compteur->text().size());
    }
}
BENCHMARK(ClickLecture)->Unit(benchmark::kMicrosecond);

}  // namespace

// A hand-written main is needed because widgets require a living QApplication.
int main(int argc, char** argv) {
    // Must come before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
