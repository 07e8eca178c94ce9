// The host file layer.
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/signals.h"
#include "common/temp_names.h"

namespace board {
namespace {

// Finds the entries on disk that typed names mean, whatever their case or kind of slash, and
// reads, replaces and extends files through file_system(). Failures that are not answered by a
// return value become IoError stops naming place and file. A reader hands out records from its
// buffer and counts its position by what was taken, not by what was read ahead. A replacement goes
// through create, write, finish and publish in that order: the target keeps its old content until
// the rename, and discard removes what was not published. An appender cuts an old end mark before
// its first line.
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
    // `star` is the last "*" seen and `mark` the place in the name up to which it has taken
    // characters; a later mismatch returns there and lets it take one more. "A*C" on "ABCC": the
    // star takes B, C matches the third character, but a character is left over, so the star takes
    // that C too and the last one matches.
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
    // Stars left at the end match an empty run; any other character left in the pattern means the
    // name was too short.
    return p == pattern.size();
}

std::string join(const std::string& dir, std::string_view part) {
    // An empty directory is the current one: the part has to stay relative and not become "/part".
    if (dir.empty()) return std::string(part);
    if (dir.back() == '/') return dir + std::string(part);
    return dir + "/" + std::string(part);
}

// Calls `visit` with every entry name of `dir` (the current directory when empty). A directory
// that cannot be listed is an access-denied stop at `where`, never an empty one.
template <typename Visit>
void for_each_entry(const std::string& dir, const std::string& where, Visit visit) {
    const std::string shown = dir.empty() ? "." : dir;
    std::unique_ptr<Listing> listing = file_system().list(shown);
    if (!listing) {
        if (errno == ENOENT || errno == ENOTDIR) return;  // nothing there to match
        io_stop_errno(IoOp::kOpen, where, "cannot list the directory " + shown);
    }
    for (;;) {
        const char* name = listing->next();
        if (name == nullptr) break;
        std::string_view entry(name);
        if (entry == "." || entry == "..") continue;
        visit(entry);
    }
    // A null name ends the loop both at the end of the directory and after a failed read, and only
    // errno tells which. It is copied before the listing is released, which may change it, and put
    // back for io_stop_errno to read.
    const int failed = errno;
    listing.reset();
    if (failed != 0) {
        errno = failed;
        io_stop_errno(IoOp::kRead, where, "cannot list the directory " + shown);
    }
}

// "/x" gives "/" and "x", "a/b/x" gives "a/b" and "x", and a bare name gives an empty directory.
// Only "/" separates here; paths from resolve_name have no backslashes left.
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

// "cannot open X: reason" for the current errno.
std::string failed(const char* doing, const std::string& path, int errno_value) {
    return std::string("cannot ") + doing + " " + path + ": " + reason_text(errno_value);
}

[[noreturn]] void stop_for_name(const std::string& path, IoOp op, const std::string& where,
                                const char* what, const char* doing) {
    // missing_name_error makes a file system call of its own, so the first errno is kept for the
    // text. Only ENOENT takes that path, which tells a missing file (2) from a missing directory
    // (3).
    const int saved = errno;
    const int code = saved == ENOENT ? missing_name_error(path) : dos_error(saved, op);
    io_stop(code, place(where, what), failed(doing, path, saved));
}

[[noreturn]] void stop_read_only(const std::string& path, const std::string& where,
                                 const char* what, const char* doing) {
    io_stop(dos::kAccessDenied, place(where, what),
            std::string("cannot ") + doing + " " + path + ": the file is read-only");
}

[[noreturn]] void stop_errno(IoOp op, const std::string& where, const char* what,
                             const char* doing, const std::string& path) {
    const int saved = errno;
    io_stop(dos_error(saved, op), place(where, what), failed(doing, path, saved));
}

// Repeats short and interrupted writes until all is out. A result below `n` means failure, with
// errno holding the reason for the caller.
std::size_t write_all(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = file_system().write(fd, p + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return done;
        }
        if (got == 0) {
            // A write that takes nothing sets no errno, so the caller would report a stale one;
            // ENOSPC becomes DOS number 101.
            errno = ENOSPC;
            return done;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

std::string resolve_name(std::string_view name, const std::string& where) {
    return resolve_name(name, name, where);
}

// Walks the name part by part, with the path found so far in `dir`. An exact entry wins, then one
// that differs only in case; after a part with no entry the rest is joined unseen. The result is
// therefore a usable path for a file still to be made: with a directory "Data" on disk,
// "data\new.txt" gives "Data/new.txt" on a file system that tells case apart.
std::string resolve_name(std::string_view name, std::string_view given, const std::string& where) {
    // Split in the same way as `name`, so that one index finds both spellings of a part. Where the
    // two differ in more than case, the part from `name` is used.
    std::vector<std::string_view> typed;
    for (std::size_t at = 0; at < given.size();) {
        const std::size_t end = std::min(given.find_first_of("/\\", at), given.size());
        if (end > at) typed.push_back(given.substr(at, end - at));
        at = end + 1;
    }
    // Only a leading separator makes the path absolute. Repeated and trailing ones vanish, because
    // the loop skips empty parts.
    std::string dir(!name.empty() && is_separator(name[0]) ? 1 : 0, '/');
    bool looking = true;  // false once a part has no entry: nothing below it can exist
    std::size_t i = 0;
    for (std::size_t index = 0; i < name.size(); ++index) {
        while (i < name.size() && is_separator(name[i])) ++i;
        std::size_t start = i;
        while (i < name.size() && !is_separator(name[i])) ++i;
        if (start == i) break;
        std::string_view part = name.substr(start, i - start);
        // A missing directory is spelled as given; it matches nothing whatever its case.
        const bool last = name.find_first_not_of("/\\", i) == std::string_view::npos;
        const std::string_view spelled =
            !last && index < typed.size() && equal_ignoring_case(typed[index], part) ? typed[index]
                                                                                     : part;
        std::string exact = join(dir, part);
        // "." and ".." are joined without a look-up, as for_each_entry leaves them out and could
        // not match them.
        if (!looking || part == "." || part == "..") {
            dir = join(dir, spelled);
            continue;
        }
        struct stat st {};
        if (file_system().lstat(exact, st) == 0) {
            dir = exact;
            continue;
        }
        // Only "no such entry" sends the look-up to the directory's list; a part that could
        // not be looked at is an error, never a missing file.
        if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) {
            io_stop_errno(IoOp::kOpen, where, "cannot look up " + exact);
        }
        std::string found;
        for_each_entry(dir, where, [&](std::string_view entry) {
            // Several entries may differ only in case. The lowest in byte order is taken, so that
            // the answer does not hang on the order of the listing: "LOG" wins over "log" when
            // "Log" is asked for.
            if (equal_ignoring_case(entry, part) && (found.empty() || entry < found)) {
                found = std::string(entry);
            }
        });
        if (found.empty()) {
            looking = false;
            dir = join(dir, spelled);
        } else {
            dir = join(dir, found);
        }
    }
    return dir;
}

bool EXIST(std::string_view name) {
    std::string path = resolve_name(name, "EXIST");
    if (path.empty()) return false;
    std::string dir, base;
    split_path(path, dir, base);
    // Wildcards work in the last part only, and a directory that matches counts as well as a file.
    if (base.find_first_of("*?") != std::string::npos) {
        bool any = false;
        for_each_entry(dir, "EXIST", [&](std::string_view entry) {
            if (!any && wildcard_match(base, entry)) any = true;
        });
        return any;
    }
    struct stat st {};
    // lstat asks about the name itself, so a directory counts as existing, and so does a link
    // whose target is gone.
    if (file_system().lstat(path, st) == 0) return true;
    if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) {
        io_stop_errno(IoOp::kOpen, "EXIST", "cannot look up " + path);
    }
    return false;
}

bool is_read_only(const std::string& path) {
    struct stat st {};
    if (file_system().stat(path, st) != 0) return false;
    // Tests the mode bits, not what this user may do, so the answer is the same for root: 0444 &
    // 0222 is 0, while 0644 & 0222 leaves 0200. A file that cannot be looked at was answered with
    // false above, which leaves it to the following open to report the reason.
    return (st.st_mode & 0222) == 0;
}

std::string follow_links(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        // Also ends at a name that does not exist, so for a link to a missing file the answer is
        // the place where that file would be.
        if (file_system().lstat(current, st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> text(4096);
        const ssize_t got = file_system().readlink(current, text.data(), text.size());
        // readlink does not say when it cuts a text short, so a full buffer is taken as cut and
        // the link itself is returned.
        if (got <= 0 || static_cast<std::size_t>(got) >= text.size()) return current;
        const std::string points_to(text.data(), static_cast<std::size_t>(got));
        if (points_to[0] == '/') {
            current = points_to;
        } else {
            std::string dir, base;
            split_path(current, dir, base);
            // A relative link counts from the directory that holds it: /bbs/a pointing to data/b
            // leads to /bbs/data/b.
            current = join(dir, points_to);
        }
    }
    return current;  // a loop of links: the open that follows says so
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string here;
    // The path comes back relative when the current directory cannot be told, so callers cannot
    // count on a leading "/".
    if (!file_system().current_dir(here)) return path;
    return join(here, path);
}

std::string directory_of(const std::string& path) {
    std::string dir, base;
    split_path(path, dir, base);
    return dir.empty() ? "." : dir;
}

std::string base_of(const std::string& path) {
    std::string dir, base;
    split_path(path, dir, base);
    return base;
}

// ---------------------------------------------------------------- InFile

InFile::~InFile() {
    // A stop must not leave a destructor, so a failed close goes unreported here; close() reports
    // it.
    if (fd_ >= 0) file_system().close(fd_);
}

// Answers false with errno set where open() would stop, for callers to whom a missing file is no
// error. Place and path are stored before the attempt, so that open() can name them after a
// failure.
bool InFile::try_open(const std::string& path, std::string where) {
    if (fd_ >= 0) file_system().close(fd_);
    fd_ = -1;
    where_ = std::move(where);
    path_ = path;
    int fd = file_system().open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    if (file_system().fstat(fd, st) != 0 || S_ISDIR(st.st_mode)) {
        file_system().close(fd);
        // The host lets a directory be opened for reading, so it is turned away here. errno is set
        // after the close, which could change it.
        errno = EISDIR;
        return false;
    }
    fd_ = fd;
    // Pipes and devices have no size to tell: the largest value stands for "not known yet" until
    // read_raw meets the end.
    size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : UINT64_MAX;
    position_ = 0;
    buffer_pos_ = buffer_end_ = 0;
    file_system().reading_in_order(fd_);
    return true;
}

void InFile::open(const std::string& path, std::string where, bool for_update) {
    // Opening for reading would succeed on a read-only file, and the refusal would come only when
    // the caller tries to replace it.
    if (for_update && is_read_only(path)) stop_read_only(path, where, "open", "open");
    if (!try_open(path, where)) stop_for_name(path, IoOp::kOpen, where_, "open", "open");
}

std::size_t InFile::read_raw(void* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = file_system().read(fd_, buffer, n);
        if (got >= 0) {
            position_ += static_cast<std::uint64_t>(got);
            // The end of a pipe fixes its size, so `position_` must at this moment count all the
            // bytes the file gave; the buffered readers below arrange that before they call.
            if (got == 0 && size_ == UINT64_MAX) size_ = position_;
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) stop_errno(IoOp::kRead, where_, "read", "read", path_);
    }
}

// Leaves the buffer and `position_` alone, so it can be used between calls of read_record. A
// result below `n` means the file ended there, as errors stop.
std::size_t InFile::read_at(void* buffer, std::size_t n, std::uint64_t offset) const {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got =
            file_system().read_at(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (got == 0) break;
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (errno != EINTR) {
            stop_errno(IoOp::kRead, where_, "read", "read", path_);
        }
    }
    return done;
}

// The read buffer of a record file: no larger than the file was when opened (a small file is
// read whole all the same), but at least a page.
std::size_t InFile::record_buffer_size() const {
    // A file of 10000 bytes gets a buffer of 10000, an empty one 4096, and a pipe of unknown size
    // the full 1048576.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(size_, 4096, kRecordBuffer));
}

void InFile::read_record(void* buffer, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        if (buffer_pos_ == buffer_end_) {
            if (buffer_.empty()) buffer_.resize(record_buffer_size());
            // With the buffer used up, `position_` equals what the file gave. The read moves it on
            // by a whole bufferful, so it is put back and grows with each piece taken: after a
            // refill of 4096 bytes and a record of 128 it has grown by 128.
            std::uint64_t before = position_;
            std::size_t got = read_raw(buffer_.data(), buffer_.size());
            position_ = before;  // the logical position advances as records are taken
            buffer_pos_ = 0;
            buffer_end_ = got;
            // The end of the file stops the run even when no byte of this record was read, so a
            // caller must know beforehand that a record follows.
            if (got == 0) {
                io_stop(dos::kShortRead, place(where_, "read"),
                        "cannot read " + path_ + ": the file ends inside a record");
            }
        }
        std::size_t take = std::min(n - done, buffer_end_ - buffer_pos_);
        std::memcpy(out + done, buffer_.data() + buffer_pos_, take);
        buffer_pos_ += take;
        position_ += take;
        done += take;
    }
}

