// Text, number and day-number operations shared by both programs.
//
// Texts are byte strings of the board's character set (code page 437). Every operation is pure:
// no state is kept between calls. Procedure names follow the board toolkit the programs were
// written against (PADLEFT, DATE_TO_JULIAN, ...); helpers of our own are snake_case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace board {

// Longest text a short string holds.
inline constexpr std::size_t kShortStringMax = 255;

// A text cut to at most `max` characters, as an assignment to a short string of that size.
std::string fit(std::string_view text, std::size_t max);

// Exactly `width` characters: the text's first characters at the left, then `fill`.
std::string PADLEFT(std::string_view text, std::size_t width, char fill);
// Exactly `width` characters: `fill` then the text, or the text's first `width` characters.
std::string PADRIGHT(std::string_view text, std::size_t width, char fill);
// The last `count` characters; the whole text when it is shorter.
std::string_view LAST(std::size_t count, std::string_view text);
// a to z turned into A to Z; every other byte unchanged.
std::string UPPER(std::string_view text);
void upper_in_place(std::string& text);
// Mode 'L' (either case) removes the leading occurrences of `ch`, mode 'A' all of them.
std::string STRIP(char mode, char ch, std::string_view text);
// Decimal text, "-" before a negative value.
std::string INT_TO_STR(std::int64_t value);
// Whole number from text: optional blanks, sign, decimal digits or "$" and hex digits. Anything
// else, no digit, or a magnitude out of range gives 0; else the low 16 bits read as signed.
std::int16_t STR_TO_INT(std::string_view text);
// `count` copies of `ch`, at most 80.
std::string REPLICATE(std::size_t count, char ch);

// Text `value` right-aligned in `width` columns; a wider value is shown in full.
std::string right_aligned(std::int64_t value, std::size_t width);
// Position of the first occurrence of `needle` in `text`, counted from 1; 0 when absent.
std::size_t pos(std::string_view needle, std::string_view text);
// Up to `count` characters of `text` from column `column` (counted from 1); fewer near the end.
std::string_view copy(std::string_view text, std::size_t column, std::size_t count);

// Date format codes of the toolkit; the programs pass only MMDDYYYY.
enum class DATES : std::uint16_t {
    MMDDYY = 1,
    MMDDYYYY = 2,
    MMYY = 3,
    MMYYYY = 4,
    DDMMYY = 5,
    DDMMYYYY = 6,
};

// Day number (days from 1 January 1900, day 0) of a date text. Fields are taken by digit
// picking; no field is range-tested.
std::uint16_t DATE_TO_JULIAN(std::string_view text, DATES format);
// Date text of a day number; day 0 gives a text of blanks and separators.
std::string JULIAN_TO_DATE(std::uint16_t day_number, DATES format);

// A calendar date and time of day as the host clock gives it.
struct LocalTime {
    int year = 1980;
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int weekday = 2;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The long date text: "Monday August 12, 1991".
std::string long_date_text(const LocalTime& when);

}  // namespace board
