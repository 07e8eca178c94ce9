// The project's calendar: day numbers, ISO dates, weekdays and the month names, and its
// agreement with the toolkit's own day-number operations on every day they can hold.
#include "common/calendar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text.h"

namespace board {
namespace {

// Checks calendar conversions against fixed examples, then against the toolkit across 16-bit day
// numbers. Day 0 is Monday 1900-01-01 and weekdays count from Sunday as 0, so day n falls on (n +
// 1) mod 7: day 58 gives 59 mod 7 = 3, a Wednesday. The tests share no state and can run in any
// order.
TEST(Calendar, DayNumbersIsoDatesAndWeekdays) {
    struct Case {
        long day;
        const char* iso;
        int weekday;  // 0 = Sunday
    };
    // Days 58 and 59 are neighbours because 1900 has no 29 February; -1 and 73048 lie outside the
    // unsigned 16-bit range.
    const Case cases[] = {
        {0, "1900-01-01", 1},     {58, "1900-02-28", 3},    {59, "1900-03-01", 4},
        {33460, "1991-08-12", 1}, {36583, "2000-02-29", 2}, {65535, "2079-06-06", 2},
        {46369, "2026-12-15", 2}, {-1, "1899-12-31", 0},    {73048, "2099-12-31", 4},
        {73108, "2100-03-01", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        EXPECT_EQ(iso_date(c.day), c.iso);
        EXPECT_EQ(parse_iso_date(c.iso), std::optional<long>(c.day));
        EXPECT_EQ(weekday_of(c.day), c.weekday);
    }
    // 2100 is a century year not divisible by 400, so its 29 February is refused; a one-digit
    // month is refused too.
    for (const char* bad : {"1991-02-29", "2026-13-01", "2026-00-10", "2026-12-32", "2026-1-01",
                            "26-12-01", "2026/12/01", "2026-12-0x", "2100-02-29", ""}) {
        EXPECT_EQ(parse_iso_date(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(days_in_month(2000, 2), 29);
    EXPECT_EQ(days_in_month(1900, 2), 28);
    EXPECT_EQ(days_in_month(2024, 2), 29);
    EXPECT_EQ(days_in_month(2026, 4), 30);
    EXPECT_EQ(days_in_month(2026, 12), 31);
}

TEST(Calendar, TheToolkitDayNumbersAgreeOnEveryDayTheyHold) {
    // The counter is wider than 16 bits: a 16-bit one would wrap from 65535 to 0 and never end the
    // loop.
    for (long n = 1; n <= 65535; ++n) {
        const CivilDate date = civil_of(n);
        char text[16];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
        ASSERT_EQ(JULIAN_TO_DATE(static_cast<std::uint16_t>(n), DATES::MMDDYYYY), text) << n;
        ASSERT_EQ(DATE_TO_JULIAN(text, DATES::MMDDYYYY), n) << text;
        ASSERT_EQ(day_number_of(date), n);
    }
}

TEST(Calendar, OneTableOfMonthNamesGivesTheLongDateAndTheThreeLetterNames) {
    const char* const abbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(month_abbreviation(month), abbreviations[month - 1]);
    }
    LocalTime when;
    when.year = 1991;
    when.month = 9;
    when.day = 5;
    when.weekday = 4;
    EXPECT_EQ(long_date_text(when), "Thursday September 5, 1991");
}

}  // namespace
}  // namespace board
