// The samples held, written as the CSV of `vantrel-acq log`, long (one line
// per reading) or wide (one row per tick, one column per input).
#pragma once

#include <optional>

#include <QString>

#include "acquisition/utc_time.h"

#include "scope/recording.h"

namespace vantrel::scope {

// Creates or replaces the file; with the recording's start in absolute
// time, the CSV has its utc column. Throws EWriteFailure (French message)
// when it cannot be opened or written.
void ExportCsv(const Recording& recording, const QString& path, std::optional<WallTime> start = std::nullopt,
               bool wide = false);

}  // namespace vantrel::scope
