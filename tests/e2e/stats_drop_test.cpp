// talwick-stats drop, callers and top's change against the period before, run as built over a
// small history: entries inside and outside the period, an area list in each form, the areafix
// body, and the callers that only the callers view names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// The path of the built program comes from a macro that the build has to define; without it this
// file does not compile. The tests run that binary and judge it by exit code, standard output and
// errors alone.
const std::string kStats = TALWICK_STATS_BINARY;

// November: FIDONEWS twice, SYSOPS once, OLDECHO once, EXTRA (carried by no list) once.
// December: FIDONEWS three times by two callers, EXTRA once, SYSOPS once.
const char* kLog =
    "+ 10 Nov 10:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
    ": 10 Nov 10:01:00 MAX  Msg.area FIDONEWS\r\n"
    ": 10 Nov 10:02:00 MAX  Msg.area OLDECHO\r\n"
    ": 10 Nov 10:03:00 MAX  Msg.area EXTRA\r\n"
    "+ 20 Nov 22:00:00 MAX  Dora Finch calling (2400 baud)\r\n"
    ": 20 Nov 22:01:00 MAX  Msg.area FIDONEWS\r\n"
    ": 20 Nov 22:02:00 MAX  Msg.area SYSOPS\r\n"
    "+ 02 Dec 09:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
    ": 02 Dec 09:01:00 MAX  Msg.area FIDONEWS\r\n"
    ": 02 Dec 09:02:00 MAX  Msg.area EXTRA\r\n"
    "+ 05 Dec 18:30:00 MAX  Dora Finch calling (2400 baud)\r\n"
    ": 05 Dec 18:31:00 MAX  Msg.area FIDONEWS\r\n"
    "+ 06 Dec 07:15:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
    ": 06 Dec 07:16:00 MAX  Msg.area FIDONEWS\r\n"
    ": 06 Dec 07:17:00 MAX  Msg.area SYSOPS\r\n";

// The same areas as the board's three kinds of list: FIDONEWS, SYSOPS, OLDECHO, a pass-through
// echo of a long tag nobody reads, and XXXONEWS, which shares FIDONEWS' slot in talwick's table.
const char* kFidoNetList =
    "Quern's Cellar, 2:250/7\r\n"
    "; from the hub\r\n"
    "C:\\MSG\\FIDONEWS FIDONEWS 2:250/1\r\n"
    "C:\\MSG\\SYSOPS   SYSOPS   2:250/1\r\n"
    "C:\\MSG\\OLDECHO\tOLDECHO\t2:250/1\r\n"
    "#C:\\MSG\\PASS    GENEALOGY.EUROPE 2:250/1 2:250/9\r\n"
    "C:\\MSG\\XXXONEWS XXXONEWS 2:250/1\r\n";
// The keyword stands in three spellings of case here, and one line ends in a # remark that must
// not reach the description. Only two of the five areas read elsewhere as plain names have no -d
// text: GENEALOGY.EUROPE, marked passthrough, and XXXONEWS.
const char* kTosserList =
    "Address 2:250/7\n"
    "EchoArea FIDONEWS /fido/fidonews -d \"FidoNet news\"\n"
    "echoarea SYSOPS /fido/sysops -d \"For sysops\"\n"
    "ECHOAREA OLDECHO /fido/oldecho -d \"An old echo\" # since 1995\n"
    "EchoArea GENEALOGY.EUROPE passthrough\n"
    "EchoArea XXXONEWS /fido/xxxonews\n";
// The first word is the tag and the rest of the line its description, which may be absent. This
// form cannot mark an area as pass-through, so GENEALOGY.EUROPE gets an empty description in the
// expected text where the other two forms give "(pass-through)".
const char* kPlainList =
    "FIDONEWS FidoNet news\n"
    "SYSOPS For sysops\n"
    "OLDECHO An old echo\n"
    "GENEALOGY.EUROPE\n"
    "XXXONEWS\n";

// Each name is split into words so that a first or last name alone is caught too. Both spellings
// are needed because std::string::find heeds case: the log writes "Ivo", while the callers view
// prints "IVO".
const std::vector<std::string> kCallerWords = {"Ivo",  "Marchetti", "IVO",  "MARCHETTI",
                                               "Dora", "Finch",     "DORA", "FINCH"};

