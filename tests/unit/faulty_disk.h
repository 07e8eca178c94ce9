// A Disk for unit tests that fails one chosen file operation, or ends the process there.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/disk.h"

namespace testdisk {

// Every file operation is counted; the one numbered `at` fails with EIO, or ends the process
// on the spot, as a kill would, when `kill` is set.
class FaultyDisk : public board::Disk {
  public:
    FaultyDisk(long at, bool kill) : at_(at), kill_(kill) {}
    long calls() const { return calls_; }

    int open(const std::string& path, int flags, mode_t mode) override {
        return hit() ? -1 : Disk::open(path, flags, mode);
    }
    int make_temp(std::string& path) override { return hit() ? -1 : Disk::make_temp(path); }
    ssize_t write(int fd, const void* data, std::size_t n) override {
        return hit() ? -1 : Disk::write(fd, data, n);
    }
    int sync(int fd) override { return hit() ? -1 : Disk::sync(fd); }
    int close(int fd) override {
        if (hit()) {
            Disk::close(fd);  // as the host does: the descriptor is gone all the same
            errno = EIO;
            return -1;
        }
        return Disk::close(fd);
    }
    int link(const std::string& from, const std::string& to) override {
        return hit() ? -1 : Disk::link(from, to);
    }
    int rename(const std::string& from, const std::string& to) override {
        return hit() ? -1 : Disk::rename(from, to);
    }
    int unlink(const std::string& path) override { return hit() ? -1 : Disk::unlink(path); }
    int lock(int fd, bool wait) override { return hit() ? -1 : Disk::lock(fd, wait); }
    int look(const std::string& path, struct stat& st) override {
        return hit() ? -1 : Disk::look(path, st);
    }

  private:
    bool hit() {
        if (++calls_ != at_) return false;
        if (kill_) _exit(99);
        errno = EIO;
        return true;
    }
    long at_;
    bool kill_;
    long calls_ = 0;
};

}  // namespace testdisk
