// talwick's area table: slots found by the last ten characters of a name, once-per-session
// counting, the first and last dates, and the full table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "talwick/areas.h"
#include "tests/unit/console_fakes.h"

namespace {

using talwick::AreaTable;
using talwick::NEWREC;

// Log dates carry no year, so this value decides it: a month up to August falls in 1991, a later
// one in 1990.
const talwick::RunDate kAugust1991{1991, 8};

// Expected day numbers come from the same library conversion as the real ones, so these tests
// check which date is chosen, not how days are numbered.
std::int32_t day(const char* mmddyyyy) {
    return board::DATE_TO_JULIAN(mmddyyyy, board::DATES::MMDDYYYY);
}

// The blanks go on the right. The key is characters 4 to 13, so padding on the left would shift
// every key.
std::string name13(const std::string& name) { return board::PADLEFT(name, 13, ' '); }

// A table whose first `count` slots hold AREA001, AREA002, ... as if loaded from a data file.
void fill(AreaTable& table, int count) {
    // A table is filled twice in one test, 255 slots and then 254. Without the clear, slot 255
    // would still hold its area from the first round.
    table.clear();
    for (int k = 1; k <= count; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "AREA%03d", k);
        // The key of AREA007 is "A007" and six blanks, so the three digits alone keep the slots
        // apart.
        table.slot(k).AREANAME = name13(name);
    }
    // Names written straight into slots bypass GETAREA, so the index has to be rebuilt before any
    // lookup.
    table.reindex();
}

// GETAREA both finds and adds: a known key answers its slot, an unknown one takes the next free
// slot, counted from 1. The tests therefore depend on the order of their calls.
TEST(TalwickAreas, SlotsAreFoundByTheLastTenCharacters) {
    AreaTable table;
    table.clear();
    EXPECT_EQ(talwick::GETAREA(table, name13("FIDONEWS")), 1);
    EXPECT_EQ(talwick::GETAREA(table, name13("TECH")), 2);
    EXPECT_EQ(talwick::GETAREA(table, name13("FIDONEWS")), 1);
    // Names that agree from the fourth character on share the slot of the first.
    EXPECT_EQ(talwick::GETAREA(table, name13("XYZONEWS")), 1);
    // A match leaves the stored name alone; the first name to arrive with a key keeps the slot.
    EXPECT_EQ(table.slot(1).AREANAME, name13("FIDONEWS"));
    // Every name whose characters 4 to 13 are blanks: one- and two-character names (one
    // character arrives as a blank and the letter) and three-character names.
    EXPECT_EQ(talwick::GETAREA(table, name13(" A")), 3);
    EXPECT_EQ(talwick::GETAREA(table, name13("AB")), 3);
    EXPECT_EQ(talwick::GETAREA(table, name13("ABC")), 3);
    // "A C" arrives as " A C": its fourth character is no blank.
    EXPECT_EQ(talwick::GETAREA(table, name13(" A C")), 4);
    // Eight calls brought four different keys, so four slots are in use.
    EXPECT_EQ(table.used, 4);
    EXPECT_EQ(table.slot(5).AREANAME, "");
}

TEST(TalwickAreas, KeysThatDifferOnlyInTheirLastTwoCharactersHaveSlotsOfTheirOwn) {
    // 255 names whose keys share their first eight characters, so that looking one up passes
    // the others' index entries.
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::string> names;
    for (int k = 0; k < talwick::kSlots; ++k) {
        // Eleven fixed characters and two digits in base 36 fill the 13 exactly, so no padding is
        // needed. For k = 254 the digits are 254 / 36 = 7 and 254 % 36 = 2, giving "72".
        names.push_back("FIDONET.ECH" + std::string{digits[static_cast<std::size_t>(k) / 36],
                                                    digits[static_cast<std::size_t>(k) % 36]});
    }
    AreaTable table;
    table.clear();
    for (int k = 1; k <= talwick::kSlots; ++k) {
        EXPECT_EQ(talwick::GETAREA(table, names[static_cast<std::size_t>(k - 1)]), k);
    }
    // The first pass added the names one at a time; this one looks each up again with all 255 in
    // place.
    for (int k = 1; k <= talwick::kSlots; ++k) {
        EXPECT_EQ(talwick::GETAREA(table, names[static_cast<std::size_t>(k - 1)]), k);
    }
    // "ZZ" lies beyond the last pair used, "72", so the key is new, and a search through a full
    // index still has to end.
    EXPECT_EQ(talwick::GETAREA(table, "FIDONET.ECHZZ"), talwick::kTableFull);
    // Loaded from a data file, the same.
    AreaTable loaded;
    loaded.clear();
    for (int k = 1; k <= talwick::kSlots; ++k) {
        loaded.slot(k).AREANAME = names[static_cast<std::size_t>(k - 1)];
    }
    loaded.reindex();
    for (int k = 1; k <= talwick::kSlots; ++k) {
        EXPECT_EQ(talwick::GETAREA(loaded, names[static_cast<std::size_t>(k - 1)]), k);
    }
}

