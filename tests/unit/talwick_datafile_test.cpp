// talwick's data file: the record codecs of both layouts, telling them apart, loading them into
// the area table, and the backup step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/commit.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/text.h"
#include "talwick/datafile.h"
#include "tests/fixtures/talwick_records.h"
#include "tests/unit/console_fakes.h"
#include "tests/unit/scratch_dir.h"
#include "tests/unit/stop_code.h"

namespace {

using talwick::NEWREC;
using talwick::Settings;

// Area names in the table are padded to 13 characters, so an expected name has to be padded the
// same way before a whole NEWREC is compared.
std::string name13(const std::string& name) { return board::PADLEFT(name, 13, ' '); }

using records::kHeader;
using records::newrec;
using records::statrec;

// Expected day numbers come straight from the month/day/year text, not from talwick's own
// CONVERTDATE, so a load that converts a date wrongly shows up as a difference.
std::int32_t day(const char* mmddyyyy) {
    return board::DATE_TO_JULIAN(mmddyyyy, board::DATES::MMDDYYYY);
}

// A data file path, settings and an empty table for one load. `dir` has to stay declared before
// `path`, whose initializer uses it, since members are built in the order of declaration. `today`
// is fixed at August 1991, which decides the year of dates written without one.
struct Loader {
    scratch::Dir dir;
    std::string path = dir / "TALWICK.DAT";
    Settings settings;
    talwick::RunDate today{1991, 8};
    talwick::AreaTable table;
    fakes::Transcript screen;

    // NEWTYPE picks the reader, as the two layouts share no marker the readers could check
    // themselves. The older reader alone gets `today`, because its dates are text that may lack a
    // year. The result is false when there is no data file; a damaged or overfull file leaves by
    // exception instead.
    bool load() {
        return talwick::NEWTYPE(path)
                   ? talwick::LOADNEWSTATS(path, settings, table, screen.console)
                   : talwick::LOADSTATS(path, settings, today, table, screen.console);
    }
};

TEST(TalwickDataFile, NewrecLayout) {
    // The negative values check that the last date and the run count keep their sign through
    // encoding and decoding.
    const NEWREC record{"FIDONEWS     ", 33460, -2, 127, -5};
    std::uint8_t bytes[talwick::kNewRecLength];
    talwick::encode_newrec(record, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes),
              newrec("FIDONEWS     ", 33460, -2, 127, -5));
    EXPECT_EQ(talwick::decode_newrec(bytes), record);

    // The first record of a new file is a header in the shape of an area: a length byte of 13, a
    // name of 13 blanks and 12 bytes of numbers, 26 bytes in all. Its blank name is what no older
    // file with a named first area has.
    talwick::encode_newrec(talwick::first_record(), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes),
              "\x0d             \x90\x01" + std::string(10, '\0'));

    // A length byte above 13 reads as 13.
    const std::string damaged = newrec("ABCDEFGHIJKLM", 1, 2, 3, 4, 200);
    EXPECT_EQ(talwick::decode_newrec(reinterpret_cast<const std::uint8_t*>(damaged.data())),
              (NEWREC{"ABCDEFGHIJKLM", 1, 2, 3, 4}));
}

TEST(TalwickDataFile, StatrecLayout) {
    const std::string bytes = statrec("fidonews", "12 Aug 91", "13 zzz 91", "   42");
    ASSERT_EQ(bytes.size(), talwick::kStatRecLength);
    const talwick::STATREC record =
        talwick::decode_statrec(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    // The codec hands over the text as it stands: lower case, the month "zzz" and the blanks
    // before 42 all survive. Upper case, day numbers and the numeric count are made later, by
    // LOADSTATS.
    EXPECT_EQ(record.AREANAME, "fidonews");
    EXPECT_EQ(record.FIRSTDATE, "12 Aug 91");
    EXPECT_EQ(record.LASTDATE, "13 zzz 91");
    EXPECT_EQ(record.READCOUNT, "   42");
    std::uint8_t encoded[talwick::kStatRecLength];
    talwick::encode_statrec(record, encoded);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(encoded), sizeof encoded), bytes);
}

