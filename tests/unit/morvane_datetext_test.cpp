// Today's and yesterday's date texts, the log time stamp and fixed-width numbers.
#include <gtest/gtest.h>

#include "morvane/datetext.h"
#include "tests/unit/morvane_fakes.h"

namespace {

using morvane_test::at;

// A date and the two texts expected for it. Days below 10 are filled with a blank, not a zero, and
// the year keeps its last two digits.
struct DateCase {
    int year, month, day;
    const char* today;
    const char* yesterday;
};

TEST(MorvaneDateTexts, TodayAndYesterday) {
    // The first of each month in 1992 makes yesterday fall on the last day of each month before
    // it, and the January rows also step the year back: 1 Jan 2000 gives "31 Dec 99". As the
    // century is not shown, 1900, 2000 and 2100 expect the same pair of texts.
    const DateCase cases[] = {
        {1991, 8, 5, " 5 Aug 91", " 4 Aug 91"},
        {1991, 8, 10, "10 Aug 91", " 9 Aug 91"},
        {1991, 8, 2, " 2 Aug 91", " 1 Aug 91"},
        {1991, 8, 31, "31 Aug 91", "30 Aug 91"},
        {1992, 3, 1, " 1 Mar 92", "29 Feb 92"},
        {1991, 3, 1, " 1 Mar 91", "28 Feb 91"},
        {2000, 3, 1, " 1 Mar 00", "29 Feb 00"},
        {1900, 3, 1, " 1 Mar 00", "29 Feb 00"},  // divisible by 4 is a leap year, always
        {2100, 3, 1, " 1 Mar 00", "29 Feb 00"},
        {1992, 1, 1, " 1 Jan 92", "31 Dec 91"},
        {2000, 1, 1, " 1 Jan 00", "31 Dec 99"},
        {2001, 1, 1, " 1 Jan 01", "31 Dec 00"},
        {1980, 1, 1, " 1 Jan 80", "31 Dec 79"},
        {1992, 2, 1, " 1 Feb 92", "31 Jan 92"},
        {1992, 4, 1, " 1 Apr 92", "31 Mar 92"},
        {1992, 5, 1, " 1 May 92", "30 Apr 92"},
        {1992, 6, 1, " 1 Jun 92", "31 May 92"},
        {1992, 7, 1, " 1 Jul 92", "30 Jun 92"},
        {1992, 8, 1, " 1 Aug 92", "31 Jul 92"},
        {1992, 9, 1, " 1 Sep 92", "31 Aug 92"},
        {1992, 10, 1, " 1 Oct 92", "30 Sep 92"},
        {1992, 11, 1, " 1 Nov 92", "31 Oct 92"},
        {1992, 12, 1, " 1 Dec 92", "30 Nov 92"},
        {1992, 2, 29, "29 Feb 92", "28 Feb 92"},
        {2009, 12, 31, "31 Dec 09", "30 Dec 09"},
    };
    for (const DateCase& c : cases) {
        const morvane::DateTexts texts = morvane::date_texts(at(c.year, c.month, c.day));
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(texts.TODAY, c.today);
        EXPECT_EQ(texts.YESTERDAY, c.yesterday);
    }
}

// Goes through 731 days, a common year and a leap year, and checks the width alone; the texts
// themselves are checked above.
TEST(MorvaneDateTexts, EveryDayOfTwoYearsGivesNineCharacters) {
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int year : {1991, 1992}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= kDays[month - 1]; ++day) {
                // The table has 29 days for February, which is right for 1992 only.
                if (year == 1991 && month == 2 && day == 29) continue;
                const morvane::DateTexts texts = morvane::date_texts(at(year, month, day));
                EXPECT_EQ(texts.TODAY.size(), 9u);
                EXPECT_EQ(texts.YESTERDAY.size(), 9u);
            }
        }
    }
}

TEST(MorvaneDateTexts, SetDateWarnsIn1980Only) {
    // The years on both sides of 1980 show that the warning depends on that one year, not on a
    // range.
    for (int year : {1980, 1981, 1979}) {
        fakes::Transcript screen;
        fakes::FakeClock clock;
        clock.when = at(year, 1, 1);
        std::string yesterday, today;
        // Yesterday comes first in the parameters. Both are strings, so a swap would still
        // compile, and only the checks below would tell.
        morvane::SETDATE(yesterday, today, clock, screen.console);
        SCOPED_TRACE(year);
        EXPECT_EQ(screen.text(),
                  year == 1980 ? "System date is in 1980, run results may be strange!!!\n" : "");
        // Plain std::to_string is enough because these years end in 78 to 81; a year such as 2005
        // would need a leading zero.
        EXPECT_EQ(today, " 1 Jan " + std::to_string(year % 100));
        EXPECT_EQ(yesterday, "31 Dec " + std::to_string((year - 1) % 100));
    }
}

TEST(MorvaneDateTexts, LfNumStr) {
    // The number is filled with zeros up to the width, and a longer one keeps its last digits: 7
    // in width 3 is "007", 123 in width 2 is "23". 65535 is the largest value the type holds.
    struct Case {
        std::uint16_t num, wid;
        const char* text;
    } cases[] = {
        {5, 2, "05"},   {0, 2, "00"},     {42, 2, "42"}, {99, 2, "99"}, {123, 2, "23"},
        {100, 2, "00"}, {65535, 2, "35"}, {7, 3, "007"}, {7, 1, "7"},   {12, 1, "2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(morvane::LFNUMSTR(c.num, c.wid), c.text) << c.num << " width " << c.wid;
    }
}

TEST(MorvaneDateTexts, LogStamp) {
    struct Case {
        // After the date, at() takes the weekday, counted from Sunday as 0, then hour, minute and
        // second. The stamp has no year and no weekday, and its day is filled with a zero, unlike
        // the blank in the date texts.
        board::LocalTime when;
        const char* stamp;
    } cases[] = {
        {at(1991, 8, 5, 1, 9, 5, 3), "05 Aug 09:05:03"},
        {at(1991, 9, 30, 1, 23, 59, 59), "30 Sep 23:59:59"},
        {at(1991, 8, 5, 1, 23, 41, 7), "05 Aug 23:41:07"},
        {at(2000, 1, 1, 6, 0, 0, 0), "01 Jan 00:00:00"},
        {at(2024, 2, 29, 4, 12, 30, 45), "29 Feb 12:30:45"},
        {at(1991, 5, 12, 0, 1, 2, 3), "12 May 01:02:03"},
        {at(1991, 12, 25, 3, 10, 0, 0), "25 Dec 10:00:00"},
        {at(1991, 11, 9, 6, 8, 7, 6), "09 Nov 08:07:06"},  // a long weekday name before it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(morvane::log_stamp(c.when), c.stamp);
        fakes::FakeClock clock;
        clock.when = c.when;
        // The same time read through a clock has to give the same stamp as the one passed in
        // directly.
        EXPECT_EQ(morvane::OPUSLOGTIME(clock), c.stamp);
    }
}

TEST(MorvaneDateTexts, MonthNames) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months count from 1 and the array from 0, hence the `m - 1`.
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(morvane::CALMONTH(m), names[m - 1]);
}

}  // namespace
