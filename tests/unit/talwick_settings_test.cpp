// talwick's switches and help screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "talwick/settings.h"
#include "tests/unit/console_fakes.h"

namespace {

using talwick::Settings;

// Builds the parameter list as READPARAMS expects it, with the log name in position 0 and the
// switches after it. The vector is taken by value, so the insertion leaves the caller's table row
// as it was. QUIET and SYSOPNAME start with values that differ from their defaults, so a default
// that was not set would show up in the rows that give no switch for it.
Settings read(std::vector<std::string> switches) {
    switches.insert(switches.begin(), "BINK.LOG");
    Settings settings;
    settings.QUIET = true;  // READPARAMS sets every default first
    settings.SYSOPNAME = "LEFT OVER";
    talwick::READPARAMS(switches, settings);
    return settings;
}

// Folds the seven settings into one string so that a row needs a single comparison, and a failure
// shows them side by side. The flags print as 0 or 1. The order and the separators must match the
// expected strings in the Switches table exactly.
std::string describe(const Settings& s) {
    return s.ECHODATABASE + " | " + s.ECHODATABACKUP + " | " + s.ECHORPTFILENAME + " | " +
           s.SYSOPNAME + " | Q" + std::to_string(s.QUIET) + " K" + std::to_string(s.KEEPAREA) +
           " M" + std::to_string(s.KEEPCOUNTS);
}

TEST(TalwickSettings, Switches) {
    // Stops before the flags, so that each row spells out its own Q, K and M values.
    const std::string defaults = "TALWICK.DAT | TALWICK.BAK | TALWICK.RPT | ALDO QUERN";
    // 2 + 50 + 8 characters: the z's are characters 53 to 60, just past the part that is kept, so
    // a limit set too long would let a Z into the file names.
    const std::string sixty = "-O" + std::string(50, 'a') + "zzzzzzzz";  // 60 characters
    struct Case {
        std::vector<std::string> switches;
        std::string settings;
    };
    // The rows fix several rules at once. A name is cut at its first dot, so week.1.old gives
    // WEEK.DAT. Only the first underscore of a sysop name becomes a blank, so a_b_c gives A B_C.
    // When a switch is repeated the last one wins, and values come out in upper case.
    const Case cases[] = {
        {{}, defaults + " | Q0 K1 M0"},
        {{"-Q"}, defaults + " | Q1 K1 M0"},
        {{"-q"}, defaults + " | Q1 K1 M0"},
        {{"/Q"}, defaults + " | Q1 K1 M0"},
        {{"xq"}, defaults + " | Q1 K1 M0"},
        {{"Q"}, defaults + " | Q0 K1 M0"},  // fewer than two characters: nothing
        {{"-"}, defaults + " | Q0 K1 M0"},
        {{"-D"}, defaults + " | Q0 K0 M0"},
        {{"-Dfoo"}, defaults + " | Q0 K0 M0"},
        {{"-m"}, defaults + " | Q0 K1 M1"},
        {{"-X", "-Zvalue"}, defaults + " | Q0 K1 M0"},
        {{"-Ostats.old"}, "STATS.DAT | STATS.BAK | TALWICK.RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-OD:\\BBS.1\\USAGE"}, "D:\\BBS.DAT | D:\\BBS.BAK | TALWICK.RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-o"}, ".DAT | .BAK | TALWICK.RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-Oweek.1.old"}, "WEEK.DAT | WEEK.BAK | TALWICK.RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-Rweekly.txt"}, "TALWICK.DAT | TALWICK.BAK | WEEKLY.RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-Rrep.x.y"}, "TALWICK.DAT | TALWICK.BAK | REP.RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-Rfirst", "-rsecond"}, "TALWICK.DAT | TALWICK.BAK | SECOND.RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-R"}, "TALWICK.DAT | TALWICK.BAK | .RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-Saldo_quern"}, defaults + " | Q0 K1 M0"},
        {{"-Sa_b_c"}, "TALWICK.DAT | TALWICK.BAK | TALWICK.RPT | A B_C | Q0 K1 M0"},
        {{"-sSysop"}, "TALWICK.DAT | TALWICK.BAK | TALWICK.RPT | SYSOP | Q0 K1 M0"},
        {{"-S"}, "TALWICK.DAT | TALWICK.BAK | TALWICK.RPT |  | Q0 K1 M0"},
        // The value of a long parameter is its characters 3 to 52.
        {{sixty},
         std::string(50, 'A') + ".DAT | " + std::string(50, 'A') +
             ".BAK | TALWICK.RPT | ALDO QUERN | Q0 K1 M0"},
        {{"-S" + std::string(55, 'n')},
         "TALWICK.DAT | TALWICK.BAK | TALWICK.RPT | " + std::string(50, 'N') + " | Q0 K1 M0"},
        {{"-Q", "-D", "-M", "-Oa", "-Rb", "-Sc_d"}, "A.DAT | A.BAK | B.RPT | C D | Q1 K0 M1"},
    };
    for (const Case& c : cases) {
        std::string given;
        // Joined only for the failure message; read() gets the separate strings.
        for (const std::string& s : c.switches) given += s + " ";
        EXPECT_EQ(describe(read(c.switches)), c.settings) << "switches: " << given;
    }
}