// The older layout is recognised by a whole first record of 40 bytes whose name is not blank.
// Shorter files and those with a blank first name count as current, which is why 39 bytes of an
// older record, or an older file starting with a blank name, are taken for the new layout.
TEST(TalwickDataFile, NewTypeTellsTheLayouts) {
    struct Case {
        const char* what;
        std::string bytes;
        bool current;
    };
    const Case cases[] = {
        {"empty file", "", true},
        {"shorter than a record", std::string(25, 'x'), true},
        {"header alone", kHeader, true},
        {"header and an area", kHeader + newrec("TECH", 1, 2, 3, 4), true},
        {"39 bytes of an older record", statrec("TECH", "", "", "").substr(0, 39), true},
        {"older layout", statrec("TECH", "12 Aug 91", "", "   1"), false},
        {"older layout, blanks around the name", statrec("  T  ", "", "", ""), false},
        {"older layout, blank name", statrec("    ", "12 Aug 91", "", "  1"), true},
    };
    scratch::Dir dir;
    for (const Case& c : cases) {
        scratch::write_file(dir / "TALWICK.DAT", c.bytes);
        EXPECT_EQ(talwick::NEWTYPE(dir / "TALWICK.DAT"), c.current) << c.what;
    }
    // A missing file counts as current, so a load goes on to LOADNEWSTATS, which reports the
    // absence by returning false.
    EXPECT_TRUE(talwick::NEWTYPE(dir / "MISSING.DAT"));
}

TEST(TalwickDataFile, NewTypeStopsOnAFileItCannotOpenForUpdate) {
    scratch::Dir dir;
    scratch::write_file(dir / "TALWICK.DAT", kHeader);
    ::chmod((dir / "TALWICK.DAT").c_str(), 0444);
    // 5 is the DOS code for access denied. Read permission is not enough here, since the file is
    // opened for update.
    EXPECT_EQ(stop_code([&] { talwick::NEWTYPE(dir / "TALWICK.DAT"); }), 5);
    ASSERT_EQ(::mkdir((dir / "DIR.DAT").c_str(), 0755), 0);
    EXPECT_EQ(stop_code([&] { talwick::NEWTYPE(dir / "DIR.DAT"); }), 5);
}

TEST(TalwickDataFile, LoadCurrentLayout) {
    Loader l;
    // Four records give three areas, as the header is not counted. The lower-case name must come
    // out in upper case, and the run counts 7, 3 and 32767 must be cleared because KEEPCOUNTS is
    // off.
    scratch::write_file(l.path, kHeader + newrec("tech", 33000, 33460, 42, 7, 4) +
                                    newrec("AB", 0, 0, -1, 3, 2) +
                                    newrec("FIDONEWS     ", 33400, 0, 32767, 32767));
    EXPECT_TRUE(l.load());
    ASSERT_EQ(l.table.used, 3);
    EXPECT_EQ(l.table.slot(1), (NEWREC{name13("TECH"), 33000, 33460, 42, 0}));
    EXPECT_EQ(l.table.slot(2), (NEWREC{name13("AB"), 0, 0, -1, 0}));
    EXPECT_EQ(l.table.slot(3), (NEWREC{name13("FIDONEWS"), 33400, 0, 32767, 0}));
    for (int k = 4; k <= 255; ++k) ASSERT_EQ(l.table.slot(k), NEWREC{}) << "slot " << k;
    EXPECT_EQ(l.screen.text(), "Loaded  3 areas\n");
    EXPECT_TRUE(scratch::exists(l.path));  // the backup step is the caller's

    // With -M the run counts of the file stay.
    Loader m;
    m.settings.KEEPCOUNTS = true;
    scratch::write_file(m.path, kHeader + newrec("TECH", 1, 2, 42, 7));
    EXPECT_TRUE(m.load());
    EXPECT_EQ(m.table.slot(1).NEWCOUNT, 7);
}

TEST(TalwickDataFile, LoadedLineAndQuiet) {
    struct Case {
        int areas;
        const char* line;
    };
    // The count is right-aligned in three columns: 7 gets two blanks, 42 one, and 255, a full
    // table, stands directly against the word.
    const Case cases[] = {{0, "Loaded  0 areas\n"},
                          {7, "Loaded  7 areas\n"},
                          {42, "Loaded 42 areas\n"},
                          {255, "Loaded255 areas\n"}};
    for (const Case& c : cases) {
        for (bool quiet : {false, true}) {
            Loader l;
            l.settings.QUIET = quiet;
            std::string bytes = kHeader;
            for (int k = 1; k <= c.areas; ++k) {
                char name[16];
                std::snprintf(name, sizeof name, "AREA%03d", k);
                bytes += newrec(name, 0, 0, 0, 0);
            }
            scratch::write_file(l.path, bytes);
            EXPECT_TRUE(l.load());
            EXPECT_EQ(l.table.used, c.areas);
            EXPECT_EQ(l.screen.text(), quiet ? "" : c.line) << c.areas << " areas";
        }
    }
}

