// The views' rows as text, CSV or JSON.
#include "stats/format.h"

#include <algorithm>
#include <cstdio>

#include "common/calendar.h"
#include "common/console.h"
#include "common/text.h"
#include "stats/change.h"

namespace stats {
namespace {

// Turns rows that were queried elsewhere into finished strings; nothing here reads the database or
// keeps state between calls. The view functions branch on the format: CSV and JSON collect
// ready-made fields and hand them to csv() or json(), while a text table is built line by line
// with padded(), right() and bar(). Names and descriptions go through shown() first, and
// csv_field() or json_string() then work on its UTF-8. csv() and json() escape nothing themselves,
// so that must be done before they are called. The hour and weekday views share one template,
// histogram().
constexpr int kBarWidth = 20;
// Width of the area column. padded() does not cut, so a longer name would push the rest of its
// line to the right.
constexpr std::size_t kNameWidth = 13;

}  // namespace

std::string number(std::int64_t value) { return std::to_string(value); }

namespace {


// The share as a plain fraction for CSV and JSON: 0.125 gives "0.125000", which is also a valid
// JSON number without quotes.
std::string share_fraction(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", share);
    return text;
}

// The share for the text table, six columns up to 100%: 0.125 gives " 12.5%" and 1 gives "100.0%",
// so the percent signs line up.
std::string share_percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%5.1f%%", share * 100);
    return text;
}

}  // namespace

// `text` (UTF-8) in `width` columns, padded with blanks; every code point one column.
std::string padded(const std::string& text, std::size_t width) {
    std::size_t columns = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 code point and are not counted: "é" is two bytes
    // but one column. Padding by size() would leave lines with such letters too short.
    for (unsigned char c : text) columns += (c & 0xC0) != 0x80;
    return columns >= width ? text : text + std::string(width - columns, ' ');
}

// A text line without the blanks a missing bar leaves at its end.
std::string line_of(std::string text) {
    // On a line of blanks alone, find_last_not_of() returns npos, and npos + 1 wraps to 0: the
    // whole text is erased and an empty line remains.
    text.erase(text.find_last_not_of(' ') + 1);
    return text + "\n";
}

std::string right(std::int64_t value, std::size_t width) {
    return board::right_aligned(value, width);
}

namespace {

// The change for a terminal: an arrow and the difference ("↑ +3", "↓ -1"), "=" or "new".
std::string change_arrow(std::int64_t now, std::int64_t before) {
    // Only a rise or a fall gets an arrow; the other cases are already complete as change_sign()
    // writes them. The arrow is several bytes but one column, so the result must be aligned with
    // padded().
    switch (change_of(now, before)) {
        case Change::kUp:
            return "\u2191 " + change_sign(now, before);
        case Change::kDown:
            return "\u2193 " + change_sign(now, before);
        default:
            return change_sign(now, before);
    }
}

// The first seven characters of the ISO date, year and month: "2024-03-01" gives "2024-03".
std::string month_label(long day) { return board::iso_date(day).substr(0, 7); }

// Days and weeks are both labelled with the bucket's first day.
std::string bucket_label(const TrendBucket& bucket, TrendBy by) {
    return by == TrendBy::kMonth ? month_label(bucket.first) : board::iso_date(bucket.first);
}

}  // namespace

// Rows of CSV: the header and the lines, CR LF after each.
std::string csv(const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    // Joins the fields as they come. A field that may hold a comma, a quote or a line end must
    // have been through csv_field(), or it would shift the columns.
    auto line = [&out](const std::vector<std::string>& fields) {
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k > 0) out += ',';
            out += fields[k];
        }
        out += "\r\n";
    };
    line(header);
    for (const auto& row : rows) line(row);
    return out;
}

// A JSON array of objects, one a line; each object's members already as "key":value.
std::string json(const std::vector<std::vector<std::string>>& objects) {
    // The newline at the end belongs to the result here as well as below; json_member_array() in
    // drop.cpp counts on it and cuts it off.
    if (objects.empty()) return "[]\n";
    std::string out = "[\n";
    for (std::size_t k = 0; k < objects.size(); ++k) {
        out += "  {";
        for (std::size_t m = 0; m < objects[k].size(); ++m) {
            if (m > 0) out += ", ";
            out += objects[k][m];
        }
        out += k + 1 < objects.size() ? "},\n" : "}\n";
    }
    return out + "]\n";
}

