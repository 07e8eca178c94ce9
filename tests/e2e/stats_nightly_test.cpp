// The nightly job's last step: after the import, the bulletin, the ANSI bulletin and the web page
// made anew at the paths set at the top of examples/nightly.sh; silent when all goes well, a
// report naming the output when one cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// Runs a configured copy of the nightly shell job in a temporary directory and compares the files
// it leaves with what the statistics program prints for the same history. Each test builds a
// Board, adjusts its settings if needed, then calls run_job, which writes the script afresh and
// runs one step. Only after that can made() give the expected text, because it reads the history
// the job has filled. Both sides go through without_time, so the minute of making doesn't matter.
const std::string kStats = TALWICK_STATS_BINARY;

// FIDONEWS is entered by both callers, sysops by one and NETMAIL by nobody. Against the area list
// written by Board, that gives an area both listed and used, one used but unlisted and one listed
// but unused.
const char* kBoardLog =
    "+ 24 Jul 08:36:00 MAX  Ivo Marchetti calling (local)\n"
    ": 24 Jul 08:36:20 MAX  Msg.area sysops\n"
    ": 24 Jul 08:36:26 MAX  Msg.area FIDONEWS\n"
    "+ 24 Jul 08:41:59 MAX  Ivo Marchetti off-line. Calls=1208, Len=55\n"
    "+ 25 Jul 14:09:21 OPUS Una Vale calling (9600 baud)\n"
    ": 25 Jul 14:11:38 OPUS Msg.area FIDONEWS\n"
    "+ 25 Jul 14:12:50 OPUS Una Vale off-line. Calls=120, Len=54\n";

// The job as a sysop sets it up: its copy with the settings at its top given these values.
void set_up_job(const std::string& path, const std::map<std::string, std::string>& settings) {
    std::istringstream in(e2e::read_file(EXAMPLES_DIR "/nightly.sh"));
    std::string out;
    std::map<std::string, bool> done;
    for (std::string line; std::getline(in, line);) {
        for (const auto& [name, value] : settings) {
            // Both ways of writing a setting are matched, and only at the start of a line. The "="
            // or ":=" after the name keeps TALWICK from also matching TALWICK_STATS. The whole
            // line becomes a plain assignment, so a value from the environment can't win over the
            // test's. The single quotes mean a value must not contain one itself.
            if (line.rfind(": \"${" + name + ":=", 0) == 0 || line.rfind(name + "=", 0) == 0) {
                line = name + "='" + value + "'";
                done[name] = true;
            }
        }
        out += line + "\n";
    }
    for (const auto& [name, value] : settings) {
        // Looking up a name that was never replaced inserts false, so a setting renamed in the
        // script fails here instead of leaving its default in force unnoticed.
        EXPECT_TRUE(done[name]) << "nightly.sh has no setting " << name;
    }
    e2e::write_file(path, out);
}

std::string without_time(std::string text) {
    const std::size_t at = text.find("Updated ");
    // Skips the 8 characters of "Updated " and replaces the 16 of a date and time to the minute,
    // as in "2026-08-01 03:00". Only the first one is replaced, and text without it comes back
    // unchanged.
    if (at != std::string::npos) text.replace(at + 8, 16, "<time>");
    return text;
}

struct Board {
    e2e::TempDir dir;
    std::map<std::string, std::string> settings;
    Board() {
        ::mkdir((dir / "stats").c_str(), 0755);
        ::mkdir((dir / "bulletins").c_str(), 0755);
        e2e::write_file(dir / "max.log", kBoardLog);
        e2e::write_file(dir / "AREAS.LST", "FIDONEWS The news\nNETMAIL  Private mail\n");
        settings = {
            {"BBS_DIR", dir.path()},
            {"SYSOP_NAME", "Jane_Doe"},
            {"TALWICK", TALWICK_BINARY},
            {"TALWICK_STATS", kStats},
            {"STATS_PERIOD", ""},  // all of the history: the log's dates are not today's
            {"STATS_AREAS", dir / "AREAS.LST"},
        };
    }
    // The script is rewritten on every run, so changes a test makes to settings take effect at the
    // next call.
    e2e::Result run_job(const std::string& step) {
        set_up_job(dir / "nightly.sh", settings);
        return e2e::run("sh", {dir / "nightly.sh", step}, dir.path());
    }
    // What talwick-stats itself gives for these arguments over the job's history.
    std::string made(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--db", dir / "stats/TALWICK.DB"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--areas", dir / "AREAS.LST"});
        const e2e::Result r = e2e::run(kStats, all, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        return without_time(r.screen);
    }
};

