// Bad input and faults, one test per row of docs/faults.md.
//
// Each row prepares the sysop's files in a fresh directory, runs the built program once with its
// screen captured (checked exactly) and once more, from the same files, on a terminal (where the
// cursor must be shown again at the end). After both runs the directory must hold exactly the
// files the row names, byte for byte and with their permission bits: for a run that stops, the
// files as they were and no temporary file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "tests/fixtures/talwick_records.h"
#include "e2e/screens.h"

namespace {

// Monday 12 August 1991, with the clock stopped so that every time stamp is known.
const std::string kMoment = "1991-08-12 14:03:07 x0";

// ---------------------------------------------------------------- files

// Every entry under `dir`: a file as its permission bits and bytes, a directory, a named pipe.
using Files = std::map<std::string, std::string>;

using e2e::mode_text;

Files files_of(const std::string& dir) { return e2e::described(e2e::snapshot(dir)); }

// The permission bits of a file made anew, by the test or by a program.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The entry `Files` holds for a file with these bytes and permission bits.
std::string file(const std::string& bytes, mode_t mode = new_file_mode()) {
    return mode_text(mode) + " " + bytes;
}

void make_read_only(const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0444), 0); }
void make_dir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }

std::string right(std::int64_t value, std::size_t width) {
    std::string digits = std::to_string(value);
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

// ---------------------------------------------------------------- talwick's files

using records::kHeader;
using records::newrec;
using records::statrec;

// Day numbers (days from 1 January 1900) and their report texts.
constexpr std::int32_t k13Jun91 = 33400, k3Jul91 = 33420, k2Aug91 = 33450, k12Aug91 = 33460;
const std::map<std::int32_t, std::string> kDateText = {
    {0, "  /  /    "},       {k13Jun91, "06/13/1991"}, {k3Jul91, "07/03/1991"},
    {k2Aug91, "08/02/1991"}, {k12Aug91, "08/12/1991"}, {33392, "06/05/1991"},
    {33429, "07/12/1991"},   {33449, "08/01/1991"}};

struct Area {
    std::string name;  // as stored: upper case, at most 13 characters
    std::int32_t first, last;
    std::int16_t total, now;
};

std::string area_text(const Area& a, const char* gap) {
    std::string name = a.name;
    name.resize(13, ' ');
    return name + " " + kDateText.at(a.first) + " " + kDateText.at(a.last) + gap + right(a.now, 7) +
           right(a.total, 7);
}

std::string data_file(const std::vector<Area>& areas) {
    std::string out = kHeader;
    for (const Area& a : areas) out += newrec(a.name, a.first, a.last, a.total, a.now);
    return out;
}

std::string report(const std::vector<Area>& areas) {
    std::string out =
        "        Echo area Use Report         Monday August 12, 1991\r\n"
        " \r\n"
        "  Area        From       To               New  Total\r\n"
        " \r\n";
    for (const Area& a : areas) out += area_text(a, "   ") + "\r\n";
    return out;
}

// The sysop's files before a run: two areas counted so far, the data of the run before, a report.
const std::vector<Area> kOldAreas = {{"FIDONEWS", k13Jun91, k2Aug91, 17, 3},
                                     {"LOCAL.CHAT", k3Jul91, 0, 5, 1}};
const std::string kOldData = data_file(kOldAreas);
const std::string kOldBackup = data_file({{"OLDAREA", k13Jun91, 0, 2, 2}});
const std::string kOldReport = "the report of the last run\r\n";
const std::string kLog =
    "+ 12 Aug 14:00:00 MAX  John Doe calling from far away\n"
    "# 12 Aug 14:03:07 MAX  Msg.area fidonews\n"
    "# 12 Aug 14:03:09 MAX  Msg.area NETMAIL\n";

void talwick_files(const std::string& dir, const std::string& log = kLog) {
    e2e::write_file(dir + "/TALWICK.DAT", kOldData);
    e2e::write_file(dir + "/TALWICK.BAK", kOldBackup);
    e2e::write_file(dir + "/TALWICK.RPT", kOldReport);
    e2e::write_file(dir + "/LOG", log);
}

// The areas after counting kLog into kOldAreas (run counts start at 0).
const std::vector<Area> kCounted = {{"FIDONEWS", k13Jun91, k12Aug91, 18, 1},
                                    {"LOCAL.CHAT", k3Jul91, 0, 5, 0},
                                    {"NETMAIL", k12Aug91, 0, 1, 1}};

// The directory after a complete run: new data file and report, the old data file as backup.
Files talwick_result(const std::vector<Area>& areas, const std::string& old_data = kOldData,
                     const std::string& log = kLog) {
    return {{"LOG", file(log)},
            {"TALWICK.BAK", file(old_data)},
            {"TALWICK.DAT", file(data_file(areas))},
            {"TALWICK.RPT", file(report(areas))}};
}

const std::string kTalwickBanner =
    "\n"
    "Monday August 12, 1991\n"
    "   TALWICK 4.12 by Aldo Quern, August 12,1991\n"
    "\n"
    "Send comments, questions, or un-mitigated praise to the author at\n"
    "FidoNet 1:9999/412 (Quern's Hollow BBS) or by voice at (555) 555-0142\n";

std::string loaded(int areas) { return "Loaded" + right(areas, 3) + " areas\n"; }

std::string scanned(std::int64_t lines, const std::string& log = "LOG") {
    return "Log file is " + log + "\n" + std::string(14, ' ') + "Processing log file " +
           right(lines, 6) + "\n";
}

// The screen lines of the areas, after the empty line that starts them.
std::string area_lines(const std::vector<Area>& areas) {
    std::string out = "\n";
    for (const Area& a : areas) out += area_text(a, "  ") + "\n";
    return out;
}

// ---------------------------------------------------------------- morvane's files

constexpr std::size_t kRecord = 180;

// One user record: every byte made from the seed, then NAME, LDATE, MSG and FILES set, and the
// record length byte 9 (180-byte records).
std::string user_record(int seed, const std::string& name, const std::string& msg) {
    std::string r(kRecord, '\0');
    for (std::size_t i = 0; i < kRecord; ++i) {
        r[i] = static_cast<char>((static_cast<std::size_t>(seed) * 131 + i * 37 + 11) & 0xFF);
    }
    r[161] = '\x09';
    r.replace(0, name.size(), name);
    r[name.size()] = '\0';
    const std::string ldate = " 9 Aug 91 10:00:00";
    r.replace(142, ldate.size(), ldate);
    r.replace(136, 2, msg);
    r.replace(172, 2, "\xEE\xEF");
    return r;
}

// Five callers whose message areas are 01, 12, 37, 01, 12 (stored swapped).
std::string users() {
    static const char* const kMsg[] = {"10", "21", "73"};
    std::string out;
    for (int i = 0; i < 5; ++i)
        out += user_record(i, "CALLER " + std::to_string(i + 1), kMsg[i % 3]);
    return out;
}

// The user file after a reset to `area` (and the file area to `files_area` when given).
std::string reset(const std::string& input, const std::string& area,
                  const std::string& files_area = "") {
    std::string out = input;
    for (std::size_t at = 0; at + kRecord <= out.size(); at += kRecord) {
        if (out[at + 136] == area[1] && out[at + 137] == area[0]) continue;
        out[at + 136] = area[1];
        out[at + 137] = area[0];
        if (!files_area.empty()) {
            out[at + 172] = files_area[1];
            out[at + 173] = files_area[0];
        }
    }
    return out;
}

const std::string kOldUserBackup = "the user file of the night before";
const std::string kOldBoardLog = "# 11 Aug 23:59:59 MAX  Msg.area FIDONEWS\r\n";

void morvane_files(const std::string& dir) {
    e2e::write_file(dir + "/USER.BBS", users());
    e2e::write_file(dir + "/USER.BAK", kOldUserBackup);
    e2e::write_file(dir + "/BOARD.LOG", kOldBoardLog);
}

const std::string kStartLine =
    "+ 12 Aug 14:03:07 TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n";

const std::string kMorvaneBanner =
    "   MORVANE Ver 1.35 by Quellbrook Software August 12, 1991\n"
    "Send comments and suggestions to Ned Quellbrook at FidoNet 1:9999/731\n"
    "\n"
    "12 Aug 91\n";

// The settings summary of a quiet run; an empty `files_area` or `log` is a switch not given.
std::string summary(const std::string& user_file, const std::string& msg_area,
                    const std::string& files_area, const std::string& log) {
    std::string out = "\n";
    out += "The User file is:          " + user_file + "\n";
    out += "The reset Message area is: " + msg_area + "\n";
    if (!files_area.empty()) out += "The reset File area is:    " + files_area + "\n";
    out += "The program is running in quiet mode\n";
    if (!log.empty()) out += "The program will make log entries in " + log + "\n";
    return out + "\n";
}

const std::string kProcessed5 = "         Processing user record    5\n";

const std::string& kMorvaneHelp = e2e::kMorvaneHelp;

// ---------------------------------------------------------------- the rows

struct Row {
    const char* name;     // the row of docs/faults.md
    std::string program;  // the binary
    std::function<void(const std::string& dir)> setup;
    std::vector<std::string> args;
    long max_file_blocks;  // RLIMIT_FSIZE in 512-byte blocks, -1 for none
    int exit_code;
    std::string screen;  // the whole screen of the run, as a transcript
    // The directory afterwards, given the directory before; unset: exactly as before.
    std::function<Files(const Files& before)> after;
};

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The same run on a pseudo-terminal: the command goes through `script`, whose exit code is the
// program's; the limit on file size is set on `script` and passes to the program.
e2e::Result run_on_terminal(const Row& row, const std::string& dir) {
    std::string command = "TERM=xterm exec env";
    for (const std::string& entry : e2e::faketime_env(kMoment)) {
        command.append(" ").append(shell_quote(entry));
    }
    command.append(" ").append(shell_quote(row.program));
    for (const std::string& arg : row.args) command.append(" ").append(shell_quote(arg));
    e2e::RunOptions options;
    options.max_file_blocks = row.max_file_blocks;
    return e2e::run("script", {"-qec", command, "/dev/null"}, dir, options);
}

const std::string kHide = "\x1b[?25l";
const std::string kShow = "\x1b[?25h";

// What a row's run writes on standard error, by the row's name: the "Standard error" column
// of docs/faults.md, "$DIR" standing for the run's directory. A row not named here writes
// nothing there.
const std::map<std::string, std::string> kRowErrors = {
    {"LogIsADirectory", "talwick: cannot open the log file LOGDIR: Is a directory\n"},
    {"LogNameOf300Characters", std::string("talwick: cannot open the log file ") +
                                   std::string(300, 'l') + std::string(": File name too long\n")},
    {"DataFileEmpty", "talwick: cannot read TALWICK.DAT: the file ends inside a record\n"},
    {"DataFileTruncatedInTheHeader",
     "talwick: cannot read TALWICK.DAT: the file ends inside a record\n"},
    {"DataFileEndsInAPartRecord",
     "talwick: cannot read TALWICK.DAT: the file ends inside a record\n"},
    {"OlderDataFileEndsInAPartRecord",
     "talwick: cannot read TALWICK.DAT: the file ends inside a record\n"},
    {"DataFileIsADirectory", "talwick: cannot open TALWICK.DAT: Is a directory\n"},
    {"DataFileReadOnly", "talwick: cannot open TALWICK.DAT: the file is read-only\n"},
    {"DataFileOfMoreThan255Areas",
     "talwick: cannot load the data file TALWICK.DAT: it holds more than the 255 areas the table "
     "has room for\n"},
    {"DataFileOf255AreasAndAPartRecord",
     "talwick: cannot read TALWICK.DAT: the file ends inside a record\n"},
    {"BackupReadOnly", "talwick: cannot replace TALWICK.BAK: the file is read-only\n"},
    {"BackupIsADirectory", "talwick: cannot replace TALWICK.BAK: Is a directory\n"},
    {"ReportInAMissingDirectory",
     "talwick: cannot create nodir/USAGE.RPT: No such file or directory\n"},
    {"DataFileInAMissingDirectory",
     "talwick: cannot create nodir/USAGE.DAT: No such file or directory\n"},
    {"ReportReadOnly", "talwick: cannot replace TALWICK.RPT: the file is read-only\n"},
    {"DiskFullWhileTheDataFileIsWritten",
     "talwick: cannot write the new TALWICK.DAT: File too large\n"},
    {"DiskFullWhileTheReportIsWritten",
     "talwick: cannot write the new TALWICK.RPT: File too large\n"},
    {"UserFileNotAMultipleOf180Bytes",
     "morvane: cannot read USER.BBS: the file ends inside a record\n"},
    {"UserFileOf240ByteRecords",
     "morvane: cannot reset the user file USER.BBS: its records are not of 180 bytes (record "
     "length byte 12)\n"},
    {"UserFileOf460ByteRecords",
     "morvane: cannot reset the user file USER.BBS: its records are not of 180 bytes (record "
     "length byte 23)\n"},
    {"UserFileOfAnUnknownRecordLength",
     "morvane: cannot reset the user file USER.BBS: its records are not of 180 bytes (record "
     "length byte 180)\n"},
    {"UserFileIsADirectory", "morvane: cannot open USER.BBS: Is a directory\n"},
    {"UserFileReadOnly", "morvane: cannot open USER.BBS: the file is read-only\n"},
    {"UserFileInAMissingDirectory",
     "morvane: cannot open nodir/USER.BBS: No such file or directory\n"},
    {"UserBackupReadOnly", "morvane: cannot replace USER.BAK: the file is read-only\n"},
    {"UserBackupIsADirectory", "morvane: cannot replace USER.BAK: Is a directory\n"},
    {"DiskFullWhileTheNewUserFileIsWritten",
     "morvane: cannot write the new USER.BBS: File too large\n"},
    {"DiskFullWhileTheStartLineIsLogged",
     "morvane: cannot write /dev/full: No space left on device\n"},
    {"DiskFullWhileTheClosingLineIsLogged",
     "morvane: cannot write BOARD.LOG: File too large\n"},
    {"BoardLogReadOnly", "morvane: cannot open BOARD.LOG: the file is read-only\n"},
    {"BoardLogIsADirectory", "morvane: cannot open BOARD.LOG: Is a directory\n"},
    {"BoardLogIsTheUserFile", "morvane: cannot append to USER.BBS: it is the user file\n"},
    {"BoardLogInAMissingDirectory",
     "morvane: -Lnodir/board.log: cannot create the log file nodir/BOARD.LOG: No such file or "
     "directory\n"},
    {"UserFileNameOf300Characters", std::string("morvane: cannot open ") + std::string(62, 'U') +
                                        std::string(": No such file or directory\n")},
    {"AreaAndLogNameOf300Characters", std::string("morvane: -A") + std::string(298, '9') +
                                          std::string(": not a number from 0 to 99: area 00\n")},
    {"NonNumericAreaValues",
     "morvane: -Axy: not a number from 0 to 99: area 00\nmorvane: -F1x: not a number from 0 to 99: "
     "file area 00\n"},
    {"AreaValueOutOfRange", "morvane: -A100: the area must be 0 to 99\n"},
};

std::string errors_of(const Row& row, const std::string& dir) {
    const auto found = kRowErrors.find(row.name);
    std::string errors = found == kRowErrors.end() ? std::string() : found->second;
    const std::size_t at = errors.find("$DIR");
    if (at != std::string::npos) errors.replace(at, 4, dir);
    return errors;
}

class FaultRow : public testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    }
};

