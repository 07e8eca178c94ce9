// The nightly job's monthly drop list: off by default; when set, the first night of a month it
// runs, the drop table and the areafix body go to the sysop (printed for cron without MAIL_TO),
// and not again that month.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>

#include "e2e/harness.h"

namespace {

// The job with the settings at its top given these values.
std::string job_with(const std::map<std::string, std::string>& settings) {
    std::istringstream in(e2e::read_file(EXAMPLES_DIR "/nightly.sh"));
    std::string out;
    std::map<std::string, bool> done;
    for (std::string line; std::getline(in, line);) {
        for (const auto& [name, value] : settings) {
            if (line.rfind(name + "=", 0) == 0) {
                line = name + "='" + value + "'";
                done[name] = true;
            }
        }
        out += line + "\n";
    }
    for (const auto& [name, value] : settings) {
        EXPECT_TRUE(done[name]) << "nightly.sh has no setting " << name;
    }
    return out;
}

TEST(NightlyDropList, MailedOnceAMonthWhenSetAndNeverByDefault) {
    e2e::TempDir dir;
    ::mkdir((dir / "stats").c_str(), 0755);
    ::mkdir((dir / "bulletins").c_str(), 0755);
    e2e::write_file(dir / "max.log",
                    "+ 24 Jul 08:36:00 MAX  Ivo Marchetti calling (local)\n"
                    ": 24 Jul 08:36:20 MAX  Msg.area sysops\n"
                    ": 24 Jul 08:36:26 MAX  Msg.area FIDONEWS\n"
                    "+ 25 Jul 14:09:21 OPUS Una Vale calling (9600 baud)\n"
                    ": 25 Jul 14:11:38 OPUS Msg.area FIDONEWS\n");
    e2e::write_file(dir / "AREAS.LST", "FIDONEWS The news\nNETMAIL  Private mail\n");
    std::map<std::string, std::string> settings = {
        {"BBS_DIR", dir.path()},
        {"SYSOP_NAME", "Jane_Doe"},
        {"TALWICK", TALWICK_BINARY},
        {"TALWICK_STATS", TALWICK_STATS_BINARY},
        {"STATS_AREAS", dir / "AREAS.LST"},
        {"MAIL_TO", ""},
    };
    e2e::RunOptions options;
    options.faketime = "2026-08-01 03:00:00";

    // Off by default: the job is silent.
    e2e::write_file(dir / "nightly.sh", job_with(settings));
    e2e::Result r = e2e::run("sh", {dir / "nightly.sh", "count"}, dir.path(), options);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(r.screen, "");

    settings["DROP_LIST_MONTHLY"] = "yes";
    e2e::write_file(dir / "nightly.sh", job_with(settings));
    r = e2e::run("sh", {dir / "nightly.sh", "publish"}, dir.path(), options);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    const std::size_t first_line = r.screen.find('\n');
    ASSERT_NE(first_line, std::string::npos);
    // "Drop list of HOST, 2026-08"
    EXPECT_EQ(r.screen.substr(0, 13), "Drop list of ");
    EXPECT_EQ(r.screen.substr(first_line - 9, 9), ", 2026-08");
    EXPECT_EQ(r.screen.substr(first_line + 1),
              "Areas to drop, the last 90 days, 2026-05-04 to 2026-08-01: 1 of 2 areas of the "
              "list with at most 0 entries\n"
              "\n"
              "Area           Entries  Callers  Last entry  Description\n"
              "NETMAIL              0        0  never       Private mail\n"
              "\n"
              "Entered, not carried: 1\n"
              "\n"
              "Area           Entries  Callers  Last entry\n"
              "SYSOPS               1        1  2026-07-24\n"
              "\n"
              "To drop them, send this to the uplink's area manager:\n"
              "\n"
              "-NETMAIL\n");
    // Once a month: the next night says nothing, the next month again.
    r = e2e::run("sh", {dir / "nightly.sh", "publish"}, dir.path(), options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen, "");
    options.faketime = "2026-09-02 03:00:00";
    r = e2e::run("sh", {dir / "nightly.sh", "publish"}, dir.path(), options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.screen.find(", 2026-09\nAreas to drop, the last 90 days, 2026-06-05 to "
                            "2026-09-02: 1 of 2 areas"),
              std::string::npos)
        << r.screen;
}

}  // namespace
