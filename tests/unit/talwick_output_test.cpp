// talwick's output: the order of the areas, the report and screen lines, and OUTP writing the
// new data file and the report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "talwick/datafile.h"
#include "talwick/output.h"
#include "tests/unit/console_fakes.h"
#include "tests/unit/scratch_dir.h"

namespace {

using talwick::NEWREC;

std::string name13(const std::string& name) { return board::PADLEFT(name, 13, ' '); }

// Dates in a NEWREC are day numbers. 01/02/1900 is day 1, because 0 is kept for "no date" and
// prints as blanks and slashes.
std::int32_t day(const char* mmddyyyy) {
    return board::DATE_TO_JULIAN(mmddyyyy, board::DATES::MMDDYYYY);
}

// The expected bytes come from encode_newrec itself, so these tests check which records the data
// file holds and in what order, not the layout of a record.
std::string encoded(const NEWREC& record) {
    std::uint8_t bytes[talwick::kNewRecLength];
    talwick::encode_newrec(record, bytes);
    // The length is passed along because a record may contain zero bytes, which would otherwise
    // end the string early.
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// The zeros are added by count: written inside the literal, the first of them would end the
// string. The blank after \x0d also ends that escape; a hex digit in its place would be read as
// part of it.
const std::string kHeader = "\x0d             \x90\x01" + std::string(10, '\0');

TEST(TalwickOutput, LessIsOrdinalOnTheNameAlone) {
    struct Case {
        std::string first, second;
        bool less;
    };
    // The "\x80" rows fail if characters are compared as signed values, where \x80 is negative and
    // would come before "Z".
    const Case cases[] = {
        {"A", "B", true},
        {"B", "A", false},
        {"ABC", "ABC", false},
        {"AB", "ABC", true},  // the shorter beginning is less
        {"ABC", "AB", false},
        {"AB           ", "ABC          ", true},  // the blank sorts first
        {"1ST          ", "A            ", true},
        {" 5 LOCAL BASE", "12 LOCAL BASE", true},
        {"?? FIDONEWS  ", "ABC          ", true},
        {"Z", "\x80", true},  // codes above 127 sort after letters
        {"\x80", "Z", false},
        {"a", "Z", false},
    };
    for (const Case& c : cases) {
        // The first record has the larger numbers throughout, so in the rows that expect true, a
        // comparison that looked at them before the name would answer false.
        const NEWREC a{c.first, 1, 2, 3, 4};
        const NEWREC b{c.second, 0, 0, 0, 0};
        EXPECT_EQ(talwick::LESS(a, b), c.less) << "\"" << c.first << "\" < \"" << c.second << "\"";
    }
}

TEST(TalwickOutput, InpFeedsTheFilledSlotsAndSortingOrdersThem) {
    talwick::AreaTable table;
    table.clear();
    const char* names[] = {"TECH", "ABCD", "ABC", "1ST", "?? FIDONEWS", " 5 LOCAL BASE"};
    int k = 0;
    // The names go in unpadded and out of order, so that both the padding and the sorting have
    // something to do.
    for (const char* name : names) table.slot(++k).AREANAME = name;
    table.slot(8).AREANAME = "BEHIND A GAP";  // never looked at
    table.reindex();

    const std::vector<NEWREC> released = talwick::INP(table);
    // Slot 7 is empty and ends the feed, so slot 8 is not among the six. The assertion stops the
    // test before the order is checked on a wrong set.
    ASSERT_EQ(released.size(), 6u);
    EXPECT_EQ(table.slot(3).AREANAME, "ABC          ");  // the slot itself is padded

    std::vector<std::string> sorted;
    for (const NEWREC& area : talwick::sorted_areas(table)) sorted.push_back(area.AREANAME);
    EXPECT_EQ(sorted,
              (std::vector<std::string>{" 5 LOCAL BASE", "1ST          ", "?? FIDONEWS  ",
                                        "ABC          ", "ABCD         ", "TECH         "}));
}

TEST(TalwickOutput, ReportAndScreenLines) {
    EXPECT_EQ(talwick::report_heading("Monday August 12, 1991"),
              "        Echo area Use Report         Monday August 12, 1991\r\n"
              " \r\n"
              "  Area        From       To               New  Total\r\n"
              " \r\n");
    struct Case {
        NEWREC area;
        std::string report;
    };
    // Built field by field: GCC 12 in a Release build sees AREANAME of a braced NEWREC in this
    // table as maybe uninitialized (-Wmaybe-uninitialized), which it is not.
    const auto area = [](const std::string& name, std::int32_t first, std::int32_t last,
                         std::int16_t old_count, std::int16_t new_count) {
        NEWREC r;
        r.AREANAME = name;
        r.FIRSTDATE = first;
        r.LASTDATE = last;
        r.OLDCOUNT = old_count;
        r.NEWCOUNT = new_count;
        return r;
    };
    // The old count is given before the new one but printed after it, under "Total": 127 and 5
    // come out as 5 and 127. The extreme dates and counts show that the columns still line up at
    // full width. In the last row 0x10001 keeps only 1, which is 01/02/1900, and 0x10000 keeps 0,
    // which is no date.
    const Case cases[] = {
        {area(name13("TECH"), day("08/01/1991"), day("08/12/1991"), 127, 5),
         "TECH          08/01/1991 08/12/1991         5    127"},
        {area(name13("SYSOP"), 0, 0, 0, 0), "SYSOP           /  /       /  /             0      0"},
        {area(name13("NEGATIVE"), day("07/30/1991"), 0, -32768, -5),
         "NEGATIVE      07/30/1991   /  /            -5 -32768"},
        {area("ABCDEFGHIJKLM", day("01/02/1900"), day("06/06/2079"), 32767, 32767),
         "ABCDEFGHIJKLM 01/02/1900 06/06/2079     32767  32767"},
        // The dates shown are the low 16 bits of the fields.
        {area(name13("WIDE"), 0x10001, 0x10000, 1, 1),
         "WIDE          01/02/1900   /  /             1      1"},
    };
    for (const Case& c : cases) {
        const std::string report = talwick::report_line(c.area);
        EXPECT_EQ(report, c.report);
        // Name and dates with their blanks take 13 + 1 + 10 + 1 + 10 = 35 characters, the new
        // count 10 and the total 7, together 52.
        EXPECT_EQ(report.size(), 52u);
        std::string screen = c.report;
        // Index 35 is the first character after the second date, a blank even when the new count
        // has five digits.
        screen.erase(35, 1);  // two blanks before the counts instead of three
        EXPECT_EQ(talwick::screen_line(c.area), screen);
    }
}

// A scratch directory with the settings, clock and console that OUTP needs. `dir` must stay
// declared before `data` and `report`, since members are initialised in that order and both paths
// are built from it.
struct Output {
    scratch::Dir dir;
    talwick::Settings settings;
    fakes::Transcript screen;
    std::string data = dir / "TALWICK.DAT";
    std::string report = dir / "TALWICK.RPT";

    void write(const std::vector<NEWREC>& sorted) {
        // OUTP only fills these two; the caller decides when they take their real names. That lets
        // the checks below look at the directory between writing and publishing.
        board::ReplacementFile data_file, report_file;
        talwick::OUTP(sorted, settings, data, report, data_file, report_file, screen.clock,
                      screen.console);
        // Nothing takes its name before publishing.
        EXPECT_FALSE(scratch::exists(data));
        EXPECT_FALSE(scratch::exists(report));
        data_file.publish();
        report_file.publish();
    }
};

// Already in name order, as OUTP expects its input. The totals -3, 41, 0 and 1 put areas on both
// sides of the limit that KEEPAREA = false applies.
const std::vector<NEWREC> kAreas = {
    {name13("BELOW ZERO"), day("07/01/1991"), 0, -3, 1},
    {name13("FIDONEWS"), day("07/30/1991"), day("08/12/1991"), 41, 2},
    {name13("SYSOP"), 0, 0, 0, 0},
    {name13("TECH"), day("08/02/1991"), 0, 1, 1},
};

const std::string kHeading =
    "        Echo area Use Report         Monday August 12, 1991\r\n \r\n"
    "  Area        From       To               New  Total\r\n \r\n";

TEST(TalwickOutput, OutpWritesDataFileReportAndScreen) {
    Output out;
    out.write(kAreas);
    // The records follow the header directly, in the order given and with nothing between them.
    EXPECT_EQ(scratch::read_file(out.data), kHeader + encoded(kAreas[0]) + encoded(kAreas[1]) +
                                                encoded(kAreas[2]) + encoded(kAreas[3]));
    EXPECT_EQ(scratch::read_file(out.report),
              kHeading +
                  "BELOW ZERO    07/01/1991   /  /             1     -3\r\n"
                  "FIDONEWS      07/30/1991 08/12/1991         2     41\r\n"
                  "SYSOP           /  /       /  /             0      0\r\n"
                  "TECH          08/02/1991   /  /             1      1\r\n");
    // The screen gets an empty line in place of the report's heading, and its lines end in "\n"
    // where the report has "\r\n".
    EXPECT_EQ(out.screen.text(),
              "\n"
              "BELOW ZERO    07/01/1991   /  /            1     -3\n"
              "FIDONEWS      07/30/1991 08/12/1991        2     41\n"
              "SYSOP           /  /       /  /            0      0\n"
              "TECH          08/02/1991   /  /            1      1\n");
    // Exactly the two published files may remain, so a leftover temporary file in this directory
    // would fail here.
    EXPECT_EQ(out.dir.list(), (std::vector<std::string>{"TALWICK.DAT", "TALWICK.RPT"}));
}

TEST(TalwickOutput, DropZeroAreasAndQuiet) {
    Output out;
    out.settings.KEEPAREA = false;
    out.settings.QUIET = true;
    out.write(kAreas);
    // Sums of 0 or less are left out everywhere.
    EXPECT_EQ(scratch::read_file(out.data), kHeader + encoded(kAreas[1]) + encoded(kAreas[3]));
    EXPECT_EQ(scratch::read_file(out.report),
              kHeading +
                  "FIDONEWS      07/30/1991 08/12/1991         2     41\r\n"
                  "TECH          08/02/1991   /  /             1      1\r\n");
    // QUIET silences the leading empty line too, not just the areas.
    EXPECT_EQ(out.screen.text(), "");
}

TEST(TalwickOutput, EmptyTable) {
    Output out;
    // With no areas, both files are still written, each holding just its header or heading.
    out.write({});
    EXPECT_EQ(scratch::read_file(out.data), kHeader);
    EXPECT_EQ(scratch::read_file(out.report), kHeading);
    EXPECT_EQ(out.screen.text(), "\n");
}

}  // namespace
