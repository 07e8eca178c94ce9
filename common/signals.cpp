// Signal handling for cursor restore and temporary-file removal.
#include "common/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace board {
namespace {

constexpr int kSlots = 16;
constexpr std::size_t kPathMax = 4096;

struct TempSlot {
    volatile std::sig_atomic_t used = 0;
    char path[kPathMax] = {};
};

std::array<TempSlot, kSlots> g_temps;
volatile std::sig_atomic_t g_cursor_hidden = 0;

constexpr std::array<int, 9> kGuarded = {SIGHUP,  SIGINT,  SIGQUIT,  SIGTERM, SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU};

sigset_t guarded_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kGuarded) sigaddset(&set, sig);
    return set;
}

extern "C" void on_fatal_signal(int sig) {
    for (auto& slot : g_temps) {
        if (slot.used) ::unlink(slot.path);
    }
    if (g_cursor_hidden) {
        static const char kShow[] = "\x1b[?25h";
        ssize_t ignored = ::write(STDOUT_FILENO, kShow, sizeof kShow - 1);
        (void)ignored;
    }
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Whether the signal ends the process when it is taken: by the exit guard or by default. One
// that a handler of another part of the process takes (a host that runs a program's run
// function in its own process and handles the signal itself, as a fuzzer does its timer) does
// not.
bool ends_the_process(int sig) {
    struct sigaction act {};
    if (::sigaction(sig, nullptr, &act) != 0) return true;
    if ((act.sa_flags & SA_SIGINFO) != 0) return false;
    return act.sa_handler == SIG_DFL || act.sa_handler == on_fatal_signal;
}

}  // namespace

void install_exit_guards() {
    struct sigaction act {};
    act.sa_handler = on_fatal_signal;
    act.sa_mask = guarded_set();
    for (int sig : kGuarded) {
        struct sigaction old {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &act, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void note_cursor_hidden(bool hidden) { g_cursor_hidden = hidden ? 1 : 0; }

int register_temp(const std::string& path) {
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        TempSlot& slot = g_temps[static_cast<std::size_t>(i)];
        if (!slot.used) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.used = 1;
            return i;
        }
    }
    return -1;
}

void unregister_temp(int slot) {
    if (slot >= 0 && slot < kSlots) g_temps[static_cast<std::size_t>(slot)].used = 0;
}

bool signal_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0) return false;
    for (int sig : kGuarded) {
        if (sigismember(&pending, sig) == 1 && ends_the_process(sig)) return true;
    }
    return false;
}

SignalBlock::SignalBlock() {
    const sigset_t block = guarded_set();
    ::pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

SignalBlock::~SignalBlock() {
    if (!kept_) ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace board
