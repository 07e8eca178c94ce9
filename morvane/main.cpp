// morvane: the user last-area resetter.
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/console.h"
#include "common/diagnostics.h"
#include "common/signals.h"
#include "morvane/run.h"

// Builds the clock and console on the host's real ones and returns the run's exit code; the exit
// guards are installed before the console can change the screen.
int main(int argc, char** argv) {
    board::set_program_name("morvane");
    board::install_exit_guards();
    const std::vector<std::string> parameters(argv + 1, argv + argc);
    board::HostClock clock;
    board::StdoutSink sink;
    board::Console console(sink, board::stdout_is_ansi_terminal(), clock);
    return morvane::run(parameters, console, clock);
}
