// The data file that carries counts and dates from run to run, in its two layouts.
//
// Current layout: 26-byte records, all of the NEWREC layout below; record 0 is the header
// (FIRSTREC: 13 blanks, FIRSTDATE 400, the rest 0), records 1 to n the areas in name order.
//
//   offset size field       content
//   0      1    name length always 13
//   1      13   AREANAME    upper case, blanks on the right
//   14     4    FIRSTDATE   signed 32-bit day number; 0 = no date
//   18     4    LASTDATE    signed 32-bit day number; 0 = no date
//   22     2    OLDCOUNT    signed 16-bit running total
//   24     2    NEWCOUNT    signed 16-bit count of the last run
//
// Older layout, read only: 40-byte STATREC records, no header.
//
//   offset size field       content
//   0      14   AREANAME    counted text of 13
//   14     10   FIRSTDATE   counted text of 9: "12 Aug 91"
//   24     10   LASTDATE    counted text of 9; "zzz" or blanks as month = no date
//   34     6    READCOUNT   counted text of 5: decimal digits, blanks anywhere
//
// All integers little-endian. A length byte above its field's maximum reads as the maximum.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "talwick/areas.h"
#include "talwick/convertdate.h"
#include "talwick/settings.h"

namespace talwick {

inline constexpr std::size_t kNewRecLength = 26;
inline constexpr std::size_t kStatRecLength = 40;

void encode_newrec(const NEWREC& record, std::uint8_t* out);
NEWREC decode_newrec(const std::uint8_t* in);
// The header record of the current layout.
NEWREC first_record();

struct STATREC {
    std::string AREANAME;   // at most 13
    std::string FIRSTDATE;  // at most 9
    std::string LASTDATE;   // at most 9
    std::string READCOUNT;  // at most 5
};

void encode_statrec(const STATREC& record, std::uint8_t* out);
STATREC decode_statrec(const std::uint8_t* in);

// Stops a run whose data file holds more areas than the table's 255 slots.
struct TooManyAreas {
    std::string file;
};

// True when the data file has the current layout or does not exist.
bool NEWTYPE(const std::string& path);

// Load the data file into the table (every other slot clear) and show "Loaded" unless quiet.
// Each answers true when a data file was read to its end, so the backup step is due.
bool LOADNEWSTATS(const std::string& path, const Settings& settings, AreaTable& table,
                  board::Console& console);
bool LOADSTATS(const std::string& path, const Settings& settings, const RunDate& today,
               AreaTable& table, board::Console& console);

// The backup step is done by the commit that puts the new data file in place (commit.h): the
// loaded data file becomes the backup, replacing the old one. This stops first when the old
// backup may not be replaced (a directory, a read-only file, or by a link one of the `replaced`
// files themselves), before anything has changed.
void backup_check(const std::string& backup_path, const std::vector<std::string>& replaced);

}  // namespace talwick