TEST_P(FaultRow, KeepsExitCodeScreenAndFiles) {
    const Row& row = GetParam();
    Files expected;
    {
        e2e::TempDir dir;
        row.setup(dir.path());
        const Files before = files_of(dir.path());
        expected = row.after ? row.after(before) : before;
        e2e::RunOptions options;
        options.faketime = kMoment;
        options.max_file_blocks = row.max_file_blocks;
        const e2e::Result r = e2e::run(row.program, row.args, dir.path(), options);
        EXPECT_EQ(r.exit_code, row.exit_code);
        EXPECT_EQ(r.screen, row.screen);
        EXPECT_EQ(r.errors, errors_of(row, dir.path()));
        EXPECT_EQ(files_of(dir.path()), expected);
    }
    {
        SCOPED_TRACE("on a terminal");
        e2e::TempDir dir;
        row.setup(dir.path());
        const e2e::Result r = run_on_terminal(row, dir.path());
        EXPECT_EQ(r.exit_code, row.exit_code) << r.screen;
        const std::size_t hidden = r.screen.find(kHide);
        const std::size_t shown = r.screen.rfind(kShow);
        EXPECT_NE(hidden, std::string::npos) << r.screen;
        EXPECT_NE(shown, std::string::npos) << r.screen;
        if (shown != std::string::npos) {
            EXPECT_GT(shown, r.screen.rfind(kHide)) << r.screen;
        }
        EXPECT_EQ(files_of(dir.path()), expected);
    }
}

std::string row_name(const testing::TestParamInfo<Row>& info) { return info.param.name; }

// A failing row is named by its name, not by its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// ---------------------------------------------------------------- talwick rows

// Bytes 0 to 255 without the line ends and Ctrl-Z: one line of binary junk.
std::string junk_line() {
    std::string out;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n' && b != 26) out += static_cast<char>(b);
    }
    return out;
}

// Two area entries with tails of 3 MB (the last without a line end), a 2 MB line between them.
const std::string& megabyte_lines() {
    static const std::string log = "# 12 Aug 14:03:07 MAX  Msg.area netmail" +
                                   std::string(3 << 20, 'x') + "\r\n" + std::string(2 << 20, '#') +
                                   "\n# 12 Aug 14:03:09 MAX  Msg.area fidonews" +
                                   std::string(3 << 20, 'y');
    return log;
}

// A megabyte of binary junk without any line end.
const std::string& megabyte_of_junk() {
    static const std::string log = [] {
        std::string out;
        while (out.size() < (1u << 20)) out += junk_line();
        return out;
    }();
    return log;
}

