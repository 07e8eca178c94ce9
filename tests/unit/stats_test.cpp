// talwick-stats: dates, periods, the area list, the field codecs of CSV and JSON, the caller's
// name, and the queries on a history built by importing a small log.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/calendar.h"
#include "stats/format.h"
#include "stats/history.h"
#include "stats/import.h"
#include "stats/period.h"
#include "stats/queries.h"
#include "stats/run.h"
#include "stats/session_runs.h"
#include "stats/summaries.h"
#include "talwick/entries.h"
#include "tests/unit/scratch_dir.h"

namespace stats {
namespace {

TEST(StatsPeriod, OptionsToDays) {
    const long today = *board::parse_iso_date("2026-12-15");
    struct Case {
        PeriodOptions options;
        const char* from;  // "" = open
        const char* to;
        const char* label;
    };
    const Case cases[] = {
        {{}, "", "", "all of the history"},
        {{"1", "", "", "", ""},
         "2026-12-15",
         "2026-12-15",
         "the last 1 day, 2026-12-15 to 2026-12-15"},
        {{"30", "", "", "", ""},
         "2026-11-16",
         "2026-12-15",
         "the last 30 days, 2026-11-16 to 2026-12-15"},
        {{"", "2026-12-01", "", "", ""}, "2026-12-01", "", "2026-12-01 to the end"},
        {{"", "", "2026-12-01", "", ""}, "", "2026-12-01", "the start to 2026-12-01"},
        {{"", "2026-11-01", "2026-11-30", "", ""},
         "2026-11-01",
         "2026-11-30",
         "2026-11-01 to 2026-11-30"},
        {{"", "", "", "2024-02", ""}, "2024-02-01", "2024-02-29", "2024-02"},
        {{"", "", "", "2026-12", ""}, "2026-12-01", "2026-12-31", "2026-12"},
        {{"", "", "", "", "2026"}, "2026-01-01", "2026-12-31", "2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Period p = period_of(c.options, today);
        EXPECT_EQ(p.from ? board::iso_date(*p.from) : "", c.from);
        EXPECT_EQ(p.to ? board::iso_date(*p.to) : "", c.to);
        EXPECT_EQ(p.label, c.label);
    }
    const PeriodOptions bad[] = {
        {"0", "", "", "", ""},       {"x", "", "", "", ""},
        {"3", "", "", "", "2026"},   {"", "2026-12-02", "2026-12-01", "", ""},
        {"", "", "", "2026-13", ""}, {"", "", "", "2026-1", ""},
        {"", "", "", "", "26"},      {"", "", "", "2026-12", "2026"},
    };
    for (const PeriodOptions& options : bad) {
        EXPECT_THROW(period_of(options, today), UsageError)
            << options.days << options.since << options.month;
    }
}

// Names are put in upper case and cut to 13 characters, and a name of one character gets a blank
// in front, so x is kept as " X". The first line for an area wins: the second FIDONEWS adds
// nothing and leaves the description alone.
TEST(StatsAreaList, NamesAsTheHistoryKeepsThemWithDescriptions) {
    const AreaList list = parse_area_list(
        "; comment line\r\n"
        "fidonews   FidoNet news ; weekly\r\n"
        "  SYSOPS\tFor sysops only # really\n"
        "A B\r"
        "\r\n"
        "# nothing\n"
        "FIDONEWS   a second line for the same area\n"
        "VERYLONGAREANAME15  cut to thirteen\n"
        "x");
    ASSERT_EQ(list.areas.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"FIDONEWS", "FidoNet news"},
        {"SYSOPS", "For sysops only"},
        {" A", "B"},
        {"VERYLONGAREAN", "cut to thirteen"},
        {" X", ""}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(list.areas[k].name, expected[k].first);
        EXPECT_EQ(list.areas[k].description, expected[k].second);
    }
    EXPECT_EQ(list.find("SYSOPS")->description, "For sysops only");
    // find compares exactly and does not change case, so callers must pass the name as the list
    // keeps it.
    EXPECT_EQ(list.find("sysops"), nullptr);
}

TEST(StatsFormat, CsvFieldsAndJsonStrings) {
    struct Case {
        const char* in;
        const char* csv;
    };
    // A leading =, +, -, @ or | gets an apostrophe so that a spreadsheet takes the field as text;
    // inside the field, as in A=B, it does no harm. Quotes go around the result afterwards, so
    // =A,B has its apostrophe inside them.
    const Case csv_cases[] = {
        {"FIDONEWS", "FIDONEWS"},
        {"=1+2", "'=1+2"},
        {"+SUM", "'+SUM"},
        {"-3", "'-3"},
        {"@A", "'@A"},
        {"|cmd", "'|cmd"},
        {"A,B", "\"A,B\""},
        {"A\"B", "\"A\"\"B\""},
        {"=A,B", "\"'=A,B\""},
        {" 5 LOCAL BASE", "\" 5 LOCAL BASE\""},
        {"", ""},
        {"A=B", "A=B"},
    };
    for (const Case& c : csv_cases) EXPECT_EQ(csv_field(c.in, true), c.csv) << c.in;
    // With false the apostrophe is left out, so a negative number stays a number.
    EXPECT_EQ(csv_field("-1", false), "-1");
    EXPECT_EQ(json_string("A\"B\\C"), "\"A\\\"B\\\\C\"");
    // Control bytes become four-digit escapes in lower case hex, the line feed included. The
    // length is given explicitly to the string.
    EXPECT_EQ(json_string(std::string("\x01\n", 2)), "\"\\u0001\\u000a\"");
    EXPECT_EQ(shown("\x1b[2J\xDB\x01"), "←[2J█☺");
    EXPECT_EQ(bar(0, 10, 20), "");
    // 1 of 1000 in 20 columns is far below one block, yet a count above zero must stay visible.
    EXPECT_EQ(bar(1, 1000, 20), "█");
    EXPECT_EQ(bar(10, 10, 4), "████");
}

// Columns count from 1: the date, time and program take 23 characters in the first line, so the
// name starts at 24. It ends before words such as calling or entering, a comma or a parenthesis,
// and loses its outer blanks. A line shorter than the column gives an empty name.
TEST(StatsEntries, CallerNamesFromSessionStartLines) {
    struct Case {
        const char* line;
        std::size_t column;
        const char* caller;
    };
    const Case cases[] = {
        {"+ 24 Jul 08:36:00 MAX  Aldo Quern calling (local)", 24, "ALDO QUERN"},
        {"+ 24 Jul 14:14:19 SXF1 Begin Dora Finch, v1.3", 30, "DORA FINCH"},
        {"= 25 Jul 15:05:30 BWMX Fern Oakley entering The Blue Wave Mail door", 24, "FERN OAKLEY"},
        {"+ 24 Jul 08:36:00 MAX    Ned  ", 24, "NED"},
        {"+ 24 Jul 08:36:00 MAX  O'Hara(9600)", 24, "O'HARA"},
        {"+ 24 Jul 08:36:00 MAX", 24, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(talwick::caller_name(c.line, c.column), c.caller) << c.line;
    EXPECT_EQ(talwick::sysop_name_from_switch("aldo_quern"), "ALDO QUERN");
    // Only the first underscore becomes a blank; a later one stays part of the name.
    EXPECT_EQ(talwick::sysop_name_from_switch("Ned_Van_Dijk"), "NED VAN_DIJK");
}

// The number of each session among those of its start in a log, against a map of every start:
// a table of a few slots in memory spills into the TEMP table again and again and must give
// the same numbers as one that never fills (and grows on the way, the later starts many more
// than the first); caller ids too large for the table in memory are kept in the TEMP table
// alone.
TEST(StatsSessionRuns, NumbersSessionsOfOneStartWhereverTheCountsAreKept) {
    scratch::Dir dir;
    Database small_db(dir / "S.DB", DatabaseAccess::kCreate),
        large_db(dir / "L.DB", DatabaseAccess::kCreate);
    SessionRuns small(small_db, 8);
    SessionRuns large(large_db);
    std::uint32_t seed = 5;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    const std::int64_t callers[] = {
        0, 1, 7, (std::int64_t{1} << 31) - 1, std::int64_t{1} << 31, std::int64_t{1} << 40};
    for (int log = 0; log < 3; ++log) {
        std::map<std::tuple<std::int64_t, int, int>, std::int64_t> seen;
        for (int k = 0; k < 6000; ++k) {
            const std::int64_t caller = callers[next() % 6] + next() % (k < 3000 ? 40 : 400);
            const auto day = static_cast<std::uint16_t>(next() % 2 ? 65535 : next() % 3);
            const int time =
                next() % 3 == 0 ? -1 : static_cast<int>(next() % 2 ? 86399 : next() % 5);
            const std::int64_t expected = seen[{caller, day, time}]++;
            ASSERT_EQ(small.next(caller, day, time), expected) << log << " " << k;
            ASSERT_EQ(large.next(caller, day, time), expected) << log << " " << k;
        }
        EXPECT_TRUE(small.spilled());
        EXPECT_FALSE(large.spilled());
        small.restart();
        large.restart();
        EXPECT_FALSE(small.spilled());
    }
}

// The summaries an import keeps: however many distinct days, areas and callers it adds, the
// counts it holds in memory stay under their limit, and the tables get every one of them.
TEST(StatsSummaries, MemoryStaysBoundedAndTheTablesGetEveryCount) {
    scratch::Dir dir;
    History history(dir / "H.DB", OpenMode::kImport);
    Database& db = history.db();
    std::size_t most = 0;
    std::int64_t added = 0;
    {
        Transaction transaction(db, true);
        Summaries summaries(db);
        for (int day = 0; day < 1200; ++day) {
            for (int area = 1; area <= 60; ++area) {
                for (int caller = area % 3; caller < 6; caller += 2) {
                    summaries.add(area, caller, static_cast<std::uint16_t>(40000 + day),
                                  caller == 0 ? -1 : (day * 7 + area) % 86400 * 1);
                    ++added;
                    most = std::max(most, summaries.pending());
                }
            }
        }
        summaries.flush();
        EXPECT_EQ(summaries.pending(), 0u);
        transaction.commit();
    }
    EXPECT_LE(most, Summaries::kLimit);
    // More days of areas than the table of counts would hold: each day went to its row.
    EXPECT_GT(db.single_int("SELECT count(*) FROM area_days"),
              static_cast<std::int64_t>(Summaries::kAreaDays));
    EXPECT_EQ(db.single_int("SELECT sum(entries) FROM area_days"), added);
    EXPECT_EQ(db.single_int("SELECT count(*) FROM area_days"), 1200 * 60);
    EXPECT_EQ(db.single_int("SELECT sum(entries) FROM area_callers"), added);
    EXPECT_EQ(db.single_int("SELECT count(*) FROM area_callers WHERE entries = 1200"),
              db.single_int("SELECT count(*) FROM area_callers"));
    EXPECT_EQ(db.single_int("SELECT sum(entries) FROM day_hours"), added);
    EXPECT_EQ(db.single_int("SELECT sum(entries) FROM day_hours WHERE hour = -1"),
              db.single_int("SELECT sum(entries) FROM area_callers WHERE caller = 0"));
}

// Summaries of a new history, in its import's transaction.
struct NewSummaries {
    // The rows of three numbers `sql` gives, a line each.
    std::string rows(const char* sql) {
        Statement select(db, sql);
        std::string out;
        while (select.step()) {
            out += std::to_string(select.integer(0)) + "|" + std::to_string(select.integer(1)) +
                   "|" + std::to_string(select.integer(2)) + "\n";
        }
        return out;
    }
    scratch::Dir dir;
    History history{dir / "H.DB", OpenMode::kImport};
    Database& db = history.db();
    Transaction transaction{db, true};
    Summaries summaries{db};
};

// A caller's areas go to its one row whichever counts held them (its row of areas, the table of
// the other ids, both at once), added to what its row holds; an area that counts nothing more
// leaves its row, and a caller with no area left its row.
TEST(StatsSummaries, ACallersAreasGoToItsOneRowWhereverTheyWereCounted) {
    NewSummaries made;
    Summaries& summaries = made.summaries;
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> expected;  // (area, caller)
    auto add = [&](std::int64_t area, std::int64_t caller, std::uint16_t day) {
        summaries.add(area, caller, day, 3600);
        ++expected[{area, caller}];
    };
    // Caller 7's areas in its row (5, 255) and in the table (256, 9000); caller 5000's all in
    // the table; caller 0 (no session) too.
    for (std::int64_t caller : {7, 5000, 0}) {
        for (std::int64_t area : {9000, 5, 256, 255}) add(area, caller, 40000);
    }
    add(5, 7, 40001);
    summaries.flush();
    // Added to the rows they have, and new areas among theirs.
    add(6, 7, 40002);
    add(300, 7, 40002);
    add(5, 5000, 40002);
    add(1, 1023, 40002);
    summaries.flush();
    // Taken out again: one area of caller 7, and all of caller 1023.
    summaries.remove(255, 7, 40000, 3600);
    expected.erase({255, 7});
    summaries.remove(1, 1023, 40002, 3600);
    expected.erase({1, 1023});
    summaries.flush();

    std::string want;
    for (const auto& [key, entries] : expected)
        want += std::to_string(key.first) + "|" + std::to_string(key.second) + "|" +
                std::to_string(entries) + "\n";
    EXPECT_EQ(made.rows("SELECT area, caller, entries FROM area_callers ORDER BY area, caller"),
              want);
    Statement callers(made.db,
                      "SELECT group_concat(caller, ',') FROM (SELECT caller FROM"
                      " caller_area_counts ORDER BY caller)");
    ASSERT_TRUE(callers.step());
    EXPECT_EQ(callers.text(0), "0,7,5000");
}

// An entry taken out again meets its count wherever it waits: in the day counted now, in a
// caller's row of areas, in a table of counts, or in the tables already.
TEST(StatsSummaries, AnEntryTakenOutAgainMeetsItsCountWhereverItWaits) {
    struct Case {
        std::int64_t area, caller;
        bool flushed_between;  // the counts went to the tables before the removal
    };
    for (const Case& c : {Case{5, 7, false}, Case{5, 7, true}, Case{300, 7, false},
                          Case{5, 5000, false}, Case{300, 5000, true}, Case{5000, 7, false},
                          Case{5000, 7, true}, Case{20000000, 7, true}}) {
        SCOPED_TRACE(std::to_string(c.area) + "/" + std::to_string(c.caller) +
                     (c.flushed_between ? " flushed" : ""));
        NewSummaries made;
        Summaries& summaries = made.summaries;
        auto rows_of = [&made](const char* sql) { return made.rows(sql); };
        summaries.add(c.area, c.caller, 40000, 3600);
        summaries.add(c.area, c.caller, 40000, 3700);
        summaries.add(c.area, c.caller, 40001, 7200);
        if (c.flushed_between) summaries.flush();
        summaries.remove(c.area, c.caller, 40001, 7200);
        summaries.remove(c.area, c.caller, 40000, 3700);
        summaries.flush();
        EXPECT_EQ(rows_of("SELECT area, day, entries FROM area_days"),
                  std::to_string(c.area) + "|40000|1\n");
        EXPECT_EQ(rows_of("SELECT area, caller, entries FROM area_callers"),
                  std::to_string(c.area) + "|" + std::to_string(c.caller) + "|1\n");
        EXPECT_EQ(rows_of("SELECT day, hour, entries FROM day_hours"), "40000|1|1\n");
        EXPECT_EQ(made.db.single_int("SELECT count(*) FROM day_area_counts"), 1);
        EXPECT_EQ(rows_of("SELECT area, first_day, last_day FROM area_spans"),
                  std::to_string(c.area) + "|40000|40000\n");
    }
}

// The same when taking it out fills a table of counts, which then goes to the tables at once.
TEST(StatsSummaries, AnEntryTakenOutAgainMeetsTheDayCountedNowWhenATableFills) {
    NewSummaries made;
    Summaries& summaries = made.summaries;
    Database& db = made.db;
    // Areas past the day's own counts fill the table of areas' days up to one short of full.
    const std::int64_t fill = static_cast<std::int64_t>(Summaries::kAreaDays / 4 * 3) - 1;
    for (std::int64_t k = 0; k < fill; ++k) summaries.add(5000 + k, 1, 40000, 0);
    summaries.add(5, 1, 40000, 0);
    summaries.add(5, 1, 40000, 0);
    summaries.remove(5, 1, 40000, 0);
    summaries.flush();
    EXPECT_EQ(db.single_int("SELECT entries FROM area_days WHERE area = 5"), 1);
    EXPECT_EQ(db.single_int("SELECT count(*) FROM area_days"), fill + 1);
}

// A history of one small log, for the queries; its two callers differ only in their first names.
class StatsQueries : public testing::Test {
  protected:
    void SetUp() override {
        scratch::write_file(dir.path() + "/board.log",
                            "+ 29 Nov 10:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
                            ": 29 Nov 10:01:00 MAX  Msg.area FIDONEWS\r\n"
                            ": 29 Nov 23:59:59 MAX  Msg.area SYSOPS\r\n"
                            "+ 30 Nov 00:10:00 MAX  Ada Marchetti calling (9600 baud)\r\n"
                            ": 30 Nov 00:11:00 MAX  Msg.area FIDONEWS\r\n"
                            ": 30 Nov 00:12:00 MAX  Msg.area fidonews\r\n"
                            "+ 01 Dec 13:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
                            ": 01 Dec 13:01:00 MAX  Msg.area FIDONEWS\r\n"
                            ": 01 Dec 1x:02:00 MAX  Msg.area SYSOPS\r\n");
        history = std::make_unique<History>(dir.path() + "/H.DB", OpenMode::kImport);
        ImportRequest request{{dir.path() + "/board.log"},
                              "ALDO QUERN",
                              board::CivilDate{2026, 12, 15},
                              "now",
                              {},
                              {}};
        auto logs = open_logs(request.logs);
        const ImportCounts counts = import_logs(*history, request, logs);
        ASSERT_EQ(counts.added, 5);
        ASSERT_EQ(counts.known, 0);
        ASSERT_EQ(counts.lines, 9);
    }
    Period all() { return period_of({}, *board::parse_iso_date("2026-12-15")); }
    scratch::Dir dir;
    std::unique_ptr<History> history;
};

TEST_F(StatsQueries, TopAreasTotalsAndUnread) {
    const auto rows = top_areas(history->db(), all(), TopSort::kEntries, 0, nullptr);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].area, "FIDONEWS");
    EXPECT_EQ(rows[0].entries, 3);
    EXPECT_EQ(rows[0].callers, 2);
    EXPECT_DOUBLE_EQ(rows[0].share, 0.6);
    EXPECT_EQ(board::iso_date(rows[0].first), "2026-11-29");
    EXPECT_EQ(board::iso_date(rows[0].last), "2026-12-01");
    EXPECT_EQ(rows[1].area, "SYSOPS");
    EXPECT_EQ(top_areas(history->db(), all(), TopSort::kName, 1, nullptr)[0].area, "FIDONEWS");
    const Totals t = totals(history->db(), all());
    EXPECT_EQ(t.entries, 5);
    EXPECT_EQ(t.callers, 2);
    EXPECT_EQ(t.areas, 2);
    EXPECT_EQ(board::iso_date(t.first), "2026-11-29");
    EXPECT_EQ(board::iso_date(t.last), "2026-12-01");

    PeriodOptions december;
    december.month = "2026-12";
    const AreaList list = parse_area_list("SYSOPS x\nNEW never read\n");
    const auto unread = unread_areas(history->db(), period_of(december, 0), &list);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].area, "NEW");
    EXPECT_EQ(unread[0].last, std::nullopt);
    PeriodOptions after;
    after.since = "2026-12-02";
    const auto later = unread_areas(history->db(), period_of(after, 0), nullptr);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(board::iso_date(*later[0].last), "2026-12-01");
    EXPECT_EQ(board::iso_date(*later[1].last), "2026-12-01");
    // An area entered before a period and after it: its last day before the period.
    PeriodOptions between;
    between.since = between.until = "2026-11-30";
    const auto gap = unread_areas(history->db(), period_of(between, 0), nullptr);
    ASSERT_EQ(gap.size(), 1u);
    EXPECT_EQ(gap[0].area, "SYSOPS");
    EXPECT_EQ(board::iso_date(*gap[0].last), "2026-11-29");
}

