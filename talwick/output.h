// The end of a run: the areas sorted by name, written as the new data file, as the report and
// as screen lines. Text outputs are built as strings so they can be checked without a disk.
#pragma once

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/console.h"
#include "common/files.h"
#include "talwick/areas.h"
#include "talwick/settings.h"

namespace talwick {

// The filled slots, from slot 1 to the first free one, each name padded to 13 characters.
std::vector<NEWREC> INP(AreaTable& table);
// Byte-wise order of the names; no other field takes part.
bool LESS(const NEWREC& FIRSTAREA, const NEWREC& SECONDAREA);
// The areas of the table in ascending name order.
std::vector<NEWREC> sorted_areas(AreaTable& table);

// The report's four heading lines, each ended by CR LF.
std::string report_heading(const std::string& date_text);
// One report line (52 characters, no line end).
std::string report_line(const NEWREC& area);
// One screen line (51 characters: two blanks before the counts instead of three).
std::string screen_line(const NEWREC& area);

// Writes the new data file and the report under temporary names beside their targets, and the
// area lines on the screen; both files are complete and closed when it returns, ready to be
// published.
void OUTP(const std::vector<NEWREC>& sorted, const Settings& settings,
          const std::string& data_path, const std::string& report_path,
          board::ReplacementFile& data_file, board::ReplacementFile& report_file,
          const board::Clock& clock, board::Console& console);

}  // namespace talwick
