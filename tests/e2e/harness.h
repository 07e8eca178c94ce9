// Running the built programs in a fresh temporary directory, and reading what they leave.
#pragma once

#include <sys/types.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

struct Result {
    int exit_code = -1;   // the exit code, or 128 + signal number when killed
    std::string screen;   // everything written to standard output
    std::string errors;   // everything written to standard error (on a terminal: in `screen`)
};

struct RunOptions {
    std::string faketime;            // "YYYY-MM-DD HH:MM:SS": the program's clock starts there
    long max_file_blocks = -1;       // RLIMIT_FSIZE in 512-byte blocks (SIGXFSZ ignored), -1 = none
    // Run without the superuser's power over permission bits, so that a directory without read
    // permission cannot be listed, as for any other user.
    bool bound_by_permissions = false;
};

// A fresh directory removed again at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs `program` with `args` in `dir`, TZ=UTC, standard output captured (not a terminal).
// A tool the run needs (libfaketime) that is not installed makes it throw: the test fails.
// A run of strace has the leak check of a sanitized program turned off (it cannot work under
// ptrace).
Result run(const std::string& program, const std::vector<std::string>& args,
           const std::string& dir, const RunOptions& options = {});

// Runs a shell command line on a pseudo-terminal (`script -qc`) in `dir`; the raw bytes shown.
// Throws when `script` (or libfaketime, when asked for) is not installed.
Result run_on_terminal(const std::string& command_line, const std::string& dir,
                       const RunOptions& options = {});

std::string read_file(const std::string& path);
// `text` without the minute a bulletin or a page says it was made ("Updated 31 Dec 2026 23:28"
// becomes "."): that minute moves on while a test runs.
std::string without_made_minute(std::string text);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// Names in `dir`, sorted.
std::vector<std::string> list_dir(const std::string& dir);
// The screen split into lines at "\n".
std::vector<std::string> lines_of(const std::string& screen);
// True when libfaketime is installed (date-dependent tests need it).
bool have_faketime();
// The environment entries that start a program's clock at `moment` ("YYYY-MM-DD HH:MM:SS"):
// libfaketime preloaded, the moment in FAKETIME. The library is used without the `faketime`
// wrapper, which leaves a semaphore and shared memory named after its pid behind when it is
// killed, and then fails for a later wrapper that gets the same pid. Throws when the library
// is not installed.
std::vector<std::string> faketime_env(const std::string& moment);
// `argv` run through `env` with those entries: the program keeps env's pid.
std::vector<std::string> at_moment(const std::string& moment, std::vector<std::string> argv);

// One entry of a directory as a snapshot keeps it.
struct Entry {
    enum class Kind { kFile, kDirectory, kNamedPipe, kSymlink, kOther };
    Kind kind = Kind::kOther;
    mode_t mode = 0;    // the permission bits (07777)
    std::string bytes;  // a file's bytes ("(unreadable)" when they cannot be read); a link's target
    bool operator==(const Entry&) const = default;
};
// Every entry under a directory, by its path relative to it ("bbs/USER.BBS"; a directory's path
// ends in "/"), symbolic links not followed.
using Snapshot = std::map<std::string, Entry>;
Snapshot snapshot(const std::string& dir);

// Permission bits as four octal digits: "0644".
std::string mode_text(mode_t mode);
// An entry in words: "0644 " and a file's bytes, "directory 0755", "named pipe",
// "symbolic link to " and the target, "other".
std::string describe(const Entry& entry);
// Every entry of a snapshot in words, by its path.
std::map<std::string, std::string> described(const Snapshot& snapshot);
// The entries directly in the directory, by name: a file's bytes, "<not a file>" for the rest.
std::map<std::string, std::string> contents(const Snapshot& snapshot);

// For test failure messages.
void PrintTo(const Entry& entry, std::ostream* out);

}  // namespace e2e
