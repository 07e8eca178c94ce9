// The resetter's switches, the settings summary and the ways to the help screen.
#include <gtest/gtest.h>

#include "common/diagnostics.h"
#include "common/errors.h"
#include "morvane/settings.h"
#include "tests/unit/console_fakes.h"

namespace {

using morvane::Settings;

// Runs the switch reader on made-up parameter lists and checks the settings it fills in, the text
// it puts on the screen, the lines it sends to standard error and the way it stops. Most tests go
// through parse(), which turns the HelpShown exception into a flag and returns settings and screen
// together, so one result can be checked for both outcomes. joined() turns the expected lines into
// the form the screen text has. The last test calls settings_summary() directly on settings filled
// in by hand.
struct Parsed {
    Settings settings;
    std::string screen;
    bool help = false;
};

// Catches HelpShown alone: any other exception, such as a board::IoError, leaves parse() and fails
// the calling test unless that test catches it.
Parsed parse(const std::vector<std::string>& parameters) {
    Parsed out;
    fakes::Transcript screen;
    board::AppendFile log;
    try {
        // The settings are filled in place, so what was set before a HelpShown is still in the
        // result. Returning a separate copy from inside the try would lose it.
        morvane::READPARAMS(parameters, out.settings, log, screen.console);
    } catch (const morvane::HelpShown&) {
        out.help = true;
    }
    // Read after the try block, so the text is there whether the summary or the help screen was
    // shown.
    out.screen = screen.text();
    return out;
}

// Every line gets its newline, the last one too, so the result can be compared with a whole screen
// text; no lines give an empty text.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(MorvaneSettings, Switches) {
    // The two areas are expected as two-digit texts, not numbers: "-a5" must give "05". A row also
    // states the defaults of the settings its switches leave alone.
    struct Case {
        std::vector<std::string> parameters;
        std::string user, msg, file;
        bool dofile, incremental, quiet, test;
    } cases[] = {
        {{"-Q"}, "USER.BBS", "01", "01", false, false, true, false},
        {{"-a5"}, "USER.BBS", "05", "01", false, false, false, false},
        {{"/A5"}, "USER.BBS", "05", "01", false, false, false, false},
        {{"xA42"}, "USER.BBS", "42", "01", false, false, false, false},
        {{"-A"}, "USER.BBS", "00", "01", false, false, false, false},
        {{"-Axy"}, "USER.BBS", "00", "01", false, false, false, false},
        {{"-A99"}, "USER.BBS", "99", "01", false, false, false, false},
        {{"-A0"}, "USER.BBS", "00", "01", false, false, false, false},
        {{"-A 7"}, "USER.BBS", "07", "01", false, false, false, false},
        {{"-A$1F"}, "USER.BBS", "31", "01", false, false, false, false},
        {{"-A65537"}, "USER.BBS", "01", "01", false, false, false, false},  // low 16 bits
        {{"-A7", "-A9"}, "USER.BBS", "09", "01", false, false, false, false},
        {{"-F5"}, "USER.BBS", "01", "05", true, false, false, false},
        {{"-f"}, "USER.BBS", "01", "00", true, false, false, false},
        {{"-U\\max\\user.bbs"}, "\\MAX\\USER.BBS", "01", "01", false, false, false, false},
        {{"-uc:/Bbs/Users.Dat"}, "C:/BBS/USERS.DAT", "01", "01", false, false, false, false},
        {{"-D"}, "USER.BBS", "01", "01", false, true, false, false},
        {{"-dyes", "-qno", "-Tfoo"}, "USER.BBS", "01", "01", false, true, true, true},
        {{"-t"}, "USER.BBS", "01", "01", false, false, false, true},
        // Each parameter is cut to 64 characters: 62 of them are the value.
        {{"-U" + std::string(70, 'x')},
         std::string(62, 'X'),
         "01",
         "01",
         false,
         false,
         false,
         false},
        {{"-A" + std::string(61, ' ') + "12"}, "USER.BBS", "01", "01", false, false, false, false},
    };
    // The last row is 2 + 61 + 2 = 65 characters long. The cut to 64 drops the final "2", so the
    // value is 61 spaces and "1", and the area is 01 rather than 12.
    for (const Case& c : cases) {
        const Parsed p = parse(c.parameters);
        SCOPED_TRACE(c.parameters.front());
        // A failure here ends the whole test, so the rows after it are not tried.
        ASSERT_FALSE(p.help);
        EXPECT_EQ(p.settings.USERBBSNAME, c.user);
        EXPECT_EQ(p.settings.RESETMSGAREA, c.msg);
        EXPECT_EQ(p.settings.RESETFILEAREA, c.file);
        EXPECT_EQ(p.settings.DOFILEAREA, c.dofile);
        EXPECT_EQ(p.settings.INCREMENTALOPTION, c.incremental);
        EXPECT_EQ(p.settings.QUIET, c.quiet);
        EXPECT_EQ(p.settings.TESTMODE, c.test);
        // No row uses -L, so logging must stay off throughout.
        EXPECT_FALSE(p.settings.WRITELOG);
        // The summary is expected for the rows with -Q as well: quiet mode does not suppress it.
        EXPECT_EQ(p.screen, joined(morvane::settings_summary(p.settings)));
    }
}

