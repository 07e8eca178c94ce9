// Shared pieces of the fuzz targets: files kept in memory in place of the host's, a scratch
// directory (in memory where the host has /dev/shm) and its files, a pipe the readers open by
// name, a console that keeps what it is shown, a clock fixed at a chosen moment, and a check that
// aborts loudly.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/console.h"
#include "common/file_system.h"
#include "tests/unit/memory_file_system.h"

namespace fuzz {

// Stops the run with a message; libFuzzer keeps the input that led here.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = {}) {
    if (!ok) fail(what, detail);
}

// The file system the programs use from the first call on, for the whole process: one in
// memory, whose current directory starts empty. A run on it makes no system call for its files.
inline memfs::MemoryFileSystem& memory_files() {
    static memfs::MemoryFileSystem in_memory;
    static const board::FileSystemOverride in_use(in_memory);
    return in_memory;
}

// A fresh directory for the whole fuzzing process, made once and removed when it ends: in
// memory (/dev/shm) where the host has it, unless TMPDIR names another place.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        const bool shm = ::access("/dev/shm", W_OK) == 0;
        std::string pattern =
            std::string(base && *base ? base : shm ? "/dev/shm" : "/tmp") + "/fuzz.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
        return pattern;
    }();
    static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return true;
    }();
    (void)removed_at_exit;
    return dir;
}

// Makes `bytes` the whole content of the open file `fd`: written over the old content, then cut
// to its length, so the pages the file has are kept from input to input.
inline void put_over(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got <= 0) fail("write over a file");
        done += static_cast<std::size_t>(got);
    }
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) fail("ftruncate");
}

// A file of the scratch directory (in memory where the host has /dev/shm), which becomes the
// current directory, named by its bare name: one for the whole fuzzing process, given new
// content for each input. The programs look a name up one part at a time, so a bare name costs
// them one look where /proc/self/fd/N costs four, each in /proc.
class ScratchFile {
  public:
    explicit ScratchFile(const char* name) : path_(name) {
        static const bool entered = ::chdir(scratch_dir().c_str()) == 0;
        if (!entered) fail("chdir", scratch_dir());
        fd_ = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) fail("open for writing", path_);
    }
    ~ScratchFile() { ::close(fd_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void put(std::string_view bytes) { put_over(fd_, bytes); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
};

// A pipe that holds `bytes` (at most its capacity, 64 KiB) and then ends: a file that can only
// be read from the front. Closed again when it goes.
class MemoryPipe {
  public:
    explicit MemoryPipe(std::string_view bytes) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::write(ends[1], bytes.data() + done, bytes.size() - done);
            if (got <= 0) fail("write to a pipe");
            done += static_cast<std::size_t>(got);
        }
        ::close(ends[1]);
        fd_ = ends[0];
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryPipe() { ::close(fd_); }
    MemoryPipe(const MemoryPipe&) = delete;
    MemoryPipe& operator=(const MemoryPipe&) = delete;
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

class StringSink final : public board::ConsoleSink {
  public:
    void put(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

class FixedClock final : public board::Clock {
  public:
    board::LocalTime now() const override { return when; }
    std::int64_t monotonic_ms() const override { return 0; }
    board::LocalTime when{1991, 8, 12, 1, 14, 3, 7};
};

// Reads the fuzz input from the front, one choice at a time; zero once it is used up.
class Choices {
  public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The rest of the input.
    std::string_view rest() const {
        return std::string_view(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzz
