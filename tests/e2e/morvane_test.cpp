// End-to-end runs of the built morvane on small user files in a fresh directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "e2e/harness.h"
#include "e2e/screens.h"

namespace {

// Builds user files in memory, runs morvane over them under a faked clock in most tests, and
// compares screen, standard error, log and files byte for byte. For runs that finish, expected_new
// computes the wanted user file from a Model of the settings, so a test states rules instead of
// bytes, and the backup must equal the input. For runs that refuse or stop, a snapshot taken after
// setup must match one taken afterwards, apart from lines the log may gain. The fixture gives a
// test one directory; loops whose cases need different files make a new one for each pass.
constexpr std::size_t kRecord = 180;
const std::string kMonday5Aug1991 = "1991-08-05 23:41:07";
// The second member is the file size limit that the disk-full case sets to 20; the other runs pass
// -1. Tests of -D and of the 1980 warning set their own moment.
const e2e::RunOptions kAt5Aug1991{kMonday5Aug1991, -1};

// The date in the banner is fixed program text. The day of the run follows it as a separate line,
// " 5 Aug 91" under the usual faked clock.
const std::string kBanner =
    "   MORVANE Ver 1.35 by Quellbrook Software August 12, 1991\n"
    "Send comments and suggestions to Ned Quellbrook at FidoNet 1:9999/731\n"
    "\n";

const std::string& kHelp = e2e::kMorvaneHelp;

// One user record: every byte made from the seed, then NAME, LDATE, MSG and FILES set. A text
// shorter than its field ends with a byte of code 0; the bytes after it stay as made. The record
// length byte says 180-byte records: 9, or 0 as older boards write it in every fifth record.
std::string user_record(int seed, const std::string& name, const std::string& ldate,
                        const std::string& msg, const std::string& files = "\xEE\xEF") {
    std::string r(kRecord, '\0');
    for (std::size_t i = 0; i < kRecord; ++i) {
        // 37 is odd, so the values repeat only after 256 bytes and no two filler bytes of a
        // 180-byte record are equal. Bytes that were moved, or copied from the wrong record,
        // therefore show up in a comparison. Seed 0 starts 11, 48, 85; seed 1 starts at 142.
        r[i] = static_cast<char>((static_cast<std::size_t>(seed) * 131 + i * 37 + 11) & 0xFF);
    }
    // Seeds 4, 9, 14 and so on get the 0. This has to follow the filling loop, which would
    // overwrite it; the date field written later ends at offset 160 and does not reach it.
    r[161] = seed % 5 == 4 ? '\0' : '\x09';
    // Text longer than the field is cut, and text that fills it exactly gets no ending byte, so 36
    // letters W occupy the name field without a zero. As many bytes go in as come out, which keeps
    // the record at 180.
    auto put = [&r](std::size_t offset, std::size_t width, const std::string& text) {
        r.replace(offset, std::min(width, text.size()), text.substr(0, width));
        if (text.size() < width) r[offset + text.size()] = '\0';
    };
    put(0, 36, name);
    put(142, 19, ldate);
    // The caller passes the two digits already swapped, and exactly two of them, or all later
    // offsets would move.
    r.replace(136, 2, msg);
    // The default file area bytes are not digits, so a run that touches the file area without -F
    // cannot go unnoticed.
    r.replace(172, 2, files);
    return r;
}

// `count` records with message areas 01, 12, 37, 01 ... (stored swapped) and various dates.
std::string user_file(int count, const std::vector<std::string>& dates = {" 5 Aug 91 10:00:00"}) {
    static const char* const kMsg[] = {"10", "21", "73"};
    std::string out;
    for (int i = 0; i < count; ++i) {
        // Areas repeat every 3 records and dates every dates.size() records. With 7 dates, 21
        // records hold each pairing of area and date exactly once.
        out += user_record(i, "CALLER NUMBER " + std::to_string(i + 1),
                           dates[static_cast<std::size_t>(i) % dates.size()], kMsg[i % 3]);
    }
    return out;
}

// What the new user file must hold: the rules applied by an independent reading of them.
struct Model {
    // Written in reading order, always two digits; expected_new does the swapping.
    std::string msg = "01";
    std::string file;                // empty: the file area is left alone
    std::vector<std::string> dates;  // non-empty: only records last on one of these are reset
    // The number of records from the start that the rules apply to; the rest are copied. The
    // default covers any file, and test mode uses 26.
    std::size_t processed = SIZE_MAX;
};

// Starts from a copy of the input, so whatever no rule touches must come out unchanged. The input
// must consist of whole records, since the offsets are not checked against a short last one.
// `changed` receives the count that the screen and the log report.
std::string expected_new(const std::string& input, const Model& m, long* changed = nullptr) {
    std::string out = input;
    long count = 0;
    for (std::size_t k = 0; k * kRecord < input.size() && k < m.processed; ++k) {
        const std::size_t at = k * kRecord;
        // Only the first nine characters of the date field count, so the time of the call plays no
        // part. The comparison includes bytes of code 0, so a date cut short matches nothing.
        if (!m.dates.empty() &&
            std::find(m.dates.begin(), m.dates.end(), input.substr(at + 142, 9)) == m.dates.end()) {
            continue;
        }
        // A record that already has the wanted area is left alone and not counted, and its file
        // area stays as well even when -F is given. With areas 01, 12, 37, 01, 12, 37, 01 and a
        // reset to 37, records 3 and 6 are skipped and 5 of 7 change.
        if (out[at + 136] == m.msg[1] && out[at + 137] == m.msg[0]) continue;
        out[at + 136] = m.msg[1];
        out[at + 137] = m.msg[0];
        if (!m.file.empty()) {
            out[at + 172] = m.file[1];
            out[at + 173] = m.file[0];
        }
        ++count;
    }
    if (changed != nullptr) *changed = count;
    return out;
}

// Takes any name that starts with a dot as a temporary file of the run, and returns the names
// found.
std::vector<std::string> temp_leftovers(const std::string& dir) {
    std::vector<std::string> left;
    for (const std::string& name : e2e::list_dir(dir)) {
        if (name[0] == '.') left.push_back(name);
    }
    return left;
}

// Every entry of `dir`: a file's bytes, "<not a file>" for the rest.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    // A directory appears only as an entry, so changes inside it do not show. Tests that have one
    // compare its listing or its own snapshot as well.
    return e2e::contents(e2e::snapshot(dir));
}