std::vector<Row> talwick_rows() {
    const std::string t = TALWICK_BINARY;
    auto with_log = [](std::string log) {
        return [log](const std::string& dir) { talwick_files(dir, log); };
    };
    auto unchanged_stop = [&](const char* name, std::function<void(const std::string&)> setup,
                              std::vector<std::string> args, long blocks, int code,
                              std::string screen) {
        return Row{name, t, std::move(setup), std::move(args), blocks, code, std::move(screen), {}};
    };
    auto base = [](const std::string& dir) { talwick_files(dir); };
    std::vector<Row> rows;

    {  // NUL bytes, binary junk and terminal controls in the log, also inside an area name.
        const std::string log =
            std::string("\0\0\0\0\n", 5) + junk_line() + "\r\n\xFF\xFE junk \x1b[2J\x07\r" +
            std::string("# 12 Aug 14:03:07 MAX  Msg.area \x1b[31mred\0x\n", 43) +
            "# 12 Aug 14:03:09 MAX  Msg.area fidonews\n";
        const std::string odd(std::string("\x1b[31MRED\0X", 10));
        const std::vector<Area> areas = {{odd, k12Aug91, 0, 1, 1},
                                         {"FIDONEWS", k13Jun91, k12Aug91, 18, 1},
                                         {"LOCAL.CHAT", k3Jul91, 0, 5, 0}};
        // On the screen the bytes show as their code page 437 glyphs, never as controls.
        const std::string shown = "\n←[31MRED X    08/12/1991   /  /            1      1\n" +
                                  area_text(areas[1], "  ") + "\n" + area_text(areas[2], "  ") +
                                  "\n";
        rows.push_back({"LogWithNulBytesAndBinaryJunk",
                        t,
                        with_log(log),
                        {"LOG"},
                        -1,
                        0,
                        kTalwickBanner + loaded(2) + scanned(5) + shown,
                        [=](const Files&) { return talwick_result(areas, kOldData, log); }});
    }
    {  // Lines of megabytes: only the first 128 characters of each count; the rest is skipped.
        const std::vector<Area> areas = {{"FIDONEWS", k13Jun91, k2Aug91, 17, 0},
                                         {"FIDONEWSYYYYY", k12Aug91, 0, 1, 1},
                                         {"LOCAL.CHAT", k3Jul91, 0, 5, 0},
                                         {"NETMAILXXXXXX", k12Aug91, 0, 1, 1}};
        rows.push_back(
            {"LogLinesOfMegabytes",
             t,
             [](const std::string& dir) { talwick_files(dir, megabyte_lines()); },
             {"LOG"},
             -1,
             0,
             kTalwickBanner + loaded(2) + scanned(3) + area_lines(areas),
             [=](const Files&) { return talwick_result(areas, kOldData, megabyte_lines()); }});
    }
    {  // A log with no line end at all: its one line is counted.
        const std::string log = "# 12 Aug 14:03:09 MAX  Msg.area fidonews";
        const std::vector<Area> areas = {{"FIDONEWS", k13Jun91, k12Aug91, 18, 1},
                                         {"LOCAL.CHAT", k3Jul91, 0, 5, 0}};
        rows.push_back({"LogWithoutAnyLineEnd",
                        t,
                        with_log(log),
                        {"LOG"},
                        -1,
                        0,
                        kTalwickBanner + loaded(2) + scanned(1) + area_lines(areas),
                        [=](const Files&) { return talwick_result(areas, kOldData, log); }});
    }
    {  // A megabyte of junk without any line end: one line, nothing counted.
        const std::vector<Area> areas = {{"FIDONEWS", k13Jun91, k2Aug91, 17, 0},
                                         {"LOCAL.CHAT", k3Jul91, 0, 5, 0}};
        rows.push_back(
            {"LogMegabyteOfJunkWithoutLineEnd",
             t,
             [](const std::string& dir) { talwick_files(dir, megabyte_of_junk()); },
             {"LOG"},
             -1,
             0,
             kTalwickBanner + loaded(2) + scanned(1) + area_lines(areas),
             [=](const Files&) { return talwick_result(areas, kOldData, megabyte_of_junk()); }});
    }
    rows.push_back(unchanged_stop(
        "LogIsADirectory",
        [](const std::string& dir) {
            talwick_files(dir);
            make_dir(dir + "/LOGDIR");
        },
        {"LOGDIR"}, -1, 6, kTalwickBanner + "Log file not found\n"));
    rows.push_back(unchanged_stop("LogNameOf300Characters", base, {std::string(300, 'l')}, -1, 6,
                                  kTalwickBanner + "Log file not found\n"));

    const std::string newtype_denied = kTalwickBanner + "Runtime error 5 at NEWTYPE/open.\n";
    const std::string short_new = kTalwickBanner + "Runtime error 100 at LOADNEWSTATS/read.\n";
    auto data = [](std::string bytes) {
        return [bytes](const std::string& dir) {
            talwick_files(dir);
            e2e::write_file(dir + "/TALWICK.DAT", bytes);
        };
    };
    rows.push_back(unchanged_stop("DataFileEmpty", data(""), {"LOG"}, -1, 100, short_new));
    rows.push_back(unchanged_stop("DataFileTruncatedInTheHeader", data(kOldData.substr(0, 20)),
                                  {"LOG"}, -1, 100, short_new));
    rows.push_back(unchanged_stop("DataFileEndsInAPartRecord", data(kOldData + "\r" + "FIDON"),
                                  {"LOG"}, -1, 100, short_new));
    {
        const std::string older = statrec("FIDONEWS", "12 Aug 91", "13 Aug 91", "   42") +
                                  statrec("NETMAIL", "01 Jan 91", "   zzz   ", "    7");
        rows.push_back(unchanged_stop("OlderDataFileEndsInAPartRecord", data(older + "\x05LOCAL"),
                                      {"LOG"}, -1, 100,
                                      kTalwickBanner + "Runtime error 100 at LOADSTATS/read.\n"));
    }
    rows.push_back(unchanged_stop(
        "DataFileIsADirectory",
        [](const std::string& dir) {
            talwick_files(dir);
            ::unlink((dir + "/TALWICK.DAT").c_str());
            make_dir(dir + "/TALWICK.DAT");
            e2e::write_file(dir + "/TALWICK.DAT/inside", "kept");
        },
        {"LOG"}, -1, 5, newtype_denied));
    rows.push_back(unchanged_stop(
        "DataFileReadOnly",
        [](const std::string& dir) {
            talwick_files(dir);
            make_read_only(dir + "/TALWICK.DAT");
        },
        {"LOG"}, -1, 5, newtype_denied));
    {  // Length bytes above 13: the name is read as its 13 characters and written back as 13.
        const std::string damaged = kHeader + newrec("fidonews", k13Jun91, k2Aug91, 17, 3, 200) +
                                    newrec("LOCAL.CHAT", k3Jul91, 0, 5, 1, 255);
        rows.push_back({"DataFileLengthBytesOverMaximum",
                        t,
                        data(damaged),
                        {"LOG"},
                        -1,
                        0,
                        kTalwickBanner + loaded(2) + scanned(3) + area_lines(kCounted),
                        [=](const Files&) { return talwick_result(kCounted, damaged); }});
    }
    {  // The older layout with every length byte above its field's maximum.
        const std::string damaged =
            statrec("local.chat   ", "12 Jul 91", "01 Aug 91", "   42", 255, 200, 99, 77) +
            statrec("FIDONEWS", "05 Jun 91", "   zzz   ", " 1 7");
        const std::vector<Area> areas = {{"FIDONEWS", 33392, k12Aug91, 18, 1},
                                         {"LOCAL.CHAT", 33429, 33449, 42, 0},
                                         {"NETMAIL", k12Aug91, 0, 1, 1}};
        rows.push_back({"OlderDataFileLengthBytesOverMaximum",
                        t,
                        data(damaged),
                        {"LOG"},
                        -1,
                        0,
                        kTalwickBanner + loaded(2) + scanned(3) + area_lines(areas),
                        [=](const Files&) { return talwick_result(areas, damaged); }});
    }
    {
        std::string many = kHeader;
        for (int i = 0; i < 256; ++i) many += newrec("AREA " + std::to_string(i), k3Jul91, 0, 1, 0);
        rows.push_back(unchanged_stop(
            "DataFileOfMoreThan255Areas", data(many), {"LOG"}, -1, 8,
            kTalwickBanner +
                "Data file TALWICK.DAT holds more than 255 areas; nothing changed.\n"));
        // 255 areas and a part record: the file is damaged, not too big.
        rows.push_back(unchanged_stop("DataFileOf255AreasAndAPartRecord",
                                      data(many.substr(0, 26 * 256 + 25)), {"LOG"}, -1, 100,
                                      short_new));
    }

    const std::string counted_screen =
        kTalwickBanner + loaded(2) + scanned(3) + area_lines(kCounted);
    rows.push_back(unchanged_stop(
        "BackupReadOnly",
        [](const std::string& dir) {
            talwick_files(dir);
            make_read_only(dir + "/TALWICK.BAK");
        },
        {"LOG"}, -1, 5, counted_screen + "Runtime error 5 at backup/erase.\n"));
    rows.push_back(unchanged_stop(
        "BackupIsADirectory",
        [](const std::string& dir) {
            talwick_files(dir);
            ::unlink((dir + "/TALWICK.BAK").c_str());
            make_dir(dir + "/TALWICK.BAK");
            e2e::write_file(dir + "/TALWICK.BAK/inside", "kept");
        },
        {"LOG"}, -1, 5, counted_screen + "Runtime error 5 at backup/erase.\n"));
    rows.push_back(unchanged_stop(
        "ReportInAMissingDirectory", base, {"LOG", "-Rnodir/usage"}, -1, 3,
        kTalwickBanner + loaded(2) + scanned(3) + "Runtime error 3 at OUTP/report/create.\n"));
    rows.push_back(
        unchanged_stop("DataFileInAMissingDirectory", base, {"LOG", "-Onodir/usage"}, -1, 3,
                       kTalwickBanner + scanned(3) + "Runtime error 3 at OUTP/data/create.\n"));
    rows.push_back(unchanged_stop(
        "ReportReadOnly",
        [](const std::string& dir) {
            talwick_files(dir);
            make_read_only(dir + "/TALWICK.RPT");
        },
        {"LOG"}, -1, 5,
        kTalwickBanner + loaded(2) + scanned(3) + "Runtime error 5 at OUTP/report/create.\n"));
    // The log of kLog and `n` more areas, and the areas it leaves.
    auto zones = [](int n, std::string& log, std::vector<Area>& areas) {
        log = kLog;
        areas = kCounted;
        for (int i = 0; i < n; ++i) {
            const std::string zone = "ZONE" + std::to_string(10 + i);
            log += "# 12 Aug 14:04:00 MAX  Msg.area " + zone + "\n";
            areas.push_back({zone, k12Aug91, 0, 1, 1});
        }
    };
    {  // 512 bytes do not hold the data file of 23 areas (624 bytes).
        std::string log;
        std::vector<Area> areas;
        zones(20, log, areas);
        rows.push_back(unchanged_stop("DiskFullWhileTheDataFileIsWritten", with_log(log), {"LOG"},
                                      1, 101,
                                      kTalwickBanner + loaded(2) + scanned(23) + area_lines(areas) +
                                          "Runtime error 101 at OUTP/data/write.\n"));
    }
    {  // 512 bytes hold the data file of 13 areas (364 bytes) but not its report.
        std::string log;
        std::vector<Area> areas;
        zones(10, log, areas);
        rows.push_back(unchanged_stop("DiskFullWhileTheReportIsWritten", with_log(log), {"LOG"}, 1,
                                      101,
                                      kTalwickBanner + loaded(2) + scanned(13) + area_lines(areas) +
                                          "Runtime error 101 at OUTP/report/write.\n"));
    }
    {  // Switch values of 300 characters are cut to 50.
        const std::string data_name = std::string(50, 'O') + ".DAT";
        const std::string report_name = std::string(50, 'R') + ".RPT";
        const std::vector<Area> areas = {{"FIDONEWS", k12Aug91, 0, 1, 1},
                                         {"NETMAIL", k12Aug91, 0, 1, 1}};
        rows.push_back({"SwitchesOf300Characters",
                        t,
                        base,
                        {"LOG", "-O" + std::string(298, 'o'), "-R" + std::string(298, 'r'),
                         "-S" + std::string(298, 's')},
                        -1,
                        0,
                        kTalwickBanner + scanned(3) + area_lines(areas),
                        [=](const Files& before) {
                            Files after = before;
                            after[data_name] = file(data_file(areas));
                            after[report_name] = file(report(areas));
                            return after;
                        }});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Talwick, FaultRow, testing::ValuesIn(talwick_rows()), row_name);

// ---------------------------------------------------------------- morvane rows

std::vector<Row> morvane_rows() {
    const std::string m = MORVANE_BINARY;
    auto base = [](const std::string& dir) { morvane_files(dir); };
    auto stop = [&](const char* name, std::function<void(const std::string&)> setup,
                    std::vector<std::string> args, long blocks, int code, std::string screen,
                    std::function<Files(const Files&)> after = {}) {
        return Row{name,   m,    std::move(setup),  std::move(args),
                   blocks, code, std::move(screen), std::move(after)};
    };
    // A stop after the start line: the log holds it, whole, and nothing else changed.
    auto start_line_only = [](const Files& before) {
        Files after = before;
        after["BOARD.LOG"] = file(kOldBoardLog + kStartLine);
        return after;
    };
    const std::string quiet = kMorvaneBanner + summary("USER.BBS", "01", "", "");
    const std::string with_log = kMorvaneBanner + summary("USER.BBS", "01", "", "BOARD.LOG");
    std::vector<Row> rows;

    rows.push_back(stop(
        "UserFileNotAMultipleOf180Bytes",
        [](const std::string& dir) {
            morvane_files(dir);
            e2e::write_file(dir + "/USER.BBS", users() + std::string(100, '\x01'));
        },
        {"-Q", "-LBOARD.LOG"}, -1, 100,
        with_log + kProcessed5 + "Runtime error 100 at user file/read.\n", start_line_only));
    {  // Records of later boards: the first record's length byte (offset 161) says 240 or 460.
        auto records = [](int count, std::size_t length, char length_byte) {
            std::string out;
            for (int k = 0; k < count; ++k) {
                std::string r = user_record(k, "CALLER " + std::to_string(k + 1), "10");
                r.resize(length, static_cast<char>(0x40 + k));
                r[161] = length_byte;
                out += r;
            }
            return out;
        };
        auto refused = [](int length_byte) {
            return "USER.BBS is not a user file of 180-byte records (record length byte " +
                   std::to_string(length_byte) + "); nothing changed.\n";
        };
        rows.push_back(stop(
            "UserFileOf240ByteRecords",
            [records](const std::string& dir) {
                morvane_files(dir);
                e2e::write_file(dir + "/USER.BBS", records(3, 240, 12));
            },
            {"-Q", "-LBOARD.LOG"}, -1, 8, with_log + refused(12), start_line_only));
        rows.push_back(stop(
            "UserFileOf460ByteRecords",
            [records](const std::string& dir) {
                morvane_files(dir);
                e2e::write_file(dir + "/USER.BBS", records(9, 460, 23));
            },
            {"-Q"}, -1, 8, quiet + refused(23)));
        rows.push_back(stop(
            "UserFileOfAnUnknownRecordLength",
            [](const std::string& dir) {
                morvane_files(dir);
                std::string bytes = users();
                bytes[161] = static_cast<char>(180);
                e2e::write_file(dir + "/USER.BBS", bytes);
            },
            {"-Q", "-F5"}, -1, 8,
            kMorvaneBanner + summary("USER.BBS", "01", "05", "") + refused(180)));
    }
    {  // An emptied user file: nothing to replace, the backup not touched.
        const std::string none = "         Processing user record \nChanged   0 of    0 users.\n";
        rows.push_back(stop(
            "EmptyUserFileBesideABackup",
            [](const std::string& dir) {
                morvane_files(dir);
                e2e::write_file(dir + "/USER.BBS", "");
            },
            {"-Q", "-LBOARD.LOG"}, -1, 0, with_log + none,
            [](const Files& before) {
                Files after = before;
                after["BOARD.LOG"] =
                    file(kOldBoardLog + kStartLine +
                         "# 12 Aug 14:03:07 TLWK 0 Users out of 0 were changed to Area 01\r\n");
                return after;
            }));
        rows.push_back(stop(
            "EmptyUserFileBesideABackupThatIsADirectory",
            [](const std::string& dir) {
                morvane_files(dir);
                e2e::write_file(dir + "/USER.BBS", "");
                ::unlink((dir + "/USER.BAK").c_str());
                make_dir(dir + "/USER.BAK");
            },
            {"-Q"}, -1, 0, quiet + none));
    }
    rows.push_back(stop(
        "UserFileIsADirectory",
        [](const std::string& dir) {
            morvane_files(dir);
            ::unlink((dir + "/USER.BBS").c_str());
            make_dir(dir + "/USER.BBS");
        },
        {"-Q"}, -1, 5, quiet + "Runtime error 5 at user file/open.\n"));
    rows.push_back(stop(
        "UserFileReadOnly",
        [](const std::string& dir) {
            morvane_files(dir);
            make_read_only(dir + "/USER.BBS");
        },
        {"-Q", "-LBOARD.LOG"}, -1, 5, with_log + "Runtime error 5 at user file/open.\n",
        start_line_only));
    rows.push_back(stop("UserFileInAMissingDirectory", base, {"-Q", "-Unodir/user.bbs"}, -1, 3,
                        kMorvaneBanner + summary("NODIR/USER.BBS", "01", "", "") +
                            "Runtime error 3 at user file/open.\n"));
    rows.push_back(stop(
        "UserBackupReadOnly",
        [](const std::string& dir) {
            morvane_files(dir);
            make_read_only(dir + "/USER.BAK");
        },
        {"-Q", "-LBOARD.LOG"}, -1, 6, with_log + kProcessed5 + "Existing backup not deleted!\n",
        start_line_only));
    rows.push_back(stop(
        "UserBackupIsADirectory",
        [](const std::string& dir) {
            morvane_files(dir);
            ::unlink((dir + "/USER.BAK").c_str());
            make_dir(dir + "/USER.BAK");
        },
        {"-Q"}, -1, 6, quiet + kProcessed5 + "Existing backup not deleted!\n"));
    // 512 bytes do not hold the five records (900 bytes) of the new user file.
    rows.push_back(stop("DiskFullWhileTheNewUserFileIsWritten", base, {"-Q"}, 1, 101,
                        quiet + kProcessed5 + "Runtime error 101 at new user file/write.\n"));
    rows.push_back(stop("DiskFullWhileTheStartLineIsLogged", base, {"-Q", "-L/dev/full"}, -1, 101,
                        kMorvaneBanner + summary("USER.BBS", "01", "", "/DEV/FULL") +
                            "Runtime error 101 at log file/write.\n"));
    {  // 2048 bytes hold the log with its start line, but not the closing line.
        const std::string nearly_full = std::string(1960, 'x');
        rows.push_back(stop(
            "DiskFullWhileTheClosingLineIsLogged",
            [nearly_full](const std::string& dir) {
                morvane_files(dir);
                e2e::write_file(dir + "/BOARD.LOG", nearly_full);
            },
            {"-Q", "-LBOARD.LOG"}, 4, 101,
            with_log + kProcessed5 + "Changed   3 of    5 users.\nRuntime error 101 at log file/write.\n",
            [nearly_full](const Files& before) {
                Files after = before;
                after["BOARD.LOG"] = file(nearly_full + kStartLine);
                return after;
            }));
    }
    rows.push_back(stop(
        "BoardLogReadOnly",
        [](const std::string& dir) {
            morvane_files(dir);
            make_read_only(dir + "/BOARD.LOG");
        },
        {"-Q", "-LBOARD.LOG"}, -1, 5, kMorvaneBanner + "Runtime error 5 at log file/open.\n"));
    rows.push_back(stop(
        "BoardLogIsADirectory",
        [](const std::string& dir) {
            morvane_files(dir);
            ::unlink((dir + "/BOARD.LOG").c_str());
            make_dir(dir + "/BOARD.LOG");
        },
        {"-Q", "-LBOARD.LOG"}, -1, 5, kMorvaneBanner + "Runtime error 5 at log file/open.\n"));
    // The user file named as the log: its records must not take a log line.
    rows.push_back(stop("BoardLogIsTheUserFile", base, {"-Q", "-Luser.bbs"}, -1, 5,
                        kMorvaneBanner + summary("USER.BBS", "01", "", "USER.BBS") +
                            "Runtime error 5 at log file/open.\n"));
    rows.push_back(stop("BoardLogInAMissingDirectory", base, {"-Q", "-Lnodir/board.log"}, -1, 1,
                        kMorvaneBanner + kMorvaneHelp));
    rows.push_back(stop("UserFileNameOf300Characters", base, {"-Q", "-U" + std::string(298, 'u')},
                        -1, 2,
                        kMorvaneBanner + summary(std::string(62, 'U'), "01", "", "") +
                            "Runtime error 2 at user file/open.\n"));
    {  // An area of 298 digits is no number the switch takes: area 00. The log name is cut to 62.
        const std::string log_name = std::string(62, 'X');
        rows.push_back(
            stop("AreaAndLogNameOf300Characters", base,
                 {"-Q", "-A" + std::string(298, '9'), "-L" + std::string(298, 'x')}, -1, 0,
                 kMorvaneBanner + summary("USER.BBS", "00", "", log_name) + kProcessed5 +
                     "Changed   5 of    5 users.\n",
                 [log_name](const Files& before) {
                     Files after = before;
                     after["USER.BAK"] = file(users());
                     after["USER.BBS"] = file(reset(users(), "00"));
                     after[log_name] = file(
                         "+ 12 Aug 14:03:07 TLWK Reseting last message area visited - MORVANE Ver "
                         "1.35\r\n"
                         "# 12 Aug 14:03:07 TLWK 5 Users out of 5 were changed to Area 00\r\n");
                     return after;
                 }));
    }
    rows.push_back(stop("NonNumericAreaValues", base, {"-Q", "-Axy", "-F1x"}, -1, 0,
                        kMorvaneBanner + summary("USER.BBS", "00", "00", "") + kProcessed5 +
                            "Changed   5 of    5 users.\n",
                        [](const Files& before) {
                            Files after = before;
                            after["USER.BAK"] = file(users());
                            after["USER.BBS"] = file(reset(users(), "00", "00"));
                            return after;
                        }));
    rows.push_back(
        stop("AreaValueOutOfRange", base, {"-Q", "-A100"}, -1, 1, kMorvaneBanner + kMorvaneHelp));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Morvane, FaultRow, testing::ValuesIn(morvane_rows()), row_name);

// ---------------------------------------------------------------- signals in the pass

// A program started with its screen read as it comes, so the test can act at a known point of
// the run. The log or user file is a named pipe that the test writes: the program waits in the
// middle of its pass for more, and the signal reaches it there, whatever the machine's speed.
class Started {
  public:
    Started(std::vector<std::string> argv, const std::string& dir, bool terminal) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            const int null_fd = ::open("/dev/null", O_RDONLY);
            ::dup2(null_fd, STDIN_FILENO);
            if (::chdir(dir.c_str()) != 0) _exit(127);
            ::setenv("TZ", "UTC", 1);
            ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);  // under libfaketime
            if (terminal) {
                ::setenv("TERM", "xterm", 1);
            } else {
                ::unsetenv("TERM");
            }
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execvp(raw[0], raw.data());
            _exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Started() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& screen() const { return screen_; }

    // Reads the screen until it holds `text`; false when the program ends first or after a
    // generous bound (a hung run must fail the test, not hang it).
    bool wait_for(const std::string& text) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (screen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up || !read_some(100)) return false;
        }
        return true;
    }
    // Reads the rest of the screen and the way the program ended.
    int finish() {
        while (read_some(-1)) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    // False at the end of the output.
    bool read_some(int timeout_ms) {
        pollfd p{out_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout_ms);
        if (ready == 0) return true;
        char buffer[4096];
        const ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got <= 0) return false;
        screen_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string screen_;
};

