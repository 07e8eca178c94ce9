// The host's file operations.
#include "common/disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace board {
namespace {

Disk*& current() {
    static Disk host;
    static Disk* in_use = &host;
    return in_use;
}

}  // namespace

int Disk::open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int Disk::make_temp(std::string& path) {
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) path = name.data();
    return fd;
}

ssize_t Disk::write(int fd, const void* data, std::size_t n) { return ::write(fd, data, n); }

int Disk::sync(int fd) { return ::fsync(fd); }

int Disk::close(int fd) { return ::close(fd); }

int Disk::link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str());
}

int Disk::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

int Disk::unlink(const std::string& path) { return ::unlink(path.c_str()); }

int Disk::look(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st); }

int Disk::lock(int fd, bool wait) {
    for (;;) {
        const int done = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
        if (done == 0 || errno != EINTR) return done;
    }
}

Disk& disk() { return *current(); }

DiskOverride::DiskOverride(Disk& replacement) : previous_(current()) { current() = &replacement; }

DiskOverride::~DiskOverride() { current() = previous_; }

}  // namespace board