// Takes the last line even if it is blank; a run that printed nothing gives an empty string rather
// than reading past the list.
std::string last_line(const std::string& screen) {
    const std::vector<std::string> lines = e2e::lines_of(screen);
    return lines.empty() ? std::string() : lines.back();
}

class Morvane : public testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so the tests do not check for faketime
    // again.
    void SetUp() override {
        ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    }
    e2e::Result run(const std::vector<std::string>& args,
                    const e2e::RunOptions& options = kAt5Aug1991) {
        return e2e::run(MORVANE_BINARY, args, dir.path(), options);
    }
    // For tests that loop over cases with a directory of their own, at the usual moment.
    e2e::Result run_in(const e2e::TempDir& d, const std::vector<std::string>& args) {
        return e2e::run(MORVANE_BINARY, args, d.path(), kAt5Aug1991);
    }
    // gtest builds a new fixture for each test, so a test starts with an empty directory; passes
    // of a loop inside one test share it.
    e2e::TempDir dir;
};

TEST_F(Morvane, WithoutParametersShowsTheHelpScreenAndTouchesNothing) {
    e2e::Result r = run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen, kBanner + " 5 Aug 91\nNo parameters identified!\n" + kHelp);
    EXPECT_EQ(r.errors, "morvane: no switch given (-Q alone runs with every default)\n");
    EXPECT_TRUE(e2e::list_dir(dir.path()).empty());
}

// 1 January 1980 is the earliest date DOS can hold, and a machine without a set clock typically
// starts there. The unknown switch ends the run at the help screen, so no user file is needed.
TEST_F(Morvane, In1980TheWarningStandsAboveTheBanner) {
    e2e::Result r = run({"-X"}, e2e::RunOptions{"1980-01-01 12:00:00", -1});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen, "System date is in 1980, run results may be strange!!!\n" + kBanner +
                            " 1 Jan 80\n" + kHelp);
}

TEST_F(Morvane, CommandLineErrorsShowTheHelpScreenWithoutSummary) {
    const std::string users = user_file(3);
    e2e::write_file(dir / "USER.BBS", users);
    // The screen says nothing of the cause; standard error names the parameter and why.
    struct Case {
        const char* bad;
        std::string errors;
    };
    // -Q before the bad parameter is valid, so these runs stop for the second one alone. The
    // messages repeat the parameter as typed, with slash and lower case kept in /f-1, while the
    // log name that could not be created has its last part in capitals.
    const Case cases[] = {
        {"-X", "morvane: -X: no such switch\n"},
        {"-A100", "morvane: -A100: the area must be 0 to 99\n"},
        {"-A-1", "morvane: -A-1: the area must be 0 to 99\n"},
        {"-F100", "morvane: -F100: the area must be 0 to 99\n"},
        {"/f-1", "morvane: /f-1: the area must be 0 to 99\n"},
        {"-", "morvane: -: no switch letter\n"},
        {"-Lnodir/x.log",
         "morvane: -Lnodir/x.log: cannot create the log file nodir/X.LOG: No such file or "
         "directory\n"},
        {"-L", "morvane: -L: no log file name given\n"},
    };
    for (const Case& c : cases) {
        e2e::Result r = run({"-Q", c.bad});
        SCOPED_TRACE(c.bad);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.screen, kBanner + " 5 Aug 91\n" + kHelp);
        EXPECT_EQ(r.errors, c.errors);
        // The cases share one directory because none may change it. The exact map also rules out a
        // backup or a log file created before the stop.
        EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"USER.BBS", users}}));
    }
}

TEST_F(Morvane, ResetsEveryCallerAndKeepsTheOldFileAsBackup) {
    // The stored areas read 01, 12 and 10. The last is the telling one: stored "01", it would look
    // like the wanted area to code that forgot the swap, and would not be changed. The third
    // record also fills its name and date fields completely, so neither has an ending zero.
    const std::string users = user_record(1, "JOHN DOE", " 5 Aug 91 14:03:07", "10") +
                              user_record(2, "MARY SMITH", " 4 Aug 91 09:00:00", "21") +
                              user_record(3, std::string(36, 'W'), "12 Jul 91 10:00:00.", "01");
    e2e::write_file(dir / "USER.BBS", users);
    e2e::write_file(dir / "USER.BAK", "an old backup");
    // The byte 1A is the DOS end-of-file mark. New lines must replace it, because a DOS program
    // reading the log as text would stop there and miss them.
    e2e::write_file(dir / "MAX.LOG", "! 04 Aug 22:00:00 MAX  last line\r\n\x1a");

    e2e::Result r = run({"-Lmax.log"});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    // The record lines show the area as it was before the reset, in reading order. Of the 36
    // letters W only 35 are shown; the name column is 37 wide, so the dates line up. John Doe is
    // in area 01 already, which leaves 2 of 3 changed.
    EXPECT_EQ(r.screen, kBanner +
                            " 5 Aug 91\n"
                            "\n"
                            "The User file is:          USER.BBS\n"
                            "The reset Message area is: 01\n"
                            "The program is not running in quiet mode\n"
                            "The program will make log entries in MAX.LOG\n"
                            "\n"
                            "         Processing user record \n"
                            "User   1 JOHN DOE" +
                            std::string(28, ' ') +
                            "  5 Aug 91 14:03:07  01\n"
                            "User   2 MARY SMITH" +
                            std::string(26, ' ') +
                            "  4 Aug 91 09:00:00  12\n"
                            "User   3 " +
                            std::string(35, 'W') + "  12 Jul 91 10:00:00.  10\n" +
                            std::string(32, ' ') +
                            "   3\n"
                            "Changed   2 of    3 users.\n");
    EXPECT_EQ(e2e::read_file(dir / "MAX.LOG"),
              "! 04 Aug 22:00:00 MAX  last line\r\n"
              "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n"
              "# 05 Aug 23:41:07 TLWK 2 Users out of 3 were changed to Area 01\r\n");
    // The backup has to hold the input byte for byte in place of the older one, not the rewritten
    // records.
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), users);
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(users, Model{}));
    EXPECT_EQ(e2e::list_dir(dir.path()),
              (std::vector<std::string>{"MAX.LOG", "USER.BAK", "USER.BBS"}));
}