// Opens the writing end of the named pipe once the program has opened it for reading.
int open_pipe_for_writing(const std::string& path, pid_t reader) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (errno != ENXIO || std::chrono::steady_clock::now() > give_up) return -1;
        if (::waitpid(reader, nullptr, WNOHANG) != 0) return -1;  // it ended without opening
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(got, 0);
        done += static_cast<std::size_t>(got);
    }
}

struct SignalCase {
    const char* name;
    int signal;
    bool terminal;
};

const SignalCase kSignalCases[] = {{"SigintInTranscript", SIGINT, false},
                                   {"SigtermInTranscript", SIGTERM, false},
                                   {"SigintOnTerminal", SIGINT, true},
                                   {"SigtermOnTerminal", SIGTERM, true}};

class SignalInThePass : public testing::TestWithParam<SignalCase> {};

std::string signal_case_name(const testing::TestParamInfo<SignalCase>& info) {
    return info.param.name;
}

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// Starts `program` in `dir`, directly or on a terminal through `script`, with its process id
// written to `pid_file` for the terminal case.
std::vector<std::string> command(const std::string& program, const std::vector<std::string>& args,
                                 bool terminal, const std::string& pid_file) {
    if (!terminal) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    std::string line = "echo $$ > " + shell_quote(pid_file) + "; exec " + shell_quote(program);
    for (const std::string& arg : args) line.append(" ").append(shell_quote(arg));
    // `script` runs its command through $SHELL (or /bin/sh); exec keeps that shell from staying
    // behind to report the program's death on the terminal after the program's own last output.
    return {"script", "-qec", "exec sh -c " + shell_quote(line), "/dev/null"};
}

