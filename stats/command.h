// What a subcommand gets: the parsed command line, the run's I/O, and the readers of the
// options that many subcommands share (the period, the area list, the output format, the
// history opened for reading). Each subcommand family has its file: import_command,
// view_commands, publish_command; run.cpp dispatches to them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"
#include "stats/area_list.h"
#include "stats/format.h"
#include "stats/history.h"
#include "stats/period.h"
#include "stats/reasons.h"
#include "stats/run.h"
#include "stats/usage.h"

namespace stats {

struct Invocation {
    Io& io;
    std::map<std::string, std::string, std::less<>> values;  // options by long name
    std::vector<std::string> operands;                       // the words after the subcommand
    std::string db_path;       // --db, TALWICK_DB or TALWICK.DB, as given (matched ignoring case)
    board::LocalTime now;      // the date the run takes as today
    long today = 0;            // its day number
    bool new_history = false;  // the import makes the history

    bool has(std::string_view option) const { return values.find(option) != values.end(); }
    // The option's value; `fallback` when it was not given.
    std::string value(std::string_view option, const std::string& fallback = {}) const {
        const auto found = values.find(option);
        return found == values.end() ? fallback : found->second;
    }
};

// The shared view options.
Period view_period(const Invocation& call);
Format view_format(const Invocation& call);
// The area list of --areas, read whole; nothing without the option. A file of no known layout
// raises BadAreaList naming it.
std::optional<AreaList> view_area_list(const Invocation& call);
// The history's path on the host, its name matched ignoring case; a directory on the way that
// cannot be read raises UnreadableFile.
std::string history_path(const Invocation& call);
// The history opened for the views (it must exist); never written.
std::unique_ptr<History> open_view_history(const Invocation& call);
// The whole of a file (a log name style path: "\" or "/", names matched ignoring case);
// `what_file` names it in a message ("the area list").
std::string read_whole_file(const std::string& name, const std::string& what_file);
// A whole number option from `min` to `max`, `fallback` when not given.
long number_option(const Invocation& call, std::string_view option, long min, long max,
                   long fallback);

}  // namespace stats