// Only the key is quoted here. A text value must come through json_string(); numbers, true, false
// and null are passed bare.
std::string member(std::string_view key, const std::string& json_value) {
    return json_string(key) + ": " + json_value;
}


std::string shown(std::string_view cp437) { return board::cp437_to_utf8(cp437); }

std::string csv_field(std::string_view utf8, bool text) {
    std::string field(utf8);
    // With `text` set, "-5" becomes "'-5". This comes before the test for quoting, so the
    // apostrophe ends up inside the quotes: =A1,B1 becomes "'=A1,B1".
    if (text && !field.empty() &&
        (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@' ||
         field[0] == '\t' || field[0] == '\r' || field[0] == '|')) {
        field.insert(field.begin(), '\'');
    }
    // A blank matters only at the start, where a reader might trim it; "New York" stays unquoted.
    if (field.find_first_of(",\"\r\n") == std::string::npos && field.find(' ') != 0) return field;
    std::string quoted = "\"";
    for (char c : field) {
        // A quote inside a quoted field is written twice: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass the test
        // for control characters below; as unsigned they are 0x80 or more and are copied
        // unchanged.
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string bar(std::int64_t value, std::int64_t max, int width) {
    // Also keeps the division below from a `max` of 0, which a view has when all its counts are 0.
    if (value <= 0 || max <= 0) return {};
    // Rounds down, but not below one cell: at width 20 and a max of 100, 55 gives 11 cells and 3
    // gives 1. The result stays within `width` as long as `max` is the largest value drawn.
    const std::int64_t cells = std::max<std::int64_t>(1, value * width / max);
    std::string out;
    for (std::int64_t k = 0; k < cells; ++k) out += shown("\xDB");
    return out;
}

// Takes 0 to 6 from Monday and turns it by one place: 0 reads slot 1, Monday, and 6 reads (6 + 1)
// % 7 = 0, Sunday.
std::string_view weekday_name(int weekday) {
    // The calendar's names start on Sunday.
    return board::kWeekdayNames[static_cast<std::size_t>((weekday + 1) % 7)];
}

std::string format_top(const std::vector<TopRow>& rows, const Totals& totals, const Period& period,
                       Format format, bool with_descriptions,
                       const std::optional<Period>& previous) {
    if (format == Format::kCsv) {
        std::vector<std::string> header = {"area", "entries", "callers", "share", "first", "last"};
        // The optional columns are added here and again for each row; both places must keep the
        // same order, first the comparison, then the description, or values land under the wrong
        // heading.
        if (previous) header.insert(header.end(), {"previous", "change"});
        if (with_descriptions) header.push_back("description");
        std::vector<std::vector<std::string>> lines;
        for (const TopRow& row : rows) {
            std::vector<std::string> fields = {csv_field(shown(row.area), true),
                                               number(row.entries),
                                               number(row.callers),
                                               share_fraction(row.share),
                                               board::iso_date(row.first),
                                               board::iso_date(row.last)};
            if (previous) {
                fields.push_back(number(row.previous));
                fields.push_back(change_name(change_of(row.entries, row.previous)));
            }
            if (with_descriptions) fields.push_back(csv_field(shown(row.description), true));
            lines.push_back(std::move(fields));
        }
        return csv(header, lines);
    }
    if (format == Format::kJson) {
        std::vector<std::vector<std::string>> objects;
        for (const TopRow& row : rows) {
            std::vector<std::string> members = {
                member("area", json_string(shown(row.area))),
                member("entries", number(row.entries)),
                member("callers", number(row.callers)),
                member("share", share_fraction(row.share)),
                member("first", json_string(board::iso_date(row.first))),
                member("last", json_string(board::iso_date(row.last)))};
            if (previous) {
                members.push_back(member("previous", number(row.previous)));
                members.push_back(
                    member("change", json_string(change_name(change_of(row.entries, row.previous)))));
            }
            if (with_descriptions)
                members.push_back(member("description", json_string(shown(row.description))));
            objects.push_back(std::move(members));
        }
        return json(objects);
    }
    // These counts come from `totals`, not from adding up `rows`, so the heading does not depend
    // on how many rows are passed.
    std::string out = "Areas read, " + period.label + ": " + number(totals.entries) +
                      (totals.entries == 1 ? " entry" : " entries") + " in " +
                      number(totals.areas) + (totals.areas == 1 ? " area" : " areas") + "\n";
    if (previous) out += "Before: " + previous->label + "\n";
    if (rows.empty()) return out;
    out += '\n';
    out += padded("Area", kNameWidth);
    out += "  Entries  Callers   Share";
    if (previous) out += "  Before  Change";
    out += "  First       Last";
    // "Last" covers 4 of the date's 10 columns. The 6 left, two gaps of 2 and the bar's 20 make
    // 30, so "Description" starts right above the descriptions.
    if (with_descriptions) out += std::string(10 + kBarWidth, ' ') + "Description";
    out += '\n';
    // The most entered area of the rows shown sets the scale and gets the full bar.
    std::int64_t max = 0;
    for (const TopRow& row : rows) max = std::max(max, row.entries);
    for (const TopRow& row : rows) {
        std::string line = padded(shown(row.area), kNameWidth) + "  " + right(row.entries, 7) +
                           "  " + right(row.callers, 7) + "  " + share_percent(row.share) + "  ";
        if (previous) {
            line += right(row.previous, 6) + "  " +
                    padded(change_arrow(row.entries, row.previous), 6) + "  ";
        }
        line += board::iso_date(row.first) + "  " + board::iso_date(row.last) + "  ";
        const std::string drawn = bar(row.entries, max, kBarWidth);
        // The bar is padded only when a description follows it, to keep the descriptions in one
        // column.
        if (with_descriptions && !row.description.empty()) {
            line += padded(drawn, kBarWidth) + "  " + shown(row.description);
        } else {
            line += drawn;
        }
        out += line_of(line);
    }
    return out;
}

// An area without a last day has an empty field in CSV, null in JSON and "never" in the text,
// filled to the ten columns of a date.
std::string format_unread(const std::vector<UnreadRow>& rows, const Period& period, Format format,
                          bool with_descriptions) {
    if (format == Format::kCsv) {
        std::vector<std::string> header = {"area", "last"};
        if (with_descriptions) header.push_back("description");
        std::vector<std::vector<std::string>> lines;
        for (const UnreadRow& row : rows) {
            std::vector<std::string> fields = {
                csv_field(shown(row.area), true),
                row.last ? board::iso_date(*row.last) : std::string()};
            if (with_descriptions) fields.push_back(csv_field(shown(row.description), true));
            lines.push_back(std::move(fields));
        }
        return csv(header, lines);
    }
    if (format == Format::kJson) {
        std::vector<std::vector<std::string>> objects;
        for (const UnreadRow& row : rows) {
            std::vector<std::string> members = {
                member("area", json_string(shown(row.area))),
                member("last",
                       row.last ? json_string(board::iso_date(*row.last)) : std::string("null"))};
            if (with_descriptions)
                members.push_back(member("description", json_string(shown(row.description))));
            objects.push_back(std::move(members));
        }
        return json(objects);
    }
    std::string out = "Areas not read, " + period.label + ": " +
                      number(static_cast<std::int64_t>(rows.size())) + "\n";
    if (rows.empty()) return out;
    out += '\n';
    out += padded("Area", kNameWidth);
    out += "  Last read";
    if (with_descriptions) out += "   Description";
    out += '\n';
    for (const UnreadRow& row : rows) {
        std::string line = padded(shown(row.area), kNameWidth) + "  " +
                           (row.last ? board::iso_date(*row.last) : std::string("never     "));
        if (with_descriptions && !row.description.empty()) line += "  " + shown(row.description);
        out += line_of(line);
    }
    return out;
}

std::string format_trend(const std::vector<TrendBucket>& buckets, TrendBy by, const Period& period,
                         Format format, const std::optional<std::string>& area) {
    if (format == Format::kCsv) {
        std::vector<std::vector<std::string>> lines;
        for (const TrendBucket& b : buckets) {
            // Both ends of the bucket are given here and in JSON; the text table shows its start
            // alone.
            lines.push_back({board::iso_date(b.first), board::iso_date(b.last), number(b.entries)});
        }
        return csv({"first", "last", "entries"}, lines);
    }
    if (format == Format::kJson) {
        std::vector<std::vector<std::string>> objects;
        for (const TrendBucket& b : buckets) {
            objects.push_back({member("first", json_string(board::iso_date(b.first))),
                               member("last", json_string(board::iso_date(b.last))),
                               member("entries", number(b.entries))});
        }
        return json(objects);
    }
    // Indexed by the value of `by`, so the words must stand in the order of TrendBy's values; a
    // new value needs its word here.
    static const char* const kBy[] = {"day", "week", "month"};
    // No area and an area with an empty name are different cases: the first counts without naming
    // an area, the second names the blank one.
    const std::string of = !area           ? ""
                           : area->empty() ? " of the blank-named area"
                                           : " of " + shown(*area);
    std::string out = "Entries" + of + " by " + std::string(kBy[static_cast<int>(by)]) + ", " +
                      period.label + "\n";
    if (buckets.empty()) return out;
    out += "\n";
    std::int64_t max = 0;
    for (const TrendBucket& b : buckets) max = std::max(max, b.entries);
    for (const TrendBucket& b : buckets) {
        // Ten columns hold a full date; a month label of seven is padded to match.
        out += line_of(padded(bucket_label(b, by), 10) + "  " + right(b.entries, 9) + "  " +
                       bar(b.entries, max, kBarWidth));
    }
    return out;
}

namespace {

// One row for every index of the array, those with a count of 0 included. `label` names an index;
// `label_is_text` tells whether JSON must quote that name or can write it as a number. CSV takes
// labels without csv_field(), so they must not need quoting.
template <std::size_t N>
std::string histogram(const std::array<std::int64_t, N>& counts, const char* title, const char* key,
                      const Period& period, Format format, std::string (*label)(std::size_t),
                      bool label_is_text) {
    if (format == Format::kCsv) {
        std::vector<std::vector<std::string>> lines;
        for (std::size_t k = 0; k < N; ++k) lines.push_back({label(k), number(counts[k])});
        return csv({key, "entries"}, lines);
    }
    if (format == Format::kJson) {
        std::vector<std::vector<std::string>> objects;
        for (std::size_t k = 0; k < N; ++k) {
            objects.push_back({member(key, label_is_text ? json_string(label(k)) : label(k)),
                               member("entries", number(counts[k]))});
        }
        return json(objects);
    }
    std::string out = std::string(title) + ", " + period.label + "\n\n";
    std::int64_t max = 0;
    for (std::int64_t c : counts) max = std::max(max, c);
    for (std::size_t k = 0; k < N; ++k) {
        // Numeric labels are filled out in the text table alone; CSV and JSON keep the bare
        // number. Nine columns fit the longest weekday name, "Wednesday".
        out += line_of(padded(label_is_text ? label(k) : board::PADRIGHT(label(k), 2, '0'), 9) +
                       "  " + right(counts[k], 9) + "  " + bar(counts[k], max, kBarWidth));
    }
    return out;
}

std::string hour_label(std::size_t hour) { return std::to_string(hour); }
// Copies the view into a string, as histogram() takes both label functions through one pointer
// type.
std::string weekday_label(std::size_t day) {
    return std::string(weekday_name(static_cast<int>(day)));
}

}  // namespace

std::string format_hours(const std::array<std::int64_t, 24>& hours, const Period& period,
                         Format format) {
    return histogram(hours, "Entries by hour of the day", "hour", period, format, hour_label,
                     false);
}

// Index 0 of `weekdays` must be Monday, since the labels come from weekday_name().
std::string format_weekdays(const std::array<std::int64_t, 7>& weekdays, const Period& period,
                            Format format) {
    return histogram(weekdays, "Entries by day of the week", "weekday", period, format,
                     weekday_label, true);
}

}  // namespace stats
