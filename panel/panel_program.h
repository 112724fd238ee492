// The panel's start-up, after the application object exists: the port
// backend the options ask for, then the main window (Form1), then, once
// Form1 has painted, the Info window (Form3), hidden. Nothing touches the
// card here.
#pragma once

#include <cstdio>
#include <memory>

#include "card/card_backend.h"
#include "panel/options.h"

namespace vantrel::ui {

class TForm1;
class TForm3;

// The caption of the main window, marked when the card is the simulated one.
QString MainCaption(const PanelOptions& options);

class PanelProgram {
public:
    // hardware: the real card's ports, used without --simulation. traceOut:
    // where --trace writes.
    PanelProgram(const PanelOptions& options, PortBackend& hardware, std::FILE* traceOut = stderr);
    ~PanelProgram();
    PanelProgram(const PanelProgram&) = delete;
    PanelProgram& operator=(const PanelProgram&) = delete;

    TForm1* Form1() const { return form1_.get(); }
    // The Info window, built now if Form1 has not painted yet.
    TForm3* Form3();
    // The backend the port primitives use.
    PortBackend& backend() const { return card_.backend(); }
    SimulatedCard* simulatedCard() const { return card_.simulatedCard(); }

private:
    CardBackend card_;
    std::unique_ptr<TForm1> form1_;
    TForm3* form3_ = nullptr;  // owned by Form1
};

}  // namespace vantrel::ui