// The pid of the program itself: the direct child, or the one `script` started.
pid_t program_pid(const Started& run, bool terminal, const std::string& pid_file) {
    if (!terminal) return run.pid();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        if (e2e::file_exists(pid_file)) {
            const std::string text = e2e::read_file(pid_file);
            if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

// The run died of the signal: directly, or as `script` reports it (128 + the signal number).
void expect_death_by(int status, const SignalCase& c) {
    if (c.terminal) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);
    }
}

// The banner line that holds today's date is the only one that depends on the real clock.
std::string with_real_date(const std::string& screen, std::size_t line, const std::string& text) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < line; ++k) start = screen.find('\n', start) + 1;
    const std::string date = screen.substr(start, screen.find('\n', start) - start);
    std::string out = text;
    std::size_t at = 0;
    for (std::size_t k = 0; k < line; ++k) at = out.find('\n', at) + 1;
    return out.replace(at, out.find('\n', at) - at, date);
}

TEST_P(SignalInThePass, TalwickLeavesEveryFileAsItWas) {
    const SignalCase& c = GetParam();
    e2e::TempDir dir, elsewhere;
    talwick_files(dir.path());
    ::unlink((dir / "LOG").c_str());
    ASSERT_EQ(::mkfifo((dir / "LOG").c_str(), 0644), 0);
    const Files before = files_of(dir.path());
    const std::string pid_file = elsewhere / "pid";

    Started run(command(TALWICK_BINARY, {"LOG"}, c.terminal, pid_file), dir.path(), c.terminal);
    const int log = open_pipe_for_writing(dir / "LOG", run.pid());
    ASSERT_GE(log, 0) << run.screen();
    write_all(log, kLog);
    // On a terminal the line counter is drawn as soon as the first line is examined.
    ASSERT_TRUE(run.wait_for(c.terminal ? "\x1b[12;35H     1" : "Processing log file "))
        << run.screen();
    const pid_t pid = program_pid(run, c.terminal, pid_file);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, c.signal), 0);
    const int status = run.finish();
    ::close(log);

    expect_death_by(status, c);
    if (c.terminal) {
        EXPECT_EQ(run.screen().substr(run.screen().size() - kShow.size()), kShow) << run.screen();
    } else {
        const std::string expected = kTalwickBanner + loaded(2) + "Log file is LOG\n" +
                                     std::string(14, ' ') + "Processing log file ";
        EXPECT_EQ(run.screen(), with_real_date(run.screen(), 1, expected));
    }
    EXPECT_EQ(files_of(dir.path()), before);
}

