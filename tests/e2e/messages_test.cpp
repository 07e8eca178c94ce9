// What the programs say on standard error: one line for every run that ends with a code other
// than 0 (the program, what failed, the file as it is on disk, why), and a line for every
// parameter the run takes other than it looks, saying what it became. The screen keeps its own
// lines; the rows of docs/faults.md check the stops over damaged and missing files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// Runs the built talwick and morvane in temporary directories under a faked clock and compares the
// exit code, standard error and, where it matters, the screen and the files left behind. Stops are
// rows of the table kStops: a row's setup fills the directory, StopLine runs the program there and
// compares three results. Parameters taken in another sense end with exit code 0, so plain tests
// check them and also look at the resulting files, to show that the message and what the run did
// agree. These tests stop at once when faketime is absent, because screens, logs and reports carry
// the date.
const e2e::RunOptions kAtNoon{"1991-08-12 12:00:00", -1};

// The log lines have a day and a month but no year. The 1991 in the report row expected further
// down agrees with the clock of kAtNoon, so the two have to be changed together.
const std::string kLog =
    "+ 12 Aug 14:00:00 MAX  John Doe calling\n"
    "# 12 Aug 14:03:07 MAX  Msg.area FIDONEWS\n";

// One user record of 180 bytes with the record length byte (offset 161) `length_byte`.
std::string user_record(char length_byte = '\x09') {
    // Starting from zeros ends the name and the date with a byte of code 0 without writing one.
    // The replacements below put in as many bytes as they take out, so the size stays 180 and
    // later offsets hold.
    std::string r(180, '\0');
    r.replace(0, 8, "JOHN DOE");
    r.replace(142, 18, " 9 Aug 91 10:00:00");
    // The area's two digits are stored last digit first: "10" is area 01.
    r.replace(136, 2, "10");
    r[161] = length_byte;
    return r;
}

// The assertion returns from this helper only. A failure is recorded as fatal, but the setup that
// called it goes on.
void make_dir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }

// Searches from the end for a line with text, so blank lines closing a screen do not count; a
// screen without any text gives an empty string.
std::string last_line(const std::string& screen) {
    const std::vector<std::string> lines = e2e::lines_of(screen);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->empty()) return *it;
    }
    return {};
}

// ---------------------------------------------------------------- a line for every stop

struct StopCase {
    // Becomes part of the gtest name through the generator below, so it must be unique and hold
    // only letters, digits or underscores.
    const char* name;
    std::string program;
    std::function<void(const std::string& dir)> setup;
    std::vector<std::string> args;
    // Set in the rows that expect a directory's mode to refuse access. Root passes such checks, so
    // these rows need a process the mode bits really bind.
    bool bound_by_permissions;
    int exit_code;
    std::string screen_ends;  // the last line of the screen
    std::string errors;       // standard error, exactly
};

class StopLine : public testing::TestWithParam<StopCase> {};

TEST_P(StopLine, SaysWhatFailedOnWhichFileAndWhy) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    const StopCase& c = GetParam();
    e2e::TempDir dir;
    c.setup(dir.path());
    // A copy, because the row sets its own permission choice and kAtNoon is shared by the other
    // tests.
    e2e::RunOptions options = kAtNoon;
    options.bound_by_permissions = c.bound_by_permissions;
    const e2e::Result r = e2e::run(c.program, c.args, dir.path(), options);
    ::chmod((dir / "board").c_str(), 0755);  // so the directory can be removed
    EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
    EXPECT_EQ(last_line(r.screen), c.screen_ends);
    EXPECT_EQ(r.errors, c.errors);
}

void log_only(const std::string& dir) { e2e::write_file(dir + "/d1.log", kLog); }

// The names are in lower case on purpose: rows that pass BOARD/USER.BBS expect board/user.bbs in
// the message, the spelling on disk.
void board_with_users(const std::string& dir) {
    make_dir(dir + "/board");
    e2e::write_file(dir + "/board/user.bbs", user_record() + user_record());
}

