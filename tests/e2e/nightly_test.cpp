// The nightly job of examples/: the script as a sysop sets it up (its settings edited at its
// top), the crontab as shipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kExamples = EXAMPLES_DIR;

// The script with the given settings lines put in place of its own ("NAME=value").
std::string script_with(const std::vector<std::string>& settings) {
    std::istringstream in(e2e::read_file(kExamples + "/nightly.sh"));
    std::string out;
    std::set<std::string> replaced;
    for (std::string line; std::getline(in, line);) {
        for (const std::string& setting : settings) {
            const std::string name = setting.substr(0, setting.find('=') + 1);
            if (line.rfind(name, 0) == 0) {
                line = setting;
                replaced.insert(name);
            }
        }
        out += line + "\n";
    }
    EXPECT_EQ(replaced.size(), settings.size()) << "a setting is missing at the script's top";
    return out;
}

// A board in `dir`: the sample user file and log, a statistics directory whose data file and
// report a run before left under lower-case names, as a sysop may have them.
void make_board(const e2e::TempDir& dir) {
    for (const char* sub : {"/bbs", "/bbs/stats", "/bbs/bulletins"}) {
        ASSERT_EQ(::mkdir((dir.path() + sub).c_str(), 0755), 0);
    }
    const std::string bbs = dir / "bbs";
    ASSERT_EQ(e2e::run("bash", {kExamples + "/make_users.sh", "user.bbs"}, bbs).exit_code, 0);
    e2e::write_file(bbs + "/max.log", e2e::read_file(kExamples + "/sample.log"));
    const std::string stats = bbs + "/stats";
    e2e::write_file(stats + "/old.log", e2e::read_file(kExamples + "/sample.log"));
    ASSERT_EQ(e2e::run(TALWICK_BINARY, {"old.log", "-Q"}, stats).exit_code, 0);
    ASSERT_EQ(std::rename((stats + "/TALWICK.DAT").c_str(), (stats + "/talwick.dat").c_str()), 0);
    ASSERT_EQ(std::rename((stats + "/TALWICK.RPT").c_str(), (stats + "/talwick.rpt").c_str()), 0);
    ASSERT_EQ(std::remove((stats + "/old.log").c_str()), 0);
}

// The settings at the top of the script win over the environment, and the report reaches the
// bulletins under whatever spelling talwick found it.
TEST(NightlyJob, RunsWithTheScriptsOwnSettingsAndLowerCaseFiles) {
    e2e::TempDir dir;
    make_board(dir);
    const std::string bbs = dir / "bbs";
    const std::string stats = bbs + "/stats";
    const std::string data_before = e2e::read_file(stats + "/talwick.dat");
    e2e::write_file(bbs + "/nightly.sh",
                    script_with({"BBS_DIR=" + bbs, std::string("MORVANE=") + MORVANE_BINARY,
                                 std::string("TALWICK=") + TALWICK_BINARY,
                                 std::string("TALWICK_STATS=") + TALWICK_STATS_BINARY}));

    // What the environment says is not taken: the board is not there, and Aldo Quern is not
    // the sysop of this script (Jane Doe is), so his sessions are counted.
    const e2e::Result r = e2e::run(
        "env",
        {"BBS_DIR=/nonexistent", "SYSOP_NAME=Aldo_Quern", "STATS_DIR=/", "sh", bbs + "/nightly.sh"},
        bbs);
    EXPECT_EQ(r.exit_code, 0) << r.screen << r.errors;
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(e2e::list_dir(stats),
              (std::vector<std::string>{"TALWICK.BAK", "TALWICK.DB", "echoareas.html",
                                        "talwick.dat", "talwick.rpt"}));
    EXPECT_EQ(e2e::read_file(stats + "/TALWICK.BAK"), data_before);
    EXPECT_EQ(e2e::read_file(bbs + "/bulletins/echouse.txt"),
              e2e::read_file(stats + "/talwick.rpt"));

    // The same count by hand, with the script's sysop.
    const std::vector<std::string> logs = e2e::list_dir(bbs + "/logs");
    ASSERT_EQ(logs.size(), 2u);  // the day's log and the mark that it is counted
    const std::string day_log = bbs + "/logs/" + logs[1];
    ASSERT_EQ(day_log.substr(day_log.size() - 4), ".log");
    e2e::TempDir by_hand;
    e2e::write_file(by_hand / "TALWICK.DAT", data_before);
    ASSERT_EQ(e2e::run(TALWICK_BINARY, {day_log, "-SJane_Doe", "-Q"}, by_hand.path()).exit_code, 0);
    EXPECT_EQ(e2e::read_file(stats + "/talwick.rpt"), e2e::read_file(by_hand / "TALWICK.RPT"));
    EXPECT_EQ(e2e::read_file(stats + "/talwick.dat"), e2e::read_file(by_hand / "TALWICK.DAT"));
    // And the day's log in the usage history, imported with the same sysop.
    ASSERT_EQ(e2e::run(TALWICK_STATS_BINARY, {"import", "--sysop", "Jane_Doe", day_log}, by_hand.path())
                  .exit_code,
              0);
    const std::vector<std::string> top = {"top", "--format", "csv"};
    std::vector<std::string> nightly_top = {"--db", stats + "/TALWICK.DB"};
    nightly_top.insert(nightly_top.end(), top.begin(), top.end());
    EXPECT_EQ(e2e::run(TALWICK_STATS_BINARY, nightly_top, bbs).screen,
              e2e::run(TALWICK_STATS_BINARY, top, by_hand.path()).screen);
}

