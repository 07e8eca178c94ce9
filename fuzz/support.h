// Shared pieces of the fuzz targets: a scratch file the readers open by name, a console that
// keeps what it is shown, a clock fixed at a chosen moment, and a check that aborts loudly.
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

namespace fuzz {

// Stops the run with a message; libFuzzer keeps the input that led here.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = {}) {
    if (!ok) fail(what, detail);
}

// A fresh directory for the whole fuzzing process, made once and removed when it ends.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz.XXXXXX";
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

// Writes `bytes` as the whole content of `path`.
inline void put_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("open for writing", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) fail("write", path);
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
}

// The whole content of `path`; `exists` tells whether there was a file at all.
inline std::string get_file(const std::string& path, bool* exists = nullptr) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (exists) *exists = fd >= 0;
    if (fd < 0) return out;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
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
