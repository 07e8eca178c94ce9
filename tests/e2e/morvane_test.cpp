// End-to-end runs of the built morvane on small user files in a fresh directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "e2e/harness.h"
#include "e2e/screens.h"

namespace {

constexpr std::size_t kRecord = 180;
const std::string kMonday5Aug1991 = "1991-08-05 23:41:07";
const e2e::RunOptions kAt5Aug1991{kMonday5Aug1991, -1};

const std::string kBanner =
    "   MORVANE Ver 1.35 by Quellbrook Software August 12, 1991\n"
    "Send comments and suggestions to Ned Quellbrook at FidoNet 1:9999/731\n"
    "\n";

const std::string& kHelp = e2e::kMorvaneHelp;

// One user record: every byte made from the seed, then NAME, LDATE, MSG and FILES set. A text
// shorter than its field ends with a byte of code 0; the bytes after it stay as made.
std::string user_record(int seed, const std::string& name, const std::string& ldate,
                        const std::string& msg, const std::string& files = "\xEE\xEF") {
    std::string r(kRecord, '\0');
    for (std::size_t i = 0; i < kRecord; ++i) {
        r[i] = static_cast<char>((static_cast<std::size_t>(seed) * 131 + i * 37 + 11) & 0xFF);
    }
    auto put = [&r](std::size_t offset, std::size_t width, const std::string& text) {
        r.replace(offset, std::min(width, text.size()), text.substr(0, width));
        if (text.size() < width) r[offset + text.size()] = '\0';
    };
    put(0, 36, name);
    put(142, 19, ldate);
    r.replace(136, 2, msg);
    r.replace(172, 2, files);
    return r;
}

// `count` records with message areas 01, 12, 37, 01 ... (stored swapped) and various dates.
std::string user_file(int count, const std::vector<std::string>& dates = {" 5 Aug 91 10:00:00"}) {
    static const char* const kMsg[] = {"10", "21", "73"};
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += user_record(i, "CALLER NUMBER " + std::to_string(i + 1),
                           dates[static_cast<std::size_t>(i) % dates.size()], kMsg[i % 3]);
    }
    return out;
}

// What the new user file must hold: the rules applied by an independent reading of them.
struct Model {
    std::string msg = "01";
    std::string file;                // empty: the file area is left alone
    std::vector<std::string> dates;  // non-empty: only records last on one of these are reset
    std::size_t processed = SIZE_MAX;
};

std::string expected_new(const std::string& input, const Model& m, long* changed = nullptr) {
    std::string out = input;
    long count = 0;
    for (std::size_t k = 0; k * kRecord < input.size() && k < m.processed; ++k) {
        const std::size_t at = k * kRecord;
        if (!m.dates.empty() &&
            std::find(m.dates.begin(), m.dates.end(), input.substr(at + 142, 9)) == m.dates.end()) {
            continue;
        }
        if (out[at + 136] == m.msg[1] && out[at + 137] == m.msg[0]) continue;
        out[at + 136] = m.msg[1];
        out[at + 137] = m.msg[0];
        if (!m.file.empty()) {
            out[at + 172] = m.file[1];
            out[at + 173] = m.file[0];
        }
        ++count;
    }
    if (changed != nullptr) *changed = count;
    return out;
}

std::vector<std::string> temp_leftovers(const std::string& dir) {
    std::vector<std::string> left;
    for (const std::string& name : e2e::list_dir(dir)) {
        if (name[0] == '.') left.push_back(name);
    }
    return left;
}

// Every file of `dir` and its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : e2e::list_dir(dir)) {
        struct stat st {};
        const std::string path = dir + "/" + name;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            files[name] = e2e::read_file(path);
        } else {
            files[name] = "<not a file>";
        }
    }
    return files;
}

std::string last_line(const std::string& screen) {
    const std::vector<std::string> lines = e2e::lines_of(screen);
    return lines.empty() ? std::string() : lines.back();
}

class Morvane : public testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::have_faketime()) GTEST_SKIP() << "faketime is not installed";
    }
    e2e::Result run(const std::vector<std::string>& args,
                    const e2e::RunOptions& options = kAt5Aug1991) {
        return e2e::run(MORVANE_BINARY, args, dir.path(), options);
    }
    e2e::TempDir dir;
};

