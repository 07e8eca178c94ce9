// Shared pieces of the fuzz targets: files kept in memory in place of the host's, a console that
// keeps what it is shown, a clock fixed at a chosen moment, and a check that aborts loudly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
