// The readers of the options many subcommands share.
#include "stats/command.h"

#include "common/errors.h"
#include "common/files.h"

namespace stats {

// Reads the options shared by the views out of an Invocation and turns them into periods, formats,
// lists and an open history. Bad option values end in a UsageError, and files that cannot be read
// in an UnreadableFile that names them.
Period view_period(const Invocation& call) {
    PeriodOptions options;
    for (const char* name : {"days", "since", "until", "month", "year"}) {
        if (call.has(name)) {
            const std::string value = call.value(name);
            if (value.empty()) throw UsageError(std::string("--") + name + ": an empty value");
            options.take(name, value);
        }
    }
    return period_of(options, call.today);
}

Format view_format(const Invocation& call) {
    const std::string name = call.value("format", "text");
    if (name == "text") return Format::kText;
    if (name == "csv") return Format::kCsv;
    if (name == "json") return Format::kJson;
    throw UsageError("--format: '" + name + "' is not one of text, csv, json");
}

std::string read_whole_file(const std::string& name, const std::string& what_file) {
    // Starts as the name given, so the error below has a path to show even when resolve_name
    // itself fails.
    std::string path = name;
    try {
        path = board::resolve_name(name);
        board::InFile file;
        file.open(path, what_file);
        std::string text;
        char buffer[65536];
        // Reads until a read returns 0 bytes and appends just the bytes got, so the text may hold
        // zero bytes.
        for (std::size_t got; (got = file.read_raw(buffer, sizeof buffer)) > 0;)
            text.append(buffer, got);
        return text;
    } catch (const board::IoError& error) {
        throw UnreadableFile(what_file, path, error.code);
    }
}

std::optional<AreaList> view_area_list(const Invocation& call) {
    if (!call.has("areas")) return std::nullopt;
    std::string text = read_whole_file(call.value("areas"), "the area list");
    // A Ctrl-Z ends a text file.
    const std::size_t end = text.find('\x1a');
    // The Ctrl-Z and all that follows it are dropped before parsing.
    if (end != std::string::npos) text.resize(end);
    try {
        return parse_area_list(text);
    } catch (const BadAreaList& error) {
        // Raised again with the file's name in front, which the parser, given only the text, does
        // not have.
        throw BadAreaList("the area list " + call.value("areas") + ": " + error.what());
    }
}

std::string history_path(const Invocation& call) {
    try {
        return board::resolve_name(call.db_path);
    } catch (const board::IoError& error) {
        throw UnreadableFile("the history", call.db_path, error.code);
    }
}

std::unique_ptr<History> open_view_history(const Invocation& call) {
    BusyWait wait;
    // Sets a waiting budget of 5000 ms for a busy history.
    wait.budget_ms = 5000;
    return std::make_unique<History>(history_path(call), OpenMode::kRead, wait);
}

long number_option(const Invocation& call, std::string_view option, long min, long max,
                   long fallback) {
    // The fallback is returned as it is, without a check against `min` and `max`.
    if (!call.has(option)) return fallback;
    return whole_number(option, call.value(option), min, max);
}

}  // namespace stats
