// Date texts and log time stamps of the resetter: today's and yesterday's date in the form the
// user file's last-call field starts with (" 5 Aug 91"), the board log's time stamp
// ("05 Aug 14:03:07") and the fixed-width numbers both are built from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/console.h"
#include "common/text.h"

namespace morvane {

// Length of a date text and of a time stamp.
inline constexpr std::size_t kDateTextLength = 9;
inline constexpr std::size_t kTimeStampLength = 15;

// Three-letter month name of `month` (1 to 12).
std::string_view CALMONTH(int month);

// `NUM` as decimal text: its last `WID` digits when longer, else right-aligned in `WID`
// characters with "0" in front (5 gives "05", 123 gives "23").
std::string LFNUMSTR(std::uint16_t NUM, std::uint16_t WID);

// Today's and yesterday's date texts for the date `now` holds.
struct DateTexts {
    std::string YESTERDAY;
    std::string TODAY;
};
DateTexts date_texts(const board::LocalTime& now);

// Reads the date once; fills `CURRENTMINUSONE` with yesterday's and `CURRENT` with today's date
// text. In 1980 (a clock that was never set) it first writes a warning line.
void SETDATE(std::string& CURRENTMINUSONE, std::string& CURRENT, const board::Clock& clock,
             board::Console& console);

// The log time stamp of the moment `now`: day, month name and time, "05 Aug 09:05:03".
std::string log_stamp(const board::LocalTime& now);
// The log time stamp of the current moment. Date and time come from one reading of the clock,
// so a stamp taken at midnight never joins the old date to the new time.
std::string OPUSLOGTIME(const board::Clock& clock);

}  // namespace morvane
