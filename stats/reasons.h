// A file talwick-stats must read that cannot be read, and the words its messages give for the
// DOS error number of a failed file operation: one table for every message, reading or writing.
#pragma once

#include <stdexcept>
#include <string>

namespace stats {

// A file the run must read cannot be read (missing, a directory, no permission, a read error).
struct UnreadableFile : std::runtime_error {
    UnreadableFile(const std::string& what_file, const std::string& path, int dos_code)
        : std::runtime_error(what_file), path(path), code(dos_code) {}
    std::string path;  // as on disk when it exists, else as given
    int code;          // the DOS error number of the I/O error stop
};

enum class Access {
    kRead,   // the file was being opened or read
    kWrite,  // the file was being created or written: a missing name is a missing directory
};

// "no such file", "access denied", "the disk is full", ...
std::string reason_of(int dos_code, Access access);

}  // namespace stats