TEST_P(SignalInThePass, MorvaneLeavesEveryFileAsItWas) {
    const SignalCase& c = GetParam();
    e2e::TempDir dir, elsewhere;
    morvane_files(dir.path());
    ::unlink((dir / "USER.BBS").c_str());
    ASSERT_EQ(::mkfifo((dir / "USER.BBS").c_str(), 0644), 0);
    const Files before = files_of(dir.path());
    const std::string pid_file = elsewhere / "pid";

    Started run(command(MORVANE_BINARY, {"-LBOARD.LOG"}, c.terminal, pid_file), dir.path(),
                c.terminal);
    const int user_file = open_pipe_for_writing(dir / "USER.BBS", run.pid());
    ASSERT_GE(user_file, 0) << run.screen();
    write_all(user_file, users().substr(0, 3 * kRecord));
    // On a terminal the record counter is drawn as soon as the first record is read.
    ASSERT_TRUE(run.wait_for(c.terminal ? "\x1b[12;33H   1" : "Processing user record "))
        << run.screen();
    // The new user file is being written under a temporary name beside the user file.
    std::vector<std::string> temporary;
    for (const std::string& name : e2e::list_dir(dir.path())) {
        if (name.rfind(".USER.BBS.", 0) == 0) temporary.push_back(name);
    }
    EXPECT_EQ(temporary.size(), 1u);
    const pid_t pid = program_pid(run, c.terminal, pid_file);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, c.signal), 0);
    const int status = run.finish();
    ::close(user_file);

    expect_death_by(status, c);
    if (c.terminal) {
        EXPECT_EQ(run.screen().substr(run.screen().size() - kShow.size()), kShow) << run.screen();
    } else {
        const std::string expected = kMorvaneBanner +
                                     "\n"
                                     "The User file is:          USER.BBS\n"
                                     "The reset Message area is: 01\n"
                                     "The program is not running in quiet mode\n"
                                     "The program will make log entries in BOARD.LOG\n"
                                     "\n"
                                     "         Processing user record ";
        EXPECT_EQ(run.screen(), with_real_date(run.screen(), 3, expected));
    }
    // The log holds the start line, whole; everything else is as it was.
    Files after = files_of(dir.path());
    const std::string log = after["BOARD.LOG"];
    const std::string start = file(kOldBoardLog + "+ ");
    const std::string end = " TLWK Reseting last message area visited - MORVANE Ver 1.35\r\n";
    ASSERT_EQ(log.size(), start.size() + 15 + end.size());
    EXPECT_EQ(log.substr(0, start.size()), start);
    EXPECT_EQ(log.substr(log.size() - end.size()), end);
    after["BOARD.LOG"] = before.at("BOARD.LOG");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalInThePass, testing::ValuesIn(kSignalCases),
                         signal_case_name);

// ---------------------------------------------------------------- one run at a time

std::vector<std::string> at_the_moment(std::vector<std::string> argv) {
    return e2e::at_moment(kMoment, std::move(argv));
}

// A second talwick over the same data file waits for the first, says so, changes nothing
// meanwhile, and then counts its log into what the first one wrote: no update is lost.
TEST(OneRunAtATime, ASecondTalwickWaitsAndCountsOnTopOfTheFirst) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    e2e::TempDir dir;
    talwick_files(dir.path());
    ::unlink((dir / "LOG").c_str());
    ASSERT_EQ(::mkfifo((dir / "LOG").c_str(), 0644), 0);
    e2e::write_file(dir / "LOG2", kLog);

    // The first run holds the lock while it reads its log, which ends only when the test
    // closes it.
    Started first(at_the_moment({TALWICK_BINARY, "LOG"}), dir.path(), false);
    const int log = open_pipe_for_writing(dir / "LOG", first.pid());
    ASSERT_GE(log, 0) << first.screen();
    write_all(log, kLog);
    ASSERT_TRUE(first.wait_for("Processing log file ")) << first.screen();

    Started second(at_the_moment({TALWICK_BINARY, "LOG2"}), dir.path(), false);
    const std::string waiting = "Another run is using TALWICK.DAT; waiting for it to end.\n";
    ASSERT_TRUE(second.wait_for(waiting)) << second.screen();
    EXPECT_EQ(e2e::read_file(dir / "TALWICK.DAT"), kOldData);
    EXPECT_EQ(e2e::read_file(dir / "TALWICK.BAK"), kOldBackup);
    EXPECT_EQ(e2e::read_file(dir / "TALWICK.RPT"), kOldReport);

    ::close(log);
    const int first_status = first.finish();
    const int second_status = second.finish();
    ASSERT_TRUE(WIFEXITED(first_status));
    EXPECT_EQ(WEXITSTATUS(first_status), 0);
    ASSERT_TRUE(WIFEXITED(second_status));
    EXPECT_EQ(WEXITSTATUS(second_status), 0);

    const std::vector<Area> twice = {{"FIDONEWS", k13Jun91, k12Aug91, 19, 1},
                                     {"LOCAL.CHAT", k3Jul91, 0, 5, 0},
                                     {"NETMAIL", k12Aug91, k12Aug91, 2, 1}};
    EXPECT_EQ(first.screen(), kTalwickBanner + loaded(2) + scanned(3) + area_lines(kCounted));
    EXPECT_EQ(second.screen(),
              kTalwickBanner + waiting + loaded(3) + scanned(3, "LOG2") + area_lines(twice));
    Files expected = talwick_result(twice, data_file(kCounted));
    expected.erase("LOG");
    expected["LOG"] = "named pipe";
    expected["LOG2"] = file(kLog);
    EXPECT_EQ(files_of(dir.path()), expected);
}

// While another process holds morvane's lock, morvane waits and says so; then it runs as ever.
TEST(OneRunAtATime, MorvaneWaitsForTheLockAndThenRuns) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    e2e::TempDir dir;
    morvane_files(dir.path());
    const std::string lock_file = dir / ".USER.BBS-lock";
    const int held = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    Started run(at_the_moment({MORVANE_BINARY, "-Q"}), dir.path(), false);
    const std::string waiting = "Another run is using USER.BBS; waiting for it to end.\n";
    ASSERT_TRUE(run.wait_for(waiting)) << run.screen();
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), users());
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), kOldUserBackup);
    ::close(held);
    const int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(run.screen(), kMorvaneBanner + summary("USER.BBS", "01", "", "") + waiting +
                                kProcessed5 + "Changed   3 of    5 users.\n");
    EXPECT_EQ(files_of(dir.path()), (Files{{"BOARD.LOG", file(kOldBoardLog)},
                                           {"USER.BAK", file(users())},
                                           {"USER.BBS", file(reset(users(), "01"))}}));
}

// A run that ends because `file` was changed meanwhile: exit 9, the line last on the screen and
// then on standard error, which comes through the same pipe.
void expect_changed_meanwhile(Started& run, const std::string& file, const std::string& program) {
    const int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9);
    const std::string line =
        file + " was changed by another program while " + program + " ran; nothing changed.\n";
    const std::string screen = run.screen();
    const std::string end = line + program + ": " + line;
    ASSERT_GE(screen.size(), end.size()) << screen;
    EXPECT_EQ(screen.substr(screen.size() - end.size()), end);
}

// Another program that replaces the data file while talwick counts (not under the lock): the
// run ends with 9, says so on the screen and on standard error, and leaves that program's file.
TEST(OneRunAtATime, ADataFileChangedMeanwhileEndsWith9AndIsToldOnStandardError) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    e2e::TempDir dir;
    talwick_files(dir.path());
    ::unlink((dir / "LOG").c_str());
    ASSERT_EQ(::mkfifo((dir / "LOG").c_str(), 0644), 0);
    Started run(at_the_moment({TALWICK_BINARY, "LOG"}), dir.path(), false);
    const int log = open_pipe_for_writing(dir / "LOG", run.pid());
    ASSERT_GE(log, 0) << run.screen();
    write_all(log, kLog);
    ASSERT_TRUE(run.wait_for("Processing log file ")) << run.screen();
    const std::string theirs = data_file({{"THEIRS", k3Jul91, 0, 1, 1}});
    e2e::write_file(dir / "other.tmp", theirs);
    ASSERT_EQ(::rename((dir / "other.tmp").c_str(), (dir / "TALWICK.DAT").c_str()), 0);
    ::close(log);
    expect_changed_meanwhile(run, "TALWICK.DAT", "talwick");
    EXPECT_EQ(e2e::read_file(dir / "TALWICK.DAT"), theirs);
    EXPECT_EQ(e2e::read_file(dir / "TALWICK.BAK"), kOldBackup);
    EXPECT_EQ(e2e::read_file(dir / "TALWICK.RPT"), kOldReport);
}

