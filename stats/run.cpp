// talwick-stats: command line, subcommands, messages and exit codes.
#include "stats/run.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/files.h"
#include "stats/command.h"
#include "stats/dates.h"
#include "stats/import.h"
#include "stats/publish_command.h"
#include "stats/queries.h"
#include "talwick/entries.h"
#include "talwick/settings.h"

#ifndef TALWICK_STATS_VERSION
#define TALWICK_STATS_VERSION "0"
#endif

namespace stats {
namespace {

constexpr const char* kProgram = "talwick-stats";

// Every option of every subcommand: long name, whether it takes a value, short letter (0: none).
struct OptionDef {
    const char* name;
    bool takes_value;
    char letter;
};

const OptionDef kOptions[] = {
    {"db", true, 0},       {"help", false, 'h'}, {"version", false, 'V'}, {"today", true, 0},
    {"quiet", false, 'q'}, {"sysop", true, 0},   {"wait", true, 0},       {"format", true, 'f'},
    {"days", true, 0},     {"since", true, 0},   {"until", true, 0},      {"month", true, 0},
    {"year", true, 0},     {"areas", true, 0},   {"limit", true, 'n'},    {"sort", true, 0},
    {"by", true, 0},       {"area", true, 0},    {"output", true, 'o'},   {"ansi", false, 0},
    {"verbose", false, 'v'},
};

// The options every view takes.
const std::vector<std::string_view> kViewOptions = {"format", "days", "since", "until",
                                                    "month",  "year", "areas"};
// The options every subcommand takes.
const std::vector<std::string_view> kGlobalOptions = {"db", "help", "version", "today"};

struct Command {
    const char* name;
    const char* synopsis;  // the options after the name, for --help
    bool view;             // takes the view options
    std::vector<std::string_view> options;
    int (*handler)(Invocation& call);
};

// ---------------------------------------------------------------------------- the progress bar

// Part of the logs read, rate and time left, redrawn on one line at most 20 times a second.
class ProgressBar {
  public:
    ProgressBar(Io& io) : io_(io), start_ms_(io.clock.monotonic_ms()) {}

    void update(const ImportProgress& progress) {
        const std::int64_t now = io_.clock.monotonic_ms();
        if (drawn_ && now - last_ms_ < 50) return;
        last_ms_ = now;
        drawn_ = true;
        const std::uint64_t total = std::max<std::uint64_t>(progress.total, progress.done);
        const double part =
            total > 0 ? static_cast<double>(progress.done) / static_cast<double>(total) : 1;
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(part * kWidth);
        std::string line = "\r[";
        for (int k = 0; k < kWidth; ++k) line += k < filled ? "\u2588" : "\u00B7";
        char text[96];
        const double seconds = static_cast<double>(now - start_ms_) / 1000.0;
        const double rate = seconds > 0 ? static_cast<double>(progress.done) / seconds : 0;
        const long left =
            rate > 0 ? static_cast<long>(static_cast<double>(total - progress.done) / rate + 0.5)
                     : 0;
        std::snprintf(text, sizeof text, "] %3d%%  %7.1f MB/s  %ld:%02ld left\x1b[K",
                      static_cast<int>(part * 100), rate / 1e6, left / 60, left % 60);
        io_.out(line + text);
    }

    // Takes the bar off the screen.
    void finish() {
        if (drawn_) io_.out("\r\x1b[K");
        drawn_ = false;
    }

