// A file system for unit tests that passes every call on to another one (the host's, or one in
// memory) and counts the calls of chosen kinds; at the counted call numbered `at` it fails that
// call with a chosen errno, or ends the run there as a kill or a power cut would.
//
// Over the host's file system a kill ends the process on the spot (_exit(kKilledExit)), so it is
// made in a child process. Over a MemoryFileSystem it is made in the process: the file system is
// copied at that moment as the kill or the power cut leaves it (MemoryFileSystem::kill_image,
// power_cut_image), and from then on every call fails with EIO, so the run unwinds without
// touching anything that matters; the test goes on from image(). Calls from several threads
// at once are counted in the order they come.
#pragma once

#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/file_system.h"
#include "tests/unit/memory_file_system.h"

namespace faultfs {

enum class Call {
    kOpen,
    kRead,
    kReadAt,
    kWrite,
    kSync,
    kClose,
    kTruncate,
    kStat,
    kLstat,
    kFstat,
    kReadlink,
    kChmod,
    kFchmod,
    kFchown,
    kLink,
    kRename,
    kUnlink,
    kFlock,
    kList,        // a directory opened to be listed
    kListRead,    // each name read from a listing, and its end
    kCurrentDir,
    kEnd
};

inline const char* name_of(Call call) {
    static const char* const kNames[] = {
        "open",  "read",   "read_at", "write",  "sync", "close", "truncate", "stat",
        "lstat", "fstat",  "readlink", "chmod", "fchmod", "fchown", "link",  "rename",
        "unlink", "flock", "list",    "list read", "current_dir"};
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<std::size_t>(Call::kEnd));
    return kNames[static_cast<std::size_t>(call)];
}

// A set of kinds of call.
class Calls {
  public:
    Calls(std::initializer_list<Call> calls) {
        for (Call call : calls) set_.set(static_cast<std::size_t>(call));
    }
    static Calls all() {
        Calls out({});
        out.set_.set();
        return out;
    }
    Calls without(Call call) const {
        Calls out = *this;
        out.set_.reset(static_cast<std::size_t>(call));
        return out;
    }
    bool has(Call call) const { return set_.test(static_cast<std::size_t>(call)); }

  private:
    std::bitset<static_cast<std::size_t>(Call::kEnd)> set_;
};

// Every call that makes, changes, syncs, locks or removes a file, and every look at a name or
// an open file's state: what a commit rests on. Reads of data and listings left out.
inline Calls changing_calls() {
    return {Call::kOpen,   Call::kWrite,  Call::kSync,  Call::kClose, Call::kTruncate,
            Call::kStat,   Call::kLstat,  Call::kFstat, Call::kChmod, Call::kFchmod,
            Call::kFchown, Call::kLink,   Call::kRename, Call::kUnlink, Call::kFlock};
}

enum class Fault {
    kFail,      // the call fails with the chosen errno
    kKill,      // the run ends there: on the host by _exit, in memory as kill_image() keeps it
    kPowerCut,  // in memory only: what power_cut_image() keeps
};

// The exit status of a process killed over the host's file system.
constexpr int kKilledExit = 99;

class FaultFileSystem final : public board::FileSystem {
  public:
    // Counts the calls of the kinds `counted` made on `under`; the one numbered `at` (from 1; 0
    // for none) meets `fault`, a failure with `error`.
    FaultFileSystem(board::FileSystem& under, Calls counted, long at, Fault fault = Fault::kFail,
                    int error = EIO)
        : under_(under),
          memory_(dynamic_cast<memfs::MemoryFileSystem*>(&under)),
          counted_(counted),
          at_(at),
          fault_(fault),
          error_(error) {
        if (fault == Fault::kPowerCut && memory_ == nullptr) {
            throw std::logic_error("a power cut is made on a file system in memory only");
        }
    }

    // The counted calls made so far: fewer than `at` when the run ended before the fault.
    long calls() const { return calls_; }
    // Whether the fault was met, and at what kind of call.
    bool struck() const { return struck_; }
    Call struck_at() const { return struck_at_; }
    // After a kill or power cut in memory: the file system as it left it.
    std::unique_ptr<memfs::MemoryFileSystem> image() { return std::move(image_); }

