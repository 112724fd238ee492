/*
 * Writes a recording to a file through one descriptor, opened and closed here. CsvWriter takes the
 * rows, one per sample or merged by WideCsvRows, and syncs them before the close. Whatever throws
 * in between, the descriptor is closed and the exception goes on to the caller.
 */
#include "scope/csv_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

#include "acquisition/csv_writer.h"
#include "acquisition/wide_csv.h"

namespace vantrel::scope {

void ExportCsv(const Recording& recording, const QString& path, std::optional<WallTime> start, bool wide) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw EWriteFailure("Impossible de créer " + name.toStdString() + " : " + std::strerror(errno));
    }
    try {
        CsvWriter writer(fd, name.toStdString(), start);
        if (wide) {
            WideCsvRows rows(recording.inputs(), start);
            writer.writeRow(rows.header());
            recording.forEachSample([&](const Sample& sample) { writer.writeRow(rows.add(sample)); });
            // finish() gives one more row after the last sample, so it comes after the loop.
            writer.writeRow(rows.finish());
        } else {
            writer.writeHeader();
            recording.forEachSample([&writer](const Sample& sample) { writer.write(sample); });
        }
        writer.sync();
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A close can report a write error that no earlier call did.
    if (::close(fd) != 0) {
        throw EWriteFailure("Écriture impossible dans " + name.toStdString() + " : " + std::strerror(errno));
    }
}

}  // namespace vantrel::scope
