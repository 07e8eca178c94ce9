// Temporary names beside a sysop's file, and the files and links made under them.
#include "common/temp_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "common/file_system.h"
#include "common/files.h"

namespace board {
namespace {

// Builds names from the target's own directory and base name, a fixed mark, six drawn characters
// and a role letter, then claims one by creating a file or a hard link under it. Both makers draw
// again only when the name is already taken. Drawing and recognising share temp_prefix and the
// tail length, so is_temp_of accepts what draw_name produces; a change to the name's shape must
// reach both.
constexpr std::string_view kMark = "~board-temporary~";
constexpr std::size_t kTailLetters = 6;
constexpr int kAttempts = 100;

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A fresh name beside `beside`. Drawn here rather than by the C library, whose draws of random
// bits vary from run to run: the same run makes the same system calls.
std::string draw_name(const std::string& beside, TempRole role) {
    static std::uint64_t state = (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                 static_cast<std::uint64_t>(std::time(nullptr));
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The directory part keeps its slash, so "D/A.DAT" gives "D/.A.DAT.~board-temporary~" and
    // seven more characters; a bare name gets no directory part.
    const std::size_t slash = beside.rfind('/');
    std::string name = beside.substr(0, slash == std::string::npos ? 0 : slash + 1) +
                       temp_prefix(base_of(beside));
    for (std::size_t i = 0; i < kTailLetters; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so each letter comes from
        // the upper 31 bits.
        name += kLetters[(state >> 33) % 62];
    }
    name += static_cast<char>(role);
    return name;
}

}  // namespace

std::string temp_prefix(std::string_view base) {
    std::string prefix = ".";
    prefix += base;
    prefix += '.';
    prefix += kMark;
    return prefix;
}

bool is_temp_of(std::string_view entry, std::string_view base, TempRole* role) {
    const std::string prefix = temp_prefix(base);
    // The exact length keeps the indexing below in range: base "A.DAT" has a 24-character prefix,
    // so an entry must hold 31.
    if (entry.size() != prefix.size() + kTailLetters + 1 || entry.substr(0, prefix.size()) != prefix) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < prefix.size() + kTailLetters; ++i) {
        if (!is_letter_or_digit(entry[i])) return false;
    }
    const char last = entry.back();
    if (last != static_cast<char>(TempRole::kNew) && last != static_cast<char>(TempRole::kKept)) {
        return false;
    }
    if (role != nullptr) *role = static_cast<TempRole>(last);
    return true;
}

int make_temp(const std::string& target, TempRole role, std::string& made) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = draw_name(target, role);
        const int fd = file_system().open(
            name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            made = name;
            return fd;
        }
        // O_EXCL turns a taken name into EEXIST, the one failure a new draw can cure. When all
        // attempts are used up, errno still holds EEXIST.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool link_temp(const std::string& file, const std::string& beside, TempRole role,
               std::string& made) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = draw_name(beside, role);
        // A hard link never replaces an existing name, and it needs `file` and `beside` on the
        // same file system.
        if (file_system().link(file, name) == 0) {
            made = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace board