TEST(TalwickDataFile, MissingDataFileLoadsNothing) {
    Loader l;
    EXPECT_FALSE(l.load());
    EXPECT_EQ(l.table.used, 0);
    EXPECT_EQ(l.screen.text(), "");
}

TEST(TalwickDataFile, TruncatedCurrentLayoutStopsWith100) {
    const std::string whole = kHeader + newrec("AAA", 1, 2, 3, 4) + newrec("BBB", 5, 6, 7, 8) +
                              newrec("CCC", 9, 10, 11, 12);
    // The whole file is 4 * 26 = 104 bytes, and the loop cuts it at 0 to 103. Just 26, 52 and 78
    // end on a record and load 0, 1 and 2 areas. Length 0 stops too: a file that exists must have
    // its header, unlike a missing one.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        Loader l;
        scratch::write_file(l.path, whole.substr(0, length));
        if (length >= 26 && length % 26 == 0) {
            EXPECT_TRUE(l.load()) << "length " << length;
            EXPECT_EQ(l.table.used, static_cast<int>(length / 26 - 1)) << "length " << length;
        } else {
            EXPECT_EQ(stop_code([&] { l.load(); }), 100) << "length " << length;
            // The "Loaded" line must wait until the whole file has been read, so a failed load
            // leaves the screen empty.
            EXPECT_EQ(l.screen.text(), "") << "length " << length;
        }
    }
}

TEST(TalwickDataFile, LoadOlderLayout) {
    Loader l;
    l.settings.KEEPCOUNTS = true;  // plays no part in this layout
    // Older records hold a single count, which becomes OLDCOUNT, so NEWCOUNT is 0 whatever
    // KEEPCOUNTS says. Blanks in a count are skipped, which makes "4 2" 42. A last date with the
    // month "zzz" or a blank month loads as 0, meaning that its day and year are disregarded.
    scratch::write_file(l.path, statrec("fidonews", "12 Aug 91", "13 Aug 91", "   42") +
                                    statrec("TECH", "01 Jan 90", "02 zzz 90", "4 2") +
                                    statrec("NETMAIL", "05 Aug 05", "05     05", "    0") +
                                    statrec("SHORT", "12 Aug", "12 Jul", "7") +
                                    statrec("BIG", "12 Aug 91", "12 zz", "99999") +
                                    statrec("ODD", "12 Aug 91", "", "1-2"));
    EXPECT_TRUE(l.load());
    ASSERT_EQ(l.table.used, 6);
    EXPECT_EQ(l.table.slot(1),
              (NEWREC{name13("FIDONEWS"), day("08/12/1991"), day("08/13/1991"), 42, 0}));
    EXPECT_EQ(l.table.slot(2), (NEWREC{name13("TECH"), day("01/01/1990"), 0, 42, 0}));
    EXPECT_EQ(l.table.slot(3), (NEWREC{name13("NETMAIL"), day("08/05/2005"), 0, 0, 0}));
    // Dates without a year take it from today, as log dates do.
    EXPECT_EQ(l.table.slot(4).FIRSTDATE, day("08/12/1991"));
    // July is not later than today's August, so the year stays 1991.
    EXPECT_EQ(l.table.slot(4).LASTDATE, day("07/12/1991"));
    EXPECT_EQ(l.table.slot(4).OLDCOUNT, 7);
    // A month text of two characters is not "zzz": the date is converted (month 13).
    EXPECT_EQ(l.table.slot(5).LASTDATE, day("13/12/1990"));
    EXPECT_EQ(l.table.slot(5).OLDCOUNT, 32767);  // a count beyond 32767 stops there
    // Every character but a blank counts by its code: "-" is 45, so 1-2 gives (10 - 3) * 10 + 2.
    EXPECT_EQ(l.table.slot(6).OLDCOUNT, 72);
    EXPECT_EQ(l.screen.text(), "Loaded  6 areas\n");
}