    int open(const std::string& path, int flags, mode_t mode) override {
        return hit(Call::kOpen) ? -1 : under_.open(path, flags, mode);
    }
    ssize_t read(int fd, void* data, std::size_t n) override {
        return hit(Call::kRead) ? -1 : under_.read(fd, data, n);
    }
    ssize_t read_at(int fd, void* data, std::size_t n, off_t offset) override {
        return hit(Call::kReadAt) ? -1 : under_.read_at(fd, data, n, offset);
    }
    ssize_t write(int fd, const void* data, std::size_t n) override {
        return hit(Call::kWrite) ? -1 : under_.write(fd, data, n);
    }
    int sync(int fd) override { return hit(Call::kSync) ? -1 : under_.sync(fd); }
    int close(int fd) override {
        if (!hit(Call::kClose)) return under_.close(fd);
        const int e = errno;
        under_.close(fd);  // as the host does: the descriptor is gone all the same
        errno = e;
        return -1;
    }
    int truncate(int fd, off_t size) override {
        return hit(Call::kTruncate) ? -1 : under_.truncate(fd, size);
    }
    int stat(const std::string& path, struct stat& st) override {
        return hit(Call::kStat) ? -1 : under_.stat(path, st);
    }
    int lstat(const std::string& path, struct stat& st) override {
        return hit(Call::kLstat) ? -1 : under_.lstat(path, st);
    }
    int fstat(int fd, struct stat& st) override {
        return hit(Call::kFstat) ? -1 : under_.fstat(fd, st);
    }
    ssize_t readlink(const std::string& path, char* text, std::size_t n) override {
        return hit(Call::kReadlink) ? -1 : under_.readlink(path, text, n);
    }
    int chmod(const std::string& path, mode_t mode) override {
        return hit(Call::kChmod) ? -1 : under_.chmod(path, mode);
    }
    int fchmod(int fd, mode_t mode) override {
        return hit(Call::kFchmod) ? -1 : under_.fchmod(fd, mode);
    }
    int fchown(int fd, uid_t owner, gid_t group) override {
        return hit(Call::kFchown) ? -1 : under_.fchown(fd, owner, group);
    }
    int link(const std::string& from, const std::string& to) override {
        return hit(Call::kLink) ? -1 : under_.link(from, to);
    }
    int rename(const std::string& from, const std::string& to) override {
        return hit(Call::kRename) ? -1 : under_.rename(from, to);
    }
    int unlink(const std::string& path) override {
        return hit(Call::kUnlink) ? -1 : under_.unlink(path);
    }
    int flock(int fd, int operation) override {
        return hit(Call::kFlock) ? -1 : under_.flock(fd, operation);
    }
    std::unique_ptr<board::Listing> list(const std::string& dir) override {
        if (hit(Call::kList)) return nullptr;
        std::unique_ptr<board::Listing> listing = under_.list(dir);
        if (listing == nullptr) return nullptr;
        return std::make_unique<CountedListing>(*this, std::move(listing));
    }
    bool current_dir(std::string& path) override {
        return !hit(Call::kCurrentDir) && under_.current_dir(path);
    }
    void reading_in_order(int fd) override {
        if (!dead_) under_.reading_in_order(fd);
    }
    void start_writing(int fd, off_t offset, off_t n) override {
        if (!dead_) under_.start_writing(fd, offset, n);
    }

  private:
    class CountedListing final : public board::Listing {
      public:
        CountedListing(FaultFileSystem& owner, std::unique_ptr<board::Listing> under)
            : owner_(owner), under_(std::move(under)) {}
        const char* next() override { return owner_.hit(Call::kListRead) ? nullptr : under_->next(); }

      private:
        FaultFileSystem& owner_;
        std::unique_ptr<board::Listing> under_;
    };

    // True (errno set) when this call is to fail: the one struck, or any after a kill.
    bool hit(Call call) {
        if (dead_) {
            errno = EIO;
            return true;
        }
        if (!counted_.has(call) || ++calls_ != at_) return false;
        struck_ = true;
        struck_at_ = call;
        if (fault_ == Fault::kFail) {
            errno = error_;
            return true;
        }
        if (memory_ == nullptr) _exit(kKilledExit);
        image_ = fault_ == Fault::kPowerCut ? memory_->power_cut_image() : memory_->kill_image();
        dead_ = true;
        errno = EIO;
        return true;
    }

    board::FileSystem& under_;
    memfs::MemoryFileSystem* memory_;
    Calls counted_;
    long at_;
    Fault fault_;
    int error_;
    std::atomic<long> calls_ = 0;
    bool struck_ = false;
    Call struck_at_ = Call::kEnd;
    std::atomic<bool> dead_ = false;
    std::unique_ptr<memfs::MemoryFileSystem> image_;
};

// True when a run may still have committed although the call `fs` failed: none failed, or one
// that is no step of the commit before its commit point. Every open, read, write, sync, link,
// rename, truncate and lock is one; a failed removal or close may be tidying after it, a failed
// look at a name or an open file is taken as what it most likely means (no link to follow, a
// lock file to take again).
inline bool may_have_committed(const FaultFileSystem& fs) {
    if (!fs.struck()) return true;
    for (Call step : {Call::kOpen, Call::kRead, Call::kReadAt, Call::kWrite, Call::kSync,
                      Call::kLink, Call::kRename, Call::kTruncate, Call::kFlock}) {
        if (fs.struck_at() == step) return false;
    }
    return true;
}

}  // namespace faultfs