// Googletest builds a new fixture object for each TEST_F, so the log is imported again before
// every test and none relies on another's run. Tests that need a further list write it into dir
// themselves.
class StatsDrop : public testing::Test {
  protected:
    void SetUp() override {
        e2e::write_file(dir / "board.log", kLog);
        e2e::write_file(dir / "fidonet.bbs", kFidoNetList);
        e2e::write_file(dir / "tosser.cfg", kTosserList);
        e2e::write_file(dir / "plain.lst", kPlainList);
        // The history has to be filled before any view can be asked for. ASSERT_EQ makes a failed
        // import fatal, and googletest then skips the test body, so one broken import does not
        // show up as a string of wrong tables.
        const e2e::Result r = run({"import", "-q", "board.log"});
        ASSERT_EQ(r.exit_code, 0) << r.errors;
    }
    // Runs the program with the shared options put ahead of the command and its own arguments.
    // Tests that expect a failure call this directly, since view() reports any exit code but 0.
    e2e::Result run(std::vector<std::string> args) {
        // The log lines carry a day and month but no year, and --days counts back from today.
        // Fixing today at 15 December 2026 keeps the expected dates and periods the same whenever
        // the tests run.
        std::vector<std::string> all = {"--db", "TALWICK.DB", "--today", "2026-12-15"};
        all.insert(all.end(), args.begin(), args.end());
        return e2e::run(kStats, all, dir.path());
    }
    // Runs a command that must succeed and say nothing on the error stream, then returns its
    // output. The checks are EXPECT and not ASSERT because the ASSERT macros return without a
    // value, which does not compile in a function that returns a string.
    std::string view(std::vector<std::string> args) {
        const e2e::Result r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        return r.screen;
    }
    // The lists, the log and the database are named relative to this directory in the arguments,
    // which is why run() hands its path to e2e::run.
    e2e::TempDir dir;
};

// The three limits each leave out different areas. In December SYSOPS has 1 entry, so it is kept
// on the board at the limit of 0 and dropped at 1. Over all of the history it has 2 entries,
// within the limit of 3, but by 2 callers, so --max-callers 1 keeps it off the list.
TEST_F(StatsDrop, TextOfTheDecemberDropListAndTheAreasEnteredButNotCarried) {
    // With no --max-entries the limit is 0. Last entry looks at the whole history and not just the
    // period: OLDECHO has 0 entries in December yet shows 10 November. Among areas with equal
    // entries, those never entered come before one with a date, though OLDECHO stands earlier in
    // the list.
    EXPECT_EQ(view({"drop", "--month", "2026-12", "--areas", "fidonet.bbs"}),
              "Areas to drop, 2026-12: 3 of 5 areas of the list with at most 0 entries\n"
              "\n"
              "Area              Entries  Callers  Last entry  Description\n"
              "GENEALOGY.EUROPE        0        0  never       (pass-through)\n"
              "XXXONEWS                0        0  never\n"
              "OLDECHO                 0        0  2026-11-10\n"
              "\n"
              "  GENEALOGY.EUROPE is counted as GENEALOGY.EUR: talwick keeps 13 characters.\n"
              "  XXXONEWS and FIDONEWS share a slot of talwick's table: counted apart here.\n"
              "\n"
              "Entered, not carried: 1\n"
              "\n"
              "Area              Entries  Callers  Last entry\n"
              "EXTRA                   1        1  2026-12-02\n");
    // Rows go by rising entries, so SYSOPS with its 1 entry comes last. The heading follows the
    // number too: "at most 1 entry" here, "0 entries" above.
    EXPECT_EQ(view({"drop", "--month", "2026-12", "--areas", "tosser.cfg", "--max-entries", "1"}),
              "Areas to drop, 2026-12: 4 of 5 areas of the list with at most 1 entry\n"
              "\n"
              "Area              Entries  Callers  Last entry  Description\n"
              "GENEALOGY.EUROPE        0        0  never       (pass-through)\n"
              "XXXONEWS                0        0  never\n"
              "OLDECHO                 0        0  2026-11-10  An old echo\n"
              "SYSOPS                  1        1  2026-12-06  For sysops\n"
              "\n"
              "  GENEALOGY.EUROPE is counted as GENEALOGY.EUR: talwick keeps 13 characters.\n"
              "  XXXONEWS and FIDONEWS share a slot of talwick's table: counted apart here.\n"
              "\n"
              "Entered, not carried: 1\n"
              "\n"
              "Area              Entries  Callers  Last entry\n"
              "EXTRA                   1        1  2026-12-02\n");
    // Over all of the history with room for three entries of at most one caller.
    EXPECT_EQ(view({"drop", "--areas", "plain.lst", "--max-entries", "3", "--max-callers", "1"}),
              "Areas to drop, all of the history: 3 of 5 areas of the list with at most 3 "
              "entries and 1 caller\n"
              "\n"
              "Area              Entries  Callers  Last entry  Description\n"
              "GENEALOGY.EUROPE        0        0  never\n"
              "XXXONEWS                0        0  never\n"
              "OLDECHO                 1        1  2026-11-10  An old echo\n"
              "\n"
              "  GENEALOGY.EUROPE is counted as GENEALOGY.EUR: talwick keeps 13 characters.\n"
              "  XXXONEWS and FIDONEWS share a slot of talwick's table: counted apart here.\n"
              "\n"
              "Entered, not carried: 1\n"
              "\n"
              "Area              Entries  Callers  Last entry\n"
              "EXTRA                   2        1  2026-12-02\n");
}