// The entries before a log's first session start have no caller: all of the history's
// totals and top count them among the entries, never as a caller.
TEST(StatsQueriesWhole, EntriesBeforeAnySessionCountNoCaller) {
    scratch::Dir dir;
    scratch::write_file(dir.path() + "/board.log",
                        ": 29 Nov 09:00:00 MAX  Msg.area FIDONEWS\r\n"
                        "+ 29 Nov 10:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
                        ": 29 Nov 10:01:00 MAX  Msg.area FIDONEWS\r\n"
                        "+ 30 Nov 00:10:00 MAX  Ada Marchetti calling (9600 baud)\r\n"
                        ": 30 Nov 00:11:00 MAX  Msg.area SYSOPS\r\n");
    History history(dir.path() + "/H.DB", OpenMode::kImport);
    ImportRequest request{
        {dir.path() + "/board.log"}, "ALDO QUERN", board::CivilDate{2026, 12, 15}, "now", {}, {}};
    auto logs = open_logs(request.logs);
    ASSERT_EQ(import_logs(history, request, logs).added, 3);
    const Period all = period_of({}, *board::parse_iso_date("2026-12-15"));
    const Totals t = totals(history.db(), all);
    EXPECT_EQ(t.entries, 3);
    EXPECT_EQ(t.callers, 2);
    EXPECT_EQ(t.areas, 2);
    const auto rows = top_areas(history.db(), all, TopSort::kName, 0, nullptr);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].area, "FIDONEWS");
    EXPECT_EQ(rows[0].entries, 2);
    EXPECT_EQ(rows[0].callers, 1);
    EXPECT_EQ(rows[1].callers, 1);
}

