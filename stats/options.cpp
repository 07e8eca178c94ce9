// The option table, its parsing and the help texts.
#include "stats/options.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>

#include "stats/usage.h"

namespace stats {
namespace {

// Parses the command line and writes the help from the same two tables, so what is accepted and
// what is described stay together. The option table gives getopt_long its input; the command table
// says which options and operands each subcommand takes. parse_command_line first scans every
// option, then finds the subcommand, and only then checks that the options belong to it, because
// options may stand before the command. Long option names are the keys that tie the tables, the
// parsed values and the help together.
constexpr const char* kProgram = "talwick-stats";

// Every option of every subcommand.
struct OptionSpec {
    // Without the dashes; the same spelling is used in the commands' option lists and as the key
    // in CommandLine::values.
    const char* name;
    bool takes_value;
    char letter;             // 0: none
    const char* value_name;  // for the help; "" when it takes no value
    const char* help;
};

// The parser identifies a long option by its position here, so entries can be moved freely as long
// as nothing else stores an index. Letters must be unique. A new option must also be named in a
// command's list, the view list or the global list, or `allows` refuses it everywhere.
const OptionSpec kOptions[] = {
    {"db", true, 0, "FILE", "the history (default: $TALWICK_DB or TALWICK.DB)"},
    {"help", false, 'h', "", "show this help and exit"},
    {"version", false, 'V', "", "show the version and exit"},
    {"today", true, 0, "YYYY-MM-DD", "the date taken as today (default: today)"},
    {"quiet", false, 'q', "", "say nothing when the import goes well"},
    {"verbose", false, 'v', "", "say how each log was dated"},
    {"sysop", true, 0, "FIRST_LAST", "the sysop, not counted (as talwick's -S)"},
    {"wait", true, 0, "SECONDS", "wait for another import (default: 30)"},
    {"format", true, 'f', "text|csv|json", "the output (default: text)"},
    {"days", true, 0, "N", "the last N days, today included"},
    {"since", true, 0, "DATE", "from DATE (YYYY-MM-DD) on"},
    {"until", true, 0, "DATE", "up to DATE (YYYY-MM-DD)"},
    {"month", true, 0, "YYYY-MM", "one calendar month"},
    {"year", true, 0, "YYYY", "one calendar year"},
    {"areas", true, 0, "FILE", "the area list: plain, FidoNet or tosser's"},
    {"limit", true, 'n', "N", "the first N lines (areas, callers); 0: all"},
    {"sort", true, 0, "entries|callers|name|last", "the order of the areas (default: entries)"},
    {"by", true, 0, "day|week|month", "a line a day, week or month (default: month)"},
    {"area", true, 0, "NAME", "only this area's entries"},
    {"output", true, 'o', "FILE", "write FILE, whole or not at all"},
    {"ansi", false, 0, "", "with ANSI colours"},
    {"title", true, 0, "TEXT", "the board's name, above the figures"},
    {"max-entries", true, 0, "N", "areas of at most N entries (default: 0)"},
    {"max-callers", true, 0, "N", "and of at most N callers (default: any)"},
};

// The options every view takes, and every subcommand.
const std::vector<std::string_view> kViewOptions = {"days",  "since", "until",
                                                    "month", "year",  "areas"};
// Accepted by every subcommand without being repeated in its own list.
const std::vector<std::string_view> kGlobalOptions = {"db", "today", "help", "version"};

// Also reached from the help texts, so a name listed for a command but absent from the table makes
// that command's help throw.
const OptionSpec& option_spec(std::string_view name) {
    for (const OptionSpec& option : kOptions) {
        if (name == option.name) return option;
    }
    throw UsageError("unknown option '--" + std::string(name) + "'");
}

// --format is not among the view options: each command that takes it lists it itself, which is why
// bulletin and html refuse it although they are views.
bool allows(const CommandSpec& command, std::string_view option) {
    auto in = [option](const std::vector<std::string_view>& list) {
        return std::find(list.begin(), list.end(), option) != list.end();
    };
    return in(kGlobalOptions) || in(command.options) || (command.view && in(kViewOptions));
}

// "  -n, --limit N" with its help beside it, the help starting in column 31 (or on the next
// line when the option is wider).
std::string option_line(std::string_view name) {
    const OptionSpec& option = option_spec(name);
    std::string left = "  ";
    // Options without a letter get four spaces, the width of "-n, ", so that the long names line
    // up.
    left += option.letter != 0 ? std::string("-") + option.letter + ", " : "    ";
    left += std::string("--") + option.name;
    if (option.takes_value) left += std::string(" ") + option.value_name;
    constexpr std::size_t kHelpColumn = 30;
    // At least two spaces must separate the option from its help, so up to 28 characters stay on
    // one line. "  -n, --limit N" has 15 and is padded with 15 more; the --sort line has 38 and
    // pushes its help to the next line.
    if (left.size() + 2 > kHelpColumn)
        return left + "\n" + std::string(kHelpColumn, ' ') + option.help + "\n";
    return left + std::string(kHelpColumn - left.size(), ' ') + option.help + "\n";
}

std::string option_lines(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::string_view name : names) out += option_line(name);
    return out;
}

const char* const kExitCodes =
    "Exit codes: 0 done, 1 the history could not be read or written, or an output\n"
    "not written, 2 usage, 3 not a history, 4 a newer history schema, 5 another\n"
    "import busy, 6 a file not found or unreadable, or a log that cannot be dated.\n";

}  // namespace