// The three forms of one board's list give one drop list; the areafix body is the tags alone.
TEST_F(StatsDrop, AreafixBodyCsvAndJsonAlikeForEveryFormOfTheList) {
    // Thirty days back from 15 December is 16 November to 15 December. The entries of 20 November
    // keep FIDONEWS and SYSOPS off the list, while OLDECHO, last entered on 10 November, falls
    // outside and is dropped. EXTRA is in no list and must not appear in the body.
    for (const char* list : {"fidonet.bbs", "tosser.cfg", "plain.lst"}) {
        EXPECT_EQ(view({"drop", "--days", "30", "--areas", list, "--format", "areafix"}),
                  "-GENEALOGY.EUROPE\n-XXXONEWS\n-OLDECHO\n")
            << list;
    }
    // The tag column holds the list's full name and the area column the 13 characters the history
    // counts under. A slot partner is named even when it is not dropped itself, as FIDONEWS is
    // here. Areas entered but not carried have no place in the CSV.
    EXPECT_EQ(view({"drop", "--since", "2026-12-01", "--areas", "tosser.cfg", "--max-entries", "1",
                    "-f", "csv"}),
              "tag,area,entries,callers,last,description,passthrough,shares_slot_with\r\n"
              "GENEALOGY.EUROPE,GENEALOGY.EUR,0,0,,,yes,\r\n"
              "XXXONEWS,XXXONEWS,0,0,,,no,FIDONEWS\r\n"
              "OLDECHO,OLDECHO,0,0,2026-11-10,An old echo,no,\r\n"
              "SYSOPS,SYSOPS,1,1,2026-12-06,For sysops,no,\r\n");
    // OLDECHO was entered once in November, so only two areas are left to drop. EXTRA counts its 1
    // November entry, but its last date is 2 December, outside the period. JSON writes null where
    // the CSV leaves a date or slot partner empty.
    EXPECT_EQ(view({"drop", "--month", "2026-11", "--areas", "fidonet.bbs", "-f", "json"}),
              "{\n"
              "  \"drop\": [\n"
              "    {\"tag\": \"GENEALOGY.EUROPE\", \"area\": \"GENEALOGY.EUR\", \"entries\": 0, "
              "\"callers\": 0, \"last\": null, \"description\": \"\", \"passthrough\": true, "
              "\"shares_slot_with\": null},\n"
              "    {\"tag\": \"XXXONEWS\", \"area\": \"XXXONEWS\", \"entries\": 0, \"callers\": 0, "
              "\"last\": null, \"description\": \"\", \"passthrough\": false, "
              "\"shares_slot_with\": \"FIDONEWS\"}\n"
              "  ],\n"
              "  \"entered_not_carried\": [\n"
              "    {\"area\": \"EXTRA\", \"entries\": 1, \"callers\": 1, \"last\": "
              "\"2026-12-02\"}\n"
              "  ]\n"
              "}\n");
    // Nothing to drop: an empty body, and empty arrays.
    EXPECT_EQ(view({"drop", "--areas", "plain.lst", "--max-entries", "0", "--month", "2026-12",
                    "--format", "areafix", "--max-callers", "0"}),
              "-GENEALOGY.EUROPE\n-XXXONEWS\n-OLDECHO\n");
    // Both areas of this shorter list were entered in December, so at the limit of 0 neither is
    // dropped and the body has no bytes at all, not even a line end.
    e2e::write_file(dir / "busy.lst", "FIDONEWS\nSYSOPS\n");
    EXPECT_EQ(view({"drop", "--areas", "busy.lst", "--month", "2026-12", "-f", "areafix"}), "");
    // The year 2025 lies before all of the history, so both areas count 0 and are dropped, with a
    // last entry later than the period. Nothing was entered in 2025, which leaves the second array
    // empty. FIDONEWS has no slot partner here because XXXONEWS is not in this list.
    EXPECT_EQ(view({"drop", "--areas", "busy.lst", "--year", "2025", "-f", "json"}),
              "{\n"
              "  \"drop\": [\n"
              "    {\"tag\": \"FIDONEWS\", \"area\": \"FIDONEWS\", \"entries\": 0, \"callers\": 0, "
              "\"last\": \"2026-12-06\", \"description\": \"\", \"passthrough\": false, "
              "\"shares_slot_with\": null},\n"
              "    {\"tag\": \"SYSOPS\", \"area\": \"SYSOPS\", \"entries\": 0, \"callers\": 0, "
              "\"last\": \"2026-12-06\", \"description\": \"\", \"passthrough\": false, "
              "\"shares_slot_with\": null}\n"
              "  ],\n"
              "  \"entered_not_carried\": []\n"
              "}\n");
}