// The same for morvane: another program replaces the user file after morvane has read it and
// before its commit (every sync is held up for a second, under strace, to leave room for it).
TEST(OneRunAtATime, AUserFileChangedMeanwhileEndsWith9AndIsToldOnStandardError) {
    ASSERT_EQ(std::system("command -v strace >/dev/null 2>&1"), 0)
        << "strace is not installed (.ci/run installs it)";
    e2e::TempDir dir;
    morvane_files(dir.path());
    // The sanitizer's leak check cannot work under ptrace.
    Started run({"env", "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0", "strace", "-f",
                 "-o", "/dev/null", "-e", "inject=fsync,fdatasync:delay_enter=1000000",
                 MORVANE_BINARY, "-Q"},
                dir.path(), false);
    // The whole user file is read before this line is shown.
    ASSERT_TRUE(run.wait_for("Processing user record ")) << run.screen();
    e2e::write_file(dir / "other.tmp", "theirs");
    ASSERT_EQ(::rename((dir / "other.tmp").c_str(), (dir / "USER.BBS").c_str()), 0);
    expect_changed_meanwhile(run, "USER.BBS", "morvane");
    EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), "theirs");
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), kOldUserBackup);
}

// The line names the user file as it is on disk, whatever the case of -U.
TEST(OneRunAtATime, MorvaneNamesTheUserFileItWaitsForAsOnDisk) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    e2e::TempDir dir;
    make_dir(dir / "Board");
    e2e::write_file(dir / "Board/user.bbs", users());
    const int held = ::open((dir / "Board/.user.bbs-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                            0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Started run(at_the_moment({MORVANE_BINARY, "-Q", "-UBOARD/USER.BBS"}), dir.path(), false);
    const std::string waiting = "Another run is using Board/user.bbs; waiting for it to end.\n";
    EXPECT_TRUE(run.wait_for(waiting)) << run.screen();
    ::close(held);
    const int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---------------------------------------------------------------- the run after a kill

// A run killed outright (strace sends SIGKILL at a chosen system call), then an ordinary run:
// the ordinary run says what it found on the screen, and its files are those of one run.
struct AfterAKill {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string strace;  // where the first run is killed
    std::string screen;  // the whole screen of the ordinary run after it
    std::function<Files()> after;
};

class RunAfterAKill : public testing::TestWithParam<AfterAKill> {};

void PrintTo(const AfterAKill& c, std::ostream* os) { *os << c.name; }

TEST_P(RunAfterAKill, SaysWhatItFoundAndLeavesOneGeneration) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    ASSERT_EQ(std::system("command -v strace >/dev/null 2>&1"), 0)
        << "strace is not installed (.ci/run installs it)";
    const AfterAKill& c = GetParam();
    e2e::TempDir dir;
    talwick_files(dir.path());
    morvane_files(dir.path());
    std::vector<std::string> killed = {"-f", "-o", "/dev/null", "-e", "trace=" + c.strace,
                                       "-e", "inject=" + c.strace + ":signal=SIGKILL:when=1",
                                       c.program};
    killed.insert(killed.end(), c.args.begin(), c.args.end());
    e2e::RunOptions options;
    options.faketime = kMoment;
    const e2e::Result first = e2e::run("strace", killed, dir.path(), options);
    // strace reports the death of what it started as a failure of its own.
    ASSERT_NE(first.exit_code, 0) << first.screen << first.errors;

    const e2e::Result next = e2e::run(c.program, c.args, dir.path(), options);
    EXPECT_EQ(next.exit_code, 0) << next.errors;
    EXPECT_EQ(next.screen, c.screen);
    EXPECT_EQ(files_of(dir.path()), c.after());
}

Files with_morvanes_and_talwicks(Files files, bool talwick_ran) {
    if (talwick_ran) {
        files["BOARD.LOG"] = file(kOldBoardLog);
        files["USER.BAK"] = file(kOldUserBackup);
        files["USER.BBS"] = file(users());
    } else {
        files["LOG"] = file(kLog);
        files["TALWICK.BAK"] = file(kOldBackup);
        files["TALWICK.DAT"] = file(kOldData);
        files["TALWICK.RPT"] = file(kOldReport);
    }
    return files;
}

const std::vector<Area> kCountedTwice = {{"FIDONEWS", k13Jun91, k12Aug91, 19, 1},
                                         {"LOCAL.CHAT", k3Jul91, 0, 5, 0},
                                         {"NETMAIL", k12Aug91, k12Aug91, 2, 1}};
const std::string kClosingLine3 =
    "# 12 Aug 14:03:07 TLWK 3 Users out of 5 were changed to Area 01\r\n";

const AfterAKill kAfterAKill[] = {
    // Killed at its first link, before its commit record: nothing of it is kept.
    {"TalwickKilledBeforeItsRecord", TALWICK_BINARY, {"LOG"}, "link",
     kTalwickBanner + "Removed 2 temporary files left by an interrupted run.\n" + loaded(2) +
         scanned(3) + area_lines(kCounted),
     [] { return with_morvanes_and_talwicks(talwick_result(kCounted), true); }},
    // Killed at its first rename, after its record: the next run completes it, then counts.
    {"TalwickKilledAfterItsRecord", TALWICK_BINARY, {"LOG"}, "rename",
     kTalwickBanner + "Completed the update of TALWICK.DAT that an interrupted run began.\n" +
         loaded(3) + scanned(3) + area_lines(kCountedTwice),
     [] {
         return with_morvanes_and_talwicks(talwick_result(kCountedTwice, data_file(kCounted)),
                                           true);
     }},
    {"MorvaneKilledBeforeItsRecord", MORVANE_BINARY, {"-Q", "-LBOARD.LOG"}, "link",
     kMorvaneBanner + summary("USER.BBS", "01", "", "BOARD.LOG") +
         "Removed 1 temporary file left by an interrupted run.\n" + kProcessed5 +
         "Changed   3 of    5 users.\n",
     [] {
         return with_morvanes_and_talwicks(
             {{"BOARD.LOG", file(kOldBoardLog + kStartLine + kStartLine + kClosingLine3)},
              {"USER.BAK", file(users())},
              {"USER.BBS", file(reset(users(), "01"))}},
             false);
     }},
    // Killed after its record and its closing line: completed, and the next run changes none.
    {"MorvaneKilledAfterItsRecord", MORVANE_BINARY, {"-Q", "-LBOARD.LOG"}, "rename",
     kMorvaneBanner + summary("USER.BBS", "01", "", "BOARD.LOG") +
         "Completed the update of USER.BBS that an interrupted run began.\n" + kProcessed5 +
         "Changed   0 of    5 users.\n",
     [] {
         return with_morvanes_and_talwicks(
             {{"BOARD.LOG",
               file(kOldBoardLog + kStartLine + kClosingLine3 + kStartLine +
                    "# 12 Aug 14:03:07 TLWK 0 Users out of 5 were changed to Area 01\r\n")},
              {"USER.BAK", file(reset(users(), "01"))},
              {"USER.BBS", file(reset(users(), "01"))}},
             false);
     }},
};

INSTANTIATE_TEST_SUITE_P(Faults, RunAfterAKill, testing::ValuesIn(kAfterAKill),
                         [](const testing::TestParamInfo<AfterAKill>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- files named through links

std::string link_target(const std::string& path) {
    char text[4096];
    const ssize_t got = ::readlink(path.c_str(), text, sizeof text);
    return got < 0 ? "(not a link)" : std::string(text, static_cast<std::size_t>(got));
}

// The data file and the report named through links are updated where the links point; the
// links stay links; the backup takes the name derived from the name given, beside the link.
TEST(NamedThroughLinks, TalwickUpdatesWhereTheLinksPoint) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    e2e::TempDir dir;
    talwick_files(dir.path());
    make_dir(dir / "real");
    ASSERT_EQ(::rename((dir / "TALWICK.DAT").c_str(), (dir / "real/data.dat").c_str()), 0);
    ASSERT_EQ(::rename((dir / "TALWICK.RPT").c_str(), (dir / "real/report.rpt").c_str()), 0);
    ASSERT_EQ(::symlink("real/data.dat", (dir / "TALWICK.DAT").c_str()), 0);
    ASSERT_EQ(::symlink("real/report.rpt", (dir / "TALWICK.RPT").c_str()), 0);

    e2e::RunOptions options;
    options.faketime = kMoment;
    const e2e::Result r = e2e::run(TALWICK_BINARY, {"LOG"}, dir.path(), options);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.screen, kTalwickBanner + loaded(2) + scanned(3) + area_lines(kCounted));

    EXPECT_EQ(link_target(dir / "TALWICK.DAT"), "real/data.dat");
    EXPECT_EQ(link_target(dir / "TALWICK.RPT"), "real/report.rpt");
    EXPECT_EQ(files_of(dir / "real"), (Files{{"data.dat", file(data_file(kCounted))},
                                             {"report.rpt", file(report(kCounted))}}));
    EXPECT_EQ(link_target(dir / "TALWICK.BAK"), "(not a link)");
    EXPECT_EQ(e2e::read_file(dir / "TALWICK.BAK"), kOldData);
    EXPECT_EQ(e2e::list_dir(dir.path()),
              (std::vector<std::string>{"LOG", "TALWICK.BAK", "TALWICK.DAT", "TALWICK.RPT",
                                        "real"}));
}

TEST(NamedThroughLinks, MorvaneUpdatesWhereTheLinksPoint) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    e2e::TempDir dir;
    morvane_files(dir.path());
    make_dir(dir / "real");
    ASSERT_EQ(::rename((dir / "USER.BBS").c_str(), (dir / "real/users.dat").c_str()), 0);
    ASSERT_EQ(::rename((dir / "BOARD.LOG").c_str(), (dir / "real/board.log").c_str()), 0);
    ASSERT_EQ(::symlink("real/users.dat", (dir / "USER.BBS").c_str()), 0);
    ASSERT_EQ(::symlink("real/board.log", (dir / "BOARD.LOG").c_str()), 0);

    e2e::RunOptions options;
    options.faketime = kMoment;
    const e2e::Result r = e2e::run(MORVANE_BINARY, {"-Q", "-LBOARD.LOG"}, dir.path(), options);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.screen, kMorvaneBanner + summary("USER.BBS", "01", "", "BOARD.LOG") +
                            kProcessed5 + "Changed   3 of    5 users.\n");

    EXPECT_EQ(link_target(dir / "USER.BBS"), "real/users.dat");
    EXPECT_EQ(link_target(dir / "BOARD.LOG"), "real/board.log");
    EXPECT_EQ(files_of(dir / "real"),
              (Files{{"board.log",
                      file(kOldBoardLog + kStartLine +
                           "# 12 Aug 14:03:07 TLWK 3 Users out of 5 were changed to Area 01\r\n")},
                     {"users.dat", file(reset(users(), "01"))}}));
    EXPECT_EQ(link_target(dir / "USER.BAK"), "(not a link)");
    EXPECT_EQ(e2e::read_file(dir / "USER.BAK"), users());
    EXPECT_EQ(e2e::list_dir(dir.path()),
              (std::vector<std::string>{"BOARD.LOG", "USER.BAK", "USER.BBS", "real"}));
}