TEST_F(Morvane, QuietRunWithFileAreaCreatesTheLog) {
    const std::string users = user_file(7);
    e2e::write_file(dir / "USER.BBS", users);
    // The switch letters are mixed in case on purpose, and -F5 must be padded to area 05 on the
    // screen and in the records.
    e2e::Result r = run({"-q", "-F5", "-a37", "-LNEW.LOG"});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(r.screen, kBanner +
                            " 5 Aug 91\n"
                            "\n"
                            "The User file is:          USER.BBS\n"
                            "The reset Message area is: 37\n"
                            "The reset File area is:    05\n"
                            "The program is running in quiet mode\n"
                            "The program will make log entries in NEW.LOG\n"
                            "\n"
                            "         Processing user record    7\n"
                            "Changed   5 of    7 users.\n");
    const std::string start =
        "+ 05 Aug 23:41:07 TLWK Reseting last message/file area visited - MORVANE Ver 1.35";
    // One character more than an 80-column line, so a log writer that cut its lines at 80 would
    // lose the last digit.
    EXPECT_EQ(start.size(), 81u);
    // The opening line mentions the file area when -F is given; the closing line names the message
    // area only.
    EXPECT_EQ(e2e::read_file(dir / "NEW.LOG"),
              start + "\r\n# 05 Aug 23:41:07 TLWK 5 Users out of 7 were changed to Area 37\r\n");
    Model m;
    m.msg = "37";
    m.file = "05";
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(users, m));
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), users);
}

TEST_F(Morvane, TestModeProcessesTheFirst26AndCopiesTheRest) {
    // The counts stand around the limit of 26: one below, exactly on it, one above and far beyond.
    // The passes share a directory, so each run also replaces the backup of the one before.
    for (int count : {25, 26, 27, 100}) {
        SCOPED_TRACE(count);
        const std::string users = user_file(count);
        e2e::write_file(dir / "USER.BBS", users);
        e2e::Result r = run({"-T", "-Q", "-A05", "-LT.LOG"});
        ASSERT_EQ(r.exit_code, 0) << r.screen;
        Model m;
        m.msg = "05";  // differs from every record's area: each processed record changes
        m.processed = 26;
        long changed = 0;
        EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(users, m, &changed));
        // Checks the model as well: with 25 records all change, with 27 or 100 only 26 do.
        EXPECT_EQ(changed, std::min(count, 26));
        EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), users);
        const std::vector<std::string> lines = e2e::lines_of(r.screen);
        // The next checks index from the end of the screen, so a run that printed too little has
        // to fail here first.
        ASSERT_GE(lines.size(), 5u);
        // Counted from the end: the test mode line, the log line, a blank line, the progress line
        // and the summary.
        EXPECT_EQ(lines[lines.size() - 5], "The program IS running in test mode!");
        // The progress count stops at the last processed record; the summary counts them all.
        EXPECT_EQ(lines[lines.size() - 2],
                  "         Processing user record " + std::string(count < 26 ? "  25" : "  26"));
        char summary[64];
        // The changed count is padded to four places and the total to five, so 26 of 100 prints as
        // "Changed  26 of  100 users."
        std::snprintf(summary, sizeof summary, "Changed%4ld of%5d users.", changed, count);
        EXPECT_EQ(lines.back(), summary);
        const std::string log = e2e::read_file(dir / "T.LOG");
        EXPECT_NE(log.find(" TLWK " + std::to_string(changed) + " Users out of " +
                           std::to_string(count) + " were changed to Area 05\r\n"),
                  std::string::npos);
        // Runs append to the log, so it is emptied to leave the next pass with only its own lines.
        e2e::write_file(dir / "T.LOG", "");
    }
}

TEST_F(Morvane, IncrementalModeResetsCallersOfTodayAndYesterdayOnly) {
    // 1992 is a leap year, so the day before 1 March is 29 February and 28 February is too old.
    // The entry with an explicit length of 9 ends in a byte of code 0 where the last digit of the
    // year would be; it must not count as today.
    const std::vector<std::string> dates = {
        " 1 Mar 92 08:00:00", "29 Feb 92 23:00:00",         "28 Feb 92 12:00:00",
        "01 Mar 92 08:00:00", std::string(" 1 Mar 9\0", 9), " 1 Mar 91 08:00:00",
        "29 Feb 92",
    };
    const std::string users = user_file(21, dates);
    e2e::write_file(dir / "USER.BBS", users);
    // One second past midnight, when a wrong step back to yesterday or a mix-up of days would show
    // at once.
    e2e::Result r = run({"-D", "-Q", "-F9"}, e2e::RunOptions{"1992-03-01 00:00:01", -1});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    Model m;
    m.file = "09";
    m.dates = {" 1 Mar 92", "01 Mar 92", "29 Feb 92"};
    long changed = 0;
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(users, m, &changed));
    EXPECT_EQ(changed, 8);  // 12 of the 21 were on, 4 of those have area 01 already
    EXPECT_NE(r.screen.find("\n 1 Mar 92\n"), std::string::npos);
    EXPECT_NE(r.screen.find("\nThe program will run incrementally.\n"), std::string::npos);
    EXPECT_EQ(last_line(r.screen), "Changed   8 of   21 users.");
}

