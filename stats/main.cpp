// talwick-stats: turns the command line into strings and runs.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/diagnostics.h"
#include "common/signals.h"
#include "stats/run.h"

// Gathers what the run needs from its surroundings, standard output, the clock and the database
// path from the environment, into one Io value, and hands it with the arguments to stats::run,
// whose result becomes the exit status.
int main(int argc, char** argv) {
    board::set_program_name("talwick-stats");
    board::install_exit_guards();
    board::StdoutSink sink;
    board::HostClock clock;
    const char* env_db = std::getenv("TALWICK_DB");
    stats::Io io{[&sink](std::string_view bytes) { sink.put(bytes); },
                 board::stdout_is_ansi_terminal(), clock, env_db != nullptr ? env_db : ""};
    return stats::run(std::vector<std::string>(argv + 1, argv + argc), io);
}
