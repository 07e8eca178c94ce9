// The commit's file operations, each one call of the file system in use.
#include "common/disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "common/file_system.h"

namespace board {
namespace {

// Passes each file operation on to file_system(), adding close-on-exec to opened files, temporary
// names of its own and a retry for interrupted locks. Callers get the object through disk(), which
// follows a static pointer; DiskOverride swaps that pointer and puts the earlier one back, so
// nested overrides must end in reverse order.
Disk*& current() {
    static Disk host;
    static Disk* in_use = &host;
    return in_use;
}

}  // namespace

int Disk::open(const std::string& path, int flags, mode_t mode) {
    return file_system().open(path, flags | O_CLOEXEC, mode);
}

int Disk::make_temp(std::string& path) {
    // Names made here rather than by the C library, whose draws of random bits vary from run to
    // run: the same run makes the same system calls.
    static std::uint64_t state = (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                 static_cast<std::uint64_t>(std::time(nullptr));
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // For "out.XXXXXX", ten characters, the tail starts at 4. A path under six characters gives 0,
    // and the comparison then refuses it with EINVAL.
    const std::size_t tail = path.size() >= 6 ? path.size() - 6 : 0;
    if (path.compare(tail, std::string::npos, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path.substr(0, tail);
        for (int i = 0; i < 6; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The low bits of a generator modulo 2^64 repeat after short cycles, so the letter
            // comes from bit 33 upwards.
            name += kLetters[(state >> 33) % 62];
        }
        // O_EXCL makes a taken name fail with EEXIST instead of opening the existing file. Only
        // that error draws another name, and `path` changes only on success.
        const int fd = file_system().open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

ssize_t Disk::write(int fd, const void* data, std::size_t n) {
    return file_system().write(fd, data, n);
}

int Disk::sync(int fd) { return file_system().sync(fd); }

int Disk::close(int fd) { return file_system().close(fd); }

int Disk::link(const std::string& from, const std::string& to) {
    return file_system().link(from, to);
}

int Disk::rename(const std::string& from, const std::string& to) {
    return file_system().rename(from, to);
}

int Disk::unlink(const std::string& path) { return file_system().unlink(path); }

int Disk::look(const std::string& path, struct stat& st) {
    return file_system().lstat(path, st);
}

int Disk::lock(int fd, bool wait) {
    // Only a signal causes another try. Without `wait`, a lock held elsewhere returns -1 at once
    // with EWOULDBLOCK.
    for (;;) {
        const int done = file_system().flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
        if (done == 0 || errno != EINTR) return done;
    }
}

Disk& disk() { return *current(); }

DiskOverride::DiskOverride(Disk& replacement) : previous_(current()) { current() = &replacement; }

DiskOverride::~DiskOverride() { current() = previous_; }

}  // namespace board