const std::vector<CommandSpec>& command_specs() {
    // Built once and never changed, so the pointers find_command hands out, and
    // CommandLine::command with them, stay valid for the rest of the program. Each summary must
    // start with a lowercase ASCII letter, because help_text capitalises it by arithmetic.
    static const std::vector<CommandSpec> kCommands = {
        {"import",
         "adds the entries talwick counts in each log to the history",
         "LOG...",
         false,
         {"sysop", "wait", "quiet", "verbose"}},
        {"top",
         "the areas entered most, with their callers, share and dates",
         "",
         true,
         {"limit", "sort", "format"}},
        {"unread", "the areas not entered in the period", "", true, {"format"}},
        {"trend", "the entries by day, week or month", "", true, {"by", "area", "format"}},
        {"hours", "the entries by hour of the day", "", true, {"format"}},
        {"weekdays", "the entries by day of the week", "", true, {"format"}},
        {"bulletin",
         "the callers' bulletin of the most entered areas (code page 437)",
         "",
         true,
         {"limit", "title", "ansi", "output"}},
        {"html", "the board's web page of area use", "", true, {"limit", "title", "output"}},
        {"drop",
         "the areas of the list used too little: a drop list for the uplink",
         "",
         true,
         {"max-entries", "max-callers", "format"},
         "  --format areafix: a line -TAG for each area, nothing else: the body of a message\n"
         "  to the uplink's area manager.\n"},
        {"callers",
         "the callers by entries, areas and sessions (for the sysop only)",
         "",
         true,
         {"limit", "format"}},
    };
    return kCommands;
}