TEST_F(Morvane, WithoutParametersShowsTheHelpScreenAndTouchesNothing) {
    e2e::Result r = run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen, kBanner + " 5 Aug 91\nNo parameters identified!\n" + kHelp);
    EXPECT_TRUE(e2e::list_dir(dir.path()).empty());
}

TEST_F(Morvane, In1980TheWarningStandsAboveTheBanner) {
    e2e::Result r = run({"-X"}, e2e::RunOptions{"1980-01-01 12:00:00", -1});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen, "System date is in 1980, run results may be strange!!!\n" + kBanner +
                            " 1 Jan 80\n" + kHelp);
}

TEST_F(Morvane, CommandLineErrorsShowTheHelpScreenWithoutSummary) {
    const std::string users = user_file(3);
    e2e::write_file(dir / "USER.BBS", users);
    for (const char* bad : {"-X", "-A100", "-A-1", "-F100", "/f-1", "-", "-Lnodir/x.log"}) {
        e2e::Result r = run({"-Q", bad});
        SCOPED_TRACE(bad);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.screen, kBanner + " 5 Aug 91\n" + kHelp);
        EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"USER.BBS", users}}));
    }
}

TEST_F(Morvane, ResetsEveryCallerAndKeepsTheOldFileAsBackup) {
    const std::string users = user_record(1, "JOHN DOE", " 5 Aug 91 14:03:07", "10") +
                              user_record(2, "MARY SMITH", " 4 Aug 91 09:00:00", "21") +
                              user_record(3, std::string(36, 'W'), "12 Jul 91 10:00:00.", "01");
    e2e::write_file(dir / "USER.BBS", users);
    e2e::write_file(dir / "USER.BAK", "an old backup");
    e2e::write_file(dir / "MAX.LOG", "! 04 Aug 22:00:00 MAX  last line\r\n\x1a");

    e2e::Result r = run({"-Lmax.log"});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(r.screen, kBanner +
                            " 5 Aug 91\n"
                            "\n"
                            "The User file is:          USER.BBS\n"
                            "The reset Message area is: 01\n"
                            "The program is not running in quiet mode\n"
                            "The program will make log entries in MAX.LOG\n"
                            "\n"
                            "         Processing user record \n"
                            "User   1 JOHN DOE" +
                            std::string(28, ' ') +
                            "  5 Aug 91 14:03:07  01\n"
                            "User   2 MARY SMITH" +
                            std::string(26, ' ') +
                            "  4 Aug 91 09:00:00  12\n"
                            "User   3 " +
                            std::string(35, 'W') + "  12 Jul 91 10:00:00.  10\n" +
                            std::string(32, ' ') +
                            "   3\n"
                            "Changed   2 of    3 users.\n");
    EXPECT_EQ(e2e::read_file(dir / "MAX.LOG"),
              "! 04 Aug 22:00:00 MAX  last line\r\n"
              "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n"
              "# 05 Aug 23:41:07 TLWK 2 Users out of 3 were changed to Area 01\r\n");
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), users);
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(users, Model{}));
    EXPECT_EQ(e2e::list_dir(dir.path()),
              (std::vector<std::string>{"MAX.LOG", "USER.BAK", "USER.BBS"}));
}

TEST_F(Morvane, QuietRunWithFileAreaCreatesTheLog) {
    const std::string users = user_file(7);
    e2e::write_file(dir / "USER.BBS", users);
    e2e::Result r = run({"-q", "-F5", "-a37", "-LNEW.LOG"});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(r.screen, kBanner +
                            " 5 Aug 91\n"
                            "\n"
                            "The User file is:          USER.BBS\n"
                            "The reset Message area is: 37\n"
                            "The reset File area is:    05\n"
                            "The program is running in quiet mode\n"
                            "The program will make log entries in NEW.LOG\n"
                            "\n"
                            "         Processing user record    7\n"
                            "Changed   5 of    7 users.\n");
    const std::string start =
        "+ 05 Aug 23:41:07 TLWK Reseting last message/file area visited - MORVANE Ver 1.35";
    EXPECT_EQ(start.size(), 81u);
    EXPECT_EQ(e2e::read_file(dir / "NEW.LOG"),
              start + "\r\n# 05 Aug 23:41:07 TLWK 5 Users out of 7 were changed to Area 37\r\n");
    Model m;
    m.msg = "37";
    m.file = "05";
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(users, m));
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), users);
}

