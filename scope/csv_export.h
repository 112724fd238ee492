// The samples held, written as the CSV of `vantrel-acq log`.
#pragma once

#include <QString>

#include "scope/recording.h"

namespace vantrel::scope {

// Creates or replaces the file. Throws EWriteFailure (French message) when
// it cannot be opened or written.
void ExportCsv(const Recording& recording, const QString& path);

}  // namespace vantrel::scope
