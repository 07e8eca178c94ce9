// The nightly job counts every day's log exactly once, also when talwick is killed in the middle
// of its run: before its commit (nothing changed, the log is counted by the next try), after its
// commit record (the next talwick run completes it, the log must not be counted again), or after
// its commit point (everything in place).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "tests/fixtures/talwick_records.h"

namespace {

struct KillCase {
    const char* name;
    std::string strace;  // what strace makes of talwick's run; empty: an ordinary run
    int first_status;    // the job's exit status after the first try
};

// The total of FIDONEWS in a data file of the current layout.
int fidonews_total(const std::string& data) {
    for (std::size_t at = 26; at + 26 <= data.size(); at += 26) {
        if (data.compare(at + 1, 8, "FIDONEWS") == 0) {
            return static_cast<std::int16_t>(static_cast<std::uint8_t>(data[at + 22]) |
                                             static_cast<std::uint8_t>(data[at + 23]) << 8);
        }
    }
    return -1;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("not in the script: " + from);
    return text.replace(at, from.size(), to);
}

class NightlyCount : public testing::TestWithParam<KillCase> {};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

TEST_P(NightlyCount, CountsTheLogOnceWhereverTalwickIsKilled) {
    const KillCase& c = GetParam();
    if (!c.strace.empty() && std::system("command -v strace >/dev/null 2>&1") != 0) {
        FAIL() << "strace is not installed (.ci/run installs it)";
    }
    e2e::TempDir bbs;
    for (const char* dir : {"stats", "logs", "bulletins"}) {
        ASSERT_EQ(::mkdir((bbs / dir).c_str(), 0755), 0);
    }
    e2e::write_file(bbs / "stats/TALWICK.DAT",
                    records::kHeader + records::newrec("FIDONEWS", 33400, 33450, 17, 3));
    e2e::write_file(bbs / "stats/TALWICK.BAK", records::kHeader);
    e2e::write_file(bbs / "stats/TALWICK.RPT", "the last report\r\n");
    e2e::write_file(bbs / "max.log",
                    "+ 12 Aug 14:00:00 MAX  John Doe calling from far away\n"
                    "# 12 Aug 14:03:07 MAX  Msg.area fidonews\n");

    // The sysop's copy of the job, its settings set at the top as the script asks.
    std::string script = e2e::read_file(EXAMPLES_DIR "/nightly.sh");
    script = replaced(script, "BBS_DIR=/var/lib/bbs", "BBS_DIR=" + bbs.path());
    script = replaced(script, "TALWICK=talwick\n", "TALWICK=" + (bbs / "talwick") + "\n");
    script = replaced(script, "TALWICK_STATS=talwick-stats", "TALWICK_STATS=" TALWICK_STATS_BINARY);
    e2e::write_file(bbs / "nightly.sh", script);
    const std::string ordinary = std::string("#!/bin/sh\nexec ") + TALWICK_BINARY + " \"$@\"\n";
    const std::string faulty =
        "#!/bin/sh\nexec strace -f -o /dev/null " + c.strace + " " + TALWICK_BINARY + " \"$@\"\n";
    auto use = [&](const std::string& wrapper) {
        e2e::write_file(bbs / "talwick", wrapper);
        ASSERT_EQ(::chmod((bbs / "talwick").c_str(), 0755), 0);
    };

    use(c.strace.empty() ? ordinary : faulty);
    const e2e::Result first = e2e::run("sh", {bbs / "nightly.sh", "count"}, bbs.path());
    EXPECT_EQ(first.exit_code, c.first_status) << first.screen;

    // The next night's try, and then an ordinary talwick run over an empty log, which completes
    // whatever the killed run left: the day's log has been counted once.
    use(ordinary);
    const e2e::Result second = e2e::run("sh", {bbs / "nightly.sh", "count"}, bbs.path());
    e2e::write_file(bbs / "empty.log", "");
    const e2e::Result last = e2e::run(TALWICK_BINARY, {bbs / "empty.log", "-M"}, bbs / "stats");
    EXPECT_EQ(last.exit_code, 0) << last.screen;
    EXPECT_EQ(fidonews_total(e2e::read_file(bbs / "stats/TALWICK.DAT")), 18)
        << first.screen << second.screen << last.screen;
}

const KillCase kKillCases[] = {
    {"OrdinaryRun", "", 0},
    // The first hard link of the commit: no record yet, nothing has changed.
    {"KilledBeforeTheCommitRecord", "-e trace=link -e inject=link:signal=SIGKILL:when=1", 1},
    // The first rename: the record is written, the new data file is in place, the report not.
    {"KilledAfterTheCommitRecord", "-e trace=rename -e inject=rename:signal=SIGKILL:when=1", 1},
    // The lock file's removal, the run's last step: everything is in place.
    {"KilledAfterTheCommitPoint", "-e trace=unlink -e inject=unlink:signal=SIGKILL:when=4", 1},
};

INSTANTIATE_TEST_SUITE_P(Nightly, NightlyCount, testing::ValuesIn(kKillCases),
                         [](const testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