TEST(NightlyPublish, CountMakesTheBulletinsAndThePageSilently) {
    Board board;
    const e2e::Result r = board.run_job("count");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen, "");
    const std::string bulletin = e2e::read_file(board.dir / "bulletins/echotop.bbs");
    // The period starts at the log's first day because STATS_PERIOD is empty. A missing title
    // gives npos and fails too.
    EXPECT_EQ(bulletin.find("Echo area use from 24 Jul "), 17u);
    EXPECT_EQ(without_time(bulletin), board.made({"bulletin"}));
    EXPECT_EQ(without_time(e2e::read_file(board.dir / "bulletins/echotop.ans")),
              board.made({"bulletin", "--ansi"}));
    EXPECT_EQ(without_time(e2e::read_file(board.dir / "stats/echoareas.html")),
              board.made({"html"}));
}

TEST(NightlyPublish, TheDefaultPeriodIsTheLast30Days) {
    Board board;
    // Without an entry in the map, the script's own line stays as it is, so its default applies;
    // an empty value would mean all of the history.
    board.settings.erase("STATS_PERIOD");
    const e2e::Result r = board.run_job("count");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(without_time(e2e::read_file(board.dir / "bulletins/echotop.bbs")),
              board.made({"bulletin", "--days", "30"}));
}

TEST(NightlyPublish, AnOutputLeftEmptyIsNotMade) {
    Board board;
    board.settings["STATS_BULLETIN_ANSI"] = "";
    board.settings["STATS_PAGE"] = "";
    const e2e::Result r = board.run_job("count");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen, "");
    EXPECT_TRUE(e2e::file_exists(board.dir / "bulletins/echotop.bbs"));
    EXPECT_FALSE(e2e::file_exists(board.dir / "stats/echoareas.html"));
    EXPECT_FALSE(e2e::file_exists(board.dir / "bulletins/echotop.ans"));
}

// A page in a directory that is not there: the job says so before it starts and does nothing;
// the command it names makes everything once the directory is there.
TEST(NightlyPublish, APageInAMissingDirectoryStopsTheJobBeforeItStarts) {
    Board board;
    board.settings["STATS_PAGE"] = board.dir / "nowhere/echoareas.html";
    // An older bulletin put there beforehand shows whether the stopped job touched any output.
    e2e::write_file(board.dir / "bulletins/echotop.ans", "the one of the night before\r\n");
    const e2e::Result r = board.run_job("count");
    EXPECT_EQ(r.exit_code, 1);
    const std::string host = e2e::run("uname", {"-n"}, board.dir.path()).screen;
    // uname ends its line with a newline, which is cut off before the name goes into the expected
    // report.
    EXPECT_EQ(r.screen, "Nightly job of " + host.substr(0, host.size() - 1) + " failed\n" +
                            "The directory " + (board.dir / "nowhere") +
                            " (STATS_PAGE's) is missing: make it, owned by the board's user.\n"
                            "Not done:\n"
                            "  - nothing: the job stopped before its first step\n"
                            "To finish the night's work without counting anything twice, once the "
                            "cause is mended, run:\n  " +
                            (board.dir / "nightly.sh") + " count\n");
    EXPECT_EQ(e2e::read_file(board.dir / "bulletins/echotop.ans"), "the one of the night before\r\n");
    EXPECT_TRUE(e2e::file_exists(board.dir / "max.log"));
    EXPECT_FALSE(e2e::file_exists(board.dir / "stats/TALWICK.DAT"));

    ::mkdir((board.dir / "nowhere").c_str(), 0755);
    // Runs the same step the report names; the log is still in place, so this run does the whole
    // night's work.
    const e2e::Result again = board.run_job("count");
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.screen, "");
    EXPECT_EQ(without_time(e2e::read_file(board.dir / "nowhere/echoareas.html")), board.made({"html"}));
    EXPECT_EQ(without_time(e2e::read_file(board.dir / "bulletins/echotop.ans")),
              board.made({"bulletin", "--ansi"}));
}

}  // namespace