TEST_F(StatsQueries, TrendBucketsAndHistograms) {
    struct Case {
        TrendBy by;
        std::vector<std::string> firsts;
        std::vector<std::int64_t> entries;
    };
    const Case cases[] = {
        {TrendBy::kDay, {"2026-11-29", "2026-11-30", "2026-12-01"}, {2, 1, 2}},
        {TrendBy::kWeek, {"2026-11-23", "2026-11-30"}, {2, 3}},
        {TrendBy::kMonth, {"2026-11-01", "2026-12-01"}, {3, 2}},
    };
    for (const Case& c : cases) {
        const auto buckets = trend(history->db(), all(), c.by, std::nullopt);
        ASSERT_EQ(buckets.size(), c.firsts.size());
        for (std::size_t k = 0; k < buckets.size(); ++k) {
            EXPECT_EQ(board::iso_date(buckets[k].first), c.firsts[k]);
            EXPECT_EQ(buckets[k].entries, c.entries[k]);
        }
    }
    EXPECT_EQ(board::iso_date(trend(history->db(), all(), TrendBy::kMonth, std::nullopt)[0].last),
              "2026-11-30");
    EXPECT_EQ(trend(history->db(), all(), TrendBy::kDay, std::string("SYSOPS")).size(), 3u);
    EXPECT_TRUE(trend(history->db(), all(), TrendBy::kDay, std::string("NONE")).empty());
    const auto hours = hour_histogram(history->db(), all());
    EXPECT_EQ(hours[0], 1);
    EXPECT_EQ(hours[10], 1);
    EXPECT_EQ(hours[13], 1);
    EXPECT_EQ(hours[23], 1);  // and the line with no readable time is in no hour
    const auto weekdays = weekday_histogram(history->db(), all());
    EXPECT_EQ(weekdays, (std::array<std::int64_t, 7>{1, 2, 0, 0, 0, 0, 2}));
}

