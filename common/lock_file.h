// The lock file beside a sysop's file (".NAME-lock"): one run at a time over that file, held
// with flock so that the kernel lets go when the process dies.
//
// The lock file is opened without following a link and without waiting, and must be a regular
// file: a lock that cannot be had for any other reason stops the run with a line naming the
// lock file and the reason, never a run that goes on unlocked, spins or hangs. Only a directory
// that can take no new file at all (missing, not writable) is passed over: nothing in it can be
// replaced, and the run stops where it would have written there. A run removes the lock file
// when it lets go, while still holding it, so a run waiting for it takes it anew.
#pragma once

#include <functional>
#include <string>

namespace board {

class LockFile {
  public:
    LockFile() = default;
    ~LockFile() { release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock of `file`; when another run holds it, `waiting` is called once and the
    // run waits for it. Stops (IoError at `where`) when it cannot be had.
    void take(const std::string& file, const std::string& where,
              const std::function<void()>& waiting);
    void release();
    bool held() const { return fd_ >= 0; }

  private:
    std::string path_;
    int fd_ = -1;
    int slot_ = -1;
};

// The lock file's name for `file`.
std::string lock_name(const std::string& file);

}  // namespace board
