// The questions asked of the usage history.
#include "stats/queries.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/calendar.h"
#include "stats/area_counts.h"
#include "stats/sessions.h"

namespace stats {
namespace {

// The condition on `day` that keeps the period's rows, its bounds bound as ?1 and ?2; "1" for
// all of the history. The entries table and every summary have a column `day`.
std::string days_in(const Period& period) {
    // BETWEEN includes both ends, as Period does. The placeholders keep their numbers even when
    // one bound is open, so a query can use ?3 for a value of its own.
    if (period.from && period.to) return "day BETWEEN ?1 AND ?2";
    if (period.from) return "day >= ?1";
    if (period.to) return "day <= ?2";
    return "1";
}

// Tests the same bounds as days_in, and the two must stay in step: every placeholder written there
// needs its value here, and an open end has no placeholder to bind.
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

// No list and an area missing from the list both give an empty description.
std::string description_of(const AreaList* list, const std::string& name) {
    if (list == nullptr) return {};
    const ListedArea* listed = list->find(name);
    return listed == nullptr ? std::string() : listed->description;
}

// Entries per day of the period: of one area from the days' areas, of all from the days' hours.
std::vector<std::pair<long, std::int64_t>> per_day(Database& db, const Period& period,
                                                   std::optional<std::int64_t> area) {
    std::vector<std::pair<long, std::int64_t>> days;
    if (area) {
        for_each_area_day(db, period.low(), period.high(),
                          [&](std::int64_t day, std::int64_t id, std::int64_t entries) {
                              if (id == *area) days.emplace_back(static_cast<long>(day), entries);
                          });
        return days;
    }
    Statement select(db, "SELECT day, sum(entries) FROM day_hours WHERE " + days_in(period) +
                             " GROUP BY day ORDER BY day");
    bind_period(select, period);
    while (select.step())
        days.emplace_back(static_cast<long>(select.integer(0)), select.integer(1));
    return days;
}

// An area's entries in a period and its first and last day there.
struct AreaInPeriod {
    std::int64_t entries = 0;
    long first = 0;
    long last = 0;
};

// The areas entered in the period, from the days' areas, in the order of their ids.
std::map<std::int64_t, AreaInPeriod> areas_in(Database& db, const Period& period) {
    std::map<std::int64_t, AreaInPeriod> areas;
    for_each_area_day(db, period.low(), period.high(),
                      [&](std::int64_t day, std::int64_t area, std::int64_t entries) {
                          auto [found, fresh] = areas.try_emplace(area);
                          AreaInPeriod& in = found->second;
                          if (fresh) in.first = static_cast<long>(day);
                          in.entries += entries;
                          in.last = static_cast<long>(day);
                      });
    return areas;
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

// Distinct callers (caller 0 not among them) per area of a period, from its entries, and of
// all the areas together in `all`.
std::unordered_map<std::int64_t, std::int64_t> callers_per_area(Database& db, const Period& period,
                                                                std::int64_t* all) {
    // Each area's callers as (area, caller) pairs, and the callers of all the areas.
    std::unordered_set<std::uint64_t> pairs;
    std::unordered_set<std::int64_t> everyone;
    for_each_entry(db, period.low(), period.high(), [&](const Entry& entry) {
        if (entry.caller == 0) return;
        pairs.insert(static_cast<std::uint64_t>(entry.area) << 32 |
                     static_cast<std::uint32_t>(entry.caller));
        if (all != nullptr) everyone.insert(entry.caller);
    });
    std::unordered_map<std::int64_t, std::int64_t> callers;
    for (std::uint64_t pair : pairs) ++callers[static_cast<std::int64_t>(pair >> 32)];
    if (all != nullptr) *all = static_cast<std::int64_t>(everyone.size());
    return callers;
}

}  // namespace

Totals totals(Database& db, const Period& period) {
    Totals out;
    if (!period.from && !period.to) {
        // All of the history: the callers' areas hold every area's entries, a row for each
        // caller (the areas marked in a set); the days' hours give the first and last day.
        std::unordered_set<std::int64_t> areas;
        std::optional<std::int64_t> last_caller;
        for_each_area_caller(db, [&](std::int64_t caller, std::int64_t area, std::int64_t entries) {
            out.entries += entries;
            areas.insert(area);
            if (caller > 0 && (!last_caller || caller != *last_caller)) ++out.callers;
            last_caller = caller;
        });
        out.areas = static_cast<std::int64_t>(areas.size());
        Statement days(db, "SELECT min(day), max(day) FROM day_hours");
        if (days.step() && !days.is_null(0)) {
            out.first = static_cast<long>(days.integer(0));
            out.last = static_cast<long>(days.integer(1));
        }
        return out;
    }
    const auto areas = areas_in(db, period);
    for (const auto& [area, in] : areas) {
        if (out.areas == 0 || in.first < out.first) out.first = in.first;
        if (out.areas == 0 || in.last > out.last) out.last = in.last;
        out.entries += in.entries;
        ++out.areas;
    }
    if (out.entries > 0) callers_per_area(db, period, &out.callers);
    return out;
}

std::vector<TopRow> top_areas(Database& db, const Period& period, TopSort sort, std::size_t limit,
                              const AreaList* list) {
    const auto names = area_names(db);
    const bool whole = !period.from && !period.to;
    // All of the history from the summary by caller, each area's first and last day looked up
    // in its days; a period from the days of the period, the callers from its entries.
    std::vector<TopRow> rows;
    std::int64_t all = 0;
    auto add_row = [&](std::int64_t area, std::int64_t entries, std::int64_t callers, long first,
                       long last) {
        TopRow row;
        const auto name = names.find(area);
        row.area = name == names.end() ? std::string() : name->second;
        row.entries = entries;
        row.callers = callers;
        row.first = first;
        row.last = last;
        row.description = description_of(list, row.area);
        all += row.entries;
        rows.push_back(std::move(row));
    };
    if (whole) {
        // Each area's entries and callers from the callers' rows, its first and last day from
        // its span; in the order of the areas.
        std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> areas;
        for_each_area_caller(db, [&](std::int64_t caller, std::int64_t area, std::int64_t entries) {
            auto& [sum, callers] = areas[area];
            sum += entries;
            if (caller != 0) ++callers;
        });
        Statement span(db, "SELECT first_day, last_day FROM area_spans WHERE area = ?1");
        for (const auto& [area, counts] : areas) {
            span.bind(1, area);
            long first = 0, last = 0;
            if (span.step()) {
                first = static_cast<long>(span.integer(0));
                last = static_cast<long>(span.integer(1));
            }
            span.reset();
            add_row(area, counts.first, counts.second, first, last);
        }
    } else {
        const auto callers = callers_per_area(db, period, nullptr);
        for (const auto& [area, in] : areas_in(db, period)) {
            const auto callers_of = callers.find(area);
            add_row(area, in.entries, callers_of == callers.end() ? 0 : callers_of->second,
                    in.first, in.last);
        }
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
        // The areas entered in the period, from its days.
        const auto read = areas_in(db, period);
        // Of the others, those entered before it, and the last day they were; for those whose
        // last day is later, the last before it, from the days before.
        std::vector<std::pair<std::int64_t, long>> unread;
        std::unordered_map<std::int64_t, long> last_before;
        Statement spans(db, "SELECT area, last_day FROM area_spans WHERE first_day < ?1");
        spans.bind(1, *period.from);
        while (spans.step()) {
            const std::int64_t id = spans.integer(0);
            if (read.count(id) != 0) continue;
            unread.emplace_back(id, static_cast<long>(spans.integer(1)));
            if (unread.back().second >= *period.from) last_before.emplace(id, 0);
        }
        if (!last_before.empty()) {
            for_each_area_day(db, std::numeric_limits<std::int64_t>::min(), *period.from - 1,
                              [&](std::int64_t day, std::int64_t area, std::int64_t) {
                                  const auto found = last_before.find(area);
                                  if (found != last_before.end())
                                      found->second = static_cast<long>(day);
                              });
        }
        for (auto [id, last] : unread) {
            if (last >= *period.from) last = last_before[id];
            const auto name = names.find(id);
            if (name == names.end()) continue;
            rows.push_back({name->second, last, description_of(list, name->second)});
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
    Statement select(db, "SELECT hour, sum(entries) FROM day_hours WHERE " + days_in(period) +
                             " AND hour >= 0 GROUP BY hour");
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
