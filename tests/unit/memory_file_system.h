// A file system held in memory, for the fuzz targets: a run of a program on it makes no system
// call for its files, and leaves exactly what a run on the host's disk leaves.
//
// One tree of directories and regular files, with hard links, open files that outlive their
// names, O_CREAT, O_EXCL, O_TRUNC, O_APPEND and O_DIRECTORY, and the host's errno for each
// failure the programs can meet. A pipe (put_pipe) is read from the front only, as a host pipe
// whose writer has written everything and closed its end. Not modelled, since the runs made on
// it need none of them: symbolic links, permission checks (the caller owns every file), locks
// held by other processes, and renaming or removing directories. New files take the process's
// umask, as on the host. Reads may come from several threads at once while nothing is opened,
// closed or written.
//
// What a power cut keeps is modelled as storage engines' fault-injection environments do: only
// what was synced. A file's data and mode are durable as they were at its last sync (a file never
// synced holds no data), and a directory's names, each naming the file it named then, as they
// were at the directory's last sync (open it O_RDONLY | O_DIRECTORY, sync that descriptor).
// Files and names made by put, put_pipe and remove are durable at once: they are the state a
// test starts from. power_cut_image() is what comes back after a cut, kill_image() what a killed
// process leaves: every name and byte as it is, nothing open. A file's times count the changes
// made in the file system: its modification time is that of its last change of data, its change
// time that of its last change of data or mode, so that each such change gives it a new one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"

namespace memfs {

class MemoryFileSystem final : public board::FileSystem {
  public:
    // `cwd` is made, with its parents, and is the current directory.
    explicit MemoryFileSystem(const std::string& cwd = "/memory") {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        umask_ = mask;
        uid_ = ::geteuid();
        gid_ = ::getegid();
        cwd_ = "/";
        std::string made;
        cwd_ = absolute(cwd, made);
        entries_["/"] = new_node(true, 0755);
        for (std::size_t slash = 0; slash != std::string::npos; slash = cwd_.find('/', slash + 1)) {
            if (slash > 0) entries_[cwd_.substr(0, slash)] = new_node(true, 0755);
        }
        entries_[cwd_] = new_node(true, 0755);
        durable_ = entries_;
    }

    // ---- for the test: the files of the current directory