TEST(MorvaneSettings, CommandLineErrorsShowTheHelpScreenOnly) {
    // The faulty parameter stands last in each row, which is why back() names the case below. "-Q"
    // before "-Z" shows that a good switch does not save the run from the help screen.
    const std::vector<std::vector<std::string>> cases = {
        {"-X"},    {"-A100"},    {"-A-1"},
        {"-F100"}, {"-F-5"},     {"-"},
        {""},      {"-Q", "-Z"}, {"-L/no-such-directory-here/MAX.LOG"},
        {"-L"},
    };
    const std::string help = joined(morvane::help_screen());
    for (const auto& parameters : cases) {
        const Parsed p = parse(parameters);
        SCOPED_TRACE(parameters.back());
        EXPECT_TRUE(p.help);
        // An exact match, so neither a settings summary nor a reason may appear beside the help.
        EXPECT_EQ(p.screen, help);
    }
}

// Standard error says which parameter and why; an empty file name where one is expected gets a
// word too, and the run goes on as before.
TEST(MorvaneSettings, StandardErrorNamesTheParameterAndWhy) {
    // The expected texts begin with this name, so it must be set before the first case is parsed.
    board::set_program_name("morvane");
    struct Case {
        std::vector<std::string> parameters;
        bool help;
        std::string errors;
    };
    // The range is judged on the low 16 bits: 65541 - 65536 = 5 is accepted as area 05 with a
    // warning, while 100 stays 100 and leads to the help screen.
    const Case cases[] = {
        {{"-Q", "-A5", "-F0", "-Uuser.bbs", "-D", "-T"}, false, ""},
        {{}, true, "morvane: no switch given (-Q alone runs with every default)\n"},
        {{"-A100"}, true, "morvane: -A100: the area must be 0 to 99\n"},
        {{"-a-1"}, true, "morvane: -a-1: the area must be 0 to 99\n"},
        {{"-Q", "/F100"}, true, "morvane: /F100: the area must be 0 to 99\n"},
        {{"-X"}, true, "morvane: -X: no such switch\n"},
        {{"-"}, true, "morvane: -: no switch letter\n"},
        {{"-L"}, true, "morvane: -L: no log file name given\n"},
        {{"-l/no-such-directory-here/max.log"},
         true,
         "morvane: -l/no-such-directory-here/max.log: cannot create the log file "
         "/no-such-directory-here/MAX.LOG: No such file or directory\n"},
        {{"-U"}, false, "morvane: -U: no user file name given\n"},
        // An area that is no number from 0 to 99 as it stands: the run goes on with the area
        // the value gives, and standard error says which.
        {{"-A5x"}, false, "morvane: -A5x: not a number from 0 to 99: area 00\n"},
        {{"-A1O"}, false, "morvane: -A1O: not a number from 0 to 99: area 00\n"},
        {{"-axx"}, false, "morvane: -axx: not a number from 0 to 99: area 00\n"},
        {{"-A"}, false, "morvane: -A: no number given: area 00\n"},
        {{"-A65541"}, false, "morvane: -A65541: not a number from 0 to 99: area 05\n"},
        {{"-A$1F"}, false, "morvane: -A$1F: not a number from 0 to 99: area 31\n"},
        {{"-F5x"}, false, "morvane: -F5x: not a number from 0 to 99: file area 00\n"},
        {{"/f"}, false, "morvane: /f: no number given: file area 00\n"},
        {{"-A+7", "-A007", "-A-0", "-F99", "-F00"}, false, ""},
    };
    for (const Case& c : cases) {
        // Must exist before parse() runs to catch its lines; a new one for each case keeps the
        // cases apart.
        board::DiagnosticCapture capture;
        const Parsed p = parse(c.parameters);
        // back() on an empty list is undefined, and one case has no parameters.
        const std::string given = c.parameters.empty() ? "(none)" : c.parameters.back();
        EXPECT_EQ(p.help, c.help) << given;
        EXPECT_EQ(capture.lines(), c.errors) << given;
    }
}