// Looks ahead without taking: the bytes stay in the buffer for read_record and `position_` ends as
// it began. Fewer than `n` come back only when the file ends first.
std::size_t InFile::peek(void* buffer, std::size_t n) {
    if (buffer_.size() < std::max(record_buffer_size(), n)) {
        buffer_.resize(std::max(record_buffer_size(), n));
    }
    // With the unread bytes at the front, the loop below always has room behind `buffer_end_`; a
    // read into no room would give 0 and pass for the end of the file. The two ranges may overlap,
    // hence memmove.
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
    // Cleared before the close, so that after a stop the destructor does not close the same number
    // again, which could by then belong to another file.
    fd_ = -1;
    if (file_system().close(fd) != 0) stop_errno(IoOp::kOther, where_, "close", "close", path_);
}

// ---------------------------------------------------------------- ReplacementFile

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::create(const std::string& target, std::string where) {
    discard();
    written_ = handed_ = 0;
    where_ = std::move(where);
    // A rename replaces the name itself, so publishing onto a link would put a plain file in its
    // place and leave the file it points to unchanged.
    target_ = follow_links(target);
    struct stat st {};
    const bool exists = file_system().stat(target_, st) == 0;
    // A missing target is no error, since the file is then simply new. The checks on the target
    // come before the temporary file is made, so a refusal leaves nothing to remove.
    if (!exists && errno != ENOENT && errno != ENOTDIR) {
        stop_for_name(target_, IoOp::kOpen, where_, "create", "look up");
    }
    if (exists && S_ISDIR(st.st_mode)) {
        io_stop(dos::kAccessDenied, place(where_, "create"),
                "cannot create " + target_ + ": " + reason_text(EISDIR));
    }
    if (exists && (st.st_mode & 0222) == 0) stop_read_only(target_, where_, "create", "replace");
    std::string name;
    {
        // A signal between making the temporary file and registering it would leave it behind.
        SignalBlock hold;
        int fd = make_temp(target_, TempRole::kNew, name);
        if (fd < 0) stop_for_name(target_, IoOp::kOpen, where_, "create", "create");
        fd_ = fd;
        temp_ = name;
        slot_ = register_temp(temp_);
    }
    mode_t mode;
    if (exists) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            // Allowed only to some users.
            int ignored = file_system().fchown(fd_, st.st_uid, st.st_gid);
            (void)ignored;
        }
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0666 & ~022 = 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Comes after fchown, because a change of owner may clear the set-user-ID and set-group-ID
    // bits.
    if (file_system().fchmod(fd_, mode) != 0) {
        stop_errno(IoOp::kOther, where_, "create", "create", target_);
    }
    // Filled once so the buffer's pages are in memory from the start: a small file then takes
    // as much memory as a large one.
    buffer_.assign(buffer_size_, 0);
    // Clearing keeps the storage, so the inserts in write(), which stay within `buffer_size_`,
    // need no new memory.
    buffer_.clear();
}

