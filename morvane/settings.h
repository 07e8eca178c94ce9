// The resetter's settings: built-in defaults changed by command-line switches, the settings
// summary shown before the pass, and the help screen that answers every command-line error.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"
#include "common/files.h"

namespace morvane {

struct Settings {
    std::string USERBBSNAME = "USER.BBS";  // user file, upper case (-U)
    std::string RESETMSGAREA = "01";       // message area to reset to, two digits (-A)
    std::string RESETFILEAREA = "01";      // file area to reset to, two digits (-F)
    bool DOFILEAREA = false;               // reset the file area too (-F)
    bool INCREMENTALOPTION = false;        // only callers on today or yesterday (-D)
    bool QUIET = false;                    // no user lines (-Q)
    bool TESTMODE = false;                 // only the first 26 callers processed (-T)
    bool WRITELOG = false;                 // log lines are written (-L)
    std::string LOGFILENAME;               // log file, upper case (-L)
    // The value of -U as typed: the spelling of directories that do not exist.
    std::string user_given = USERBBSNAME;
};

// Thrown by INSTRUCTIONS once the help screen is shown; the run ends with exit code 1.
struct HelpShown {};

// Sets the defaults, applies the switches in order and writes the settings summary. A switch
// is any first character, a letter in either case and the value directly behind it. With -L the
// log file is opened for appending at once, or created when it does not exist. A command-line
// error shows the help screen (INSTRUCTIONS); an existing log file that cannot be opened raises
// the I/O error stop.
void READPARAMS(const std::vector<std::string>& parameters, Settings& settings,
                board::AppendFile& LOGFILE, board::Console& console);

// The settings summary, one entry a screen line.
std::vector<std::string> settings_summary(const Settings& settings);

// The help screen, one entry a screen line.
const std::vector<std::string>& help_screen();

// Writes the help screen below what the screen shows and throws HelpShown.
[[noreturn]] void INSTRUCTIONS(board::Console& console);

}  // namespace morvane
