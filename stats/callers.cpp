// The callers of the period.
#include "stats/callers.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "common/calendar.h"

namespace stats {
namespace {

std::string last_call(const CallerRow& row) {
    std::string out = board::iso_date(row.last_day);
    if (row.last_time >= 0) {
        char time[16];
        std::snprintf(time, sizeof time, " %02d:%02d", row.last_time / 3600,
                      row.last_time / 60 % 60);
        out += time;
    }
    return out;
}

}  // namespace

std::vector<CallerRow> period_callers(Database& db, const Period& period, std::size_t limit) {
    std::vector<CallerRow> rows;
    std::unordered_map<std::int64_t, std::size_t> row_of;
    {
        Statement select(db,
                         "SELECT c.id, c.name, count(*), count(DISTINCT e.area) FROM entries e"
                         " JOIN callers c ON c.id = e.caller WHERE e.day BETWEEN ?1 AND ?2"
                         " GROUP BY c.id");
        select.bind(1, period.low()).bind(2, period.high());
        while (select.step()) {
            CallerRow row;
            row.name = select.text(1);
            row.entries = select.integer(2);
            row.areas = select.integer(3);
            row_of.emplace(select.integer(0), rows.size());
            rows.push_back(std::move(row));
        }
    }
    Statement sessions(
        db,
        "SELECT caller, count(*), max(session_day * 86401 + session_time + 1)"
        " FROM (SELECT DISTINCT caller, session_day, session_time, repeat"
        " FROM entries WHERE caller != 0 AND day BETWEEN ?1 AND ?2) GROUP BY caller");
    sessions.bind(1, period.low()).bind(2, period.high());
    while (sessions.step()) {
        const auto found = row_of.find(sessions.integer(0));
        if (found == row_of.end()) continue;
        CallerRow& row = rows[found->second];
        row.sessions = sessions.integer(1);
        // The start as one number: the day, and its time plus one (0: no time).
        const std::int64_t moment = sessions.integer(2);
        row.last_day = static_cast<long>(moment / 86401);
        row.last_time = static_cast<int>(moment % 86401) - 1;
    }
    std::sort(rows.begin(), rows.end(), [](const CallerRow& a, const CallerRow& b) {
        if (a.entries != b.entries) return a.entries > b.entries;
        return a.name < b.name;
    });
    if (limit > 0 && rows.size() > limit) rows.resize(limit);
    return rows;
}

std::string format_callers(const std::vector<CallerRow>& rows, const Period& period,
                           Format format) {
    if (format == Format::kCsv) {
        std::vector<std::vector<std::string>> lines;
        for (const CallerRow& row : rows) {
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
    if (rows.empty()) return out;
    constexpr std::size_t kNameWidth = 24;
    out += '\n';
    out += padded("Caller", kNameWidth) + "  Entries  Areas  Sessions  Last call\n";
    for (const CallerRow& row : rows) {
        out += line_of(padded(shown(row.name), kNameWidth) + "  " + right(row.entries, 7) + "  " +
                       right(row.areas, 5) + "  " + right(row.sessions, 8) + "  " + last_call(row));
    }
    return out;
}

}  // namespace stats
