// talwick-stats' command line: every option and every subcommand in one table, the GNU
// parsing (long options, short letters, options and operands in any order) and the help texts,
// the general one and one for each subcommand.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace stats {

// One subcommand: its name, what it does, its operands, its own options and whether it takes
// the view options (the period, the format, the area list).
struct CommandSpec {
    const char* name;
    const char* summary;   // one line for the help texts
    const char* operands;  // "LOG..." or ""
    bool view;
    std::vector<std::string_view> options;  // by long name
    const char* note = "";                  // help text after the options
};

// The subcommands in the order the help lists them.
const std::vector<CommandSpec>& command_specs();
const CommandSpec* find_command(std::string_view name);

// The command line as given.
struct CommandLine {
    const CommandSpec* command = nullptr;  // none for --help or --version without one
    std::map<std::string, std::string, std::less<>> values;  // options by long name
    std::vector<std::string> operands;                       // the words after the subcommand
    bool help = false;
    bool version = false;
};

// Parses `args` (without the program name). A word that is no option, an option of another
// subcommand, a missing value or a missing or unknown subcommand raises UsageError.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The help text of `command`, or the general help when it is none.
std::string help_text(const CommandSpec* command);

}  // namespace stats
