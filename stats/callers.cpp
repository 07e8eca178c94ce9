// The callers of the period.
#include "stats/callers.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>
#include <unordered_map>

#include "common/calendar.h"
#include "stats/sessions.h"

namespace stats {
namespace {

// Gathers the callers of a period from its single entries and writes them as text, CSV or JSON.
// period_callers collects the counts in memory by caller id, then reads the names from the
// database, sorts and cuts the list. format_callers takes those rows as they are, so order and
// limit are settled before it runs. last_call gives the same date and optional time to all three
// formats.
std::string last_call(const CallerRow& row) {
    std::string out = board::iso_date(row.last_day);
    if (row.last_time >= 0) {
        char time[16];
        // Seconds are dropped, not rounded: 50580 gives 14:03, and so does 50639.
        std::snprintf(time, sizeof time, " %02d:%02d", row.last_time / 3600,
                      row.last_time / 60 % 60);
        out += time;
    }
    return out;
}

}  // namespace

std::vector<CallerRow> period_callers(Database& db, const Period& period, std::size_t limit) {
    // Each caller's entries, areas and sessions, gathered from the period's entries.
    struct Gathered {
        std::int64_t entries = 0;
        std::set<std::int64_t> areas;
        // A session is known by its start day, start time and repeat number together, so several
        // entries of one session count once.
        std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> sessions;
        std::int64_t last = 0;  // the last start as one number: the day, and its time plus one
    };
    std::unordered_map<std::int64_t, Gathered> gathered;
    for_each_entry(db, period.low(), period.high(), [&](const Entry& entry) {
        // Id 0 stands for an entry without a caller.
        if (entry.caller == 0) return;
        Gathered& caller = gathered[entry.caller];
        ++caller.entries;
        caller.areas.insert(entry.area);
        caller.sessions.emplace(entry.session_day, entry.session_time, entry.repeat);
        // A day takes 86401 places: 0 for an unknown time (-1), then 1 to 86400 for the seconds.
        // Day 100 without a time gives 8640100, and day 100 at 3600 gives 8643701, so a known time
        // wins over an unknown one of the same day. The division and remainder below undo this and
        // must use the same 86401.
        caller.last = std::max(caller.last, entry.session_day * 86401 + entry.session_time + 1);
    });
    std::vector<CallerRow> rows;
    Statement names(db, "SELECT id, name FROM callers");
    while (names.step()) {
        const auto found = gathered.find(names.integer(0));
        // The query reads every caller, so those without an entry in the period are passed over
        // here.
        if (found == gathered.end()) continue;
        const Gathered& caller = found->second;
        CallerRow row;
        row.name = names.text(1);
        row.entries = caller.entries;
        row.areas = static_cast<std::int64_t>(caller.areas.size());
        row.sessions = static_cast<std::int64_t>(caller.sessions.size());
        row.last_day = static_cast<long>(caller.last / 86401);
        row.last_time = static_cast<int>(caller.last % 86401) - 1;
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end(), [](const CallerRow& a, const CallerRow& b) {
        if (a.entries != b.entries) return a.entries > b.entries;
        return a.name < b.name;
    });
    // Cut only after the sort, so the callers with the most entries are the ones kept.
    if (limit > 0 && rows.size() > limit) rows.resize(limit);
    return rows;
}

std::string format_callers(const std::vector<CallerRow>& rows, const Period& period,
                           Format format) {
    if (format == Format::kCsv) {
        std::vector<std::vector<std::string>> lines;
        for (const CallerRow& row : rows) {
            // Only the name goes through csv_field; the other values are plain numbers and a date.
            lines.push_back({csv_field(shown(row.name), true), number(row.entries),
                             number(row.areas), number(row.sessions), last_call(row)});
        }
        return csv({"caller", "entries", "areas", "sessions", "last_call"}, lines);
    }
    if (format == Format::kJson) {
        std::vector<std::vector<std::string>> objects;
        for (const CallerRow& row : rows) {
            objects.push_back({member("caller", json_string(shown(row.name))),
                               member("entries", number(row.entries)),
                               member("areas", number(row.areas)),
                               member("sessions", number(row.sessions)),
                               member("last_call", json_string(last_call(row)))});
        }
        return json(objects);
    }
    std::string out =
        "Callers, " + period.label + ": " + number(static_cast<std::int64_t>(rows.size())) + "\n";
    // With no callers the text is just the line with the count of 0, without column heads.
    if (rows.empty()) return out;
    constexpr std::size_t kNameWidth = 24;
    out += '\n';
    out += padded("Caller", kNameWidth) + "  Entries  Areas  Sessions  Last call\n";
    for (const CallerRow& row : rows) {
        // The widths 7, 5 and 8 are those of the heads "Entries", "Areas" and "Sessions" above.
        out += line_of(padded(shown(row.name), kNameWidth) + "  " + right(row.entries, 7) + "  " +
                       right(row.areas, 5) + "  " + right(row.sessions, 8) + "  " + last_call(row));
    }
    return out;
}

}  // namespace stats
