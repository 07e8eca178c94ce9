// talwick's log line rules: session starts, the sysop's sessions and the area entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "talwick/lines.h"
#include "tests/unit/console_fakes.h"

namespace {

using talwick::AreaTable;

// A board log line: marker in column 1, "DD Mon" in 3-8, time in 10-17, `rest` from column 19.
std::string log_line(char marker, const std::string& rest, const std::string& date = "12 Aug") {
    // The fixed columns hold only for a six-character date such as "30 Jul"; a longer or shorter
    // one would shift the time and `rest`, and with them every column counted in these tests.
    return std::string(1, marker) + " " + date + " 14:03:07 " + rest;
}

// `rest` padded with blanks so that `tail` starts at `column` of the log line.
std::string at_column(std::string rest, std::size_t column, const std::string& tail) {
    // Fills columns 19 up to the one before `column`. For "BWMX Bundled" and column 54, 12
    // characters grow to 35 and `tail` begins at 19 + 35 = 54. A longer `rest` is cut to fit, and
    // `column` must be at least 19, or the unsigned difference wraps to a huge size.
    rest.resize(column - 19, ' ');
    return rest + tail;
}

// One area table with the settings its lines are judged by. Lines passed to examine() one after
// another build on the same slots and flags, so a check of a single line needs a new Rules.
struct Rules {
    fakes::Transcript screen;
    talwick::RunDate today{1991, 8};
    std::string sysop = "ALDO QUERN";
    AreaTable table;

    Rules() { table.clear(); }
    void examine(const std::string& line) {
        // Built for each line, so a test may change `sysop` after construction and the next line
        // is judged by the new name.
        const talwick::LineContext context{sysop, today, screen.console};
        talwick::examine_line(line, table, context);
    }
    // The names the table holds, in slot order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Slots are numbered from 1, so `used` is itself the number of the last one to read.
        for (int k = 1; k <= table.used; ++k) out.push_back(table.slot(k).AREANAME);
        return out;
    }
    // A table with mixed flags fails for true and for false alike, so a passing check means that
    // all flags agree.
    bool all_flags(bool value) const {
        for (bool flag : table.UPDATED) {
            if (flag != value) return false;
        }
        return true;
    }
};

TEST(TalwickLines, AreaEntriesAndTheirNames) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> names;  // what the table holds afterwards
    };
    const std::string bundled = "BWMX Bundled";
    // A lone tag at column 19 puts the name 14 columns further on, at 33. With two tags, at 19 and
    // 33, the name is taken from 19 + 33 + 14 = 66; the "x" stands at 65 and would show in the
    // name if it were read one column early. A line that ends right after the tag still makes an
    // entry, named with 13 blanks.
    const Case cases[] = {
        {"Maximus", log_line('#', "MAX  Msg.area fidonews"), {"FIDONEWS     "}},
        {"Maximus with :", log_line(':', "MAX  Msg.area FIDONEWS"), {"FIDONEWS     "}},
        {"Opus, blanks and lower case",
         log_line('#', "OPUS Msg.area   lower name"),
         {"LOWER NAME   "}},
        {"name longer than 13", log_line('#', "MAX  Msg.area ABCDEFGHIJKLMNOP"), {"ABCDEFGHIJKLM"}},
        {"tag one column later", log_line('#', " MAX  Msg.area _XYZ_AREA"), {"_XYZ_AREA    "}},
        {"both tags: their positions add up",
         log_line('#', at_column("OPUS Msg.area MAX  Msg.area", 19 + 33 + 14 - 1, "xSUMMED")),
         {"SUMMED       "}},
        {"both tags, MAX first",
         log_line('#', at_column("MAX  Msg.area OPUS Msg.area", 19 + 33 + 14 - 1, "xSUMMED")),
         {"SUMMED       "}},
        {"line ends before the name", log_line('#', "MAX  Msg.area"), {"             "}},
        {"other marker", log_line('+', "MAX  Msg.area FIDONEWS"), {}},
        {"blank marker", log_line(' ', "OPUS Msg.area FIDONEWS"), {}},
        {"tag in another case", log_line('#', "Max  Msg.area FIDONEWS"), {}},
        {"SXF1", log_line('^', "SXF1  Area: tech"), {"TECH         "}},
        {"SXF2", log_line('^', "SXF2  Area: TECH"), {"TECH         "}},
        {"OSXP", log_line('^', "OSXP  Area: TECH"), {"TECH         "}},
        {"SXF name is 15 long from column 31",
         log_line('^', "SXF1  Area  ABCDEFGHIJKLMNOPQ"),
         {"ABCDEFGHIJKLM"}},
        {"SXF name from column 31 wherever the tag is",
         log_line('^', "xx SXF1  Area ABC"),
         {" A ABC       "}},
        {"SXF tag with one blank", log_line('^', "SXF1 Area: TECH"), {}},
        {"SXF other marker", log_line('#', "SXF1  Area: TECH"), {}},
        {"Blue Wave area", log_line('+', at_column(bundled, 54, "fidonews")), {"?? FIDONEWS  "}},
        {"Blue Wave long area",
         log_line('+', at_column(bundled, 54, "ABCDEFGHIJKLMNO")),
         {"?? ABCDEFGHIJ"}},
        {"Blue Wave local base 5",
         log_line('+', at_column(bundled, 54, "LOCAL BASE 5")),
         {" 5 LOCAL BASE"}},
        {"Blue Wave local base 12",
         log_line('+', at_column(bundled, 54, "local base 12")),
         {"12 LOCAL BASE"}},
        {"Blue Wave bundle at column 20",
         log_line('+', at_column(" " + bundled, 54, "FIDONEWS")),
         {}},
        {"empty line", "", {}},
    };
    for (const Case& c : cases) {
        Rules rules;
        rules.examine(c.line);
        EXPECT_EQ(rules.names(), c.names) << c.what << ": " << c.line;
    }
}

