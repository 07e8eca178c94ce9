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
        return hit("open") ? -1 : Disk::open(path, flags, mode);
    }
    int make_temp(std::string& path) override {
        return hit("make_temp") ? -1 : Disk::make_temp(path);
    }
    ssize_t write(int fd, const void* data, std::size_t n) override {
        return hit("write") ? -1 : Disk::write(fd, data, n);
    }
    int sync(int fd) override { return hit("sync") ? -1 : Disk::sync(fd); }
    int close(int fd) override {
        if (hit("close")) {
            Disk::close(fd);  // as the host does: the descriptor is gone all the same
            errno = EIO;
            return -1;
        }
        return Disk::close(fd);
    }
    int link(const std::string& from, const std::string& to) override {
        return hit("link") ? -1 : Disk::link(from, to);
    }
    int rename(const std::string& from, const std::string& to) override {
        return hit("rename") ? -1 : Disk::rename(from, to);
    }
    int unlink(const std::string& path) override { return hit("unlink") ? -1 : Disk::unlink(path); }
    int lock(int fd, bool wait) override { return hit("lock") ? -1 : Disk::lock(fd, wait); }
    int look(const std::string& path, struct stat& st) override {
        return hit("look") ? -1 : Disk::look(path, st);
    }

    // The kind of call that failed ("sync", "rename", ...); empty while none has.
    const std::string& failed_kind() const { return failed_kind_; }
    // True when a failure of that kind may leave a run that has committed: only removals and
    // closes come after the commit point.
    bool may_follow_the_commit() const {
        return failed_kind_.empty() || failed_kind_ == "unlink" || failed_kind_ == "close";
    }

  private:
    bool hit(const char* kind) {
        if (++calls_ != at_) return false;
        if (kill_) _exit(99);
        failed_kind_ = kind;
        errno = EIO;
        return true;
    }
    std::string failed_kind_;
    long at_;
    bool kill_;
    long calls_ = 0;
};

}  // namespace testdisk
