// Where a command's CSV goes: a file it opens (made afresh, or emptied when
// it was there) or standard output, and the folder sync that makes a new
// file's name durable.
#pragma once

#include <string>

namespace vantrel::cli {

struct CsvDestination {
    int fd = -1;
    std::string name;      // what messages call it: the path, or "la sortie standard"
    bool created = false;  // a new file: its folder is to be synced
    std::string failure;   // French, when it could not be opened (fd is -1)
};

// file: a path, or empty for standard output.
CsvDestination OpenCsvDestination(const std::string& file);

// Syncs the folder of a new file; the French failure, or nothing.
std::string SyncFolderOf(const std::string& path);

// Closes a file (never standard output); the French failure, or nothing.
std::string CloseCsvDestination(const CsvDestination& destination);

}  // namespace vantrel::cli