// Two tags that talwick cuts to the same 13 characters are two echos to drop, but one area of
// the history: unread lists it once.
TEST_F(StatsDrop, TwoTagsCutToOneNameAreTwoEchosAndOneArea) {
    // Thirteen characters of either long tag give COMP.LANG.PAS, so the history cannot tell the
    // two apart.
    e2e::write_file(dir / "long.lst",
                    "COMP.LANG.PASCAL.BORLAND Borland\nCOMP.LANG.PASCAL.MISC Other\nFIDONEWS\n");
    // The body must carry the full tags: the cut name would fit both echos and be the tag of
    // neither.
    EXPECT_EQ(view({"drop", "--areas", "long.lst", "-f", "areafix"}),
              "-COMP.LANG.PASCAL.BORLAND\n-COMP.LANG.PASCAL.MISC\n");
    // The merged area takes its description from the first of the two tags, "Borland". OLDECHO is
    // not in long.lst but is known from the history, so unread lists it as well. Here the dated
    // area comes before the one never read, the reverse of drop's order.
    EXPECT_EQ(view({"unread", "--areas", "long.lst", "--month", "2026-12"}),
              "Areas not read, 2026-12: 2\n"
              "\n"
              "Area           Last read   Description\n"
              "OLDECHO        2026-11-10\n"
              "COMP.LANG.PAS  never       Borland\n");
}

