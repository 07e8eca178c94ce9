// The file operations that replacing the sysop's files rests on, behind one small interface.
//
// Everything that looks at, makes, writes, syncs, links, renames, removes or locks a file on
// the way to a commit goes through disk(), so a test can put a Disk of its own in place
// (DiskOverride) that fails any one call and then look at what the files are left as. Each call
// answers as the host call does: -1 (or a short count) with errno set, and is made on the file
// system in use (file_system.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace board {

class Disk {
  public:
    virtual ~Disk() = default;
    virtual int open(const std::string& path, int flags, mode_t mode);
    // Makes a new file from `path`, whose name ends in "XXXXXX"; `path` becomes the name made.
    virtual int make_temp(std::string& path);
    virtual ssize_t write(int fd, const void* data, std::size_t n);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int link(const std::string& from, const std::string& to);
    virtual int rename(const std::string& from, const std::string& to);
    virtual int unlink(const std::string& path);
    // What the name itself is (a link is not followed).
    virtual int look(const std::string& path, struct stat& st);
    // An exclusive lock on the open file, released by the kernel when the process ends.
    virtual int lock(int fd, bool wait);
};

// The Disk in use: the host's, unless a DiskOverride is in place.
Disk& disk();

class DiskOverride {
  public:
    explicit DiskOverride(Disk& replacement);
    ~DiskOverride();
    DiskOverride(const DiskOverride&) = delete;
    DiskOverride& operator=(const DiskOverride&) = delete;

  private:
    Disk* previous_;
};

}  // namespace board