// A clock that moves on by `step` milliseconds each time it is read.
class SteppingClock final : public board::Clock {
  public:
    explicit SteppingClock(std::int64_t step) : step_(step) {}
    board::LocalTime now() const override { return {2026, 12, 15, 2, 12, 0, 0}; }
    // Reading the clock is what moves it, so an added or dropped reading in the code under test
    // changes the draws counted below.
    std::int64_t monotonic_ms() const override { return ms_ += step_; }

  private:
    std::int64_t step_;
    mutable std::int64_t ms_ = 0;
};

TEST(StatsRun, ProgressBarIsRedrawnAtMostEvery50Milliseconds) {
    // Four windows of the log as it is read: four chances to redraw.
    scratch::Dir dir;
    std::string log;
    const std::size_t window = talwick::ScanOptions{}.chunk_size;
    while (log.size() < 4 * window) log += ": 01 Dec 10:00:00 MAX  Msg.area FIDONEWS\r\n";
    // The loop goes past the mark by less than a line, and this cuts the log back to exactly four
    // windows. The line count in the expected summary therefore hangs on the default chunk size.
    log.resize(4 * window, ' ');
    scratch::write_file(dir.path() + "/board.log", log);
    struct Case {
        std::int64_t step_ms;
        bool terminal;
        std::size_t draws;
    };
    // A clock that stands still, or moves 10 ms a reading, never gets 50 ms past the first draw.
    // At 60 ms each of the four chances draws, and without a terminal none does.
    for (const Case c :
         {Case{0, true, 1}, Case{10, true, 1}, Case{60, true, 4}, Case{60, false, 0}}) {
        SCOPED_TRACE(c.step_ms);
        SteppingClock clock(c.step_ms);
        std::string out;
        Io io{[&out](std::string_view bytes) { out.append(bytes); }, c.terminal, clock, ""};
        // Each case gets its own database, since in a shared one the entry would already be known
        // and the summary would differ.
        const std::string db =
            dir.path() + "/H" + std::to_string(c.step_ms) + std::to_string(c.terminal) + ".DB";
        ASSERT_EQ(run({"--db", db, "import", dir.path() + "/board.log"}, io), kExitOk);
        std::size_t draws = 0;
        // A bar starts with CR and a bracket. The sequence that clears it has an ESC between the
        // two, so it is not counted.
        for (std::size_t at = out.find("\r["); at != std::string::npos;
             at = out.find("\r[", at + 1))
            ++draws;
        EXPECT_EQ(draws, c.draws);
        const std::string summary = "1 entry added, 0 already known, from 12484 lines\n";
        EXPECT_EQ(out.substr(out.size() - summary.size()), summary);
        if (c.terminal) {
            // On a terminal the bar is wiped right before the summary: CR, then the erase to the
            // end of the line.
            EXPECT_EQ(out.substr(out.size() - summary.size() - 4, 4), "\r\x1b[K");
        }
    }
}

}  // namespace
}  // namespace stats
