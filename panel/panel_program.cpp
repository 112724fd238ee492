/*
 * Assembles the running panel: first the port backend, then the main window, then the Info window,
 * built on the first call of Form3(), whether from the first paint or from a caller.
 */
#include "panel/panel_program.h"

#include "card/ports.h"
#include "panel/after_first_paint.h"
#include "panel/info.h"
#include "panel/main_window.h"

namespace vantrel::ui {

QString MainCaption(const PanelOptions& options) {
    QString caption = QString::fromUtf8(TForm1::caption);
    if (options.simulation) caption += QStringLiteral(" (simulation)");
    return caption;
}

PanelProgram::PanelProgram(const PanelOptions& options, PortBackend& hardware, std::FILE* traceOut)
    : card_(options, hardware, traceOut) {
    // Comes before TForm1 is built, so that the window's code finds the chosen backend in place.
    UsePortBackend(card_.backend());

    form1_ = std::make_unique<TForm1>();
    form1_->setWindowTitle(MainCaption(options));
    // The Info window waits until the main window is on the screen.
    AfterFirstPaint(form1_.get(), [this] { Form3(); });
}

TForm3* PanelProgram::Form3() {
    if (!form3_) {
        form3_ = new TForm3(form1_.get());
        form1_->setInfoWindow(form3_);
    }
    return form3_;
}

// Defined here, where TForm1 is complete, as unique_ptr needs to delete it.
PanelProgram::~PanelProgram() = default;

}  // namespace vantrel::ui
