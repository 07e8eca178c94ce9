// The host file layer.
#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "common/signals.h"

namespace board {
namespace {

constexpr std::size_t kRecordBuffer = 1024 * 1024;  // large reads and writes: few system calls

bool is_separator(char c) { return c == '/' || c == '\\'; }

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// "*" any run of characters, "?" any one character; letters compared ignoring case.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string join(const std::string& dir, std::string_view part) {
    if (dir.empty()) return std::string(part);
    if (dir.back() == '/') return dir + std::string(part);
    return dir + "/" + std::string(part);
}

// Calls `visit` with every entry name of `dir` (the current directory when empty).
template <typename Visit>
void for_each_entry(const std::string& dir, Visit visit) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        visit(entry);
    }
    ::closedir(d);
}

void split_path(const std::string& path, std::string& dir, std::string& base) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        dir.clear();
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

std::string place(const std::string& where, const char* op) { return where + "/" + op; }

[[noreturn]] void stop_for_name(const std::string& path, IoOp op, const std::string& where,
                                const char* what) {
    const int saved = errno;
    if (saved == ENOENT) io_stop(missing_name_error(path), place(where, what));
    io_stop(dos_error(saved, op), place(where, what));
}

std::size_t write_all(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::write(fd, p + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return done;
        }
        if (got == 0) {
            errno = ENOSPC;
            return done;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

std::string resolve_name(std::string_view name) {
    std::string dir(!name.empty() && is_separator(name[0]) ? 1 : 0, '/');
    bool looking = true;  // false once a part has no entry: nothing below it can exist
    std::size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && is_separator(name[i])) ++i;
        std::size_t start = i;
        while (i < name.size() && !is_separator(name[i])) ++i;
        if (start == i) break;
        std::string_view part = name.substr(start, i - start);
        std::string exact = join(dir, part);
        if (!looking || part == "." || part == "..") {
            dir = exact;
            continue;
        }
        struct stat st {};
        if (::lstat(exact.c_str(), &st) == 0) {
            dir = exact;
            continue;
        }
        std::string found;
        for_each_entry(dir, [&](std::string_view entry) {
            if (equal_ignoring_case(entry, part) && (found.empty() || entry < found)) {
                found = std::string(entry);
            }
        });
        if (found.empty()) {
            looking = false;
            dir = exact;
        } else {
            dir = join(dir, found);
        }
    }
    return dir;
}

bool EXIST(std::string_view name) {
    std::string path = resolve_name(name);
    if (path.empty()) return false;
    std::string dir, base;
    split_path(path, dir, base);
    if (base.find_first_of("*?") != std::string::npos) {
        bool any = false;
        for_each_entry(dir, [&](std::string_view entry) {
            if (!any && wildcard_match(base, entry)) any = true;
        });
        return any;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_read_only(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & 0222) == 0;
}

// ---------------------------------------------------------------- InFile

InFile::~InFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InFile::try_open(const std::string& path, std::string where) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    where_ = std::move(where);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    fd_ = fd;
    size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : UINT64_MAX;
    position_ = 0;
    buffer_pos_ = buffer_end_ = 0;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

void InFile::open(const std::string& path, std::string where, bool for_update) {
    if (for_update && is_read_only(path)) io_stop(dos::kAccessDenied, place(where, "open"));
    if (!try_open(path, where)) stop_for_name(path, IoOp::kOpen, where_, "open");
}

std::size_t InFile::read_raw(void* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0) {
            position_ += static_cast<std::uint64_t>(got);
            if (got == 0 && size_ == UINT64_MAX) size_ = position_;
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) io_stop_errno(IoOp::kRead, place(where_, "read"));
    }
}

std::size_t InFile::read_at(void* buffer, std::size_t n, std::uint64_t offset) const {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (got == 0) break;
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (errno != EINTR) {
            io_stop_errno(IoOp::kRead, place(where_, "read"));
        }
    }
    return done;
}

// The read buffer of a record file: no larger than the file was when opened (a small file is
// read whole all the same), but at least a page.
std::size_t InFile::record_buffer_size() const {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(size_, 4096, kRecordBuffer));
}

