// Importing board logs into the usage history: every entry talwick counts, recorded once
// however often a log (or a log that overlaps it) is imported. One transaction per import: a
// failure or a kill leaves the history as it was before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "stats/history.h"
#include "talwick/convertdate.h"
#include "talwick/scan.h"

namespace stats {

struct ImportCounts {
    std::int64_t added = 0;  // entries new to the history
    std::int64_t known = 0;  // entries the history held already
    std::int64_t lines = 0;  // lines read, all logs together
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
    talwick::RunDate today;         // gives the log dates their year
    std::string imported_at;        // for the imports table ("1991-08-12 14:03:07")
    talwick::ScanOptions scan;      // how the logs are read (windows, worker threads)
};

// Opens each log of `paths` for reading; one that cannot be opened raises UnreadableFile.
std::vector<std::unique_ptr<board::InFile>> open_logs(const std::vector<std::string>& paths);

// Imports every log (`logs`, opened from `request.logs`) in one transaction. A read error
// raises UnreadableFile naming the log and changes nothing.
ImportCounts import_logs(History& history, const ImportRequest& request,
                         std::vector<std::unique_ptr<board::InFile>>& logs,
                         const std::function<void(const ImportProgress&)>& progress = {});

}  // namespace stats
