// The summaries of the history's entries.
#include "stats/summaries.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace stats {

SummaryRows::SummaryRows(Database& db, const char* table, const char* first, const char* second)
    : batch_(db, batch_sql(table, first, second)),
      single_(db, std::string("INSERT INTO ") + table + "(" + first + ", " + second +
                      ", entries) VALUES(?1, ?2, ?3)"
                      " ON CONFLICT DO UPDATE SET entries = entries + excluded.entries"),
      gone_(db, std::string("DELETE FROM ") + table + " WHERE " + first + " = ?1 AND " + second +
                    " = ?2 AND entries <= 0") {}

std::string SummaryRows::batch_sql(const char* table, const char* first, const char* second) {
    std::string sql =
        std::string("INSERT INTO ") + table + "(" + first + ", " + second + ", entries) VALUES";
    for (std::size_t k = 0; k < kBatch; ++k) sql += k == 0 ? "(?,?,?)" : ",(?,?,?)";
    return sql + " ON CONFLICT DO UPDATE SET entries = entries + excluded.entries";
}

void SummaryRows::add(std::int64_t a, std::int64_t b, std::int64_t change) {
    if (change < 0) {
        // Written at once, and the row deleted when it counts nothing more.
        single_.bind(1, a).bind(2, b).bind(3, change);
        single_.step();
        single_.reset();
        gone_.bind(1, a).bind(2, b);
        gone_.step();
        gone_.reset();
        return;
    }
    rows_[count_++] = {a, b, change};
    if (count_ == kBatch) {
        int at = 1;
        for (const Row& row : rows_) {
            batch_.bind(at, row.a).bind(at + 1, row.b).bind(at + 2, row.change);
            at += 3;
        }
        batch_.step();
        batch_.reset();
        count_ = 0;
    }
}

void SummaryRows::finish() {
    for (std::size_t k = 0; k < count_; ++k) {
        single_.bind(1, rows_[k].a).bind(2, rows_[k].b).bind(3, rows_[k].change);
        single_.step();
        single_.reset();
    }
    count_ = 0;
}

Summaries::Summaries(Database& db)
    : db_(db),
      day_areas_rows_(db, PackedBy::kDay),
      caller_areas_rows_(db, PackedBy::kCaller),
      day_hours_rows_(db, "day_hours", "day", "hour"),
      span_widened_(db,
                    "INSERT INTO area_spans(area, first_day, last_day) VALUES(?1, ?2, ?3)"
                    " ON CONFLICT DO UPDATE SET first_day = min(first_day, excluded.first_day),"
                    " last_day = max(last_day, excluded.last_day)"),
      span_made_anew_(db, "UPDATE area_spans SET first_day = ?2, last_day = ?3 WHERE area = ?1"),
      span_gone_(db, "DELETE FROM area_spans WHERE area = ?1") {}

void Summaries::move_day(std::uint32_t day) {
    if (day_ != kNoDay) {
        const auto counted = static_cast<std::uint16_t>(day_);
        // The day's areas go to its row at once, in the order of the areas.
        day_changes_.clear();
        for (std::int64_t area = 0; area < day_areas_end_; ++area) {
            std::uint32_t& count = day_areas_[static_cast<std::size_t>(area)];
            if (count == 0) continue;
            day_changes_.emplace_back(area, count);
            widen(area, counted);
            count = 0;
        }
        day_areas_end_ = 0;
        // A day's own counts only add: no area of it can empty.
        std::vector<std::int64_t> none;
        if (!day_changes_.empty()) day_areas_rows_.change(counted, day_changes_, none);
        for (std::size_t place = 0; place < day_hours_of_day_.size(); ++place) {
            if (day_hours_of_day_[place] == 0) continue;
            day_hours_.add(std::uint64_t{counted} << 8 | place, day_hours_of_day_[place]);
            day_hours_of_day_[place] = 0;
        }
    }
    day_ = day;
    if (area_days_.full() || day_hours_.full()) flush_full();
}

void Summaries::widen(std::int64_t area, std::int64_t day) {
    if (area >= 0 && area < kDayAreas) {
        auto& span = spans_[static_cast<std::size_t>(area)];
        if (span.first > span.second) spans_touched_.push_back(static_cast<std::uint16_t>(area));
        span.first = std::min<std::uint16_t>(span.first, static_cast<std::uint16_t>(day));
        span.second = std::max<std::uint16_t>(span.second, static_cast<std::uint16_t>(day));
        return;
    }
    auto [span, fresh] = other_spans_.try_emplace(area, day, day);
    if (!fresh) {
        span->second.first = std::min(span->second.first, day);
        span->second.second = std::max(span->second.second, day);
    }
}