void InFile::read_record(void* buffer, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        if (buffer_pos_ == buffer_end_) {
            if (buffer_.empty()) buffer_.resize(record_buffer_size());
            std::uint64_t before = position_;
            std::size_t got = read_raw(buffer_.data(), buffer_.size());
            position_ = before;  // the logical position advances as records are taken
            buffer_pos_ = 0;
            buffer_end_ = got;
            if (got == 0) io_stop(dos::kShortRead, place(where_, "read"));
        }
        std::size_t take = std::min(n - done, buffer_end_ - buffer_pos_);
        std::memcpy(out + done, buffer_.data() + buffer_pos_, take);
        buffer_pos_ += take;
        position_ += take;
        done += take;
    }
}

std::size_t InFile::peek(void* buffer, std::size_t n) {
    if (buffer_.size() < std::max(record_buffer_size(), n)) {
        buffer_.resize(std::max(record_buffer_size(), n));
    }
    if (buffer_end_ - buffer_pos_ < n && buffer_pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + buffer_pos_, buffer_end_ - buffer_pos_);
        buffer_end_ -= buffer_pos_;
        buffer_pos_ = 0;
    }
    while (buffer_end_ - buffer_pos_ < n) {
        // read_raw counts the bytes the file gave, so a pipe's end sets its size right.
        const std::uint64_t taken = position_;
        position_ = taken + (buffer_end_ - buffer_pos_);
        const std::size_t got =
            read_raw(buffer_.data() + buffer_end_, buffer_.size() - buffer_end_);
        position_ = taken;
        if (got == 0) break;
        buffer_end_ += got;
    }
    const std::size_t have = std::min(n, buffer_end_ - buffer_pos_);
    std::memcpy(buffer, buffer_.data() + buffer_pos_, have);
    return have;
}

void InFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) io_stop_errno(IoOp::kOther, place(where_, "close"));
}

// ---------------------------------------------------------------- ReplacementFile

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::create(const std::string& target, std::string where) {
    discard();
    written_ = handed_ = 0;
    where_ = std::move(where);
    target_ = target;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0)) {
        io_stop(dos::kAccessDenied, place(where_, "create"));
    }
    std::string dir, base;
    split_path(target, dir, base);
    std::string pattern = join(dir, "." + base + ".XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    {
        // A signal between making the temporary file and registering it would leave it behind.
        SignalBlock hold;
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) stop_for_name(target, IoOp::kOpen, where_, "create");
        fd_ = fd;
        temp_ = name.data();
        slot_ = register_temp(temp_);
    }
    mode_t mode;
    if (exists) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            int ignored = ::fchown(fd_, st.st_uid, st.st_gid);  // allowed only to some users
            (void)ignored;
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) io_stop_errno(IoOp::kOther, place(where_, "create"));
    // Filled once so the buffer's pages are in memory from the start: a small file then takes
    // as much memory as a large one.
    buffer_.assign(buffer_size_, 0);
    buffer_.clear();
}

void ReplacementFile::flush_buffer() {
    if (buffer_.empty()) return;
    write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void ReplacementFile::write_out(const void* data, std::size_t n) {
    if (write_all(fd_, data, n) != n) io_stop_errno(IoOp::kWrite, place(where_, "write"));
    written_ += n;
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    // A large file is handed to the disk as it is written, so that the sync at the end has
    // little left to wait for. Only a hint: a failure shows in the sync.
    constexpr std::uint64_t kStartWriting = 8 * 1024 * 1024;
    if (written_ - handed_ >= kStartWriting) {
        ::sync_file_range(fd_, static_cast<off_t>(handed_), static_cast<off_t>(written_ - handed_),
                          SYNC_FILE_RANGE_WRITE);
        handed_ = written_;
    }
#endif
}

void ReplacementFile::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (buffer_.size() + n > buffer_size_) flush_buffer();
    if (n >= buffer_size_) {
        write_out(p, n);
        return;
    }
    buffer_.insert(buffer_.end(), p, p + n);
}

