// The drop list.
#include "stats/drop.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "common/calendar.h"
#include "stats/format.h"
#include "stats/queries.h"

namespace stats {
namespace {

// Matches the board's area list against the recorded use of the areas and writes the outcome as
// text, CSV, JSON or area manager commands. drop_list() gathers the use by area name through
// uses(), tests the listed areas against the limits and sorts those within them; names used in the
// period but absent from the list go to a second list. format_drop() works from that finished
// DropList and needs no database, so one result can be written in several formats. Give it the
// same period and limits as drop_list(), since its text heading repeats them.
struct Use {
    std::int64_t entries = 0;
    std::int64_t callers = 0;
    long last = 0;  // ever
    bool ever = false;
};

// Each area's use in the period and its last entry ever, by its name in the history.
std::unordered_map<std::string, Use> uses(Database& db, const Period& period) {
    std::unordered_map<std::string, Use> out;
    {
        // The spans give the last day whatever the period, so an area entered only outside it
        // still gets a last day. The braces end this statement before top_areas() uses the same
        // database.
        Statement select(
            db, "SELECT a.name, s.last_day FROM area_spans s JOIN areas a ON a.id = s.area");
        while (select.step()) {
            Use& use = out[select.text(0)];
            use.last = static_cast<long>(select.integer(1));
            use.ever = true;
        }
    }
    for (const TopRow& row : top_areas(db, period, TopSort::kName, 0, nullptr)) {
        // Finds the record the first query made for this name and adds the period's counts; an
        // area without a row here keeps 0 entries and 0 callers.
        Use& use = out[row.area];
        use.entries = row.entries;
        use.callers = row.callers;
    }
    return out;
}

std::string last_text(const std::optional<long>& last) {
    return last ? board::iso_date(*last) : std::string("never");
}

std::string json_last(const std::optional<long>& last) {
    return last ? json_string(board::iso_date(*last)) : std::string("null");
}

// A JSON array of objects as a member of an object: one object a line, indented under its key.
std::string json_member_array(std::string_view key,
                              const std::vector<std::vector<std::string>>& objects, bool more) {
    // json() ends its array with a newline. The loop stops one character short to drop it, so that
    // the comma can follow the bracket directly. An empty array "[]\n" under the key "drop"
    // becomes `  "drop": [],`. Newlines inside strings are escaped by json_string(), so the ones
    // met here are line ends of the array.
    const std::string array = json(objects);
    std::string out = "  " + json_string(key) + ": ";
    for (std::size_t k = 0; k + 1 < array.size(); ++k) {
        out += array[k];
        if (array[k] == '\n') out += "  ";
    }
    return out + (more ? ",\n" : "\n");
}

// The limits in words for the heading: 0 entries and no caller limit give "at most 0 entries"; 2
// and 1 give "at most 2 entries and 1 caller".
std::string limits_text(const DropLimits& limits) {
    std::string out =
        "at most " + number(limits.max_entries) + (limits.max_entries == 1 ? " entry" : " entries");
    if (limits.max_callers) {
        out += " and " + number(*limits.max_callers) +
               (*limits.max_callers == 1 ? " caller" : " callers");
    }
    return out;
}

}  // namespace

DropList drop_list(Database& db, const Period& period, const AreaList& list,
                   const DropLimits& limits) {
    const auto used = uses(db, period);
    DropList out;
    out.listed = list.areas.size();
    // Tags of one talwick key but of different names share a slot of talwick's table.
    std::map<std::string, std::vector<const ListedArea*>> by_key;
    // The pointers lead into list.areas, which the caller keeps and nothing here changes, so they
    // hold until the function returns.
    for (const ListedArea& listed : list.areas) by_key[talwick_key(listed.name)].push_back(&listed);
    for (const ListedArea& listed : list.areas) {
        std::string partner;
        // Looks through the whole list, before the limits are applied: the partner named may be an
        // area that is not itself up for dropping. Names are compared, not tags, so two tags
        // counted under the same name are no partners.
        for (const ListedArea* other : by_key[talwick_key(listed.name)]) {
            if (other->name != listed.name) {
                partner = other->tag;
                break;
            }
        }
        Use use;
        const auto found = used.find(listed.name);
        // A listed area unknown to the history keeps the empty Use: 0 entries, 0 callers, never
        // entered. It therefore falls under a limit of 0.
        if (found != used.end()) use = found->second;
        // The limits are inclusive and both must hold. With at most 2 entries and 1 caller, an
        // area of 2 entries by 1 caller is listed; one of 2 entries by 2 callers is not.
        if (use.entries > limits.max_entries) continue;
        if (limits.max_callers && use.callers > *limits.max_callers) continue;
        DropRow row;
        row.listed = listed;
        row.entries = use.entries;
        row.callers = use.callers;
        // Without `ever`, the default 0 in Use::last would pass for a real day; the row's `last`
        // stays empty instead.
        if (use.ever) row.last = use.last;
        row.shares_slot_with = partner;
        out.drop.push_back(std::move(row));
    }
    // Least used first: fewest entries, then fewest callers, then the longest unread (never
    // before any day); ties in the list's order.
    std::stable_sort(out.drop.begin(), out.drop.end(), [](const DropRow& a, const DropRow& b) {
        if (a.entries != b.entries) return a.entries < b.entries;
        if (a.callers != b.callers) return a.callers < b.callers;
        return a.last.value_or(-1) < b.last.value_or(-1);
    });
    for (const auto& [name, use] : used) {
        // Skips areas whose entries all lie outside the period. The limits play no part here: one
        // entry is enough to be reported.
        if (use.entries == 0 || list.find(name) != nullptr) continue;
        out.not_carried.push_back({name, use.entries, use.callers, use.last});
    }
    // The map yields its names in no fixed order, so the name decides between equal counts. Names
    // are unique as its keys, which leaves no ties and the same output each time.
    std::sort(out.not_carried.begin(), out.not_carried.end(),
              [](const NotCarriedRow& a, const NotCarriedRow& b) {
                  if (a.entries != b.entries) return a.entries > b.entries;
                  return a.area < b.area;
              });
    return out;
}

std::string format_drop(const DropList& drops, const Period& period, const DropLimits& limits,
                        DropFormat format) {
    if (format == DropFormat::kAreafix) {
        std::string out;
        // The tag goes out in full and in its own bytes, not through shown(): this is a command
        // for a program, not text for a reader. An empty drop list gives an empty string.
        for (const DropRow& row : drops.drop) out += "-" + row.listed.tag + "\n";
        return out;
    }
    if (format == DropFormat::kCsv) {
        std::vector<std::vector<std::string>> lines;
        for (const DropRow& row : drops.drop) {
            lines.push_back({csv_field(shown(row.listed.tag), true),
                             csv_field(shown(row.listed.name), true), number(row.entries),
                             number(row.callers),
                             row.last ? board::iso_date(*row.last) : std::string(),
                             csv_field(shown(row.listed.description), true),
                             row.listed.passthrough ? "yes" : "no",
                             csv_field(shown(row.shares_slot_with), true)});
        }
        // The areas entered but not carried have no place in these columns; the text and JSON
        // formats report them.
        return csv({"tag", "area", "entries", "callers", "last", "description", "passthrough",
                    "shares_slot_with"},
                   lines);
    }
    if (format == DropFormat::kJson) {
        std::vector<std::vector<std::string>> drop;
        for (const DropRow& row : drops.drop) {
            drop.push_back(
                {member("tag", json_string(shown(row.listed.tag))),
                 member("area", json_string(shown(row.listed.name))),
                 member("entries", number(row.entries)), member("callers", number(row.callers)),
                 member("last", json_last(row.last)),
                 member("description", json_string(shown(row.listed.description))),
                 member("passthrough", row.listed.passthrough ? "true" : "false"),
                 member("shares_slot_with", row.shares_slot_with.empty()
                                                ? std::string("null")
                                                : json_string(shown(row.shares_slot_with)))});
        }
        std::vector<std::vector<std::string>> apart;
        for (const NotCarriedRow& row : drops.not_carried) {
            // `last` is a plain day here, so json_last() gets a value and does not write null.
            apart.push_back({member("area", json_string(shown(row.area))),
                             member("entries", number(row.entries)),
                             member("callers", number(row.callers)),
                             member("last", json_last(row.last))});
        }
        return "{\n" + json_member_array("drop", drop, true) +
               json_member_array("entered_not_carried", apart, false) + "}\n";
    }
    std::size_t width = 13;  // the widest tag: one column a byte of code page 437
    // Sizes are taken from the raw tag, not from shown(), whose UTF-8 may need several bytes for
    // one column. Both tables below use this width.
    for (const DropRow& row : drops.drop) width = std::max(width, row.listed.tag.size());
    const std::size_t tag_width = width;
    std::string out = "Areas to drop, " + period.label + ": " +
                      number(static_cast<std::int64_t>(drops.drop.size())) + " of " +
                      number(static_cast<std::int64_t>(drops.listed)) + " areas of the list with " +
                      limits_text(limits) + "\n";
    // Gathered while the rows are written and printed after them, so that the notes do not break
    // up the table.
    std::vector<std::string> notes;
    if (!drops.drop.empty()) {
        out += "\n" + padded("Area", tag_width) + "  Entries  Callers  Last entry  Description\n";
        for (const DropRow& row : drops.drop) {
            std::string description = shown(row.listed.description);
            if (row.listed.passthrough)
                description += description.empty() ? "(pass-through)" : " (pass-through)";
            out += line_of(padded(shown(row.listed.tag), tag_width) + "  " + right(row.entries, 7) +
                           "  " + right(row.callers, 7) + "  " + padded(last_text(row.last), 10) +
                           "  " + description);
            if (row.listed.tag.size() > 13) {
                notes.push_back(shown(row.listed.tag) + " is counted as " + shown(row.listed.name) +
                                ": talwick keeps 13 characters.");
            }
            if (!row.shares_slot_with.empty()) {
                notes.push_back(shown(row.listed.tag) + " and " + shown(row.shares_slot_with) +
                                " share a slot of talwick's table: counted apart here.");
            }
        }
    }
    if (!notes.empty()) {
        out += "\n";
        for (const std::string& note : notes) out += "  " + note + "\n";
    }
    // Written even when the count is 0, while the table below it needs at least one row.
    out +=
        "\nEntered, not carried: " + number(static_cast<std::int64_t>(drops.not_carried.size())) +
        "\n";
    if (!drops.not_carried.empty()) {
        out += "\n" + padded("Area", tag_width) + "  Entries  Callers  Last entry\n";
        for (const NotCarriedRow& row : drops.not_carried) {
            out += line_of(padded(shown(row.area), tag_width) + "  " + right(row.entries, 7) +
                           "  " + right(row.callers, 7) + "  " + board::iso_date(row.last));
        }
    }
    return out;
}

}  // namespace stats
