// The nightly job of examples/ with each of its steps failing in turn, killed before and after
// each command it runs, and over two nights whose first was killed inside talwick's commit: every
// log ends up counted once in TALWICK.DAT and in the history, and every failure names the one
// command that finishes the work.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kExamples = EXAMPLES_DIR;

void make_executable(const std::string& path, const std::string& text) {
    e2e::write_file(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// A board as the job's header asks for it, with a history and a data file of an earlier log.
struct Board {
    e2e::TempDir dir;
    std::string bbs = dir / "bbs";
    std::string stats = bbs + "/stats";
    std::map<std::string, std::string> settings;
    std::string data_before;  // TALWICK.DAT before the job
    std::string old_log = dir / "old.log";

    Board() {
        for (const char* sub : {"/bbs", "/bbs/stats", "/bbs/bulletins", "/tmp"}) {
            ::mkdir((dir.path() + sub).c_str(), 0755);
        }
        e2e::run("bash", {kExamples + "/make_users.sh", "user.bbs"}, bbs);
        const std::string sample = e2e::read_file(kExamples + "/sample.log");
        // The earlier log: the first half of the sample; the day's log: all of it.
        e2e::write_file(old_log, sample.substr(0, sample.rfind('\n', sample.size() / 2) + 1));
        e2e::write_file(bbs + "/max.log", sample);
        e2e::run(TALWICK_BINARY, {old_log, "-SJane_Doe", "-Q"}, stats);
        e2e::run(TALWICK_STATS_BINARY,
                 {"--db", stats + "/TALWICK.DB", "import", "-q", "--sysop", "Jane_Doe", old_log},
                 stats);
        data_before = e2e::read_file(stats + "/TALWICK.DAT");
        settings = {{"BBS_DIR", bbs},
                    {"MORVANE", MORVANE_BINARY},
                    {"TALWICK", TALWICK_BINARY},
                    {"TALWICK_STATS", TALWICK_STATS_BINARY},
                    {"STATS_PERIOD", ""}};
    }
    // A board of its own, as `from` is now: its files copied, its settings moved with it.
    explicit Board(const Board& from) : data_before(from.data_before) {
        std::filesystem::copy(from.dir.path(), dir.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks);
        settings = from.settings;
        settings["BBS_DIR"] = bbs;
    }

    std::string job() const { return bbs + "/nightly.sh"; }

    // The sysop's copy of the job with the settings at its top.
    void set_up() const {
        std::istringstream in(e2e::read_file(kExamples + "/nightly.sh"));
        std::string out;
        std::size_t done = 0;
        for (std::string line; std::getline(in, line);) {
            for (const auto& [name, value] : settings) {
                if (line.rfind(name + "=", 0) == 0) {
                    line = name + "='" + value + "'";
                    ++done;
                }
            }
            out += line + "\n";
        }
        EXPECT_EQ(done, settings.size()) << "a setting is missing at the script's top";
        make_executable(job(), out);
    }

    e2e::Result run(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) const {
        std::vector<std::string> all = {"TMPDIR=" + (dir / "tmp")};
        all.insert(all.end(), env.begin(), env.end());
        all.push_back("sh");
        all.push_back(job());
        all.insert(all.end(), args.begin(), args.end());
        return e2e::run("env", all, bbs);
    }

    // The archived logs, oldest first.
    std::vector<std::string> day_logs() const {
        std::vector<std::string> logs;
        if (!e2e::file_exists(bbs + "/logs")) return logs;
        for (const std::string& name : e2e::list_dir(bbs + "/logs")) {
            if (name.rfind("max-", 0) == 0) logs.push_back(bbs + "/logs/" + name);
        }
        return logs;
    }

    // TALWICK.DAT and the history's entries as they must be: the earlier data file and history
    // with each archived log counted and imported once, by hand.
    struct Counted {
        std::string data;
        std::string entries;
    };
    Counted counted_once() const {
        e2e::TempDir by_hand;
        e2e::write_file(by_hand / "TALWICK.DAT", data_before);
        e2e::run(TALWICK_STATS_BINARY, {"import", "-q", "--sysop", "Jane_Doe", old_log},
                 by_hand.path());
        for (const std::string& log : day_logs()) {
            EXPECT_EQ(e2e::run(TALWICK_BINARY, {log, "-SJane_Doe", "-Q"}, by_hand.path()).exit_code,
                      0);
            EXPECT_EQ(e2e::run(TALWICK_STATS_BINARY, {"import", "-q", "--sysop", "Jane_Doe", log},
                               by_hand.path())
                          .exit_code,
                      0);
        }
        return {e2e::read_file(by_hand / "TALWICK.DAT"),
                e2e::run(TALWICK_STATS_BINARY, {"top", "--format", "csv"}, by_hand.path()).screen};
    }
    void expect_counted(const Counted& once, const std::string& context) const {
        EXPECT_EQ(e2e::read_file(stats + "/TALWICK.DAT"), once.data) << context;
        EXPECT_EQ(e2e::run(TALWICK_STATS_BINARY,
                           {"--db", stats + "/TALWICK.DB", "top", "--format", "csv"}, bbs)
                      .screen,
                  once.entries)
            << context;
    }
    void expect_each_log_counted_once(const std::string& context) const {
        expect_counted(counted_once(), context);
    }
};

// The mail's last lines: what was not done and the command that finishes it.
std::string mail_tail(const std::vector<std::string>& not_done, const std::string& command) {
    std::string text = "Not done:\n";
    for (const std::string& line : not_done) text += "  - " + line + "\n";
    return text +
           "To finish the night's work without counting anything twice, once the cause is "
           "mended, run:\n  " +
           command + "\n";
}

struct StepCase {
    const char* name;
    std::function<void(Board&)> fail;  // breaks the step
    std::function<void(Board&)> mend;  // mends the cause
    std::string cause;                 // the line that says why
    std::vector<std::string> not_done;
    std::string finish;                // the finishing command's argument
    bool counted = true;               // the failed run counted and imported the day's log
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class NightlyStep : public testing::TestWithParam<StepCase> {};

// The job fails at one step, says what was done and what not, and the command it names, run once
// the cause is mended, finishes the work with every log counted and imported once.
TEST_P(NightlyStep, AFailedStepSaysWhatIsLeftAndItsCommandFinishesIt) {
    const StepCase& c = GetParam();
    Board board;
    c.fail(board);
    board.set_up();
    const e2e::Result failed = board.run({});
    EXPECT_EQ(failed.exit_code, 1) << failed.screen;
    EXPECT_EQ(failed.errors, "");
    std::string cause = c.cause;
    for (std::size_t at; (at = cause.find("BBS")) != std::string::npos;) {
        cause.replace(at, 3, board.bbs);
    }
    EXPECT_NE(failed.screen.find(cause + "\n"), std::string::npos) << failed.screen;
    std::vector<std::string> not_done;
    for (std::string line : c.not_done) {
        for (std::size_t at; (at = line.find("BBS")) != std::string::npos;) {
            line.replace(at, 3, board.bbs);
        }
        not_done.push_back(line);
    }
    const std::string command = board.job() + (c.finish.empty() ? "" : " " + c.finish);
    const std::string tail = mail_tail(not_done, command);
    ASSERT_GE(failed.screen.size(), tail.size());
    EXPECT_EQ(failed.screen.substr(failed.screen.size() - tail.size()), tail) << failed.screen;
    // A step that failed after the count skipped neither the count nor the import.
    if (c.counted) {
        ASSERT_EQ(board.day_logs().size(), 1u);
        board.expect_each_log_counted_once("after the failed run");
    }

    c.mend(board);
    std::vector<std::string> args;
    if (!c.finish.empty()) args.push_back(c.finish);
    const e2e::Result finished = board.run(args);
    EXPECT_EQ(finished.exit_code, 0) << finished.screen;
    EXPECT_EQ(finished.screen, "");
    ASSERT_EQ(board.day_logs().size(), 1u);
    board.expect_each_log_counted_once(failed.screen);
    EXPECT_EQ(e2e::read_file(board.bbs + "/bulletins/echouse.txt"),
              e2e::read_file(board.stats + "/TALWICK.RPT"));
    for (const char* output : {"bulletins/echotop.bbs", "bulletins/echotop.ans", "stats/echoareas.html"}) {
        EXPECT_TRUE(e2e::file_exists(board.bbs + "/" + output)) << output;
    }
    // A night later, with nothing new: nothing is counted again.
    const e2e::Result again = board.run({"count"});
    EXPECT_EQ(again.exit_code, 0) << again.screen;
    board.expect_each_log_counted_once("again");
}

void remove_path(const std::string& path) { ASSERT_EQ(std::remove(path.c_str()), 0) << path; }
void make_dir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

const StepCase kStepCases[] = {
    {"UserFileMissing",
     [](Board& b) { ASSERT_EQ(std::rename((b.bbs + "/user.bbs").c_str(), (b.dir / "away").c_str()), 0); },
     [](Board& b) { ASSERT_EQ(std::rename((b.dir / "away").c_str(), (b.bbs + "/user.bbs").c_str()), 0); },
     "morvane found no user file BBS/user.bbs (exit 2).",
     {"the reset of the callers (morvane -D): the user file is as it was"},
     "reset"},
    {"UserFileOfALaterBoard",
     [](Board& b) {
         std::string users = e2e::read_file(b.bbs + "/user.bbs");
         users[161] = 12;
         e2e::write_file(b.bbs + "/user.bbs", users);
     },
     [](Board& b) { e2e::run("bash", {kExamples + "/make_users.sh", "user.bbs"}, b.bbs); },
     "BBS/user.bbs is not a user file of 180-byte records (exit 8): its records are of a later "
     "board's length. Set USER_FILE to the board's 180-byte user file.",
     {"the reset of the callers (morvane -D): the user file is as it was"},
     "reset"},
    {"DataFileDamaged",
     [](Board& b) { e2e::write_file(b.stats + "/TALWICK.DAT", b.data_before + "x"); },
     [](Board& b) { e2e::write_file(b.stats + "/TALWICK.DAT", b.data_before); },
     "The data file BBS/stats/TALWICK.DAT is damaged (exit 100).",
     {"the count of BBS/logs/max-DAY.log: it stays in BBS/logs to be counted, TALWICK.DAT is as it was"},
     "count", false},
    {"ReportCopyFails",
     [](Board& b) { make_dir(b.bbs + "/bulletins/echouse.txt"); },
     [](Board& b) { remove_path(b.bbs + "/bulletins/echouse.txt"); },
     "The report could not be copied to BBS/bulletins/echouse.txt; it is in BBS/stats/TALWICK.RPT.",
     {"the report in the bulletins (BBS/bulletins/echouse.txt)"},
     "count"},
    {"ImportFails",
     [](Board& b) {
         ASSERT_EQ(std::rename((b.stats + "/TALWICK.DB").c_str(), (b.dir / "db").c_str()), 0);
         e2e::write_file(b.stats + "/TALWICK.DB", "not a history\r\n");
     },
     [](Board& b) {
         ASSERT_EQ(std::rename((b.dir / "db").c_str(), (b.stats + "/TALWICK.DB").c_str()), 0);
     },
     "BBS/stats/TALWICK.DB is not a talwick-stats history (exit 3); it was left alone.",
     {"the import of BBS/logs/max-DAY.log into the history: the history is as it was",
      "the bulletins and the web page: they wait for the history to have every counted log"},
     "import", false},
    {"BulletinFails",
     [](Board& b) { make_dir(b.bbs + "/bulletins/echotop.bbs"); },
     [](Board& b) { remove_path(b.bbs + "/bulletins/echotop.bbs"); },
     "The bulletin could not be written to BBS/bulletins/echotop.bbs (exit 1): is its directory "
     "there, may the board's user write it, is the disk full? The one of the night before is kept.",
     {"the bulletin (BBS/bulletins/echotop.bbs): the one of the night before is kept"},
     "publish"},
    {"AnsiBulletinFails",
     [](Board& b) { make_dir(b.bbs + "/bulletins/echotop.ans"); },
     [](Board& b) { remove_path(b.bbs + "/bulletins/echotop.ans"); },
     "The ANSI bulletin could not be written to BBS/bulletins/echotop.ans (exit 1): is its "
     "directory there, may the board's user write it, is the disk full? The one of the night "
     "before is kept.",
     {"the ANSI bulletin (BBS/bulletins/echotop.ans): the one of the night before is kept"},
     "publish"},
    {"PageFails",
     [](Board& b) { make_dir(b.stats + "/echoareas.html"); },
     [](Board& b) { remove_path(b.stats + "/echoareas.html"); },
     "The web page could not be written to BBS/stats/echoareas.html (exit 1): is its directory "
     "there, may the board's user write it, is the disk full? The one of the night before is kept.",
     {"the web page (BBS/stats/echoareas.html): the one of the night before is kept"},
     "publish"},
    {"BulletinsDirectoryMissing",
     [](Board& b) { ASSERT_EQ(::rmdir((b.bbs + "/bulletins").c_str()), 0); },
     [](Board& b) { make_dir(b.bbs + "/bulletins"); },
     "The directory BBS/bulletins (BULLETIN's) is missing: make it, owned by the board's user.",
     {"nothing: the job stopped before its first step"},
     "", false},
    {"BoardLogNameTooLongForMorvane",
     [](Board& b) {
         std::string longer = b.bbs + "/";
         while (longer.size() < 70) longer += "./";
         b.settings["BOARD_LOG"] = longer + "max.log";
     },
     [](Board& b) {
         b.settings.erase("BOARD_LOG");
         b.set_up();
     },
     " characters long; morvane takes names of up to 63: set a shorter path (a symbolic link to "
     "the board's directory serves).",
     {"nothing: the job stopped before its first step"},
     "", false},
    {"BoardLogMissing",
     [](Board& b) {
         ASSERT_EQ(std::rename((b.bbs + "/max.log").c_str(), (b.dir / "max.log").c_str()), 0);
     },
     [](Board& b) {
         // The board's log found again, put back where the board writes (morvane -L has made
         // one meanwhile: the lines go at its end).
         const std::string found = e2e::read_file(b.dir / "max.log");
         const std::string made = b.bbs + "/MAX.LOG";
         e2e::write_file(made, e2e::read_file(made) + found);
     },
     "The board log BBS/max.log is missing: there is no log of DAY to count. If the board wrote "
     "it elsewhere, put it back as BBS/max.log before the finishing command.",
     {"the log of DAY: the board log BBS/max.log is missing"},
     "count", false},
};

std::string yesterday() {
    const e2e::Result r = e2e::run("date", {"-d", "yesterday", "+%Y%m%d"}, "/");
    return r.screen.substr(0, 8);
}

std::vector<StepCase> step_cases() {
    std::vector<StepCase> cases;
    const std::string day = yesterday();
    for (StepCase c : kStepCases) {
        for (std::string* text : {&c.cause}) {
            for (std::size_t at; (at = text->find("DAY")) != std::string::npos;) text->replace(at, 3, day);
        }
        for (std::string& line : c.not_done) {
            for (std::size_t at; (at = line.find("DAY")) != std::string::npos;) line.replace(at, 3, day);
        }
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Nightly, NightlyStep, testing::ValuesIn(step_cases()),
                         [](const testing::TestParamInfo<StepCase>& info) {
                             return std::string(info.param.name);
                         });

// Every command of the job that changes a file, in a directory put first on its PATH: each counts
// itself and, at the chosen count, kills the whole job (its process group) before or after doing
// its work. (A kill before or after a command that only reads is a kill before the next one that
// writes.)
void make_shims(const Board& board, const std::string& shims) {
    make_dir(shims);
    std::string text =
        "#!/bin/sh\n"
        "name=${0##*/}\n"
        "n=$(( $(/bin/cat \"$SHIM_COUNT\" 2>/dev/null || echo 0) + 1 ))\n"
        "echo $n >\"$SHIM_COUNT\"\n"
        "[ \"$n\" = \"$SHIM_KILL_AT\" ] && [ \"$SHIM_WHEN\" = before ] && kill -KILL 0\n"
        "case $name in\n"
        "  talwick) real=" TALWICK_BINARY " ;;\n"
        "  talwick-stats) real=" TALWICK_STATS_BINARY " ;;\n"
        "  *) real=/usr/bin/$name; [ -x \"$real\" ] || real=/bin/$name ;;\n"
        "esac\n"
        "\"$real\" \"$@\"\n"
        "rc=$?\n"
        "[ \"$n\" = \"$SHIM_KILL_AT\" ] && [ \"$SHIM_WHEN\" = after ] && kill -KILL 0\n"
        "exit $rc\n";
    make_executable(shims + "/shim", text);
    for (const char* name : {"talwick", "talwick-stats", "mv", "cp", "rm", "sync", "mkdir"}) {
        ASSERT_EQ(::symlink((shims + "/shim").c_str(), (shims + "/" + name).c_str()), 0);
    }
    (void)board;
}

struct KillPoints {
    const char* when;  // "before" or "after" the command
    int first;         // the first command killed at, then every kShards-th
};
constexpr int kShards = 3;
void PrintTo(const KillPoints& k, std::ostream* os) { *os << k.when << " command " << k.first; }
class NightlyKill : public testing::TestWithParam<KillPoints> {};

// The job killed before (after) each command it runs, then run again as the next night would:
// the day's log is counted and imported once, and the run after the kill ends well. The kill
// points are shared out among a few tests that run side by side.
TEST_P(NightlyKill, KilledAtEveryStepTheLogIsCountedOnce) {
    if (std::system("command -v setsid >/dev/null 2>&1") != 0) FAIL() << "setsid is not installed";
    int commands = 0;
    Board::Counted once;  // the same for every board: the same logs
    const Board fresh;    // each try on a copy of it
    {
        const char* when = GetParam().when;
        for (int at = GetParam().first;; at += kShards) {
            Board board(fresh);
            const std::string shims = board.dir / "shims";
            make_shims(board, shims);
            board.settings["TALWICK"] = shims + "/talwick";
            board.settings["TALWICK_STATS"] = shims + "/talwick-stats";
            board.set_up();
            const std::string path = "PATH=" + shims + ":/usr/bin:/bin";
            const std::string count = "SHIM_COUNT=" + (board.dir / "count");
            e2e::Result killed =
                e2e::run("env",
                         {"TMPDIR=" + (board.dir / "tmp"), path, count,
                          "SHIM_KILL_AT=" + std::to_string(at), std::string("SHIM_WHEN=") + when,
                          "setsid", "-w", "sh", board.job(), "count"},
                         board.bbs);
            const int ran = std::stoi(e2e::read_file(board.dir / "count"));
            if (ran < at) {  // the run went to its end: every command has had its kill
                EXPECT_EQ(killed.exit_code, 0) << killed.screen;
                if (commands == 0) commands = ran;
                EXPECT_EQ(ran, commands);
                break;
            }
            const std::string context = std::string("killed ") + when + " command " + std::to_string(at);
            const e2e::Result next = board.run({"count"}, {path, count, "SHIM_KILL_AT=0"});
            EXPECT_EQ(next.exit_code, 0) << context << "\n" << next.screen;
            EXPECT_EQ(next.screen, "") << context;
            ASSERT_EQ(board.day_logs().size(), 1u) << context;
            if (once.data.empty()) once = board.counted_once();
            board.expect_counted(once, context);
            EXPECT_FALSE(e2e::file_exists(board.bbs + "/logs/.nightly-intent")) << context;
        }
    }
    EXPECT_GT(commands, 15);
}

INSTANTIATE_TEST_SUITE_P(
    Nightly, NightlyKill,
    testing::Values(KillPoints{"before", 1}, KillPoints{"before", 2}, KillPoints{"before", 3},
                    KillPoints{"after", 1}, KillPoints{"after", 2}, KillPoints{"after", 3}),
    [](const testing::TestParamInfo<KillPoints>& info) {
        return std::string(info.param.when) == "before"
                   ? "BeforeCommand" + std::to_string(info.param.first) + "AndEveryThird"
                   : "AfterCommand" + std::to_string(info.param.first) + "AndEveryThird";
    });

// A talwick wrapper for one night: `mode` says what it does.
void use_talwick(const Board& board, const std::string& mode) {
    std::string text = "#!/bin/sh\nexport ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n";
    if (mode == "killed-in-commit") {
        // Killed at the commit's first rename: the record is written, the new data file may be
        // in place, the report not.
        text += "exec strace -f -o /dev/null -e trace=rename -e inject=rename:signal=SIGKILL:when=1 " TALWICK_BINARY
                " \"$@\"\n";
    } else if (mode == "fails-after-settling") {
        // Over the empty log (the run that settles an interrupted update) it completes the update
        // and then fails; over a day's log it fails before it starts.
        text += "if [ -s \"$1\" ]; then exit 101; fi\n" TALWICK_BINARY " \"$@\"\nexit 101\n";
    } else if (mode == "fails-on-its-own-log") {
        text += "if grep -q '13 Aug' \"$1\"; then exit 101; fi\nexec " TALWICK_BINARY " \"$@\"\n";
    } else {
        text += "exec " TALWICK_BINARY " \"$@\"\n";
    }
    make_executable(board.dir / "talwick", text);
}

struct TwoNights {
    const char* name;
    const char* second_night;  // the talwick of the second night
    int second_status;
    std::string second_says;   // a line of its mail
    bool report_rewritten = false;  // another program writes TALWICK.RPT between the nights
};

void PrintTo(const TwoNights& c, std::ostream* os) { *os << c.name; }
class NightlyTwoNights : public testing::TestWithParam<TwoNights> {};

// Night one is killed inside talwick's commit; night two's run settles it, with or without
// failing afterwards; the command it names finishes the work. Both nights' logs are counted once.
TEST_P(NightlyTwoNights, AnUpdateLeftByAKilledNightIsCountedOnce) {
    const TwoNights& c = GetParam();
    if (std::system("command -v strace >/dev/null 2>&1") != 0) FAIL() << "strace is not installed";
    Board board;
    board.settings["TALWICK"] = board.dir / "talwick";
    board.set_up();
    auto night = [&](const std::string& moment, const std::vector<std::string>& args) {
        std::vector<std::string> all = e2e::faketime_env(moment);
        all.push_back("TMPDIR=" + (board.dir / "tmp"));
        all.push_back("sh");
        all.push_back(board.job());
        all.insert(all.end(), args.begin(), args.end());
        return e2e::run("env", all, board.bbs);
    };

    use_talwick(board, "killed-in-commit");
    const e2e::Result first = night("2026-08-13 00:15:00", {"count"});
    EXPECT_EQ(first.exit_code, 1) << first.screen;
    EXPECT_NE(first.screen.find("  - the count of " + board.bbs +
                                "/logs/max-20260812.log: it is counted or not once the "
                                "interrupted update is settled\n"),
              std::string::npos)
        << first.screen;
    EXPECT_NE(first.screen.find("\n  " + board.job() + " count\n"), std::string::npos) << first.screen;

    // The second night's log.
    e2e::write_file(board.bbs + "/max.log",
                    "+ 13 Aug 14:00:00 MAX  John Doe calling from far away\n"
                    "# 13 Aug 14:03:07 MAX  Msg.area fidonews\n");
    if (c.report_rewritten) e2e::write_file(board.stats + "/TALWICK.RPT", "another program's\r\n");
    use_talwick(board, c.second_night);
    const e2e::Result second = night("2026-08-14 00:15:00", {"count"});
    EXPECT_EQ(second.exit_code, c.second_status) << second.screen;
    if (!c.second_says.empty()) {
        std::string says = c.second_says;
        for (std::size_t at; (at = says.find("BBS")) != std::string::npos;) says.replace(at, 3, board.bbs);
        EXPECT_NE(second.screen.find(says), std::string::npos) << second.screen;
        EXPECT_NE(second.screen.find("\n  " + board.job() + " count\n"), std::string::npos)
            << second.screen;
    }
    // Its command, with an ordinary talwick, later that day.
    use_talwick(board, "ordinary");
    const e2e::Result finished = night("2026-08-14 09:00:00", {"count"});
    EXPECT_EQ(finished.exit_code, 0) << finished.screen;
    EXPECT_EQ(finished.screen, "");
    ASSERT_EQ(board.day_logs().size(), 2u);
    board.expect_each_log_counted_once(first.screen + second.screen);
}

const TwoNights kTwoNights[] = {
    {"SecondNightEndsWell", "ordinary", 0, ""},
    // The interrupted update is dropped rather than completed: the data file decides.
    {"ReportRewrittenBeforeTheSecondNight", "ordinary", 0, "", true},
    {"SecondNightFailsAfterSettling", "fails-after-settling", 1,
     "  - the count of BBS/logs/max-20260812.log: it is counted or not once the interrupted "
     "update is settled\n"},
    {"SecondNightFailsOnItsOwnLog", "fails-on-its-own-log", 1,
     "  - the count of BBS/logs/max-20260813.log: it stays in BBS/logs to be counted, "
     "TALWICK.DAT is as it was\n"},
};

INSTANTIATE_TEST_SUITE_P(Nightly, NightlyTwoNights, testing::ValuesIn(kTwoNights),
                         [](const testing::TestParamInfo<TwoNights>& info) {
                             return std::string(info.param.name);
                         });

struct DoubtCase {
    const char* name;
    bool sysop_counted_the_day_log;  // besides another log, by hand
    const char* word;                // the command the sysop gives
};
void PrintTo(const DoubtCase& c, std::ostream* os) { *os << c.name; }
class NightlyDoubt : public testing::TestWithParam<DoubtCase> {};

// The job is killed before talwick runs; before it runs again the sysop counts another log by
// hand. The job cannot tell whether the day's log is in TALWICK.DAT: it changes nothing, says so
// and names the two commands; the one the sysop gives counts the log once.
TEST_P(NightlyDoubt, ADataFileChangedByAnotherProgramIsLeftToTheSysop) {
    const DoubtCase& c = GetParam();
    if (std::system("command -v setsid >/dev/null 2>&1") != 0) FAIL() << "setsid is not installed";
    Board board;
    board.settings["TALWICK"] = board.dir / "talwick";
    board.set_up();
    make_executable(board.dir / "talwick", "#!/bin/sh\nkill -KILL 0\n");
    e2e::run("env", {"TMPDIR=" + (board.dir / "tmp"), "setsid", "-w", "sh", board.job(), "count"},
             board.bbs);
    ASSERT_EQ(board.day_logs().size(), 1u);
    const std::string day_log = board.day_logs()[0];
    const std::string day = day_log.substr(day_log.size() - 12, 8);
    ASSERT_TRUE(e2e::file_exists(board.bbs + "/logs/.nightly-intent"));

    e2e::write_file(board.dir / "other.log",
                    "+ 12 Aug 14:00:00 MAX  John Doe calling from far away\n"
                    "# 12 Aug 14:03:07 MAX  Msg.area fidonews\n");
    if (c.sysop_counted_the_day_log) {
        ASSERT_EQ(e2e::run(TALWICK_BINARY, {day_log, "-SJane_Doe", "-Q"}, board.stats).exit_code, 0);
    }
    ASSERT_EQ(e2e::run(TALWICK_BINARY, {board.dir / "other.log", "-SJane_Doe", "-Q"}, board.stats)
                  .exit_code,
              0);
    const std::string by_hand = e2e::read_file(board.stats + "/TALWICK.DAT");

    make_executable(board.dir / "talwick", std::string("#!/bin/sh\nexec ") + TALWICK_BINARY + " \"$@\"\n");
    const e2e::Result doubt = board.run({"count"});
    EXPECT_EQ(doubt.exit_code, 1);
    EXPECT_NE(doubt.screen.find("TALWICK.DAT is neither the data file of before the count of " +
                                day_log + " nor the one that count makes of it: another program "
                                "changed it since. The job cannot tell whether " + day_log +
                                " is counted, and counts nothing until you do:\n"
                                "if its counts are in TALWICK.DAT, run: " + board.job() +
                                " counted " + day + "\nif they are not, run: " + board.job() +
                                " uncounted " + day + "\n"),
              std::string::npos)
        << doubt.screen;
    EXPECT_EQ(e2e::read_file(board.stats + "/TALWICK.DAT"), by_hand);

    const e2e::Result decided = board.run({c.word, day});
    EXPECT_EQ(decided.exit_code, 0) << decided.screen;
    EXPECT_EQ(decided.screen, "");
    e2e::TempDir reference;
    e2e::write_file(reference / "TALWICK.DAT", by_hand);
    if (!c.sysop_counted_the_day_log) {
        e2e::run(TALWICK_BINARY, {day_log, "-SJane_Doe", "-Q"}, reference.path());
    }
    EXPECT_EQ(e2e::read_file(board.stats + "/TALWICK.DAT"), e2e::read_file(reference / "TALWICK.DAT"));
    // The history has the day's log once, whoever counted it.
    std::vector<std::string> top = {"--db", board.stats + "/TALWICK.DB", "top", "--format", "csv"};
    const std::string history = e2e::run(TALWICK_STATS_BINARY, top, board.bbs).screen;
    e2e::TempDir imported;
    for (const std::string& log : {board.old_log, day_log}) {
        e2e::run(TALWICK_STATS_BINARY, {"import", "-q", "--sysop", "Jane_Doe", log}, imported.path());
    }
    EXPECT_EQ(history, e2e::run(TALWICK_STATS_BINARY, {"top", "--format", "csv"}, imported.path()).screen);
    EXPECT_EQ(board.run({"count"}).exit_code, 0);
    EXPECT_EQ(e2e::read_file(board.stats + "/TALWICK.DAT"), e2e::read_file(reference / "TALWICK.DAT"));
}

const DoubtCase kDoubtCases[] = {
    {"AnotherLogCountedByHand", false, "uncounted"},
    {"TheDayLogAndAnotherCountedByHand", true, "counted"},
};

INSTANTIATE_TEST_SUITE_P(Nightly, NightlyDoubt, testing::ValuesIn(kDoubtCases),
                         [](const testing::TestParamInfo<DoubtCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