void ReplacementFile::flush_buffer() {
    if (buffer_.empty()) return;
    write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void ReplacementFile::write_out(const void* data, std::size_t n) {
    if (write_all(fd_, data, n) != n) stop_errno(IoOp::kWrite, where_, "write", "write the new", target_);
    written_ += n;
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    // A large file is handed to the disk as it is written, so that the sync at the end has
    // little left to wait for. Only a hint: a failure shows in the sync.
    constexpr std::uint64_t kStartWriting = 8 * 1024 * 1024;
    // `handed_` is the end of what was already announced, so each hint covers only the bytes
    // since. With writes of 1 MiB the first comes after the eighth and covers bytes 0 to 8388607.
    if (written_ - handed_ >= kStartWriting) {
        file_system().start_writing(fd_, static_cast<off_t>(handed_),
                                    static_cast<off_t>(written_ - handed_));
        handed_ = written_;
    }
#endif
}

void ReplacementFile::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Sending the buffer out first keeps the bytes in order when a large block then bypasses it. A
    // block of exactly `buffer_size_` passes this test only when the buffer is empty, so nothing
    // is overtaken.
    if (buffer_.size() + n > buffer_size_) flush_buffer();
    if (n >= buffer_size_) {
        write_out(p, n);
        return;
    }
    buffer_.insert(buffer_.end(), p, p + n);
}

