// Locks, the commit record, and the renames that put a run's files in place.
#include "common/commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#include "common/disk.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/signals.h"

namespace board {
namespace {

constexpr const char* kRecordHead = "board commit record 1\n";

std::string beside(const std::string& path, const std::string& suffix) {
    return directory_of(path) + "/." + base_of(path) + suffix;
}

std::string record_name(const std::string& main) { return beside(main, "-commit"); }
std::string undo_name(const std::string& main) { return beside(main, "-undo"); }
std::string lock_name(const std::string& path) { return beside(path, "-lock"); }

// The name a file of the run has for the commit: links followed, absolute.
std::string settled(const std::string& path) { return absolute_path(follow_links(path)); }

// False only when there is no such file; true too when it cannot be looked at (errno set).
bool exists(const std::string& path, bool& failed) {
    struct stat st {};
    failed = false;
    if (disk().look(path, st) == 0) return true;
    failed = errno != ENOENT;
    return failed;
}

[[noreturn]] void stop(IoOp op, const std::string& where, const std::string& doing) {
    io_stop_errno(op, where, "cannot " + doing);
}

// ---------------------------------------------------------------- the record

// One step of the record: a rename that is done only while its source exists, or a removal.
struct Step {
    bool rename = false;
    std::string from;  // the file renamed, or the file removed
    std::string to;
};

std::uint64_t checksum(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

std::string field(const std::string& path) { return std::to_string(path.size()) + ":" + path; }

// A file the caller's last words are added to, and its size before them: a record whose
// witness has not grown was left before the last words were written, and is undone.
struct Witness {
    std::string path;
    long long size = -1;
};

std::string encode(const std::vector<Step>& forward, const std::vector<Step>& undo,
                   const Witness& witness) {
    std::string out = kRecordHead;
    if (witness.size >= 0) {
        out += "witness " + field(witness.path) + " " + std::to_string(witness.size) + "\n";
    }
    auto section = [&](const char* name, const std::vector<Step>& steps) {
        out += name;
        out += '\n';
        for (const Step& s : steps) {
            out += s.rename ? "rename " + field(s.from) + " " + field(s.to)
                            : "remove " + field(s.from);
            out += '\n';
        }
    };
    section("forward", forward);
    section("undo", undo);
    char sum[32];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(checksum(out)));
    return out + "end " + sum + "\n";
}

// Reads "N:path" at `at`.
bool take_field(const std::string& text, std::size_t& at, std::string& out) {
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 6) return false;
    std::size_t n = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    if (colon + 1 + n > text.size()) return false;
    out = text.substr(colon + 1, n);
    at = colon + 1 + n;
    return true;
}

// False for a record that is not whole (a run killed while writing it).
bool decode(const std::string& text, std::vector<Step>& forward, std::vector<Step>& undo,
            Witness& witness) {
    const std::size_t end = text.rfind("end ");
    if (text.rfind(kRecordHead, 0) != 0 || end == std::string::npos) return false;
    char sum[32];
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(checksum(text.substr(0, end))));
    if (text.substr(end) != std::string("end ") + sum + "\n") return false;
    std::vector<Step>* into = nullptr;
    std::size_t at = std::string(kRecordHead).size();
    while (at < end) {
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) return false;
        const std::size_t blank = std::min(text.find(' ', at), eol);
        const std::string word = text.substr(at, blank - at);
        if (word == "forward" || word == "undo") {
            into = word == "forward" ? &forward : &undo;
            at = eol + 1;
            continue;
        }
        if (word == "witness" && into == nullptr) {
            at += word.size() + 1;
            if (!take_field(text, at, witness.path) || text[at] != ' ') return false;
            long long size = 0;
            for (++at; at < eol; ++at) {
                if (text[at] < '0' || text[at] > '9') return false;
                size = size * 10 + (text[at] - '0');
            }
            witness.size = size;
            at = eol + 1;
            continue;
        }
        if (into == nullptr || (word != "rename" && word != "remove")) return false;
        Step s;
        s.rename = word == "rename";
        at += word.size() + 1;
        if (!take_field(text, at, s.from)) return false;
        if (s.rename && (text[at] != ' ' || !take_field(text, ++at, s.to))) return false;
        if (text[at] != '\n') return false;
        ++at;
        into->push_back(s);
    }
    return true;
}

