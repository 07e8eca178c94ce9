// talwick-stats import: each log dated by its own reference (its name, its modification time,
// --today), the years following its lines, and a log that cannot be dated refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <ostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/sql_rows.h"

namespace {

// Runs the real programs on small logs written into temporary directories and checks which year
// each log line, which names only a day and month, ends up in. Helpers build a log, set its file
// time and read the resulting history back through SQL as pairs of entry date and session date. A
// table of cases covers the choice of reference date and the placing of years, and separate tests
// cover a session over midnight, a named pipe, a refused log and several logs in one command. The
// last test generates months of random traffic and takes talwick's own counts as the expected
// answer.
const std::string kStats = TALWICK_STATS_BINARY;
const std::string kTalwick = TALWICK_BINARY;

e2e::Result stats(const std::vector<std::string>& args, const std::string& dir) {
    return e2e::run(kStats, args, dir);
}

// A log of one caller session a date ("31 Dec"), each with one entry of FIDONEWS.
std::string log_of(const std::vector<std::string>& dates) {
    // Each date gives two lines and one entry, which is where the line totals in the expected
    // summaries come from: two dates are 4 lines, five dates are 10. The text for a date is the
    // same on each call, so a date put in two logs is the same entry twice.
    std::string out;
    for (const std::string& date : dates) {
        out += "+ " + date + " 20:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n";
        out += ": " + date + " 20:01:00 MAX  Msg.area FIDONEWS\r\n";
    }
    return out;
}

using e2e::rows_of;

// The dates of the history's entries and their sessions, in order.
std::vector<std::string> entry_dates(const std::string& db) {
    // SQLite's date() takes a Julian day number, and 2415020.5 is midnight at the start of
    // 1900-01-01, so a stored day of 0 reads as that date. Rows come back by date and time rather
    // than in the order of the log, so expected lists must be sorted even where the log goes back
    // and forth.
    return rows_of(db,
                   "SELECT date(day + 2415020.5) || ' ' || date(session_day + 2415020.5)"
                   " FROM entries ORDER BY day, time");
}

void set_modification_time(const std::string& path, const std::string& iso_moment) {
    std::tm when{};
    strptime(iso_moment.c_str(), "%Y-%m-%d %H:%M:%S", &when);
    const std::time_t t = timegm(&when);  // the runs are in UTC
    timespec times[2] = {{t, 0}, {t, 0}};
    // The second of the two times is the modification time; the first, the access time, gets the
    // same value. A failed assertion here leaves this helper alone, and the calling test goes on
    // with the failure recorded.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct DatingCase {
    const char* what;
    std::string name;                // the log's file name
    std::vector<std::string> dates;  // its sessions' dates
    std::string modified;            // its modification time ("" leaves it)
    std::string today;               // --today ("" none)
    std::string told;                // the -v line, after "NAME: dated "
    std::vector<std::string> expected;  // the entries' dates, each with its session's
};

// GoogleTest finds this overload through the argument's namespace and prints the description for a
// failing case instead of the struct's raw bytes.
void PrintTo(const DatingCase& c, std::ostream* os) { *os << c.what; }

std::vector<DatingCase> dating_cases() {
    // In these cases a session begins on the same date as its entry, so one date is doubled into
    // the form entry_dates returns: "2026-12-01" becomes "2026-12-01 2026-12-01".
    auto same = [](std::vector<std::string> dates) {
        for (std::string& d : dates) d += " " + d;
        return dates;
    };
    // The years are worked out backwards from the reference. In the three-year case the month
    // falls from Dec to Feb and from Dec to Jan, so two new years begin; with the last stretch in
    // 2025, the first lines belong to 2023. A fall from Dec to Nov, as in the stretch written
    // again, begins no new year. The first case also sets a modification time in 2030, which shows
    // that a date in the name goes before it.
    return {
        {"a name's YYYYMMDD",
         "max-20261231.log",
         {"01 Dec", "31 Dec"},
         "2030-06-01 12:00:00",
         "",
         "from its name, 2026-12-31; entries of 2026",
         same({"2026-12-01", "2026-12-31"})},
        {"a name's YYYY-MM-DD, 29 February of a leap year",
         "board.2024-03-05.log",
         {"28 Feb", "29 Feb", "01 Mar"},
         "",
         "",
         "from its name, 2024-03-05; entries of 2024",
         same({"2024-02-28", "2024-02-29", "2024-03-01"})},
        {"a name's YYYYMM, the month's last day",
         "MAX202402.LOG",
         {"01 Feb", "29 Feb"},
         "",
         "",
         "from its name, 2024-02-29; entries of 2024",
         same({"2024-02-01", "2024-02-29"})},
        {"the first date of the name; a time after it is none",
         "max-20250101-235959.log",
         {"31 Dec", "01 Jan"},
         "",
         "",
         "from its name, 2025-01-01; entries of 2024 to 2025",
         same({"2024-12-31", "2025-01-01"})},
        {"a number that is no date is passed over",
         "node99999-20230615.log",
         {"15 Jun"},
         "",
         "",
         "from its name, 2023-06-15; entries of 2023",
         same({"2023-06-15"})},
        {"no date in the name: its modification time, across New Year",
         "board.log",
         {"30 Dec", "31 Dec", "01 Jan", "02 Jan"},
         "2025-01-03 04:00:00",
         "",
         "from its modification time, 2025-01-03; entries of 2024 to 2025",
         same({"2024-12-30", "2024-12-31", "2025-01-01", "2025-01-02"})},
        {"--today over the name's date",
         "max-20261231.log",
         {"01 Dec", "31 Dec"},
         "",
         "2023-12-31",
         "--today, 2023-12-31; entries of 2023",
         same({"2023-12-01", "2023-12-31"})},
        {"a log of three years: each new year begins one, the last is the reference's",
         "archive-20250630.log",
         {"01 Nov", "01 Dec", "29 Feb", "01 Dec", "01 Jan", "01 Jun"},
         "",
         "",
         "from its name, 2025-06-30; entries of 2023 to 2025",
         same({"2023-11-01", "2023-12-01", "2024-02-29", "2024-12-01", "2025-01-01",
               "2025-06-01"})},
        {"a stretch written again keeps its year",
         "max-20261231.log",
         {"29 Nov", "30 Nov", "01 Dec", "30 Nov", "01 Dec", "02 Dec"},
         "",
         "",
         "from its name, 2026-12-31; entries of 2026",
         same({"2026-11-29", "2026-11-30", "2026-11-30", "2026-12-01", "2026-12-01",
               "2026-12-02"})},
        {"a reference before the last line's month: that line is of the year before",
         "max-20270115.log",
         {"30 Nov", "01 Dec"},
         "",
         "",
         "from its name, 2027-01-15; entries of 2026",
         same({"2026-11-30", "2026-12-01"})},
        {"a log named by its last day runs into the next month's first minutes",
         "max-20260331.log",
         {"31 Mar", "01 Apr"},
         "",
         "",
         "from its name, 2026-03-31; entries of 2026",
         same({"2026-03-31", "2026-04-01"})},
        {"and into the next year's",
         "max-20261231.log",
         {"30 Dec", "31 Dec", "01 Jan"},
         "",
         "",
         "from its name, 2026-12-31; entries of 2026 to 2027",
         same({"2026-12-30", "2026-12-31", "2027-01-01"})},
        {"in no order over more than a year, read by --today as one year",
         "mixed.log",
         {"01 Jan", "01 Jun", "01 Mar", "01 Dec", "01 Feb"},
         "",
         "2026-12-31",
         "--today, 2026-12-31, its months in no order: as one year up to it; entries of 2026",
         same({"2026-01-01", "2026-02-01", "2026-03-01", "2026-06-01", "2026-12-01"})},
    };
}

class LogDating : public testing::TestWithParam<DatingCase> {};

TEST_P(LogDating, EntriesGetTheYearsOfTheirPlaceAndTheImportSaysHow) {
    const DatingCase& c = GetParam();
    e2e::TempDir dir;
    e2e::write_file(dir / c.name, log_of(c.dates));
    // This has to follow the writing of the log, since writing sets the modification time to the
    // present.
    if (!c.modified.empty()) set_modification_time(dir / c.name, c.modified);
    // With -v the import tells how it dated the log, and -q keeps the line of counts away, so the
    // screen can be compared with exactly one line.
    std::vector<std::string> args = {"--db", "H.DB", "import", "-v", "-q"};
    if (!c.today.empty()) args.insert(args.end(), {"--today", c.today});
    // The bare name is given, relative to the run's directory, because the program repeats it as
    // given at the start of the line checked below.
    args.push_back(c.name);
    const e2e::Result r = stats(args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.screen, c.name + ": dated " + c.told + "\n");
    EXPECT_EQ(entry_dates(dir / "H.DB"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Stats, LogDating, testing::ValuesIn(dating_cases()),
                         [](const testing::TestParamInfo<DatingCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // descriptions with their spaces and commas cannot serve. The index
                             // follows the order of the table: the first case is case0, and a case
                             // put in the middle renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

// A session that starts on New Year's Eve and enters an area after midnight: the session's
// date is of the year before its entry's.
TEST(LogDatingSessions, ASessionAcrossNewYearKeepsItsStartsYear) {
    e2e::TempDir dir;
    e2e::write_file(dir / "max-20250101.log",
                    "+ 31 Dec 23:59:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
                    ": 31 Dec 23:59:30 MAX  Msg.area FIDONEWS\r\n"
                    ": 01 Jan 00:00:30 MAX  Msg.area SYSOPS\r\n");
    ASSERT_EQ(stats({"--db", "H.DB", "import", "-q", "max-20250101.log"}, dir.path()).exit_code,
              0);
    // Both entries belong to one session, so the second has the date 2025-01-01 beside a session
    // date of 2024-12-31. One year applied to the whole session would get one of the two wrong.
    EXPECT_EQ(entry_dates(dir / "H.DB"),
              (std::vector<std::string>{"2024-12-31 2024-12-31", "2025-01-01 2024-12-31"}));
}

// A log that is no file (a named pipe): read once, dated by today as one year up to it.
TEST(LogDatingPipe, ALogFromAPipeIsDatedByToday) {
    e2e::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "board.log").c_str(), 0600), 0);
    // Opening a pipe for writing waits until someone opens it for reading, so the writer needs a
    // thread of its own while the main thread runs the program that reads.
    std::thread writer([&] {
        const std::string bytes = log_of({"30 Nov", "01 Dec"});
        const int fd = open((dir / "board.log").c_str(), O_WRONLY);
        if (fd < 0) return;
        // A write to a pipe may take fewer bytes than offered, so the loop goes on from where the
        // last one stopped and gives up on an error.
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        // Closing the writing end is what gives the reader its end of file; without it the import
        // would go on waiting for more.
        close(fd);
    });
    e2e::RunOptions at_moment;
    // The log is dated by today here, so the clock is fixed to keep the message and the years the
    // same on any day the test runs. Both 30 Nov and 01 Dec lie before 15 Dec, so both fall in
    // 2026.
    at_moment.faketime = "2026-12-15 12:00:00";
    const e2e::Result r =
        e2e::run(kStats, {"--db", "H.DB", "import", "-v", "board.log"}, dir.path(), at_moment);
    writer.join();
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.screen,
              "board.log: dated today, 2026-12-15, read as it came: as one year up to it; entries "
              "of 2026\n"
              "2 entries added, 0 already known, from 4 lines\n");
    EXPECT_EQ(entry_dates(dir / "H.DB"),
              (std::vector<std::string>{"2026-11-30 2026-11-30", "2026-12-01 2026-12-01"}));
}

// A log whose months go back and forth over more than a year is refused with a message, and
// nothing of that import (its other logs included) is kept.
TEST(LogDatingRefused, MonthsInNoOrderOverMoreThanAYear) {
    e2e::TempDir dir;
    e2e::write_file(dir / "good-20261231.log", log_of({"01 Dec"}));
    // The months fall from Jun to Mar and again from Dec to Feb. The table above has the same
    // dates accepted when --today is given; here it is left out, and the import must refuse.
    e2e::write_file(dir / "mixed.log", log_of({"01 Jan", "01 Jun", "01 Mar", "01 Dec", "01 Feb"}));
    ASSERT_EQ(stats({"--db", "H.DB", "import", "-q", "good-20261231.log"}, dir.path()).exit_code, 0);
    const std::vector<std::string> before = entry_dates(dir / "H.DB");
    // The good log stands first, so it has been named before the one that makes the whole command
    // fail.
    const e2e::Result r =
        stats({"--db", "H.DB", "import", "good-20261231.log", "mixed.log"}, dir.path());
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors,
              "talwick-stats: cannot date mixed.log: its months are in no order over more than a "
              "year; nothing imported (--today YYYY-MM-DD reads it as the year up to that date)\n");
    EXPECT_EQ(entry_dates(dir / "H.DB"), before);
    // The good log's entry was already in the history, so equal entries alone would not show
    // whether its second import was kept. The count of imports does: it must still be the one from
    // the first command.
    EXPECT_EQ(rows_of(dir / "H.DB", "SELECT count(*) FROM imports"),
              std::vector<std::string>{"1"});
}

