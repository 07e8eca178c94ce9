// Guards for the ways out of a run that bypass the run function: every catchable signal that
// would end the process (HUP, INT, QUIT, TERM, USR1, USR2, ALRM, VTALRM, XCPU).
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

// True when a guarded signal is waiting, held back by a SignalBlock, that ends the process when
// it is taken (by the exit guard, or by default); one another handler takes does not count.
bool signal_pending();

// Holds the guarded signals back in the calling thread (a thread started meanwhile inherits
// the block); a pending signal is taken when the block ends. keep() leaves them held back for
// the rest of the process: after the commit nothing may end the run but its own return.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

    void keep() { kept_ = true; }

private:
    sigset_t saved_;
    bool kept_ = false;
};

}  // namespace board
