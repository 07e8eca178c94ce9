// Planning, recording, applying and rolling back the replacement of a run's files.
#include "common/commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/signals.h"
#include "common/temp_names.h"

namespace board {
namespace {

constexpr std::size_t kRecordMax = 1 << 20;

std::string beside(const std::string& path, const std::string& suffix) {
    return directory_of(path) + "/." + base_of(path) + suffix;
}
std::string record_name(const std::string& main) { return beside(main, "-commit"); }
std::string undo_name(const std::string& main) { return beside(main, "-undo"); }

// The name a file of the run has for the commit: links followed, absolute.
std::string settled(const std::string& path) { return absolute_path(follow_links(path)); }

[[noreturn]] void stop(IoOp op, const std::string& where, const std::string& doing) {
    io_stop_errno(op, where, "cannot " + doing);
}

// "cannot DOING: REASON" for the current errno.
std::string failed_line(const std::string& doing) {
    return "cannot " + doing + ": " + reason_text(errno);
}

// What `path` is now; not present when there is no such file. False (errno set) when it cannot
// be looked at.
bool look(const std::string& path, FileIdentity& out) {
    struct stat st {};
    out = {};
    if (file_system().lstat(path, st) == 0) {
        out = FileIdentity::of(st);
        return true;
    }
    return errno == ENOENT || errno == ENOTDIR;
}

FileIdentity identify(const std::string& path, const std::string& where) {
    FileIdentity id;
    if (!look(path, id)) stop(IoOp::kOpen, where, "look up " + path);
    return id;
}

// The directory a record lies in, by device and inode (a name through a link stands for the
// directory it points to).
FileIdentity directory_identity(const std::string& dir, const std::string& where) {
    struct stat st {};
    if (file_system().stat(dir, st) != 0) stop(IoOp::kOpen, where, "look up " + dir);
    return FileIdentity::of(st);
}

bool remove_file(const std::string& path) {
    return file_system().unlink(path) == 0 || errno == ENOENT;
}

int open_own_file(const std::string& path, int flags, mode_t mode = 0) {
    return file_system().open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
}

// A record file's bytes; it must be a regular file of reasonable size.
std::string read_record_file(const std::string& path, const std::string& where) {
    const int fd = open_own_file(path, O_RDONLY);
    if (fd < 0) stop(IoOp::kOpen, where, "open " + path);
    struct stat st {};
    std::string bytes;
    bool ok = file_system().fstat(fd, st) == 0;
    if (ok && (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kRecordMax)) {
        errno = S_ISREG(st.st_mode) ? EFBIG : EACCES;
        ok = false;
    }
    char buffer[4096];
    while (ok) {
        const ssize_t got = file_system().read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || bytes.size() > kRecordMax) {
            ok = got == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    const int saved = errno;
    file_system().close(fd);
    errno = saved;
    if (!ok) stop(IoOp::kRead, where, "read " + path);
    return bytes;
}

bool write_all_to(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = file_system().write(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Closes `fd`, keeping the errno of a failure before it.
bool close_after(int fd, bool ok) {
    const int saved = errno;
    const bool closed = file_system().close(fd) == 0;
    if (!ok) errno = saved;
    return ok && closed;
}

// A new file of these bytes, synced. A file system that cannot sync (EINVAL) is taken as it is.
bool write_new_synced(const std::string& path, const std::string& bytes, int fd = -1) {
    if (fd < 0) fd = open_own_file(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    const bool ok = write_all_to(fd, bytes) && (file_system().sync(fd) == 0 || errno == EINVAL);
    return close_after(fd, ok);
}

// Syncs a directory's entries. A file system that cannot sync a directory (EINVAL), and a
// directory the run may write but not read (it cannot be opened), are taken as they are.
bool sync_directory(const std::string& dir) {
    const int fd = file_system().open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return errno == EACCES;
    const bool synced = file_system().sync(fd) == 0 || errno == EINVAL;
    return close_after(fd, synced);
}

// The directories a commit touches, each synced once per round.
class Directories {
  public:
    void add(const std::string& path) {
        const std::string dir = directory_of(path);
        if (std::find(list_.begin(), list_.end(), dir) == list_.end()) list_.push_back(dir);
    }
    // The first directory that could not be synced; empty when all were.
    std::string sync_all() const {
        for (const std::string& dir : list_) {
            if (!sync_directory(dir)) return dir;
        }
        return {};
    }

  private:
    std::vector<std::string> list_;
};

// A synced copy of `file` under a temporary name beside `beside`, for a file system that
// cannot link.
bool copy_temp(const std::string& file, const std::string& beside_file, TempRole role,
               std::string& made) {
    struct stat st {};
    const int in = file_system().open(file, O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) return false;
    std::string bytes;
    char buffer[65536];
    bool ok = file_system().fstat(in, st) == 0;
    while (ok) {
        const ssize_t got = file_system().read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!close_after(in, ok)) return false;
    const int out = make_temp(beside_file, role, made);
    if (out < 0) return false;
    if (!write_new_synced(made, bytes, out) || file_system().chmod(made, st.st_mode & 07777) != 0) {
        const int saved = errno;
        file_system().unlink(made);
        errno = saved;
        return false;
    }
    return true;
}

// `file` kept under a temporary name beside `beside_file`: a hard link, or where none can be
// made (another file system, one without links) a synced copy.
bool keep(const std::string& file, const std::string& beside_file, TempRole role,
          std::string& made) {
    if (link_temp(file, beside_file, role, made)) return true;
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP &&
        errno != EMLINK) {
        return false;
    }
    return copy_temp(file, beside_file, role, made);
}

// ---------------------------------------------------------------- the log line

// Adds the line; false (errno set) when it is in the log but may not be on the disk yet.
bool add_log_line(const std::string& path, const std::string& text) {
    AppendFile log;
    // A log moved away since (rotated) is begun anew, as the run would have begun it.
    FileIdentity now;
    if (!look(path, now) || now.present || !log.create_new(path, "log file")) {
        log.open_existing(path, "log file");
    }
    log.write_line(text);
    const bool synced = log.sync();
    const int saved = errno;
    log.close_quietly();  // after the sync, a failed close loses nothing
    errno = saved;
    return synced;
}

// True when the log holds the line (with its CR LF) where the commit would have added it: past
// the size it had when the commit began, or anywhere in a log that is another file now.
bool log_holds(const std::string& path, const std::string& text, const FileIdentity& before,
               const std::string& where) {
    const std::string line = text + "\r\n";
    InFile log;
    if (!log.try_open(path, where)) return false;
    const FileIdentity now = identify(path, where);
    std::uint64_t at = now.same_file(before) && before.size <= log.size() ? before.size : 0;
    std::string window;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const std::size_t got = log.read_at(chunk.data(), chunk.size(), at);
        if (got == 0) return false;
        window.append(chunk.data(), got);
        if (window.find(line) != std::string::npos) return true;
        if (window.size() > line.size()) window.erase(0, window.size() - line.size());
        at += got;
    }
}

// ---------------------------------------------------------------- recovery

enum class StepState { kDone, kPending, kChanged };

StepState state_of(const CommitStep& step, const std::string& dir, const std::string& where) {
    const FileIdentity now = identify(stored_name(dir, step.target), where);
    if (now == step.after) return StepState::kDone;
    if (now != step.before) return StepState::kChanged;
    const FileIdentity fresh = identify(stored_name(dir, step.fresh), where);
    return fresh == step.after ? StepState::kPending : StepState::kChanged;
}

// Removes what the record's run made that is still there.
void remove_temporaries(const CommitRecord& record, const std::string& dir,
                        const std::string& where) {
    for (const CommitStep& s : record.steps) {
        for (const std::string* name : {&s.fresh, &s.kept}) {
            if (name->empty()) continue;
            const std::string path = stored_name(dir, *name);
            if (!remove_file(path)) stop(IoOp::kOther, where, "remove " + path);
        }
    }
}

void sync_record_directories(const CommitRecord& record, const std::string& dir,
                             const std::string& where) {
    Directories dirs;
    for (const CommitStep& s : record.steps) dirs.add(stored_name(dir, s.target));
    const std::string failed = dirs.sync_all();
    if (!failed.empty()) stop(IoOp::kWrite, where, "sync the directory " + failed);
}

// The record's renames completed, its log line added; or, when a file it replaces is neither
// the one its run read nor already the new one, its new files dropped.
void roll_forward(const CommitRecord& record, const std::string& dir, const std::string& where,
                  FileSet::Recovery& done) {
    std::vector<StepState> states;
    for (const CommitStep& s : record.steps) {
        states.push_back(state_of(s, dir, where));
        if (states.back() == StepState::kChanged) {
            done.changed = stored_name(dir, s.target);
            remove_temporaries(record, dir, where);
            return;
        }
    }
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        if (states[i] != StepState::kPending) continue;
        const std::string from = stored_name(dir, record.steps[i].fresh);
        const std::string to = stored_name(dir, record.steps[i].target);
        if (file_system().rename(from, to) != 0) stop(IoOp::kOther, where, "rename " + from + " to " + to);
        done.completed = true;
    }
    sync_record_directories(record, dir, where);
    if (record.has_log) {
        const std::string log = stored_name(dir, record.log);
        if (!log_holds(log, record.log_line, record.log_before, where)) {
            if (!add_log_line(log, record.log_line)) stop(IoOp::kWrite, where, "sync " + log);
            done.completed = true;
        }
    }
    remove_temporaries(record, dir, where);
}

// Every file the record's run had replaced gets its old file back: only where it is still the
// new one. `changed` gets the first that another program changed since.
void roll_back(const CommitRecord& record, const std::string& dir, std::string& changed) {
    for (auto s = record.steps.rbegin(); s != record.steps.rend(); ++s) {
        const std::string target = stored_name(dir, s->target);
        FileIdentity now;
        if (!look(target, now) || now == s->before) continue;
        if (now != s->after) {
            if (changed.empty()) changed = target;
            continue;
        }
        if (s->kept.empty()) {
            file_system().unlink(target);
        } else {
            file_system().rename(stored_name(dir, s->kept), target);
        }
    }
    for (const CommitStep& s : record.steps) {
        if (!s.fresh.empty()) file_system().unlink(stored_name(dir, s.fresh));
        if (!s.kept.empty()) file_system().unlink(stored_name(dir, s.kept));
    }
}

// The temporaries of the user running the program beside `name`, by role.
struct Temporaries {
    std::string name;
    std::vector<std::string> fresh, kept;
};

Temporaries temporaries_of(const std::string& name, const std::string& where) {
    Temporaries found{name, {}, {}};
    const std::string dir = directory_of(name);
    const std::string base = base_of(name);
    // A directory that is missing holds nothing to remove; one the run may not list (but may
    // use) keeps what it holds. Any other failure to list it is a stop.
    std::unique_ptr<Listing> listing = file_system().list(dir);
    if (!listing) {
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return found;
        stop(IoOp::kRead, where, "list the directory " + dir);
    }
    std::vector<std::pair<std::string, TempRole>> entries;
    while (const char* entry = listing->next()) {
        TempRole role;
        if (is_temp_of(entry, base, &role)) entries.emplace_back(dir + "/" + entry, role);
    }
    if (errno != 0) stop(IoOp::kRead, where, "list the directory " + dir);
    listing.reset();
    for (const auto& [path, role] : entries) {
        struct stat st {};
        if (file_system().lstat(path, st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        (role == TempRole::kNew ? found.fresh : found.kept).push_back(path);
    }
    return found;
}

// A record that cannot be read back. Its renames had begun when a file still has the link that
// kept its old file but no longer its new file: then every new file left takes its place (an
// undo record: every kept file goes back). Otherwise it was being written when its run ended.
void from_names(const std::vector<std::string>& names, bool is_undo, const std::string& where,
                FileSet::Recovery& done) {
    std::vector<Temporaries> all;
    bool began = false;
    for (const std::string& name : names) {
        all.push_back(temporaries_of(name, where));
        began = began || (!all.back().kept.empty() && all.back().fresh.empty());
    }
    if (!began && !is_undo) return;
    done.damaged = true;
    for (const Temporaries& t : all) {
        const std::vector<std::string>& back = is_undo ? t.kept : t.fresh;
        if (back.size() != 1) continue;
        if (file_system().rename(back[0], t.name) != 0) {
            stop(IoOp::kOther, where, "rename " + back[0] + " to " + t.name);
        }
    }
    (is_undo ? done.restored : done.completed) = true;
}

// ---------------------------------------------------------------- the commit

// One commit under way: what it has made, and the record it writes.
class Commit {
  public:
    Commit(std::string record_path, std::string where)
        : record_path_(std::move(record_path)), dir_(directory_of(record_path_)),
          where_(std::move(where)) {
        record_.directory = directory_identity(dir_, where_ + "/record");
        dirs_.add(record_path_);
    }

    // The new file `fresh` takes `target`'s place; `before` is the target as the run read it.
    void add(const std::string& target, const std::string& fresh, const FileIdentity& before) {
        CommitStep step;
        step.target = target;
        step.fresh = fresh;
        step.before = before;
        step.after = look_or_give_up(fresh);
        if (before.present && !keep(target, target, TempRole::kKept, step.kept)) {
            give_up(IoOp::kOther, "link", "link " + target);
        }
        if (!step.kept.empty()) made_.push_back(step.kept);
        dirs_.add(target);
        steps_.push_back(std::move(step));
    }
    // The old data of `current` goes to `backup`: a link beside the backup takes its place.
    void add_backup(const std::string& current, const std::string& backup,
                    const FileIdentity& before) {
        std::string old_data;
        if (!keep(current, backup, TempRole::kNew, old_data)) {
            give_up(IoOp::kOther, "link", "link " + current + " beside " + backup);
        }
        made_.push_back(old_data);
        add(backup, old_data, before);
    }
    // `path` settled for the record; the run adds the line through `given`, the name its
    // messages show.
    void set_log(const std::string& path, const std::string& given, const std::string& text) {
        // What the log holds now (the run's start line) reaches the disk before the record, so
        // a power cut never keeps the closing line without the lines before it.
        const int fd = file_system().open(path, O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0 || !close_after(fd, file_system().sync(fd) == 0 || errno == EINVAL)) {
            give_up(IoOp::kWrite, "record", "sync " + path);
        }
        record_.has_log = true;
        record_.log = relative_name(dir_, path);
        record_.log_line = text;
        record_.log_before = look_or_give_up(path);
        log_path_ = given;
        dirs_.add(path);
    }

    void write_record() {
        for (const CommitStep& s : steps_) {
            record_.steps.push_back({relative_name(dir_, s.target), relative_name(dir_, s.fresh),
                                     s.kept.empty() ? std::string() : relative_name(dir_, s.kept),
                                     s.before, s.after});
        }
        if (!write_new_synced(record_path_, encode(record_))) {
            if (errno != EEXIST) made_.push_back(record_path_);
            give_up(IoOp::kWrite, "record", "write " + record_path_);
        }
        made_.push_back(record_path_);
        const std::string failed = dirs_.sync_all();
        if (!failed.empty()) give_up(IoOp::kWrite, "sync", "sync the directory " + failed);
    }

    FileIdentity look_or_give_up(const std::string& path) {
        FileIdentity id;
        if (!look(path, id)) give_up(IoOp::kOpen, "link", "look up " + path);
        return id;
    }

    // Nothing visible has changed yet: what was made goes again.
    [[noreturn]] void give_up(IoOp op, const char* step, const std::string& doing) {
        const int saved = errno;
        discard();
        errno = saved;
        stop(op, where_ + "/" + step, doing);
    }
    void discard() {
        const bool recorded = std::find(made_.begin(), made_.end(), record_path_) != made_.end();
        for (const std::string& path : made_) file_system().unlink(path);
        made_.clear();
        // A record that came back after a power cut would put the new set in place.
        if (recorded) sync_directory(dir_);
    }

    // The renames, the log line and the removal of the record; the failure, if any.
    std::string apply(IoOp& op) {
        op = IoOp::kOther;
        for (const CommitStep& s : steps_) {
            if (file_system().rename(s.fresh, s.target) != 0) return "rename " + s.fresh + " to " + s.target;
        }
        std::string failed = dirs_.sync_all();
        if (!failed.empty()) {
            op = IoOp::kWrite;
            return "sync the directory " + failed;
        }
        if (signal_pending()) {
            errno = EINTR;
            return "finish: the run was interrupted";
        }
        if (record_.has_log) {
            bool synced = false;
            try {
                synced = add_log_line(log_path_, record_.log_line);
            } catch (const IoError&) {
                undo();  // the line could not be written: it is not in the log
                throw;
            }
            // Once the line is in the log the update goes forward. A line that may not be on
            // the disk keeps the record, so the next run makes sure the log holds it.
            if (!synced) {
                diagnostic(failed_line("sync " + log_path_) +
                           "; the next run makes sure the line is in the log");
                return {};
            }
        }
        // A record that cannot be removed finds every file the new one at the next run.
        file_system().unlink(record_path_);
        // The commit point. The new files and the log line are on the disk already, so the
        // removal needs no sync of its own: a record that comes back after a power cut finds
        // every file already the new one and the line in the log, and is removed by the next
        // run with nothing to do. The next commit's syncs of this directory make it durable.
        return {};
    }

    // Every rename taken back; the record is marked as an undo first, so that a run killed
    // during it is undone by the next.
    void undo() {
        const int saved = errno;
        const std::string marked = undo_name_for();
        const bool is_marked = file_system().rename(record_path_, marked) == 0;
        std::string changed;
        roll_back(record_, dir_, changed);
        dirs_.sync_all();
        file_system().unlink(is_marked ? marked : record_path_);
        sync_directory(dir_);
        errno = saved;
    }

    // After the commit point: the links that kept the old files go.
    void tidy() {
        for (const CommitStep& s : steps_) {
            if (!s.kept.empty()) file_system().unlink(s.kept);
        }
    }

  private:
    std::string undo_name_for() const {
        const std::string base = base_of(record_path_);
        return dir_ + "/" + base.substr(0, base.size() - std::string("-commit").size()) + "-undo";
    }

    std::string record_path_;
    std::string dir_;
    std::string where_;
    CommitRecord record_;
    std::vector<CommitStep> steps_;  // with full names
    std::vector<std::string> made_;
    Directories dirs_;
    std::string log_path_;
};

}  // namespace

// ---------------------------------------------------------------- FileSet

FileSet::FileSet(const std::string& main_file, std::string where)
    : main_(settled(main_file)), where_(std::move(where)) {
    names_.push_back(main_);
    given_[main_] = main_file;
}

void FileSet::also(const std::string& path) {
    const std::string name = settled(path);
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
        names_.push_back(name);
        given_[name] = path;
    }
}

std::string FileSet::given_name(const std::string& name) const {
    const auto found = given_.find(name);
    return found == given_.end() ? name : found->second;
}

void FileSet::lock(const std::function<void(const std::string& file)>& waiting) {
    // The main file first, then the others in the order of their names: runs over different
    // main files that share another file take it in the same order.
    std::vector<std::string> order = names_;
    std::sort(order.begin() + 1, order.end());
    for (const std::string& name : order) {
        locks_.push_back(std::make_unique<LockFile>());
        locks_.back()->take(name, where_, [&] {
            if (waiting) waiting(given_name(name));
        });
    }
}

void FileSet::unlock() {
    for (auto lock = locks_.rbegin(); lock != locks_.rend(); ++lock) (*lock)->release();
    locks_.clear();
}

FileSet::Recovery FileSet::recover() {
    Recovery done;
    const std::string place = where_ + "/recover";
    const std::string dir = directory_of(main_);
    for (const std::string& name : {record_name(main_), undo_name(main_)}) {
        FileIdentity found = identify(name, place);
        if (!found.present) continue;
        const bool is_undo = name == undo_name(main_);
        const std::optional<CommitRecord> record = decode(read_record_file(name, place));
        if (!record) {
            from_names(names_, is_undo, place, done);
        } else if (!record->directory.same_file(directory_identity(dir, place))) {
            done.copied = true;  // its files are those of the directory it was written in
        } else if (is_undo) {
            roll_back(*record, dir, done.changed);
            sync_record_directories(*record, dir, place);
            done.restored = true;
        } else {
            roll_forward(*record, dir, place, done);
        }
        if (!remove_file(name)) stop(IoOp::kOther, place, "remove " + name);
        if (!sync_directory(dir)) stop(IoOp::kWrite, place, "sync the directory " + dir);
    }
    if (!done.changed.empty()) done.changed = given_name(done.changed);
    for (const std::string& name : names_) {
        const Temporaries left = temporaries_of(name, place);
        for (const auto* list : {&left.fresh, &left.kept}) {
            for (const std::string& path : *list) {
                if (!remove_file(path)) stop(IoOp::kOther, place, "remove " + path);
                ++done.removed;
            }
        }
    }
    for (const std::string& name : names_) read_[name] = identify(name, place);
    return done;
}

void FileSet::replace(ReplacementFile& file) { files_.push_back(&file); }

void FileSet::back_up(const std::string& current, const std::string& backup) {
    current_ = settled(current);
    backup_ = settled(backup);
}

void FileSet::commit(const std::function<void()>& last_words, const LogLine* log) {
    SignalBlock hold;
    std::vector<std::string> targets;
    for (ReplacementFile* file : files_) targets.push_back(absolute_path(file->target()));
    if (!backup_.empty()) {
        check_erasable(backup_, where_, targets);
        targets.push_back(backup_);
    }
    check_unchanged(targets);

    Commit commit(record_name(main_), where_);
    for (ReplacementFile* file : files_) {
        const std::string target = absolute_path(file->target());
        commit.add(target, absolute_path(file->temp_path()), as_read(target));
    }
    if (!backup_.empty()) commit.add_backup(current_, backup_, as_read(backup_));
    if (log != nullptr) commit.set_log(settled(log->path), log->path, log->text);
    commit.write_record();
    try {
        if (last_words) last_words();
        check_unchanged(targets);
    } catch (...) {
        commit.discard();
        throw;
    }
    IoOp op = IoOp::kOther;
    const std::string failure = commit.apply(op);
    if (!failure.empty()) {
        commit.undo();
        stop(op, where_ + "/rename", failure);
    }
    // Committed. What is left is tidying, which cannot fail the run.
    hold.keep();
    commit.tidy();
    for (ReplacementFile* file : files_) file->published();
}

FileIdentity FileSet::as_read(const std::string& name) const {
    const auto noted = read_.find(name);
    return noted != read_.end() ? noted->second : identify(name, where_ + "/link");
}

void FileSet::check_unchanged(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        if (identify(name, where_ + "/link") != as_read(name)) {
            throw ChangedMeanwhile{given_name(name)};
        }
    }
}

std::vector<std::string> recovery_lines(const FileSet::Recovery& recovery,
                                        const std::string& shown) {
    std::vector<std::string> lines;
    if (recovery.copied) {
        lines.push_back("Dropped the record of an interrupted update of " + shown +
                        " that was copied from another directory; nothing changed.");
    }
    if (!recovery.changed.empty()) {
        lines.push_back("Dropped the update of " + shown + " that an interrupted run began: " +
                        recovery.changed +
                        " was changed by another program since; the current files are kept.");
    }
    const std::string damaged = recovery.damaged ? " (its record was damaged)" : "";
    if (recovery.completed) {
        lines.push_back("Completed the update of " + shown + " that an interrupted run began" +
                        damaged + ".");
    }
    if (recovery.restored) {
        lines.push_back("Restored " + shown + " as it was before an interrupted run" + damaged +
                        ".");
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

std::string changed_meanwhile_line(const std::string& file, const std::string& program) {
    return file + " was changed by another program while " + program + " ran; nothing changed.";
}

void check_erasable(const std::string& path, const std::string& where,
                    const std::vector<std::string>& others) {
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
    for (const std::string& other : others) {
        struct stat o {};
        if (file_system().stat(other, o) == 0 && o.st_dev == st.st_dev && o.st_ino == st.st_ino) {
            io_stop(dos::kAccessDenied, where + "/erase",
                    "cannot replace " + path + ": it is " + other + " itself, under another name");
        }
    }
}

}  // namespace board
