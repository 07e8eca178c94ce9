// The Gregorian calendar as day numbers.
#include "common/calendar.h"

#include <cstdio>

namespace board {
namespace {

// Days from 1 March of year 0 in the proleptic Gregorian calendar; the 400-year cycle makes the
// arithmetic exact for every year.
long days_from_march_0(long year, long month, long day) {
    // January and February become months 10 and 11 of the year before, which puts a leap day at
    // the very end of the counted year.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so the 399 makes it round down: year -1 gives era -1 and
    // year_of_era 399, never a negative remainder.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long year_of_era = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the days before month m: 31 for April, 61 for
    // May.
    const long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era;
}

const long kDay0 = days_from_march_0(1900, 1, 1);

}  // namespace

bool is_leap_year(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(long year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table unchecked, so callers must pass 1 to 12.
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

long day_number_of(const CivilDate& date) {
    return days_from_march_0(date.year, date.month, date.day) - kDay0;
}

CivilDate civil_of(long day_number) {
    const long z = day_number + kDay0;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long day_of_era = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term holds the era's final day,
    // 146096, at year 399 instead of 400.
    const long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Inverts the month formula: day_of_year 31 gives mp 1, 1 April.
    const long mp = (5 * day_of_year + 2) / 153;
    CivilDate out;
    out.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.year = static_cast<int>(year_of_era + era * 400 + (out.month <= 2 ? 1 : 0));
    return out;
}

int weekday_of(long day_number) {
    // Day 0, 1 January 1900, was a Monday.
    const long r = (day_number + 1) % 7;
    // A remainder takes the dividend's sign: day -2 gives -1, then 6, Saturday.
    return static_cast<int>(r < 0 ? r + 7 : r);
}

std::string iso_date(long day_number) {
    const CivilDate date = civil_of(day_number);
    char text[48];
    // The widths are minimums, so a year above 9999 yields a longer text that parse_iso_date
    // refuses.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::optional<long> parse_iso_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    CivilDate date;
    if (!digits(0, 4, date.year) || !digits(5, 2, date.month) || !digits(8, 2, date.day)) {
        return std::nullopt;
    }
    // The month is tested first because days_in_month relies on it; 1900-02-29 fails here.
    if (date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > days_in_month(date.year, date.month)) {
        return std::nullopt;
    }
    return day_number_of(date);
}

}  // namespace board