TEST_F(Morvane, TestModeProcessesTheFirst26AndCopiesTheRest) {
    for (int count : {25, 26, 27, 100}) {
        SCOPED_TRACE(count);
        const std::string users = user_file(count);
        e2e::write_file(dir / "USER.BBS", users);
        e2e::Result r = run({"-T", "-Q", "-A05", "-LT.LOG"});
        ASSERT_EQ(r.exit_code, 0) << r.screen;
        Model m;
        m.msg = "05";  // differs from every record's area: each processed record changes
        m.processed = 26;
        long changed = 0;
        EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(users, m, &changed));
        EXPECT_EQ(changed, std::min(count, 26));
        EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), users);
        const std::vector<std::string> lines = e2e::lines_of(r.screen);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[lines.size() - 5], "The program IS running in test mode!");
        // The progress count stops at the last processed record; the summary counts them all.
        EXPECT_EQ(lines[lines.size() - 2],
                  "         Processing user record " + std::string(count < 26 ? "  25" : "  26"));
        char summary[64];
        std::snprintf(summary, sizeof summary, "Changed%4ld of%5d users.", changed, count);
        EXPECT_EQ(lines.back(), summary);
        const std::string log = e2e::read_file(dir / "T.LOG");
        EXPECT_NE(log.find(" TLWK " + std::to_string(changed) + " Users out of " +
                           std::to_string(count) + " were changed to Area 05\r\n"),
                  std::string::npos);
        e2e::write_file(dir / "T.LOG", "");
    }
}

TEST_F(Morvane, IncrementalModeResetsCallersOfTodayAndYesterdayOnly) {
    const std::vector<std::string> dates = {
        " 1 Mar 92 08:00:00", "29 Feb 92 23:00:00",         "28 Feb 92 12:00:00",
        "01 Mar 92 08:00:00", std::string(" 1 Mar 9\0", 9), " 1 Mar 91 08:00:00",
        "29 Feb 92",
    };
    const std::string users = user_file(21, dates);
    e2e::write_file(dir / "USER.BBS", users);
    e2e::Result r = run({"-D", "-Q", "-F9"}, e2e::RunOptions{"1992-03-01 00:00:01", -1});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    Model m;
    m.file = "09";
    m.dates = {" 1 Mar 92", "29 Feb 92"};
    long changed = 0;
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(users, m, &changed));
    EXPECT_EQ(changed, 6);  // 9 of the 21 were on, 3 of those have area 01 already
    EXPECT_NE(r.screen.find("\n 1 Mar 92\n"), std::string::npos);
    EXPECT_NE(r.screen.find("\nThe program will run incrementally.\n"), std::string::npos);
    EXPECT_EQ(last_line(r.screen), "Changed   6 of   21 users.");
}

TEST_F(Morvane, EmptyUserFile) {
    e2e::write_file(dir / "USER.BBS", "");
    e2e::Result r = run({"-LLOG"});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    const std::vector<std::string> lines = e2e::lines_of(r.screen);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "         Processing user record ");
    EXPECT_EQ(lines.back(), "Changed   0 of    0 users.");
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), "");
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), "");
    EXPECT_EQ(e2e::read_file(dir / "LOG"),
              "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n"
              "# 05 Aug 23:41:07 TLWK 0 Users out of 0 were changed to Area 01\r\n");
}

TEST_F(Morvane, SecondRunReplacesTheBackupWithTheFirstRunsOutput) {
    const std::string users = user_file(5);
    e2e::write_file(dir / "USER.BBS", users);
    ASSERT_EQ(run({"-Q"}).exit_code, 0);
    const std::string first = e2e::read_file(dir / "USER.BBS");
    ASSERT_EQ(run({"-Q", "-A12"}).exit_code, 0);
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), first);
    Model m;
    m.msg = "12";
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_new(first, m));
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"USER.BAK", "USER.BBS"}));
}

