// What the bulletin and the web page show, as plain values taken from the history, and the few
// text helpers both outputs share (dates, shares, bar lengths).
//
// Names and descriptions are bytes of the board's character set (code page 437), as the log and
// the area list hold them. Nothing here names a caller: callers are only ever counted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stats {

// One of the most entered areas of the period.
struct PublishedArea {
    std::string area;         // name without its trailing blanks
    std::string description;  // from the area list; empty when none
    std::int64_t entries = 0;
    std::int64_t callers = 0;  // different callers
    std::int64_t previous = 0;  // entries in the period before, when the publication has one
};

// An area of the area list with no entry in the period.
struct UnreadArea {
    std::string area;
    std::string description;
    std::string last;  // ISO date of its last entry before the period; empty: never entered
};

enum class TrendUnit { kWeek, kMonth };

// Entries of one week (from its Monday) or one month (from its first day).
struct PublishedBucket {
    std::string start;  // ISO date of the bucket's first day
    std::int64_t entries = 0;
};

struct Publication {
    std::string first;  // ISO dates of the period; both empty when it is unbounded and empty
    std::string last;
    std::string title;               // the board's name, put above the figures; empty: none (UTF-8)
    std::string updated;             // local date and time the output was made, "YYYY-MM-DD HH:MM"
    std::int64_t entries = 0;        // totals of the period over all areas
    std::int64_t callers = 0;        // different callers over all areas
    std::int64_t areas = 0;          // areas with an entry
    std::vector<PublishedArea> top;  // most entered first
    std::string before_first;        // ISO dates of the period before (stats/change.h); both
    std::string before_last;         //   empty when there is none: no change is shown
    TrendUnit trend_unit = TrendUnit::kMonth;
    std::vector<PublishedBucket> trend;      // in time order, empty buckets included
    std::array<std::int64_t, 24> hours{};    // entries by hour of the day
    std::array<std::int64_t, 7> weekdays{};  // entries by day of the week, Monday first
    bool area_list = false;                  // an area list was given: `unread` is meaningful
    std::vector<UnreadArea> unread;          // of the area list only, in name order
};

// Weeks for a period of fewer than 92 days, months otherwise (also for an empty period).
TrendUnit trend_unit_for(std::string_view first, std::string_view last);

// "01 Dec 2026" for "2026-12-01"; any text that is not an ISO date comes back unchanged.
std::string day_text(std::string_view iso);
// "Dec 2026" for "2026-12-01".
std::string month_text(std::string_view iso);
// "01 Dec 2026 14:03" for "2026-12-01 14:03": the one date form of both outputs.
std::string moment_text(std::string_view iso_moment);
// "from 01 Dec 2026 to 20 Dec 2026", "on 20 Dec 2026", or "" for an empty period.
std::string period_text(const Publication& publication);

// `part` of `whole` in percent with one decimal, "12.3%", rounded half up; "0.0%" when `whole`
// is 0.
std::string share_text(std::int64_t part, std::int64_t whole);

// Length of the bar for `value` when `max` fills `width` columns, in half columns: rounded, and
// at least one half column for any value above 0.
int bar_halves(std::int64_t value, std::int64_t max, int width);

}  // namespace stats
