// The usage counter's settings: built-in defaults changed by command-line switches, and the help
// screen shown when the program is started without any parameter.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"

namespace talwick {

struct Settings {
    std::string ECHODATABASE = "TALWICK.DAT";     // data file (-O)
    std::string ECHODATABACKUP = "TALWICK.BAK";   // its backup (-O)
    std::string ECHORPTFILENAME = "TALWICK.RPT";  // report (-R)
    std::string SYSOPNAME = "ALDO QUERN";         // upper case; never counted (-S)
    bool QUIET = false;                           // fewer screen messages (-Q)
    bool KEEPAREA = true;                         // false: drop areas with no counts (-D)
    bool KEEPCOUNTS = false;                      // true: keep the loaded run counts (-M)
    // The values of -O and -R as typed: the spelling of directories that do not exist.
    std::string data_given = ECHODATABASE;
    std::string report_given = ECHORPTFILENAME;
};

// Sets the defaults, then applies the switches: every parameter after the first (the log file
// name). A switch is any first character, a letter in either case, and the value behind it.
void READPARAMS(const std::vector<std::string>& parameters, Settings& settings);

// The help screen: 21 lines.
void INSTRUCTIONS(board::Console& console);

}  // namespace talwick
