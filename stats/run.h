// talwick-stats: the command line (GNU options, one table of subcommands), the history opened
// for each subcommand, and the one place where failures become messages and exit codes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"

namespace stats {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // the history could not be read or written (a full
                                            // disk, an I/O error); an import changed nothing
inline constexpr int kExitUsage = 2;        // a bad option, value or subcommand
inline constexpr int kExitForeign = 3;      // the file is not a history of this program
inline constexpr int kExitNewerSchema = 4;  // the history is of a newer schema
inline constexpr int kExitBusy = 5;         // another import held the history too long
inline constexpr int kExitNotFound = 6;     // a log, the area list or the history is missing

// What a run talks to.
struct Io {
    std::function<void(std::string_view)> out;  // standard output
    bool terminal = false;                      // standard output is a terminal (progress bar)
    const board::Clock& clock;
    std::string env_db;  // TALWICK_DB; empty when unset
};

// `args` are the command line's arguments without the program name.
int run(const std::vector<std::string>& args, Io& io);

}  // namespace stats
