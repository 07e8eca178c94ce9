// The file system the programs see: the host's, one call of it per call here, unless a
// FileSystemOverride puts another in place (the fuzz targets keep all their files in memory).
//
// Every call answers as the host call of the same name does: -1 (or a short count) with errno
// set. The Disk of disk.h, which the tests replace to fail single steps of a commit, rests on
// this one, so both can be replaced at once.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace board {

// The entries of a directory, read one at a time.
class Listing {
  public:
    virtual ~Listing() = default;
    // The next entry's name, "." and ".." among them on the host; nullptr at the end (errno 0)
    // or when the directory could not be read further (errno set).
    virtual const char* next() = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual int open(const std::string& path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* data, std::size_t n);
    virtual ssize_t read_at(int fd, void* data, std::size_t n, off_t offset);
    virtual ssize_t write(int fd, const void* data, std::size_t n);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int truncate(int fd, off_t size);
    virtual int stat(const std::string& path, struct stat& st);
    // What the name itself is: a symbolic link is not followed.
    virtual int lstat(const std::string& path, struct stat& st);
    virtual int fstat(int fd, struct stat& st);
    virtual ssize_t readlink(const std::string& path, char* text, std::size_t n);
    virtual int chmod(const std::string& path, mode_t mode);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual int link(const std::string& from, const std::string& to);
    virtual int rename(const std::string& from, const std::string& to);
    virtual int unlink(const std::string& path);
    virtual int flock(int fd, int operation);
    // nullptr with errno set when the directory cannot be opened.
    virtual std::unique_ptr<Listing> list(const std::string& dir);
    // The current directory; false (errno set) when it cannot be told.
    virtual bool current_dir(std::string& path);
    // Hints, which may do nothing: the file is read from the front; its bytes from `offset` on,
    // `n` of them (0: all of them), may go to the disk now.
    virtual void reading_in_order(int fd);
    virtual void start_writing(int fd, off_t offset, off_t n);
};

// The file system in use: the host's, unless a FileSystemOverride is in place.
FileSystem& file_system();

class FileSystemOverride {
  public:
    explicit FileSystemOverride(FileSystem& replacement);
    ~FileSystemOverride();
    FileSystemOverride(const FileSystemOverride&) = delete;
    FileSystemOverride& operator=(const FileSystemOverride&) = delete;

  private:
    FileSystem* previous_;
};

}  // namespace board
