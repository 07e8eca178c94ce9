// The questions asked of the usage history.
#include "stats/queries.h"

#include <algorithm>
#include <unordered_map>

#include "common/calendar.h"

namespace stats {
namespace {

// The condition on `day` that keeps the period's entries, its bounds bound as ?1 and ?2; "1"
// for all of the history, so that a question of every entry reads the index by area whole
// rather than a range of the table.
std::string days_in(const Period& period) {
    if (period.from && period.to) return "day BETWEEN ?1 AND ?2";
    if (period.from) return "day >= ?1";
    if (period.to) return "day <= ?2";
    return "1";
}

void bind_period(Statement& statement, const Period& period) {
    if (period.from) statement.bind(1, *period.from);
    if (period.to) statement.bind(2, *period.to);
}

std::unordered_map<std::int64_t, std::string> area_names(Database& db) {
    std::unordered_map<std::int64_t, std::string> names;
    Statement select(db, "SELECT id, name FROM areas");
    while (select.step()) names.emplace(select.integer(0), select.text(1));
    return names;
}

std::string description_of(const AreaList* list, const std::string& name) {
    if (list == nullptr) return {};
    const ListedArea* listed = list->find(name);
    return listed == nullptr ? std::string() : listed->description;
}

// Entries per day of the period.
std::vector<std::pair<long, std::int64_t>> per_day(Database& db, const Period& period,
                                                   std::optional<std::int64_t> area) {
    Statement select(db, std::string("SELECT day, count(*) FROM entries WHERE ") +
                             (area ? "area = ?3 AND " : "") + days_in(period) +
                             " GROUP BY day ORDER BY day");
    bind_period(select, period);
    if (area) select.bind(3, *area);
    std::vector<std::pair<long, std::int64_t>> days;
    while (select.step())
        days.emplace_back(static_cast<long>(select.integer(0)), select.integer(1));
    return days;
}

// 0 = Monday ... 6 = Sunday: weeks start on Monday.
int monday_first(long day) { return (board::weekday_of(day) + 6) % 7; }

long bucket_first(long day, TrendBy by) {
    switch (by) {
        case TrendBy::kDay:
            return day;
        case TrendBy::kWeek:
            return day - monday_first(day);
        case TrendBy::kMonth: {
            board::CivilDate date = board::civil_of(day);
            date.day = 1;
            return board::day_number_of(date);
        }
    }
    return day;
}

long bucket_after(long first, TrendBy by) {
    switch (by) {
        case TrendBy::kDay:
            return first + 1;
        case TrendBy::kWeek:
            return first + 7;
        case TrendBy::kMonth: {
            board::CivilDate date = board::civil_of(first);
            if (++date.month == 13) {
                date.month = 1;
                ++date.year;
            }
            return board::day_number_of(date);
        }
    }
    return first + 1;
}

}  // namespace

Totals totals(Database& db, const Period& period) {
    Statement select(db,
                     "SELECT count(*), count(DISTINCT nullif(caller, 0)), count(DISTINCT area),"
                     " min(day), max(day) FROM entries WHERE " +
                         days_in(period));
    bind_period(select, period);
    Totals out;
    if (select.step()) {
        out.entries = select.integer(0);
        out.callers = select.integer(1);
        out.areas = select.integer(2);
        out.first = static_cast<long>(select.integer(3));
        out.last = static_cast<long>(select.integer(4));
    }
    return out;
}

std::vector<TopRow> top_areas(Database& db, const Period& period, TopSort sort, std::size_t limit,
                              const AreaList* list) {
    const auto names = area_names(db);
    Statement select(db,
                     "SELECT area, count(*), count(DISTINCT nullif(caller, 0)), min(day), max(day)"
                     " FROM entries WHERE " +
                         days_in(period) + " GROUP BY area");
    bind_period(select, period);
    std::vector<TopRow> rows;
    std::int64_t all = 0;
    while (select.step()) {
        TopRow row;
        const auto name = names.find(select.integer(0));
        row.area = name == names.end() ? std::string() : name->second;
        row.entries = select.integer(1);
        row.callers = select.integer(2);
        row.first = static_cast<long>(select.integer(3));
        row.last = static_cast<long>(select.integer(4));
        row.description = description_of(list, row.area);
        all += row.entries;
        rows.push_back(std::move(row));
    }
    for (TopRow& row : rows)
        row.share = all > 0 ? static_cast<double>(row.entries) / static_cast<double>(all) : 0;
    auto key = [sort](const TopRow& row) -> std::int64_t {
        switch (sort) {
            case TopSort::kEntries:
                return row.entries;
            case TopSort::kCallers:
                return row.callers;
            case TopSort::kLast:
                return row.last;
            case TopSort::kName:
                return 0;
        }
        return 0;
    };
    std::sort(rows.begin(), rows.end(), [&](const TopRow& a, const TopRow& b) {
        const std::int64_t ka = key(a), kb = key(b);
        if (ka != kb) return ka > kb;
        return a.area < b.area;
    });
    if (limit > 0 && rows.size() > limit) rows.resize(limit);
    return rows;
}

std::vector<UnreadRow> unread_areas(Database& db, const Period& period, const AreaList* list) {
    std::vector<UnreadRow> rows;
    const auto names = area_names(db);
    if (period.from) {
        Statement before(db, "SELECT max(day) FROM entries WHERE area = ?1 AND day < ?2");
        Statement inside(db,
                         "SELECT 1 FROM entries WHERE area = ?1 AND day BETWEEN ?2 AND ?3 LIMIT 1");
        for (const auto& [id, name] : names) {
            before.bind(1, id).bind(2, *period.from);
            const bool had = before.step() && !before.is_null(0);
            const long last = had ? static_cast<long>(before.integer(0)) : 0;
            before.reset();
            if (!had) continue;
            inside.bind(1, id).bind(2, period.low()).bind(3, period.high());
            const bool read = inside.step();
            inside.reset();
            if (read) continue;
            rows.push_back({name, last, description_of(list, name)});
        }
        std::sort(rows.begin(), rows.end(),
                  [](const UnreadRow& a, const UnreadRow& b) { return a.area < b.area; });
    }
    if (list != nullptr) {
        std::unordered_map<std::string, bool> known;
        for (const auto& [id, name] : names) known.emplace(name, true);
        for (const ListedArea& listed : list->areas) {
            // Two tags cut to the same 13 characters are one area here.
            if (known.count(listed.name) == 0 && &listed == list->find(listed.name))
                rows.push_back({listed.name, std::nullopt, listed.description});
        }
    }
    return rows;
}

bool has_area(Database& db, const std::string& area) {
    Statement select(db, "SELECT 1 FROM areas WHERE name = ?1");
    select.bind(1, area);
    return select.step();
}

std::vector<TrendBucket> trend(Database& db, const Period& period, TrendBy by,
                               const std::optional<std::string>& area,
                               const std::optional<TrendSpan>& span) {
    std::optional<std::int64_t> area_id;
    if (area) {
        Statement select(db, "SELECT id FROM areas WHERE name = ?1");
        select.bind(1, *area);
        if (!select.step()) return {};
        area_id = select.integer(0);
    }
    const auto days = per_day(db, period, area_id);
    std::vector<TrendBucket> buckets;
    // Buckets up to the one of `day`, each after the last.
    auto reach = [&](long day) {
        const long first = bucket_first(day, by);
        while (buckets.empty() || buckets.back().first < first) {
            const long next = buckets.empty() ? first : bucket_after(buckets.back().first, by);
            buckets.push_back({next, bucket_after(next, by) - 1, 0});
        }
    };
    if (span) reach(span->first);
    for (const auto& [day, entries] : days) {
        if (span && (day < span->first || day > span->last)) continue;
        reach(day);
        buckets.back().entries += entries;
    }
    if (span) reach(span->last);
    return buckets;
}

std::array<std::int64_t, 24> hour_histogram(Database& db, const Period& period) {
    Statement select(db, "SELECT time / 3600, count(*) FROM entries WHERE " + days_in(period) +
                             " AND time >= 0 GROUP BY 1");
    bind_period(select, period);
    std::array<std::int64_t, 24> hours{};
    while (select.step()) {
        const std::int64_t hour = select.integer(0);
        if (hour >= 0 && hour < 24) hours[static_cast<std::size_t>(hour)] = select.integer(1);
    }
    return hours;
}

std::array<std::int64_t, 7> weekday_histogram(Database& db, const Period& period) {
    std::array<std::int64_t, 7> weekdays{};
    for (const auto& [day, entries] : per_day(db, period, std::nullopt)) {
        weekdays[static_cast<std::size_t>(monday_first(day))] += entries;
    }
    return weekdays;
}

}  // namespace stats