// Only the full name matches, unlike long options, which getopt_long also accepts as unambiguous
// abbreviations. The result is null for an unknown name.
const CommandSpec* find_command(std::string_view name) {
    for (const CommandSpec& command : command_specs()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    std::vector<option> longs;
    // The leading colon makes getopt_long return ':' for a missing value, which keeps that error
    // apart from the '?' of an unknown option.
    std::string shorts = ":";
    for (std::size_t k = 0; k < std::size(kOptions); ++k) {
        const OptionSpec& entry = kOptions[k];
        // Values from 256 up cannot collide with a letter: --limit returns 256 plus its position,
        // while -n returns 'n'.
        longs.push_back({entry.name, entry.takes_value ? required_argument : no_argument, nullptr,
                         static_cast<int>(256 + k)});
        // With the present table the finished string is ":hVqvf:n:o:", a colon following each
        // letter that needs a value.
        if (entry.letter != 0) {
            shorts += entry.letter;
            if (entry.takes_value) shorts += ':';
        }
    }
    // getopt_long finds the end of the array by this all-zero entry.
    longs.push_back({nullptr, 0, nullptr, 0});

    // The program name fills argv[0], which getopt_long skips.
    std::vector<std::string> words = {kProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must therefore neither grow nor
    // change until the scan is over and the operands are copied.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    CommandLine line;
    optind = 0;  // a fresh scan (glibc), so the run function can be called again
    // Keeps getopt_long from printing messages of its own; errors leave here as UsageError
    // instead.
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
            // For a letter, optopt holds the letter itself. For a long option it holds the table
            // value, 256 or more, which is no character, so the name is taken from the word just
            // scanned: a final "--limit" is reported as typed.
            const std::string word = optopt != 0 && optopt < 256
                                         ? std::string("-") + static_cast<char>(optopt)
                                         : std::string(argv[optind - 1]);
            throw UsageError("option '" + word + "' needs a value");
        }
        const OptionSpec* entry = nullptr;
        if (c >= 256) {
            // Undoes the 256 added when the table was built.
            entry = &kOptions[c - 256];
        } else {
            for (const OptionSpec& each : kOptions) {
                if (each.letter == c) entry = &each;
            }
        }
        if (entry == nullptr) throw UsageError("unknown option");
        // An option given twice keeps its last value. One that takes no value is stored as an
        // empty string, so its presence in the map is what counts, not its content.
        line.values[entry->name] = entry->takes_value && optarg != nullptr ? optarg : "";
        // The map sorts by name; this list lets the check below complain about the first misplaced
        // option in the order typed.
        given.push_back(entry->name);
    }
    line.help = line.values.count("help") != 0;
    line.version = line.values.count("version") != 0;
    // getopt_long moved the operands behind the options in argv.
    std::vector<std::string> rest(argv.begin() + optind, argv.end() - 1);
    // Help or version without a command is complete as it stands, and line.command stays null,
    // which help_text answers with the general help.
    if (rest.empty()) {
        if (line.help || line.version) return line;
        throw UsageError(
            "name a command: import, top, unread, trend, hours, weekdays, bulletin, html, drop, callers");
    }
    line.command = find_command(rest[0]);
    if (line.command == nullptr) throw UsageError("unknown command '" + rest[0] + "'");
    // Returns before the checks of options and operands, so "top --sysop X --help" still shows the
    // help. An unknown command has already been refused by then.
    if (line.help || line.version) return line;
    for (const std::string& option : given) {
        if (!allows(*line.command, option)) {
            throw UsageError(std::string(line.command->name) + " takes no option --" + option);
        }
    }
    line.operands.assign(rest.begin() + 1, rest.end());
    // Only surplus words are refused here. An import without any log passes and is caught by
    // import_command.
    if (line.command->operands[0] == '\0' && !line.operands.empty()) {
        throw UsageError(std::string(line.command->name) + ": unexpected '" + line.operands[0] +
                         "'");
    }
    return line;
}

std::string help_text(const CommandSpec* command) {
    if (command == nullptr) {
        std::string out =
            std::string("Usage: ") + kProgram +
            " [--db FILE] COMMAND [OPTIONS]\n"
            "The usage history of the board's message areas, from the logs talwick reads.\n\n"
            "Commands:\n";
        for (const CommandSpec& each : command_specs()) {
            std::string name = std::string("  ") + each.name;
            // Pads the name to a column of 12, indent included. The subtraction is unsigned, so a
            // command name may have at most ten characters; "weekdays" makes 10 with its indent
            // and gets two spaces.
            out += name + std::string(12 - name.size(), ' ') + each.summary + "\n";
        }
        out += std::string("\n'") + kProgram +
               " COMMAND --help' shows the options of a command.\n\n"
               "Every view (all but import) takes the period (one of them; default: all of the\n"
               "history) and the area list:\n" +
               option_lines(kViewOptions) + "and all but bulletin and html the output format:\n" +
               option_line("format") + "\nOptions of every command:\n" +
               option_lines(kGlobalOptions) + "\n" + kExitCodes;
        return out;
    }
    // The operands appear in the usage line only for a command that has them, as "LOG..." for
    // import.
    std::string out = std::string("Usage: ") + kProgram + " [--db FILE] " + command->name +
                      " [OPTIONS]" +
                      (command->operands[0] ? std::string(" ") + command->operands : "") + "\n";
    // Turns the first letter of the summary into its capital and adds a full stop, so "the
    // areas..." becomes "The areas...", while the general help prints the summary unchanged.
    out += std::string(1, static_cast<char>(command->summary[0] - 'a' + 'A')) +
           (command->summary + 1) + ".\n";
    if (!command->options.empty()) out += "\nOptions:\n" + option_lines(command->options);
    // The note follows the command's own options directly and brings its own indentation and line
    // ends.
    if (command->note[0] != '\0') out += command->note;
    // Import is not a view, so its help leaves out the period and the area list, the same options
    // the parser would refuse for it.
    if (command->view) {
        out += "\nThe period (one of them; default: all of the history) and the area list:\n" +
               option_lines(kViewOptions);
    }
    out += "\nOptions of every command:\n" + option_lines(kGlobalOptions) + "\n" + kExitCodes;
    return out;
}

}  // namespace stats
