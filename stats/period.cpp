// The period of the views.
#include "stats/period.h"

#include "common/calendar.h"

namespace stats {

// Turns the text of the period options into a first and a last day number, both included, and a
// label to show. take() only stores the text under its option's name and answers false for a name
// it does not know; a repeated option replaces the earlier text. The checks wait for period_of(),
// which needs all the options at hand to refuse two kinds together. An option with empty text
// counts as not given.
bool PeriodOptions::take(std::string_view name, std::string_view value) {
    std::string* field = name == "days"    ? &days
                         : name == "since" ? &since
                         : name == "until" ? &until
                         : name == "month" ? &month
                         : name == "year"  ? &year
                                           : nullptr;
    if (field == nullptr) return false;
    *field = std::string(value);
    return true;
}

Period period_of(const PeriodOptions& options, long today) {
    // Each kind adds 0 or 1; --since and --until together add only 1, as they are the two ends of
    // one period.
    const int kinds = !options.days.empty() + (!options.since.empty() || !options.until.empty()) +
                      !options.month.empty() + !options.year.empty();
    if (kinds > 1) {
        throw UsageError("give one period: --days, --since/--until, --month or --year");
    }
    Period period;
    if (!options.days.empty()) {
        const long days = whole_number("days", options.days, 1, 100000);
        // Today is one of the days: with 7 days and today as day 100, the period is 94 to 100.
        period.from = today - days + 1;
        period.to = today;
        period.label = "the last " + std::to_string(days) + (days == 1 ? " day" : " days") + ", " +
                       board::iso_date(*period.from) + " to " + board::iso_date(today);
    } else if (!options.since.empty() || !options.until.empty()) {
        // An end that is not given stays unset, which leaves the period open on that side.
        if (!options.since.empty()) period.from = iso_day("since", options.since);
        if (!options.until.empty()) period.to = iso_day("until", options.until);
        if (period.from && period.to && *period.from > *period.to) {
            throw UsageError("--since: " + options.since + " is after --until " + options.until);
        }
        period.label = (period.from ? board::iso_date(*period.from) : std::string("the start")) +
                       " to " + (period.to ? board::iso_date(*period.to) : std::string("the end"));
    } else if (!options.month.empty()) {
        const std::optional<long> first =
            options.month.size() == 7 ? board::parse_iso_date(options.month + "-01") : std::nullopt;
        if (!first) {
            throw UsageError("--month: '" + options.month + "' is not a month (YYYY-MM)");
        }
        // The month ends the day before the next one starts, so no month lengths are needed here:
        // 2024-12 moves to month 13, becomes January 2025, and less one day gives 31 December.
        board::CivilDate next = board::civil_of(*first);
        next.month += 1;
        if (next.month == 13) {
            next.month = 1;
            next.year += 1;
        }
        period.from = *first;
        period.to = board::day_number_of(next) - 1;
        period.label = options.month;
    } else if (!options.year.empty()) {
        if (options.year.size() != 4) {
            throw UsageError("--year: '" + options.year + "' is not a year (YYYY)");
        }
        const long year = whole_number("year", options.year, 1900, 2179);
        period.from = board::day_number_of({static_cast<int>(year), 1, 1});
        period.to = board::day_number_of({static_cast<int>(year) + 1, 1, 1}) - 1;
        period.label = options.year;
    } else {
        period.label = "all of the history";
    }
    return period;
}

}  // namespace stats
