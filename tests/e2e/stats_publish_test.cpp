// talwick-stats bulletin and html, run as built: what they show of an imported log, the period
// in the title, standard output against -o, and the output faults (a path that cannot be
// written, a full disk), after which every file is as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kStats = TALWICK_STATS_BINARY;

// Three callers and the sysop; six entries of three areas, one of them with a hostile name.
const char* kLog =
    "+ 24 Jul 08:36:00 MAX  Aldo Quern calling (local)\n"
    ": 24 Jul 08:36:20 MAX  Msg.area sysops\n"
    ": 24 Jul 08:36:26 MAX  Msg.area FIDONEWS\n"
    "+ 24 Jul 08:41:59 MAX  Aldo Quern off-line. Calls=1208, Len=55\n"
    "+ 25 Jul 14:09:21 OPUS Ivo Marchetti calling (9600 baud)\n"
    "# 25 Jul 14:10:10 OPUS Msg.area <a&b\"c'd>\n"
    ": 25 Jul 14:11:38 OPUS Msg.area FIDONEWS\n"
    "+ 25 Jul 14:12:50 OPUS Ivo Marchetti off-line. Calls=120, Len=54\n"
    "+ 02 Aug 21:00:00 MAX  Dora Finch calling (2400 baud)\n"
    ": 02 Aug 21:00:10 MAX  Msg.area FIDONEWS\n"
    ": 02 Aug 21:00:20 MAX  Msg.area SYSOPS\n"
    "+ 02 Aug 21:05:00 MAX  Dora Finch off-line. Calls=7, Len=5\n"
    "+ 03 Aug 22:00:00 MAX  Jane Doe calling (local)\n"
    ": 03 Aug 22:00:10 MAX  Msg.area FIDONEWS\n"
    "+ 03 Aug 22:05:00 MAX  Jane Doe off-line. Calls=9, Len=5\n";

const std::vector<std::string> kCallerWords = {"Aldo",  "Quern", "Ivo",   "Marchetti", "Dora",
                                               "Finch", "ALDO",  "QUERN", "DORA",      "FINCH"};

e2e::Result stats(const std::vector<std::string>& args, const std::string& dir,
                  const e2e::RunOptions& options = {}) {
    std::vector<std::string> all = {"--db", "TALWICK.DB"};
    all.insert(all.end(), args.begin(), args.end());
    return e2e::run(kStats, all, dir, options);
}