TEST(TalwickLines, EntryIsCountedWithTheLinesDate) {
    Rules rules;
    rules.examine(log_line('#', "MAX  Msg.area FIDONEWS", "30 Jul"));
    // Another caller's session clears the flags. Without it the next entry would find its area
    // already counted and change nothing.
    rules.examine(log_line('+', "MAX  Anna Lowry calling (2400 baud)", "02 Aug"));
    // Tag and marker differ from the first entry, but the name is the same, so this is slot 1
    // again.
    rules.examine(log_line('^', "SXF1  Area: FIDONEWS", "02 Aug"));
    const talwick::NEWREC& area = rules.table.slot(1);
    // The lines carry only day and month; the year 1991 comes from `today`. The first entry fixes
    // FIRSTDATE, and the later one moves only LASTDATE.
    EXPECT_EQ(area.FIRSTDATE, board::DATE_TO_JULIAN("07/30/1991", board::DATES::MMDDYYYY));
    EXPECT_EQ(area.LASTDATE, board::DATE_TO_JULIAN("08/02/1991", board::DATES::MMDDYYYY));
    // Each counted entry raises both counters, which are equal here because the table started out
    // empty.
    EXPECT_EQ(area.NEWCOUNT, 2);
    EXPECT_EQ(area.OLDCOUNT, 2);
}

TEST(TalwickLines, SessionStarts) {
    // The verdict is read from the flags: the sysop's session sets them all, so that nothing is
    // counted, another caller's clears them all, and a line that starts no session leaves them
    // alone.
    enum Verdict { kNone, kSysop, kOther };
    struct Case {
        const char* what;
        std::string line;
        Verdict verdict;
        std::string sysop = "ALDO QUERN";
    };
    // Begin lines have the caller at column 30, the others at column 24, and only as many
    // characters are compared as the sysop's name has, so "ALDO QUERNSTEIN" passes for "ALDO
    // QUERN". In "SXF1 Begin Anna Lowry calling" the ten characters from column 24 are "Begin
    // Anna", which match "BEGIN ANNA". After "BINK Bo Li " the word "calling" stands at column 30,
    // one too early to count.
    const Case cases[] = {
        {"SXF1 Begin, sysop", log_line('+', "SXF1 Begin ALDO QUERN (SXF 1.2)"), kSysop},
        {"SXF2 Begin, sysop", log_line('+', "SXF2 Begin Aldo Quern"), kSysop},
        {"OSXP Begin, caller", log_line('+', "OSXP Begin Anna Lowry"), kOther},
        {"SXF1 Begin at column 20", log_line('+', " SXF1 Begin ALDO QUERN"), kNone},
        {"SXF1 Begin and OSXP Begin further on", log_line('+', "SXF1 Begin ALDO QUERN OSXP Begin"),
         kNone},
        {"SXF1 Begin, other marker", log_line(':', "SXF1 Begin ALDO QUERN"), kNone},
        {"name cut short by the line end", log_line('+', "SXF1 Begin ALDO"), kOther},
        {"line ends before the name column", log_line('+', "SXF1 Begin"), kNone},
        {"calling, sysop", log_line('+', "MAX  Aldo Quern calling"), kSysop},
        {"calling, another caller", log_line('+', "MAX  Anna Lowry calling"), kOther},
        {"calling at column 30", log_line('+', "BINK Bo Li calling"), kNone},
        {"calling at column 31", log_line('+', "BINK Bo Lin calling"), kOther},
        {"Calling with a capital", log_line('+', "MAX  Aldo Quern Calling"), kNone},
        {"calling, other marker", log_line(':', "MAX  Aldo Quern calling"), kNone},
        {"caller named like the sysop and more", log_line('+', "MAX  ALDO QUERNSTEIN calling"),
         kSysop},
        {"Blue Wave door, sysop", log_line('=', "BWMX Aldo Quern entering The Blue Wave Mail door"),
         kSysop},
        {"Blue Wave door, caller", log_line('=', "BWMX Cora Denn entering The Blue Wave Mail door"),
         kOther},
        {"Blue Wave door, tag at column 20",
         log_line('=', " BWMX Aldo Quern entering The Blue Wave Mail door"), kNone},
        {"Blue Wave door, other text", log_line('=', "BWMX Aldo Quern leaving the door"), kNone},
        {"Blue Wave door, other marker",
         log_line('+', "BWMX Aldo Quern entering The Blue Wave Mail door"), kNone},
        // The calling rule comes after the Begin rule and overwrites its caller.
        {"Begin line that also says calling", log_line('+', "SXF1 Begin ALDO QUERN calling"),
         kOther},
        {"calling overwrites with the sysop", log_line('+', "SXF1 Begin Anna Lowry calling"),
         kSysop, "BEGIN ANNA"},
        {"empty sysop name: no session start", log_line('+', "MAX  Anna Lowry calling"), kNone, ""},
        {"other sysop name", log_line('+', "MAX  Anna Lowry calling"), kSysop, "ANNA"},
    };
    for (const Case& c : cases) {
        // Both starting states are needed: with clear flags another caller's session looks like no
        // session, and with set flags the sysop's session does.
        for (bool before : {false, true}) {
            Rules rules;
            rules.sysop = c.sysop;
            rules.table.set_all_flags(before);
            rules.examine(c.line);
            const bool expected = c.verdict == kNone ? before : c.verdict == kSysop;
            EXPECT_TRUE(rules.all_flags(expected))
                << c.what << " (flags " << before << " before): " << c.line;
        }
    }
}

