// talwick-stats: the subcommand dispatched, and the one place where failures become messages
// and exit codes.
#include "stats/run.h"

#include <cstring>

#include "common/calendar.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "stats/command.h"
#include "stats/import.h"
#include "stats/import_command.h"
#include "stats/list_commands.h"
#include "stats/options.h"
#include "stats/publish_command.h"
#include "stats/view_commands.h"

#ifndef TALWICK_STATS_VERSION
// Takes one command line from its arguments to an exit code. run() parses them, answers help and
// version at once, then has prepare() settle the history's path and today's date and handler_of()
// find the function that does the work. Failures arrive as exceptions at run()'s catch clauses,
// which print a diagnostic and return the exit code. What those clauses need for their wording
// (the call, the command, whether it is an import) is therefore declared outside the try block.
#define TALWICK_STATS_VERSION "0"
#endif

namespace stats {
namespace {

constexpr const char* kProgram = "talwick-stats";

struct Handler {
    const char* command;
    int (*run)(Invocation& call);
};

// Matched by text against the name in the parsed CommandSpec; a subcommand the parser accepts
// without a row here ends in handler_of()'s UsageError.
const Handler kHandlers[] = {
    {"import", import_command},     {"top", top_command},     {"unread", unread_command},
    {"trend", trend_command},       {"hours", hours_command}, {"weekdays", weekdays_command},
    {"bulletin", bulletin_command}, {"html", html_command},
    {"drop", drop_command},         {"callers", callers_command},
};

int (*handler_of(const CommandSpec& command))(Invocation&) {
    for (const Handler& handler : kHandlers) {
        if (std::strcmp(handler.command, command.name) == 0) return handler.run;
    }
    // run() has set its command pointer by now, so the hint that follows names this subcommand's
    // help.
    throw UsageError(std::string("unknown command '") + command.name + "'");
}

// `command`: the subcommand whose options were wrong, whose own help is pointed to.
int usage_stop(const std::string& message, const CommandSpec* command) {
    board::diagnostic(message);
    // With `top` the hint reads "Try 'talwick-stats top --help' for more information."; with a
    // null command the name and its blank are left out.
    board::diagnostic(std::string("Try '") + kProgram +
                      (command != nullptr ? std::string(" ") + command->name : "") +
                      " --help' for more information.");
    return kExitUsage;
}

// The history, the date taken as today and the rest of `line` for the subcommand.
void prepare(const CommandLine& line, Invocation& call) {
    call.values = line.values;
    call.operands = line.operands;
    // The option wins over TALWICK_DB, and that over the fixed name, which is relative to the
    // current directory.
    call.db_path = call.has("db")            ? call.value("db")
                   : !call.io.env_db.empty() ? call.io.env_db
                                             : "TALWICK.DB";
    // Only an explicit --db with an empty value stops here: an empty environment value has already
    // given way to the default name.
    if (call.db_path.empty()) throw UsageError("--db: an empty file name");
    call.now = call.io.clock.now();
    // Only the date is replaced; the time of day in `now` stays the clock's.
    if (call.has("today")) {
        const board::CivilDate date = board::civil_of(iso_day("today", call.value("today")));
        call.now.year = date.year;
        call.now.month = date.month;
        call.now.day = date.day;
    }
    // Worked out after the override, so that `today` and `now` name the same day.
    call.today = board::day_number_of({call.now.year, call.now.month, call.now.day});
}

}  // namespace

int run(const std::vector<std::string>& args, Io& io) {
    // Outlives the try block because the catch clauses read db_path and new_history from it.
    Invocation call{io, {}, {}, {}, {}, 0};
    bool import = false;
    const CommandSpec* command = nullptr;  // once the command line is read
    try {
        const CommandLine line = parse_command_line(args);
        if (line.help) {
            io.out(help_text(line.command));
            return kExitOk;
        }
        if (line.version) {
            io.out(std::string(kProgram) + " " + TALWICK_STATS_VERSION + "\n");
            return kExitOk;
        }
        // Set only once parsing has succeeded: a UsageError thrown by the parser finds it null and
        // the hint points to the general help.
        command = line.command;
        import = std::strcmp(line.command->name, "import") == 0;
        prepare(line, call);
        return handler_of(*line.command)(call);
    } catch (const UsageError& error) {
        return usage_stop(error.what(), command);
    } catch (const UnreadableFile& error) {
        // The exception's text is the kind of file, its path a separate member; together they read
        // "cannot read", kind, path, reason.
        board::diagnostic("cannot read " + std::string(error.what()) + " " + error.path + ": " +
                          reason_of(error.code, Access::kRead));
        return kExitNotFound;
    } catch (const BadAreaList& error) {
        board::diagnostic(error.what());
        return kExitNotFound;
    } catch (const board::IoError& error) {
        // rfind() from position 0 can match only at the very start, so this tests for the prefix
        // "console".
        if (error.where.rfind("console", 0) == 0) {
            // Standard output itself failed (a full disk, a closed pipe): what was asked is not
            // all shown; an import has been committed by then.
            board::diagnostic("cannot write standard output: " +
                              reason_of(error.code, Access::kWrite));
            return kExitFailed;
        }
        board::diagnostic("cannot read a file: " + reason_of(error.code, Access::kRead));
        return kExitNotFound;
    } catch (const UndatableLog& error) {
        board::diagnostic("cannot date " + error.log +
                          ": its months are in no order over more than a year; nothing imported"
                          " (--today YYYY-MM-DD reads it as the year up to that date)");
        return kExitNotFound;
    } catch (const NoHistory&) {
        board::diagnostic("no history in " + call.db_path + ": import a log first (" + kProgram +
                          " import LOG)");
        return kExitNotFound;
    } catch (const ForeignFile&) {
        board::diagnostic(call.db_path + " is not a " + kProgram +
                          " history; it was left as it was");
        return kExitForeign;
    } catch (const NewerSchema& error) {
        board::diagnostic(call.db_path + " is a history of schema " +
                          std::to_string(error.version) + ", newer than this program's " +
                          std::to_string(kSchemaVersion) + "; it was left as it was");
        return kExitNewerSchema;
    } catch (const HistoryNotPlaced& error) {
        // Code 0 is no DOS error: the history could not be placed because another import had made
        // one. That counts as busy, not as a failed write.
        if (error.code == 0) {
            board::diagnostic("another import made the history " + call.db_path +
                              " meanwhile; nothing imported");
            return kExitBusy;
        }
        board::diagnostic("cannot create the history " + call.db_path + ": " +
                          reason_of(error.code, Access::kWrite) + "; no history was made");
        return kExitFailed;
    } catch (const SqliteError& error) {
        // The ending of an import's messages, telling what became of the history; new_history
        // tells a first import from one into an existing file. Other subcommands get no ending.
        const std::string unchanged = !import ? ""
                                      : call.new_history
                                          ? "; no history was made"
                                          : "; the history is as it was before this import";
        if (error.primary() == SQLITE_BUSY || error.primary() == SQLITE_LOCKED) {
            board::diagnostic(call.db_path + " is busy: another import is still running" +
                              (import ? "; nothing imported" : ""));
            return kExitBusy;
        }
        // Asked before SQLITE_IOERR, so an error that answers to both is reported as a full disk.
        if (error.disk_full()) {
            board::diagnostic("cannot write " + call.db_path + ": the disk is full" + unchanged);
            return kExitFailed;
        }
        if (error.primary() == SQLITE_IOERR) {
            // An import's write that failed (no room left under a file size limit or quota, a
            // failing disk); a view only reads.
            board::diagnostic((import ? "cannot write " : "cannot read the history ") +
                              call.db_path + ": " + error.what() + unchanged);
            return kExitFailed;
        }
        // Whatever is left is shown in SQLite's own words, after the history's path.
        board::diagnostic(call.db_path + ": " + error.what() + unchanged);
        return kExitFailed;
    }
}

}  // namespace stats