// The board writes a one-digit day with a blank in front, but its own stand-in for a missing
// date with a zero; -D takes both forms of today and yesterday, and nothing near them.
TEST_F(Morvane, IncrementalModeTakesTheDayWithABlankOrAZero) {
    struct Case {
        // Between them the moments put yesterday in the month before, in the same month, across
        // the step from two digits to one, on a leap day and in the year before.
        const char* moment;
        std::vector<std::string> on;   // last-call texts of today and yesterday
        std::vector<std::string> off;  // texts near them
    } cases[] = {
        {"1991-08-01 00:00:01",
         {" 1 Aug 91", "01 Aug 91", "31 Jul 91"},
         {"001 Aug 91", "031 Jul 91", "01 aug 91", " 1 AUG 91", "02 Aug 91", " 2 Aug 91",
          "30 Jul 91", "01 Aug 92", "01 Jul 91", "1 Aug 91", "O1 Aug 91"}},
        {"1991-08-05 23:41:07",
         {" 5 Aug 91", "05 Aug 91", " 4 Aug 91", "04 Aug 91"},
         {"005 Aug 91", "004 Aug 91", "05 aug 91", "04 AUG 91", " 3 Aug 91", "03 Aug 91",
          "06 Aug 91", "15 Aug 91", "0 5 Aug 91", "05 Aug 90", std::string("05\0Aug 91", 9)}},
        {"1991-08-10 12:00:00",
         {"10 Aug 91", " 9 Aug 91", "09 Aug 91"},
         {"010 Aug 91", "009 Aug 91", "00 Aug 91", " 0 Aug 91", "08 Aug 91", "11 Aug 91",
          "09 aug 91", "10 aug 91", "01 Aug 91"}},
        {"1992-03-01 00:00:01",
         {" 1 Mar 92", "01 Mar 92", "29 Feb 92"},
         {"001 Mar 92", "029 Feb 92", "28 Feb 92", "01 mar 92", "01 Mar 91", "02 Mar 92",
          "01 Feb 92"}},
        {"1992-01-01 00:00:01",
         {" 1 Jan 92", "01 Jan 92", "31 Dec 91"},
         {"001 Jan 92", "01 jan 92", "31 Dec 92", "30 Dec 91", "01 Jan 91", "02 Jan 92",
          "031 Dec 91", "01 Dec 91"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        // Every caller in area 12, so each one who counts as on is changed; some texts with the
        // time of the call behind them, some without.
        std::string users;
        int seed = 0;
        // The texts that count come first, then those that do not. The seed runs on through both
        // lists, so it numbers the records and ends as the total that the summary must show.
        for (const auto* texts : {&c.on, &c.off}) {
            for (const std::string& text : *texts) {
                // Even seeds get the time, odd ones end after the date with a zero byte, so both
                // forms occur whatever the list.
                const std::string ldate = seed % 2 == 0 ? text + " 10:00:00" : text;
                users += user_record(seed, "CALLER " + std::to_string(seed + 1), ldate, "21");
                ++seed;
            }
        }
        e2e::TempDir d;
        e2e::write_file(d / "USER.BBS", users);
        e2e::Result r = e2e::run(MORVANE_BINARY, {"-D", "-Q", "-F7", "-LLOG"}, d.path(),
                                 e2e::RunOptions{c.moment, -1});
        ASSERT_EQ(r.exit_code, 0) << r.screen;
        Model m;
        m.file = "07";
        // The model compares nine characters, so near misses must differ within them: "001 Aug 91"
        // is cut to "001 Aug 9" and does not equal "01 Aug 91".
        for (const std::string& text : c.on) m.dates.push_back(text.substr(0, 9));
        long changed = 0;
        EXPECT_EQ(e2e::read_file(d / "USER.BBS"), expected_new(users, m, &changed));
        // Guards the test data: all records start in area 12, so the count equals the list of
        // matching texts unless one of the others slipped through the model.
        EXPECT_EQ(changed, static_cast<long>(c.on.size()));
        EXPECT_EQ(e2e::read_file(d / "USER.BAK"), users);
        char summary[64];
        std::snprintf(summary, sizeof summary, "Changed%4ld of%5d users.", changed, seed);
        EXPECT_EQ(last_line(r.screen), summary);
        const std::string log = e2e::read_file(d / "LOG");
        EXPECT_NE(log.find(" TLWK " + std::to_string(changed) + " Users out of " +
                           std::to_string(seed) + " were changed to Area 01\r\n"),
                  std::string::npos)
            << log;
    }
}

// An empty user file (a crash of the board, a mistake) is left as it is and the backup, the last
// copy of every caller's account, is not touched: not erased, not replaced, whatever it is.
TEST_F(Morvane, EmptyUserFileLeavesTheBackupAsItIs) {
    const std::string backup = user_file(5);
    struct Case {
        // The setups cover no backup, an ordinary one and two kinds that stop a run over a user
        // file with records with exit code 6. With an empty user file even those two must end with
        // 0.
        const char* name;
        std::function<void(const e2e::TempDir&)> setup;
    } cases[] = {
        {"no backup", [](const e2e::TempDir&) {}},
        {"a good backup",
         [&backup](const e2e::TempDir& d) { e2e::write_file(d / "USER.BAK", backup); }},
        {"a read-only backup",
         [&backup](const e2e::TempDir& d) {
             e2e::write_file(d / "USER.BAK", backup);
             ::chmod((d / "USER.BAK").c_str(), 0444);
         }},
        {"a backup that is a directory",
         [](const e2e::TempDir& d) {
             ::mkdir((d / "USER.BAK").c_str(), 0755);
             // The file inside shows whether the directory was emptied or replaced, which the
             // snapshot of the outer directory could not tell.
             e2e::write_file(d / "USER.BAK/inside", "x");
         }},
    };
    const std::string start =
        "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n";
    const std::string start_with_files =
        "+ 05 Aug 23:41:07 TLWK Reseting last message/file area visited - MORVANE Ver 1.35\r\n";
    // The sets of switches pair a plain run, one with -D and both areas, and test mode without a
    // log. The log text is the whole expected file, so the last set expects it untouched.
    struct Switches {
        std::vector<std::string> args;
        std::string summary;
        std::string log;
    } switches[] = {
        {{"-LLOG"},
         "The User file is:          USER.BBS\n"
         "The reset Message area is: 01\n"
         "The program is not running in quiet mode\n"
         "The program will make log entries in LOG\n",
         "earlier\r\n" + start +
             "# 05 Aug 23:41:07 TLWK 0 Users out of 0 were changed to Area 01\r\n"},
        {{"-D", "-Q", "-F3", "-A12", "-LLOG"},
         "The User file is:          USER.BBS\n"
         "The reset Message area is: 12\n"
         "The reset File area is:    03\n"
         "The program will run incrementally.\n"
         "The program is running in quiet mode\n"
         "The program will make log entries in LOG\n",
         "earlier\r\n" + start_with_files +
             "# 05 Aug 23:41:07 TLWK 0 Users out of 0 were changed to Area 12\r\n"},
        {{"-T"},
         "The User file is:          USER.BBS\n"
         "The reset Message area is: 01\n"
         "The program is not running in quiet mode\n"
         "The program IS running in test mode!\n",
         "earlier\r\n"},
    };
    for (const Case& c : cases) {
        for (const Switches& s : switches) {
            SCOPED_TRACE(std::string(c.name) + " " + s.args[0]);
            e2e::TempDir d;
            e2e::write_file(d / "USER.BBS", "");
            e2e::write_file(d / "LOG", "earlier\r\n");
            c.setup(d);
            // Not const: the log is the one entry a run may change, and its expected text is put
            // in after the run.
            auto before = snapshot(d.path());
            // Listed before the run whatever the name is at that point; only equality with the
            // listing afterwards matters.
            const auto inside = e2e::list_dir(d / "USER.BAK");
            e2e::Result r = e2e::run(MORVANE_BINARY, s.args, d.path(), kAt5Aug1991);
            ASSERT_EQ(r.exit_code, 0) << r.screen;
            EXPECT_EQ(r.screen, kBanner + " 5 Aug 91\n\n" + s.summary +
                                    "\n"
                                    "         Processing user record \n"
                                    "Changed   0 of    0 users.\n");
            before["LOG"] = s.log;
            // Compares the whole directory, so a backup created where there was none fails as
            // well.
            EXPECT_EQ(snapshot(d.path()), before);
            EXPECT_EQ(e2e::list_dir(d / "USER.BAK"), inside);
            EXPECT_TRUE(temp_leftovers(d.path()).empty());
        }
    }
}

// `count` records of `length` bytes as a later board keeps them: a name at the start, bytes made
// from the seed, and `length_byte` at offset 161.
std::string long_records(int count, std::size_t length, char length_byte) {
    std::string out;
    for (int k = 0; k < count; ++k) {
        std::string r(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // The same filler as in user_record, carried on to the longer length. `length` must be
            // above 161, since the length byte is written at that offset without a check.
            r[i] = static_cast<char>((static_cast<std::size_t>(k) * 131 + i * 37 + 11) & 0xFF);
        }
        const std::string name = "CALLER " + std::to_string(k + 1);
        // The count includes the ending zero, so the record keeps its length.
        r.replace(0, name.size() + 1, name + '\0');
        r[161] = length_byte;
        out += r;
    }
    return out;
}

// A user file whose first record says it holds records of another length is not rewritten: one
// line says so, the files stay byte for byte as they were, the log gets no closing line.
TEST_F(Morvane, UserFilesOfOtherRecordLengthsAreLeftAsTheyAre) {
    std::string unknown_180 = user_file(5);
    // As a signed char this value is negative; the message must still say 180, so the program has
    // to read the byte as unsigned.
    unknown_180[161] = static_cast<char>(180);
    std::string unknown_1 = user_file(2);
    unknown_1[161] = 1;
    std::string unknown_255 = user_file(1);
    unknown_255[161] = static_cast<char>(255);
    // In these layouts the length byte is the record length divided by 20: 240 gives 12 and 460
    // gives 23, as 180 gives 9. The sizes are whole multiples of 180 (3 times 240 is 4 times 180,
    // 9 times 460 is 23 times 180), so the file size cannot reveal the other layout and only the
    // byte can.
    struct Layout {
        const char* name;
        std::string users;
        int length_byte;
    } layouts[] = {
        {"3 records of 240 bytes", long_records(3, 240, 12), 12},
        {"9 records of 460 bytes", long_records(9, 460, 23), 23},
        {"180 in the length byte", unknown_180, 180},
        {"1 in the length byte", unknown_1, 1},
        {"255 in the length byte", unknown_255, 255},
        {"the first 180 bytes of a 240-byte record", long_records(1, 240, 12).substr(0, 180), 12},
    };
    const std::string start =
        "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n";
    const std::string start_with_files =
        "+ 05 Aug 23:41:07 TLWK Reseting last message/file area visited - MORVANE Ver 1.35\r\n";
    struct Switches {
        std::vector<std::string> args;
        std::string user_file;  // its name on disk
        std::string backup;
        // The summary shows the parameter in capitals, BBS/USERS.DAT, while the refusal names the
        // file as spelled on disk, bbs/Users.Dat.
        std::string summary;   // the settings summary, the empty lines around it included
        std::string name;      // the user file as it is on disk
        std::string log_line;  // the start line, when -L is given
    } switches[] = {
        {{"-Q"},
         "USER.BBS",
         "USER.BAK",
         "\n"
         "The User file is:          USER.BBS\n"
         "The reset Message area is: 01\n"
         "The program is running in quiet mode\n"
         "\n",
         "USER.BBS",
         ""},
        {{"-D", "-F5", "-LMAX.LOG"},
         "USER.BBS",
         "USER.BAK",
         "\n"
         "The User file is:          USER.BBS\n"
         "The reset Message area is: 01\n"
         "The reset File area is:    05\n"
         "The program will run incrementally.\n"
         "The program is not running in quiet mode\n"
         "The program will make log entries in MAX.LOG\n"
         "\n",
         "USER.BBS",
         start_with_files},
        {{"-Ubbs/users.dat", "-A37", "-T", "-Lmax.log"},
         "bbs/Users.Dat",
         "bbs/Users.BAK",
         "\n"
         "The User file is:          BBS/USERS.DAT\n"
         "The reset Message area is: 37\n"
         "The program is not running in quiet mode\n"
         "The program IS running in test mode!\n"
         "The program will make log entries in MAX.LOG\n"
         "\n",
         "bbs/Users.Dat",
         start},
    };
    for (const Layout& l : layouts) {
        for (const Switches& s : switches) {
            SCOPED_TRACE(std::string(l.name) + ", " + s.args[0]);
            e2e::TempDir d;
            ::mkdir((d / "bbs").c_str(), 0755);
            // The old backup lies under the name this run would use for its own, so a refusal that
            // came only after the backup step would be noticed.
            e2e::write_file(d / s.user_file, l.users);
            e2e::write_file(d / s.backup, "the old backup");
            e2e::write_file(d / "MAX.LOG", "earlier\r\n\x1a");
            auto before = snapshot(d.path());
            const auto in_bbs = snapshot(d / "bbs");
            e2e::Result r = run_in(d, s.args);
            EXPECT_EQ(r.exit_code, 8);
            EXPECT_EQ(r.screen, kBanner + " 5 Aug 91\n" + s.summary + s.name +
                                    " is not a user file of 180-byte records (record length byte " +
                                    std::to_string(l.length_byte) + "); nothing changed.\n");
            // With -L the end-of-file mark gives way to the opening line and no closing line
            // follows. Without -L the log keeps its mark, so the entry is left as it was.
            if (!s.log_line.empty()) before["MAX.LOG"] = "earlier\r\n" + s.log_line;
            EXPECT_EQ(snapshot(d.path()), before);
            // The outer snapshot shows this directory only as an entry, so its files are compared
            // separately for the set that keeps the user file there.
            EXPECT_EQ(snapshot(d / "bbs"), in_bbs);
            EXPECT_TRUE(temp_leftovers(d.path()).empty());
            EXPECT_TRUE(temp_leftovers(d / "bbs").empty());
        }
    }
}

// 0 (older boards) and 9 in the first record's length byte both mean 180-byte records; only the
// first record's byte decides.
TEST_F(Morvane, LengthBytes0And9AreUserFilesOf180ByteRecords) {
    struct Case {
        // The rows with 12, 23, 180 or 255 after the first record must still be processed in full;
        // the same values in the first record stop a run.
        std::vector<int> length_bytes;  // of the records, in order
    } cases[] = {{{0}}, {{9}}, {{0, 0, 0}}, {{9, 0, 9, 9}}, {{0, 12, 23, 180}}, {{9, 255}}};
    for (const Case& c : cases) {
        std::string users = user_file(static_cast<int>(c.length_bytes.size()));
        for (std::size_t k = 0; k < c.length_bytes.size(); ++k) {
            // Overwrites the byte user_file chose, so the row alone decides. Only this byte
            // differs, and the run must copy it to the new file as it stands.
            users[k * kRecord + 161] = static_cast<char>(c.length_bytes[k]);
        }
        SCOPED_TRACE(c.length_bytes.size());
        e2e::TempDir d;
        e2e::write_file(d / "USER.BBS", users);
        e2e::write_file(d / "USER.BAK", "the old backup");
        e2e::Result r = run_in(d, {"-Q", "-A05"});
        ASSERT_EQ(r.exit_code, 0) << r.screen;
        Model m;
        // user_file never gives out area 05, so all records change and a skipped one cannot hide.
        m.msg = "05";
        EXPECT_EQ(e2e::read_file(d / "USER.BBS"), expected_new(users, m));
        EXPECT_EQ(e2e::read_file(d / "USER.BAK"), users);
    }
}

// The sample user files of the examples and of the benchmarks are 180-byte records morvane
// takes: the length byte 9 in every record, 0 in a few.
TEST_F(Morvane, SampleUserFilesSayTheyHold180ByteRecords) {
    struct Case {
        // The generators run inside the temporary directory and get a plain file name, so their
        // output lands where morvane then looks for it.
        const char* program;
        std::vector<std::string> args;
        std::size_t records;
    } cases[] = {
        {"bash", {EXAMPLES_DIR "/make_users.sh", "USER.BBS"}, 6},
        {"python3", {EXAMPLES_DIR "/../bench/gen.py", "users", "USER.BBS", "500"}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        e2e::TempDir d;
        ASSERT_EQ(e2e::run(c.program, c.args, d.path()).exit_code, 0);
        const std::string users = e2e::read_file(d / "USER.BBS");
        // Must stop the test on a wrong size, because the loop below indexes by record without a
        // check.
        ASSERT_EQ(users.size(), c.records * kRecord);
        std::size_t zeros = 0;
        for (std::size_t k = 0; k < c.records; ++k) {
            const char length_byte = users[k * kRecord + 161];
            EXPECT_TRUE(length_byte == 9 || length_byte == 0) << "record " << k + 1;
            if (length_byte == 0) ++zeros;
        }
        EXPECT_GT(zeros, 0u);
        // At least one zero is needed and fewer than half are allowed: 1 or 2 of the 6 example
        // records, up to 249 of the 500.
        EXPECT_LT(zeros * 2, c.records);  // a few
        e2e::Result r = run_in(d, {"-Q", "-A42"});
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        Model m;
        m.msg = "42";
        EXPECT_EQ(e2e::read_file(d / "USER.BBS"), expected_new(users, m));
    }
}

TEST_F(Morvane, SecondRunReplacesTheBackupWithTheFirstRunsOutput) {
    const std::string users = user_file(5);
    e2e::write_file(dir / "USER.BBS", users);
    ASSERT_EQ(run({"-Q"}).exit_code, 0);
    // Read between the runs, because the second one replaces this file. It is both the backup
    // expected afterwards and the input of the second model; the first input is then gone from the
    // directory.
    const std::string first = e2e::read_file(dir / "USER.BBS");
    ASSERT_EQ(run({"-Q", "-A12"}).exit_code, 0);
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), first);
    Model m;
    m.msg = "12";
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(first, m));
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"USER.BAK", "USER.BBS"}));
}