// Where a name to be opened or created is not on disk, the directory part stays as typed and the
// data or user file name is in capitals: -Ostats/Week/usage gives stats/Week/USAGE.DAT. A log that
// is not found is repeated as typed, as with d2.log.
const StopCase kStops[] = {
    {"TalwickLogMissing", TALWICK_BINARY, log_only, {"d2.log"}, false, 6, "Log file not found",
     "talwick: cannot open the log file d2.log: No such file or directory\n"},
    {"TalwickAskedForHelp", TALWICK_BINARY, log_only, {"--help"}, false, 6, "Log file not found",
     "talwick: cannot open the log file --help: No such file or directory (the first parameter "
     "is the log file; talwick alone shows the help screen)\n"},
    // The log found ignoring case is named as it is on disk.
    {"TalwickLogIsADirectory", TALWICK_BINARY,
     [](const std::string& dir) { make_dir(dir + "/Logs"); }, {"LOGS"}, false, 6,
     "Log file not found", "talwick: cannot open the log file Logs: Is a directory\n"},
    {"TalwickLogInADirectoryThatCannotBeListed", TALWICK_BINARY,
     [](const std::string& dir) {
         make_dir(dir + "/board");
         // Mode 0311 lets a process enter the directory but not list it. The file could still be
         // opened by its exact name, so the row asks for D1.LOG, which can be matched only by
         // listing.
         e2e::write_file(dir + "/board/d1.log", kLog);
         ::chmod((dir + "/board").c_str(), 0311);
         ::chmod(dir.c_str(), 0755);
     },
     {"board/D1.LOG"}, true, 6, "Log file not found",
     "talwick: cannot list the directory board: Permission denied\n"},
    {"TalwickDataFileInAMissingDirectory", TALWICK_BINARY,
     [](const std::string& dir) {
         log_only(dir);
         // Only the outer directory is made; Week inside it is absent, which is why creating the
         // data file fails.
         make_dir(dir + "/stats");
     },
     {"d1.log", "-Ostats/Week/usage"}, false, 3, "Runtime error 3 at OUTP/data/create.",
     "talwick: cannot create stats/Week/USAGE.DAT: No such file or directory\n"},
    {"MorvaneBackupIsTheUserFile", MORVANE_BINARY,
     [](const std::string& dir) { e2e::write_file(dir + "/users.bak", user_record()); },
     {"-Q", "-Uusers.bak"}, false, 6, "Existing backup not deleted!",
     "morvane: cannot replace users.bak: it is the user file itself, named as its backup\n"},
    {"MorvaneBackupReadOnly", MORVANE_BINARY,
     [](const std::string& dir) {
         board_with_users(dir);
         // Deleting a file depends on the mode of its directory, not its own, so the system would
         // not refuse here. The stop has to come from the program looking at the mode.
         e2e::write_file(dir + "/board/user.bak", "old");
         ::chmod((dir + "/board/user.bak").c_str(), 0444);
     },
     {"-Q", "-UBOARD/USER.BBS"}, false, 6, "Existing backup not deleted!",
     "morvane: cannot replace board/user.bak: the file is read-only\n"},
    {"MorvaneNewUserFileCannotBeCreated", MORVANE_BINARY,
     [](const std::string& dir) {
         // There is no backup in this row, so the run gets past that step and fails only when it
         // creates the new file in the directory of mode 0555.
         board_with_users(dir);
         ::chmod((dir + "/board").c_str(), 0555);
         ::chmod(dir.c_str(), 0755);
     },
     {"-Q", "-Uboard/USER.BBS"}, true, 6, "New user file could not be opened",
     "morvane: cannot create board/user.bbs: Permission denied\n"},
    {"MorvaneUserFileOfOtherRecords", MORVANE_BINARY,
     [](const std::string& dir) {
         make_dir(dir + "/board");
         // Two records make 360 bytes, a whole number of 180-byte records, so the size gives
         // nothing away and the length byte 12 alone must stop the run.
         e2e::write_file(dir + "/board/user.bbs", user_record('\x0c') + user_record('\x0c'));
     },
     {"-Q", "-UBOARD/USER.BBS"}, false, 8,
     "board/user.bbs is not a user file of 180-byte records (record length byte 12); nothing "
     "changed.",
     "morvane: cannot reset the user file board/user.bbs: its records are not of 180 bytes "
     "(record length byte 12)\n"},
    {"MorvaneUserFileInAMissingDirectory", MORVANE_BINARY, [](const std::string&) {},
     {"-Q", "-UNoDir/user.bbs"}, false, 3, "Runtime error 3 at user file/open.",
     "morvane: cannot open NoDir/USER.BBS: No such file or directory\n"},
    {"MorvaneAreaOutOfRange", MORVANE_BINARY, board_with_users, {"-Q", "-A100"}, false, 1,
     "    FidoNet 1:9999/731, (555) 555-0173, 2400/9600/14400 baud",
     "morvane: -A100: the area must be 0 to 99\n"},
};

