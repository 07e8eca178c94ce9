// Running the built programs for end-to-end tests.
#include "e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

// Gives up the superuser's exemption from permission bits for good, also across exec: the
// capabilities that override them leave the bounding set; without the right to do that, the
// process becomes the unprivileged user "nobody".
void give_up_permission_override() {
    if (::geteuid() != 0) return;
    const bool dropped = ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
                         ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (dropped && ::syscall(SYS_capget, &header, data) == 0) {
        for (auto& d : data) {
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
                if (cap / 32 != &d - data) continue;
                d.effective &= ~(1u << (cap % 32));
                d.permitted &= ~(1u << (cap % 32));
                d.inheritable &= ~(1u << (cap % 32));
            }
        }
        if (::syscall(SYS_capset, &header, data) == 0) return;
    }
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
}

// The program's path as execvp would find it, looked up before fork: the child may only make
// async-signal-safe calls, since the tests run programs from several threads at once.
std::string program_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = (end > at ? dirs.substr(at, end - at) : ".") + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return name;
}

// The environment of the program: this one's, with `set` replacing or adding entries and the
// names in `unset` left out.
std::vector<std::string> environment(const std::vector<std::string>& set,
                                     const std::vector<std::string>& unset) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = std::find(unset.begin(), unset.end(), name) != unset.end();
        for (const std::string& s : set) replaced = replaced || s.rfind(name + "=", 0) == 0;
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

// The preload library of libfaketime, where the distributions put it; "" when there is none.
std::string find_faketime_library() {
    const std::string places[] = {std::string("/usr/lib/") + LIBRARY_ARCHITECTURE + "/faketime",
                                  "/usr/lib/faketime", "/usr/lib64/faketime",
                                  "/usr/local/lib/faketime"};
    for (const std::string& dir : places) {
        const std::string path = dir + "/libfaketime.so.1";
        if (::access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

const std::string& faketime_library() {
    static const std::string path = find_faketime_library();
    return path;
}

// libfaketime gives the first preloaded process of a tree a semaphore and shared memory in
// /dev/shm named after its pid, which its children share and which it removes when it exits.
// A process killed leaves them; a later process given the same pid then cannot make its own,
// and each of its children makes one, with a system call (link) of its own that a test killing
// the program at its first link would hit instead. Those of processes that are gone are removed
// before each run.
void remove_dead_faketime_state() {
    static const std::string kPrefixes[] = {"sem.faketime_sem_", "faketime_shm_"};
    DIR* d = ::opendir("/dev/shm");
    if (d == nullptr) return;
    std::vector<std::string> dead;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        for (const std::string& prefix : kPrefixes) {
            if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
            const std::string digits = name.substr(prefix.size());
            if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
            const long pid = std::strtol(digits.c_str(), nullptr, 10);
            if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) dead.push_back(name);
        }
    }
    ::closedir(d);
    for (const std::string& name : dead) ::unlink(("/dev/shm/" + name).c_str());
}

bool is_strace(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    return program.substr(slash == std::string::npos ? 0 : slash + 1) == "strace";
}

// Runs argv in dir; standard output and standard error each into a string of its own.
void capture(std::vector<std::string> argv, const std::string& dir, const RunOptions& options,
             bool terminal_env, Result& result) {
    // Everything the child needs is made here, before fork.
    std::vector<std::string> set{"TZ=UTC"};
    {
        // libfaketime is preloaded ahead of a sanitized program's runtime; a build with
        // -DSANITIZE=ON must still run with it. Other builds ignore the variable.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string value = "verify_asan_link_order=0";
        if (asan != nullptr && *asan != '\0') value = std::string(asan) + ":" + value;
        // LeakSanitizer stops the process with ptrace, which strace holds already: it would
        // fail the run at its end. The program's other runs keep the check.
        if (is_strace(argv[0])) value += ":detect_leaks=0";
        set.push_back("ASAN_OPTIONS=" + value);
    }
    if (!options.faketime.empty()) {
        for (const std::string& entry : faketime_env(options.faketime)) set.push_back(entry);
    }
    std::vector<std::string> unset;
    if (terminal_env) {
        set.push_back("TERM=xterm");
    } else {
        unset.push_back("TERM");
    }
    std::vector<std::string> env = environment(set, unset);
    const std::string path = program_path(argv[0]);
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    std::vector<char*> raw_env;
    for (auto& e : env) raw_env.push_back(e.data());
    raw_env.push_back(nullptr);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.max_file_blocks) * 512;

    // Close-on-exec, so that a program started at the same moment by another thread does not
    // hold the pipes open.
    int pipe_fds[2];
    int error_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0 || ::pipe2(error_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::dup2(error_fds[1], STDERR_FILENO);
        int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
        if (::chdir(dir.c_str()) != 0) _exit(127);
        if (options.max_file_blocks >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.bound_by_permissions) give_up_permission_override();
        ::execve(path.c_str(), raw.data(), raw_env.data());
        _exit(127);
    }
    ::close(pipe_fds[1]);
    ::close(error_fds[1]);
    // Both pipes at once, so that neither fills up while the other is read.
    pollfd fds[2] = {{pipe_fds[0], POLLIN, 0}, {error_fds[0], POLLIN, 0}};
    std::string* into[2] = {&result.screen, &result.errors};
    char buf[65536];
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll");
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open_pipes;
                continue;
            }
            into[k]->append(buf, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Stops the test with a clear message when a tool it needs is not installed.
void require_tool(const std::string& name) {
    const std::string probe = "command -v " + name + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        throw std::runtime_error(name + " is not installed (.ci/run installs it)");
    }
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/e2e.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name.data();
}