TEST_F(Morvane, NamesAreFoundIgnoringCaseAndKeepTheirSpelling) {
    ASSERT_EQ(::mkdir((dir / "Bbs.Dir").c_str(), 0755), 0);
    const std::string users = user_file(4);
    // The name has no extension, and its backup is then called just BAK, in the same directory.
    // The dot in the directory's name must not be taken for the start of an extension.
    e2e::write_file(dir / "Bbs.Dir/users", users);
    e2e::write_file(dir / "Bbs.Dir/Bak", "old");
    e2e::write_file(dir / "max.log", "");
    ::chmod((dir / "Bbs.Dir/users").c_str(), 0604);
    // The backslash works as a separator, and the name typed in lower case finds Bbs.Dir. The
    // summary repeats it in capitals with the backslash kept.
    e2e::Result r = run({"-Ubbs.dir\\users", "-Lmax.log", "-Q"});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_NE(r.screen.find("\nThe User file is:          BBS.DIR\\USERS\n"), std::string::npos);
    EXPECT_NE(r.screen.find("\nThe program will make log entries in MAX.LOG\n"), std::string::npos);
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"Bbs.Dir", "max.log"}));
    EXPECT_EQ(e2e::list_dir(dir / "Bbs.Dir"), (std::vector<std::string>{"Bak", "users"}));
    EXPECT_EQ(e2e::read_file(dir / "Bbs.Dir/Bak"), users);
    EXPECT_EQ(e2e::read_file(dir / "Bbs.Dir/users"), expected_new(users, Model{}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Bbs.Dir/users").c_str(), &st), 0);
    // The user file is replaced by a new one, which would get the default mode; 0604 is unusual
    // enough to show that the old mode was carried over.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(e2e::read_file(dir / "max.log"),
              "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n"
              "# 05 Aug 23:41:07 TLWK 2 Users out of 4 were changed to Area 01\r\n");
}

