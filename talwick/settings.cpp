// Command-line switches and the help screen of the usage counter.
#include "talwick/settings.h"

#include <string_view>

#include "common/diagnostics.h"
#include "common/files.h"
#include "common/text.h"

namespace talwick {
namespace {

// Limit on the characters kept of a parameter, and separately of the value behind its switch
// letter.
constexpr std::size_t kParameterMax = 50;
// Wide enough that a value of 50 characters plus a four-character extension (54) is never cut, so
// the extension always survives.
constexpr std::size_t kNameMax = 64;

// The value of -O and -R: upper case, cut before its first ".".
std::string base_name(const std::string& value) {
    // The cut is at the first dot, not the last: "usage.v1.dat" gives "USAGE". A value that is
    // empty or starts with a dot gives an empty name, which warn_about reports.
    std::string name = board::UPPER(value);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// True for a letter that READPARAMS acts on, in either case.
bool is_switch_letter(char key) {
    // These letters must match the cases of READPARAMS, or a parameter would be reported wrongly.
    // '\0' stands for a parameter with no second character and gives false.
    return key != '\0' && std::string_view("DdMmOoQqRrSs").find(key) != std::string_view::npos;
}

// What a switch does to the run, in words, as READPARAMS has just applied it.
std::string effect_of(char KEY, const Settings& settings) {
    switch (KEY) {
        case 'D':
        case 'd':
            return "areas whose counts add up to 0 are left out";
        case 'M':
        case 'm':
            return "the run counts of the data file are not reset";
        case 'O':
        case 'o':
            return "the data file is " +
                   board::resolve_name(settings.ECHODATABASE, settings.data_given, "lookup");
        case 'Q':
        case 'q':
            return "quiet, no area lines on the screen";
        case 'R':
        case 'r':
            return "the report is " +
                   board::resolve_name(settings.ECHORPTFILENAME, settings.report_given, "lookup");
        default:
            // Only S and s get here, because warn_about asks is_switch_letter first.
            return "the sysop is " + settings.SYSOPNAME;
    }
}

// A word on standard error for a parameter that does less, or other, than it seems to: one
// that is no switch, or a file switch that names no file. The run goes on as the switches say,
// and the word says what the parameter became. Called once the parameter has been applied.
void warn_about(const std::string& parameter, const std::string& WORKSTR,
                const Settings& settings) {
    const char KEY = parameter.size() < 2 ? '\0' : parameter[1];
    // READPARAMS ignores the first character, so a parameter without "-" or "/" may still have
    // acted: "mouse" is reported as taken as -Ouse, with the data file it now selects.
    if (parameter.empty() || (parameter[0] != '-' && parameter[0] != '/')) {
        if (is_switch_letter(KEY)) {
            // Only O, R and S use what follows the letter; for D, M and Q the rest is left out of
            // the message, so "xquiet" is reported as -Q.
            const bool valued = std::string_view("OoRrSs").find(KEY) != std::string_view::npos;
            const char letter = static_cast<char>(board::UPPER(std::string(1, KEY))[0]);
            board::diagnostic(parameter + ": taken as -" + std::string(1, letter) +
                              (valued ? WORKSTR : std::string()) + ": " +
                              effect_of(KEY, settings));
        } else {
            board::diagnostic(parameter + ": not a switch, ignored");
        }
        return;
    }
    if (parameter.size() < 2) {
        board::diagnostic(parameter + ": no switch letter, ignored");
        return;
    }
    if (!is_switch_letter(KEY)) {
        board::diagnostic(parameter + ": no such switch, ignored");
        return;
    }
    const bool data = KEY == 'O' || KEY == 'o';
    // Both "-O" and "-O.dat" end up here; the first has no value at all, the second nothing before
    // its dot.
    if ((data || KEY == 'R' || KEY == 'r') && base_name(WORKSTR).empty()) {
        const std::string why = WORKSTR.empty() ? "no name given" : "no name before the \".\"";
        board::diagnostic(
            parameter + ": " + why +
            (data ? ", so the data file is .DAT and its backup .BAK" : ", so the report is .RPT"));
    }
}

}  // namespace

void READPARAMS(const std::vector<std::string>& parameters, Settings& settings) {
    // Starting from the defaults keeps nothing of an earlier call; within one call, a repeated
    // switch with a value overrides the one before.
    settings = Settings{};
    for (std::size_t k = 1; k < parameters.size(); ++k) {
        const std::string TEMPSTR = board::fit(parameters[k], kParameterMax);
        // Guards the reads at index 1 and from index 2 below; a parameter of exactly two
        // characters passes and has an empty value.
        if (TEMPSTR.size() < 2) {
            warn_about(parameters[k], {}, settings);
            continue;
        }
        const char KEY = TEMPSTR[1];
        // Cut from the whole parameter, not from TEMPSTR: "-O" with 298 letters behind it keeps 50
        // of them, where TEMPSTR would leave only 48.
        std::string WORKSTR = board::fit(std::string_view(parameters[k]).substr(2), kParameterMax);
        // Kept because the S case changes WORKSTR, while the message must show the value as typed.
        const std::string value = WORKSTR;
        switch (KEY) {
            case 'D':
            case 'd':
                settings.KEEPAREA = false;
                break;
            case 'M':
            case 'm':
                settings.KEEPCOUNTS = true;
                break;
            case 'O':
            case 'o': {
                // Data file and backup share one base name, so they change together:
                // "-Onodir/usage" sets NODIR/USAGE.DAT and NODIR/USAGE.BAK, while data_given keeps
                // "nodir/usage".
                const std::string name = base_name(WORKSTR);
                settings.ECHODATABASE = board::fit(name + ".DAT", kNameMax);
                settings.ECHODATABACKUP = board::fit(name + ".BAK", kNameMax);
                settings.data_given = WORKSTR;
                break;
            }
            case 'Q':
            case 'q':
                settings.QUIET = true;
                break;
            case 'R':
            case 'r':
                settings.ECHORPTFILENAME = board::fit(base_name(WORKSTR) + ".RPT", kNameMax);
                settings.report_given = WORKSTR;
                break;
            case 'S':
            case 's': {
                // Only the first underscore becomes a space: "a_b_c" gives "A B_C".
                std::size_t underscore = WORKSTR.find('_');
                if (underscore != std::string::npos) WORKSTR[underscore] = ' ';
                settings.SYSOPNAME = board::fit(board::UPPER(WORKSTR), kNameMax);
                break;
            }
            default:
                break;
        }
        // Must follow the switch, since effect_of describes the settings as they are now.
        warn_about(parameters[k], value, settings);
    }
}

void INSTRUCTIONS(board::Console& console) {
    static const char* const kLines[] = {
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
    // The loop takes its length from the array, but the line count stated in the header must be
    // kept in step by hand.
    for (const char* line : kLines) console.write_line(line);
}

}  // namespace talwick
