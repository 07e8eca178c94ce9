// The views' rows as text: a table for a terminal or a cron mail (names shown through the code
// page 437 mapping, bars of block characters), CSV (RFC 4180: a header row, CR LF, fields
// quoted when they must be, a text that a spreadsheet would take as a formula made inert by a
// leading apostrophe) or JSON (an array of objects). Every output is UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/period.h"
#include "stats/queries.h"

namespace stats {

enum class Format { kText, kCsv, kJson };

// The text of a name or description from the history: its code page 437 glyphs in UTF-8.
std::string shown(std::string_view cp437);
// One CSV field (UTF-8 already): quoted when needed, a formula's first character made inert.
std::string csv_field(std::string_view utf8, bool text);
// A JSON string literal of UTF-8 text.
std::string json_string(std::string_view utf8);
// A bar of `width` × value / max block characters (at least one for a value above 0).
std::string bar(std::int64_t value, std::int64_t max, int width);

// The pieces of every view's table: a number, `text` (UTF-8) padded to `width` columns (every
// code point one column), a number right-aligned in `width`, a text line without the blanks a
// missing bar leaves at its end; CSV rows (the header and the lines, CR LF after each); a JSON
// array of objects, one a line, each object's members already "key": value.
std::string number(std::int64_t value);
std::string padded(const std::string& text, std::size_t width);
std::string right(std::int64_t value, std::size_t width);
std::string line_of(std::string text);
std::string csv(const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);
std::string json(const std::vector<std::vector<std::string>>& objects);
std::string member(std::string_view key, const std::string& json_value);

// `with_descriptions`: an area list was given, so each row shows its area's description. The
// text's first line gives the entries and areas of `totals`.
// With `previous`, each row also shows its entries in that period and the change.
std::string format_top(const std::vector<TopRow>& rows, const Totals& totals, const Period& period,
                       Format format, bool with_descriptions,
                       const std::optional<Period>& previous = std::nullopt);
std::string format_unread(const std::vector<UnreadRow>& rows, const Period& period, Format format,
                          bool with_descriptions);
// `area`: the one area the trend counts, named in the text's heading.
std::string format_trend(const std::vector<TrendBucket>& buckets, TrendBy by, const Period& period,
                         Format format, const std::optional<std::string>& area = std::nullopt);
std::string format_hours(const std::array<std::int64_t, 24>& hours, const Period& period,
                         Format format);
std::string format_weekdays(const std::array<std::int64_t, 7>& weekdays, const Period& period,
                            Format format);

// "Monday" ... "Sunday", index 0 Monday.
std::string_view weekday_name(int weekday);

}  // namespace stats