// Wrong arguments give exit code 2 and a list that cannot be understood gives 6, so a calling
// script can tell them apart. Both the codes and the wording are fixed by this test.
TEST_F(StatsDrop, NeedsAnAreaListAndRefusesAListOfNoKnownLayout) {
    e2e::Result r = run({"drop"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.errors,
              "talwick-stats: drop: --areas FILE is needed: the areas the board carries\n"
              "talwick-stats: Try 'talwick-stats drop --help' for more information.\n");
    r = run({"drop", "--areas", "plain.lst", "--format", "xml"});
    EXPECT_EQ(r.exit_code, 2);
    // Only the first line of the message is compared, so the text after it may change without
    // breaking this check.
    EXPECT_EQ(r.errors.substr(0, r.errors.find('\n')),
              "talwick-stats: --format: 'xml' is not one of text, csv, json, areafix");
    // A Ctrl-Z ends the file: what follows it is no line of the list.
    e2e::write_file(dir / "ended.lst",
                    "NETMAIL Private mail\r\n\x1a"
                    "C:\\MSG\\X JUNK\r\n");
    // The literal above is split after \x1a because a hex escape takes in every hex digit that
    // follows, and the C of the path is one. Joined up, the file would hold no Ctrl-Z.
    EXPECT_EQ(view({"drop", "--areas", "ended.lst", "-f", "csv"}),
              "tag,area,entries,callers,last,description,passthrough,shares_slot_with\r\n"
              "NETMAIL,NETMAIL,0,0,,Private mail,no,\r\n");
    e2e::write_file(dir / "mixed.lst",
                    "FIDONEWS news\r\nC:\\MSG\\SYSOPS SYSOPS\r\nOLDECHO An old echo\r\n");
    // Each command that takes a list has to refuse it with the same message and print nothing to
    // standard output, so that no half-made page or table is left behind.
    for (const char* command : {"drop", "top", "unread", "html"}) {
        r = run({command, "--areas", "mixed.lst"});
        EXPECT_EQ(r.exit_code, 6) << command;
        EXPECT_EQ(r.screen, "") << command;
        EXPECT_EQ(r.errors,
                  "talwick-stats: the area list mixed.lst: not an area list of a known layout: "
                  "line 2 starts with a path (\"C:\\MSG\\SYSOPS\") but line 3 does not start "
                  "with one; expected a tosser's configuration (EchoArea TAG PATH lines), a "
                  "FidoNet area list (a line naming the system, then PATH TAG [NODES...] lines) "
                  "or a list of NAME [description] lines\n")
            << command;
    }
}

// Ivo's 7 entries are 3 on 10 November, 2 on 2 December and 2 on 6 December, over FIDONEWS,
// OLDECHO, EXTRA and SYSOPS. Dora's 3 are spread over two calls and two areas.
TEST_F(StatsDrop, CallersByEntriesAreasAndSessions) {
    // Callers come in falling order of entries. Last call is the start of the session, 07:15, and
    // not the time of its last entry, 07:17.
    EXPECT_EQ(view({"callers"}),
              "Callers, all of the history: 2\n"
              "\n"
              "Caller                    Entries  Areas  Sessions  Last call\n"
              "IVO MARCHETTI                   7      4         3  2026-12-06 07:15\n"
              "DORA FINCH                      3      2         2  2026-12-05 18:30\n");
    EXPECT_EQ(view({"callers", "--month", "2026-11", "-f", "csv"}),
              "caller,entries,areas,sessions,last_call\r\n"
              "IVO MARCHETTI,3,3,1,2026-11-10 10:00\r\n"
              "DORA FINCH,2,2,1,2026-11-20 22:00\r\n");
    // From 3 December on Ivo has 2 entries and Dora 1, so the limit of one row keeps Ivo. Only his
    // call of 6 December counts as a session of the period.
    EXPECT_EQ(view({"callers", "--since", "2026-12-03", "-f", "json", "--limit", "1"}),
              "[\n"
              "  {\"caller\": \"IVO MARCHETTI\", \"entries\": 2, \"areas\": 2, \"sessions\": 1, "
              "\"last_call\": \"2026-12-06 07:15\"}\n"
              "]\n");
    // With no callers in the period the heading stands alone, without a blank line or column
    // titles.
    EXPECT_EQ(view({"callers", "--year", "2025"}), "Callers, 2025: 0\n");
}

// A stretch of a log written twice holds its session twice: talwick counts both, and so do the
// history and the callers' sessions; entries before the first session start have no caller.
TEST(StatsCallers, ASessionTheLogHoldsTwiceIsTwoSessions) {
    // This test stands outside the fixture, whose SetUp would import the larger log first, and so
    // needs a directory, a database and a run of its own.
    e2e::TempDir dir;
    const std::string session =
        "+ 02 Dec 09:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
        ": 02 Dec 09:01:00 MAX  Msg.area FIDONEWS\r\n";
    // The entry in EARLY comes before any "calling" line. Counted to Ivo, it would make 3 entries
    // in 2 areas instead of the 2 in 1 expected below.
    e2e::write_file(dir / "board.log",
                    ": 01 Dec 23:00:00 MAX  Msg.area EARLY\r\n" + session + session);
    const auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"--db", "H.DB", "--today", "2026-12-15"};
        all.insert(all.end(), args.begin(), args.end());
        return e2e::run(kStats, all, dir.path());
    };
    ASSERT_EQ(run({"import", "-q", "board.log"}).exit_code, 0);
    EXPECT_EQ(run({"callers", "-f", "csv"}).screen,
              "caller,entries,areas,sessions,last_call\r\n"
              "IVO MARCHETTI,2,1,2,2026-12-02 09:00\r\n");
}

