/*
 * Opens, syncs and closes the place a CSV goes to, returning failures as French text and not as
 * exceptions. A caller opens first, writes to fd, syncs the folder if created is set, and closes
 * last; standard output passes through the same steps but is never closed.
 */
#include "cli/csv_destination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::cli {

CsvDestination OpenCsvDestination(const std::string& file) {
    CsvDestination d;
    if (file.empty()) {
        d.fd = STDOUT_FILENO;
        d.name = "la sortie standard";
        return d;
    }
    d.name = file;
    // O_EXCL makes this open succeed only for a new file, which is how created is known without a
    // separate check. An existing file fails with EEXIST and is opened again below, emptied.
    d.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    d.created = d.fd >= 0;
    if (d.fd < 0 && errno == EEXIST) d.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (d.fd < 0) d.failure = "Écriture impossible dans " + file + " : " + std::strerror(errno);
    return d;
}

// A new file's name is durable only once its folder is synced.
std::string SyncFolderOf(const std::string& path) {
    // The folder is what precedes the last slash: "a/b.csv" gives "a", "/b.csv" gives "/", and
    // "b.csv" gives ".".
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // EINVAL and EROFS mean that this file system does not sync folders, which is not a
        // failure of the writing.
        if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
        ::close(fd);
    }
    return error == 0 ? std::string() : "Écriture impossible dans " + folder + " : " + std::strerror(error);
}

std::string CloseCsvDestination(const CsvDestination& destination) {
    // The order of the tests matters: close is reached only for a real file. Its result is checked
    // because some file systems report a failed write only at close.
    if (destination.fd < 0 || destination.fd == STDOUT_FILENO || ::close(destination.fd) == 0) return {};
    return "Écriture impossible dans " + destination.name + " : " + std::strerror(errno);
}

}  // namespace vantrel::cli