// AAAECHO and BBBECHO both have the key "ECHO" and six blanks. A data file can hold such a pair
// although GETAREA would never create it.
TEST(TalwickAreas, LoadedSlotsWithOneKeyAnswerTheFirst) {
    AreaTable table;
    table.clear();
    table.slot(1).AREANAME = name13("AAAECHO");
    table.slot(2).AREANAME = name13("BBBECHO");
    table.slot(3).AREANAME = name13("TECH");
    table.reindex();
    EXPECT_EQ(talwick::GETAREA(table, name13("BBBECHO")), 1);
    EXPECT_EQ(talwick::GETAREA(table, name13("TECH")), 3);
    // Slot 2 can't be reached by its key any more but stays occupied, so the new area goes to slot
    // 4.
    EXPECT_EQ(talwick::GETAREA(table, name13("NEW")), 4);
}

TEST(TalwickAreas, FullTableAnswers256AndKeepsFindingItsAreas) {
    AreaTable table;
    fill(table, 255);
    EXPECT_EQ(talwick::GETAREA(table, name13("NEWAREA")), talwick::kTableFull);
    EXPECT_EQ(talwick::GETAREA(table, name13("AREA255")), 255);
    EXPECT_EQ(talwick::GETAREA(table, name13("AREA001")), 1);
    // The refused name left no trace in the count of used slots.
    EXPECT_EQ(table.used, 255);

    fill(table, 254);
    // The last free slot is still given out; only the name after it is refused.
    EXPECT_EQ(talwick::GETAREA(table, name13("NEWAREA")), 255);
    EXPECT_EQ(talwick::GETAREA(table, name13("NEWER")), talwick::kTableFull);
}