bool digits_at(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// The output with the time it was made ("Updated 21 Dec 2026 03:10", in the form of the
// period's dates) written as "Updated <time>", after checking its form: the host clock runs on
// while the tests run.
std::string without_time(std::string text) {
    const std::string mark = "Updated ";
    const std::size_t at = text.find(mark);
    if (at == std::string::npos) return text;
    const std::size_t t = at + mark.size();
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const bool well_formed = digits_at(text, t, 2) && text[t + 2] == ' ' && t + 6 <= text.size() &&
                             months.find(text.substr(t + 3, 3)) != std::string::npos &&
                             months.find(text.substr(t + 3, 3)) % 3 == 0 && text[t + 6] == ' ' &&
                             digits_at(text, t + 7, 4) && text[t + 11] == ' ' &&
                             digits_at(text, t + 12, 2) && text[t + 14] == ':' &&
                             digits_at(text, t + 15, 2);
    EXPECT_TRUE(well_formed) << text.substr(at, 40);
    if (well_formed) text.replace(t, 17, "<time>");
    return text;
}

void import_log(const e2e::TempDir& dir, const std::string& log) {
    e2e::write_file(dir / "DAY.LOG", log);
    const e2e::Result r = stats(
        {"import", "--today", "2026-08-07", "--sysop", "Jane_Doe", "-q", "DAY.LOG"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.errors;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

TEST(StatsPublish, BulletinOfAnImportedLogWithTheSysopLeftOut) {
    e2e::TempDir dir;
    import_log(dir, kLog);
    const e2e::Result r = stats({"bulletin"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.errors, "");
    const std::string bar = std::string(37, '\xDB');
    EXPECT_EQ(
        without_time(r.screen),
        crlf({"                 Echo area use from 24 Jul 2026 to 02 Aug 2026",
              "                 \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
              "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
              "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD",
              "", "  #  Area       Entries  Callers   Share", std::string(79, '\xC4'),
              "  1  FIDONEWS         3        3   50.0%  " + bar,
              "  2  SYSOPS           2        2   33.3%  " + std::string(24, '\xDB') + "\xDD",
              "  3  <A&B\"C'D>        1        1   16.7%  " + std::string(12, '\xDB') + "\xDD",
              std::string(79, '\xC4'), "     Total            6        3  100.0%", "",
              "  Areas entered: 3, shown: 3.", "  Updated <time>."}));
}

// The page's unread areas are areas of the board's area list only: an area entered before the
// period that the list does not hold is not among them. The board's name of --title stands
// above the figures of both outputs, the bulletin's in code page 437.
TEST(StatsPublish, UnreadAreasOfTheListOnlyAndTheBoardsName) {
    e2e::TempDir dir;
    import_log(dir, kLog);
    e2e::write_file(dir / "AREAS.LST", "FIDONEWS  News\r\nSYSOPS\r\nNEVERREAD Nobody's echo\r\n");
    const e2e::Result page = stats({"html", "--areas", "AREAS.LST", "--since", "2026-08-01",
                                    "--today", "2026-08-07", "--title", "K\u00e4se BBS"},
                                   dir.path());
    ASSERT_EQ(page.exit_code, 0) << page.errors;
    const std::size_t unread = page.screen.find("<section id=\"unread\">");
    ASSERT_NE(unread, std::string::npos);
    const std::string section =
        page.screen.substr(unread, page.screen.find("</section>", unread) - unread);
    EXPECT_NE(section.find("<td class=\"area\">NEVERREAD</td>"), std::string::npos) << section;
    EXPECT_EQ(section.find("&lt;A&amp;B"), std::string::npos) << section;
    EXPECT_EQ(section.find("<td class=\"area\">", section.find("NEVERREAD")), std::string::npos)
        << section;
    EXPECT_NE(page.screen.find("<title>K\u00e4se BBS: Echo area use from 01 Aug 2026 to 07 Aug "
                               "2026</title>"),
              std::string::npos);
    EXPECT_NE(page.screen.find("<p class=\"board\">K\u00e4se BBS</p>\n<h1>Echo area use</h1>"),
              std::string::npos);
    const e2e::Result bulletin = stats({"bulletin", "--title", "K\u00e4se BBS \u2603", "--since",
                                        "2026-08-01", "--today", "2026-08-07"},
                                       dir.path());
    EXPECT_EQ(bulletin.screen.substr(0, bulletin.screen.find("Echo area use")),
              std::string(34, ' ') + "K\x84se BBS ?\r\n" + std::string(17, ' '));
    // Without --title, no line of a name.
    EXPECT_EQ(stats({"bulletin"}, dir.path()).screen.find("                 Echo area use"), 0u);
}

TEST(StatsPublish, TitleNamesThePeriodAsked) {
    e2e::TempDir dir;
    import_log(dir, kLog);
    struct Case {
        std::vector<std::string> args;
        std::string title;
    } cases[] = {
        {{"--month", "2026-07"}, "Echo area use from 01 Jul 2026 to 31 Jul 2026"},
        {{"--year", "2026"}, "Echo area use from 01 Jan 2026 to 31 Dec 2026"},
        {{"--since", "2026-07-25", "--until", "2026-07-25"}, "Echo area use on 25 Jul 2026"},
        {{"--days", "7", "--today", "2026-08-07"}, "Echo area use from 01 Aug 2026 to 07 Aug 2026"},
        {{"--since", "2026-08-01", "--today", "2026-08-10"},
         "Echo area use from 01 Aug 2026 to 10 Aug 2026"},
        {{"--until", "2026-07-31"}, "Echo area use from 24 Jul 2026 to 31 Jul 2026"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"bulletin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const e2e::Result r = stats(args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << c.title;
        const std::string first_line = r.screen.substr(0, r.screen.find("\r\n"));
        EXPECT_EQ(first_line.substr(first_line.find_first_not_of(' ')), c.title);
    }
}

TEST(StatsPublish, OutputFileHoldsExactlyWhatStandardOutputShowsAndNoCallerName) {
    e2e::TempDir dir;
    import_log(dir, kLog);
    e2e::write_file(dir / "AREAS.LST",
                    "; the board's areas\r\nFIDONEWS The news\r\n"
                    "NETMAIL  Private <mail> & \"more\"\r\n");
    struct Case {
        std::vector<std::string> args;
        const char* file;
    } cases[] = {
        {{"bulletin", "--areas", "AREAS.LST"}, "BULLETIN.TXT"},
        {{"bulletin", "--ansi", "--limit", "2"}, "BULLETIN.ANS"},
        {{"html", "--areas", "AREAS.LST"}, "index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const e2e::Result shown = stats(c.args, dir.path());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", c.file});
        const e2e::Result written = stats(args, dir.path());
        EXPECT_EQ(shown.exit_code, 0);
        EXPECT_EQ(written.exit_code, 0);
        EXPECT_EQ(written.screen, "");
        EXPECT_EQ(written.errors, "");
        EXPECT_EQ(shown.errors, "");
        const std::string bytes = e2e::read_file(dir / c.file);
        EXPECT_EQ(without_time(bytes), without_time(shown.screen));
        EXPECT_NE(bytes.find("FIDONEWS"), std::string::npos);
        for (const std::string& word : kCallerWords) {
            EXPECT_EQ(bytes.find(word), std::string::npos) << word;
        }
    }
    // "-o -" is standard output.
    const e2e::Result dash = stats({"bulletin", "--areas", "AREAS.LST", "-o", "-"}, dir.path());
    EXPECT_EQ(dash.exit_code, 0);
    EXPECT_EQ(without_time(dash.screen), without_time(e2e::read_file(dir / "BULLETIN.TXT")));
    EXPECT_FALSE(e2e::file_exists(dir / "-"));

    const std::string page = e2e::read_file(dir / "index.html");
    EXPECT_NE(page.find("<td class=\"area\">&lt;A&amp;B&quot;C&#39;D&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"area\">FIDONEWS<span class=\"desc\">The news</span></td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td class=\"area\">NETMAIL</td><td>Private &lt;mail&gt; &amp; "
                        "&quot;more&quot;</td><td class=\"num\">never</td>"),
              std::string::npos);
    // The charts of the six entries: ten days, so by week (from Monday 20 July); hours 8, 14 and
    // 21; Friday, Saturday and Sunday. The sysop's entry at 22:00 on a Monday is in none.
    for (const char* tip :
         {"<h2>Entries by week</h2>", "<title>week from 20 Jul 2026: 4</title>",
          "<title>week from 27 Jul 2026: 2</title>", "<title>8:00 to 8:59: 2</title>",
          "<title>14:00 to 14:59: 2</title>", "<title>21:00 to 21:59: 2</title>",
          "<title>22:00 to 22:59: 0</title>", "<title>Mon: 0</title>", "<title>Fri: 2</title>",
          "<title>Sat: 2</title>", "<title>Sun: 2</title>"}) {
        EXPECT_NE(page.find(tip), std::string::npos) << tip;
    }
    // The bulletin has the area list's descriptions too, under the area's line.
    const std::string bulletin = e2e::read_file(dir / "BULLETIN.TXT");
    const std::size_t first_area = bulletin.find("  1  FIDONEWS ");
    ASSERT_NE(first_area, std::string::npos);
    EXPECT_EQ(bulletin.substr(bulletin.find("\r\n", first_area) + 2, 15), "     The news\r\n");
}

TEST(StatsPublish, OnATerminalTheBulletinShowsItsGlyphsInUtf8AndItsColours) {
    e2e::TempDir dir;
    import_log(dir, kLog);
    const e2e::Result plain =
        e2e::run_on_terminal(kStats + " --db TALWICK.DB bulletin", dir.path());
    EXPECT_EQ(plain.exit_code, 0);
    // The first area's bar of 37 full blocks, the rule under the title.
    std::string bar;
    for (int i = 0; i < 37; ++i) bar += "\u2588";
    EXPECT_NE(plain.screen.find("  1  FIDONEWS         3        3   50.0%  " + bar + "\r"),
              std::string::npos)
        << plain.screen;
    EXPECT_NE(plain.screen.find("\u2550\u2550\u2550"), std::string::npos);
    for (char c : plain.screen) EXPECT_NE(static_cast<unsigned char>(c), 0xDBu);

    const e2e::Result ansi =
        e2e::run_on_terminal(kStats + " --db TALWICK.DB bulletin --ansi", dir.path());
    EXPECT_EQ(ansi.exit_code, 0);
    EXPECT_NE(ansi.screen.find("\x1b[1;36m" + bar + "\x1b[0m\r"), std::string::npos) << ansi.screen;
}

TEST(StatsPublish, OnATerminalThePageIsWrittenAsItIsInUtf8) {
    e2e::TempDir dir;
    // An area name with the code page 437 letter 0x84 (a with diaeresis).
    import_log(dir,
               "+ 25 Jul 14:09:21 OPUS Ivo Marchetti calling (9600 baud)\n"
               "# 25 Jul 14:10:10 OPUS Msg.area K\x84SE\n");
    const e2e::Result shown = e2e::run_on_terminal(kStats + " --db TALWICK.DB html", dir.path());
    EXPECT_EQ(shown.exit_code, 0);
    // The page's UTF-8 reaches the terminal unchanged: its bytes are not read as code page 437.
    EXPECT_NE(shown.screen.find("K\u00e4SE"), std::string::npos) << shown.screen;
}

TEST(StatsPublish, RefusesOptionsThatDoNotApply) {
    e2e::TempDir dir;
    import_log(dir, kLog);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"bulletin", "--format", "json"}, "talwick-stats: bulletin takes no option --format\n"},
        {{"html", "--ansi"}, "talwick-stats: html takes no option --ansi\n"},
        {{"bulletin", "--limit", "-1"},
         "talwick-stats: --limit: '-1' is not a number from 0 to 1000000\n"},
        {{"html", "-o", ""}, "talwick-stats: --output: an empty file name\n"},
    };
    for (const Case& c : cases) {
        const e2e::Result r = stats(c.args, dir.path());
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_EQ(r.screen, "");
        // An option the command does not take points to the general help, a bad value of one
        // it takes to its own.
        const std::string help =
            c.message.find("takes no option") != std::string::npos ? "" : " " + c.args[0];
        EXPECT_EQ(r.errors, c.message + "talwick-stats: Try 'talwick-stats" + help +
                                " --help' for more information.\n");
    }
}

// ---------------------------------------------------------------------------- output faults

// A log of 500 areas, each entered once: a bulletin of all of them is over 32 KiB, as is the
// page.
std::string log_of_500_areas() {
    std::string log = "+ 24 Jul 08:36:00 MAX  Aldo Quern calling (local)\n";
    for (int n = 1; n <= 500; ++n) {
        const std::string number = std::to_string(1000 + n).substr(1);
        log += ": 24 Jul 08:37:00 MAX  Msg.area AREA" + number + "\n";
    }
    return log;
}

struct FaultCase {
    const char* name;  // the row of docs/faults.md
    std::vector<std::string> args;
    long max_file_blocks;
    const char* message;  // standard error
    // The file the output would replace: made before the run as a read-only file, a directory,
    // or a file of old contents.
    enum class Target { kNone, kOldFile, kReadOnlyFile, kDirectory } target;
    const char* target_name;
};

const FaultCase kFaults[] = {
    {"BulletinInAMissingDirectory",
     {"bulletin", "-o", "nodir/BULLETIN.TXT"},
     -1,
     "talwick-stats: cannot write the bulletin nodir/BULLETIN.TXT: no such directory; nothing "
     "was replaced\n",
     FaultCase::Target::kNone,
     nullptr},
    {"PageInAMissingDirectory",
     {"html", "-o", "www/missing/index.html"},
     -1,
     "talwick-stats: cannot write the page www/missing/index.html: no such directory; nothing "
     "was replaced\n",
     FaultCase::Target::kNone,
     nullptr},
    {"BulletinReadOnly",
     {"bulletin", "-o", "BULLETIN.TXT"},
     -1,
     "talwick-stats: cannot write the bulletin BULLETIN.TXT: access denied; nothing was "
     "replaced\n",
     FaultCase::Target::kReadOnlyFile,
     "BULLETIN.TXT"},
    {"PageIsADirectory",
     {"html", "-o", "index.html"},
     -1,
     "talwick-stats: cannot write the page index.html: access denied; nothing was replaced\n",
     FaultCase::Target::kDirectory,
     "index.html"},
    // 64 blocks are 32 KiB: room for the history's shared-memory file, not for the output.
    {"DiskFullWhileTheBulletinIsWritten",
     {"bulletin", "--limit", "500", "-o", "BULLETIN.TXT"},
     64,
     "talwick-stats: cannot write the bulletin BULLETIN.TXT: the disk is full; nothing was "
     "replaced\n",
     FaultCase::Target::kOldFile,
     "BULLETIN.TXT"},
    {"DiskFullWhileThePageIsWritten",
     {"html", "--limit", "500", "-o", "index.html"},
     64,
     "talwick-stats: cannot write the page index.html: the disk is full; nothing was replaced\n",
     FaultCase::Target::kOldFile,
     "index.html"},
};

// Every name in the directory (and in www/) with its bytes and permission bits.
std::string snapshot(const e2e::TempDir& dir) {
    std::string out;
    for (const std::string& name : e2e::list_dir(dir.path())) {
        struct stat st {};
        ::stat((dir / name).c_str(), &st);
        out += name + " " + std::to_string(st.st_mode & 07777) + "\n";
        if (S_ISREG(st.st_mode)) out += e2e::read_file(dir / name) + "\n";
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& inner : e2e::list_dir(dir / name)) out += "  " + inner + "\n";
        }
    }
    return out;
}

