// Command-line switches, the settings summary and the help screen of the resetter.
#include "morvane/settings.h"

#include <cerrno>
#include <cstring>

#include "common/diagnostics.h"
#include "common/text.h"
#include "morvane/datetext.h"

namespace morvane {
namespace {

// The limit covers the whole parameter, so after the leading character and the switch letter at
// most 62 characters of value remain.
constexpr std::size_t kWorkStrMax = 64;

// The help screen for a parameter that cannot be used; standard error says which and why.
[[noreturn]] void refuse(const std::string& parameter, const std::string& why,
                         board::Console& console) {
    // The reason has to be written first, because INSTRUCTIONS leaves by throwing. Callers
    // therefore need no return after refuse.
    board::diagnostic(parameter + ": " + why);
    INSTRUCTIONS(console);
}

// True when `value` is a decimal number from 0 to 99 as it stands: blanks, a sign, digits.
bool plain_area_number(const std::string& value) {
    // Only leading blanks are skipped; a blank after the digits fails the digit test below, as
    // does a second sign.
    std::size_t i = value.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    if (value[i] == '+' || value[i] == '-') ++i;
    if (i == value.size() || value.find_first_not_of("0123456789", i) != std::string::npos) {
        return false;
    }
    // Leading zeros do not count towards the two digits allowed: "007" leaves one digit and
    // passes, "100" leaves three and fails. A text of zeros alone finds no other digit and passes
    // as 0.
    const std::size_t first = value.find_first_not_of('0', i);
    return first == std::string::npos || value.size() - first <= 2;
}

// The area text of -A and -F: a number 0 to 99 as two digits; a number outside is an error.
// Text that is no such number is read as the number it gives (none: 0), and standard error
// says which area that is.
std::string area_value(const std::string& parameter, const std::string& value, const char* area,
                       board::Console& console) {
    // The range is tested before the cast to unsigned, so a negative number cannot wrap, and
    // LFNUMSTR never has to cut digits: 7 becomes "07".
    const std::int16_t n = board::STR_TO_INT(value);
    if (n < 0 || n > 99) refuse(parameter, "the area must be 0 to 99", console);
    const std::string text = LFNUMSTR(static_cast<std::uint16_t>(n), 2);
    // Unlike a number out of range, such text does not end the run. A bare -A selects area "00"
    // rather than the default "01", which is why the area used is named.
    if (!plain_area_number(value)) {
        board::diagnostic(parameter + ": " +
                          (value.empty() ? "no number given" : "not a number from 0 to 99") +
                          ": " + area + " " + text);
    }
    return text;
}

void open_log(const std::string& parameter, const std::string& value, Settings& settings,
              board::AppendFile& LOGFILE, board::Console& console) {
    // The upper-case name is what the summary shows; the spelling as typed is handed to
    // resolve_name beside it.
    settings.LOGFILENAME = board::UPPER(value);
    settings.WRITELOG = true;
    LOGFILE.close();  // a second -L names another log file
    const std::string path = board::resolve_name(settings.LOGFILENAME, value, "lookup");
    // An existing log is appended to and a missing one is created, both while the switches are
    // still being read. A later switch that is refused therefore leaves a newly created log file
    // behind.
    if (board::EXIST(path)) {
        LOGFILE.open_existing(path, "log file");
    } else if (!LOGFILE.create_new(path, "log file")) {
        // An empty name names no file: nothing can be created under it.
        const std::string why =
            value.empty() ? std::string("no log file name given")
                          : "cannot create the log file " + path + ": " + std::strerror(errno);
        // The text in `why` was completed before this call, so output written by refuse cannot
        // change the errno it reports.
        refuse(parameter, why, console);
    }
}

}  // namespace

void READPARAMS(const std::vector<std::string>& parameters, Settings& settings,
                board::AppendFile& LOGFILE, board::Console& console) {
    // Starting from fresh defaults means nothing the caller left in `settings` survives. When a
    // switch is repeated, its last value wins.
    settings = Settings{};
    // Having no parameters is answered like an error: INSTRUCTIONS throws, so neither the loop nor
    // the summary is reached.
    if (parameters.empty()) {
        board::diagnostic("no switch given (-Q alone runs with every default)");
        console.write_line("No parameters identified!");
        INSTRUCTIONS(console);
    }
    for (const std::string& parameter : parameters) {
        // The switch is read from the shortened copy, while diagnostics quote the parameter in
        // full.
        const std::string WORKSTR = board::fit(parameter, kWorkStrMax);
        // A parameter of one character has no switch letter: a command-line error.
        if (WORKSTR.size() < 2) refuse(parameter, "no switch letter", console);
        // The first character is not examined, so "-Q" and "/q" mean the same.
        const char KEY = WORKSTR[1];
        // The length test above guarantees two characters, so substr cannot throw; for a bare
        // switch the value is empty.
        const std::string value = WORKSTR.substr(2);
        switch (KEY) {
            case 'Q':
            case 'q':
                // Text behind the letter is ignored here, as it is for -D and -T: "-Quiet" works
                // like "-Q".
                settings.QUIET = true;
                break;
            case 'U':
            case 'u':
                // A bare -U replaces the default name with an empty one; that is reported, but
                // reading goes on.
                settings.USERBBSNAME = board::UPPER(value);
                settings.user_given = value;
                if (value.empty()) board::diagnostic(parameter + ": no user file name given");
                break;
            case 'L':
            case 'l':
                open_log(parameter, value, settings, LOGFILE, console);
                break;
            case 'A':
            case 'a':
                settings.RESETMSGAREA = area_value(parameter, value, "area", console);
                break;
            case 'F':
            case 'f':
                settings.RESETFILEAREA = area_value(parameter, value, "file area", console);
                // This flag, not the area text, turns the file area reset on: RESETFILEAREA holds
                // "01" even when -F was not given.
                settings.DOFILEAREA = true;
                break;
            case 'D':
            case 'd':
                settings.INCREMENTALOPTION = true;
                break;
            case 'T':
            case 't':
                settings.TESTMODE = true;
                break;
            default:
                refuse(parameter, "no such switch", console);
        }
    }
    // The summary is written only once every parameter has been accepted, so it shows the settings
    // the pass will use.
    for (const std::string& line : settings_summary(settings)) console.write_line(line);
}

std::vector<std::string> settings_summary(const Settings& settings) {
    std::vector<std::string> lines;
    lines.emplace_back();
    lines.push_back("The User file is:          " + settings.USERBBSNAME);
    lines.push_back("The reset Message area is: " + settings.RESETMSGAREA);
    if (settings.DOFILEAREA)
        lines.push_back("The reset File area is:    " + settings.RESETFILEAREA);
    if (settings.INCREMENTALOPTION) lines.emplace_back("The program will run incrementally.");
    lines.emplace_back(settings.QUIET ? "The program is running in quiet mode"
                                      : "The program is not running in quiet mode");
    if (settings.TESTMODE) lines.emplace_back("The program IS running in test mode!");
    if (settings.WRITELOG) {
        lines.push_back("The program will make log entries in " + settings.LOGFILENAME);
    }
    lines.emplace_back();
    return lines;
}

const std::vector<std::string>& help_screen() {
    // The list is built on the first call and kept for the life of the program, so the returned
    // reference stays valid.
    static const std::vector<std::string> kLines = {
        "",
        "MORVANE is a companion to the program TALWICK by Aldo Quern.",
        "By running this program against your Maximus 1.02 user file",
        "you can pick up the users currently not being counted by",
        board::PADLEFT("TALWICK.", 60, ' '),
        "",
        "   MORVANE <option>",
        "",
        "... where <option> is any of the optional run parameters.",
        "",
        "      -Uxxxxxxxxxxx to identify the user file drive/path/name",
        "      -Lxxxxxxxxxxx to identify the log file drive/path/name",
        "      -Axx          to identify the Msg area to reset to [0-99]",
        "      -Fxx          to identify the File area to reset to [0-99]",
        "      -D            to update users logged on yesterday or today",
        "      -Q            to suppress screen report, messages",
        "",
        "    Written by Ned Quellbrook, sysop of the Quellbrook Mill BBS",
        "    FidoNet 1:9999/731, (555) 555-0173, 2400/9600/14400 baud",
        "",
    };
    return kLines;
}

void INSTRUCTIONS(board::Console& console) {
    for (const std::string& line : help_screen()) console.write_line(line);
    // The exception carries no data. It unwinds through READPARAMS to run, which shows the cursor
    // again and returns kExitHelp, before the user file has been opened.
    throw HelpShown{};
}

}  // namespace morvane
