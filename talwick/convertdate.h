// Log date texts to day numbers. A log line carries day and month only ("12 Aug"), so the year
// comes from today's date; the older data file carries a two-digit year ("12 Aug 91").
#pragma once

#include <cstdint>
#include <string_view>

namespace talwick {

// Today's year and month, read once when the run starts.
struct RunDate {
    std::uint16_t CURRENTYEAR = 1980;
    std::uint16_t CURRENTMONTH = 1;
};

// Day number (0 to 65535) of a date text of at most 9 characters: day in characters 1 and 2,
// month name in 4 to 6, two-digit year in 8 and 9 when the text is 9 characters long. A month
// later in the year than today's belongs to last year. Never fails.
std::int32_t CONVERTDATE(std::string_view LOGDATESTRING, const RunDate& today);

}  // namespace talwick
