// The drop and callers subcommands.
#include "stats/list_commands.h"

#include "stats/callers.h"
#include "stats/drop.h"

namespace stats {

// Each command turns its options into a period, a format and limits, queries the history for that
// period and writes the formatted result in a single call. The options and the area list are dealt
// with before open_view_history, so a usage error is raised without opening the history.
int drop_command(Invocation& call) {
    const Period period = view_period(call);
    const std::string format_name = call.value("format", "text");
    DropFormat format;
    if (format_name == "text") {
        format = DropFormat::kText;
    } else if (format_name == "csv") {
        format = DropFormat::kCsv;
    } else if (format_name == "json") {
        format = DropFormat::kJson;
    } else if (format_name == "areafix") {
        format = DropFormat::kAreafix;
    } else {
        throw UsageError("--format: '" + format_name + "' is not one of text, csv, json, areafix");
    }
    // The two limits differ when absent: max_entries becomes 0, so only areas without entries
    // qualify, while max_callers is left unset, because 0 there would be a real limit.
    DropLimits limits;
    limits.max_entries = number_option(call, "max-entries", 0, 1000000000, 0);
    if (call.has("max-callers"))
        limits.max_callers = number_option(call, "max-callers", 0, 1000000000, 0);
    const std::optional<AreaList> list = view_area_list(call);
    if (!list) throw UsageError("drop: --areas FILE is needed: the areas the board carries");
    auto history = open_view_history(call);
    call.io.out(
        format_drop(drop_list(history->db(), period, *list, limits), period, limits, format));
    return kExitOk;
}

int callers_command(Invocation& call) {
    const Period period = view_period(call);
    const Format format = view_format(call);
    view_area_list(call);  // read for its errors; callers have no descriptions
    // The default of 0 stands for all callers, as the help text says.
    const long limit = number_option(call, "limit", 0, 1000000000, 0);
    auto history = open_view_history(call);
    call.io.out(format_callers(
        period_callers(history->db(), period, static_cast<std::size_t>(limit)), period, format));
    return kExitOk;
}

}  // namespace stats
