// The questions asked of the usage history, each answered as plain rows: what the formatters
// (text, CSV, JSON, and any later output) turn into text. Nothing here writes.
//
//   totals(db, period)                          entries, callers, areas, first and last day
//   top_areas(db, period, sort, limit, list)    per area: entries, callers, share, first, last
//   unread_areas(db, period, list)              areas not read in the period / never read
//   trend(db, period, by, area)                 entries per day, week or month
//   hour_histogram(db, period)                  entries per hour of the day (0 to 23)
//   weekday_histogram(db, period)               entries per day of the week (Monday first)
//
// Days are day numbers (common/calendar.h). An area list, when given, adds each area's description.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/area_list.h"
#include "stats/period.h"
#include "stats/sqlite.h"

namespace stats {

struct Totals {
    std::int64_t entries = 0;
    std::int64_t callers = 0;  // distinct callers (entries before a log's first session: none)
    std::int64_t areas = 0;    // areas with an entry
    long first = 0;            // first and last day with an entry (0 when there is none)
    long last = 0;
};
Totals totals(Database& db, const Period& period);

struct TopRow {
    std::string area;  // code page 437 bytes, no trailing blanks
    std::int64_t entries = 0;
    std::int64_t callers = 0;
    double share = 0;  // of all entries in the period, 0 to 1
    long first = 0;    // first and last day with an entry in the period
    long last = 0;
    std::string description;  // from the area list; empty without one
    std::int64_t previous = 0;  // entries in the period before (stats/change.h), when asked
};

enum class TopSort { kEntries, kCallers, kName, kLast };

// Areas with an entry in the period, in `sort` order (the most first; by name A to Z), ties by
// name; at most `limit` of them (0: all).
std::vector<TopRow> top_areas(Database& db, const Period& period, TopSort sort, std::size_t limit,
                              const AreaList* list);

struct UnreadRow {
    std::string area;
    std::optional<long> last;  // the last day with an entry before the period; none: never read
    std::string description;
};

// Areas with entries before the period and none in it (by name), then the areas of the list
// that have no entry at all (in the list's order).
std::vector<UnreadRow> unread_areas(Database& db, const Period& period, const AreaList* list);

enum class TrendBy { kDay, kWeek, kMonth };

struct TrendBucket {
    long first = 0;  // first day of the bucket (a week starts on Monday)
    long last = 0;   // its last day
    std::int64_t entries = 0;
};

// True when the history knows the area (its name as the history keeps it).
bool has_area(Database& db, const std::string& area);

// The days a trend spans: from the bucket of `first` to the bucket of `last`, empty buckets
// included.
struct TrendSpan {
    long first = 0;
    long last = 0;
};

// Buckets from the first with an entry to the last, those between them with none included, or
// every bucket of `span` when one is given. With `area`, only that area's entries (its name as
// the history keeps it).
std::vector<TrendBucket> trend(Database& db, const Period& period, TrendBy by,
                               const std::optional<std::string>& area,
                               const std::optional<TrendSpan>& span = std::nullopt);

// Entries per hour 0 to 23 (an entry whose line has no readable time is in none).
std::array<std::int64_t, 24> hour_histogram(Database& db, const Period& period);
// Entries per weekday, index 0 Monday to 6 Sunday.
std::array<std::int64_t, 7> weekday_histogram(Database& db, const Period& period);

}  // namespace stats