TEST_F(Morvane, OnATerminalUserLinesCycleThroughRows14To23AsGlyphs) {
    std::string users = user_file(10);
    // The length of 11 keeps the zero byte that ends the name. The "x" after it must not be
    // displayed, and the 12 bytes in all match the 12 taken out.
    users.replace(0, 12, std::string("\x1b[31mEVIL\x07\0", 11) + "x");
    e2e::write_file(dir / "USER.BBS", users);
    // The program's path is in single quotes because the command is passed as one line and the
    // path may hold blanks.
    e2e::Result r =
        e2e::run_on_terminal(std::string("'") + MORVANE_BINARY + "' -A12", dir.path(), kAt5Aug1991);
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the screen is cleared and the cursor hidden before anything else.
    EXPECT_EQ(r.screen.rfind("\x1b[H\x1b[2J\x1b[?25l", 0), 0u);
    EXPECT_NE(r.screen.find("\x1b[12;10HProcessing user record "), std::string::npos);
    std::size_t from = 0;
    for (int n = 1; n <= 10; ++n) {
        char want[32];
        // The row follows the last digit of the record number: record 1 goes to row 15, record 9
        // to row 23 and record 10 to row 14.
        std::snprintf(want, sizeof want, "\x1b[%d;1HUser %3d ", 14 + n % 10, n);
        const std::size_t at = r.screen.find(want, from);
        ASSERT_NE(at, std::string::npos) << "record " << n;
        // Searching on from the last hit also demands that the lines come in record order.
        from = at;
    }
    // The caller's control codes reach the terminal as code page 437 glyphs only.
    EXPECT_EQ(r.screen.find("\x1b[31m"), std::string::npos);
    // The escape byte 1B becomes a left arrow and the bell byte 07 a bullet; the harmless rest of
    // the sequence stays as text.
    EXPECT_NE(r.screen.find("User   1 \xE2\x86\x90[31mEVIL\xE2\x80\xA2 "), std::string::npos);
    // The summary is drawn over the line of caller 1 (row 15) and clears what is left of it.
    EXPECT_NE(r.screen.find("Changed   7 of   10 users.\x1b[K"), std::string::npos);
    // The last switching-on of the cursor has to come after the summary, or the user would be left
    // without a cursor.
    const std::size_t shown = r.screen.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_GT(shown, r.screen.find("Changed"));
}

