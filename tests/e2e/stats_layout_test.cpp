// talwick-stats' history layout: a history of schema 2 read by the views as it is, and brought
// to the current schema by an import with every entry kept and every view the same, and the
// summaries the views read always equal to the entries they summarise, however the logs are
// imported.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/sql_rows.h"

namespace {

const std::string kStats = TALWICK_STATS_BINARY;

e2e::Result stats(const std::vector<std::string>& args, const std::string& dir) {
    return e2e::run(kStats, args, dir);
}

using e2e::rows_of;

// Two months of a board: sessions of a few callers (the sysop's among them), entries before the
// first session start, lines whose time is not hh:mm:ss, and stretches written twice.
std::string board_log(unsigned seed) {
    std::mt19937 rng(seed);
    auto roll = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char* const areas[] = {"FIDONEWS", "SYSOPS",  "C_ECHO", "Pascal", "GENEALOGY",
                                 "TREKKERS", "cooking", "MODEMS", "OS2",    "WEATHER.ECHO.LONG"};
    const char* const callers[] = {"Ivo Marchetti", "Cora Denn", "Dora Finch", "Aldo Quern",
                                   "Ned Quellbrook"};
    std::vector<std::string> lines = {": 01 Nov 00:01:00 MAX  Msg.area EARLY",
                                      ": 01 Nov 00:02:00 MAX  Msg.area FIDONEWS"};
    for (int month = 0; month < 2; ++month) {
        for (int day = 1; day <= 30; day += roll(1, 2)) {
            for (int hour = 8; hour < 23; hour += roll(2, 5)) {
                char head[32];
                std::snprintf(head, sizeof head, "%02d %s %02d:", day, month == 0 ? "Nov" : "Dec",
                              hour);
                const std::size_t start = lines.size();
                lines.push_back(std::string("+ ") + head + "00:00 MAX  " + callers[roll(0, 4)] +
                                " calling (9600 baud)");
                for (int k = 1, n = roll(1, 6); k <= n; ++k) {
                    const std::string time = roll(0, 20) == 0 ? "1x:0" + std::to_string(k)
                                                              : std::to_string(10 + k) + ":00";
                    lines.push_back(std::string(": ") + head + time + " MAX  Msg.area " +
                                    areas[roll(0, 9)]);
                }
                if (roll(0, 9) == 0) {
                    for (std::size_t k = start, end = lines.size(); k < end; ++k)
                        lines.push_back(lines[k]);
                }
            }
        }
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// What every view shows of the history at `db`: all of it, a period, one area's trend.
std::string every_view(const std::string& db, const std::string& dir) {
    std::string out;
    const std::vector<std::vector<std::string>> views = {
        {"top", "--format", "csv"},
        {"top", "--format", "csv", "--since", "2026-11-20", "--until", "2026-12-05"},
        {"top", "--format", "json", "--sort", "callers"},
        {"unread", "--format", "csv", "--since", "2026-12-20"},
        {"trend", "--format", "csv", "--by", "day"},
        {"trend", "--format", "csv", "--by", "week", "--area", "fidonews"},
        {"trend", "--format", "csv", "--month", "2026-12"},
        {"hours", "--format", "csv"},
        {"hours", "--format", "csv", "--days", "10"},
        {"weekdays", "--format", "csv"},
        {"weekdays", "--format", "json", "--month", "2026-11"},
        {"bulletin", "--limit", "5"},
        {"html"},
        {"callers", "--format", "csv"},
        {"callers", "--format", "csv", "--days", "10"},
    };
    for (std::vector<std::string> view : views) {
        view.insert(view.begin(), {"--db", db});
        view.insert(view.end(), {"--today", "2026-12-31"});
        const e2e::Result r = stats(view, dir);
        EXPECT_EQ(r.exit_code, 0) << view[2] << ": " << r.errors;
        out += e2e::without_made_minute(r.screen);
    }
    return out;
}

// Each summary against the entries it summarises, as rows that differ when they disagree.
std::vector<std::string> summaries_against_entries(const std::string& db) {
    return rows_of(
        db,
        "SELECT 'area_days', count(*) FROM (SELECT area, day, count(*) AS n FROM entries"
        " GROUP BY area, day EXCEPT SELECT area, day, entries FROM area_days)"
        " UNION ALL SELECT 'area_days rows', (SELECT count(*) FROM area_days) -"
        " (SELECT count(*) FROM (SELECT DISTINCT area, day FROM entries))"
        " UNION ALL SELECT 'day_area_counts rows', (SELECT count(*) FROM day_area_counts) -"
        " (SELECT count(DISTINCT day) FROM entries)"
        " UNION ALL SELECT 'caller_area_counts rows', (SELECT count(*) FROM caller_area_counts)"
        " - (SELECT count(DISTINCT caller) FROM entries)"
        " UNION ALL SELECT 'area_callers', count(*) FROM (SELECT area, caller, count(*) FROM"
        " entries GROUP BY area, caller EXCEPT SELECT area, caller, entries FROM area_callers)"
        " UNION ALL SELECT 'area_callers rows', (SELECT count(*) FROM area_callers) -"
        " (SELECT count(*) FROM (SELECT DISTINCT area, caller FROM entries))"
        " UNION ALL SELECT 'day_hours', count(*) FROM (SELECT day, CASE WHEN time >= 0 THEN"
        " time / 3600 ELSE -1 END, count(*) FROM entries GROUP BY 1, 2 EXCEPT SELECT day, hour,"
        " entries FROM day_hours)"
        " UNION ALL SELECT 'day_hours rows', (SELECT count(*) FROM day_hours) -"
        " (SELECT count(*) FROM (SELECT DISTINCT day, CASE WHEN time >= 0 THEN time / 3600"
        " ELSE -1 END FROM entries))"
        " UNION ALL SELECT 'area_spans', count(*) FROM (SELECT area, min(day), max(day) FROM"
        " entries GROUP BY area EXCEPT SELECT area, first_day, last_day FROM area_spans)"
        " UNION ALL SELECT 'area_spans rows', (SELECT count(*) FROM area_spans) -"
        " (SELECT count(DISTINCT area) FROM entries)");
}

const std::vector<std::string> kAgree = {"area_days|0",
                                         "area_days rows|0",
                                         "day_area_counts rows|0",
                                         "caller_area_counts rows|0",
                                         "area_callers|0",
                                         "area_callers rows|0",
                                         "day_hours|0",
                                         "day_hours rows|0",
                                         "area_spans|0",
                                         "area_spans rows|0"};

// The tables of schemas 2 and 3, as the releases before this one made them.
#define OLDER_TABLES                                                                           \
    "CREATE TABLE areas(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"                   \
    "CREATE TABLE callers(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"                 \
    "CREATE TABLE entries(day INTEGER NOT NULL, time INTEGER NOT NULL, area INTEGER NOT NULL," \
    " caller INTEGER NOT NULL, session_day INTEGER NOT NULL, session_time INTEGER NOT NULL,"   \
    " repeat INTEGER NOT NULL DEFAULT 0,"                                                      \
    " PRIMARY KEY(day, time, area, caller, session_day, session_time, repeat)) WITHOUT ROWID;" \
    "CREATE TABLE imports(id INTEGER PRIMARY KEY, imported TEXT NOT NULL, log TEXT NOT NULL,"  \
    " lines INTEGER NOT NULL, added INTEGER NOT NULL, known INTEGER NOT NULL);"

// Schema 2: an index of the entries by area.
const char* const kSchemaTwo =
    "PRAGMA application_id=1415007059; PRAGMA user_version=2;" OLDER_TABLES
    "CREATE INDEX entries_by_area ON entries(area, day);";

// Schema 3: no index by area, the summaries kept by area and caller, filled from the entries
// once they are in.
const char* const kSchemaThree =
    "PRAGMA application_id=1415007059; PRAGMA user_version=3;" OLDER_TABLES
    "CREATE TABLE area_days(area INTEGER NOT NULL, day INTEGER NOT NULL,"
    " entries INTEGER NOT NULL, PRIMARY KEY(area, day)) WITHOUT ROWID;"
    "CREATE TABLE area_callers(area INTEGER NOT NULL, caller INTEGER NOT NULL,"
    " entries INTEGER NOT NULL, PRIMARY KEY(area, caller)) WITHOUT ROWID;"
    "CREATE TABLE day_hours(day INTEGER NOT NULL, hour INTEGER NOT NULL,"
    " entries INTEGER NOT NULL, PRIMARY KEY(day, hour)) WITHOUT ROWID;";
const char* const kSchemaThreeSummaries =
    "INSERT INTO area_days SELECT area, day, count(*) FROM entries GROUP BY area, day;"
    "INSERT INTO area_callers SELECT area, caller, count(*) FROM entries GROUP BY area, caller;"
    "INSERT INTO day_hours SELECT day, CASE WHEN time >= 0 THEN time / 3600 ELSE -1 END,"
    " count(*) FROM entries GROUP BY 1, 2;";

// Schemas 4 and 5, made from a history of this one: its tables and views but the callers' areas
// packed (schema 5), or those and the areas' days packed (schema 4); what they hold a table of
// a row each instead.
std::string packed_schema_of(const std::string& db, int version) {
    const bool four = version == 4;
    const std::string packed =
        four ? "'day_area_counts', 'area_days', 'caller_area_counts', 'area_callers'"
             : "'caller_area_counts', 'area_callers'";
    std::string sql =
        "PRAGMA application_id=1415007059; PRAGMA user_version=" + std::to_string(version) + ";";
    for (const std::string& made :
         rows_of(db,
                 "SELECT sql || ';' FROM sqlite_master WHERE type IN ('table', 'view')"
                 " AND name NOT IN (" +
                     packed + ") ORDER BY rowid"))
        sql += made;
    sql +=
        "CREATE TABLE area_callers(area INTEGER NOT NULL, caller INTEGER NOT NULL,"
        " entries INTEGER NOT NULL, PRIMARY KEY(area, caller)) WITHOUT ROWID;";
    if (four) {
        sql +=
            "CREATE TABLE area_days(area INTEGER NOT NULL, day INTEGER NOT NULL,"
            " entries INTEGER NOT NULL, PRIMARY KEY(day, area)) WITHOUT ROWID;";
    }
    sql += "ATTACH '" + db + "' AS new;";
    for (const std::string& table :
         rows_of(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN (" +
                         packed + ")"))
        sql += "INSERT INTO " + table + " SELECT * FROM new." + table + ";";
    sql += "INSERT INTO area_callers SELECT area, caller, entries FROM new.area_callers;";
    if (four) sql += "INSERT INTO area_days SELECT area, day, entries FROM new.area_days;";
    return sql;
}

// A history of an older schema holding the same entries as a new one: read by the views as it
// is and left so, brought to the current schema by an import with every entry kept.
class OlderSchema : public testing::TestWithParam<int> {};

TEST_P(OlderSchema, IsMigratedWithEveryEntryAndTheSameViews) {
    const bool three = GetParam() == 3;
    e2e::TempDir dir;
    const std::string log = board_log(5);
    e2e::write_file(dir / "max-20261231.log", log);
    const e2e::Result first = stats({"--db", "NEW.DB", "import", "max-20261231.log"}, dir.path());
    ASSERT_EQ(first.exit_code, 0) << first.errors;
    const std::string entries = rows_of(dir / "NEW.DB", "SELECT count(*) FROM entries").at(0);
    ASSERT_GT(std::stol(entries), 300);
    // Older histories holding the same rows: one only viewed, one imported into.
    for (const char* name : {"VIEW.DB", "IMPORT.DB"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / name).c_str(), &db), SQLITE_OK);
        const std::string copy = GetParam() >= 4
                                     ? packed_schema_of(dir / "NEW.DB", GetParam())
                                     : std::string(three ? kSchemaThree : kSchemaTwo) + "ATTACH '" +
                                           (dir / "NEW.DB") +
                                           "' AS new;"
                                           "INSERT INTO areas SELECT * FROM new.areas;"
                                           "INSERT INTO callers SELECT * FROM new.callers;"
                                           "INSERT INTO entries SELECT * FROM new.entries;"
                                           "INSERT INTO imports SELECT * FROM new.imports;" +
                                           (three ? kSchemaThreeSummaries : "");
        EXPECT_EQ(sqlite3_exec(db, copy.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    const std::string expected = every_view("NEW.DB", dir.path());
    // A view reads the older history as it is, and leaves it so.
    const std::string view_bytes = e2e::read_file(dir / "VIEW.DB");
    EXPECT_EQ(every_view("VIEW.DB", dir.path()), expected);
    EXPECT_EQ(e2e::read_file(dir / "VIEW.DB"), view_bytes);
    EXPECT_EQ(stats({"--db", "IMPORT.DB", "import", "max-20261231.log"}, dir.path()).screen,
              "0 entries added, " + entries + " already known, from " +
                  std::to_string(std::count(log.begin(), log.end(), '\n')) + " lines\n");
    EXPECT_EQ(every_view("IMPORT.DB", dir.path()), expected);
    for (const char* name : {"IMPORT.DB"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            rows_of(dir / name,
                    "ATTACH '" + (dir / "NEW.DB") +
                        "' AS new;"
                        "SELECT (SELECT user_version FROM pragma_user_version),"
                        " (SELECT count(*) FROM entries),"
                        " (SELECT count(*) FROM (SELECT * FROM entries EXCEPT SELECT * FROM"
                        " new.entries)) + (SELECT count(*) FROM (SELECT * FROM new.entries"
                        " EXCEPT SELECT * FROM entries)),"
                        " (SELECT count(*) FROM pragma_index_list('entries') WHERE origin = 'c')"),
            std::vector<std::string>{"6|" + entries + "|0|0"});
        EXPECT_EQ(summaries_against_entries(dir / name), kAgree);
    }
}
INSTANTIATE_TEST_SUITE_P(StatsLayout, OlderSchema, testing::Values(2, 3, 4, 5),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Schema" + std::to_string(info.param);
                         });

// The sqlite3 shell reads the entries through the view, one row per entry, as the program
// reads them: every caller's entries as `callers` counts them, and the entries of the
// sessions and the loose ones together.
TEST(StatsLayout, TheShellReadsEveryEntryThroughTheView) {
    e2e::TempDir dir;
    e2e::write_file(dir / "max-20261231.log", board_log(11));
    ASSERT_EQ(stats({"--db", "H.DB", "import", "-q", "max-20261231.log"}, dir.path()).exit_code, 0);
    const e2e::Result shell =
        e2e::run("sqlite3",
                 {"H.DB",
                  "SELECT name, count(*) FROM entries JOIN callers ON callers.id = caller"
                  " GROUP BY name ORDER BY count(*) DESC, name;"
                  "SELECT (SELECT count(*) FROM packed_entries) > 0,"
                  " (SELECT count(*) FROM loose_entries) > 0,"
                  " (SELECT count(*) FROM packed_entries) + (SELECT count(*) FROM loose_entries)"
                  " = (SELECT count(*) FROM entries);"},
                 dir.path());
    ASSERT_EQ(shell.exit_code, 0) << shell.errors;
    std::string expected;
    const std::string csv =
        stats({"--db", "H.DB", "callers", "--format", "csv"}, dir.path()).screen;
    // "caller,entries,..." then one line per caller: name and entries, as the shell gives them.
    for (std::size_t at = csv.find('\n') + 1; at < csv.size();) {
        const std::size_t end = csv.find('\n', at);
        const std::string line = csv.substr(at, end - at);
        const std::size_t name_end = line.find(',');
        const std::size_t entries_end = line.find(',', name_end + 1);
        expected += line.substr(0, name_end) + "|" +
                    line.substr(name_end + 1, entries_end - name_end - 1) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(shell.screen, expected + "1|1|1\n");
    // The man page's query of the summaries gives what the entries give, and so does each
    // view of the packed summaries.
    auto shell_rows = [&](const std::string& sql) {
        const e2e::Result r = e2e::run("sqlite3", {"H.DB", sql}, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        return r.screen;
    };
    const std::string by_name = shell_rows(
        "SELECT name, sum(entries) FROM area_days JOIN areas ON areas.id = area GROUP BY name");
    EXPECT_NE(by_name, "");
    EXPECT_EQ(by_name, shell_rows("SELECT name, count(*) FROM entries JOIN areas ON areas.id = area"
                                  " GROUP BY name"));
    EXPECT_EQ(shell_rows("SELECT area, caller, entries FROM area_callers ORDER BY 1, 2"),
              shell_rows("SELECT area, caller, count(*) FROM entries GROUP BY 1, 2 ORDER BY 1, 2"));
}

// Imports of every kind into one history: the same log again, overlapping pieces, a log twice
// in one import, a log that starts inside a recorded session. The summaries stay those of the
// entries, and the views are those of one import of the whole.
TEST(StatsLayout, SummariesAreThoseOfTheEntriesAfterImportsOfEveryKind) {
    e2e::TempDir dir;
    const std::string whole = board_log(9);
    const std::size_t third = whole.find("\r\n+ 1", whole.size() / 3) + 2;
    const std::size_t two_thirds = whole.find("\r\n+ 1", whole.size() * 2 / 3) + 2;
    e2e::write_file(dir / "whole-20261231.log", whole);
    e2e::write_file(dir / "a-20261231.log", whole.substr(0, two_thirds));
    e2e::write_file(dir / "b-20261231.log", whole.substr(third));
    const std::size_t inside =
        whole.find("\r\n", whole.find("Ivo Marchetti calling (", whole.size() / 2)) + 2;
    e2e::write_file(dir / "c-20261231.log", whole.substr(inside));
    ASSERT_EQ(stats({"--db", "W.DB", "import", "whole-20261231.log"}, dir.path()).exit_code, 0);
    for (const std::vector<std::string>& logs : {std::vector<std::string>{"b-20261231.log"},
                                                 {"a-20261231.log", "a-20261231.log"},
                                                 {"whole-20261231.log"},
                                                 {"b-20261231.log", "whole-20261231.log"}}) {
        std::vector<std::string> args = {"--db", "P.DB", "import", "-q"};
        args.insert(args.end(), logs.begin(), logs.end());
        ASSERT_EQ(stats(args, dir.path()).exit_code, 0);
        EXPECT_EQ(summaries_against_entries(dir / "P.DB"), kAgree);
    }
    EXPECT_EQ(every_view("P.DB", dir.path()), every_view("W.DB", dir.path()));
    EXPECT_EQ(summaries_against_entries(dir / "W.DB"), kAgree);
    // Two logs in one command into a new history, the second going on past the first: the
    // summaries written at the first one's end grow with the second.
    ASSERT_EQ(
        stats({"--db", "S.DB", "import", "-q", "a-20261231.log", "b-20261231.log"}, dir.path())
            .exit_code,
        0);
    EXPECT_EQ(summaries_against_entries(dir / "S.DB"), kAgree);
    // A piece that starts inside a session, imported last: the summaries still those of the
    // entries, whatever of its leading entries the import takes out again.
    ASSERT_EQ(stats({"--db", "P.DB", "import", "-q", "c-20261231.log"}, dir.path()).exit_code, 0);
    EXPECT_EQ(summaries_against_entries(dir / "P.DB"), kAgree);
}

// A log imported first that starts inside a session holds leading entries the session's own log
// later shows to be the session's: taken out again, the last day of an area entered only by
// one of them goes back with it, as in a history of the session's log alone.
TEST(StatsLayout, ALeadingEntryTakenOutAgainTakesItsDayOutOfTheSummaries) {
    e2e::TempDir dir;
    const std::string session =
        "+ 01 Dec 23:50:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
        ": 01 Dec 23:55:00 MAX  Msg.area LONELY\r\n"
        ": 01 Dec 23:58:00 MAX  Msg.area FIDONEWS\r\n";
    const std::string rest =
        ": 02 Dec 00:05:00 MAX  Msg.area LONELY\r\n"
        "+ 02 Dec 09:00:00 MAX  Cora Denn calling (2400 baud)\r\n"
        ": 02 Dec 09:01:00 MAX  Msg.area FIDONEWS\r\n";
    e2e::write_file(dir / "a-20261231.log", session + rest);
    e2e::write_file(dir / "b-20261231.log", session.substr(session.find(": 01 Dec 23:58")) + rest);
    for (const char* log : {"b-20261231.log", "a-20261231.log"}) {
        ASSERT_EQ(stats({"--db", "P.DB", "import", "-q", log}, dir.path()).exit_code, 0);
    }
    ASSERT_EQ(stats({"--db", "A.DB", "import", "-q", "a-20261231.log"}, dir.path()).exit_code, 0);
    EXPECT_EQ(summaries_against_entries(dir / "P.DB"), kAgree);
    EXPECT_EQ(rows_of(dir / "P.DB",
                      "SELECT name, date(first_day + 2415020.5), date(last_day + 2415020.5)"
                      " FROM area_spans JOIN areas ON areas.id = area ORDER BY name"),
              (std::vector<std::string>{"FIDONEWS|2026-12-01|2026-12-02",
                                        "LONELY|2026-12-01|2026-12-01"}));
    EXPECT_EQ(every_view("P.DB", dir.path()), every_view("A.DB", dir.path()));
}

}  // namespace