INSTANTIATE_TEST_SUITE_P(Messages, StopLine, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

// gtest finds this through the namespace of StopCase and prints the name; without it a failing row
// would be shown as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// ---------------------------------------------------------------- parameters

// A parameter taken other than it looks: the run does what the rules say, exit 0, and standard
// error says what the parameter became.
TEST(Messages, TalwickSaysWhatAParameterWithoutItsDashBecame) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    struct Case {
        std::vector<std::string> args;
        std::string errors;
        // The full listing, so a file created under an unexpected name fails the case too.
        std::vector<std::string> files;  // the directory afterwards
    };
    // The first character is skipped whatever it is and the second is read as the switch letter:
    // "doe" is O with value "e", "tq" is Q, while the "a" of "jane" is no switch.
    const Case cases[] = {
        {{"d1.log", "-Sjane", "doe"},
         "talwick: doe: taken as -Oe: the data file is E.DAT\n",
         {"E.DAT", "TALWICK.RPT", "d1.log"}},
        {{"d1.log", "xrweekly"},
         "talwick: xrweekly: taken as -Rweekly: the report is WEEKLY.RPT\n",
         {"TALWICK.DAT", "WEEKLY.RPT", "d1.log"}},
        {{"d1.log", "tq"},
         "talwick: tq: taken as -Q: quiet, no area lines on the screen\n",
         {"TALWICK.DAT", "TALWICK.RPT", "d1.log"}},
        {{"d1.log", "jane"}, "talwick: jane: not a switch, ignored\n",
         {"TALWICK.DAT", "TALWICK.RPT", "d1.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        e2e::TempDir dir;
        log_only(dir.path());
        const e2e::Result r = e2e::run(TALWICK_BINARY, c.args, dir.path(), kAtNoon);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(e2e::list_dir(dir.path()), c.files);
    }

    // What the run does stays as the rules say: -Sjane makes JANE the sysop, whose session is
    // not counted, and "doe" names the data file.
    e2e::TempDir dir;
    e2e::write_file(dir / "d1.log", kLog +
                                        "+ 12 Aug 15:00:00 MAX  Jane Doe calling\n"
                                        "# 12 Aug 15:03:07 MAX  Msg.area SYSOPONLY\n");
    const e2e::Result r =
        e2e::run(TALWICK_BINARY, {"d1.log", "-Sjane", "doe"}, dir.path(), kAtNoon);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(e2e::file_exists(dir / "E.DAT"));
    const std::string report = e2e::read_file(dir / "TALWICK.RPT");
    // The line breaks on both sides pin the whole row: one session is counted for the area John
    // Doe read.
    EXPECT_NE(report.find("\r\nFIDONEWS      08/12/1991   /  /             1      1\r\n"),
              std::string::npos)
        << report;
    // The sysop's area is still listed, but with blank dates and zero counts.
    EXPECT_NE(report.find("\r\nSYSOPONLY       /  /       /  /             0      0\r\n"),
              std::string::npos)
        << report;
}

// A data file that exists under another case is named as it is on disk.
TEST(Messages, TalwickNamesTheDataFileAParameterBecameAsOnDisk) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    e2e::TempDir dir;
    log_only(dir.path());
    make_dir(dir / "Stats");
    ASSERT_EQ(e2e::run(TALWICK_BINARY, {"d1.log", "-Ostats/week"}, dir.path(), kAtNoon).exit_code,
              0);
    // The first run created the name in capitals. Renaming it gives the second run a data file
    // whose spelling differs from the one it would choose itself.
    ASSERT_EQ(::rename((dir / "Stats/WEEK.DAT").c_str(), (dir / "Stats/week.dat").c_str()), 0);
    const e2e::Result r = e2e::run(TALWICK_BINARY, {"d1.log", "tostats/week"}, dir.path(), kAtNoon);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.errors, "talwick: tostats/week: taken as -Ostats/week: the data file is "
                        "Stats/week.dat\n");
    // Had the second run created its own file, WEEK.DAT would stand here beside week.dat.
    EXPECT_EQ(e2e::list_dir(dir / "Stats"),
              (std::vector<std::string>{"WEEK.BAK", "week.dat"}));
}

TEST(Messages, MorvaneSaysWhichAreaAValueThatIsNoNumberGives) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    struct Case {
        std::vector<std::string> args;
        std::string msg_area;   // the summary's message area
        std::string errors;
    };
    // One stray character makes the whole value 0, so -A5x gives 00 and not 05. 65543 wraps at
    // 65536 to 7 and so passes the range check that stops -A100. A leading plus sign or zero is
    // still a number and draws no message.
    const Case cases[] = {
        {{"-Q", "-A5x"}, "00", "morvane: -A5x: not a number from 0 to 99: area 00\n"},
        {{"-Q", "-A1O"}, "00", "morvane: -A1O: not a number from 0 to 99: area 00\n"},
        {{"-Q", "-Axx"}, "00", "morvane: -Axx: not a number from 0 to 99: area 00\n"},
        {{"-Q", "-A"}, "00", "morvane: -A: no number given: area 00\n"},
        {{"-Q", "-A65543"}, "07", "morvane: -A65543: not a number from 0 to 99: area 07\n"},
        {{"-Q", "-A7", "-F3x"}, "07", "morvane: -F3x: not a number from 0 to 99: file area 00\n"},
        {{"-Q", "-A+07", "-F00"}, "07", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        e2e::TempDir dir;
        e2e::write_file(dir / "USER.BBS", user_record());
        const e2e::Result r = e2e::run(MORVANE_BINARY, c.args, dir.path(), kAtNoon);
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_NE(r.screen.find("The reset Message area is: " + c.msg_area + "\n"),
                  std::string::npos)
            << r.screen;
        // Swapped as on disk: area "07" is stored as "70".
        const std::string stored = {c.msg_area[1], c.msg_area[0]};
        EXPECT_EQ(e2e::read_file(dir / "USER.BBS").substr(136, 2), stored);
    }
}

}  // namespace
