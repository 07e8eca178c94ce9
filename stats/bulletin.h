// The bulletin for callers: the most entered areas of a period with bars, in the board's own
// character set (code page 437 bytes, CR LF line ends, at most 79 columns), plain or with ANSI
// colour for callers whose terminals take it.
//
// Layout, one line each, no trailing blanks:
//   the board's name (--title) when given, centred;
//   the title "Echo area use" and the period, centred, underlined with double rules;
//   a blank line, the column heads (#, Area, Entries, Callers, Share) and a rule;
//   one line per area: rank, name, entries, different callers, share of all entries, and a bar
//   of full and half blocks whose length is the area's entries against the first area's;
//   under an area with a description, the description, indented to the name;
//   a rule, the totals line (all entries, all different callers, 100.0%), a blank line, a line
//   saying how many of the period's areas are shown, and the time the bulletin was made, its
//   date in the form the period's dates have ("01 Dec 2026 14:03").
// A byte of a name or a description that a terminal would take as a control is shown as "?".
#pragma once

#include <string>

#include "stats/publish.h"

namespace stats {

inline constexpr int kBulletinWidth = 79;

struct BulletinOptions {
    bool ansi = false;  // colour sequences for ANSI terminals; each line ends with a reset
};

// The whole bulletin of `publication.top`, every line ended by CR LF.
std::string render_bulletin(const Publication& publication, const BulletinOptions& options);

}  // namespace stats