// The callers view names them; the bulletin and the page, with every option they take, never.
TEST_F(StatsDrop, CallerNamesNeverReachTheBulletinOrThePage) {
    // This shows first that the history does hold the names. Without it the searches below would
    // also pass on an import that had lost them.
    const std::string callers = view({"callers"});
    for (const std::string& word : {std::string("IVO MARCHETTI"), std::string("DORA FINCH")})
        EXPECT_NE(callers.find(word), std::string::npos) << word;
    for (const char* list : {"fidonet.bbs", "tosser.cfg", "plain.lst"}) {
        for (const char* command : {"bulletin", "html"}) {
            std::vector<std::string> args = {command,   "--areas",       list, "--limit", "0",
                                             "--title", "Quern's Cellar"};
            if (std::string(command) == "bulletin") args.push_back("--ansi");
            // Three lists, two commands and three periods make 18 runs. The empty vector stands
            // for all of the history, and it spells out its type because the braced pairs alone
            // give the loop nothing to deduce one from.
            for (const std::vector<std::string>& period :
                 {std::vector<std::string>{}, {"--month", "2026-12"}, {"--days", "30"}}) {
                // The options are copied for each period, otherwise --month would still be there
                // when --days is added.
                std::vector<std::string> all = args;
                all.insert(all.end(), period.begin(), period.end());
                const std::string out = view(all);
                // An empty output contains no names either, so it has to fail here before the
                // search can pass on it.
                ASSERT_FALSE(out.empty());
                for (const std::string& word : kCallerWords)
                    EXPECT_EQ(out.find(word), std::string::npos) << command << " " << word;
            }
        }
    }
}

// The period before is as many days, just before: December's 31 days against 31 Oct to 30 Nov.
using StatsChange = StatsDrop;

// The alias gives these tests a suite name of their own over the same fixture and history. An area
// entered only in the period before gets no row: with --days 10, EXTRA's entry of 2 December falls
// in the earlier ten days and EXTRA is not listed.
TEST_F(StatsChange, TopAgainstThePeriodBeforeAtItsEdges) {
    // The block is more than one byte in UTF-8, so it is kept as a string and repeated by bar().
    // The std::string constructor that repeats a single char could not build it.
    const std::string block = "\u2588";
    auto bar = [&](int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += block;
        return out;
    };
    // FIDONEWS has 3 of the 5 entries, 60.0%, and as the top area fills all 20 blocks. One entry
    // against its 3 gives 20 / 3, cut down to 6. EXTRA and SYSOPS are equal in entries and go by
    // name.
    EXPECT_EQ(
        view({"top", "--month", "2026-12"}),
        "Areas read, 2026-12: 5 entries in 3 areas\n"
        "Before: 2026-10-31 to 2026-11-30\n"
        "\n"
        "Area           Entries  Callers   Share  Before  Change  First       Last\n"
        "FIDONEWS             3        2   60.0%       2  \u2191 +1    2026-12-02  2026-12-06  " +
            bar(20) + "\n" +
            "EXTRA                1        1   20.0%       1  =       2026-12-02  2026-12-02  " +
            bar(6) + "\n" +
            "SYSOPS               1        1   20.0%       1  =       2026-12-06  2026-12-06  " +
            bar(6) + "\n");
    // 6 to 15 December against 26 November to 5 December: one fewer, and one with none before.
    EXPECT_EQ(view({"top", "--days", "10", "-f", "csv"}),
              "area,entries,callers,share,first,last,previous,change\r\n"
              "FIDONEWS,1,1,0.500000,2026-12-06,2026-12-06,2,down\r\n"
              "SYSOPS,1,1,0.500000,2026-12-06,2026-12-06,0,new\r\n");
    // One day against the day before it; an open end runs to today.
    EXPECT_EQ(view({"top", "--since", "2026-12-06", "--until", "2026-12-06", "-f", "json"}),
              "[\n"
              "  {\"area\": \"FIDONEWS\", \"entries\": 1, \"callers\": 1, \"share\": 0.500000, "
              "\"first\": \"2026-12-06\", \"last\": \"2026-12-06\", \"previous\": 1, \"change\": "
              "\"same\"},\n"
              "  {\"area\": \"SYSOPS\", \"entries\": 1, \"callers\": 1, \"share\": 0.500000, "
              "\"first\": \"2026-12-06\", \"last\": \"2026-12-06\", \"previous\": 0, \"change\": "
              "\"new\"}\n"
              "]\n");
    // 3 to 15 December is 13 days, so the period before is 20 November to 2 December. Dora's
    // entries of 20 November fall on its very first day: one day less would give FIDONEWS 1 and
    // SYSOPS 0 before, and neither would be "same".
    EXPECT_EQ(view({"top", "--since", "2026-12-03", "-f", "csv"}),
              "area,entries,callers,share,first,last,previous,change\r\n"
              "FIDONEWS,2,2,0.666667,2026-12-05,2026-12-06,2,same\r\n"
              "SYSOPS,1,1,0.333333,2026-12-06,2026-12-06,1,same\r\n");
    // No period before all of the history, nor before a period with no start.
    for (const std::vector<std::string>& period :
         {std::vector<std::string>{}, {"--until", "2026-11-30"}}) {
        std::vector<std::string> args = {"top", "-f", "csv"};
        args.insert(args.end(), period.begin(), period.end());
        const std::string out = view(args);
        // Only the header is compared, up to the carriage return. It must end at "last": the
        // previous and change columns are left out, not filled with empty values.
        EXPECT_EQ(out.substr(0, out.find('\r')), "area,entries,callers,share,first,last");
    }
}

