// Guards for the ways out of a run that bypass the run function: SIGINT, SIGTERM and SIGHUP.
//
// On such a signal the handler removes the temporary files still registered, shows a hidden
// terminal cursor again, and then ends the process as the signal would. SIGPIPE and SIGXFSZ are
// ignored, so a closed pipe or a file-size limit turns into a failed write (error 101) that the
// I/O error stop reports.
#pragma once

#include <csignal>
#include <string>

namespace board {

void install_exit_guards();

// The console tells the handler whether a terminal cursor is hidden now.
void note_cursor_hidden(bool hidden);

// Temporary files that a signal must remove; a slot number, or -1 when all slots are taken.
int register_temp(const std::string& path);
void unregister_temp(int slot);

// Holds the guarded signals back while the sysop's files are put in place, so the rotation of
// backup and new files is not cut in half; a pending signal is taken when the block ends.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t saved_;
};

}  // namespace board
