// The host's file system: each call is the system call of the same name.
#include "common/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace board {
namespace {

// Hands each call to the host with its arguments, result and errno unchanged, so interrupted calls
// and short counts are left to the caller. file_system() follows a static pointer that
// FileSystemOverride replaces and later restores, which makes nested overrides end in reverse
// order.
FileSystem*& current() {
    static FileSystem host;
    static FileSystem* in_use = &host;
    return in_use;
}

class HostListing final : public Listing {
  public:
    explicit HostListing(DIR* d) : dir_(d) {}
    // The listing owns the directory stream from construction on, so nothing else may close it.
    ~HostListing() override { ::closedir(dir_); }
    HostListing(const HostListing&) = delete;
    HostListing& operator=(const HostListing&) = delete;

    const char* next() override {
        // readdir answers null both at the end and on an error, and leaves errno alone at the end.
        // Clearing it first is what lets the caller tell the two apart.
        errno = 0;
        const dirent* e = ::readdir(dir_);
        // The name lies in storage of the stream, which the next call may overwrite, so a caller
        // that keeps it must copy it.
        return e == nullptr ? nullptr : e->d_name;
    }

  private:
    DIR* dir_;
};

}  // namespace

int FileSystem::open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags, mode);
}

ssize_t FileSystem::read(int fd, void* data, std::size_t n) { return ::read(fd, data, n); }

ssize_t FileSystem::read_at(int fd, void* data, std::size_t n, off_t offset) {
    // Reads at `offset` without moving the file position that read() uses.
    return ::pread(fd, data, n, offset);
}

ssize_t FileSystem::write(int fd, const void* data, std::size_t n) { return ::write(fd, data, n); }

int FileSystem::sync(int fd) { return ::fsync(fd); }

int FileSystem::close(int fd) { return ::close(fd); }

int FileSystem::truncate(int fd, off_t size) { return ::ftruncate(fd, size); }

int FileSystem::stat(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st);
}

int FileSystem::lstat(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st);
}

int FileSystem::fstat(int fd, struct stat& st) { return ::fstat(fd, &st); }

ssize_t FileSystem::readlink(const std::string& path, char* text, std::size_t n) {
    // The host adds no ending zero byte, and a result equal to `n` may mean that the target was
    // cut.
    return ::readlink(path.c_str(), text, n);
}

int FileSystem::chmod(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode); }

int FileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int FileSystem::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int FileSystem::link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str());
}

int FileSystem::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

int FileSystem::unlink(const std::string& path) { return ::unlink(path.c_str()); }

int FileSystem::flock(int fd, int operation) { return ::flock(fd, operation); }

std::unique_ptr<Listing> FileSystem::list(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return nullptr;
    return std::make_unique<HostListing>(d);
}

bool FileSystem::current_dir(std::string& path) {
    std::vector<char> here(4096);
    // The buffer holds the ending zero too, so a directory name over 4095 bytes fails with ERANGE
    // and `path` stays as it was.
    if (::getcwd(here.data(), here.size()) == nullptr) return false;
    path = here.data();
    return true;
}

void FileSystem::reading_in_order([[maybe_unused]] int fd) {
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

// Starts the writing of changed pages without promising that they are on the disk, so sync() is
// still needed for that.
void FileSystem::start_writing([[maybe_unused]] int fd, [[maybe_unused]] off_t offset,
                               [[maybe_unused]] off_t n) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
#endif
}

FileSystem& file_system() { return *current(); }

FileSystemOverride::FileSystemOverride(FileSystem& replacement) : previous_(current()) {
    current() = &replacement;
}

FileSystemOverride::~FileSystemOverride() { current() = previous_; }

}  // namespace board