// The bulletin and the page show the change as a sign (an arrow on the page) and name the
// period before; all of the history has none, and shows no change.
TEST_F(StatsChange, BulletinAndPageShowTheChangeAndThePeriodBefore) {
    const std::string bulletin = view({"bulletin", "--days", "10"});
    // The bulletin's bar is the single byte DB, the full block of code page 437, so the repeating
    // constructor works here. Both areas have 1 entry and tie for the top, so both fill 30. The
    // change for FIDONEWS is 1 - 2 = -1.
    const std::string rows =
        "  1  FIDONEWS        1        1   50.0%      -1  " + std::string(30, '\xDB') + "\r\n" +
        "  2  SYSOPS          1        1   50.0%     new  " + std::string(30, '\xDB') + "\r\n";
    EXPECT_NE(bulletin.find("  #  Area      Entries  Callers   Share  Change\r\n"),
              std::string::npos)
        << bulletin;
    // The two rows are searched for as one string, so they must also stand in this order with
    // nothing between them.
    EXPECT_NE(bulletin.find(rows), std::string::npos) << bulletin;
    EXPECT_NE(bulletin.find("\r\n  Change: entries against those from 26 Nov 2026 to 05 Dec "
                            "2026.\r\n"),
              std::string::npos)
        << bulletin;
    // The search text stops before the bars, so only the figures and the sign are checked: 3
    // against 2 gives +1, and EXTRA's 1 against 1 gives =.
    const std::string up = view({"bulletin", "--month", "2026-12"});
    EXPECT_NE(up.find("  1  FIDONEWS        3        2   60.0%      +1  "), std::string::npos);
    EXPECT_NE(up.find("  2  EXTRA           1        1   20.0%       =  "), std::string::npos);

    const std::string page = view({"html", "--days", "10"});
    // The title attribute carries the earlier count, from which the shown difference can be worked
    // out. Each part is looked for separately, so their order on the page is not tested.
    for (const std::string& part :
         {std::string("<th class=\"num share\">Share</th><th class=\"num change\">Change</th>"),
          std::string("<td class=\"num share\">50.0%</td><td class=\"num change down\" "
                      "title=\"2 before\">\u25BC -1</td>"),
          std::string("<td class=\"num share\">50.0%</td><td class=\"num change new\" "
                      "title=\"0 before\">new</td>"),
          std::string("<p class=\"before\">Change: entries against those from <time "
                      "datetime=\"2026-11-26\">26 Nov 2026</time> to <time "
                      "datetime=\"2026-12-05\">05 Dec 2026</time>.</p>")}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    EXPECT_NE(view({"html", "--month", "2026-12"})
                  .find("<td class=\"num change up\" title=\"2 before\">\u25B2 +1</td>"),
              std::string::npos);
    // With no period given there is nothing to compare against, and both the column and its
    // closing sentence must go.
    for (const char* command : {"bulletin", "html"}) {
        const std::string all = view({command});
        EXPECT_EQ(all.find("Change"), std::string::npos) << command;
        // The search above heeds case and finds only the visible word. This one catches a cell
        // left behind with the class but without the heading, such as one holding "new".
        EXPECT_EQ(all.find("num change"), std::string::npos) << command;
    }
}

}  // namespace