TEST_F(Morvane, NamesAreFoundIgnoringCaseAndKeepTheirSpelling) {
    ASSERT_EQ(::mkdir((dir / "Bbs.Dir").c_str(), 0755), 0);
    const std::string users = user_file(4);
    e2e::write_file(dir / "Bbs.Dir/users", users);
    e2e::write_file(dir / "Bbs.Dir/Bak", "old");
    e2e::write_file(dir / "max.log", "");
    ::chmod((dir / "Bbs.Dir/users").c_str(), 0604);
    e2e::Result r = run({"-Ubbs.dir\\users", "-Lmax.log", "-Q"});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_NE(r.screen.find("\nThe User file is:          BBS.DIR\\USERS\n"), std::string::npos);
    EXPECT_NE(r.screen.find("\nThe program will make log entries in MAX.LOG\n"), std::string::npos);
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"Bbs.Dir", "max.log"}));
    EXPECT_EQ(e2e::list_dir(dir / "Bbs.Dir"), (std::vector<std::string>{"Bak", "users"}));
    EXPECT_EQ(e2e::read_file(dir / "Bbs.Dir/Bak"), users);
    EXPECT_EQ(e2e::read_file(dir / "Bbs.Dir/users"), expected_new(users, Model{}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Bbs.Dir/users").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(e2e::read_file(dir / "max.log"),
              "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n"
              "# 05 Aug 23:41:07 TLWK 2 Users out of 4 were changed to Area 01\r\n");
}

TEST_F(Morvane, OnATerminalUserLinesCycleThroughRows14To23AsGlyphs) {
    std::string users = user_file(10);
    users.replace(0, 12, std::string("\x1b[31mEVIL\x07\0", 11) + "x");
    e2e::write_file(dir / "USER.BBS", users);
    e2e::Result r =
        e2e::run_on_terminal(std::string("'") + MORVANE_BINARY + "' -A12", dir.path(), kAt5Aug1991);
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(r.screen.rfind("\x1b[H\x1b[2J\x1b[?25l", 0), 0u);
    EXPECT_NE(r.screen.find("\x1b[12;10HProcessing user record "), std::string::npos);
    std::size_t from = 0;
    for (int n = 1; n <= 10; ++n) {
        char want[32];
        std::snprintf(want, sizeof want, "\x1b[%d;1HUser %3d ", 14 + n % 10, n);
        const std::size_t at = r.screen.find(want, from);
        ASSERT_NE(at, std::string::npos) << "record " << n;
        from = at;
    }
    // The caller's control codes reach the terminal as code page 437 glyphs only.
    EXPECT_EQ(r.screen.find("\x1b[31m"), std::string::npos);
    EXPECT_NE(r.screen.find("User   1 \xE2\x86\x90[31mEVIL\xE2\x80\xA2 "), std::string::npos);
    EXPECT_NE(r.screen.find("Changed   7 of   10 users."), std::string::npos);
    const std::size_t shown = r.screen.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_GT(shown, r.screen.find("Changed"));
}

// Runs that stop leave the user file, the old backup and the log's earlier text as they were.
struct StopCase {
    const char* name;
    std::function<void(const e2e::TempDir&)> setup;
    std::vector<std::string> args;
    long max_file_blocks;
    int exit_code;
    std::string last_line;
    bool user_file_kept = true;  // false: the case has no user file
};

