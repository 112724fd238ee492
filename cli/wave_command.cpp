// vantrel-acq wave: the generation run, and its summary.
#include <cstdio>
#include <optional>
#include <vector>

#include "acquisition/generation.h"
#include "card/output_reservation.h"
#include "cli/commands.h"

namespace vantrel::cli {
namespace {

void Summary(std::FILE* err, const GenerationSummary& s) {
    std::fprintf(err,
                 "Fin : %llu mises à jour en %.3f s, %llu en retard, %llu sautées, retard maximal %.0f µs%s.\n",
                 static_cast<unsigned long long>(s.updates), static_cast<double>(s.elapsed.count()) * 1e-9,
                 static_cast<unsigned long long>(s.late), static_cast<unsigned long long>(s.skipped),
                 static_cast<double>(s.worstLateness.count()) * 1e-3, s.stopped ? ", arrêt demandé" : "");
}

}  // namespace

int RunWave(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    Generation generation(request.wave, clock, stop);
    // The outputs driven are this program's until its end: another
    // program's send to them is refused, naming it.
    std::vector<int> outputs;
    if (request.wave.sa1) outputs.push_back(1);
    if (request.wave.sa2) outputs.push_back(2);
    // Optional so that the constructor can throw inside the try below, while the reservation
    // itself lasts until the function returns, past the run and its summary.
    std::optional<OutputReservation> reservation;
    try {
        reservation.emplace(outputs);
    } catch (const PanelFailure& failure) {
        ReportFailure(terminal.err, failure.what());
        return 1;
    }
    try {
        // Named, since a temporary would end before run() starts; on a failure it is destroyed
        // before the handler reports.
        const RealtimeRun realtime(request, terminal.err);
        Summary(terminal.err, generation.run());
        return 0;
    } catch (const PanelFailure& failure) {
        ReportFailure(terminal.err, failure.what());
        // The generation is declared outside the try, so its counts can still be read after run()
        // has thrown.
        Summary(terminal.err, generation.summary());
        return 1;
    }
}

}  // namespace vantrel::cli
