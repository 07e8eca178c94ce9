// The summaries of the history's entries.
#include "stats/summaries.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace stats {
namespace {

// Adds each count to its row, in key order (the rows near each other in the table).
template <class Bind>
void add_counts(std::unordered_map<std::uint64_t, std::int64_t>& counts, Statement& upsert,
                Bind bind) {
    std::vector<std::pair<std::uint64_t, std::int64_t>> rows(counts.begin(), counts.end());
    std::sort(rows.begin(), rows.end());
    for (const auto& [key, entries] : rows) {
        bind(key);
        upsert.bind(3, entries);
        upsert.step();
        upsert.reset();
    }
    counts.clear();
}

}  // namespace

Summaries::Summaries(Database& db)
    : area_days_upsert_(db,
                        "INSERT INTO area_days(area, day, entries) VALUES(?1, ?2, ?3)"
                        " ON CONFLICT DO UPDATE SET entries = entries + excluded.entries"),
      area_callers_upsert_(db,
                           "INSERT INTO area_callers(area, caller, entries) VALUES(?1, ?2, ?3)"
                           " ON CONFLICT DO UPDATE SET entries = entries + excluded.entries"),
      day_hours_upsert_(db,
                        "INSERT INTO day_hours(day, hour, entries) VALUES(?1, ?2, ?3)"
                        " ON CONFLICT DO UPDATE SET entries = entries + excluded.entries") {}

void Summaries::remove(Database& db, std::int64_t area, std::int64_t caller, std::int64_t day,
                       std::int64_t time) {
    const std::int64_t hour = time < 0 ? -1 : time / 3600;
    struct Row {
        const char* table;
        const char* first;
        const char* second;
        std::int64_t a, b;
    };
    for (const Row& row : {Row{"area_days", "area", "day", area, day},
                           Row{"area_callers", "area", "caller", area, caller},
                           Row{"day_hours", "day", "hour", day, hour}}) {
        const std::string where = std::string(" WHERE ") + row.first + " = ?1 AND " + row.second +
                                  " = ?2";
        Statement less(db, std::string("UPDATE ") + row.table + " SET entries = entries - 1" +
                               where);
        less.bind(1, row.a).bind(2, row.b);
        less.step();
        Statement gone(db, std::string("DELETE FROM ") + row.table + where + " AND entries <= 0");
        gone.bind(1, row.a).bind(2, row.b);
        gone.step();
    }
}

void Summaries::flush() {
    add_counts(area_days_, area_days_upsert_, [this](std::uint64_t key) {
        area_days_upsert_.bind(1, static_cast<std::int64_t>(key >> 16))
            .bind(2, static_cast<std::int64_t>(key & 0xFFFF));
    });
    add_counts(area_callers_, area_callers_upsert_, [this](std::uint64_t key) {
        area_callers_upsert_.bind(1, static_cast<std::int64_t>(key >> 32))
            .bind(2, static_cast<std::int64_t>(key & 0xFFFFFFFFu));
    });
    add_counts(day_hours_, day_hours_upsert_, [this](std::uint64_t key) {
        day_hours_upsert_.bind(1, static_cast<std::int64_t>(key >> 8))
            .bind(2, static_cast<std::int64_t>(key & 0xFF) - 1);
    });
}

}  // namespace stats
