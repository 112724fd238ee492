// SIGINT, SIGTERM and SIGHUP ask a running acquisition to stop between two
// samples; a second one of them ends the program at once. A signal ignored
// when the program starts (nohup) stays ignored.
#pragma once

#include "acquisition/stop_request.h"

namespace vantrel::cli {

// stop must live as long as the handlers may run (the whole program).
void StopOnSignals(StopRequest& stop);

}  // namespace vantrel::cli