// Position 0 belongs to the log name even when it looks like a switch, so read() is bypassed here
// and the list is passed as it is.
TEST(TalwickSettings, FirstParameterIsNeverASwitch) {
    Settings settings;
    talwick::READPARAMS({"-Q"}, settings);
    EXPECT_FALSE(settings.QUIET);
    // The -D in position 0 would have cleared KEEPAREA had it been read as a switch, while the -Q
    // after it does take effect.
    talwick::READPARAMS({"-D", "-Q"}, settings);
    EXPECT_TRUE(settings.KEEPAREA);
    EXPECT_TRUE(settings.QUIET);
}

// A parameter that does less, or other, than it seems to gets a line on standard error; what it
// sets stays the same (the table above).
TEST(TalwickSettings, DoubtfulParametersGetAWarning) {
    board::set_program_name("talwick");
    struct Case {
        std::vector<std::string> switches;
        // The whole expected output, with a line end after each warning; an empty string means
        // that the row must give no warning.
        std::string errors;
    };
    // The second character picks the switch and the rest is its value: in "doe" the o selects -O
    // and leaves "e", hence E.DAT. A leading dash or slash passes silently.
    const Case cases[] = {
        {{"-Q", "/D", "-Ostats", "-Rweek.txt", "-Saldo_quern", "-M"}, ""},
        {{"-S"}, ""},
        // "-O stats": the name behind a blank is a parameter of its own.
        {{"-O", "stats"},
         "talwick: -O: no name given, so the data file is .DAT and its backup .BAK\n"
         "talwick: stats: not a switch, ignored\n"},
        {{"-o.old"},
         "talwick: -o.old: no name before the \".\", so the data file is .DAT and its backup "
         ".BAK\n"},
        {{"-R"}, "talwick: -R: no name given, so the report is .RPT\n"},
        {{"-r.txt"}, "talwick: -r.txt: no name before the \".\", so the report is .RPT\n"},
        // A parameter without its dash is still a switch: the word says what it became.
        {{"xq"}, "talwick: xq: taken as -Q: quiet, no area lines on the screen\n"},
        {{"doe"}, "talwick: doe: taken as -Oe: the data file is E.DAT\n"},
        {{"do"}, "talwick: do: taken as -O: the data file is .DAT\n"},
        {{"zrweek.txt"}, "talwick: zrweek.txt: taken as -Rweek.txt: the report is WEEK.RPT\n"},
        {{"asmith_jones"},
         "talwick: asmith_jones: taken as -Smith_jones: the sysop is MITH JONES\n"},
        {{"adx"}, "talwick: adx: taken as -D: areas whose counts add up to 0 are left out\n"},
        {{"am"}, "talwick: am: taken as -M: the run counts of the data file are not reset\n"},
        {{"Q"}, "talwick: Q: not a switch, ignored\n"},
        {{"-"}, "talwick: -: no switch letter, ignored\n"},
        {{""}, "talwick: : not a switch, ignored\n"},
        {{"-X", "/z9"},
         "talwick: -X: no such switch, ignored\ntalwick: /z9: no such switch, ignored\n"},
    };
    for (const Case& c : cases) {
        // Made anew for each row and before read(), so that it holds the warnings of this row
        // alone.
        board::DiagnosticCapture capture;
        read(c.switches);
        // front() needs at least one switch in the row, so an empty list, as in the Switches
        // table, cannot be added here.
        EXPECT_EQ(capture.lines(), c.errors) << c.switches.front();
    }
}

TEST(TalwickSettings, HelpScreen) {
    fakes::Transcript screen;
    talwick::INSTRUCTIONS(screen.console);
    const std::string text = screen.text();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // After each pass start is one past the line end just found. For "a\nb\n" it finishes at 4,
    // the size of the text; for "a\nb" it would stay at 2 with the size at 3, and the unfinished
    // "b" would not be in lines.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size());  // every line is ended
    // An assertion that ends the test, because the indexes used below run up to 20.
    ASSERT_EQ(lines.size(), 21u);
    // The lines the program words itself: the credit line and the terms of use.
    EXPECT_FALSE(lines[1].empty());
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    EXPECT_EQ(lines[5].rfind("access per user session.", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find("4.12"), std::string::npos) << lines[5];
    EXPECT_FALSE(lines[6].empty());
    // Pairs of a zero-based line index and its exact text. Indexes 1, 5 and 6 are left out because
    // they are checked more loosely above.
    const std::vector<std::pair<std::size_t, std::string>> fixed = {
        {0, ""},
        {2, "By running this program against your FIDO/OPUS/Binkley/Maximus style"},
        {3, "log files after a month or so, it is possible for you to determine"},
        {4, "how often an echo area is being read.  The program counts only one"},
        {7, ""},
        {8, "   TALWICK <filename><option>"},
        {9, ""},
        {10, "... where <filename> is the name of the log file to read."},
        {11, "    and <option> is any combination of the optional run parameters."},
        {12, ""},
        {13, "      -Sxxxxx_xxxxx to delete sysop name from counts"},
        {14, "      -Rxxxxxxxxxxx to name the output report"},
        {15, "      -Oxxxxxxxxxxx to name the output data file (NO extension!)"},
        {16, "      -D            to delete areas with zero counts"},
        {17, "      -M            to NOT reset this run counts"},
        {18, "      -Q            to run without messages in batch mode"},
        {19, ""},
        {20, "    See the TALWICK.DOC file for a complete explanation."},
    };
    for (const auto& [index, line] : fixed) {
        EXPECT_EQ(lines[index], line) << "help line " << index + 1;
    }
}

}  // namespace
