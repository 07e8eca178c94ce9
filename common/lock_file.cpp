// Taking and letting go of the lock file beside a sysop's file.
#include "common/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/files.h"
#include "common/signals.h"

namespace board {
namespace {

// Another run may remove the lock file between this run's open and its lock; each such turn
// starts again, but never without end.
constexpr int kTurns = 1000;
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// True for the failures of a create that mean the directory can take no file at all.
bool directory_takes_nothing(int error) {
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == EROFS ||
           error == EPERM;
}

int flock_retrying(int fd, int operation) {
    for (;;) {
        const int done = file_system().flock(fd, operation);
        if (done == 0 || errno != EINTR) return done;
    }
}

}  // namespace

std::string lock_name(const std::string& file) {
    return directory_of(file) + "/." + base_of(file) + "-lock";
}

namespace {

// The lock file opened, made first where there is none; -1 when the directory can take no file
// (nothing to lock), -2 when another run made it meanwhile (try again). Stops when it cannot be
// opened.
int open_lock_file(const std::string& path, const std::string& place, bool& made) {
    made = false;
    int fd = file_system().open(path, kOpenFlags, 0);
    if (fd < 0 && errno == ENOENT) {
        fd = file_system().open(path, kOpenFlags | O_CREAT | O_EXCL, 0666);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST) return -2;
        if (fd < 0 && directory_takes_nothing(errno)) return -1;
    }
    if (fd < 0) {
        const int error = errno;
        io_stop(dos_error(error, IoOp::kOpen), place,
                "cannot lock " + path + ": " +
                    (error == ELOOP ? "the lock file is a symbolic link" : reason_text(error)));
    }
    return fd;
}

}  // namespace

void LockFile::take(const std::string& file, const std::string& where,
                    const std::function<void()>& waiting) {
    release();
    const std::string path = lock_name(file);
    const std::string place = where + "/lock";
    bool told = false;
    for (int turn = 0; turn < kTurns; ++turn) {
        // Made, taken and registered in one step for a signal, so none leaves it behind; only
        // the wait for another run is open to signals.
        std::optional<SignalBlock> hold;
        hold.emplace();
        bool made = false;
        const int fd = open_lock_file(path, place, made);
        if (fd == -1) return;
        if (fd == -2) continue;
        auto fail = [&](int error, const std::string& why) {
            file_system().close(fd);
            if (made) file_system().unlink(path);
            io_stop(dos_error(error, IoOp::kOpen), place, "cannot lock " + path + ": " + why);
        };
        struct stat st {};
        if (file_system().fstat(fd, st) != 0) fail(errno, reason_text(errno));
        if (!S_ISREG(st.st_mode)) fail(EACCES, "the lock file is not a regular file");
        if (flock_retrying(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) fail(errno, reason_text(errno));
            hold.reset();
            if (waiting && !told) waiting();
            told = true;
            if (flock_retrying(fd, LOCK_EX) != 0) fail(errno, reason_text(errno));
            hold.emplace();
        }
        // The run before may have removed the lock file while this one waited for it.
        struct stat named {};
        if (file_system().lstat(path, named) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino) {
            path_ = path;
            fd_ = fd;
            slot_ = register_temp(path);
            return;
        }
        file_system().close(fd);
    }
    errno = EAGAIN;
    io_stop(dos_error(EAGAIN, IoOp::kOpen), place,
            "cannot lock " + path + ": other runs kept taking it");
}

void LockFile::release() {
    if (fd_ < 0) return;
    SignalBlock hold;
    file_system().unlink(path_);  // while still held, so a waiting run sees it gone
    unregister_temp(slot_);
    file_system().close(fd_);
    fd_ = -1;
    slot_ = -1;
    path_.clear();
}

}  // namespace board