// Has to run before publish(): the content is synced under the temporary name, so that a crash
// soon after the rename does not find the target's name on data that never reached the disk. After
// a stop here the temporary name is still set, and discard() removes the file.
void ReplacementFile::finish() {
    flush_buffer();
    // A file system that cannot sync at all (EINVAL) is taken as it is.
    if (file_system().sync(fd_) != 0 && errno != EINVAL) {
        stop_errno(IoOp::kWrite, where_, "close", "sync the new", target_);
    }
    int fd = fd_;
    fd_ = -1;
    if (file_system().close(fd) != 0) stop_errno(IoOp::kWrite, where_, "close", "close the new", target_);
}

void ReplacementFile::publish() {
    // The rename swaps the files in one step, so another program opening the target gets the old
    // content or the new, never a part. On failure `temp_` stays set for discard().
    if (file_system().rename(temp_, target_) != 0) {
        stop_errno(IoOp::kOther, where_, "rename", ("rename " + temp_ + " to").c_str(), target_);
    }
    published();
}

void ReplacementFile::published() {
    unregister_temp(slot_);
    slot_ = -1;
    // discard(), which the destructor runs too, unlinks whatever name is left here.
    temp_.clear();
}

void ReplacementFile::discard() {
    if (fd_ >= 0) file_system().close(fd_);
    fd_ = -1;
    if (!temp_.empty()) file_system().unlink(temp_);
    temp_.clear();
    // The registration goes after the file: the other way round, a signal between the two would
    // leave the file behind.
    unregister_temp(slot_);
    slot_ = -1;
}

