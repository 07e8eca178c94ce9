// The calendar of the whole project: the Gregorian calendar as day numbers (days from 1 January
// 1900, which is day 0, as talwick keeps them), calendar dates, weekdays, ISO date texts, and
// the one table of month and weekday names every program writes.
//
// The toolkit operations DATE_TO_JULIAN and JULIAN_TO_DATE (text.h) keep their own 16-bit
// arithmetic, which the data file relies on; for every day from 1 to 65535 they agree with this
// calendar.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace board {

struct CivilDate {
    int year = 1900;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

// "January" to "December", month 1 first.
inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// "Sunday" to "Saturday", index 0 Sunday as the host clock numbers weekdays.
inline constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The three-letter name of `month` (1 to 12): "Jan" to "Dec".
constexpr std::string_view month_abbreviation(int month) {
    return kMonthNames[static_cast<std::size_t>(month - 1)].substr(0, 3);
}

bool is_leap_year(long year);
// Days of `month` (1 to 12) in `year`.
int days_in_month(long year, int month);

// Day number of a calendar date (may lie outside 0 to 65535; any year of the proleptic
// Gregorian calendar).
long day_number_of(const CivilDate& date);
CivilDate civil_of(long day_number);
// 0 = Sunday ... 6 = Saturday.
int weekday_of(long day_number);

// "1991-08-12".
std::string iso_date(long day_number);
// The day number of "YYYY-MM-DD" when it names a real date; nothing otherwise.
std::optional<long> parse_iso_date(std::string_view text);

}  // namespace board
