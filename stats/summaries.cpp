// The summaries of the history's entries.
#include "stats/summaries.h"

#include <algorithm>
#include <string>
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
    : area_days_upsert_(db,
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
      day_hours_gone_(db, "DELETE FROM day_hours WHERE day = ?1 AND hour = ?2 AND entries <= 0") {}

void Summaries::flush(bool only_full) {
    if (!only_full || area_days_.full())
        add_counts(area_days_, area_days_upsert_, area_days_gone_,
                   [](Statement& statement, std::uint64_t key) {
                       statement.bind(1, static_cast<std::int64_t>(key >> 16))
                           .bind(2, static_cast<std::int64_t>(key & 0xFFFF));
                   });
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