// ---------------------------------------------------------------- look-up failures

// Lower-case names in a directory that cannot be listed: the names cannot be looked up, and
// that is an access-denied stop, never "no such file" (which would start every count anew).
// The runs give up the superuser's power over permission bits, so this holds under root too.
struct LookupCase {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string screen;
    std::string errors;
};

class UnlistableDirectory : public testing::TestWithParam<LookupCase> {};

TEST_P(UnlistableDirectory, IsAnAccessDeniedStopAndChangesNothing) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    const LookupCase& c = GetParam();
    e2e::TempDir dir;
    make_dir(dir / "stats");
    e2e::write_file(dir / "stats/talwick.dat", kOldData);
    e2e::write_file(dir / "stats/talwick.bak", kOldBackup);
    e2e::write_file(dir / "stats/talwick.rpt", kOldReport);
    e2e::write_file(dir / "stats/user.bbs", users());
    e2e::write_file(dir / "LOG", kLog);
    const Files before = files_of(dir.path());
    ASSERT_EQ(::chmod((dir / "stats").c_str(), 0311), 0);
    // Where the run has to become another user to be bound by permissions, it must still reach
    // the directory.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

    e2e::RunOptions options;
    options.faketime = kMoment;
    options.bound_by_permissions = true;
    const e2e::Result r = e2e::run(c.program, c.args, dir.path(), options);
    ASSERT_EQ(::chmod((dir / "stats").c_str(), 0755), 0);
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.screen, c.screen);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(files_of(dir.path()), before);
}

const LookupCase kLookupCases[] = {
    {"Talwick",
     TALWICK_BINARY,
     {"LOG", "-Ostats/talwick", "-Rstats/talwick"},
     kTalwickBanner + "Runtime error 5 at lookup.\n",
     "talwick: cannot list the directory stats: Permission denied\n"},
    {"Morvane",
     MORVANE_BINARY,
     {"-Q", "-Ustats/user.bbs"},
     kMorvaneBanner + summary("STATS/USER.BBS", "01", "", "") + "Runtime error 5 at lookup.\n",
     "morvane: cannot list the directory stats: Permission denied\n"},
};

INSTANTIATE_TEST_SUITE_P(Faults, UnlistableDirectory, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- standard error

// A run that stops says on standard error, in one line, what it was doing, on which file as
// found on disk, and why; the screen keeps its own lines.
struct ErrorLineCase {
    const char* name;
    std::string program;
    std::function<void(const std::string& dir)> setup;
    std::vector<std::string> args;
    long max_file_blocks;
    int exit_code;
    std::string errors;
};

class ErrorLine : public testing::TestWithParam<ErrorLineCase> {};

TEST_P(ErrorLine, NamesWhatFailedTheFileAndWhy) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    const ErrorLineCase& c = GetParam();
    e2e::TempDir dir;
    c.setup(dir.path());
    e2e::RunOptions options;
    options.faketime = kMoment;
    options.max_file_blocks = c.max_file_blocks;
    const e2e::Result r = e2e::run(c.program, c.args, dir.path(), options);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
    EXPECT_EQ(r.errors, c.errors);
}

void talwick_base(const std::string& dir) { talwick_files(dir); }
void morvane_base(const std::string& dir) { morvane_files(dir); }

const ErrorLineCase kErrorLineCases[] = {
    {"TalwickDataFileReadOnly", TALWICK_BINARY,
     [](const std::string& dir) {
         talwick_files(dir);
         ::chmod((dir + "/TALWICK.DAT").c_str(), 0444);
     },
     {"LOG"}, -1, 5, "talwick: cannot open TALWICK.DAT: the file is read-only\n"},
    {"TalwickDataFileEmpty", TALWICK_BINARY,
     [](const std::string& dir) {
         talwick_files(dir);
         e2e::write_file(dir + "/TALWICK.DAT", "");
     },
     {"LOG"}, -1, 100, "talwick: cannot read TALWICK.DAT: the file ends inside a record\n"},
    {"TalwickReportInAMissingDirectory", TALWICK_BINARY, talwick_base, {"LOG", "-Rnodir/usage"},
     -1, 3, "talwick: cannot create nodir/USAGE.RPT: No such file or directory\n"},
    {"TalwickDiskFull", TALWICK_BINARY,
     [](const std::string& dir) {
         std::string log = kLog;
         for (int i = 0; i < 20; ++i) {
             log += "# 12 Aug 14:04:00 MAX  Msg.area ZONE" + std::to_string(10 + i) + "\n";
         }
         talwick_files(dir, log);
     },
     {"LOG"}, 1, 101, "talwick: cannot write the new TALWICK.DAT: File too large\n"},
    {"TalwickBackupReadOnly", TALWICK_BINARY,
     [](const std::string& dir) {
         talwick_files(dir);
         ::chmod((dir + "/TALWICK.BAK").c_str(), 0444);
     },
     {"LOG"}, -1, 5, "talwick: cannot replace TALWICK.BAK: the file is read-only\n"},
    {"MorvaneUserFileMissing", MORVANE_BINARY,
     [](const std::string& dir) {
         morvane_files(dir);
         ::unlink((dir + "/USER.BBS").c_str());
     },
     {"-Q"}, -1, 2, "morvane: cannot open USER.BBS: No such file or directory\n"},
    {"MorvaneUserFileNotAMultipleOf180Bytes", MORVANE_BINARY,
     [](const std::string& dir) {
         morvane_files(dir);
         e2e::write_file(dir + "/USER.BBS", users() + "x");
     },
     {"-Q"}, -1, 100, "morvane: cannot read USER.BBS: the file ends inside a record\n"},
    {"MorvaneDiskFullInTheLog", MORVANE_BINARY, morvane_base, {"-Q", "-L/dev/full"}, -1, 101,
     "morvane: cannot write /dev/full: No space left on device\n"},
};

// A screen that cannot be written stops the run before its files are put in place: the exit
// code tells the truth, and every file is as before.
TEST(ScreenThatFails, StopsTheRunBeforeTheCommit) {
    ASSERT_TRUE(e2e::have_faketime()) << "faketime is not installed (.ci/run installs it)";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        void (*setup)(const std::string&);
        std::string errors;
    };
    const Case cases[] = {
        {TALWICK_BINARY, {"LOG", "-Q"}, talwick_base,
         "talwick: cannot write the screen: No space left on device\n"},
        {MORVANE_BINARY, {"-Q", "-LBOARD.LOG"}, morvane_base,
         "morvane: cannot write the screen: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        e2e::TempDir dir;
        c.setup(dir.path());
        const Files before = files_of(dir.path());
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        e2e::RunOptions options;
        options.faketime = kMoment;
        const e2e::Result r = e2e::run("sh", args, dir.path(), options);
        EXPECT_EQ(r.exit_code, 101);
        EXPECT_EQ(r.errors, c.errors);
        Files after = files_of(dir.path());
        if (after.count("BOARD.LOG")) {
            // Of the log only the start line, which goes there before the pass.
            EXPECT_EQ(after["BOARD.LOG"], file(kOldBoardLog + kStartLine));
            after["BOARD.LOG"] = before.at("BOARD.LOG");
        }
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ErrorLine, testing::ValuesIn(kErrorLineCases),
                         [](const testing::TestParamInfo<ErrorLineCase>& info) {
                             return std::string(info.param.name);
                         });

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const ErrorLineCase& c, std::ostream* os) { *os << c.name; }

}  // namespace
