// The board's web page of area use: one self-contained HTML document in UTF-8, with its style
// and its charts (inline SVG) inside it, no script, and nothing to fetch from anywhere.
//
// Layout, top to bottom: the title with the period; the totals (entries, different callers,
// areas); the most entered areas as a table (rank, area and its description, entries, callers,
// share, and a bar as long as the area's entries against the first area's); the entries by
// week or month, by hour of the day and by day of the week as column charts; the unread areas
// of the area list when one was given; the time the page was made.
//
// Names and descriptions are code page 437 bytes: each is shown as the UTF-8 of its glyphs and
// escaped, so no text of a log or an area list can become markup. A content security policy
// forbids scripts and every fetch as well.
#pragma once

#include <string>
#include <string_view>

#include "stats/publish.h"

namespace stats {

// `text` with &, <, >, " and ' written as character references.
std::string html_escaped(std::string_view text);

// The whole page.
std::string render_page(const Publication& publication);

}  // namespace stats