// Several logs of one command, each dated by its own name: the summary tells each one, in
// order, before the counts.
TEST(LogDatingSeveral, EachLogByItsOwnReference) {
    e2e::TempDir dir;
    e2e::write_file(dir / "max-202411.log", log_of({"15 Nov"}));
    e2e::write_file(dir / "max-202412.log", log_of({"15 Dec", "31 Dec"}));
    // 31 Dec is also in the December log. Here the reference is 2025-01-31, so the line before 01
    // Jan goes to 2024 and meets the entry already there: five entries read, 4 added and 1 known.
    e2e::write_file(dir / "max-202501.log", log_of({"31 Dec", "01 Jan"}));
    const e2e::Result r = stats(
        {"--db", "H.DB", "import", "-v", "max-202411.log", "max-202412.log", "max-202501.log"},
        dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.screen,
              "max-202411.log: dated from its name, 2024-11-30; entries of 2024\n"
              "max-202412.log: dated from its name, 2024-12-31; entries of 2024\n"
              "max-202501.log: dated from its name, 2025-01-31; entries of 2024 to 2025\n"
              "4 entries added, 1 already known, from 10 lines\n");
    EXPECT_EQ(entry_dates(dir / "H.DB"),
              (std::vector<std::string>{"2024-11-15 2024-11-15", "2024-12-15 2024-12-15",
                                        "2024-12-31 2024-12-31", "2025-01-01 2025-01-01"}));
}

