// Running the built programs in a fresh temporary directory, and reading what they leave.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Result {
    int exit_code = -1;   // the exit code, or 128 + signal number when killed
    std::string screen;   // everything written to standard output
    std::string errors;   // everything written to standard error (on a terminal: in `screen`)
};

struct RunOptions {
    std::string faketime;            // "YYYY-MM-DD HH:MM:SS": run under faketime at that moment
    long max_file_blocks = -1;       // RLIMIT_FSIZE in 512-byte blocks (SIGXFSZ ignored), -1 = none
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
Result run(const std::string& program, const std::vector<std::string>& args,
           const std::string& dir, const RunOptions& options = {});

// Runs a shell command line on a pseudo-terminal (`script -qc`) in `dir`; the raw bytes shown.
Result run_on_terminal(const std::string& command_line, const std::string& dir,
                       const RunOptions& options = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// Names in `dir`, sorted.
std::vector<std::string> list_dir(const std::string& dir);
// The screen split into lines at "\n".
std::vector<std::string> lines_of(const std::string& screen);
// True when faketime is installed (date-dependent tests need it).
bool have_faketime();

}  // namespace e2e