TEST(TalwickDataFile, TruncatedOlderLayoutStopsWith100) {
    const std::string whole = statrec("AAA", "12 Aug 91", "", " 1") +
                              statrec("BBB", "12 Aug 91", "", " 2") +
                              statrec("CCC", "12 Aug 91", "", " 3");
    // The loop starts at 40 because a shorter file would be taken for the current layout and reach
    // the other reader. There is no header to subtract here: 40 bytes load one area and 80 load
    // two.
    for (std::size_t length = 40; length < whole.size(); ++length) {
        Loader l;
        scratch::write_file(l.path, whole.substr(0, length));
        ASSERT_FALSE(talwick::NEWTYPE(l.path));
        if (length % 40 == 0) {
            EXPECT_TRUE(l.load()) << "length " << length;
            EXPECT_EQ(l.table.used, static_cast<int>(length / 40)) << "length " << length;
        } else {
            EXPECT_EQ(stop_code([&] { l.load(); }), 100) << "length " << length;
            EXPECT_EQ(l.screen.text(), "") << "length " << length;
        }
    }
}

TEST(TalwickDataFile, MoreThan255AreasStopTheLoad) {
    {
        Loader l;
        std::string bytes = kHeader;
        // One area more than the 255 slots. The exception has to come before the "Loaded" line.
        for (int k = 1; k <= 256; ++k) bytes += newrec("AREA" + std::to_string(k), 0, 0, 0, 0);
        scratch::write_file(l.path, bytes);
        EXPECT_THROW(l.load(), talwick::TooManyAreas);
        EXPECT_EQ(l.screen.text(), "");
    }
    {
        Loader l;
        std::string bytes;
        // The same limit in the older layout, whose 256 records are all areas; the names are not
        // blank, so NEWTYPE chooses LOADSTATS.
        for (int k = 1; k <= 256; ++k) bytes += statrec("AREA" + std::to_string(k), "", "", "");
        scratch::write_file(l.path, bytes);
        EXPECT_THROW(l.load(), talwick::TooManyAreas);
    }
}

// The backup step is done by the commit of the new data file: the loaded file becomes the backup.
TEST(TalwickDataFile, BackupStep) {
    scratch::Dir dir;
    const std::string data = dir / "TALWICK.DAT";
    const std::string backup = dir / "TALWICK.BAK";
    // The order matters: the backup is checked before anything is written, the new bytes are
    // finished in a replacement file, and only then does the commit exchange the files. A stop at
    // the check therefore leaves both files as they were.
    auto commit = [&](const std::string& bytes) {
        talwick::backup_check(backup, {data});
        board::ReplacementFile file;
        file.create(data, "OUTP/data");
        file.write(bytes);
        file.finish();
        board::FileSet files(data, "commit");
        files.replace(file);
        files.back_up(data, backup);
        files.commit();
    };
    scratch::write_file(data, "new");
    commit("newer");  // no backup yet
    // The exact listing also shows that no working file of the replacement stays behind.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"TALWICK.BAK", "TALWICK.DAT"}));
    EXPECT_EQ(scratch::read_file(backup), "new");
    commit("newest");  // the old backup is replaced
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"TALWICK.BAK", "TALWICK.DAT"}));
    EXPECT_EQ(scratch::read_file(backup), "newer");
    EXPECT_EQ(scratch::read_file(data), "newest");

    // A backup that may not be replaced stops the step; nothing changes.
    ::chmod(backup.c_str(), 0444);
    // On POSIX a rename over a read-only file succeeds when the directory is writable, so this
    // stop depends on an explicit check of the backup's own permissions.
    EXPECT_EQ(stop_code([&] { commit("later"); }), 5);
    EXPECT_EQ(scratch::read_file(data), "newest");
    EXPECT_EQ(scratch::read_file(backup), "newer");
    ::chmod(backup.c_str(), 0644);
    ::unlink(backup.c_str());
    // A directory in the backup's place must be refused with the same code, again before the data
    // file is touched.
    ASSERT_EQ(::mkdir(backup.c_str(), 0755), 0);
    EXPECT_EQ(stop_code([&] { commit("later"); }), 5);
    EXPECT_EQ(scratch::read_file(data), "newest");
}

}  // namespace
