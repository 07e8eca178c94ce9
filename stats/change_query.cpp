// The period before, and each area's entries in it.
#include <algorithm>

#include "common/calendar.h"
#include "stats/change.h"
#include "stats/queries.h"

namespace stats {

// Finds the stretch of days just before a period and fills in what each published area had then.
// Both ends of a period count: days 100 to 106 are 7 days, so the period before is 93 to 99.
// add_change leaves the publication untouched when there is no such period.
std::optional<Period> previous_period(const Period& period, long today) {
    if (!period.from) return std::nullopt;
    const long last = period.to.value_or(std::max(*period.from, today));
    const long days = last - *period.from + 1;
    Period before;
    before.from = *period.from - days;
    before.to = *period.from - 1;
    before.label = board::iso_date(*before.from) + " to " + board::iso_date(*before.to);
    return before;
}

std::unordered_map<std::string, std::int64_t> entries_by_area(Database& db, const Period& period) {
    std::unordered_map<std::string, std::int64_t> out;
    // The limit of 0 asks for all areas, not just the top ones.
    for (const TopRow& row : top_areas(db, period, TopSort::kName, 0, nullptr))
        out.emplace(row.area, row.entries);
    return out;
}

void add_change(Database& db, const Period& period, long today, Publication& publication) {
    const std::optional<Period> before = previous_period(period, today);
    if (!before) return;
    publication.before_first = board::iso_date(*before->from);
    publication.before_last = board::iso_date(*before->to);
    const auto counts = entries_by_area(db, *before);
    for (PublishedArea& area : publication.top) {
        const auto found = counts.find(area.area);
        // An area missing from the earlier period gets 0, which change_of reports as new.
        area.previous = found == counts.end() ? 0 : found->second;
    }
}

}  // namespace stats