TEST(TalwickAreas, DatesSpanEveryCountedDay) {
    struct Step {
        const char* date;   // log date text
        const char* first;  // FIRSTDATE afterwards
        const char* last;   // LASTDATE afterwards, "" for 0
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Each case runs on a table of its own, and its steps build on each other: the expected dates
    // are those after all steps so far.
    const Case cases[] = {
        {"fresh slot: first date only", {{"12 Aug", "08/12/1991", ""}}},
        {"second access later",
         {{"12 Aug", "08/12/1991", ""}, {"13 Aug", "08/12/1991", "08/13/1991"}}},
        {"second access the same day",
         {{"12 Aug", "08/12/1991", ""}, {"12 Aug", "08/12/1991", "08/12/1991"}}},
        {"earlier while no last date: the old first becomes the last",
         {{"12 Aug", "08/12/1991", ""}, {"30 Jul", "07/30/1991", "08/12/1991"}}},
        {"between first and last: unchanged",
         {{"01 Aug", "08/01/1991", ""},
          {"10 Aug", "08/01/1991", "08/10/1991"},
          {"05 Aug", "08/01/1991", "08/10/1991"}}},
        {"earlier with a last date: only the first moves",
         {{"05 Aug", "08/05/1991", ""},
          {"10 Aug", "08/05/1991", "08/10/1991"},
          {"01 Aug", "08/01/1991", "08/10/1991"},
          {"12 Aug", "08/01/1991", "08/12/1991"}}},
        {"a month after today's belongs to last year",
         {{"01 Aug", "08/01/1991", ""}, {"31 Dec", "12/31/1990", "08/01/1991"}}},
    };
    for (const Case& c : cases) {
        AreaTable table;
        table.clear();
        const int slot = talwick::GETAREA(table, name13("FIDONEWS"));
        int step_number = 0;
        for (const Step& s : c.steps) {
            ++step_number;
            table.set_all_flags(false);
            talwick::INCREMENT(table, slot, s.date, kAugust1991);
            const NEWREC& area = table.slot(slot);
            EXPECT_EQ(area.FIRSTDATE, day(s.first)) << c.what << ", step " << step_number;
            // A LASTDATE of 0 means there has been no second date yet. The empty text stands for
            // it, so day() is never given an empty date.
            EXPECT_EQ(area.LASTDATE, *s.last ? day(s.last) : 0)
                << c.what << ", step " << step_number;
            // Both counts start at 0 and rise by one at each step, also where neither date moves.
            EXPECT_EQ(area.NEWCOUNT, step_number) << c.what;
            EXPECT_EQ(area.OLDCOUNT, step_number) << c.what;
        }
    }
}

// 32767 is the largest signed 16-bit number. Each count stops there by itself: NEWCOUNT is already
// at the limit while OLDCOUNT still takes its last step.
TEST(TalwickAreas, CountsStopAt32767) {
    AreaTable table;
    table.clear();
    const int slot = talwick::GETAREA(table, name13("BUSY"));
    table.slot(slot).OLDCOUNT = 32766;
    table.slot(slot).NEWCOUNT = 32767;
    talwick::INCREMENT(table, slot, "12 Aug", kAugust1991);
    EXPECT_EQ(table.slot(slot).OLDCOUNT, 32767);
    EXPECT_EQ(table.slot(slot).NEWCOUNT, 32767);
    // The flags aren't reset between these calls, yet the later call on -3 still counts.
    // Once-per-session counting is thus the work of CHECKENTRY, not of INCREMENT.
    talwick::INCREMENT(table, slot, "12 Aug", kAugust1991);
    EXPECT_EQ(table.slot(slot).OLDCOUNT, 32767);
    // A count carried in negative goes up from where it was.
    table.slot(slot).OLDCOUNT = -3;
    talwick::INCREMENT(table, slot, "12 Aug", kAugust1991);
    EXPECT_EQ(table.slot(slot).OLDCOUNT, -2);
}

TEST(TalwickAreas, CheckEntryCountsOncePerSession) {
    fakes::Transcript screen;
    AreaTable table;
    table.clear();
    table.slot(1).AREANAME = name13("FIDONEWS");
    table.slot(1).OLDCOUNT = 40;
    table.slot(1).FIRSTDATE = day("07/01/1991");
    table.reindex();

    talwick::CHECKENTRY(table, name13("FIDONEWS"), "12 Aug", kAugust1991, screen.console);
    talwick::CHECKENTRY(table, name13("FIDONEWS"), "13 Aug", kAugust1991, screen.console);
    EXPECT_EQ(table.slot(1).NEWCOUNT, 1);
    EXPECT_EQ(table.slot(1).OLDCOUNT, 41);
    // The second entry, dated 13 Aug, was passed over whole: it changed neither the counts nor the
    // date.
    EXPECT_EQ(table.slot(1).LASTDATE, day("08/12/1991"));

    table.set_all_flags(false);  // the next caller's session
    talwick::CHECKENTRY(table, name13("FIDONEWS"), "13 Aug", kAugust1991, screen.console);
    EXPECT_EQ(table.slot(1).NEWCOUNT, 2);
    EXPECT_EQ(table.slot(1).LASTDATE, day("08/13/1991"));

    table.set_all_flags(true);  // the sysop's session: a new area gets a slot, nothing counts
    talwick::CHECKENTRY(table, name13("SYSOP"), "13 Aug", kAugust1991, screen.console);
    // The flags were set before slot 2 was in use and still hold for it, so the new area has its
    // name but no dates or counts.
    EXPECT_EQ(table.slot(2), (NEWREC{name13("SYSOP"), 0, 0, 0, 0}));
    EXPECT_EQ(screen.text(), "");
}

// When the second character is a blank, a blank goes in front and the name is cut back to 13
// characters: "A B CDEFGHIJK" loses its K. "12 LOCAL BASE" has a digit there and stays as it is.
TEST(TalwickAreas, CheckEntryPutsABlankBeforeASecondBlank) {
    struct Case {
        std::string given;
        std::string stored;
    };
    const Case cases[] = {
        {"A            ", " A           "}, {"5 LOCAL BASE", " 5 LOCAL BASE"},
        {"12 LOCAL BASE", "12 LOCAL BASE"}, {"A B CDEFGHIJK", " A B CDEFGHIJ"},
        {"FIDONEWS     ", "FIDONEWS     "},
    };
    for (const Case& c : cases) {
        fakes::Transcript screen;
        AreaTable table;
        table.clear();
        talwick::CHECKENTRY(table, c.given, "12 Aug", kAugust1991, screen.console);
        EXPECT_EQ(table.slot(1).AREANAME, c.stored) << "\"" << c.given << "\"";
    }
}

TEST(TalwickAreas, FullTableIsReportedForEveryEntry) {
    fakes::Transcript screen;
    AreaTable table;
    fill(table, 255);
    talwick::CHECKENTRY(table, name13("NEWAREA"), "12 Aug", kAugust1991, screen.console);
    // A full table refuses only new names; an area that has a slot is counted as usual.
    talwick::CHECKENTRY(table, name13("AREA007"), "12 Aug", kAugust1991, screen.console);
    talwick::CHECKENTRY(table, name13("NEWAREA"), "13 Aug", kAugust1991, screen.console);
    EXPECT_EQ(screen.text(),
              "Maximum number of echo areas reached NEWAREA       skipped.\n"
              "Maximum number of echo areas reached NEWAREA       skipped.\n");
    EXPECT_EQ(table.slot(7).NEWCOUNT, 1);
    EXPECT_EQ(table.used, 255);
}

}  // namespace