    // Makes `name` a file of these bytes (mode 0644), in place of what it was.
    void put(const std::string& name, std::string_view bytes) { place(name, bytes).pipe = false; }
    // Makes `name` a pipe that gives these bytes and then ends, to each reader that opens it.
    void put_pipe(const std::string& name, std::string_view bytes) {
        place(name, bytes).pipe = true;
    }
    // The bytes of the regular file `name`; false when there is none.
    bool get(const std::string& name, std::string& bytes) const {
        const auto found = entries_.find(absolute(name, path_));
        if (found == entries_.end() || found->second->dir || found->second->pipe) return false;
        bytes = found->second->bytes;
        return true;
    }
    // The names in the current directory, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        NameListing listing(entries_, cwd_);
        while (const char* name = listing.next()) out.emplace_back(name);
        return out;
    }
    // The regular files of the current directory, with their bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const std::string& name : names()) {
            if (!get(name, out[name])) out.erase(name);
        }
        return out;
    }
    void remove(const std::string& name) {
        if (unlink(name) == 0) durable_.erase(absolute(name, path_));
    }
    // Files still open.
    std::size_t open_files() const {
        std::size_t n = 0;
        for (const auto& f : open_) n += f.has_value();
        return n;
    }

    // A file system of only what a power cut now would keep, nothing open in it.
    std::unique_ptr<MemoryFileSystem> power_cut_image() const { return image(true); }
    // A file system of everything as it is now, as a kill leaves it: nothing open in it, what is
    // durable in it as it is here.
    std::unique_ptr<MemoryFileSystem> kill_image() const { return image(false); }

    // ---- the file system

    int open(const std::string& path, int flags, mode_t mode) override {
        const std::string& name = absolute(path, path_);
        const int access = flags & O_ACCMODE;
        std::shared_ptr<Node> node = find(name);
        if (node == nullptr) {
            if (const int e = parent_error(name)) return fail(e);
            if ((flags & O_CREAT) == 0) return fail(ENOENT);
            node = new_node(false, mode & ~umask_ & 07777);
            entries_[name] = node;
        } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
            return fail(EEXIST);
        }
        if (node->dir && access != O_RDONLY) return fail(EISDIR);
        if ((flags & O_DIRECTORY) && !node->dir) return fail(ENOTDIR);
        if ((flags & O_TRUNC) && access != O_RDONLY && !node->bytes.empty()) {
            if (node->in_sync) node->synced = std::move(node->bytes);
            node->in_sync = false;
            node->bytes.clear();
            node->modified = node->changed = ++clock_;
        }
        std::size_t slot = 0;
        while (slot < open_.size() && open_[slot]) ++slot;
        if (slot == open_.size()) open_.emplace_back();
        open_[slot] = Open{node, 0, flags, node->dir ? name : std::string()};
        return kFirstFd + static_cast<int>(slot);
    }

    ssize_t read(int fd, void* data, std::size_t n) override {
        Open* f = readable(fd);
        if (f == nullptr) return -1;
        const ssize_t got = copy_out(*f->node, data, n, f->at);
        f->at += got;
        return got;
    }

    ssize_t read_at(int fd, void* data, std::size_t n, off_t offset) override {
        Open* f = readable(fd);
        if (f == nullptr) return -1;
        if (f->node->pipe) return fail(ESPIPE);
        if (offset < 0) return fail(EINVAL);
        return copy_out(*f->node, data, n, offset);
    }

    ssize_t write(int fd, const void* data, std::size_t n) override {
        Open* f = opened(fd);
        if (f == nullptr) return -1;
        if ((f->flags & O_ACCMODE) == O_RDONLY || f->node->dir || f->node->pipe) return fail(EBADF);
        std::string& bytes = changing(*f->node, true).bytes;
        if (f->flags & O_APPEND) f->at = static_cast<off_t>(bytes.size());
        const std::size_t at = static_cast<std::size_t>(f->at);
        if (bytes.size() < at + n) bytes.resize(at + n);
        if (n > 0) std::memcpy(bytes.data() + at, data, n);
        f->at += static_cast<off_t>(n);
        return static_cast<ssize_t>(n);
    }

    int sync(int fd) override {
        Open* f = opened(fd);
        if (f == nullptr) return -1;
        if (f->node->dir) {
            sync_names(f->dir_path);
        } else {
            Node& node = *f->node;
            node.in_sync = true;
            node.synced.clear();
            node.synced.shrink_to_fit();
            node.synced_mode = node.mode;
            node.synced_modified = node.modified;
            node.synced_changed = node.changed;
        }
        return 0;
    }

    int close(int fd) override {
        if (opened(fd) == nullptr) return -1;
        open_[static_cast<std::size_t>(fd - kFirstFd)].reset();
        return 0;
    }

    int truncate(int fd, off_t size) override {
        Open* f = opened(fd);
        if (f == nullptr) return -1;
        if ((f->flags & O_ACCMODE) == O_RDONLY || f->node->dir || f->node->pipe || size < 0) {
            return fail(EINVAL);
        }
        changing(*f->node, true).bytes.resize(static_cast<std::size_t>(size));
        return 0;
    }

    int stat(const std::string& path, struct stat& st) override { return lstat(path, st); }

    int lstat(const std::string& path, struct stat& st) override {
        const std::string& name = absolute(path, path_);
        const std::shared_ptr<Node> node = find(name);
        if (node == nullptr) return fail(missing_error(name));
        describe(*node, st);
        return 0;
    }

    int fstat(int fd, struct stat& st) override {
        Open* f = opened(fd);
        if (f == nullptr) return -1;
        describe(*f->node, st);
        return 0;
    }

    ssize_t readlink(const std::string& path, char*, std::size_t) override {
        const std::string& name = absolute(path, path_);
        return fail(find(name) ? EINVAL : missing_error(name));
    }

    int chmod(const std::string& path, mode_t mode) override {
        const std::string& name = absolute(path, path_);
        const std::shared_ptr<Node> node = find(name);
        if (node == nullptr) return fail(missing_error(name));
        changing(*node, false).mode = mode & 07777;
        return 0;
    }

    int fchmod(int fd, mode_t mode) override {
        Open* f = opened(fd);
        if (f == nullptr) return -1;
        changing(*f->node, false).mode = mode & 07777;
        return 0;
    }

    int fchown(int fd, uid_t, gid_t) override { return opened(fd) ? 0 : -1; }

    int link(const std::string& from, const std::string& to) override {
        const std::string &source = absolute(from, path_), &target = absolute(to, other_path_);
        const std::shared_ptr<Node> node = find(source);
        if (node == nullptr) return fail(missing_error(source));
        if (const int e = parent_error(target)) return fail(e);
        if (find(target)) return fail(EEXIST);
        if (node->dir) return fail(EPERM);
        entries_[target] = node;
        ++node->links;
        return 0;
    }

    int rename(const std::string& from, const std::string& to) override {
        const std::string &source = absolute(from, path_), &target = absolute(to, other_path_);
        const std::shared_ptr<Node> node = find(source);
        if (node == nullptr) return fail(missing_error(source));
        if (const int e = parent_error(target)) return fail(e);
        const std::shared_ptr<Node> replaced = find(target);
        if (replaced == node) return 0;  // two names of one file: nothing is done
        if (node->dir) return fail(EBUSY);
        if (replaced && replaced->dir) return fail(EISDIR);
        if (replaced) --replaced->links;
        entries_[target] = node;
        entries_.erase(entries_.find(source));
        return 0;
    }

    int unlink(const std::string& path) override {
        const std::string& name = absolute(path, path_);
        const std::shared_ptr<Node> node = find(name);
        if (node == nullptr) return fail(missing_error(name));
        if (node->dir) return fail(EISDIR);
        --node->links;
        entries_.erase(entries_.find(name));
        return 0;
    }

    int flock(int fd, int) override { return opened(fd) ? 0 : -1; }

    std::unique_ptr<board::Listing> list(const std::string& dir) override {
        const std::string& name = absolute(dir, path_);
        const std::shared_ptr<Node> node = find(name);
        if (node == nullptr || !node->dir) {
            errno = node ? ENOTDIR : missing_error(name);
            return nullptr;
        }
        return std::make_unique<NameListing>(entries_, name);
    }

    bool current_dir(std::string& path) override {
        path = cwd_;
        return true;
    }

    void reading_in_order(int) override {}
    void start_writing(int, off_t, off_t) override {}

  private:
    // Far above the descriptors a process has, so that one of these is never mistaken for one
    // of the host's.
    static constexpr int kFirstFd = 1 << 20;

    struct Node {
        bool dir = false;
        bool pipe = false;
        mode_t mode = 0;
        ino_t ino = 0;
        nlink_t links = 1;
        std::string bytes;
        long long modified = 0;  // the count of changes at the last change of data
        long long changed = 0;   // and at the last change of data or mode
        // What is durable: the bytes are those at the last sync when in_sync, else `synced`
        // (kept from the first change after a sync on, empty for a file never synced).
        bool in_sync = false;
        std::string synced;
        mode_t synced_mode = 0;
        long long synced_modified = 0;
        long long synced_changed = 0;
    };
    struct Open {
        std::shared_ptr<Node> node;
        off_t at = 0;
        int flags = 0;
        std::string dir_path;  // for a directory: its name, which a sync makes durable
    };

    using Entries = std::map<std::string, std::shared_ptr<Node>, std::less<>>;

    // The names right below a directory, read from the tree as the listing goes: the directory
    // is not to change while it is listed.
    class NameListing final : public board::Listing {
      public:
        NameListing(const Entries& entries, const std::string& dir)
            : prefix_(dir == "/" ? "/" : dir + "/"),
              at_(entries.lower_bound(prefix_)),
              end_(entries.end()) {}
        const char* next() override {
            errno = 0;
            for (; at_ != end_ && at_->first.compare(0, prefix_.size(), prefix_) == 0; ++at_) {
                const std::string_view rest = std::string_view(at_->first).substr(prefix_.size());
                if (rest.empty() || rest.find('/') != std::string_view::npos) continue;
                name_.assign(rest);
                ++at_;
                return name_.c_str();
            }
            return nullptr;
        }

      private:
        std::string prefix_;
        Entries::const_iterator at_, end_;
        std::string name_;
    };

    // The node `name` is made to hold, durable at once; reused when nothing else holds it (no
    // new memory).
    Node& place(const std::string& name, std::string_view bytes) {
        const std::string& path = absolute(name, path_);
        auto& node = entries_[path];
        auto& durable = durable_[path];
        if (!node || node->dir || node != durable || node.use_count() != 2) {
            node = new_node(false, 0644);
        }
        durable = node;
        node->bytes.assign(bytes.data(), bytes.size());
        node->mode = node->synced_mode = 0644;
        node->in_sync = true;
        node->synced.clear();
        node->modified = node->changed = ++clock_;
        node->synced_modified = node->synced_changed = node->changed;
        return *node;
    }

    // `node`, about to change (its data when `data`, else its mode): what was durable of it is
    // kept first.
    Node& changing(Node& node, bool data) {
        if (node.in_sync) node.synced = node.bytes;
        node.in_sync = false;
        node.changed = ++clock_;
        if (data) node.modified = node.changed;
        return node;
    }

    // The names right below `dir` become durable as they are now, each with the file it names.
    void sync_names(const std::string& dir) {
        const std::string prefix = dir == "/" ? "/" : dir + "/";
        auto below = [&prefix](const std::string& name) {
            return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                   name.find('/', prefix.size()) == std::string::npos;
        };
        for (auto it = durable_.lower_bound(prefix); it != durable_.end() &&
                                                    it->first.compare(0, prefix.size(), prefix) == 0;) {
            it = below(it->first) ? durable_.erase(it) : std::next(it);
        }
        for (auto it = entries_.lower_bound(prefix);
             it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
            if (below(it->first)) durable_.insert(*it);
        }
    }

    // A copy of the tree: of its durable names and state only after a power cut, of every name
    // and byte after a kill. Files linked here are linked there; nothing is open.
    std::unique_ptr<MemoryFileSystem> image(bool power_cut) const {
        auto out = std::make_unique<MemoryFileSystem>(cwd_);
        out->umask_ = umask_;
        out->last_ino_ = last_ino_;
        out->clock_ = clock_;
        std::map<const Node*, std::shared_ptr<Node>> copies;
        auto copy_of = [&copies, power_cut](const std::shared_ptr<Node>& node) {
            std::shared_ptr<Node>& made = copies[node.get()];
            if (made == nullptr) {
                made = std::make_shared<Node>(*node);
                made->links = 0;
                if (power_cut && !node->in_sync) {
                    made->bytes = node->synced;
                    made->mode = node->synced_mode;
                    made->modified = node->synced_modified;
                    made->changed = node->synced_changed;
                    made->in_sync = true;
                    made->synced.clear();
                }
            }
            return made;
        };
        out->entries_.clear();
        for (const auto& [name, node] : power_cut ? durable_ : entries_) {
            out->entries_[name] = copy_of(node);
            ++out->entries_[name]->links;
        }
        out->durable_.clear();
        for (const auto& [name, node] : power_cut ? out->entries_ : durable_) {
            out->durable_[name] = power_cut ? node : copy_of(node);
        }
        return out;
    }

    static int fail(int e) {
        errno = e;
        return -1;
    }

    std::shared_ptr<Node> new_node(bool dir, mode_t mode) {
        auto node = std::make_shared<Node>();
        node->dir = dir;
        node->mode = mode;
        node->ino = ++last_ino_;
        node->synced_mode = mode;
        node->modified = node->changed = node->synced_modified = node->synced_changed = ++clock_;
        return node;
    }

    // The path from the root, without "." or "..": "/" for the root. Made in `out`, whose room
    // is kept from call to call.
    const std::string& absolute(std::string_view path, std::string& out) const {
        out.clear();
        if ((path.empty() || path[0] != '/') && cwd_ != "/") out = cwd_;
        std::size_t i = 0;
        while (i < path.size()) {
            const std::size_t end = std::min(path.find('/', i), path.size());
            const std::string_view part = path.substr(i, end - i);
            if (part == "..") {
                out.resize(out.rfind('/') == std::string::npos ? 0 : out.rfind('/'));
            } else if (!part.empty() && part != ".") {
                out += '/';
                out += part;
            }
            i = end + 1;
        }
        if (out.empty()) out = "/";
        return out;
    }

    std::shared_ptr<Node> find(std::string_view name) const {
        const auto found = entries_.find(name);
        return found == entries_.end() ? nullptr : found->second;
    }

    // Why `name` cannot be made: a directory on its way missing or not a directory; 0 when it can.
    int parent_error(const std::string& name) const {
        std::size_t slash = 0;
        while ((slash = name.find('/', slash + 1)) != std::string::npos) {
            const std::shared_ptr<Node> up = find(std::string_view(name).substr(0, slash));
            if (up == nullptr) return ENOENT;
            if (!up->dir) return ENOTDIR;
        }
        return 0;
    }

    int missing_error(const std::string& name) const {
        const int e = parent_error(name);
        return e != 0 ? e : ENOENT;
    }

    Open* opened(int fd) {
        const long slot = static_cast<long>(fd) - kFirstFd;
        if (slot < 0 || static_cast<std::size_t>(slot) >= open_.size() ||
            !open_[static_cast<std::size_t>(slot)]) {
            errno = EBADF;
            return nullptr;
        }
        return &*open_[static_cast<std::size_t>(slot)];
    }

    Open* readable(int fd) {
        Open* f = opened(fd);
        if (f == nullptr) return nullptr;
        if ((f->flags & O_ACCMODE) == O_WRONLY) {
            errno = EBADF;
            return nullptr;
        }
        if (f->node->dir) {
            errno = EISDIR;
            return nullptr;
        }
        return f;
    }

    static timespec time_of(long long count) {
        return {static_cast<time_t>(count / 1000000000), static_cast<long>(count % 1000000000)};
    }

    static ssize_t copy_out(const Node& node, void* data, std::size_t n, off_t offset) {
        const std::size_t at = static_cast<std::size_t>(offset);
        if (at >= node.bytes.size()) return 0;
        const std::size_t got = std::min(n, node.bytes.size() - at);
        std::memcpy(data, node.bytes.data() + at, got);
        return static_cast<ssize_t>(got);
    }

    void describe(const Node& node, struct stat& st) const {
        st = {};
        st.st_dev = 1;
        st.st_ino = node.ino;
        st.st_mode = (node.dir ? S_IFDIR : node.pipe ? S_IFIFO : S_IFREG) | node.mode;
        st.st_nlink = node.dir ? 2 : node.links;
        st.st_uid = uid_;
        st.st_gid = gid_;
        st.st_size = static_cast<off_t>(node.dir ? 4096 : node.pipe ? 0 : node.bytes.size());
        st.st_blksize = 4096;
        st.st_blocks = (st.st_size + 511) / 512;
        st.st_mtim = time_of(node.modified);
        st.st_ctim = time_of(node.changed);
    }

    Entries entries_;  // every name, directories too
    Entries durable_;  // every name a power cut keeps, with the file it names
    std::vector<std::optional<Open>> open_;                  // descriptor kFirstFd + index
    std::string cwd_;
    mutable std::string path_, other_path_;  // the paths of the call in hand
    mode_t umask_ = 022;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    ino_t last_ino_ = 0;
    long long clock_ = 0;  // changes made
};

}  // namespace memfs
