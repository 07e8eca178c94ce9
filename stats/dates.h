// Day numbers (days from 1 January 1900, day 0, as talwick keeps them) to and from ISO dates,
// and the parts of a date the views group by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stats {

struct CivilDate {
    int year = 1900;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

// Day number of a calendar date (may lie outside 0 to 65535).
long day_number_of(const CivilDate& date);
CivilDate civil_of(long day_number);
// "1991-08-12".
std::string iso_date(long day_number);
// The day number of "YYYY-MM-DD" when it names a real date; nothing otherwise.
std::optional<long> parse_iso_date(std::string_view text);
// 0 = Monday ... 6 = Sunday (day 0 was a Monday).
int weekday_of(long day_number);

}  // namespace stats