// A history that is not one: talwick's count stands, the import fails and says why, and
// `nightly.sh import` tries again once the cause is mended.
TEST(NightlyJob, AFailedImportIsReportedAndCanBeRunAgain) {
    e2e::TempDir dir;
    make_board(dir);
    const std::string bbs = dir / "bbs";
    const std::string stats = bbs + "/stats";
    e2e::write_file(stats + "/TALWICK.DB", "not a history\r\n");
    e2e::write_file(bbs + "/nightly.sh",
                    script_with({"BBS_DIR=" + bbs, std::string("MORVANE=") + MORVANE_BINARY,
                                 std::string("TALWICK=") + TALWICK_BINARY,
                                 std::string("TALWICK_STATS=") + TALWICK_STATS_BINARY}));
    const e2e::Result failed = e2e::run("sh", {bbs + "/nightly.sh"}, bbs);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.screen.find(stats + "/TALWICK.DB is not a talwick-stats history (exit 3); it "
                                 "was left alone.\n"),
              std::string::npos)
        << failed.screen;
    EXPECT_EQ(e2e::read_file(stats + "/TALWICK.DB"), "not a history\r\n");
    EXPECT_EQ(e2e::read_file(bbs + "/bulletins/echouse.txt"), e2e::read_file(stats + "/talwick.rpt"));

    ASSERT_EQ(std::remove((stats + "/TALWICK.DB").c_str()), 0);
    const e2e::Result again = e2e::run("sh", {bbs + "/nightly.sh", "import"}, bbs);
    EXPECT_EQ(again.exit_code, 0) << again.screen;
    EXPECT_EQ(again.screen, "");
    EXPECT_NE(e2e::run(TALWICK_STATS_BINARY, {"--db", stats + "/TALWICK.DB", "top"}, bbs).screen.find(
                  " entries in "),
              std::string::npos);
}

// The crontab as shipped sets nothing the script has a setting for: only cron's own variables.
TEST(NightlyJob, TheCrontabSetsOnlyCronsOwnVariables) {
    std::istringstream crontab(e2e::read_file(kExamples + "/crontab"));
    std::set<std::string> set_there;
    std::vector<std::string> jobs;
    for (std::string line; std::getline(crontab, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && line.find(' ') > eq) {
            set_there.insert(line.substr(0, eq));
        } else {
            jobs.push_back(line);
        }
    }
    EXPECT_EQ(set_there, (std::set<std::string>{"MAILTO", "PATH", "SHELL"}));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], "15   0  *   *   *    /var/lib/bbs/nightly.sh");
}

}  // namespace
