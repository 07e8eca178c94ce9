// Host errors mapped to DOS error numbers, and the I/O error stop.
#include "common/errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/file_system.h"

namespace board {

// Turns a failed host call into the number and text of a stop. The errno picks the DOS number, and
// values outside the table fall back on the kind of operation. The helpers below throw that number
// as an IoError with a place and an optional detail, and the last two functions turn a caught one
// into its lines.
int dos_error(int errno_value, IoOp op) {
    switch (errno_value) {
        case ENOENT:
            return dos::kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return dos::kPathNotFound;
        case EMFILE:
        case ENFILE:
            return dos::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
        case EEXIST:
        case ENOTEMPTY:
            return dos::kAccessDenied;
        case EXDEV:
            return dos::kNotSameDevice;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
        case EPIPE:
            return dos::kShortWrite;
        default:
            break;
    }
    // EIO, for example, has no case above: a failed read then gives 100, a failed write 101 and a
    // failed open 5.
    switch (op) {
        case IoOp::kRead:
            return dos::kShortRead;
        case IoOp::kWrite:
            return dos::kShortWrite;
        default:
            return dos::kAccessDenied;
    }
}

int missing_name_error(const std::string& path) {
    std::string dir = ".";
    std::size_t slash = path.find_last_of('/');
    // "/a" is looked up in "/", "x/a" in "x", and a bare name in ".".
    if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (file_system().stat(dir, st) == 0 && S_ISDIR(st.st_mode)) return dos::kFileNotFound;
    return dos::kPathNotFound;
}

void io_stop(int code, std::string where, std::string detail) {
    throw IoError{code, std::move(where), std::move(detail)};
}

void io_stop_errno(IoOp op, std::string where) {
    const int saved = errno;
    io_stop(dos_error(saved, op), std::move(where));
}

void io_stop_errno(IoOp op, std::string where, const std::string& doing) {
    // Copied before the strings are built, since the allocations there may change errno.
    const int saved = errno;
    io_stop(dos_error(saved, op), std::move(where), doing + ": " + reason_text(saved));
}

std::string reason_text(int errno_value) {
    char buffer[256];
    return ::strerror_r(errno_value, buffer, sizeof buffer);  // the GNU form: it answers the text
}

std::string runtime_error_line(const IoError& error) {
    return "Runtime error " + std::to_string(error.code) + " at " + error.where + ".";
}

std::string error_detail(const IoError& error) {
    if (!error.detail.empty()) return error.detail;
    return "error " + std::to_string(error.code) + " at " + error.where;
}

}  // namespace board