void ReplacementFile::finish() {
    flush_buffer();
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        io_stop_errno(IoOp::kWrite, place(where_, "close"));
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) io_stop_errno(IoOp::kWrite, place(where_, "close"));
}

void ReplacementFile::publish() {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        io_stop_errno(IoOp::kOther, place(where_, "rename"));
    }
    unregister_temp(slot_);
    slot_ = -1;
    temp_.clear();
}

void ReplacementFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    unregister_temp(slot_);
    slot_ = -1;
}

// ---------------------------------------------------------------- AppendFile

AppendFile::~AppendFile() {
    if (fd_ >= 0) ::close(fd_);
}

void AppendFile::open_existing(const std::string& path, std::string where) {
    where_ = std::move(where);
    if (is_read_only(path)) io_stop(dos::kAccessDenied, place(where_, "open"));
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) stop_for_name(path, IoOp::kOpen, where_, "open");
    fd_ = fd;
    cut_done_ = false;
}

bool AppendFile::create_new(const std::string& path, std::string where) {
    where_ = std::move(where);
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    fd_ = fd;
    cut_done_ = true;  // a new file holds no end mark
    return true;
}

bool AppendFile::is_file(const std::string& path) const {
    struct stat opened {}, named {};
    return fd_ >= 0 && ::fstat(fd_, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void AppendFile::cut_at_end_mark() {
    cut_done_ = true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) io_stop_errno(IoOp::kOther, place(where_, "seek"));
    if (!S_ISREG(st.st_mode) || st.st_size == 0) return;
    const off_t tail = std::min<off_t>(st.st_size, 128);
    const off_t from = st.st_size - tail;
    char bytes[128];
    ssize_t got = ::pread(fd_, bytes, static_cast<std::size_t>(tail), from);
    if (got < 0) io_stop_errno(IoOp::kRead, place(where_, "read"));
    const void* mark = std::memchr(bytes, 26, static_cast<std::size_t>(got));
    if (mark == nullptr) return;
    const off_t cut = from + (static_cast<const char*>(mark) - bytes);
    if (::ftruncate(fd_, cut) != 0) io_stop_errno(IoOp::kWrite, place(where_, "truncate"));
}

void AppendFile::write_line(std::string_view text) {
    if (!cut_done_) cut_at_end_mark();
    std::string line(text);
    line += "\r\n";
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    last_line_at_ = -1;
    if (write_all(fd_, line.data(), line.size()) != line.size()) {
        const int saved = errno;
        if (known) {
            int ignored = ::ftruncate(fd_, st.st_size);  // take the part line back
            (void)ignored;
        }
        errno = saved;
        io_stop_errno(IoOp::kWrite, place(where_, "write"));
    }
    if (known) last_line_at_ = st.st_size;
}

void AppendFile::take_back_last_line() {
    if (fd_ < 0 || last_line_at_ < 0) return;
    const off_t size = last_line_at_;
    last_line_at_ = -1;
    if (::ftruncate(fd_, size) != 0) io_stop_errno(IoOp::kWrite, place(where_, "truncate"));
}

void AppendFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) io_stop_errno(IoOp::kWrite, place(where_, "close"));
}

// ---------------------------------------------------------------- erase, rename

void erase_file(const std::string& path, std::string where) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) {
        io_stop(dos::kAccessDenied, place(where, "erase"));
    }
    if (::unlink(path.c_str()) != 0) {
        if (errno == EISDIR) io_stop(dos::kAccessDenied, place(where, "erase"));
        stop_for_name(path, IoOp::kOther, where, "erase");
    }
}

void rename_file(const std::string& from, const std::string& to, std::string where) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // A missing name on the new side (its directory) is the one to report when the file
        // itself is there.
        const int saved = errno;
        struct stat st {};
        const bool from_exists = saved == ENOENT && ::lstat(from.c_str(), &st) == 0;
        errno = saved;
        stop_for_name(from_exists ? to : from, IoOp::kOther, where, "rename");
    }
}

}  // namespace board
