// The views.
#include "stats/view_commands.h"

#include "stats/change.h"
#include "stats/queries.h"

namespace stats {

// Answers each view in one pass: options are read first, then the history is opened, queried, and
// the rows handed to a formatter whose text goes out in a single call. A bad sort or grouping name
// therefore ends the command by UsageError before the history is opened. Only the trend's area has
// to wait, because its existence can be checked only against the open database.
int top_command(Invocation& call) {
    const Period period = view_period(call);
    const Format format = view_format(call);
    const std::optional<AreaList> list = view_area_list(call);
    const std::string sort_name = call.value("sort", "entries");
    TopSort sort;
    if (sort_name == "entries") {
        sort = TopSort::kEntries;
    } else if (sort_name == "callers") {
        sort = TopSort::kCallers;
    } else if (sort_name == "name") {
        sort = TopSort::kName;
    } else if (sort_name == "last") {
        sort = TopSort::kLast;
    } else {
        throw UsageError("--sort: '" + sort_name + "' is not one of entries, callers, name, last");
    }
    const long limit = number_option(call, "limit", 0, 1000000000, 0);
    auto history = open_view_history(call);
    // All the areas, then the first `limit`: the totals come from every area, with no second
    // pass over the entries.
    auto rows = top_areas(history->db(), period, sort, 0, list ? &*list : nullptr);
    // Added up before the rows are cut: with 40 areas and a limit of 10, the totals still count
    // 40.
    Totals all;
    for (const TopRow& row : rows) {
        all.entries += row.entries;
        all.areas += 1;
    }
    // A limit of 0 keeps every row. The size test matters too, since resize to a larger number
    // would append blank rows.
    if (limit > 0 && rows.size() > static_cast<std::size_t>(limit))
        rows.resize(static_cast<std::size_t>(limit));
    const std::optional<Period> before = previous_period(period, call.today);
    if (before) {
        const auto counts = entries_by_area(history->db(), *before);
        // Runs after the cut, so only rows to be shown are looked up. An area missing from the
        // earlier period's counts gets 0.
        for (TopRow& row : rows) {
            const auto found = counts.find(row.area);
            row.previous = found == counts.end() ? 0 : found->second;
        }
    }
    call.io.out(format_top(rows, all, period, format, list.has_value(), before));
    return kExitOk;
}

int unread_command(Invocation& call) {
    const Period period = view_period(call);
    const Format format = view_format(call);
    const std::optional<AreaList> list = view_area_list(call);
    auto history = open_view_history(call);
    // The query gets a pointer into the local `list`, null when no list was given, so `list` must
    // stay alive through the call.
    const auto rows = unread_areas(history->db(), period, list ? &*list : nullptr);
    call.io.out(format_unread(rows, period, format, list.has_value()));
    return kExitOk;
}

int trend_command(Invocation& call) {
    const Period period = view_period(call);
    const Format format = view_format(call);
    view_area_list(call);  // read for its errors; the trend shows no descriptions
    const std::string by_name = call.value("by", "month");
    TrendBy by;
    if (by_name == "day") {
        by = TrendBy::kDay;
    } else if (by_name == "week") {
        by = TrendBy::kWeek;
    } else if (by_name == "month") {
        by = TrendBy::kMonth;
    } else {
        throw UsageError("--by: '" + by_name + "' is not one of day, week, month");
    }
    // Stays empty without --area, and goes in that form to both the query and the formatter.
    std::optional<std::string> area;
    if (call.has("area")) area = history_area_name(call.value("area"));
    auto history = open_view_history(call);
    // An unknown area is a usage error instead of a trend without entries. The message quotes the
    // value as typed, not the converted name that was looked up.
    if (area && !has_area(history->db(), *area)) {
        throw UsageError("--area: '" + call.value("area") + "' is not an area of the history");
    }
    call.io.out(format_trend(trend(history->db(), period, by, area), by, period, format, area));
    return kExitOk;
}

int hours_command(Invocation& call) {
    const Period period = view_period(call);
    const Format format = view_format(call);
    // Called only so that a faulty area list is still reported; the result is dropped.
    view_area_list(call);
    auto history = open_view_history(call);
    call.io.out(format_hours(hour_histogram(history->db(), period), period, format));
    return kExitOk;
}

int weekdays_command(Invocation& call) {
    const Period period = view_period(call);
    const Format format = view_format(call);
    view_area_list(call);
    auto history = open_view_history(call);
    call.io.out(format_weekdays(weekday_histogram(history->db(), period), period, format));
    return kExitOk;
}

}  // namespace stats
