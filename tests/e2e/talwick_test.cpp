// End-to-end runs of the built talwick in a fresh directory: the exit code, the data file, its
// backup, the report and the screen lines, compared whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "tests/fixtures/talwick_records.h"

namespace {

using e2e::read_file;
using e2e::write_file;

// The path comes from the macro TALWICK_BINARY, so the compile must define it. It is handed to
// e2e::run as the program to start and pasted between single quotes into the shell commands of the
// terminal tests, so it must not contain a single quote itself.
const std::string kTalwick = TALWICK_BINARY;

// ---------------------------------------------------------------- building inputs

// A board log line: marker, "DD Mon", time, and `rest` from column 19.
std::string entry(char marker, const std::string& date, const std::string& rest) {
    // The marker stands in column 1, the six-character date in columns 3 to 8 and the time in
    // columns 10 to 17, so `rest` begins in column 19 only while the date has exactly six
    // characters, such as "02 Aug". The time is the same for all entries, so no expected value can
    // depend on it.
    return std::string(1, marker) + " " + date + " 14:03:07 " + rest;
}

// A Blue Wave bundle line whose area name stands from column 54.
std::string bundled(const std::string& date, const std::string& area) {
    std::string rest = "BWMX Bundled     3 messages from";
    // `rest` itself starts in column 19, so 54 - 19 = 35 characters bring the area name to column
    // 54. The text above has 32 characters and gets three blanks; a text longer than 35 would be
    // cut here.
    rest.resize(54 - 19, ' ');
    return entry('+', date, rest + area);
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

std::string padded(const std::string& name) {
    // Names fill a field of 13 characters, and resize cuts as well as pads. " 5 LOCAL BASE" has
    // exactly 13 and passes unchanged.
    std::string out = name;
    out.resize(13, ' ');
    return out;
}

using records::kHeader;
using records::newrec;
using records::statrec;

std::string area_name(int k) {
    char name[16];
    // Three digits with leading zeros keep the names in numeric order when they are sorted as
    // text: AREA002 comes before AREA010. The tests compare whole files, so that order matters.
    std::snprintf(name, sizeof name, "AREA%03d", k);
    return name;
}

// A data file of `count` areas AREA001, AREA002, ... with the given counts.
std::string data_file_of(int count, std::int16_t total = 0) {
    std::string bytes = kHeader;
    // After the name, newrec takes the first day, the last day, the total and the run count. Each
    // area here starts on day 33000, has no last day (0) and a run count of 0, so a run count seen
    // later comes from the run under test.
    for (int k = 1; k <= count; ++k) bytes += newrec(area_name(k), 33000, 0, total, 0);
    return bytes;
}

// ---------------------------------------------------------------- expected outputs

struct Area {
    std::string name;
    std::string from, to;  // MM/DD/YYYY, or "" for no date
    // The run count stands before the total here, but newrec takes the total first. An area with
    // {2, 4} here is written as newrec(..., 4, 2), so take care when copying numbers between the
    // two kinds of table.
    int run, total;
};

std::string right(int value, std::size_t width) {
    std::string digits = std::to_string(value);
    // The comparison comes before the subtraction because both sizes are unsigned: a number wider
    // than its field would otherwise ask for a huge string. Such a number is printed whole and
    // widens the line.
    return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// The blank form has the same ten characters as MM/DD/YYYY, so the columns after a missing date
// stay in place.
std::string date_column(const std::string& date) { return date.empty() ? "  /  /    " : date; }

std::string report_line(const Area& a) {
    // Three blanks stand before the counts in the report, where the screen line has two. That one
    // blank is the whole difference between the two layouts, so the functions can't be merged
    // without a parameter for it.
    return padded(a.name) + " " + date_column(a.from) + " " + date_column(a.to) + "   " +
           right(a.run, 7) + right(a.total, 7);
}

std::string screen_line(const Area& a) {
    return padded(a.name) + " " + date_column(a.from) + " " + date_column(a.to) + "  " +
           right(a.run, 7) + right(a.total, 7);
}

std::string report_of(const std::string& today, const std::vector<Area>& areas) {
    // The spacer lines of the report hold one blank before the CR LF and are not empty. Files are
    // compared byte for byte, so that blank counts.
    std::string out = "        Echo area Use Report         " + today + "\r\n \r\n" +
                      "  Area        From       To               New  Total\r\n \r\n";
    for (const Area& a : areas) out += report_line(a) + "\r\n";
    return out;
}

std::vector<std::string> banner(const std::string& today) {
    // The banner has six lines, the first of them empty. The test that reads line index 6 of a
    // screen relies on this number to reach the first line after the banner.
    return {"",
            today,
            "   TALWICK 4.12 by Aldo Quern, August 12,1991",
            "",
            "Send comments, questions, or un-mitigated praise to the author at",
            "FidoNet 1:9999/412 (Quern's Hollow BBS) or by voice at (555) 555-0142"};
}

// The screen of a run that is not quiet, from the banner to the last area line.
std::vector<std::string> run_screen(const std::string& today, const std::string& loaded,
                                    const std::string& log_name, int lines,
                                    const std::vector<Area>& areas) {
    std::vector<std::string> out = banner(today);
    // An empty `loaded` stands for a run that found no data file and so prints no such line.
    if (!loaded.empty()) out.push_back(loaded);
    out.push_back("Log file is " + log_name);
    // Fourteen blanks and the 20 characters of "Processing log file " put the six-wide counter in
    // column 35. Quiet runs show it after 34 blanks and the terminal tests look for it at column
    // 35 of row 12. With `lines` 0 the number is left out altogether, not printed as 0.
    out.push_back(std::string(14, ' ') + "Processing log file " + (lines ? right(lines, 6) : ""));
    out.push_back("");
    for (const Area& a : areas) out.push_back(screen_line(a));
    return out;
}

// Every regular file of a directory with its permission bits and bytes (the tests make named
// pipes of their own beside them).
e2e::Snapshot snapshot(const std::string& dir) {
    e2e::Snapshot files = e2e::snapshot(dir);
    // Dropping names with a slash leaves only the top level. Dropping what is not a regular file
    // lets the signal test compare its snapshots: the FIFO its script makes exists only in the
    // second one.
    std::erase_if(files, [](const auto& entry) {
        return entry.second.kind != e2e::Entry::Kind::kFile || entry.first.find('/') != std::string::npos;
    });
    return files;
}

std::vector<std::string> temporary_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& name : e2e::list_dir(dir)) {
        // A leading dot is what marks a leftover working file here. The check can't be used after
        // a run with a nameless -O or -R, because the files .DAT and .RPT would match too.
        if (name[0] == '.') names.push_back(name);
    }
    return names;
}

// The help text follows the banner directly. Its leading empty string is the blank line between
// them, and the comparison takes in the blanks inside the lines.
const std::vector<std::string> kHelp = {
    "",
    "TALWICK was written by Aldo Quern, FidoNet 1:9999/412.",
    "By running this program against your FIDO/OPUS/Binkley/Maximus style",
    "log files after a month or so, it is possible for you to determine",
    "how often an echo area is being read.  The program counts only one",
    "access per user session.  TALWICK 4.12 may be used and passed on freely",
    "by any sysop, unchanged and free of charge, at his or her own risk.",
    "",
    "   TALWICK <filename><option>",
    "",
    "... where <filename> is the name of the log file to read.",
    "    and <option> is any combination of the optional run parameters.",
    "",
    "      -Sxxxxx_xxxxx to delete sysop name from counts",
    "      -Rxxxxxxxxxxx to name the output report",
    "      -Oxxxxxxxxxxx to name the output data file (NO extension!)",
    "      -D            to delete areas with zero counts",
    "      -M            to NOT reset this run counts",
    "      -Q            to run without messages in batch mode",
    "",
    "    See the TALWICK.DOC file for a complete explanation.",
};

// ---------------------------------------------------------------- the fixture log

const char* kAug20 = "1991-08-20 10:00:00";
// This is how the program prints the date of kAug20. The two must change together, and the weekday
// has to fit the date.
const std::string kAug20Text = "Tuesday August 20, 1991";

// Sessions of three callers and the sysop, with every kind of line the rules know.
const std::vector<std::string> kFirstLog = {
    entry('+', "30 Jul", "MAX  Anna Lowry calling (2400 baud)"),
    entry(' ', "30 Jul", "MAX  Given 60 minutes"),
    entry('#', "30 Jul", "MAX  Msg.area fidonews"),
    entry('#', "30 Jul", "MAX  Msg.area FIDONEWS"),
    entry(':', "30 Jul", "MAX  Msg.area  Netmail"),
    entry('+', "30 Jul", "MAX  Anna Lowry off-line. Calls=12"),
    entry('+', "01 Aug", "MAX  Aldo Quern calling (local)"),
    entry('#', "01 Aug", "MAX  Msg.area SYSOPONLY"),
    entry('#', "01 Aug", "MAX  Msg.area FIDONEWS"),
    entry('+', "02 Aug", "SXF1 Begin Bert Hollis (SXF 1.0)"),
    entry('^', "02 Aug", "SXF1  Area: fidonews"),
    entry('^', "02 Aug", "SXF1  Area: TECH"),
    entry('=', "03 Aug", "BWMX Cora Denn entering The Blue Wave Mail door"),
    bundled("03 Aug", "LOCAL BASE 5"),
    bundled("03 Aug", "FIDONEWS"),
    bundled("03 Aug", "LOCAL BASE 12"),
    entry('!', "03 Aug", "BINK Carrier lost"),
};

const std::vector<Area> kFirstAreas = {
    {" 5 LOCAL BASE", "08/03/1991", "", 1, 1},
    {"?? FIDONEWS", "08/03/1991", "", 1, 1},
    {"FIDONEWS", "07/30/1991", "08/02/1991", 2, 2},
    {"NETMAIL", "07/30/1991", "", 1, 1},
    {"SYSOPONLY", "", "", 0, 0},
    {"TECH", "08/02/1991", "", 1, 1},
};

// These are the areas of kFirstAreas as data file records. Dates are day numbers that rise by one
// a day: 33447 is 07/30/1991, 33450 is 08/02/1991 and 33451 is 08/03/1991. A 0 stands for no date,
// as in the last day of an area counted only once.
const std::string kFirstData =
    kHeader + newrec(" 5 LOCAL BASE", 33451, 0, 1, 1) + newrec("?? FIDONEWS", 33451, 0, 1, 1) +
    newrec("FIDONEWS", 33447, 33450, 2, 2) + newrec("NETMAIL", 33447, 0, 1, 1) +
    newrec("SYSOPONLY", 0, 0, 0, 0) + newrec("TECH", 33450, 0, 1, 1);

e2e::RunOptions at(const char* when) {
    // Only the clock is set; the other options keep their defaults. A fixed clock is needed
    // wherever a test compares the printed date, or the years that log dates get.
    e2e::RunOptions options;
    options.faketime = when;
    return options;
}

// ---------------------------------------------------------------- tests

TEST(Talwick, HelpScreenWithoutParameters) {
    struct Case {
        const char* when;
        std::string today;
        bool warning;
    };
    const Case cases[] = {{kAug20, kAug20Text, false},
                          {"1980-06-01 12:00:00", "Sunday June 1, 1980", true}};
    for (const Case& c : cases) {
        e2e::TempDir dir;
        const e2e::Result result = e2e::run(kTalwick, {}, dir.path(), at(c.when));
        EXPECT_EQ(result.exit_code, 0);
        std::vector<std::string> expected;
        // The warning belongs to a clock that stands in 1980, and it comes before the banner's
        // empty first line.
        if (c.warning) expected.push_back("System date is in 1980, run results may be strange!!!");
        for (const std::string& line : banner(c.today)) expected.push_back(line);
        for (const std::string& line : kHelp) expected.push_back(line);
        EXPECT_EQ(e2e::lines_of(result.screen), expected);
        // The list of lines may not tell whether the last one was ended, so the final newline is
        // checked on the raw text.
        EXPECT_EQ(result.screen.back(), '\n');
        EXPECT_TRUE(e2e::list_dir(dir.path()).empty());
    }
}

TEST(Talwick, LogFileNotFoundTouchesNothing) {
    // The first parameter is taken as the log name whatever it looks like: with "-Q" in front the
    // run fails although BINK.LOG is there. The other cases are a missing file, a missing
    // directory written with a backslash, and a directory in place of a file.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"MISSING.LOG"}, {"nodir\\BINK.LOG", "-Q"}, {"-Q", "BINK.LOG"}, {"."}}) {
        e2e::TempDir dir;
        write_file(dir / "BINK.LOG", crlf(kFirstLog));
        write_file(dir / "TALWICK.DAT", kFirstData);
        write_file(dir / "TALWICK.BAK", kHeader);
        write_file(dir / "TALWICK.RPT", "old report\r\n");
        // The snapshot is taken after all four files are written and compared after the run, so a
        // backup or report touched before the log was looked for would show up.
        const auto before = snapshot(dir.path());
        const e2e::Result result = e2e::run(kTalwick, args, dir.path(), at(kAug20));
        EXPECT_EQ(result.exit_code, 6) << args[0];
        std::vector<std::string> expected = banner(kAug20Text);
        expected.push_back("Log file not found");
        EXPECT_EQ(e2e::lines_of(result.screen), expected) << args[0];
        EXPECT_EQ(snapshot(dir.path()), before) << args[0];
    }
}