void Summaries::flush_area_days() {
    // Each day's changes together (the day's own areas are in its row already), and each
    // area's days among them, to widen its span; the areas that no longer count an entry on a
    // day have their spans made anew from the days left.
    std::vector<std::int64_t> emptied;
    AreaCounts changes;
    std::int64_t day = -1;
    auto write_day = [&] {
        if (!changes.empty()) day_areas_rows_.change(day, changes, emptied);
        changes.clear();
    };
    area_days_.drain([&](std::uint64_t key, std::int64_t change) {
        const auto day_of_key = static_cast<std::int64_t>(key >> 32);
        const auto area = static_cast<std::int64_t>(key & 0xFFFFFFFFu);
        if (day_of_key != day) write_day();
        day = day_of_key;
        changes.emplace_back(area, change);
        if (change > 0) widen(area, day);
    });
    write_day();
    std::vector<std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>>> rows(
        other_spans_.begin(), other_spans_.end());
    other_spans_.clear();
    for (std::uint16_t area : spans_touched_) {
        auto& span = spans_[area];
        rows.push_back({area, {span.first, span.second}});
        span = kNoSpan;
    }
    spans_touched_.clear();
    std::sort(rows.begin(), rows.end());
    for (const auto& [area, span] : rows) {
        span_widened_.bind(1, area).bind(2, span.first).bind(3, span.second);
        span_widened_.step();
        span_widened_.reset();
    }
    if (!emptied.empty()) make_spans_anew(emptied);
}

void Summaries::make_spans_anew(const std::vector<std::int64_t>& areas) {
    // The first and last day left of each of these areas, from all of the days.
    std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> left;
    for (std::int64_t area : areas)
        left.emplace(area, std::pair<std::int64_t, std::int64_t>(-1, -1));
    for_each_area_day(db_, 0, 0xFFFF, [&](std::int64_t day, std::int64_t area, std::int64_t) {
        const auto found = left.find(area);
        if (found == left.end()) return;
        if (found->second.first < 0) found->second.first = day;
        found->second.second = day;
    });
    for (const auto& [area, span] : left) {
        Statement& statement = span.first < 0 ? span_gone_ : span_made_anew_;
        statement.bind(1, area);
        if (span.first >= 0) statement.bind(2, span.first).bind(3, span.second);
        statement.step();
        statement.reset();
    }
}

void Summaries::flush_area_callers() {
    // Each caller's changes to its row at once, in the order of the areas: those of its row of
    // areas, then those of the table of the other ids, drained in the order of its keys (caller
    // first), each caller's after the callers of the rows before it.
    std::sort(callers_counted_.begin(), callers_counted_.end());
    std::vector<std::int64_t> emptied;  // a caller's areas need nothing more when they empty
    std::size_t row = 0;                // the next caller of the rows
    auto take_row = [&] {
        const std::int64_t caller = callers_counted_[row++];
        const auto at = static_cast<std::size_t>(caller * kRowAreas);
        for (std::int64_t area = 0; area < kRowAreas; ++area) {
            std::int32_t& count = caller_rows_[at + static_cast<std::size_t>(area)];
            if (count == 0) continue;
            caller_changes_.emplace_back(area, count);
            count = 0;
        }
        caller_counted_[static_cast<std::size_t>(caller)] = false;
        return caller;
    };
    auto write = [&](std::int64_t caller) {
        if (!caller_changes_.empty()) caller_areas_rows_.change(caller, caller_changes_, emptied);
        caller_changes_.clear();
    };
    // The callers of the rows before `caller` on their own.
    auto rows_before = [&](std::int64_t caller) {
        while (row < callers_counted_.size() && callers_counted_[row] < caller) write(take_row());
    };
    std::optional<std::int64_t> caller;  // whose changes of the table are being taken
    area_callers_.drain([&](std::uint64_t key, std::int64_t change) {
        const auto of = static_cast<std::int64_t>(key >> 32);
        if (caller != of) {
            if (caller) write(*caller);
            rows_before(of);
            if (row < callers_counted_.size() && callers_counted_[row] == of) take_row();
            caller = of;
        }
        caller_changes_.emplace_back(static_cast<std::int64_t>(key & 0xFFFFFFFFu), change);
    });
    if (caller) write(*caller);
    rows_before(std::numeric_limits<std::int64_t>::max());
    callers_counted_.clear();
}

void Summaries::flush_day_hours() {
    day_hours_.drain([this](std::uint64_t key, std::int64_t change) {
        day_hours_rows_.add(static_cast<std::int64_t>(key >> 8),
                            static_cast<std::int64_t>(key & 0xFF) - 1, change);
    });
    day_hours_rows_.finish();
}

void Summaries::flush_days() {
    move_day(kNoDay);
    flush_area_days();
    flush_day_hours();
}

void Summaries::flush(bool only_full) {
    if (!only_full || area_days_.full()) flush_area_days();
    if (!only_full || area_callers_.full()) flush_area_callers();
    if (!only_full || day_hours_.full()) flush_day_hours();
}

}  // namespace stats
