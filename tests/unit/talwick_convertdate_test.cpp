// talwick's date conversion: log dates without a year take it from today, dates of the older
// data file carry two digits of it.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "talwick/convertdate.h"

namespace {

TEST(TalwickConvertDate, YearsAreInferredOrRead) {
    struct Case {
        const char* text;
        std::uint16_t year;   // today
        std::uint16_t month;  // today
        const char* built;    // the month/day/year text it stands for
    };
    const Case cases[] = {
        // A log date: this year unless its month is later than today's.
        {"12 Aug", 1991, 8, "08/12/1991"},
        {"12 Aug", 1991, 12, "08/12/1991"},
        {"12 Aug", 1992, 3, "08/12/1991"},
        {"12 Aug", 1991, 7, "08/12/1990"},
        {"03 Dec", 1992, 1, "12/03/1991"},
        {"03 Jan", 1992, 1, "01/03/1992"},
        {"31 Dec", 1991, 12, "12/31/1991"},
        // With a year in characters 8 and 9, whatever today is.
        {"12 Aug 91", 2030, 1, "08/12/1991"},
        {"12 Aug 05", 1991, 8, "08/12/2005"},
        {"12 Aug 80", 1991, 8, "08/12/1980"},
        {"12 Aug 79", 1991, 8, "08/12/2079"},
        {"12 Aug  5", 1991, 8, "08/12/2005"},
        {"12 Aug xx", 1991, 8, "08/12/2000"},  // not a number: 0
        {"12 Aug 9 ", 1991, 8, "08/12/2000"},
        // Eight characters or fewer: no year, even when one stands in the text.
        {"12 Aug 9", 1991, 8, "08/12/1991"},
        // A month not in the table is month 13, always last year; three blanks month 0.
        {"12 AUG", 1991, 8, "13/12/1990"},
        {"12 Auf", 1991, 12, "13/12/1990"},
        {"12 Au", 1991, 8, "13/12/1990"},
        {"12    ", 1991, 8, "00/12/1991"},
        {"12 AUG 91", 1991, 8, "13/12/1991"},
        // The day characters are passed as they stand.
        {" 5 Aug", 1991, 8, "08/ 5/1991"},
        {"", 1991, 8, "13//1990"},
    };
    for (const Case& c : cases) {
        const talwick::RunDate today{c.year, c.month};
        EXPECT_EQ(talwick::CONVERTDATE(c.text, today),
                  board::DATE_TO_JULIAN(c.built, board::DATES::MMDDYYYY))
            << "\"" << c.text << "\" in " << c.month << "/" << c.year;
    }
}

TEST(TalwickConvertDate, KnownDayNumbers) {
    EXPECT_EQ(talwick::CONVERTDATE("12 Aug", {1991, 8}), 33460);
    EXPECT_EQ(talwick::CONVERTDATE("12 Aug 91", {1991, 8}), 33460);
    EXPECT_EQ(talwick::CONVERTDATE("28 Dec", {1992, 1}), 33598);
    // Past day 65535 only the low 16 bits are kept: the upper half is always zero.
    EXPECT_EQ(talwick::CONVERTDATE("12 Aug 79", {1991, 8}), 65602 - 65536);
    for (const char* odd : {"99 Dec 79", "zz zzz zz", "\xff\xff\xff\xff\xff\xff", "31 Dec 78"}) {
        const std::int32_t value = talwick::CONVERTDATE(odd, {2079, 12});
        EXPECT_GE(value, 0) << odd;
        EXPECT_LE(value, 65535) << odd;
    }
}

}  // namespace