TEST(Talwick, FirstSecondAndThirdRun) {
    e2e::TempDir dir;
    write_file(dir / "BINK.LOG", crlf(kFirstLog));

    // First run: no data file yet, so no "Loaded" line and no backup.
    e2e::Result result = e2e::run(kTalwick, {"BINK.LOG"}, dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(e2e::lines_of(result.screen),
              run_screen(kAug20Text, "", "BINK.LOG", 17, kFirstAreas));
    // The file is compared as bytes, so the order of the records and their run counts are checked
    // along with the totals.
    EXPECT_EQ(read_file(dir / "TALWICK.DAT"), kFirstData);
    EXPECT_EQ(read_file(dir / "TALWICK.RPT"), report_of(kAug20Text, kFirstAreas));
    EXPECT_EQ(e2e::list_dir(dir.path()),
              (std::vector<std::string>{"BINK.LOG", "TALWICK.DAT", "TALWICK.RPT"}));

    // Second run a week later: the counts carry over, the run counts start again from 0, and
    // the first run's data file becomes the backup.
    write_file(dir / "BINK.LOG", crlf({entry('+', "26 Aug", "MAX  Dora Finch calling (14400 baud)"),
                                       entry('#', "26 Aug", "MAX  Msg.area FIDONEWS"),
                                       entry('#', "26 Aug", "OPUS Msg.area newarea"),
                                       entry('+', "27 Aug", "OSXP Begin Anna Lowry"),
                                       entry('^', "27 Aug", "OSXP  Area: FIDONEWS"),
                                       entry('^', "27 Aug", "OSXP  Area: sysoponly")}));
    const char* aug27 = "1991-08-27 09:30:00";
    const std::string aug27_text = "Tuesday August 27, 1991";
    // FIDONEWS gets Dora and Anna: 2 this run, and 2 + 2 = 4 in total. Its first date stays
    // 07/30/1991 while the last one moves to 08/27/1991. SYSOPONLY had no date, so Anna's visit
    // sets the first date and leaves the last one blank. Areas not visited keep dates and total
    // and show 0 for the run.
    const std::vector<Area> second = {
        {" 5 LOCAL BASE", "08/03/1991", "", 0, 1},
        {"?? FIDONEWS", "08/03/1991", "", 0, 1},
        {"FIDONEWS", "07/30/1991", "08/27/1991", 2, 4},
        {"NETMAIL", "07/30/1991", "", 0, 1},
        {"NEWAREA", "08/26/1991", "", 1, 1},
        {"SYSOPONLY", "08/27/1991", "", 1, 1},
        {"TECH", "08/02/1991", "", 0, 1},
    };
    // The same seven areas as records, with the total before the run count: FIDONEWS ends in 4, 2.
    // The third run needs this text again as the expected backup.
    const std::string second_data =
        kHeader + newrec(" 5 LOCAL BASE", 33451, 0, 1, 0) + newrec("?? FIDONEWS", 33451, 0, 1, 0) +
        newrec("FIDONEWS", 33447, 33475, 4, 2) + newrec("NETMAIL", 33447, 0, 1, 0) +
        newrec("NEWAREA", 33474, 0, 1, 1) + newrec("SYSOPONLY", 33475, 0, 1, 1) +
        newrec("TECH", 33450, 0, 1, 0);
    result = e2e::run(kTalwick, {"BINK.LOG"}, dir.path(), at(aug27));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(e2e::lines_of(result.screen),
              run_screen(aug27_text, "Loaded  6 areas", "BINK.LOG", 6, second));
    EXPECT_EQ(read_file(dir / "TALWICK.BAK"), kFirstData);
    EXPECT_EQ(read_file(dir / "TALWICK.DAT"), second_data);
    EXPECT_EQ(read_file(dir / "TALWICK.RPT"), report_of(aug27_text, second));

    // Third run on an empty log: nothing counted, no line number shown, but the data file is
    // loaded, backed up (the old backup erased first) and written again.
    write_file(dir / "BINK.LOG", "");
    result = e2e::run(kTalwick, {"BINK.LOG"}, dir.path(), at(aug27));
    EXPECT_EQ(result.exit_code, 0);
    std::vector<Area> third = second;
    // An empty log changes only the run counts, so the expected areas are those of the second run
    // with `run` cleared; dates and totals stay.
    for (Area& a : third) a.run = 0;
    EXPECT_EQ(e2e::lines_of(result.screen),
              run_screen(aug27_text, "Loaded  7 areas", "BINK.LOG", 0, third));
    // The backup now holds the second run's file and no longer the first one's: one generation is
    // kept, and each run that loads a data file moves it on by one.
    EXPECT_EQ(read_file(dir / "TALWICK.BAK"), second_data);
    EXPECT_EQ(read_file(dir / "TALWICK.RPT"), report_of(aug27_text, third));
    EXPECT_EQ(e2e::list_dir(dir.path()),
              (std::vector<std::string>{"BINK.LOG", "TALWICK.BAK", "TALWICK.DAT", "TALWICK.RPT"}));
}

TEST(Talwick, QuietModeChangesOnlyTheScreen) {
    e2e::TempDir dir;
    write_file(dir / "BINK.LOG", crlf(kFirstLog));
    // The run count of 4 must not come back: without -M it starts from 0 again, while the total of
    // 9 goes on to 10.
    write_file(dir / "TALWICK.DAT", kHeader + newrec("TECH", 33000, 0, 9, 4));
    const e2e::Result result = e2e::run(kTalwick, {"BINK.LOG", "-q"}, dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);
    std::vector<std::string> expected = banner(kAug20Text);
    // Of all the lines after the banner only the line counter is left. It keeps its place in
    // column 35 though the words before it are gone, and the lower-case -q works like -Q.
    expected.push_back(std::string(34, ' ') + "    17");
    EXPECT_EQ(e2e::lines_of(result.screen), expected);

    std::vector<Area> areas = kFirstAreas;
    // Index 5 is TECH, the last entry of kFirstAreas; a new area in that table may move it. The
    // first date comes from the old file, and the visit of 2 August becomes the last date because
    // a first one exists already.
    areas[5] = {"TECH", "05/09/1990", "08/02/1991", 1, 10};  // day 33000 is 05/09/1990
    EXPECT_EQ(read_file(dir / "TALWICK.RPT"), report_of(kAug20Text, areas));
    EXPECT_EQ(read_file(dir / "TALWICK.BAK"), kHeader + newrec("TECH", 33000, 0, 9, 4));
}

TEST(Talwick, OlderLayoutIsConverted) {
    e2e::TempDir dir;
    // The older layout has no kHeader in front and holds dates and counts as text. The records
    // cover the odd inputs: names in mixed case, a month that is no month ("zzz"), a blank month,
    // and a count with a blank inside ("1 2").
    const std::string older = statrec("fidonews", "12 Jul 91", "28 Jul 91", "  120") +
                              statrec("TECH", "01 Jun 91", "01 zzz 91", "   7") +
                              statrec("OldArea", "15 Mar 90", "15     90", "1 2");
    write_file(dir / "TALWICK.DAT", older);
    write_file(dir / "BINK.LOG", crlf({entry('+', "02 Aug", "MAX  Bert Hollis calling"),
                                       entry('#', "02 Aug", "MAX  Msg.area FIDONEWS")}));
    const e2e::Result result = e2e::run(kTalwick, {"BINK.LOG", "-M"}, dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);
    // The dates that can't be read become no date, "1 2" is read as 12, and the names are put in
    // upper case and sorted, so OLDAREA moves before TECH. FIDONEWS goes from 120 to 121. Although
    // -M keeps old run counts, the run column starts from 0, as the older layout brings none
    // along.
    const std::vector<Area> areas = {{"FIDONEWS", "07/12/1991", "08/02/1991", 1, 121},
                                     {"OLDAREA", "03/15/1990", "", 0, 12},
                                     {"TECH", "06/01/1991", "", 0, 7}};
    EXPECT_EQ(e2e::lines_of(result.screen),
              run_screen(kAug20Text, "Loaded  3 areas", "BINK.LOG", 2, areas));
    // The backup must hold the older file byte for byte and not its converted form, so that the
    // conversion can be undone.
    EXPECT_EQ(read_file(dir / "TALWICK.BAK"), older);
    EXPECT_EQ(read_file(dir / "TALWICK.DAT"), kHeader + newrec("FIDONEWS", 33429, 33450, 121, 1) +
                                                  newrec("OLDAREA", 32945, 0, 12, 0) +
                                                  newrec("TECH", 33388, 0, 7, 0));
    EXPECT_EQ(read_file(dir / "TALWICK.RPT"), report_of(kAug20Text, areas));
}

TEST(Talwick, DropZeroAreasAndKeepRunCounts) {
    // Each area tests one point: ALPHA is visited, TECH is not, NEGATIVE has a total below zero
    // and ZERO has nothing at all. Only the switches differ between the cases; the data and the
    // log are shared.
    const std::string data = kHeader + newrec("ALPHA", 33400, 33440, 10, 4) +
                             newrec("NEGATIVE", 33000, 0, -2, 1) + newrec("TECH", 33300, 0, 5, 2) +
                             newrec("ZERO", 0, 0, 0, 0);
    const std::string log = crlf({entry('+', "02 Aug", "MAX  Bert Hollis calling"),
                                  entry('#', "02 Aug", "MAX  Msg.area ALPHA")});
    struct Case {
        std::vector<std::string> switches;
        std::string records;
    };
    // Without -M ALPHA's run count is 1; with it, the old 4 is kept and becomes 5. The total is 10
    // + 1 = 11 either way. -D drops NEGATIVE (-2) along with ZERO, so it is the total that decides
    // and zero or less goes; NEGATIVE goes even when -m keeps its run count of 1. The last case
    // has both switches in lower case.
    const Case cases[] = {
        {{},
         newrec("ALPHA", 33400, 33450, 11, 1) + newrec("NEGATIVE", 33000, 0, -2, 0) +
             newrec("TECH", 33300, 0, 5, 0) + newrec("ZERO", 0, 0, 0, 0)},
        {{"-M"},
         newrec("ALPHA", 33400, 33450, 11, 5) + newrec("NEGATIVE", 33000, 0, -2, 1) +
             newrec("TECH", 33300, 0, 5, 2) + newrec("ZERO", 0, 0, 0, 0)},
        {{"-D"}, newrec("ALPHA", 33400, 33450, 11, 1) + newrec("TECH", 33300, 0, 5, 0)},
        {{"-d", "-m"}, newrec("ALPHA", 33400, 33450, 11, 5) + newrec("TECH", 33300, 0, 5, 2)},
    };
    for (const Case& c : cases) {
        e2e::TempDir dir;
        write_file(dir / "TALWICK.DAT", data);
        write_file(dir / "BINK.LOG", log);
        std::vector<std::string> args = {"BINK.LOG"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        const e2e::Result result = e2e::run(kTalwick, args, dir.path(), at(kAug20));
        // This is only a label for failures. It names the first switch alone, so the case with two
        // switches shows up as "-d".
        const std::string given = c.switches.empty() ? "no switch" : c.switches[0];
        EXPECT_EQ(result.exit_code, 0) << given;
        EXPECT_EQ(read_file(dir / "TALWICK.DAT"), kHeader + c.records) << given;
        // The backup is the old file untouched, so the areas that -D drops can still be found
        // there.
        EXPECT_EQ(read_file(dir / "TALWICK.BAK"), data) << given;
    }
}

TEST(Talwick, SwitchesNameTheFilesAndTheSysop) {
    e2e::TempDir dir;
    // The directory is made as "Stats" while -O says "stats", so the run has to find an existing
    // directory whatever its case. The log is likewise "bink.log" on disk and "BINK.LOG" in the
    // parameters.
    ASSERT_EQ(::mkdir((dir / "Stats").c_str(), 0755), 0);
    write_file(dir / "bink.log", crlf({entry('+', "02 Aug", "MAX  Bert Hollis calling"),
                                       entry('#', "02 Aug", "MAX  Msg.area ALPHA"),
                                       entry('+', "02 Aug", "MAX  Aldo Quern calling"),
                                       entry('#', "02 Aug", "MAX  Msg.area BETA")}));
    // The sysop named by -S is Bert: his entry is not counted, Aldo's is.
    const std::vector<std::string> args = {"BINK.LOG", "-Sbert_hollis", "-Ostats\\week.x",
                                           "/rStats/Weekly.txt"};
    // The parameters cover the spellings a switch may have: "/" in place of "-", a small letter,
    // "_" for the blank in the sysop's name, and "\\" or "/" in paths. The extensions given, ".x"
    // and ".txt", are replaced by .DAT and .RPT, and new file names are made in upper case.
    e2e::Result result = e2e::run(kTalwick, args, dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(read_file(dir / "Stats/WEEK.DAT"),
              kHeader + newrec("ALPHA", 0, 0, 0, 0) + newrec("BETA", 33450, 0, 1, 1));
    EXPECT_EQ(e2e::list_dir(dir / "Stats"), (std::vector<std::string>{"WEEK.DAT", "WEEKLY.RPT"}));

    // A second run finds the files by their names whatever their case.
    ASSERT_EQ(std::rename((dir / "Stats/WEEK.DAT").c_str(), (dir / "Stats/Week.Dat").c_str()), 0);
    result = e2e::run(kTalwick, args, dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);
    // Index 6 is the first line after the six lines of the banner.
    EXPECT_EQ(e2e::lines_of(result.screen)[6], "Loaded  2 areas");
    // The data file found on disk keeps its spelling Week.Dat, while the backup, which is new,
    // gets the upper-case name made from the switch. The capitals sort before the small letters,
    // so Week.Dat comes last.
    EXPECT_EQ(e2e::list_dir(dir / "Stats"),
              (std::vector<std::string>{"WEEK.BAK", "WEEKLY.RPT", "Week.Dat"}));
    // BETA now has both dates, the same day twice: a count for an area that already has a first
    // date sets the last one, even if the day is equal. Its total is 2 and its run count is 1
    // again.
    EXPECT_EQ(read_file(dir / "Stats/Week.Dat"),
              kHeader + newrec("ALPHA", 0, 0, 0, 0) + newrec("BETA", 33450, 33450, 2, 1));
}

// "-O stats" is two parameters: -O with no name, and "stats", which is no switch. The run does
// what they say (the files .DAT and .RPT, exit 0, the screen and files of a run without
// "stats"), and standard error says why.
TEST(Talwick, ABlankAfterTheSwitchLetterIsToldOnStandardError) {
    // `alone` holds the run without the stray word and gives the expected screen and files for the
    // run in `dir`. Both directories get the same log and the same clock, so the stray word is the
    // only difference.
    e2e::TempDir alone;
    e2e::TempDir dir;
    for (const e2e::TempDir* d : {&alone, &dir}) write_file(*d / "BINK.LOG", crlf(kFirstLog));
    const e2e::Result expected =
        e2e::run(kTalwick, {"BINK.LOG", "-O", "-R", "-Q"}, alone.path(), at(kAug20));
    const e2e::Result result =
        e2e::run(kTalwick, {"BINK.LOG", "-O", "stats", "-R", "-Q"}, dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);
    // The messages come in the order of the parameters, and the stray word is reported where it
    // stands, between the two switches without a name. They go to standard error, so the screen
    // can still equal that of the other run.
    EXPECT_EQ(result.errors,
              "talwick: -O: no name given, so the data file is .DAT and its backup .BAK\n"
              "talwick: stats: not a switch, ignored\n"
              "talwick: -R: no name given, so the report is .RPT\n");
    EXPECT_EQ(result.screen, expected.screen);
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{".DAT", ".RPT", "BINK.LOG"}));
    EXPECT_EQ(read_file(dir / ".DAT"), read_file(alone / ".DAT"));
    EXPECT_EQ(read_file(dir / ".RPT"), read_file(alone / ".RPT"));
}

TEST(Talwick, LineEndsLongLinesAndCtrlZ) {
    e2e::TempDir dir;
    // This entry is put behind a line that is already 128 characters long: 18 up to the text, 14
    // for "MAX  Msg.area " and 96 letters. It looks like a log line of its own, so GHOST would
    // appear as an area if the rest of an overlong line were read as the next line.
    const std::string ghost = entry('#', "02 Aug", "MAX  Msg.area GHOST");
    const std::string log = entry('+', "02 Aug", "MAX  Bert Hollis calling") + "\n" +
                            entry('#', "02 Aug", "MAX  Msg.area BARE LF") + "\n" +
                            entry('#', "02 Aug", "MAX  Msg.area BARE CR") + "\r" +
                            entry('#', "02 Aug", "MAX  Msg.area " + std::string(96, 'L')) + ghost +
                            "\r\n" + entry('#', "02 Aug", "MAX  Msg.area LAST") + "\r\n\x1a" +
                            entry('#', "02 Aug", "MAX  Msg.area AFTER") + "\r\n";
    write_file(dir / "BINK.LOG", log);
    const e2e::Result result = e2e::run(kTalwick, {"BINK.LOG", "-Q"}, dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);
    // Five lines are read: the caller, BARE LF, BARE CR, the long line and LAST. A lone LF and a
    // lone CR each end a line, the overlong line counts once, and reading stops at the Ctrl-Z
    // (\x1a), so AFTER is neither counted nor listed.
    EXPECT_EQ(e2e::lines_of(result.screen).back(), std::string(34, ' ') + "     5");
    EXPECT_EQ(read_file(dir / "TALWICK.DAT"),
              kHeader + newrec("BARE CR", 33450, 0, 1, 1) + newrec("BARE LF", 33450, 0, 1, 1) +
                  newrec("LAST", 33450, 0, 1, 1) + newrec(std::string(13, 'L'), 33450, 0, 1, 1));
}

TEST(Talwick, YearOfALogDateComesFromToday) {
    e2e::TempDir dir;
    // Log lines carry no year. On 5 January 1992 the entry of 28 December has to be taken as 1991
    // and that of 3 January as 1992; with one year for both, the last date would come before the
    // first.
    write_file(dir / "BINK.LOG", crlf({entry('+', "28 Dec", "MAX  Anna Lowry calling"),
                                       entry('#', "28 Dec", "MAX  Msg.area TECH"),
                                       entry('+', "03 Jan", "MAX  Bert Hollis calling"),
                                       entry('#', "03 Jan", "MAX  Msg.area TECH")}));
    const e2e::Result result =
        e2e::run(kTalwick, {"BINK.LOG", "-Q"}, dir.path(), at("1992-01-05 08:00:00"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(dir / "TALWICK.RPT"),
              report_of("Sunday January 5, 1992", {{"TECH", "12/28/1991", "01/03/1992", 2, 2}}));
}

TEST(Talwick, TableFullAtThe256thArea) {
    e2e::TempDir dir;
    // The table holds 255 areas. The file fills 254 places, NEWONE takes the last one, and NEWTWO
    // would be the 256th. AREA007 shows that areas already in the table are still counted once it
    // is full.
    write_file(dir / "TALWICK.DAT", data_file_of(254));
    write_file(dir / "BINK.LOG", crlf({entry('+', "02 Aug", "MAX  Bert Hollis calling"),
                                       entry('#', "02 Aug", "MAX  Msg.area NEWONE"),
                                       entry('#', "02 Aug", "MAX  Msg.area NEWTWO"),
                                       entry('#', "02 Aug", "MAX  Msg.area AREA007"),
                                       entry('+', "03 Aug", "MAX  Cora Denn calling"),
                                       entry('#', "03 Aug", "MAX  Msg.area NEWTWO"),
                                       entry('#', "03 Aug", "MAX  Msg.area NEWONE")}));
    const e2e::Result result = e2e::run(kTalwick, {"BINK.LOG"}, dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);

    const std::string full = "Maximum number of echo areas reached NEWTWO        skipped.";
    std::vector<std::string> expected = banner(kAug20Text);
    // The number is set in three places after "Loaded", so 254 leaves no blank between them, where
    // "Loaded  6" has two.
    expected.push_back("Loaded254 areas");
    expected.push_back("Log file is BINK.LOG");
    // Each message on a line of its own; the line counter once, with its final value.
    expected.push_back(std::string(14, ' ') + "Processing log file ");
    // The message comes twice because NEWTWO is asked for in two sessions, Bert's and Cora's.
    // NEWONE was given its place in the first session, so it is found and counted again in the
    // second.
    expected.push_back(full);
    expected.push_back(full);
    expected.push_back(std::string(34, ' ') + "     7");
    expected.push_back("");
    std::vector<Area> areas;
    std::string records;
    for (int k = 1; k <= 254; ++k) {
        const bool seven = k == 7;
        // Both counts are the truth value of `seven`: 1 for AREA007 and 0 for the others. AREA007
        // had a first date from the file, so the visit of 2 August becomes its last date.
        areas.push_back({area_name(k), "05/09/1990", seven ? "08/02/1991" : "", seven, seven});
        records += newrec(area_name(k), 33000, seven ? 33450 : 0, seven, seven);
    }
    areas.push_back({"NEWONE", "08/02/1991", "08/03/1991", 2, 2});
    records += newrec("NEWONE", 33450, 33451, 2, 2);
    for (const Area& a : areas) expected.push_back(screen_line(a));
    EXPECT_EQ(e2e::lines_of(result.screen), expected);
    EXPECT_EQ(read_file(dir / "TALWICK.DAT"), kHeader + records);
    EXPECT_EQ(read_file(dir / "TALWICK.RPT"), report_of(kAug20Text, areas));
}

// ---------------------------------------------------------------- runs that stop

// A directory after two runs: data file, backup and report in place.
void two_runs(const e2e::TempDir& dir, int areas) {
    write_file(dir / "TALWICK.DAT", data_file_of(areas, 3));
    write_file(dir / "BINK.LOG", crlf(kFirstLog));
    // The first run turns the prepared data file into the backup and makes the report; the second
    // leaves a backup that talwick wrote itself. These runs use the real clock, which does no harm
    // because the files are compared only with their own earlier state. ASSERT_EQ needs a function
    // that returns void.
    ASSERT_EQ(e2e::run(kTalwick, {"BINK.LOG", "-Q"}, dir.path()).exit_code, 0);
    ASSERT_EQ(e2e::run(kTalwick, {"BINK.LOG", "-Q"}, dir.path()).exit_code, 0);
}

TEST(Talwick, RunThatStopsLeavesTheFilesAsTheyWere) {
    struct Case {
        const char* what;
        int areas;  // in the data file before
        std::vector<std::string> args;
        // -1 stands for the cases that need no limit on file size. With a limit of 1, the number
        // of areas decides which file fails: a report line takes 54 bytes with its CR LF, so the
        // smaller table is meant to fit in the data file and overrun only in the report.
        long max_file_blocks;
        // The damage is done after two_runs and before the snapshot, so the damaged state is what
        // the run must leave alone. It is a plain function pointer, which lambdas without captures
        // convert to; nullptr means nothing to spoil.
        void (*spoil)(const e2e::TempDir&);
        int exit_code;
    };
    const Case cases[] = {
        {"report in a missing directory", 3, {"BINK.LOG", "-Rnodir\\WEEK"}, -1, nullptr, 3},
        {"data file in a missing directory", 3, {"BINK.LOG", "-Onodir\\WEEK"}, -1, nullptr, 3},
        {"disk full while writing the data file", 30, {"BINK.LOG"}, 1, nullptr, 101},
        {"disk full while writing the report", 8, {"BINK.LOG"}, 1, nullptr, 101},
        {"read-only data file",
         3,
         {"BINK.LOG"},
         -1,
         [](const e2e::TempDir& d) { ::chmod((d / "TALWICK.DAT").c_str(), 0444); },
         5},
        {"read-only report",
         3,
         {"BINK.LOG"},
         -1,
         [](const e2e::TempDir& d) { ::chmod((d / "TALWICK.RPT").c_str(), 0444); },
         5},
        {"read-only backup",
         3,
         {"BINK.LOG"},
         -1,
         [](const e2e::TempDir& d) { ::chmod((d / "TALWICK.BAK").c_str(), 0444); },
         5},
        {"truncated data file",
         3,
         {"BINK.LOG"},
         -1,
         [](const e2e::TempDir& d) {
             // The cut falls at byte 26 * 4 + 5 = 109, which is no multiple of 26, so the file
             // ends in the middle of a record.
             write_file(d / "TALWICK.DAT", read_file(d / "TALWICK.DAT").substr(0, 26 * 4 + 5));
         },
         100},
        {"empty data file",
         3,
         {"BINK.LOG"},
         -1,
         [](const e2e::TempDir& d) { write_file(d / "TALWICK.DAT", ""); },
         100},
        {"data file of 256 areas",
         3,
         {"BINK.LOG"},
         -1,
         [](const e2e::TempDir& d) { write_file(d / "TALWICK.DAT", data_file_of(256)); },
         8},
    };
    for (const Case& c : cases) {
        e2e::TempDir dir;
        two_runs(dir, c.areas);
        if (c.spoil) c.spoil(dir);
        const auto before = snapshot(dir.path());
        // The four files are the log, the data file, the backup and the report. The count makes
        // sure the preparation worked; otherwise "nothing changed" could hold for a directory with
        // nothing in it.
        ASSERT_EQ(before.size(), 4u) << c.what;

        e2e::RunOptions options = at(kAug20);
        options.max_file_blocks = c.max_file_blocks;
        const e2e::Result result = e2e::run(kTalwick, c.args, dir.path(), options);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.what;
        const std::vector<std::string> lines = e2e::lines_of(result.screen);
        ASSERT_FALSE(lines.empty()) << c.what;
        const std::string& last = lines.back();
        // Too many areas has a message of its own that names the data file. The other stops share
        // the form "Runtime error N at ....", with N equal to the exit code.
        if (c.exit_code == 8) {
            EXPECT_EQ(last, "Data file TALWICK.DAT holds more than 255 areas; nothing changed.")
                << c.what;
        } else {
            const std::string start = "Runtime error " + std::to_string(c.exit_code) + " at ";
            EXPECT_EQ(last.substr(0, start.size()), start) << c.what << ": " << last;
            // The place after "at " is not compared, as it may change with the program. The length
            // only makes sure that at least one character stands between "at " and the final
            // period.
            EXPECT_GT(last.size(), start.size() + 1) << c.what << ": " << last;
            EXPECT_EQ(last.back(), '.') << c.what << ": " << last;
        }
        // The snapshot includes permission bits, so a read-only file that had been made writable
        // or replaced by a new one with other rights would fail here even if its bytes were the
        // same.
        EXPECT_EQ(snapshot(dir.path()), before) << c.what;
        EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{}) << c.what;
    }
}

// ---------------------------------------------------------------- on a terminal

TEST(Talwick, TerminalCursorIsHiddenAndShownAgain) {
    e2e::TempDir dir;
    std::vector<std::string> log;
    // A hundred sessions of three lines give the 300 that the counter must end on. The cases share
    // one directory, so the totals grow from case to case; that is harmless, since only the screen
    // and the exit code are checked.
    for (int k = 0; k < 100; ++k) {
        log.push_back(entry('+', "02 Aug", "MAX  Caller Number" + std::to_string(k) + " calling"));
        log.push_back(entry('#', "02 Aug", "MAX  Msg.area FIDONEWS"));
        log.push_back(entry(' ', "02 Aug", "MAX  Off-line"));
    }
    write_file(dir / "BINK.LOG", crlf(log));
    struct Case {
        std::string args;
        int exit_code;
        std::string must_show;
    };
    // The cases cover the ways out of the program: a full run, a quiet one, the help screen, a
    // missing log and a runtime error. The cursor has to come back in all of them. "\x1b[12;35H"
    // moves to row 12, column 35, where the counter is drawn.
    const Case cases[] = {
        {" BINK.LOG", 0, "\x1b[12;35H   300"},
        {" BINK.LOG -Q", 0, "\x1b[12;35H   300"},
        {"", 0, "   TALWICK <filename><option>"},
        {" MISSING.LOG", 6, "Log file not found"},
        {" BINK.LOG -Rnodir/WEEK", 3, "Runtime error 3 at "},
    };
    for (const Case& c : cases) {
        // The command goes to a shell as one string, so the path is quoted and the parameters are
        // joined to it with their leading blank.
        const e2e::Result result =
            e2e::run_on_terminal("'" + kTalwick + "'" + c.args, dir.path(), at(kAug20));
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args;
        const std::string& screen = result.screen;
        const std::size_t hidden = screen.find("\x1b[?25l");
        const std::size_t shown = screen.rfind("\x1b[?25h");
        ASSERT_NE(hidden, std::string::npos) << c.args;
        EXPECT_EQ(hidden, 0u) << c.args;  // before anything else
        ASSERT_NE(shown, std::string::npos) << c.args;
        // The last "show" is compared with the last "hide", not the first: if the cursor were
        // hidden again later, it would stay hidden after the program ends.
        EXPECT_GT(shown, screen.rfind("\x1b[?25l")) << c.args;
        EXPECT_NE(screen.find(c.must_show), std::string::npos) << c.args;
        EXPECT_NE(screen.find("\x1b[H\x1b[2J"), std::string::npos) << c.args;
        // Searching backwards from position 0 tests only whether the text begins with the
        // sequence. Where it does, the last jump to the counter must also be the first place where
        // 300 is drawn, so no value follows it.
        if (c.must_show.rfind("\x1b[12;35H", 0) == 0) {
            // The last value drawn is the final line count.
            EXPECT_EQ(screen.rfind("\x1b[12;35H"), screen.find(c.must_show)) << c.args;
        }
    }
}

TEST(Talwick, DumbTerminalGetsThePlainTranscript) {
    e2e::TempDir dir;
    write_file(dir / "BINK.LOG", crlf(kFirstLog));
    const e2e::Result result =
        e2e::run_on_terminal("env TERM=dumb '" + kTalwick + "' BINK.LOG", dir.path(), at(kAug20));
    EXPECT_EQ(result.exit_code, 0);
    // The output still goes to a terminal here; TERM=dumb alone has to keep out every escape
    // sequence. The lines end in CR LF, as a terminal by default turns each newline into both.
    EXPECT_EQ(result.screen.find('\x1b'), std::string::npos);
    EXPECT_NE(result.screen.find("Processing log file     17\r\n"), std::string::npos);
}

// The log is a FIFO, so the signal surely comes while the run waits for its first line: after
// the cursor is hidden and the data file found, before anything is written.
TEST(Talwick, SignalShowsTheCursorAgainAndChangesNothing) {
    // Nothing is written to the FIFO, and descriptor 3 stays open in the script, so talwick sees
    // neither data nor an end of file and keeps waiting. Without the open descriptor it would meet
    // an empty log and might finish before the signal.
    const std::string script =
        "mkfifo BINK.LOG\n"
        "\"$1\" BINK.LOG &\n"
        "p=$!\n"
        "exec 3>BINK.LOG\n"  // returns once talwick has opened the log
        "kill -TERM $p\n"
        "wait $p\n"
        "echo \"rc=$?\"\n";
    for (bool terminal : {false, true}) {
        e2e::TempDir dir;
        write_file(dir / "stop.sh", script);
        write_file(dir / "TALWICK.DAT", kFirstData);
        write_file(dir / "TALWICK.BAK", kHeader);
        write_file(dir / "TALWICK.RPT", "old report\r\n");
        const auto before = snapshot(dir.path());
        const e2e::Result result =
            terminal ? e2e::run_on_terminal("sh stop.sh '" + kTalwick + "'", dir.path())
                     : e2e::run("sh", {"stop.sh", kTalwick}, dir.path());
        // A shell reports a process ended by a signal as 128 plus the signal's number, and SIGTERM
        // is 15, so 143 is expected. The search looks anywhere on the screen because the output of
        // talwick stands there too.
        EXPECT_NE(result.screen.find("rc=143"), std::string::npos) << result.screen;
        if (terminal) {
            const std::size_t hidden = result.screen.find("\x1b[?25l");
            ASSERT_NE(hidden, std::string::npos);
            // The search for "show" starts at the place where the cursor was hidden, so a sequence
            // sent earlier can't satisfy it.
            EXPECT_NE(result.screen.find("\x1b[?25h", hidden), std::string::npos);
        } else {
            EXPECT_EQ(result.screen.find('\x1b'), std::string::npos);
        }
        auto after = snapshot(dir.path());
        // The data file, backup, report and script must all be as before. The report text and the
        // backup are different from what a finished run would write, so a run that went on after
        // the signal would be noticed.
        EXPECT_EQ(after, before) << (terminal ? "terminal" : "transcript");
        EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