// ---------------------------------------------------------------- AppendFile

AppendFile::~AppendFile() {
    if (fd_ >= 0) file_system().close(fd_);
}

void AppendFile::open_existing(const std::string& path, std::string where) {
    where_ = std::move(where);
    path_ = path;
    if (is_read_only(path)) stop_read_only(path, where_, "open", "open");
    // O_APPEND puts each write at the end as it is at that moment, behind lines another program
    // has added meanwhile. Reading is needed as well, for the search for the end mark.
    int fd = file_system().open(path, O_RDWR | O_APPEND | O_CLOEXEC, 0);
    if (fd < 0) stop_for_name(path, IoOp::kOpen, where_, "open", "open");
    fd_ = fd;
    // The cut waits for the first line, so opening alone does not change the file.
    cut_done_ = false;
}

bool AppendFile::create_new(const std::string& path, std::string where) {
    where_ = std::move(where);
    path_ = path;
    // O_EXCL makes the test for an existing file and the creation one step. When another program
    // was first, the answer is false with errno EEXIST.
    int fd = file_system().open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    fd_ = fd;
    cut_done_ = true;  // a new file holds no end mark
    return true;
}

// Compares device and inode, not names, and so notices when `path` has come to mean another file
// than the open one, as after a rename by another program.
bool AppendFile::is_file(const std::string& path) const {
    struct stat opened {}, named {};
    return fd_ >= 0 && file_system().fstat(fd_, opened) == 0 &&
           file_system().stat(path, named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void AppendFile::cut_at_end_mark() {
    cut_done_ = true;
    struct stat st {};
    if (file_system().fstat(fd_, st) != 0) stop_errno(IoOp::kOther, where_, "seek", "read", path_);
    if (!S_ISREG(st.st_mode) || st.st_size == 0) return;
    // Only the last 128 bytes are searched, and the first mark among them is where the file is
    // cut. In a file of 1000 bytes with a mark at 990, `from` is 872, the mark is found at index
    // 118 and the cut falls at 990. A mark further forward stays.
    const off_t tail = std::min<off_t>(st.st_size, 128);
    const off_t from = st.st_size - tail;
    char bytes[128];
    ssize_t got = file_system().read_at(fd_, bytes, static_cast<std::size_t>(tail), from);
    if (got < 0) stop_errno(IoOp::kRead, where_, "read", "read", path_);
    const void* mark = std::memchr(bytes, 26, static_cast<std::size_t>(got));
    if (mark == nullptr) return;
    const off_t cut = from + (static_cast<const char*>(mark) - bytes);
    if (file_system().truncate(fd_, cut) != 0) {
        stop_errno(IoOp::kWrite, where_, "truncate", "cut", path_);
    }
}

void AppendFile::write_line(std::string_view text) {
    if (!cut_done_) cut_at_end_mark();
    // Text and line end go out together, in one call unless the write falls short; written apart,
    // a line of another program could land between them.
    std::string line(text);
    line += "\r\n";
    struct stat st {};
    const bool known = file_system().fstat(fd_, st) == 0 && S_ISREG(st.st_mode);
    const std::size_t written = write_all(fd_, line.data(), line.size());
    if (written != line.size()) {
        const int saved = errno;
        // The part line is taken back only while the file ends with it: a line another
        // program added since is never cut.
        struct stat now {};
        // With 500 bytes before and 30 of 80 written, a size of 530 is cut back to 500; any other
        // size is left alone.
        if (known && written > 0 && file_system().fstat(fd_, now) == 0 &&
            now.st_size == st.st_size + static_cast<off_t>(written)) {
            int ignored = file_system().truncate(fd_, st.st_size);
            (void)ignored;
        }
        errno = saved;
        stop_errno(IoOp::kWrite, where_, "write", "write", path_);
    }
}

// Answers false instead of stopping, so the caller decides what a failed sync means.
bool AppendFile::sync() {
    // A file system that cannot sync (EINVAL), and a log that is no regular file, are taken
    // as they are.
    return file_system().sync(fd_) == 0 || errno == EINVAL || errno == EROFS;
}

void AppendFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (file_system().close(fd) != 0) stop_errno(IoOp::kWrite, where_, "close", "close", path_);
}

// Drops the result of the close, where close() would stop on it; both leave `fd_` at -1, so
// closing again does nothing.
void AppendFile::close_quietly() {
    if (fd_ >= 0) file_system().close(fd_);
    fd_ = -1;
}

// ---------------------------------------------------------------- erase, rename

void erase_file(const std::string& path, std::string where) {
    struct stat st {};
    // unlink needs write permission on the directory, not on the file, so without this test a
    // read-only file would be erased; DOS refuses that with access denied.
    if (file_system().stat(path, st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) {
        stop_read_only(path, where, "erase", "erase");
    }
    if (file_system().unlink(path) != 0) {
        if (errno == EISDIR) {
            io_stop(dos::kAccessDenied, place(where, "erase"), failed("erase", path, EISDIR));
        }
        stop_for_name(path, IoOp::kOther, where, "erase", "erase");
    }
}

void rename_file(const std::string& from, const std::string& to, std::string where) {
    if (file_system().rename(from, to) != 0) {
        // A missing name on the new side (its directory) is the one to report when the file
        // itself is there.
        const int saved = errno;
        struct stat st {};
        const bool from_exists = saved == ENOENT && file_system().lstat(from, st) == 0;
        errno = saved;
        const int code = saved == ENOENT ? missing_name_error(from_exists ? to : from)
                                         : dos_error(saved, IoOp::kOther);
        io_stop(code, place(where, "rename"),
                "cannot rename " + from + " to " + to + ": " + reason_text(saved));
    }
}

}  // namespace board