// Carries the steps out; each may be done already (its file is gone). Answers whether any rename
// was done.
bool carry_out(const std::vector<Step>& steps, const std::string& where) {
    bool renamed = false;
    for (const Step& s : steps) {
        if (s.rename) {
            if (disk().rename(s.from, s.to) == 0) {
                renamed = true;
            } else if (errno != ENOENT) {
                stop(IoOp::kOther, where, "rename " + s.from + " to " + s.to);
            }
        } else if (disk().unlink(s.from) != 0 && errno != ENOENT) {
            stop(IoOp::kOther, where, "remove " + s.from);
        }
    }
    return renamed;
}

// As carry_out, for an undo after a failure: every step is tried, none stops.
void carry_out_quietly(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.rename) {
            disk().rename(s.from, s.to);
        } else {
            disk().unlink(s.from);
        }
    }
}

bool read_whole(const std::string& path, std::string& out) {
    const int fd = file_system().open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    char buffer[4096];
    out.clear();
    for (;;) {
        const ssize_t got = file_system().read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            file_system().close(fd);
            return got == 0;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

// Writes and syncs a new file of these bytes.
bool write_synced(const std::string& path, const std::string& bytes) {
    const int fd = disk().open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = disk().write(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = ENOSPC;
            const int saved = errno;
            disk().close(fd);
            errno = saved;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    if (disk().sync(fd) != 0 && errno != EINVAL) {
        const int saved = errno;
        disk().close(fd);
        errno = saved;
        return false;
    }
    return disk().close(fd) == 0;
}

// Syncs a directory's entries. A file system that cannot sync a directory (EINVAL), and a
// directory the run may write but not read (it cannot be opened), are taken as they are.
bool sync_directory(const std::string& dir) {
    const int fd = disk().open(dir, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return errno == EACCES;
    const bool synced = disk().sync(fd) == 0 || errno == EINVAL;
    const int saved = errno;
    disk().close(fd);
    errno = saved;
    return synced;
}

// ---------------------------------------------------------------- temporary names

// ".NAME." and six letters or digits: the temporary files made beside NAME.
bool is_temporary_of(const std::string& entry, const std::string& base) {
    const std::string head = "." + base + ".";
    if (entry.size() != head.size() + 6 || entry.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = head.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

std::string temporary_name(const std::string& beside_file) {
    static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                                 static_cast<std::uint64_t>(std::time(nullptr));
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = beside(beside_file, ".");
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        name += kLetters[(state >> 33) % 62];
    }
    return name;
}

// A new hard link to `file` under a temporary name beside `beside_file`.
bool link_temporary(const std::string& file, const std::string& beside_file, std::string& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = temporary_name(beside_file);
        if (disk().link(file, made) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// A copy of `file` under a temporary name beside `beside_file`, synced.
bool copy_temporary(const std::string& file, const std::string& beside_file, std::string& made) {
    std::string bytes;
    if (!read_whole(file, bytes)) return false;
    struct stat st {};
    if (file_system().stat(file, st) != 0) return false;
    made = beside(beside_file, ".XXXXXX");
    const int fd = disk().make_temp(made);
    if (fd < 0) return false;
    disk().close(fd);
    if (!write_synced(made, bytes) || file_system().chmod(made, st.st_mode & 07777) != 0) {
        const int saved = errno;
        file_system().unlink(made);
        errno = saved;
        return false;
    }
    return true;
}

// `file` kept under a temporary name beside `beside_file`: a hard link, or where none can be
// made (another file system, one without links) a synced copy.
bool keep_temporary(const std::string& file, const std::string& beside_file, std::string& made) {
    if (link_temporary(file, beside_file, made)) return true;
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP &&
        errno != EMLINK) {
        return false;
    }
    return copy_temporary(file, beside_file, made);
}

}  // namespace

// ---------------------------------------------------------------- FileSet

FileSet::FileSet(const std::string& main_file, std::string where)
    : main_(settled(main_file)), where_(std::move(where)) {
    names_.push_back(main_);
}

FileSet::~FileSet() { unlock(); }

void FileSet::also(const std::string& path) {
    const std::string name = settled(path);
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
}

void FileSet::lock(std::function<void()> waiting) {
    const std::string path = lock_name(main_);
    for (;;) {
        int fd = -1;
        bool held = false;
        bool made = false;
        // A lock that cannot be had: the lock file goes again if this run made it.
        auto fail = [&] {
            const int saved = errno;
            if (made) disk().unlink(path);
            disk().close(fd);
            errno = saved;
            stop(IoOp::kOther, where_ + "/lock", "lock " + path);
        };
        // Made, taken and registered in one step for a signal, so none leaves it behind; only
        // the wait for another run is open to signals.
        std::optional<SignalBlock> hold;
        hold.emplace();
        // Read access is all a lock needs, so a lock file another user left is taken as well.
        fd = disk().open(path, O_RDONLY, 0);
        if (fd < 0 && errno == ENOENT) {
            fd = disk().open(path, O_RDONLY | O_CREAT | O_EXCL, 0666);
            made = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;  // another run made it meanwhile
        }
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS ||
                errno == EPERM) {
                return;  // the directory can take no file: nothing there can be replaced
            }
            stop(IoOp::kOpen, where_ + "/lock", "create " + path);
        }
        held = disk().lock(fd, false) == 0;
        if (!held && errno != EWOULDBLOCK) fail();
        if (!held) {
            hold.reset();
            if (waiting) waiting();
            if (disk().lock(fd, true) != 0) fail();
            hold.emplace();
        }
        // The run before may have removed the lock file while this one waited for it.
        struct stat taken {};
        struct stat named {};
        if (file_system().fstat(fd, taken) == 0 && file_system().stat(path, named) == 0 &&
            taken.st_dev == named.st_dev && taken.st_ino == named.st_ino) {
            lock_ = {path, fd, register_temp(path)};
            return;
        }
        disk().close(fd);
        waiting = nullptr;
    }
}

void FileSet::unlock() {
    if (lock_.fd < 0) return;
    SignalBlock hold;
    disk().unlink(lock_.path);  // while still held, so a waiting run sees it gone
    unregister_temp(lock_.slot);
    disk().close(lock_.fd);
    lock_ = {};
}

FileSet::Recovery FileSet::recover() {
    Recovery done;
    const std::string place = where_ + "/recover";
    for (const std::string& name : {record_name(main_), undo_name(main_)}) {
        bool failed = false;
        if (!exists(name, failed)) continue;
        if (failed) stop(IoOp::kOpen, place, "look up " + name);
        std::string text;
        std::vector<Step> forward, undo;
        Witness witness;
        if (!read_whole(name, text)) stop(IoOp::kRead, place, "read " + name);
        if (decode(text, forward, undo, witness)) {
            bool is_undo = name == undo_name(main_);
            if (!is_undo && witness.size >= 0) {
                struct stat st {};
                if (file_system().stat(witness.path, st) != 0 && errno != ENOENT) {
                    stop(IoOp::kOpen, place, "look up " + witness.path);
                }
                is_undo = st.st_size <= witness.size;  // the run ended before its last words
            }
            const bool renamed = carry_out(is_undo ? undo : forward, place);
            if (is_undo) {
                done.restored = true;
            } else {
                done.completed = done.completed || renamed;
            }
            for (const Step& s : forward) {
                const std::string dir = directory_of(s.rename ? s.to : s.from);
                if (!sync_directory(dir)) stop(IoOp::kWrite, place, "sync the directory " + dir);
            }
        }
        // A record that is not whole was being written when its run ended: no rename had begun.
        if (disk().unlink(name) != 0 && errno != ENOENT)
            stop(IoOp::kOther, place, "remove " + name);
    }
    for (const std::string& name : names_) {
        const std::string dir = directory_of(name);
        const std::string base = base_of(name);
        std::vector<std::string> found;
        // A directory that is missing holds nothing to remove; one the run may not list (but
        // may use) keeps what it holds. Any other failure to list it is a stop.
        std::unique_ptr<Listing> listing = file_system().list(dir);
        if (!listing && errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
            stop(IoOp::kRead, place, "list the directory " + dir);
        }
        if (listing) {
            while (const char* entry = listing->next()) {
                if (is_temporary_of(entry, base)) found.push_back(dir + "/" + entry);
            }
            const int failed = errno;
            listing.reset();
            if (failed != 0) {
                errno = failed;
                stop(IoOp::kRead, place, "list the directory " + dir);
            }
        }
        for (const std::string& path : found) {
            struct stat st {};
            if (file_system().lstat(path, st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (disk().unlink(path) != 0) stop(IoOp::kOther, place, "remove " + path);
            ++done.removed;
        }
    }
    return done;
}

void FileSet::replace(ReplacementFile& file) { files_.push_back(&file); }

void FileSet::back_up(const std::string& current, const std::string& backup) {
    current_ = settled(current);
    backup_ = settled(backup);
}

void FileSet::commit(const std::function<void()>& last_words, const std::string& witness_file) {
    SignalBlock hold;
    const std::string place = where_;
    std::vector<std::string> made;  // temporary names made so far, removed again on failure
    std::vector<Step> forward, undo, cleanup;
    std::vector<std::string> dirs;
    auto dir_of = [&](const std::string& path) {
        const std::string dir = directory_of(path);
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    };
    // Before the first rename nothing visible has changed: the names made go again.
    auto give_up = [&](IoOp op, const char* step, const std::string& doing) {
        const int saved = errno;
        for (const std::string& path : made) file_system().unlink(path);
        errno = saved;
        stop(op, place + "/" + step, doing);
    };
    // Whether a file of the run exists; one that cannot be looked at ends the commit.
    auto present = [&](const std::string& path) {
        bool failed = false;
        const bool found = exists(path, failed);
        if (failed) give_up(IoOp::kOpen, "link", "look up " + path);
        return found;
    };

    // a. Links that keep the current files: for the undo, and the old data for the backup.
    for (ReplacementFile* file : files_) {
        const std::string target = absolute_path(file->target());
        const std::string temp = absolute_path(file->temp_path());
        dir_of(target);
        forward.push_back({true, temp, target});
        if (present(target)) {
            std::string old;
            if (!keep_temporary(target, target, old))
                give_up(IoOp::kOther, "link", "link " + target);
            made.push_back(old);
            undo.push_back({true, old, target});
            cleanup.push_back({false, old, {}});
        } else {
            undo.push_back({false, target, {}});
        }
    }
    if (!backup_.empty()) {
        dir_of(backup_);
        std::string old_data;
        if (!keep_temporary(current_, backup_, old_data)) {
            give_up(IoOp::kOther, "link", "link " + current_ + " beside " + backup_);
        }
        made.push_back(old_data);
        forward.push_back({true, old_data, backup_});
        cleanup.insert(cleanup.begin(), {false, old_data, {}});
        if (present(backup_)) {
            std::string old_backup;
            if (!keep_temporary(backup_, backup_, old_backup))
                give_up(IoOp::kOther, "link", "link " + backup_);
            made.push_back(old_backup);
            undo.push_back({true, old_backup, backup_});
            cleanup.push_back({false, old_backup, {}});
        } else {
            undo.push_back({false, backup_, {}});
        }
    }
    for (const Step& s : forward) undo.push_back({false, s.from, {}});
    undo.insert(undo.end(), cleanup.begin(), cleanup.end());
    std::vector<Step> whole_forward = forward;
    whole_forward.insert(whole_forward.end(), cleanup.begin(), cleanup.end());

    // b. The record, synced with every directory involved.
    const std::string record = record_name(main_);
    dir_of(record);
    Witness witness;
    if (!witness_file.empty()) {
        struct stat st {};
        if (file_system().stat(witness_file, st) != 0) {
            give_up(IoOp::kOpen, "record", "look up " + witness_file);
        }
        witness = {absolute_path(witness_file), static_cast<long long>(st.st_size)};
    }
    if (!write_synced(record, encode(whole_forward, undo, witness))) {
        made.push_back(record);
        give_up(IoOp::kWrite, "record", "write " + record);
    }
    made.push_back(record);
    for (const std::string& dir : dirs) {
        if (!sync_directory(dir)) give_up(IoOp::kWrite, "sync", "sync the directory " + dir);
    }
    if (last_words) {
        try {
            last_words();
        } catch (const IoError&) {
            for (const std::string& path : made) file_system().unlink(path);
            throw;
        }
    }

    // c. and d. The renames, the directories synced, the record removed.
    std::string failure;
    IoOp op = IoOp::kOther;
    for (const Step& s : forward) {
        if (disk().rename(s.from, s.to) != 0) {
            failure = "rename " + s.from + " to " + s.to;
            break;
        }
    }
    for (std::size_t i = 0; failure.empty() && i < dirs.size(); ++i) {
        if (!sync_directory(dirs[i])) {
            failure = "sync the directory " + dirs[i];
            op = IoOp::kWrite;
        }
    }
    if (failure.empty() && signal_pending()) {
        failure = "finish: the run was interrupted";
        errno = EINTR;
    }
    if (failure.empty() && disk().unlink(record) != 0) failure = "remove " + record;
    if (!failure.empty()) {
        const int saved = errno;
        // The undo is marked first, so that a run killed during it is undone by the next.
        const std::string marked = undo_name(main_);
        const bool is_marked = disk().rename(record, marked) == 0;
        carry_out_quietly(undo);
        for (const std::string& dir : dirs) sync_directory(dir);
        disk().unlink(is_marked ? marked : record);
        errno = saved;
        stop(op, place + "/rename", failure);
    }

    // Committed. What is left is tidying, which cannot fail the run.
    hold.keep();
    carry_out_quietly(cleanup);
    for (ReplacementFile* file : files_) file->published();
}

std::vector<std::string> recovery_lines(const FileSet::Recovery& recovery,
                                        const std::string& shown) {
    std::vector<std::string> lines;
    if (recovery.completed) {
        lines.push_back("Completed the update of " + shown + " that an interrupted run began.");
    }
    if (recovery.restored) {
        lines.push_back("Restored " + shown + " as it was before an interrupted run.");
    }
    if (recovery.removed > 0) {
        lines.push_back("Removed " + std::to_string(recovery.removed) + " temporary file" +
                        (recovery.removed == 1 ? "" : "s") + " left by an interrupted run.");
    }
    return lines;
}

std::string waiting_line(const std::string& shown) {
    return "Another run is using " + shown + "; waiting for it to end.";
}

void check_erasable(const std::string& path, const std::string& where) {
    struct stat st {};
    if (file_system().stat(path, st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        io_stop(dos::kAccessDenied, where + "/erase",
                "cannot replace " + path + ": " + reason_text(EISDIR));
    }
    if ((st.st_mode & 0222) == 0) {
        io_stop(dos::kAccessDenied, where + "/erase",
                "cannot replace " + path + ": the file is read-only");
    }
}

}  // namespace board