// Unlike the other command line errors, this one puts a line of its own on the screen above the
// help.
TEST(MorvaneSettings, NoParameter) {
    const Parsed p = parse({});
    EXPECT_TRUE(p.help);
    EXPECT_EQ(p.screen, "No parameters identified!\n" + joined(morvane::help_screen()));
}

// Reading stops at "-X": the area is 07 from "-A7", not the default 01, and "-A9" is never
// applied.
TEST(MorvaneSettings, SwitchesBeforeAnErrorHaveTakenEffect) {
    const Parsed p = parse({"-Q", "-A7", "-X", "-A9"});
    EXPECT_TRUE(p.help);
    EXPECT_TRUE(p.settings.QUIET);
    EXPECT_EQ(p.settings.RESETMSGAREA, "07");
}

// "-L/" names a directory. This must end in an IoError carrying its code, not in the help screen
// that a log path in a nonexistent directory gives.
TEST(MorvaneSettings, ALogFileThatCannotBeOpenedStopsWithItsError) {
    fakes::Transcript screen;
    board::AppendFile log;
    Settings settings;
    try {
        morvane::READPARAMS({"-L/"}, settings, log, screen.console);
        FAIL() << "no stop";
    } catch (const board::IoError& error) {
        EXPECT_EQ(error.code, 5);
    }
}

// With the defaults, the file area, incremental, test mode and log lines are left out, while the
// quiet mode line appears either way with different wording.
TEST(MorvaneSettings, Summary) {
    Settings s;
    EXPECT_EQ(joined(morvane::settings_summary(s)),
              "\n"
              "The User file is:          USER.BBS\n"
              "The reset Message area is: 01\n"
              "The program is not running in quiet mode\n"
              "\n");
    s.USERBBSNAME = "\\MAX\\USER.BBS";
    s.RESETMSGAREA = "05";
    s.RESETFILEAREA = "42";
    // Brings in the file area line; the area number alone does not, as the default settings hold
    // one too.
    s.DOFILEAREA = true;
    s.INCREMENTALOPTION = true;
    s.QUIET = true;
    s.TESTMODE = true;
    // Only the settings are changed here, no log file is opened: the summary reports what they
    // say.
    s.WRITELOG = true;
    s.LOGFILENAME = "\\LOG\\MAX.LOG";
    EXPECT_EQ(joined(morvane::settings_summary(s)),
              "\n"
              "The User file is:          \\MAX\\USER.BBS\n"
              "The reset Message area is: 05\n"
              "The reset File area is:    42\n"
              "The program will run incrementally.\n"
              "The program is running in quiet mode\n"
              "The program IS running in test mode!\n"
              "The program will make log entries in \\LOG\\MAX.LOG\n"
              "\n");
}

}  // namespace
