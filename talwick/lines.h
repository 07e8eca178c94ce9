// The rules applied to every log line: session starts (which tell the sysop's own sessions from
// everybody else's) and the area-entry lines of Opus, Maximus, the SXF1/SXF2/OSXP programs and
// the Blue Wave door, each handed to the area table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/files.h"
#include "talwick/areas.h"
#include "talwick/convertdate.h"

namespace talwick {

// What the rules read besides the line.
struct LineContext {
    std::string_view SYSOPNAME;
    const RunDate& today;
    board::Console& console;
};

// Examines one line (at most 128 characters) in file order.
void examine_line(std::string_view INPUTLINE, AreaTable& table, const LineContext& context);

// Examines `first` and then every further line of `reader` in file order, each line's number
// set in the console's counter (column 35, row 12, 6 wide) before it is examined. Returns the
// number of lines examined.
std::int64_t examine_lines(std::string_view first, board::TextReader& reader, AreaTable& table,
                           const LineContext& context);

// The area name of an entry: leading blanks removed, upper case, exactly 13 characters.
std::string normalise_area(std::string_view area_text);

// The Blue Wave naming of a 13-character bundle name: local bases "LOCAL BASE n" become
// "n LOCAL BASE", every other area "?? " and its first ten characters.
std::string blue_wave_name(const std::string& LOGAREA);

}  // namespace talwick
