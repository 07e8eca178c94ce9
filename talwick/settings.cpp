// Command-line switches and the help screen of the usage counter.
#include "talwick/settings.h"

#include <string_view>

#include "common/diagnostics.h"
#include "common/text.h"

namespace talwick {
namespace {

// Limits both the parameter as a whole and, separately, the value behind its switch letter.
constexpr std::size_t kParameterMax = 50;
// Leaves room for an extension: a base name of at most 50 characters plus ".DAT" makes 54, so the
// extension is not cut off.
constexpr std::size_t kNameMax = 64;

// The value of -O and -R: upper case, cut before its first ".".
std::string base_name(const std::string& value) {
    // The first "." anywhere in the value ends the name: "stats.old.txt" gives "STATS", and a
    // value that starts with "." gives an empty name, which warn_about reports.
    std::string name = board::UPPER(value);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// True for a letter that READPARAMS acts on, in either case.
bool is_switch_letter(char key) {
    // These letters must match the cases in READPARAMS; a letter added only there would take
    // effect and still be reported as ignored.
    return key != '\0' && std::string_view("DdMmOoQqRrSs").find(key) != std::string_view::npos;
}

// A word on standard error for a parameter that does less, or other, than it seems to: one
// that is no switch, or a file switch that names no file. The run goes on as the switches say.
void warn_about(const std::string& parameter, const std::string& WORKSTR) {
    // '\0' stands for a missing second character and is not a switch letter, so the tests below
    // need no further length check.
    const char KEY = parameter.size() < 2 ? '\0' : parameter[1];
    // The test for empty comes first because parameter[0] is read right after it.
    if (parameter.empty() || (parameter[0] != '-' && parameter[0] != '/')) {
        // READPARAMS looks only at the second character, so "xq" turns on QUIET just as "-q" does;
        // the message has to say that it was applied.
        if (is_switch_letter(KEY)) {
            board::diagnostic(parameter + ": does not start with - or /, taken as -" +
                              std::string(1, KEY));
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
    // Uses the same base_name as READPARAMS, so the warning appears exactly when the file name
    // would be a bare extension: "-O" has no value, "-O.x" has nothing before the dot.
    if ((data || KEY == 'R' || KEY == 'r') && base_name(WORKSTR).empty()) {
        const std::string why = WORKSTR.empty() ? "no name given" : "no name before the \".\"";
        board::diagnostic(
            parameter + ": " + why +
            (data ? ", so the data file is .DAT and its backup .BAK" : ", so the report is .RPT"));
    }
}

}  // namespace

// Parameters are applied from left to right, so a later switch replaces what an earlier one set:
// "-Oa -Ob" ends with B.DAT and B.BAK. An empty list leaves the defaults.
void READPARAMS(const std::vector<std::string>& parameters, Settings& settings) {
    // Clears whatever the caller's object held, so nothing carries over from an earlier call.
    settings = Settings{};
    for (std::size_t k = 1; k < parameters.size(); ++k) {
        const std::string TEMPSTR = board::fit(parameters[k], kParameterMax);
        // Guards TEMPSTR[1] and substr(2) below, which throws when the parameter is shorter than
        // two characters.
        if (TEMPSTR.size() < 2) {
            warn_about(parameters[k], {});
            continue;
        }
        const char KEY = TEMPSTR[1];
        // Taken from the full parameter, not from TEMPSTR, so the value keeps up to 50 characters
        // of its own instead of 48.
        std::string WORKSTR = board::fit(std::string_view(parameters[k]).substr(2), kParameterMax);
        warn_about(parameters[k], WORKSTR);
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
                // One base name feeds both files, so data file and backup stay a pair: "-Ousage.x"
                // sets USAGE.DAT and USAGE.BAK.
                const std::string name = base_name(WORKSTR);
                settings.ECHODATABASE = board::fit(name + ".DAT", kNameMax);
                settings.ECHODATABACKUP = board::fit(name + ".BAK", kNameMax);
                break;
            }
            case 'Q':
            case 'q':
                settings.QUIET = true;
                break;
            case 'R':
            case 'r':
                settings.ECHORPTFILENAME = board::fit(base_name(WORKSTR) + ".RPT", kNameMax);
                break;
            case 'S':
            case 's': {
                // A parameter carries the name without spaces, so an underscore stands for one.
                // Only the first is replaced: "-Sa_b_c" gives "A B_C".
                std::size_t underscore = WORKSTR.find('_');
                if (underscore != std::string::npos) WORKSTR[underscore] = ' ';
                settings.SYSOPNAME = board::fit(board::UPPER(WORKSTR), kNameMax);
                break;
            }
            // An unknown letter changes no setting; warn_about has already reported it.
            default:
                break;
        }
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
    for (const char* line : kLines) console.write_line(line);
}

}  // namespace talwick
