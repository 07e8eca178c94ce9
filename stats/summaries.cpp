// The summaries of the history's entries.
#include "stats/summaries.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace stats {
namespace {

// Adds each change to its row, in key order (the rows near each other in the table); rows that
// count nothing more after a decrease are deleted.
template <class Bind>
void add_counts(CountTable& counts, Statement& upsert, Statement& gone, Bind bind) {
    counts.drain([&](std::uint64_t key, std::int64_t change) {
        bind(upsert, key);
        upsert.bind(3, change);
        upsert.step();
        upsert.reset();
        if (change < 0) {
            bind(gone, key);
            gone.step();
            gone.reset();
        }
    });
}

}  // namespace

Summaries::Summaries(Database& db)
    : db_(db),
      area_days_upsert_(db,
                        "INSERT INTO area_days(area, day, entries) VALUES(?1, ?2, ?3)"
                        " ON CONFLICT DO UPDATE SET entries = entries + excluded.entries"),
      area_callers_upsert_(db,
                           "INSERT INTO area_callers(area, caller, entries) VALUES(?1, ?2, ?3)"
                           " ON CONFLICT DO UPDATE SET entries = entries + excluded.entries"),
      day_hours_upsert_(db,
                        "INSERT INTO day_hours(day, hour, entries) VALUES(?1, ?2, ?3)"
                        " ON CONFLICT DO UPDATE SET entries = entries + excluded.entries"),
      area_days_gone_(db, "DELETE FROM area_days WHERE area = ?1 AND day = ?2 AND entries <= 0"),
      area_callers_gone_(db,
                         "DELETE FROM area_callers WHERE area = ?1 AND caller = ?2"
                         " AND entries <= 0"),
      day_hours_gone_(db, "DELETE FROM day_hours WHERE day = ?1 AND hour = ?2 AND entries <= 0"),
      span_widened_(db,
                    "INSERT INTO area_spans(area, first_day, last_day) VALUES(?1, ?2, ?3)"
                    " ON CONFLICT DO UPDATE SET first_day = min(first_day, excluded.first_day),"
                    " last_day = max(last_day, excluded.last_day)"),
      span_made_anew_(db,
                      "UPDATE area_spans SET"
                      " first_day = (SELECT min(day) FROM area_days WHERE area = ?1),"
                      " last_day = (SELECT max(day) FROM area_days WHERE area = ?1)"
                      " WHERE area = ?1"),
      span_gone_(db,
                 "DELETE FROM area_spans WHERE area = ?1 AND NOT EXISTS"
                 " (SELECT 1 FROM area_days WHERE area = ?1)") {}

void Summaries::flush_area_days() {
    // Each area's days among the counts, to widen its span; those whose rows may have gone
    // are made anew from the days left.
    std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> spans;
    std::unordered_set<std::int64_t> narrowed;
    area_days_.drain([&](std::uint64_t key, std::int64_t change) {
        const auto day = static_cast<std::int64_t>(key >> 32);
        const auto area = static_cast<std::int64_t>(key & 0xFFFFFFFFu);
        area_days_upsert_.bind(1, area).bind(2, day).bind(3, change);
        area_days_upsert_.step();
        area_days_upsert_.reset();
        if (change < 0) {
            area_days_gone_.bind(1, area).bind(2, day);
            area_days_gone_.step();
            area_days_gone_.reset();
            if (sqlite3_changes(db_.handle()) > 0) narrowed.insert(area);
            return;
        }
        auto [span, fresh] = spans.try_emplace(area, day, day);
        if (!fresh) {
            span->second.first = std::min(span->second.first, day);
            span->second.second = std::max(span->second.second, day);
        }
    });
    std::vector<std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>>> rows(spans.begin(),
                                                                                     spans.end());
    std::sort(rows.begin(), rows.end());
    for (const auto& [area, span] : rows) {
        span_widened_.bind(1, area).bind(2, span.first).bind(3, span.second);
        span_widened_.step();
        span_widened_.reset();
    }
    for (std::int64_t area : narrowed) {
        for (Statement* statement : {&span_gone_, &span_made_anew_}) {
            statement->bind(1, area);
            statement->step();
            statement->reset();
        }
    }
}

void Summaries::flush(bool only_full) {
    if (!only_full || area_days_.full()) flush_area_days();
    if (!only_full || area_callers_.full())
        add_counts(area_callers_, area_callers_upsert_, area_callers_gone_,
                   [](Statement& statement, std::uint64_t key) {
                       statement.bind(1, static_cast<std::int64_t>(key >> 32))
                           .bind(2, static_cast<std::int64_t>(key & 0xFFFFFFFFu));
                   });
    if (!only_full || day_hours_.full())
        add_counts(day_hours_, day_hours_upsert_, day_hours_gone_,
                   [](Statement& statement, std::uint64_t key) {
                       statement.bind(1, static_cast<std::int64_t>(key >> 8))
                           .bind(2, static_cast<std::int64_t>(key & 0xFF) - 1);
                   });
}

}  // namespace stats