// Runs that stop leave the user file, the old backup and the log's earlier text as they were.
struct StopCase {
    const char* name;
    std::function<void(const e2e::TempDir&)> setup;
    std::vector<std::string> args;
    // Handed to the run as its file size limit; -1 in the rows that do not test a full disk.
    long max_file_blocks;
    int exit_code;
    std::string last_line;
    bool user_file_kept = true;  // false: the case has no user file
};

TEST_F(Morvane, RunsThatStopChangeNothing) {
    // 100 records are 18000 bytes, more than the disk-full row lets the run write. A smaller file
    // could fit below that limit and the row would no longer fail.
    const std::string users = user_file(100);
    auto with_users = [&users](const e2e::TempDir& d) {
        e2e::write_file(d / "USER.BBS", users);
        e2e::write_file(d / "USER.BAK", "the old backup");
    };
    const StopCase cases[] = {
        {"missing user file",
         [](const e2e::TempDir& d) { e2e::write_file(d / "USER.BAK", "old"); },
         {"-Q"},
         -1,
         2,
         "Runtime error 2 at user file/open.",
         false},
        {"missing directory",
         [](const e2e::TempDir&) {},
         {"-Q", "-Unone/USER.BBS"},
         -1,
         3,
         "Runtime error 3 at user file/open.",
         false},
        {"read-only user file",
         [&](const e2e::TempDir& d) {
             with_users(d);
             ::chmod((d / "USER.BBS").c_str(), 0444);
         },
         {"-Q"},
         -1,
         5,
         "Runtime error 5 at user file/open."},
        {"user file is a directory",
         [](const e2e::TempDir& d) { ::mkdir((d / "USER.BBS").c_str(), 0755); },
         {"-Q"},
         -1,
         5,
         "Runtime error 5 at user file/open.",
         false},
        {"short last record",
         [&](const e2e::TempDir& d) {
             // The 100 whole records before the five extra bytes can be processed, so this stop
             // comes late and must still leave the user file and backup alone.
             e2e::write_file(d / "USER.BBS", users + "short");
             e2e::write_file(d / "USER.BAK", "the old backup");
         },
         {"-Q"},
         -1,
         100,
         "Runtime error 100 at user file/read."},
        {"shorter than a record, with another record length byte",
         [&](const e2e::TempDir& d) {
             // With 170 bytes the length byte at offset 161 is there and says 12, yet the read
             // error is expected: an incomplete first record is reported before its length byte is
             // judged.
             e2e::write_file(d / "USER.BBS", long_records(1, 240, 12).substr(0, 170));
             e2e::write_file(d / "USER.BAK", "the old backup");
         },
         {"-Q"},
         -1,
         100,
         "Runtime error 100 at user file/read."},
        {"another record length beside a backup that cannot be erased",
         [&](const e2e::TempDir& d) {
             // Two reasons to stop at once. Exit code 8 instead of 6 fixes the order: the record
             // length is checked before the backup is touched.
             e2e::write_file(d / "USER.BBS", long_records(3, 240, 12));
             ::mkdir((d / "USER.BAK").c_str(), 0755);
         },
         {"-Q"},
         -1,
         8,
         "USER.BBS is not a user file of 180-byte records (record length byte 12); nothing "
         "changed."},
        {"disk full", with_users, {"-Q"}, 20, 101, "Runtime error 101 at new user file/write."},
        {"read-only old backup",
         [&](const e2e::TempDir& d) {
             with_users(d);
             ::chmod((d / "USER.BAK").c_str(), 0444);
         },
         {"-Q"},
         -1,
         6,
         "Existing backup not deleted!"},
        {"old backup is a directory",
         [&](const e2e::TempDir& d) {
             e2e::write_file(d / "USER.BBS", users);
             ::mkdir((d / "USER.BAK").c_str(), 0755);
         },
         {"-Q"},
         -1,
         6,
         "Existing backup not deleted!"},
        {"backup name is the user file's",
         [&](const e2e::TempDir& d) { e2e::write_file(d / "USER.BAK", users); },
         {"-Q", "-Uuser.bak"},
         -1,
         6,
         "Existing backup not deleted!"},
        {"read-only log file",
         [&](const e2e::TempDir& d) {
             // The log is refused with a code of its own although user file and backup are in
             // order, and neither may have been changed by then.
             with_users(d);
             e2e::write_file(d / "LOG", "text\r\n");
             ::chmod((d / "LOG").c_str(), 0444);
         },
         {"-Q", "-LLOG"},
         -1,
         5,
         "Runtime error 5 at log file/open."},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir d;
        c.setup(d);
        // Taken after the setup, so the files and directories it made are part of what must be
        // kept.
        const auto before = snapshot(d.path());
        e2e::Result r = e2e::run(MORVANE_BINARY, c.args, d.path(),
                                 e2e::RunOptions{kMonday5Aug1991, c.max_file_blocks});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
        EXPECT_EQ(last_line(r.screen), c.last_line);
        EXPECT_EQ(snapshot(d.path()), before);
        EXPECT_TRUE(temp_leftovers(d.path()).empty());
    }
}

