// The shared text, number and day-number operations.
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using board::DATES;

// The names tell where the text ends up, not where the fill goes: PADLEFT fills behind the text
// and PADRIGHT in front of it. Text longer than the width loses its end in both, so "ABCDEFG" at
// width 5 is "ABCDE" either way.
TEST(Text, PadLeftAndPadRight) {
    struct Case {
        std::string text;
        std::size_t width;
        char fill;
        std::string left;   // PADLEFT
        std::string right;  // PADRIGHT
    };
    const Case cases[] = {
        {"ABC", 5, '*', "ABC**", "**ABC"}, {"ABCDEFG", 5, '*', "ABCDE", "ABCDE"},
        {"7", 2, '0', "70", "07"},         {"123", 2, '0', "12", "12"},
        {"AB", 2, '0', "AB", "AB"},        {"", 3, ' ', "   ", "   "},
        {"ABC", 0, ' ', "", ""},           {"FIDONEWS", 13, ' ', "FIDONEWS     ", "     FIDONEWS"},
    };
    for (const Case& c : cases) {
        // Names the row in the failure message of both checks below.
        SCOPED_TRACE("text \"" + c.text + "\" width " + std::to_string(c.width));
        EXPECT_EQ(board::PADLEFT(c.text, c.width, c.fill), c.left);
        EXPECT_EQ(board::PADRIGHT(c.text, c.width, c.fill), c.right);
    }
}

TEST(Text, LastUpperStripReplicate) {
    // A count beyond the length gives the whole text, with no padding.
    EXPECT_EQ(board::LAST(10, "ABC"), "ABC");
    EXPECT_EQ(board::LAST(2, "ABCD"), "CD");
    EXPECT_EQ(board::LAST(10, "ABCDEFGHIJKLM"), "DEFGHIJKLM");
    EXPECT_EQ(board::LAST(0, "ABC"), "");

    // Only a to z change; bytes of the upper half (code page 437 letters) stay as they are.
    EXPECT_EQ(board::UPPER("aldo_quern az@[`{ 09"), "ALDO_QUERN AZ@[`{ 09");
    // A hex escape runs on for as long as hex digits follow. The z is not one, so it stands as a
    // letter of its own after \x81.
    EXPECT_EQ(board::UPPER("\x84\x94\x81z"), "\x84\x94\x81Z");

    // 'L' removes only the leading run of the character and 'A' removes it wherever it stands. The
    // mode letter works in either case.
    EXPECT_EQ(board::STRIP('L', '*', "**A*B*"), "A*B*");
    EXPECT_EQ(board::STRIP('A', '*', "**A*B*"), "AB");
    EXPECT_EQ(board::STRIP('l', '*', "**A*B*"), "A*B*");
    EXPECT_EQ(board::STRIP('a', '*', "**A*B*"), "AB");
    EXPECT_EQ(board::STRIP('A', ' ', "             "), "");
    EXPECT_EQ(board::STRIP('L', ' ', "  AB C "), "AB C ");

    EXPECT_EQ(board::REPLICATE(13, ' '), std::string(13, ' '));
    EXPECT_EQ(board::REPLICATE(0, 'x'), "");
    EXPECT_EQ(board::REPLICATE(80, '-'), std::string(80, '-'));
}

TEST(Text, IntToStr) {
    EXPECT_EQ(board::INT_TO_STR(0), "0");
    EXPECT_EQ(board::INT_TO_STR(-5), "-5");
    EXPECT_EQ(board::INT_TO_STR(32767), "32767");
    EXPECT_EQ(board::INT_TO_STR(-32768), "-32768");
    EXPECT_EQ(board::INT_TO_STR(2147483647), "2147483647");
    // The minus is applied after the literal is read, and 2147483648 is too large for a 32-bit
    // int. The LL suffix makes it a long long on every platform.
    EXPECT_EQ(board::INT_TO_STR(-2147483648LL), "-2147483648");
}

