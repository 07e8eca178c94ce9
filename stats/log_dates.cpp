// The years of a log's dates.
#include "stats/log_dates.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "common/file_system.h"
#include "common/text.h"

namespace stats {
namespace {

// Settles which year each line of a log belongs to. reference_of picks one date for the log,
// trying the sources in turn, and dates from a name or a modification time must pass real_date.
// Once a YearWalk has gone through the whole log, LogYears combines its result with that reference
// and answers the year of any line. moved_to_year then shifts a day number from the year it was
// made with to the year found.
bool real_date(const board::CivilDate& date) {
    if (date.year < 1900 || date.year > 2079 || date.month < 1 || date.month > 12 ||
        date.day < 1) {
        return false;
    }
    // A day past the end of its month cannot survive the round trip: 2026-02-30 comes back as a
    // day in March and is refused.
    const board::CivilDate back = board::civil_of(board::day_number_of(date));
    return back.year == date.year && back.month == date.month && back.day == date.day;
}

// Neither checks for digits nor guards against overflow: the callers pass two to four characters
// already known to be digits.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The last day of the month.
int month_end(int year, int month) {
    // Takes the day before the first of the next month, so leap years need no case of their own:
    // for 2026-12 that is 2027-01-01 less one day, giving 31.
    board::CivilDate next{month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1};
    return board::civil_of(board::day_number_of(next) - 1).day;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<board::CivilDate> date_in_name(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Runs of digits are taken whole, so eight digits inside a run of nine never count as a date.
    for (std::size_t at = 0; at < name.size();) {
        if (!digit(name[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < name.size() && digit(name[end])) ++end;
        const std::string_view run = name.substr(at, end - at);
        std::optional<board::CivilDate> found;
        if (run.size() == 8) {
            found = board::CivilDate{number(run.substr(0, 4)), number(run.substr(4, 2)),
                              number(run.substr(6, 2))};
        } else if (run.size() == 6) {
            const int year = number(run.substr(0, 4)), month = number(run.substr(4, 2));
            // The month is checked before month_end does arithmetic with it; a run such as 202613
            // leaves `found` empty.
            if (month >= 1 && month <= 12) found = board::CivilDate{year, month, month_end(year, month)};
        } else if (run.size() == 4 && end + 6 <= name.size() && name[end] == '-' &&
                   digit(name[end + 1]) && digit(name[end + 2]) && name[end + 3] == '-' &&
                   digit(name[end + 4]) && digit(name[end + 5]) &&
                   (end + 6 == name.size() || !digit(name[end + 6]))) {
            // The dashed form has been matched in full, with no further digit behind it. Its month
            // and day are read relative to the old `end`, so `end` may move only afterwards; for
            // "2026-12-31" it goes from 4 to 10, and a refused date is skipped as a whole.
            found = board::CivilDate{number(run), number(name.substr(end + 1, 2)),
                              number(name.substr(end + 4, 2))};
            end += 6;
        }
        // A run that is no real date does not end the search: in "99999999-20261231.log" the
        // second run is returned.
        if (found && real_date(*found)) return found;
        at = end;
    }
    return std::nullopt;
}

LogReference reference_of(const std::string& path, const std::optional<board::CivilDate>& given,
                          const board::CivilDate& today) {
    if (given) return {*given, ReferenceSource::kGiven};
    if (const auto named = date_in_name(path)) return {*named, ReferenceSource::kName};
    struct stat st {};
    // A path that cannot be examined, or is not a regular file, such as a pipe, falls through to
    // today.
    if (board::file_system().stat(path, st) == 0 && S_ISREG(st.st_mode)) {
        std::tm local{};
        const std::time_t when = st.st_mtime;
        if (localtime_r(&when, &local) != nullptr) {
            const board::CivilDate date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
            // A modification time outside the years real_date accepts is ignored as well, and
            // today is used.
            if (real_date(date)) return {date, ReferenceSource::kModified};
        }
    }
    return {today, ReferenceSource::kToday};
}

std::string_view source_text(ReferenceSource source) {
    switch (source) {
        case ReferenceSource::kGiven:
            return "--today";
        case ReferenceSource::kName:
            return "from its name";
        case ReferenceSource::kModified:
            return "from its modification time";
        case ReferenceSource::kToday:
            return "today";
    }
    return "today";
}

namespace {

// The reference, or the month after it when the log's last line is of that month.
board::CivilDate read_against(const board::CivilDate& reference, const YearWalk& walk) {
    // With a reference of 2026-12-31 the month sought is 12 % 12 + 1 = 1, so a log ending in
    // January is read against 2027-01-01. A walk without dated lines has last month 0, which never
    // matches, and keeps the reference.
    if (walk.last_month() != reference.month % 12 + 1) return reference;
    return reference.month == 12 ? board::CivilDate{reference.year + 1, 1, 1}
                                 : board::CivilDate{reference.year, reference.month + 1, 1};
}

}  // namespace

// The members are initialised in the order they are declared, and each depends on those before it:
// talwick_year already reads reference_. For a reference in March 2026, two new years and a last
// line of November, last_year_ is 2025 and the first lines belong to 2025 - 2 = 2023.
LogYears::LogYears(const LogReference& reference, const YearWalk& walk, bool one_year)
    : reference_(one_year ? reference.date : read_against(reference.date, walk)),
      one_year_(one_year || walk.new_years() == 0),
      total_(one_year_ ? 0 : walk.new_years()),
      last_year_(walk.last_month() == 0 ? reference_.year : talwick_year(walk.last_month())) {}

std::uint16_t moved_to_year(std::uint16_t day, int month, int from_year, int to_year) {
    if (from_year == to_year) return day;
    // talwick's day number of a date is affine in its day of the month: the day 0 of the month
    // in either year gives the distance, with talwick's own arithmetic (1900's first months
    // included).
    auto day_zero = [month](int year) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d/00/%04d", month, year);
        return board::DATE_TO_JULIAN(text, board::DATES::MMDDYYYY);
    };
    // The cast brings the result back modulo 65536, the range the day numbers are kept in, so a
    // shift across the wrap still comes out right.
    return static_cast<std::uint16_t>(day - day_zero(from_year) + day_zero(to_year));
}

}  // namespace stats