TEST(StatsPublishFault, NothingIsReplacedAndTheHistoryIsAsItWas) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        import_log(dir, log_of_500_areas());
        ::mkdir((dir / "www").c_str(), 0755);
        switch (c.target) {
            case FaultCase::Target::kNone:
                break;
            case FaultCase::Target::kOldFile:
                e2e::write_file(dir / c.target_name, "the bulletin of yesterday\r\n");
                break;
            case FaultCase::Target::kReadOnlyFile:
                e2e::write_file(dir / c.target_name, "the bulletin of yesterday\r\n");
                ::chmod((dir / c.target_name).c_str(), 0444);
                break;
            case FaultCase::Target::kDirectory:
                ::mkdir((dir / c.target_name).c_str(), 0755);
                e2e::write_file(dir / c.target_name + "/kept", "kept");
                break;
        }
        const std::string before = snapshot(dir);
        e2e::RunOptions options;
        options.max_file_blocks = c.max_file_blocks;
        const e2e::Result r = stats(c.args, dir.path(), options);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.screen, "");
        EXPECT_EQ(r.errors, c.message);
        EXPECT_EQ(snapshot(dir), before);
    }
}

// A signal at each step of the run: the page is the old one byte for byte or the whole new
// one, never a part; after SIGTERM (handled) no file of the run is left beside it, after
// SIGKILL the next run clears away what was left. The history's own
// shared-memory and log files may stay behind a kill; SQLite takes them up the next time.
TEST(StatsPublishFault, KilledAtAnyStepLeavesTheOldPageOrTheWholeNewOne) {
    e2e::TempDir dir;
    import_log(dir, log_of_500_areas());
    const std::vector<std::string> args = {"--db", "TALWICK.DB", "html",      "--limit",
                                           "500",  "-o",         "index.html"};
    ASSERT_EQ(e2e::run(kStats, args, dir.path()).exit_code, 0);
    const std::string new_page = without_time(e2e::read_file(dir / "index.html"));
    const std::string old_page = "the page of yesterday\n";
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const std::string& name : e2e::list_dir(dir.path())) {
            if (name[0] == '.') names.push_back(name);
        }
        return names;
    };
    for (const char* signal : {"SIGKILL", "SIGTERM"}) {
        for (const char* call : {"pwrite64", "write", "fsync", "link", "rename", "unlink"}) {
            for (const char* when : {"1", "2", "3"}) {
                SCOPED_TRACE(std::string(signal) + " at " + call + " " + when);
                e2e::write_file(dir / "index.html", old_page);
                const std::vector<std::string> traced = {
                    "-f",
                    "-qq",
                    "-o",
                    "/dev/null",
                    "-e",
                    std::string("trace=") + call,
                    "-e",
                    std::string("inject=") + call + ":when=" + when + ":signal=" + signal,
                    kStats,
                    "--db",
                    "TALWICK.DB",
                    "html",
                    "--limit",
                    "500",
                    "-o",
                    "index.html"};
                e2e::run("strace", traced, dir.path());
                const std::string page = e2e::read_file(dir / "index.html");
                if (page != old_page) {
                    EXPECT_EQ(without_time(page), new_page);
                }
                if (std::string(signal) == "SIGTERM") {
                    EXPECT_EQ(leftovers(), std::vector<std::string>{});
                }
                // The next run puts the new page in place and leaves nothing of the killed one.
                const e2e::Result next = e2e::run(kStats, args, dir.path());
                EXPECT_EQ(next.exit_code, 0) << next.errors;
                EXPECT_EQ(without_time(e2e::read_file(dir / "index.html")), new_page);
                EXPECT_EQ(leftovers(), std::vector<std::string>{});
            }
        }
    }
}

TEST(StatsPublishFault, TheSameOutputsWithRoomEnoughAreWritten) {
    // The fault rows' runs with the limit lifted: the failure above is the output's own.
    e2e::TempDir dir;
    import_log(dir, log_of_500_areas());
    for (const char* command : {"bulletin", "html"}) {
        const e2e::Result r = stats({command, "--limit", "500", "-o", "OUT"}, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        EXPECT_GT(e2e::read_file(dir / "OUT").size(), 32u * 1024u) << command;
    }
}

}  // namespace
