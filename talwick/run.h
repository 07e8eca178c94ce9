// The usage counter's run: banner, help screen or the whole pass over one log file, from the
// data file of the last run to the new data file and the report. Returns the exit code.
#pragma once

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/console.h"

namespace talwick {

inline constexpr const char* VERSION = "4.12";
inline constexpr const char* VERSIONDATE = "August 12,1991";

// Exit codes; an I/O error stop exits with its DOS error number instead.
inline constexpr int kExitOk = 0;              // normal end, also after the help screen
inline constexpr int kExitLogNotFound = 6;     // "Log file not found"
inline constexpr int kExitTooManyAreas = 8;    // data file holds more areas than the table
inline constexpr int kExitChangedMeanwhile = 9;  // another program changed a file; nothing changed

// `parameters` are the command line's parameters without the program name.
int run(const std::vector<std::string>& parameters, board::Console& console,
        const board::Clock& clock);

}  // namespace talwick