// ---------------------------------------------------------------- an archive against talwick

// The log of one month of a board: a few sessions a day, callers and areas drawn at random,
// the sysop's calls among them.
std::string month_log(int year, int month, std::mt19937& rng) {
    // The generator is passed by reference and runs on from month to month, so the months differ
    // and their order matters. The standard leaves the distribution's method to the library, so
    // logs may differ between platforms; the test therefore compares two programs on the same log
    // and holds no fixed counts.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const kAreas[] = {"FIDONEWS", "SYSOPS",  "C_ECHO", "PASCAL", "GENEALOGY",
                                         "TREKKERS", "BBS_ADS", "MUSIC",  "MODEMS", "OS2"};
    static const char* const kCallers[] = {"Ivo Marchetti", "Cora Denn", "Dora Finch",
                                           "Aldo Quern", "Ned Quellbrook"};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    auto roll = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string out;
    for (int day = 1; day <= days[month - 1]; ++day) {
        // Sessions start on the hour from 8 to 22 at the latest, one to six hours apart, so each
        // day has at least one and none runs over midnight.
        for (int hour = 8; hour < 23; hour += roll(1, 6)) {
            char head[32];
            std::snprintf(head, sizeof head, "%02d %s %02d:", day, kMonths[month - 1], hour);
            out += std::string("+ ") + head + "00:00 MAX  " + kCallers[roll(0, 4)] +
                   " calling (9600 baud)\r\n";
            for (int k = roll(1, 5); k > 0; --k) {
                // k is 1 to 5, a single digit, so the "0" before it makes a valid minute, and no
                // two entries of a session share a time.
                out += std::string(": ") + head + "0" + std::to_string(k) + ":00 MAX  Msg.area " +
                       kAreas[roll(0, 9)] + "\r\n";
            }
        }
    }
    return out;
}