  private:
    Io& io_;
    std::int64_t start_ms_;
    std::int64_t last_ms_ = 0;
    bool drawn_ = false;
};

// ---------------------------------------------------------------------------- subcommands

void on_wait(void* context) {
    const auto* path = static_cast<const std::string*>(context);
    board::diagnostic("waiting for another import into " + *path + " to finish");
}

// One line per log: the reference it was dated by and the years of its entries.
std::string dating_lines(const std::vector<LogDating>& logs) {
    std::string out;
    for (const LogDating& log : logs) {
        out += log.log + ": dated " + std::string(source_text(log.reference.source)) + ", " +
               iso_date(day_number_of(log.reference.date));
        if (log.read_once) out += ", read as it came: as one year up to it";
        if (log.in_no_order) out += ", its months in no order: as one year up to it";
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

int import_command(Invocation& call) {
    if (call.operands.empty()) throw UsageError("import: name at least one log file");
    ImportRequest request;
    for (const std::string& log : call.operands) request.logs.push_back(board::resolve_name(log));
    request.sysop = call.has("sysop") ? talwick::sysop_name_from_switch(call.value("sysop"))
                                      : talwick::Settings{}.SYSOPNAME;
    request.today = CivilDate{call.now.year, call.now.month, call.now.day};
    if (call.has("today")) request.reference = request.today;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", call.now.year,
                  call.now.month, call.now.day, call.now.hour, call.now.minute, call.now.second);
    request.imported_at = stamp;
    const long wait_s = number_option(call, "wait", 0, 86400, 30);

    BusyWait wait;
    wait.budget_ms = static_cast<int>(wait_s * 1000);
    wait.on_wait = on_wait;
    wait.context = &call.db_path;
    // The logs first: one that cannot be read stops the import before the history is touched.
    std::vector<std::unique_ptr<board::InFile>> logs = open_logs(request.logs);
    History history(board::resolve_name(call.db_path), OpenMode::kImport, wait);
    ProgressBar bar(call.io);
    ImportCounts counts;
    try {
        counts = import_logs(history, request, logs, [&](const ImportProgress& progress) {
            if (call.io.terminal) bar.update(progress);
        });
    } catch (...) {
        bar.finish();
        throw;
    }
    bar.finish();
    if (call.has("verbose")) call.io.out(dating_lines(counts.logs));
    if (!call.has("quiet")) {
        call.io.out(std::to_string(counts.added) + (counts.added == 1 ? " entry" : " entries") +
                    " added, " + std::to_string(counts.known) + " already known, from " +
                    std::to_string(counts.lines) + (counts.lines == 1 ? " line" : " lines") + "\n");
    }
    return kExitOk;
}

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
    Totals all;
    for (const TopRow& row : rows) {
        all.entries += row.entries;
        all.areas += 1;
    }
    if (limit > 0 && rows.size() > static_cast<std::size_t>(limit))
        rows.resize(static_cast<std::size_t>(limit));
    call.io.out(format_top(rows, all, period, format, list.has_value()));
    return kExitOk;
}

int unread_command(Invocation& call) {
    const Period period = view_period(call);
    const Format format = view_format(call);
    const std::optional<AreaList> list = view_area_list(call);
    auto history = open_view_history(call);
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
    std::optional<std::string> area;
    if (call.has("area")) area = history_area_name(call.value("area"));
    auto history = open_view_history(call);
    call.io.out(format_trend(trend(history->db(), period, by, area), by, period, format));
    return kExitOk;
}

int hours_command(Invocation& call) {
    const Period period = view_period(call);
    const Format format = view_format(call);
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

const Command kCommands[] = {
    {"import",
     "[--today YYYY-MM-DD] [--sysop FIRST_LAST] [--wait SECONDS] [-q] [-v] LOG...",
     false,
     {"sysop", "wait", "quiet", "verbose"},
     import_command},
    {"top", "[--limit N] [--sort entries|callers|name|last]", true, {"limit", "sort"}, top_command},
    {"unread", "", true, {}, unread_command},
    {"trend", "[--by day|week|month] [--area NAME]", true, {"by", "area"}, trend_command},
    {"hours", "", true, {}, hours_command},
    {"weekdays", "", true, {}, weekdays_command},
    {"bulletin",
     "[--limit N] [--ansi] [-o FILE]",
     true,
     {"limit", "ansi", "output"},
     bulletin_command},
    {"html", "[--limit N] [-o FILE]", true, {"limit", "output"}, html_command},
};

const Command* find_command(std::string_view name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

bool allows(const Command& command, std::string_view option) {
    auto in = [option](const std::vector<std::string_view>& list) {
        return std::find(list.begin(), list.end(), option) != list.end();
    };
    return in(kGlobalOptions) || in(command.options) || (command.view && in(kViewOptions));
}

std::string help_text() {
    std::string out =
        std::string("Usage: ") + kProgram +
        " [--db FILE] COMMAND [OPTIONS]\n"
        "The usage history of the board's message areas, from the logs talwick reads.\n\n"
        "Commands:\n";
    for (const Command& command : kCommands) {
        out += std::string("  ") + command.name + (command.synopsis[0] ? " " : "") +
               command.synopsis + "\n";
    }
    out +=
        "\nEvery view (all but import) takes:\n"
        "  --days N | --since DATE [--until DATE] | --month YYYY-MM | --year YYYY\n"
        "                       the period (default: all of the history)\n"
        "  -f, --format text|csv|json   the output (default: text; not for bulletin, html)\n"
        "  --areas FILE         the board's area list: descriptions, and unread areas never "
        "entered\n\n"
        "Options of every command:\n"
        "  --db FILE            the history (default: $TALWICK_DB, else TALWICK.DB)\n"
        "  --today YYYY-MM-DD   the date taken as today (default: the system date)\n"
        "  -h, --help           show this help and exit\n"
        "  -V, --version        show the version and exit\n\n"
        "Exit codes: 0 done, 1 the history could not be read or written, or an output not\n"
        "written, 2 usage, 3 not a history, 4 a newer history schema, 5 another import busy,\n"
        "6 a file not found or unreadable, or a log that cannot be dated.\n";
    return out;
}

std::string dos_reason(int code) {
    switch (code) {
        case board::dos::kFileNotFound:
            return "no such file";
        case board::dos::kPathNotFound:
            return "no such directory";
        case board::dos::kAccessDenied:
            return "access denied";
        default:
            return "read error " + std::to_string(code);
    }
}

std::string dos_write_reason(int code) {
    return code == board::dos::kShortWrite ? "no room left" : "write error " + std::to_string(code);
}

// Parses the command line into `call`; answers the subcommand, or null for --help/--version.
const Command* parse(const std::vector<std::string>& args, Invocation& call, bool& help,
                     bool& version) {
    std::vector<option> longs;
    std::string shorts = ":";
    for (std::size_t k = 0; k < std::size(kOptions); ++k) {
        const OptionDef& def = kOptions[k];
        longs.push_back({def.name, def.takes_value ? required_argument : no_argument, nullptr,
                         static_cast<int>(256 + k)});
        if (def.letter != 0) {
            shorts += def.letter;
            if (def.takes_value) shorts += ':';
        }
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    std::vector<std::string> words = {kProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    optind = 0;  // a fresh scan (glibc), so the run function can be called again
    opterr = 0;
    std::vector<std::string> given;  // options in the order given
    for (;;) {
        int index = -1;
        const int c = getopt_long(static_cast<int>(words.size()), argv.data(), shorts.c_str(),
                                  longs.data(), &index);
        if (c == -1) break;
        if (c == '?') {
            const std::string word = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                                 : std::string(argv[optind - 1]);
            throw UsageError("unknown option '" + word + "'");
        }
        if (c == ':') {
            const std::string word = optopt != 0 && optopt < 256
                                         ? std::string("-") + static_cast<char>(optopt)
                                         : std::string(argv[optind - 1]);
            throw UsageError("option '" + word + "' needs a value");
        }
        const OptionDef* def = nullptr;
        if (c >= 256) {
            def = &kOptions[c - 256];
        } else {
            for (const OptionDef& each : kOptions) {
                if (each.letter == c) def = &each;
            }
        }
        if (def == nullptr) throw UsageError("unknown option");
        call.values[def->name] = def->takes_value && optarg != nullptr ? optarg : "";
        given.push_back(def->name);
    }
    help = call.has("help");
    version = call.has("version");
    if (help || version) return nullptr;
    // getopt_long moved the operands behind the options in argv.
    std::vector<std::string> rest(argv.begin() + optind, argv.end() - 1);
    if (rest.empty()) {
        throw UsageError(
            "name a command: import, top, unread, trend, hours, weekdays, bulletin, html");
    }
    const Command* command = find_command(rest[0]);
    if (command == nullptr) throw UsageError("unknown command '" + rest[0] + "'");
    for (const std::string& option : given) {
        if (!allows(*command, option)) {
            throw UsageError(std::string(command->name) + " takes no option --" + option);
        }
    }
    call.operands.assign(rest.begin() + 1, rest.end());
    if (!command->view || command == find_command("import")) return command;
    if (!call.operands.empty()) {
        throw UsageError(std::string(command->name) + ": unexpected '" + call.operands[0] + "'");
    }
    return command;
}

int usage_stop(const std::string& message) {
    board::diagnostic(message);
    board::diagnostic(std::string("Try '") + kProgram + " --help' for more information.");
    return kExitUsage;
}

}  // namespace

// ---------------------------------------------------------------------------- shared readers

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
    const std::string path = board::resolve_name(name);
    try {
        board::InFile file;
        file.open(path, what_file);
        std::string text;
        char buffer[65536];
        for (std::size_t got; (got = file.read_raw(buffer, sizeof buffer)) > 0;)
            text.append(buffer, got);
        return text;
    } catch (const board::IoError& error) {
        throw UnreadableFile(what_file, name, error.code);
    }
}

std::optional<AreaList> view_area_list(const Invocation& call) {
    if (!call.has("areas")) return std::nullopt;
    std::string text = read_whole_file(call.value("areas"), "area list");
    // A Ctrl-Z ends a text file.
    const std::size_t end = text.find('\x1a');
    if (end != std::string::npos) text.resize(end);
    return parse_area_list(text);
}

std::unique_ptr<History> open_view_history(const Invocation& call) {
    BusyWait wait;
    wait.budget_ms = 5000;
    return std::make_unique<History>(board::resolve_name(call.db_path), OpenMode::kRead, wait);
}

long number_option(const Invocation& call, std::string_view option, long min, long max,
                   long fallback) {
    if (!call.has(option)) return fallback;
    const std::string value = call.value(option);
    long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        number < min || number > max) {
        throw UsageError("--" + std::string(option) + ": '" + value + "' is not a number from " +
                         std::to_string(min) + " to " + std::to_string(max));
    }
    return number;
}

// ---------------------------------------------------------------------------- the run

int run(const std::vector<std::string>& args, Io& io) {
    Invocation call{io, {}, {}, {}, {}, 0};
    const Command* command = nullptr;
    try {
        bool help = false, version = false;
        command = parse(args, call, help, version);
        if (help) {
            io.out(help_text());
            return kExitOk;
        }
        if (version) {
            io.out(std::string(kProgram) + " " + TALWICK_STATS_VERSION + "\n");
            return kExitOk;
        }
        call.db_path = call.has("db")       ? call.value("db")
                       : !io.env_db.empty() ? io.env_db
                                            : "TALWICK.DB";
        if (call.db_path.empty()) throw UsageError("--db: an empty file name");
        call.now = io.clock.now();
        if (call.has("today")) {
            const std::optional<long> day = parse_iso_date(call.value("today"));
            if (!day)
                throw UsageError("--today: '" + call.value("today") +
                                 "' is not a date (YYYY-MM-DD)");
            const CivilDate date = civil_of(*day);
            call.now.year = date.year;
            call.now.month = date.month;
            call.now.day = date.day;
        }
        call.today = day_number_of({call.now.year, call.now.month, call.now.day});
        return command->handler(call);
    } catch (const UsageError& error) {
        return usage_stop(error.what());
    } catch (const UnreadableFile& error) {
        board::diagnostic("cannot read " + std::string(error.what()) + " " + error.path + ": " +
                          dos_reason(error.code));
        return kExitNotFound;
    } catch (const board::IoError& error) {
        if (error.where.rfind("console", 0) == 0) {
            // Standard output itself failed (a full disk, a closed pipe): what was asked is not
            // all shown; an import has been committed by then.
            board::diagnostic("cannot write standard output: " + dos_write_reason(error.code));
            return kExitFailed;
        }
        board::diagnostic("cannot read a log: " + dos_reason(error.code) + " (" + error.where +
                          ")");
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
    } catch (const SqliteError& error) {
        const bool import = command != nullptr && std::strcmp(command->name, "import") == 0;
        const std::string unchanged = import ? "; the history is as it was before this import" : "";
        if (error.primary() == SQLITE_BUSY || error.primary() == SQLITE_LOCKED) {
            board::diagnostic(call.db_path + " is busy: another import is still running" +
                              (import ? "; nothing imported" : ""));
            return kExitBusy;
        }
        if (error.disk_full()) {
            board::diagnostic("cannot write " + call.db_path + ": the disk is full" + unchanged);
            return kExitFailed;
        }
        if (error.primary() == SQLITE_IOERR) {
            // A write that failed (no room left under a file size limit or quota, a failing disk).
            board::diagnostic("cannot write " + call.db_path + ": " + error.what() + unchanged);
            return kExitFailed;
        }
        board::diagnostic(call.db_path + ": " + error.what() + unchanged);
        return kExitFailed;
    }
}

}  // namespace stats
