// The web page, built as one string.
#include "stats/html.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/calendar.h"
#include "common/console.h"
#include "common/text.h"
#include "stats/change.h"

namespace stats {
namespace {

// Turns a filled-in Publication into a complete HTML page held in one string, with its style sheet
// and its charts as inline SVG, so that the page loads nothing else. render_page() writes the
// parts in reading order, and each part comes from a helper that reads the Publication and returns
// finished markup. The three charts first become lists of Column, which column_chart() scales and
// draws. Plain text has to pass html_escaped() or board_text() once on its way into the markup.
// The class names and section ids in the markup are the ones this style sheet selects by, so the
// two change together.
constexpr const char* kStyle = R"css(
:root { color-scheme: light; --ink: #1d232b; --muted: #5b6573; --line: #d5d9de;
  --paper: #fbfbf8; --bar: #2f6fc4; --trend: #3d8b5f; --hours: #b8701a; --days: #8a4fb5; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--paper); color: var(--ink);
  font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
main { max-width: 60rem; margin: 0 auto; padding: 1.5rem 1rem 2rem; }
h1 { font-size: 1.7rem; margin: 0; }
h2 { font-size: 1.2rem; margin: 2rem 0 .6rem; }
.period { margin: .2rem 0 1rem; color: var(--muted); }
.totals { display: flex; flex-wrap: wrap; gap: .75rem; margin: 0; padding: 0; }
.totals div { border: 1px solid var(--line); border-radius: 6px; padding: .5rem 1rem;
  min-width: 8rem; background: #fff; }
.totals dt { color: var(--muted); font-size: .85rem; }
.totals dd { margin: 0; font-size: 1.5rem; font-weight: 600; font-variant-numeric: tabular-nums; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: .3rem .5rem; border-bottom: 1px solid var(--line); text-align: left;
  vertical-align: middle; }
th { font-size: .85rem; color: var(--muted); font-weight: 600; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.area { font-family: ui-monospace, "DejaVu Sans Mono", monospace; white-space: pre; }
.board { margin: 0 0 .2rem; font-size: 1.1rem; font-weight: 600; color: var(--muted); }
.desc { display: block; font-family: system-ui, sans-serif; white-space: normal;
  color: var(--muted); font-size: .85rem; }
td.bar { width: 35%; min-width: 5rem; }
td.change.up { color: #2e7d4f; }
td.change.down { color: #b3261e; }
.before { color: var(--muted); font-size: .85rem; }
td.bar svg { display: block; width: 100%; height: 1.1em; }
td.bar rect { fill: var(--bar); }
svg.chart { display: block; width: 100%; height: auto; max-height: 16rem; overflow: visible; }
svg.chart text { font: 11px system-ui, sans-serif; fill: var(--muted); }
svg.chart text.value { fill: var(--ink); font-variant-numeric: tabular-nums; }
svg.chart .base { stroke: var(--line); stroke-width: 1; }
#trend rect { fill: var(--trend); }
#hours rect { fill: var(--hours); }
#weekdays rect { fill: var(--days); }
.empty { color: var(--muted); }
footer { margin-top: 2rem; color: var(--muted); font-size: .85rem; }
@media (max-width: 36rem) {
  main { padding: 1rem .6rem; }
  th, td { padding: .25rem .3rem; }
  .share, .change { display: none; }
  td.bar { width: 25%; }
  td.area { font-size: .9rem; }
  svg.chart text { font-size: 19px; }
  svg.chart text.odd { display: none; }
}
)css";

// A number of SVG user units with at most one decimal, written the same in every locale.
std::string units(double value) {
    // Rounding to whole tenths first leaves only integers to print, and those take no decimal
    // point from the locale. With 82.2857 the tenths are 823, written as 82, a point and 3. The
    // value must not be negative, because the last digit is taken from a remainder that would then
    // be negative too.
    const long long tenths = std::llround(value * 10.0);
    std::string out = std::to_string(tenths / 10);
    // A whole number is written without a point, so 720 stays 720.
    if (tenths % 10 != 0) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + tenths % 10));
    }
    return out;
}

// A name or a description: its trailing blanks removed, its glyphs in UTF-8, escaped.
std::string board_text(std::string_view cp437) {
    while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
    // Converted first and escaped second, so the result is finished markup: escaping it again
    // would show the entities themselves to the reader.
    return html_escaped(board::cp437_to_utf8(cp437));
}

std::string number(std::int64_t value) { return board::INT_TO_STR(value); }

// One column of a chart. Its texts are plain, since column_chart() escapes them. The chart
// functions fill it by position, so a change in the order of the fields has to be made in their
// lists too.
struct Column {
    std::string label;
    std::int64_t value = 0;
    std::string tip;    // the tooltip's name of the column; the label when empty
    std::string start;  // ISO date of a trend bucket's first day; empty for the others
};

// A column chart scaled to its highest column, each column with its value printed above it
// (and as a tooltip), every label that has room under its column. A value is written across
// when it fits its column at the narrow screen's size of type, else upwards. `attributes`: more
// attributes of the svg element.
std::string column_chart(const std::string& caption, const std::vector<Column>& columns,
                         const std::string& attributes = "") {
    // These are units of the viewBox, not pixels: the style sheet stretches the drawing to the
    // width of the page.
    constexpr double kWidth = 720;
    constexpr double kPlot = 150;
    // Takes effect with six columns or fewer: six have slots of 120, of which 80 percent would be
    // 96, while seven come to about 82.
    constexpr double kWidestColumn = 90;
    // Stays 0 when there are no columns or all of them are 0, which the height below tests before
    // it divides.
    std::int64_t highest = 0;
    // Lengths are counted in bytes, which equals the number of characters for ASCII labels only.
    std::size_t longest_label = 1;
    std::size_t widest_value = 1;
    for (const Column& column : columns) {
        highest = std::max(highest, column.value);
        longest_label = std::max(longest_label, column.label.size());
        widest_value = std::max(widest_value, number(column.value).size());
    }
    // Counting at least one column avoids a division by zero; an empty list draws the base line
    // alone.
    const double slot = kWidth / static_cast<double>(std::max<std::size_t>(columns.size(), 1));
    // Digits are about 6.5 units wide, 11.2 on a narrow screen; the type is 11 units high, 19.
    const double value_room = static_cast<double>(widest_value) * 11.2 + 4;
    // The widest value decides for the whole chart, so that values never mix directions. With 24
    // hours a slot is 30 units: two digits need 26.4 and are written across, three need 37.6 and
    // turn all the values upwards.
    const bool upright = value_room <= slot;
    // Room above the highest column. A turned value starts 5 units above its column and runs up by
    // its whole length, so the margin grows with it: 43.6 units for three digits.
    const double kTop = upright ? 24 : value_room + 6;
    const double kBase = kTop + kPlot;
    // The labels stand 18 units below the base, which leaves 8 under their baseline for descending
    // letters.
    const double kHeight = kBase + 26;
    // Labels are about 6.5 units a character, 11.2 on a narrow screen where they are drawn
    // larger; there the labels that would touch are left out.
    const double label_room = static_cast<double>(longest_label) * 6.5 + 8;
    const double narrow_room = static_cast<double>(longest_label) * 11.2 + 8;
    // Every how many columns a label is written. For 52 weeks with labels of six characters, a
    // label needs 47 units and a slot has 13.8, so every fourth column gets one.
    const auto label_every = static_cast<std::size_t>(std::max(1.0, std::ceil(label_room / slot)));
    // A multiple of label_every, so the labels kept on a narrow screen are among those drawn. In
    // the example of 52 weeks, 75.2 units are needed where four slots give 55.4, so every eighth
    // column keeps its label.
    const std::size_t narrow_every =
        label_every * static_cast<std::size_t>(std::max(
                          1.0, std::ceil(narrow_room / (slot * static_cast<double>(label_every)))));

    // The caption is escaped here but `attributes` goes in as it is: the caller escapes its values
    // and begins it with a blank.
    std::string out = "<svg class=\"chart\" viewBox=\"0 0 " + units(kWidth) + " " + units(kHeight) +
                      "\" role=\"img\" aria-label=\"" + html_escaped(caption) + "\"" + attributes +
                      ">\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        // The highest column fills the plot and the others are in proportion: 50 against a highest
        // of 200 gives 37.5 of the 150 units.
        const double height =
            highest > 0 ? kPlot * static_cast<double>(column.value) / static_cast<double>(highest)
                        : 0;
        const double width = std::min(slot * 0.8, kWidestColumn);
        // Half of what the column leaves free of its slot goes on each side, so the column and its
        // label share one middle.
        const double x = slot * static_cast<double>(i) + (slot - width) / 2;
        const double middle = x + width / 2;
        // In SVG y grows downwards, so a higher column has a smaller top.
        const double top = kBase - height;
        // Only the opening tag; the number and the closing tag follow with the group below. The
        // turned form rotates about its own starting point, so the text begins just above the
        // column and reads upwards.
        const std::string value =
            upright ? "<text class=\"value\" x=\"" + units(middle) + "\" y=\"" + units(top - 5) +
                          "\" text-anchor=\"middle\">"
                    : "<text class=\"value\" x=\"" + units(middle) + "\" y=\"" + units(top - 5) +
                          "\" transform=\"rotate(-90 " + units(middle) + " " + units(top - 5) +
                          ")\" dominant-baseline=\"central\">";
        // The title is a child of the group, so the tooltip appears over the column and over its
        // value alike.
        out += "<g" +
               (column.start.empty() ? std::string()
                                     : " data-start=\"" + html_escaped(column.start) + "\"") +
               "><title>" + html_escaped(column.tip.empty() ? column.label : column.tip) + ": " +
               number(column.value) + "</title><rect x=\"" + units(x) + "\" y=\"" + units(top) +
               "\" width=\"" + units(width) + "\" height=\"" + units(height) + "\"/>" + value +
               number(column.value) + "</text></g>\n";
        if (i % label_every == 0) {
            // Drawn all the same, but with the class the style sheet hides on a narrow screen. Of
            // the 24 hours, each with a label on a wide screen, the odd ones go.
            const bool odd = i % narrow_every != 0;
            out += "<text" + std::string(odd ? " class=\"odd\"" : "") + " x=\"" + units(middle) +
                   "\" y=\"" + units(kBase + 18) + "\" text-anchor=\"middle\">" +
                   html_escaped(column.label) + "</text>\n";
        }
    }
    // Drawn last, because SVG paints in document order and the line should lie over the feet of
    // the columns.
    out += "<line class=\"base\" x1=\"0\" y1=\"" + units(kBase) + "\" x2=\"" + units(kWidth) +
           "\" y2=\"" + units(kBase) + "\"/>\n";
    out += "</svg>\n";
    return out;
}

// Only the heading is escaped: `id` and `body` must already be fit for markup. The ids trend,
// hours and weekdays also choose the colour of the columns in the style sheet.
std::string section(const std::string& id, const std::string& heading, const std::string& body) {
    return "<section id=\"" + id + "\">\n<h2>" + html_escaped(heading) + "</h2>\n" + body +
           "</section>\n";
}

std::string totals(const Publication& p) {
    auto item = [](const char* name, std::int64_t value) {
        return std::string("<div><dt>") + name + "</dt><dd>" + number(value) + "</dd></div>";
    };
    return "<dl class=\"totals\">" + item("Entries", p.entries) + item("Callers", p.callers) +
           item("Areas", p.areas) + "</dl>\n";
}

// An ISO date as the page writes it: "<time datetime=...>01 Dec 2026</time>".
std::string html_date(const std::string& iso) {
    return "<time datetime=\"" + html_escaped(iso) + "\">" + html_escaped(day_text(iso)) +
           "</time>";
}

// The change of an area's entries against the period before: an arrow and the difference.
std::string change_cell(const PublishedArea& area) {
    // The arrow, the class and the signed difference all come from the same pair of counts, so
    // they agree.
    const Change change = change_of(area.entries, area.previous);
    const std::string sign = change_sign(area.entries, area.previous);
    const char* arrow = change == Change::kUp     ? "\u25B2 "
                        : change == Change::kDown ? "\u25BC "
                                                  : "";
    return std::string("<td class=\"num change ") + change_name(change) + "\" title=\"" +
           number(area.previous) + " before\">" + arrow + sign + "</td>";
}

std::string top_table(const Publication& p) {
    // Returning here also guards the call of front() below, which needs at least one area.
    if (p.top.empty()) return "<p class=\"empty\">No area was entered in this period.</p>\n";
    // Decides the heading, the cell of each row and the note under the table together; otherwise
    // the rows and the heading would differ in their number of cells.
    const bool change = !p.before_first.empty();
    std::string out =
        "<table>\n<thead><tr><th class=\"num\">#</th><th>Area</th><th class=\"num\">Entries</th>"
        "<th class=\"num\">Callers</th><th class=\"num share\">Share</th>" +
        std::string(change ? "<th class=\"num change\">Change</th>" : "") +
        "<th><span hidden>Bar</span></th></tr></thead>\n<tbody>\n";
    // The first area sets the scale of the bars, so the list has to come with its most entered
    // area first.
    const std::int64_t most = p.top.front().entries;
    // Counts rows, so areas with equal entries still get different numbers.
    int rank = 0;
    for (const PublishedArea& area : p.top) {
        out += "<tr><td class=\"num\">" + number(++rank) + "</td><td class=\"area\">" +
               board_text(area.area);
        const std::string description = board_text(area.description);
        if (!description.empty()) out += "<span class=\"desc\">" + description + "</span>";
        out += "</td><td class=\"num\">" + number(area.entries) + "</td><td class=\"num\">" +
               number(area.callers) + "</td><td class=\"num share\">" +
               share_text(area.entries, p.entries) + "</td>" + (change ? change_cell(area) : "") +
               "<td class=\"bar\">" +
               "<svg viewBox=\"0 0 1000 10\" preserveAspectRatio=\"none\" aria-hidden=\"true\">"
               "<rect width=\"" +
               number(bar_halves(area.entries, most, 500)) + "\" height=\"10\"/></svg></td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    if (change) {
        out += "<p class=\"before\">Change: entries against those from " +
               html_date(p.before_first) + " to " + html_date(p.before_last) + ".</p>\n";
    }
    return out;
}

std::string trend_chart(const Publication& p) {
    std::vector<Column> columns;
    for (const PublishedBucket& bucket : p.trend) {
        if (p.trend_unit == TrendUnit::kMonth) {
            columns.push_back({month_text(bucket.start), bucket.entries, "", bucket.start});
        } else {
            // The label keeps the day and month, "01 Dec" of "01 Dec 2026", to save room; the
            // tooltip has the year.
            columns.push_back({day_text(bucket.start).substr(0, 6), bucket.entries,
                               "week from " + day_text(bucket.start), bucket.start});
        }
    }
    // The period the chart spans, for a reader (or a check) to hold the columns against.
    const std::string span = " data-unit=\"" +
                             std::string(p.trend_unit == TrendUnit::kMonth ? "month" : "week") +
                             "\" data-first=\"" + html_escaped(p.first) + "\" data-last=\"" +
                             html_escaped(p.last) + "\"";
    return column_chart(
        "Entries by " + std::string(p.trend_unit == TrendUnit::kMonth ? "month" : "week"), columns,
        span);
}

std::string hours_chart(const Publication& p) {
    std::vector<Column> columns;
    for (std::size_t hour = 0; hour < p.hours.size(); ++hour) {
        // The label is the bare hour, and the tooltip gives its span: 9 becomes 9:00 to 9:59.
        columns.push_back({std::to_string(hour), p.hours[hour],
                           std::to_string(hour) + ":00 to " + std::to_string(hour) + ":59", ""});
    }
    return column_chart("Entries by hour of the day", columns);
}

std::string weekdays_chart(const Publication& p) {
    std::vector<Column> columns;
    for (std::size_t day = 0; day < p.weekdays.size(); ++day) {
        // Monday first; the calendar's names start on Sunday.
        const std::string_view name = board::kWeekdayNames[(day + 1) % 7];
        // Index 0 takes name 1, Monday, and index 6 wraps round to name 0, Sunday. The tooltip is
        // left empty, so it shows the label.
        columns.push_back({std::string(name.substr(0, 3)), p.weekdays[day], "", ""});
    }
    return column_chart("Entries by day of the week", columns);
}

std::string unread_table(const Publication& p) {
    // This sentence is true only if there was an area list to compare with, so render_page() asks
    // for the table only when p.area_list is set.
    if (p.unread.empty()) {
        return "<p class=\"empty\">Every area of the area list was entered in this period.</p>\n";
    }
    std::string out =
        "<p>Areas of the area list that nobody entered in this period.</p>\n<table>\n<thead><tr>"
        "<th>Area</th><th>Description</th><th class=\"num\">Last entry</th></tr></thead>\n"
        "<tbody>\n";
    for (const UnreadArea& area : p.unread) {
        out += "<tr><td class=\"area\">" + board_text(area.area) + "</td><td>" +
               board_text(area.description) + "</td><td class=\"num\">" +
               (area.last.empty() ? std::string("never") : html_escaped(day_text(area.last))) +
               "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    return out;
}

}  // namespace

// Covers text between tags as well as attribute values in either kind of quotes. One pass over the
// input means that the ampersands it writes are not escaped again, and the bytes of a multibyte
// UTF-8 character match none of the cases and pass unchanged.
std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string render_page(const Publication& p) {
    const std::string period = period_text(p);
    const std::string title = (p.title.empty() ? "" : p.title + ": ") + "Echo area use" +
                              (period.empty() ? "" : " " + period);
    // The content policy refuses every kind of resource except inline styles, which the style
    // element needs. A script, image or font added to the page would not load until the policy
    // names it.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        html_escaped(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<main>\n";
    if (!p.title.empty()) out += "<p class=\"board\">" + html_escaped(p.title) + "</p>\n";
    out += "<h1>Echo area use</h1>\n<p class=\"period\">";
    // An empty period text stands for a history without entries, and it is tested first so that
    // the dates are not formatted then.
    if (period.empty()) {
        out += "No entries yet.";
    } else if (p.first == p.last) {
        out += "On <time datetime=\"" + html_escaped(p.last) + "\">" +
               html_escaped(day_text(p.last)) + "</time>";
    } else {
        out += "From <time datetime=\"" + html_escaped(p.first) + "\">" +
               html_escaped(day_text(p.first)) + "</time> to <time datetime=\"" +
               html_escaped(p.last) + "\">" + html_escaped(day_text(p.last)) + "</time>";
    }
    out += "</p>\n";
    out += totals(p);
    out += section("top", "Most entered areas", top_table(p));
    // Without entries the charts would be rows of zeros, so their sections are left out; the table
    // above then says that no area was entered.
    if (p.entries > 0) {
        out += section("trend",
                       p.trend_unit == TrendUnit::kMonth ? "Entries by month" : "Entries by week",
                       trend_chart(p));
        out += section("hours", "Entries by hour of the day", hours_chart(p));
        out += section("weekdays", "Entries by day of the week", weekdays_chart(p));
    }
    if (p.area_list) out += section("unread", "Unread areas", unread_table(p));
    if (!p.updated.empty()) {
        out += "<footer>Updated " + html_escaped(moment_text(p.updated)) + ".</footer>\n";
    }
    out += "</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace stats