TempDir::~TempDir() {
    // Restore write bits that tests took away, then remove everything.
    std::string command = "chmod -R u+rwX " + shell_quote(path_) + " 2>/dev/null; rm -rf " +
                          shell_quote(path_);
    int ignored = std::system(command.c_str());
    (void)ignored;
}

Result run(const std::string& program, const std::vector<std::string>& args,
           const std::string& dir, const RunOptions& options) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Result result;
    capture(argv, dir, options, false, result);
    return result;
}

Result run_on_terminal(const std::string& command_line, const std::string& dir,
                       const RunOptions& options) {
    require_tool("script");
    // exec: the shell `script` starts must not stay behind the program.
    std::string inner = "exec ";
    if (!options.faketime.empty()) {
        inner += "env";
        for (const std::string& entry : faketime_env(options.faketime)) {
            inner += " " + shell_quote(entry);
        }
        inner += " ";
    }
    inner += command_line;
    Result result;
    capture({"script", "-qec", inner, "/dev/null"}, dir, RunOptions{}, true, result);
    return result;
}

std::string without_made_minute(std::string text) {
    for (std::size_t at = text.find("Updated "); at != std::string::npos;
         at = text.find("Updated ", at + 1)) {
        text.erase(at, text.find_first_of(".\r\n", at) - at);
    }
    return text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(const std::string& screen) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : screen) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

bool have_faketime() { return !faketime_library().empty(); }

std::vector<std::string> faketime_env(const std::string& moment) {
    const std::string& library = faketime_library();
    if (library.empty()) {
        throw std::runtime_error(
            "libfaketime.so.1 is not installed (.ci/run installs it): not in /usr/lib/" +
            std::string(LIBRARY_ARCHITECTURE) +
            "/faketime, /usr/lib/faketime, /usr/lib64/faketime or /usr/local/lib/faketime");
    }
    remove_dead_faketime_state();
    // After any library preloaded already, as the faketime wrapper puts it.
    const char* preload = std::getenv("LD_PRELOAD");
    std::string value = library;
    if (preload != nullptr && *preload != '\0') value = std::string(preload) + ":" + library;
    return {"LD_PRELOAD=" + value, "FAKETIME=@" + moment};
}

std::vector<std::string> at_moment(const std::string& moment, std::vector<std::string> argv) {
    std::vector<std::string> out{"env"};
    for (const std::string& entry : faketime_env(moment)) out.push_back(entry);
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

namespace {

void collect(const std::string& root, const std::string& prefix, Snapshot& out) {
    for (const std::string& name : list_dir(root + "/" + prefix)) {
        const std::string relative = prefix + name;
        const std::string path = root + "/" + relative;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        Entry entry;
        entry.mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode)) {
            entry.kind = Entry::Kind::kDirectory;
            out[relative + "/"] = entry;
            collect(root, relative + "/", out);
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            entry.kind = Entry::Kind::kFile;
            std::ifstream in(path, std::ios::binary);
            if (in) {
                std::ostringstream bytes;
                bytes << in.rdbuf();  // an empty file gives ""
                entry.bytes = bytes.str();
            } else {
                entry.bytes = "(unreadable)";
            }
        } else if (S_ISFIFO(st.st_mode)) {
            entry.kind = Entry::Kind::kNamedPipe;
        } else if (S_ISLNK(st.st_mode)) {
            entry.kind = Entry::Kind::kSymlink;
            std::vector<char> target(static_cast<std::size_t>(st.st_size) + 1);
            const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
            if (got > 0) entry.bytes.assign(target.data(), static_cast<std::size_t>(got));
        }
        out[relative] = entry;
    }
}

}  // namespace

Snapshot snapshot(const std::string& dir) {
    Snapshot out;
    collect(dir, "", out);
    return out;
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string describe(const Entry& entry) {
    switch (entry.kind) {
        case Entry::Kind::kFile: return mode_text(entry.mode) + " " + entry.bytes;
        case Entry::Kind::kDirectory: return "directory " + mode_text(entry.mode);
        case Entry::Kind::kNamedPipe: return "named pipe";
        case Entry::Kind::kSymlink: return "symbolic link to " + entry.bytes;
        case Entry::Kind::kOther: break;
    }
    return "other";
}

std::map<std::string, std::string> described(const Snapshot& snapshot) {
    std::map<std::string, std::string> out;
    for (const auto& [path, entry] : snapshot) out[path] = describe(entry);
    return out;
}

std::map<std::string, std::string> contents(const Snapshot& snapshot) {
    std::map<std::string, std::string> out;
    for (const auto& [path, entry] : snapshot) {
        const std::size_t slash = path.find('/');
        if (slash != std::string::npos && slash + 1 != path.size()) continue;  // further down
        const std::string name = path.substr(0, slash);
        out[name] = entry.kind == Entry::Kind::kFile ? entry.bytes : "<not a file>";
    }
    return out;
}

void PrintTo(const Entry& entry, std::ostream* out) { *out << describe(entry); }

}  // namespace e2e