TEST_F(Morvane, AStopAfterTheStartLineKeepsTheLogsEarlierText) {
    // Two end-of-file marks, and both must go. There is no user file, so the run stops with code 2
    // once the opening line is written; that line stays and no closing line follows.
    e2e::write_file(dir / "MAX.LOG", "earlier\r\n\x1a\x1a");
    e2e::Result r = run({"-LMAX.LOG"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(e2e::read_file(dir / "MAX.LOG"),
              "earlier\r\n"
              "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n");
}

TEST_F(Morvane, NewUserFileThatCannotBeCreated) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer runtime needs file descriptors beyond the limit set here";
#endif
    // The shell closes descriptor 3 and sets the limit to 6. Besides the three standard streams
    // that leaves the numbers 3, 4 and 5, which the two locks and the user file use up.
    const std::string users = user_file(3);
    e2e::write_file(dir / "USER.BBS", users);
    e2e::write_file(dir / "USER.BAK", "old");
    // With room for the run's two locks (user file and backup) and one more open file only,
    // the user file opens but its replacement cannot.
    e2e::Result r =
        e2e::run("sh", {"-c", "exec 3>&-; ulimit -n 6; exec \"$0\" \"$@\"", MORVANE_BINARY, "-Q"},
                 dir.path());
    EXPECT_EQ(r.exit_code, 6) << r.screen << r.errors;
    EXPECT_EQ(last_line(r.screen), "New user file could not be opened");
    EXPECT_EQ(r.errors, "morvane: cannot create USER.BBS: Too many open files\n");
    // The failure must come before the progress line is printed, so no record has been handled
    // yet.
    EXPECT_EQ(r.screen.find("Processing"), std::string::npos);
    EXPECT_EQ(snapshot(dir.path()),
              (std::map<std::string, std::string>{{"USER.BAK", "old"}, {"USER.BBS", users}}));
}

// A signal at any moment of the run leaves either the board's files as they were or the
// complete result, and no temporary file.
TEST_F(Morvane, AnInterruptLeavesTheUserFileWholeAtAnyMoment) {
    // 18 million bytes keep the run busy long enough for the delays below to hit different steps
    // of it.
    const std::string users = user_file(100000);
    const std::string result = expected_new(users, Model{});
    for (int delay_ms : {0, 3, 10, 25, 50, 100, 200}) {
        SCOPED_TRACE(delay_ms);
        e2e::TempDir d;
        e2e::write_file(d / "USER.BBS", users);
        e2e::write_file(d / "USER.BAK", "old");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves only through exec or _exit. A normal return would run the test's
        // destructors in the child as well and remove the directory the parent still needs.
        if (pid == 0) {
            if (::chdir(d.path().c_str()) != 0) _exit(127);
            const int null_fd = ::open("/dev/null", O_WRONLY);
            ::dup2(null_fd, STDOUT_FILENO);
            ::execl(MORVANE_BINARY, MORVANE_BINARY, "-A01", static_cast<char*>(nullptr));
            // Reached only if the program could not be started. The user file is then unchanged,
            // but the child was not ended by a signal, so the check on the status fails instead of
            // passing unnoticed.
            _exit(127);
        }
        // If the run is over before the signal is sent, the ended child still holds its process
        // number until waitpid, so the signal cannot reach another process.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string now_users = e2e::read_file(d / "USER.BBS");
        const std::string now_backup = e2e::read_file(d / "USER.BAK");
        // Areas 12 and 37 occur in the input, so the finished file differs from it and this
        // comparison tells the two outcomes apart. An unchanged user file demands the old backup
        // too, and a run ended by the signal itself.
        if (now_users == users) {
            EXPECT_EQ(now_backup, "old");
            EXPECT_TRUE(WIFSIGNALED(status));
        } else {
            // Here the exit status is left open, because the signal may arrive after the files
            // were replaced or after the run ended. A new user file beside the old backup is not
            // accepted.
            EXPECT_EQ(now_users, result);
            EXPECT_EQ(now_backup, users);
        }
        EXPECT_TRUE(temp_leftovers(d.path()).empty());
    }
}

}  // namespace
