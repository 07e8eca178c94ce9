// Lines for standard error: one per failure, naming the program, what it was doing, the file as
// found on disk and the system's reason ("talwick: cannot create /bbs/TALWICK.DAT: Permission
// denied"). The screen keeps its own lines; these are for a cron mail read on its own.
//
// Writes go straight to file descriptor 2; a failure to write one is passed over, since the exit
// code still tells. Tests capture the lines with DiagnosticCapture instead.
#pragma once

#include <string>
#include <string_view>

namespace board {

// The name that starts every line ("talwick", "morvane"); set once by main.
void set_program_name(std::string_view name);

// Writes "<program>: <message>" and a line end to standard error.
void diagnostic(std::string_view message);

// While one exists, diagnostic() adds its lines (with their line ends) to `lines()` instead of
// writing them to standard error.
class DiagnosticCapture {
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    const std::string& lines() const { return lines_; }

private:
    friend void diagnostic(std::string_view message);
    std::string lines_;
    DiagnosticCapture* previous_;
};

}  // namespace board