struct Slot {
    std::string name;
    long newcount = 0;
};

// The areas and new counts of talwick's data file.
std::map<std::string, long> data_file_counts(const std::string& bytes) {
    std::map<std::string, long> counts;
    // Records are 26 bytes long; the first is passed over, and an incomplete one at the end is not
    // read.
    for (std::size_t at = 26; at + 26 <= bytes.size(); at += 26) {
        std::string name = bytes.substr(at + 1, 13);
        // The name is padded with spaces to 13 bytes. For a name of spaces alone the search gives
        // npos, which plus one is 0, so the whole name is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        // The count is two bytes, the low one first: 44 and 1 make 44 + 256 = 300. Without the
        // casts a byte above 127 would count as negative where char is signed.
        const long count = static_cast<unsigned char>(bytes[at + 24]) +
                           256L * static_cast<unsigned char>(bytes[at + 25]);
        // Areas without new messages are left out because the grouped query this is compared with
        // gives no row for them.
        if (count > 0) counts[name] = count;
    }
    return counts;
}

// Fourteen monthly logs, a leap February among them, imported in one command without --today:
// the entries of each month are those talwick counts on that month's log alone with the clock
// at the month's end.
TEST(LogDatingArchive, EveryMonthAsTalwickCountsItsLogAtTheMonthsEnd) {
    e2e::TempDir dir;
    // A fixed seed gives the same logs on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 rng(2024);
    std::vector<std::pair<int, int>> months;
    // Counts months from November 2023: k = 0 gives 2023 and 10 + 1 = 11, k = 2 gives 2023 + 1 and
    // 0 + 1, January 2024, and k = 13 gives December 2024.
    for (int k = 0; k < 14; ++k) months.emplace_back(2023 + (10 + k) / 12, (10 + k) % 12 + 1);
    // The sysop is one of the callers drawn. The import and the talwick runs below must name the
    // same one, or the two would count different sessions.
    std::vector<std::string> args = {"--db", "H.DB", "import", "-q", "--sysop", "Aldo_Quern"};
    for (const auto& [year, month] : months) {
        char name[32];
        std::snprintf(name, sizeof name, "max-%04d%02d.log", year, month);
        e2e::write_file(dir / name, month_log(year, month, rng));
        args.push_back(name);
    }
    ASSERT_EQ(stats(args, dir.path()).exit_code, 0);
    for (const auto& [year, month] : months) {
        char name[32], period[16], end[32];
        std::snprintf(name, sizeof name, "max-%04d%02d.log", year, month);
        std::snprintf(period, sizeof period, "%04d-%02d", year, month);
        // Division by four is enough for the two years used here; a range reaching a century year
        // would need the full rule of month_log.
        const int last_day = month == 2 ? (year % 4 == 0 ? 29 : 28)
                             : (month == 4 || month == 6 || month == 9 || month == 11) ? 30
                                                                                       : 31;
        // The latest line a month can hold is at 22:05 on its last day, so at 23:30 the whole log
        // lies in the past.
        std::snprintf(end, sizeof end, "%04d-%02d-%02d 23:30:00", year, month, last_day);
        SCOPED_TRACE(period);
        // A new directory for each month, so talwick starts without a data file and its counts are
        // of this month alone.
        e2e::TempDir alone;
        e2e::write_file(alone / "board.log", e2e::read_file(dir / name));
        e2e::RunOptions at_end;
        at_end.faketime = end;
        ASSERT_EQ(e2e::run(kTalwick, {"board.log", "-Q", "-SAldo_Quern"}, alone.path(), at_end)
                      .exit_code,
                  0);
        const auto expected = data_file_counts(e2e::read_file(alone / "TALWICK.DAT"));
        std::map<std::string, long> got;
        for (const std::string& row :
             rows_of(dir / "H.DB",
                     "SELECT areas.name, count(*) FROM entries JOIN areas ON areas.id = area"
                     " WHERE strftime('%Y-%m', day + 2415020.5) = '" +
                         std::string(period) + "' GROUP BY areas.name")) {
            // rows_of joins the columns with a bar, so "OS2|17" is split into the area and its
            // count of 17.
            const std::size_t bar = row.find('|');
            got[row.substr(0, bar)] = std::stol(row.substr(bar + 1));
        }
        EXPECT_EQ(got, expected);
        // Two empty maps would be equal, so this makes sure the month was really compared.
        EXPECT_FALSE(got.empty());
    }
}

}  // namespace
