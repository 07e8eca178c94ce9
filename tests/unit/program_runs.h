// Both programs as the whole-run fault tests run them in process: each with the files of a board
// it has run on before, the files its run replaces, and the board log it adds to.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "common/file_system.h"
#include "morvane/run.h"
#include "talwick/run.h"
#include "tests/unit/console_fakes.h"

namespace runs {

struct Program {
    const char* name;
    int (*run)(const std::vector<std::string>&, board::Console&, const board::Clock&);
    std::vector<std::string> parameters;
    std::map<std::string, std::string> before;  // the files of the current directory
    std::vector<std::string> set;               // the files it replaces, the main one first
    std::string log;                            // the board log it adds to, if any
};

inline std::string user_records() {
    std::string out;
    for (int i = 0; i < 3; ++i) {
        std::string r(180, static_cast<char>('a' + i));
        r[161] = 0;  // the record length byte of a user file of 180-byte records
        r[136] = '7';
        r[137] = '3';
        out += r;
    }
    return out;
}

inline const Program kPrograms[] = {
    {"talwick with a data file, backup and report",
     talwick::run,
     {"LOG"},
     {{"LOG", "# 12 Aug 14:03:07 MAX  Msg.area fidonews\n"},
      {"TALWICK.BAK", "old backup"},
      {"TALWICK.DAT", std::string("\x0d             \x90\x01\0\0\0\0\0\0\0\0\0\0", 26)},
      {"TALWICK.RPT", "old report"}},
     {"TALWICK.DAT", "TALWICK.BAK", "TALWICK.RPT"},
     {}},
    {"morvane with a user file, backup and board log",
     morvane::run,
     {"-Q", "-LBOARD.LOG"},
     {{"BOARD.LOG", "old log\r\n"}, {"USER.BAK", "old backup"}, {"USER.BBS", user_records()}},
     {"USER.BBS", "USER.BAK"},
     "BOARD.LOG"},
};

// Runs `program` in the current directory with `files` in use; answers its exit code. What it
// shows and writes for standard error is not looked at.
inline int run_with(board::FileSystem& files, const Program& program) {
    fakes::Transcript screen;
    board::DiagnosticCapture errors;
    const board::FileSystemOverride use(files);
    return program.run(program.parameters, screen.console, screen.clock);
}

}  // namespace runs
