// The views' shared options.
#include "stats/period.h"

#include <charconv>

#include "common/calendar.h"
#include "talwick/areas.h"
#include "talwick/lines.h"

namespace stats {
namespace {

long whole_number(std::string_view option, std::string_view value, long min, long max) {
    long number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    if (value.empty() || error != std::errc() || stop != end || number < min || number > max) {
        throw UsageError("--" + std::string(option) + ": '" + std::string(value) +
                         "' is not a number from " + std::to_string(min) + " to " +
                         std::to_string(max));
    }
    return number;
}

long iso_day(std::string_view option, std::string_view value) {
    const std::optional<long> day = board::parse_iso_date(value);
    if (!day) {
        throw UsageError("--" + std::string(option) + ": '" + std::string(value) +
                         "' is not a date (YYYY-MM-DD)");
    }
    return *day;
}

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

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
    const int kinds = !options.days.empty() + (!options.since.empty() || !options.until.empty()) +
                      !options.month.empty() + !options.year.empty();
    if (kinds > 1) {
        throw UsageError("give one period: --days, --since/--until, --month or --year");
    }
    Period period;
    if (!options.days.empty()) {
        const long days = whole_number("days", options.days, 1, 100000);
        period.from = today - days + 1;
        period.to = today;
        period.label = "the last " + std::to_string(days) + (days == 1 ? " day" : " days") + ", " +
                       board::iso_date(*period.from) + " to " + board::iso_date(today);
    } else if (!options.since.empty() || !options.until.empty()) {
        if (!options.since.empty()) period.from = iso_day("since", options.since);
        if (!options.until.empty()) period.to = iso_day("until", options.until);
        if (period.from && period.to && *period.from > *period.to) {
            throw UsageError("--since: " + options.since + " is after --until " + options.until);
        }
        period.label = (period.from ? board::iso_date(*period.from) : std::string("the start")) + " to " +
                       (period.to ? board::iso_date(*period.to) : std::string("the end"));
    } else if (!options.month.empty()) {
        const std::optional<long> first =
            options.month.size() == 7 ? board::parse_iso_date(options.month + "-01") : std::nullopt;
        if (!first) {
            throw UsageError("--month: '" + options.month + "' is not a month (YYYY-MM)");
        }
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

std::string history_area_name(std::string_view written) {
    talwick::PreparedEntry entry;
    talwick::DateMemo dates;
    talwick::prepare_entry(talwick::normalise_area(written.substr(0, 15)), "", {}, dates, entry);
    std::string_view name = entry.area_name();
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view()
                                                      : name.substr(0, last + 1));
}

AreaList parse_area_list(std::string_view text) {
    AreaList list;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        const std::size_t comment = line.find_first_of(";#");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = trim(line);
        if (line.empty()) continue;
        const std::size_t gap = line.find_first_of(" \t");
        const std::string name = history_area_name(line.substr(0, gap));
        const std::string_view description =
            gap == std::string_view::npos ? std::string_view() : trim(line.substr(gap));
        if (list.index.count(name) != 0) continue;
        list.index.emplace(name, list.areas.size());
        list.areas.push_back({name, std::string(description)});
    }
    return list;
}

}  // namespace stats
