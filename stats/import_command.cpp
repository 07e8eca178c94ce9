// The import subcommand.
#include "stats/import_command.h"

#include <cstdio>
#include <filesystem>

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/calendar.h"
#include "stats/import.h"
#include "stats/progress_bar.h"
#include "talwick/entries.h"
#include "talwick/settings.h"

namespace stats {
namespace {

// Runs one import from a parsed command line: the operands become host paths, the logs are opened,
// the history is opened for import, and import_logs does the reading and counting. The
// ImportRequest carries the settings of the run, and the ImportCounts that come back feed both the
// dating lines and the summary. The order matters: every check of the logs and options comes
// before the History is constructed, and finish_import is reached only when import_logs has
// returned without throwing.
void on_wait(void* context) {
    // The context is the address of call.db_path, set in import_command, so this cast holds only
    // while that field stays a std::string.
    const auto* path = static_cast<const std::string*>(context);
    board::diagnostic("waiting for another import into " + *path + " to finish");
}

// The logs' host paths, each name matched ignoring case; one in a directory that cannot be read
// stops the import.
std::vector<std::string> log_paths(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        try {
            paths.push_back(board::resolve_name(name));
        } catch (const board::IoError& error) {
            // The error names the log as the user typed it, since no resolved path exists at this
            // point.
            throw UnreadableFile("the log", name, error.code);
        }
    }
    return paths;
}

// One line per log: the reference it was dated by and the years of its entries.
std::string dating_lines(const std::vector<LogDating>& logs) {
    std::string out;
    for (const LogDating& log : logs) {
        out += log.log + ": dated " + std::string(source_text(log.reference.source)) + ", " +
               board::iso_date(board::day_number_of(log.reference.date));
        if (log.read_once) out += ", read as it came: as one year up to it";
        if (log.in_no_order) out += ", its months in no order: as one year up to it";
        // Must be tested first: a log without entries has both years 0 and would otherwise be
        // reported as "entries of 0".
        if (log.first_year == 0) {
            out += "; no entries\n";
        } else if (log.first_year == log.last_year) {
            out += "; entries of " + std::to_string(log.first_year) + "\n";
        } else {
            out += "; entries of " + std::to_string(log.first_year) + " to " +
                   std::to_string(log.last_year) + "\n";
        }
    }
    return out;
}

}  // namespace

int import_command(Invocation& call) {
    if (call.operands.empty()) throw UsageError("import: name at least one log file");
    ImportRequest request;
    request.logs = log_paths(call.operands);
    request.sysop = call.has("sysop") ? talwick::sysop_name_from_switch(call.value("sysop"))
                                      : talwick::Settings{}.SYSOPNAME;
    request.today = board::CivilDate{call.now.year, call.now.month, call.now.day};
    // The value of --today is not parsed here: call.now is taken as already holding that date, and
    // the option only decides whether it dates every log or is just the last resort.
    if (call.has("today")) request.reference = request.today;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", call.now.year,
                  call.now.month, call.now.day, call.now.hour, call.now.minute, call.now.second);
    request.imported_at = stamp;
    const long wait_s = number_option(call, "wait", 0, 86400, 30);

    BusyWait wait;
    // The upper bound of 86400 seconds gives 86,400,000 ms, which still fits a 32-bit int.
    wait.budget_ms = static_cast<int>(wait_s * 1000);
    wait.on_wait = on_wait;
    wait.context = &call.db_path;
    // The logs first: one that cannot be read stops the import before the history is touched.
    std::vector<std::unique_ptr<board::InFile>> logs = open_logs(request.logs);
    const std::string path = history_path(call);
    std::error_code no_error;
    // Asked before the History is constructed, while the path is still as the user left it. With
    // the error_code form a failing check does not throw and counts as a new history.
    call.new_history = !std::filesystem::exists(path, no_error);
    History history(path, OpenMode::kImport, wait);
    ProgressBar bar(call.io);
    ImportCounts counts;
    try {
        counts = import_logs(history, request, logs, [&](const ImportProgress& progress) {
            if (call.io.terminal) bar.update(progress);
        });
    } catch (...) {
        // The bar is finished on the failing path too, before the exception travels on to whoever
        // reports it.
        bar.finish();
        throw;
    }
    bar.finish();
    history.finish_import();
    // Independent of --quiet, which silences only the summary: with both options the dating lines
    // still appear.
    if (call.has("verbose")) call.io.out(dating_lines(counts.logs));
    if (!call.has("quiet")) {
        call.io.out(std::to_string(counts.added) + (counts.added == 1 ? " entry" : " entries") +
                    " added, " + std::to_string(counts.known) + " already known, from " +
                    std::to_string(counts.lines) + (counts.lines == 1 ? " line" : " lines") + "\n");
    }
    return kExitOk;
}

}  // namespace stats
