// Importing board logs into the usage history: every entry talwick counts, recorded once
// however often a log (or a log that overlaps it) is imported. One transaction per import: a
// failure or a kill leaves the history as it was before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/calendar.h"
#include "stats/history.h"
#include "stats/log_dates.h"
#include "talwick/convertdate.h"
#include "talwick/scan.h"

namespace stats {

// How one log was dated.
struct LogDating {
    std::string log;  // as named in the request
    LogReference reference;
    bool read_once = false;    // not a file (a pipe): read once, as one year up to the reference
    bool in_no_order = false;  // its months in no order over more than a year, read as one year
                               // up to the --today date
    int first_year = 0;        // the years of its entries (0: none)
    int last_year = 0;
};

struct ImportCounts {
    std::int64_t added = 0;  // entries new to the history
    std::int64_t known = 0;  // entries the history held already
    std::int64_t lines = 0;  // lines read, all logs together
    std::vector<LogDating> logs;  // in the order imported
};

// A log whose months are in no order over more than a year, and no --today to read it by:
// nothing of the import was kept.
struct UndatableLog : std::runtime_error {
    explicit UndatableLog(const std::string& log) : std::runtime_error(log), log(log) {}
    std::string log;
};

// How far the logs have been read, for the progress bar.
struct ImportProgress {
    std::uint64_t done = 0;   // bytes read, all logs together
    std::uint64_t total = 0;  // bytes of all the logs
};

// The logs to import, each already opened (so a missing log stops the import before it starts).
struct ImportRequest {
    std::vector<std::string> logs;  // host paths
    std::string sysop;              // as talwick's -S makes it
    std::optional<board::CivilDate> reference;  // the reference date of every log (--today)
    std::string imported_at;        // for the imports table ("1991-08-12 14:03:07")
    talwick::ScanOptions scan;      // how the logs are read (windows, worker threads)
    board::CivilDate today;         // the reference of a log with no date of its own
    // Every log read as talwick reads it against the reference (each month in the twelve up
    // to it), whatever its months: to hold the import to talwick's own counts.
    bool one_year = false;
};

// Opens each log of `paths` for reading; one that cannot be opened raises UnreadableFile.
std::vector<std::unique_ptr<board::InFile>> open_logs(const std::vector<std::string>& paths);

// Imports every log (`logs`, opened from `request.logs`) in one transaction, each dated by its
// own reference (log_dates.h). A read error raises UnreadableFile naming the log, a log that
// cannot be dated UndatableLog; either changes nothing.
ImportCounts import_logs(History& history, const ImportRequest& request,
                         std::vector<std::unique_ptr<board::InFile>>& logs,
                         const std::function<void(const ImportProgress&)>& progress = {});

}  // namespace stats