// Leading blanks, one sign and then a $ for hexadecimal are accepted; text that does not parse
// gives 0. A number may reach 2147483647, or FFFFFFFF in hexadecimal, and its low 16 bits are then
// taken as a signed value: 70000 - 65536 = 4464, and 32768 becomes -32768. -2147483647 is 80000001
// in 32 bits, so its low half is 1.
TEST(Text, StrToInt) {
    struct Case {
        const char* text;
        std::int16_t value;
    };
    const Case cases[] = {
        {"", 0},           {"12x", 0},
        {"-", 0},          {"+", 0},
        {"$", 0},          {"   ", 0},
        {"-5", -5},        {"+12", 12},
        {" 7", 7},         {"   42", 42},
        {"7 ", 0},  // a trailing blank is "anything else"
        {"1 2", 0},        {"--5", 0},
        {"$1F", 31},       {"$1f", 31},
        {"-$10", -16},     {"$FFFF", -1},
        {"$FFFFFFFF", -1}, {"$100000000", 0},  // above FFFFFFFF
        {"70000", 4464},   {"32767", 32767},
        {"32768", -32768}, {"-32768", -32768},
        {"65537", 1},      {"2147483647", -1},
        {"2147483648", 0},  // above 2147483647
        {"2147483649", 0}, {"4294967297", 0},
        {"$100000001", 0}, {"-2147483647", 1},
        {"0042", 42},      {"08", 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::STR_TO_INT(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

TEST(Text, HelpersForColumnsAndFields) {
    EXPECT_EQ(board::right_aligned(5, 7), "      5");
    // The minus sign takes up one place of the width.
    EXPECT_EQ(board::right_aligned(-5, 3), " -5");
    EXPECT_EQ(board::right_aligned(1234567, 6), "1234567");  // wider than its field: in full
    // Positions count from 1, which leaves 0 free to mean that the text was not found.
    EXPECT_EQ(board::pos("Msg.area", "# 12 Aug 14:03:07 MAX  Msg.area 12"), 24u);
    EXPECT_EQ(board::pos("calling", "no such word"), 0u);
    // The arguments are the first position, counted from 1, and the number of characters. Asking
    // for more than is left gives what there is, and starting past the end gives an empty text.
    EXPECT_EQ(board::copy("ABCDEF", 3, 2), "CD");
    EXPECT_EQ(board::copy("ABCDEF", 5, 10), "EF");
    EXPECT_EQ(board::copy("ABCDEF", 7, 1), "");
    EXPECT_EQ(board::fit("ABCDEF", 4), "ABCD");
    EXPECT_EQ(board::fit("AB", 4), "AB");
}

TEST(Text, DateToJulian) {
    struct Case {
        const char* text;
        std::uint16_t day;
    };
    // Day 0 is January 1, 1900. The year 2899 is 999 years on: 999 * 365 plus 249 leap days, one
    // for every fourth year, is 364884, and less 5 * 65536 that is 37204. The row without digits
    // reads as day 0 of month 0 in 2000, the day before December 1, 1999: 36524 - 32 = 36492.
    const Case cases[] = {
        {"01/01/1900", 0},
        {"01/31/1900", 30},
        {"02/01/1900", 31},
        {"02/28/1900", 58},
        {"03/01/1900", 59},
        {"08/12/1991", 33460},
        {"01/01/2000", 36524},
        {"02/29/2000", 36583},
        {"06/06/2079", 65535},
        // Years below 78 belong to 2000, 78 to 999 to 1900.
        {"08/12/0091", 33460},
        {"01/01/0000", 36524},
        {"01/01/0077", 64649},
        {"01/01/0078", 28489},
        {"01/01/0999", 37204},  // 2899, past day 65535
        // No field is range-tested: month 13 is January of the next year, month 0 December of
        // the year before; 1900's own January and February take the short rule.
        {"13/01/1991", 33602},
        {"00/15/1991", 33220},
        {"00/05/1900", 35},
        {"01/00/1900", 65535},
        // Past day 65535 the low 16 bits are kept.
        {"01/01/2080", 208},
        // Digit picking skips every other character: here picks 3 and 4 are 5 and 1, and the
        // eighth pick, past the last digit, is the last character.
        {"08/ 5/1991", 42695},
        {"08/12/91", 12600},    // picks 5 to 8 are 9, 1, 1, 1: the year 9111
        {"  /  /    ", 36492},  // no digit: month, day and year 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::DATE_TO_JULIAN(c.text, DATES::MMDDYYYY), c.day)
            << "text \"" << c.text << "\"";
    }
}

// Day 0 gives a blank date, although DATE_TO_JULIAN returns 0 for 01/01/1900. That one date does
// not survive the trip there and back, so the round trip test starts at day 1.
TEST(Text, JulianToDate) {
    struct Case {
        std::uint16_t day;
        const char* text;
    };
    const Case cases[] = {
        {0, "  /  /    "},     {1, "01/02/1900"},     {30, "01/31/1900"},    {31, "02/01/1900"},
        {58, "02/28/1900"},    {59, "03/01/1900"},    {33460, "08/12/1991"}, {36524, "01/01/2000"},
        {36583, "02/29/2000"}, {40000, "07/08/2009"}, {65535, "06/06/2079"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::JULIAN_TO_DATE(c.day, DATES::MMDDYYYY), c.text) << "day " << c.day;
    }
}

// The defaulted comparison covers all three members and is what lets the EQ macros take this type.
struct Ymd {
    int year, month, day;
    bool operator==(const Ymd&) const = default;
};

// Reads fixed columns: month at 0, day at 3, year at 6. std::stoi throws when it finds no number,
// so the caller checks the length and the slashes first.
Ymd parse_mmddyyyy(const std::string& text) {
    return Ymd{std::stoi(text.substr(6, 4)), std::stoi(text.substr(0, 2)),
               std::stoi(text.substr(3, 2))};
}

// A calendar kept apart from the code under test, so that an error shared by both conversions
// cannot hide in the round trip. The month must be 1 to 12, as it indexes the table of lengths.
// December 31 carries twice, into the month and then into the year.
Ymd next_day(Ymd d) {
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++d.day > lengths[d.month - 1]) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return d;
}

TEST(Text, DayNumbersRoundTripAndFollowTheGregorianCalendar) {
    Ymd expected{1900, 1, 2};  // day 1
    // The counter is wider than the day number on purpose: a 16-bit one would wrap from 65535 to 0
    // and the loop would never end.
    for (std::uint32_t n = 1; n <= 65535; ++n) {
        const auto day = static_cast<std::uint16_t>(n);
        const std::string text = board::JULIAN_TO_DATE(day, DATES::MMDDYYYY);
        ASSERT_EQ(text.size(), 10u) << "day " << n;
        ASSERT_EQ(text[2], '/') << "day " << n;
        ASSERT_EQ(text[5], '/') << "day " << n;
        ASSERT_EQ(board::DATE_TO_JULIAN(text, DATES::MMDDYYYY), day) << text;
        // The round trip alone would pass if both directions were wrong in the same way; this
        // compares the date with the one reached by counting days.
        ASSERT_EQ(parse_mmddyyyy(text), expected) << "day " << n << " is " << text;
        expected = next_day(expected);
    }
    // The loop steps once more after the last day, June 6, 2079. The parentheses keep the
    // preprocessor from splitting the braces at their commas into more macro arguments.
    EXPECT_EQ(expected, (Ymd{2079, 6, 7}));
}

// The fourth value is the day of the week, with Sunday as 0. The day of the month is written
// without a leading zero or blank.
TEST(Text, LongDateText) {
    EXPECT_EQ(board::long_date_text({1991, 8, 12, 1, 0, 0, 0}), "Monday August 12, 1991");
    EXPECT_EQ(board::long_date_text({2000, 1, 1, 6, 0, 0, 0}), "Saturday January 1, 2000");
    EXPECT_EQ(board::long_date_text({1980, 12, 7, 0, 0, 0, 0}), "Sunday December 7, 1980");
}

}  // namespace