TEST_F(Morvane, RunsThatStopChangeNothing) {
    const std::string users = user_file(100);
    auto with_users = [&users](const e2e::TempDir& d) {
        e2e::write_file(d / "USER.BBS", users);
        e2e::write_file(d / "USER.BAK", "the old backup");
    };
    const StopCase cases[] = {
        {"missing user file",
         [](const e2e::TempDir& d) { e2e::write_file(d / "USER.BAK", "old"); },
         {"-Q"},
         -1,
         2,
         "Runtime error 2 at user file/open.",
         false},
        {"missing directory",
         [](const e2e::TempDir&) {},
         {"-Q", "-Unone/USER.BBS"},
         -1,
         3,
         "Runtime error 3 at user file/open.",
         false},
        {"read-only user file",
         [&](const e2e::TempDir& d) {
             with_users(d);
             ::chmod((d / "USER.BBS").c_str(), 0444);
         },
         {"-Q"},
         -1,
         5,
         "Runtime error 5 at user file/open."},
        {"user file is a directory",
         [](const e2e::TempDir& d) { ::mkdir((d / "USER.BBS").c_str(), 0755); },
         {"-Q"},
         -1,
         5,
         "Runtime error 5 at user file/open.",
         false},
        {"short last record",
         [&](const e2e::TempDir& d) {
             e2e::write_file(d / "USER.BBS", users + "short");
             e2e::write_file(d / "USER.BAK", "the old backup");
         },
         {"-Q"},
         -1,
         100,
         "Runtime error 100 at user file/read."},
        {"disk full", with_users, {"-Q"}, 20, 101, "Runtime error 101 at new user file/write."},
        {"read-only old backup",
         [&](const e2e::TempDir& d) {
             with_users(d);
             ::chmod((d / "USER.BAK").c_str(), 0444);
         },
         {"-Q"},
         -1,
         6,
         "Existing backup not deleted!"},
        {"old backup is a directory",
         [&](const e2e::TempDir& d) {
             e2e::write_file(d / "USER.BBS", users);
             ::mkdir((d / "USER.BAK").c_str(), 0755);
         },
         {"-Q"},
         -1,
         6,
         "Existing backup not deleted!"},
        {"backup name is the user file's",
         [&](const e2e::TempDir& d) { e2e::write_file(d / "USER.BAK", users); },
         {"-Q", "-Uuser.bak"},
         -1,
         6,
         "Existing backup not deleted!"},
        {"read-only log file",
         [&](const e2e::TempDir& d) {
             with_users(d);
             e2e::write_file(d / "LOG", "text\r\n");
             ::chmod((d / "LOG").c_str(), 0444);
         },
         {"-Q", "-LLOG"},
         -1,
         5,
         "Runtime error 5 at log file/open."},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir d;
        c.setup(d);
        const auto before = snapshot(d.path());
        e2e::Result r = e2e::run(MORVANE_BINARY, c.args, d.path(),
                                 e2e::RunOptions{kMonday5Aug1991, c.max_file_blocks});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
        EXPECT_EQ(last_line(r.screen), c.last_line);
        EXPECT_EQ(snapshot(d.path()), before);
        EXPECT_TRUE(temp_leftovers(d.path()).empty());
    }
}

TEST_F(Morvane, AStopAfterTheStartLineKeepsTheLogsEarlierText) {
    e2e::write_file(dir / "MAX.LOG", "earlier\r\n\x1a\x1a");
    e2e::Result r = run({"-LMAX.LOG"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(e2e::read_file(dir / "MAX.LOG"),
              "earlier\r\n"
              "+ 05 Aug 23:41:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n");
}

TEST_F(Morvane, NewUserFileThatCannotBeCreated) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer runtime needs file descriptors beyond the limit set here";
#endif
    const std::string users = user_file(3);
    e2e::write_file(dir / "USER.BBS", users);
    e2e::write_file(dir / "USER.BAK", "old");
    // With room for the run's lock and one more open file only, the user file opens but its
    // replacement cannot.
    e2e::Result r =
        e2e::run("sh", {"-c", "exec 3>&-; ulimit -n 5; exec \"$0\" \"$@\"", MORVANE_BINARY, "-Q"},
                 dir.path());
    EXPECT_EQ(r.exit_code, 6) << r.screen << r.errors;
    EXPECT_EQ(last_line(r.screen), "New user file could not be opened");
    EXPECT_EQ(r.screen.find("Processing"), std::string::npos);
    EXPECT_EQ(snapshot(dir.path()),
              (std::map<std::string, std::string>{{"USER.BAK", "old"}, {"USER.BBS", users}}));
}

// A signal at any moment of the run leaves either the board's files as they were or the
// complete result, and no temporary file.
TEST_F(Morvane, AnInterruptLeavesTheUserFileWholeAtAnyMoment) {
    const std::string users = user_file(100000);
    const std::string result = expected_new(users, Model{});
    for (int delay_ms : {0, 3, 10, 25, 50, 100, 200}) {
        SCOPED_TRACE(delay_ms);
        e2e::TempDir d;
        e2e::write_file(d / "USER.BBS", users);
        e2e::write_file(d / "USER.BAK", "old");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(d.path().c_str()) != 0) _exit(127);
            const int null_fd = ::open("/dev/null", O_WRONLY);
            ::dup2(null_fd, STDOUT_FILENO);
            ::execl(MORVANE_BINARY, MORVANE_BINARY, "-A01", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string now_users = e2e::read_file(d / "USER.BBS");
        const std::string now_backup = e2e::read_file(d / "USER.BAK");
        if (now_users == users) {
            EXPECT_EQ(now_backup, "old");
            EXPECT_TRUE(WIFSIGNALED(status));
        } else {
            EXPECT_EQ(now_users, result);
            EXPECT_EQ(now_backup, users);
        }
        EXPECT_TRUE(temp_leftovers(d.path()).empty());
    }
}

}  // namespace