TEST(TalwickLines, CountingFollowsTheSessions) {
    Rules rules;
    const std::string fidonews = "MAX  Msg.area FIDONEWS";
    // Before the first session start every flag is clear: counted once.
    rules.examine(log_line('#', fidonews));
    // The entry before took slot 1 and set its flag, so this one adds nothing.
    rules.examine(log_line('#', fidonews));
    // The sysop's session counts nothing, but a new area still gets its slot.
    rules.examine(log_line('+', "MAX  Aldo Quern calling (local)"));
    rules.examine(log_line('#', fidonews));
    // Takes slot 2 with a count of 0.
    rules.examine(log_line('#', "MAX  Msg.area SYSOP"));
    // Another caller: each area once more.
    rules.examine(log_line('+', "MAX  Anna Lowry calling (2400 baud)"));
    rules.examine(log_line('#', fidonews));
    // The other marker makes no difference: same area, same session, no second count.
    rules.examine(log_line(':', fidonews));
    rules.examine(log_line('#', "MAX  Msg.area SYSOP"));
    // A session start that is also an area entry counts in the new session.
    rules.examine(log_line('+', at_column("BWMX Bundled calling", 54, "LOCAL BASE 5")));
    rules.examine(log_line('+', at_column("BWMX Bundled", 54, "LOCAL BASE 12")));

    // The slots below are worth reading only if there are three; a fourth would mean that the
    // second local base got a slot of its own.
    ASSERT_EQ(rules.table.used, 3);
    EXPECT_EQ(rules.table.slot(1).AREANAME, "FIDONEWS     ");
    // One count from before any session and one from Anna Lowry's; the sysop's session adds none.
    EXPECT_EQ(rules.table.slot(1).NEWCOUNT, 2);
    EXPECT_EQ(rules.table.slot(2).AREANAME, "SYSOP        ");
    EXPECT_EQ(rules.table.slot(2).NEWCOUNT, 1);
    // Both local bases end up in one slot, counted once in the session.
    EXPECT_EQ(rules.table.slot(3).AREANAME, " 5 LOCAL BASE");
    EXPECT_EQ(rules.table.slot(3).NEWCOUNT, 1);
    EXPECT_EQ(rules.screen.text(), "");
}

TEST(TalwickLines, BlueWaveNaming) {
    EXPECT_EQ(talwick::blue_wave_name("LOCAL BASE 5 "), "5 LOCAL BASE");
    EXPECT_EQ(talwick::blue_wave_name("LOCAL BASE 12"), "12 LOCAL BASE");
    EXPECT_EQ(talwick::blue_wave_name("LOCAL BASE   "), "  LOCAL BASE");
    EXPECT_EQ(talwick::blue_wave_name("FIDONEWS     "), "?? FIDONEWS  ");
    EXPECT_EQ(talwick::blue_wave_name(" LOCAL BASE 5"), "??  LOCAL BAS");
    // Leading blanks go, the inner one stays, letters become capitals and the result is filled up
    // to 13.
    EXPECT_EQ(talwick::normalise_area("   a b  "), "A B          ");
    EXPECT_EQ(talwick::normalise_area(""), "             ");
}

}  // namespace
