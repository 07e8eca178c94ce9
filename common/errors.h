// The I/O error stop shared by both programs.
//
// Every failed file operation raises IoError with the DOS error number already decided; the
// program's run function catches it once, writes "Runtime error N at L." and returns N as the
// exit code. The host-to-DOS table lives in dos_error() alone.
#pragma once

#include <string>

namespace board {

// DOS error numbers the programs report and exit with.
namespace dos {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kShortRead = 100;   // a read got less than a whole record
inline constexpr int kShortWrite = 101;  // a write wrote less than asked
}  // namespace dos

// What a failed host call was doing; decides the number of errors that have no DOS twin.
enum class IoOp { kOpen, kRead, kWrite, kOther };

struct IoError {
    int code;            // DOS error number, also the exit code
    std::string where;   // place in the program, shown after " at "
    std::string detail;  // for standard error: what failed on which file and why; may be empty
};

// The DOS number for a host errno value.
int dos_error(int errno_value, IoOp op);

// DOS number for a failed lookup of `path` (errno ENOENT): 2 when its directory exists, else 3.
int missing_name_error(const std::string& path);

// Raise the I/O error stop; `detail` is the line for standard error (diagnostics.h).
[[noreturn]] void io_stop(int code, std::string where, std::string detail = {});
// Raise the I/O error stop for the current errno.
[[noreturn]] void io_stop_errno(IoOp op, std::string where);
// The same, with the line for standard error: `doing` ("cannot create TALWICK.DAT"), then ": "
// and the system's reason for the current errno.
[[noreturn]] void io_stop_errno(IoOp op, std::string where, const std::string& doing);

// The system's reason for an errno value ("Permission denied").
std::string reason_text(int errno_value);

// The line the run function writes for a stop: "Runtime error 5 at NEWTYPE/open."
std::string runtime_error_line(const IoError& error);
// The line for standard error of a stop: its detail, or for a stop raised without one, its
// number and place ("error 5 at NEWTYPE/open"), so that no stop goes unsaid there.
std::string error_detail(const IoError& error);

}  // namespace board
