// The callers of the period, for the sysop alone: each caller's entries, areas and sessions,
// and the start of the last call. Only this view names callers; the bulletin and the page
// never do. A session is one with an area entry: the history holds entries only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/format.h"
#include "stats/period.h"
#include "stats/sqlite.h"

namespace stats {

struct CallerRow {
    std::string name;  // upper case, code page 437 bytes
    std::int64_t entries = 0;
    std::int64_t areas = 0;     // different areas entered
    std::int64_t sessions = 0;  // sessions with an entry
    long last_day = 0;          // the start of the last of them
    int last_time = -1;         // seconds since midnight; -1 when the log gave no time
};

// The callers with an entry in the period, the most entries first, ties by name; at most
// `limit` of them (0: all). Entries before a log's first session have no caller and are in none.
std::vector<CallerRow> period_callers(Database& db, const Period& period, std::size_t limit);

std::string format_callers(const std::vector<CallerRow>& rows, const Period& period, Format format);

}  // namespace stats
