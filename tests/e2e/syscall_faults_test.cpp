// The sysop's files against a kill at every system call and an error from every file-system call.
//
// Each case of a program's files is first run once under `strace -f` to list the system calls of
// its main thread (and of any worker threads), and twice ordinarily to know the files of one and
// of two completed runs. Then, each in a fresh directory:
//
// - kill at every call of the main thread: afterwards the data file (or user file) and the report
//   are still there under their names; one ordinary run later the directory holds the files of one
//   or of two completed runs, exactly, with nothing of the killed run left over, and that run took
//   up the killed run's files only if the killed run had left its new set or the next run said
//   on the screen that it finished (or undid) what the killed run left;
// - EIO, ENOSPC and EACCES from every file-system call, at every occurrence: exit 0 with exactly
//   the files of a completed run (never after a failed sync), or another exit with every file as
//   before (morvane's start line in the board log aside) and no temporary.
//
// Which thread a fault hits: strace counts `when=N` per syscall name and per traced thread, so
// under -f a `when=N` would also fire at the N-th call of that name in every worker thread. The
// faults aimed at the main thread therefore run under strace without -f: only the thread strace
// started is traced (threads it creates are not), and N counts that thread's calls alone, as
// listed. Faults aimed at the workers run under -f, where each worker's N-th call of the name
// fails (the main thread's too, when it has one).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "tests/fixtures/talwick_records.h"

namespace {

// ---------------------------------------------------------------- directories and files

// A fresh directory, removed with all it holds at the end.
class Scratch {
  public:
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/syscall.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Every entry of a directory: a file as its permission bits and bytes, anything else by its kind.
using Files = std::map<std::string, std::string>;

// A board log line's time of day (columns 10 to 17), which differs from run to run, as "hh:mm:ss".
std::string without_times(const std::string& log) {
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        std::string line = log.substr(at, end - at);
        if (line.size() > 17 && line[11] == ':' && line[14] == ':') line.replace(9, 8, "hh:mm:ss");
        out += line;
        at = end;
    }
    return out;
}

// `log`: the name of a board log, whose times are left out.
Files files_of(const std::string& dir, const std::string& log = "") {
    Files out;
    for (const std::string& name : e2e::list_dir(dir)) {
        struct stat st {};
        if (::lstat((dir + "/" + name).c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o ", static_cast<unsigned>(st.st_mode & 07777));
            const std::string bytes = e2e::read_file(dir + "/" + name);
            out[name] = mode + (name == log ? without_times(bytes) : bytes);
        } else {
            out[name] = S_ISLNK(st.st_mode) ? "symbolic link" : "not a regular file";
        }
    }
    return out;
}

Files without(Files files, const std::string& name) {
    files.erase(name);
    return files;
}

// What differs between two directories, by name: "missing X", "left over X", "X differs".
std::string difference(const Files& expected, const Files& actual) {
    std::string out;
    auto add = [&](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
    for (const auto& [name, bytes] : expected) {
        auto it = actual.find(name);
        if (it == actual.end()) {
            add("missing " + name);
        } else if (it->second != bytes) {
            add(name + " differs");
        }
    }
    for (const auto& entry : actual) {
        if (expected.count(entry.first) == 0) add("left over " + entry.first);
    }
    return out.empty() ? "the same" : out;
}

bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t at = 0;
    for (const std::string& line : whole) {
        if (at < part.size() && line == part[at]) ++at;
    }
    return at == part.size();
}

// ---------------------------------------------------------------- the cases of files

struct Config {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::function<void(const std::string& dir)> setup;
    std::vector<std::string> kept;  // the names that must never be absent once they exist
    std::string board_log;          // morvane's board log, appended to; empty: none
};

std::string talwick_data(const std::vector<std::string>& names, std::int16_t total) {
    std::string out = records::kHeader;
    for (const std::string& name : names) out += records::newrec(name, 33400, 33450, total, 3);
    return out;
}

// A log of sessions and area entries, `bytes` long at least.
std::string talwick_log(std::size_t bytes) {
    std::string out;
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    while (out.size() < bytes) {
        out += "+ 12 Aug 14:00:00 MAX  Caller " + std::to_string(next() % 500) + " calling\r\n";
        for (unsigned j = next() % 6; j > 0; --j) {
            out += "# 12 Aug 14:03:07 MAX  Msg.area AREA" + std::to_string(next() % 40) + "\r\n";
        }
        out += "  12 Aug 14:09:00 MAX  a line that counts nothing at all\r\n";
    }
    return out;
}

void talwick_files(const std::string& dir, const std::string& log_name) {
    e2e::write_file(dir + "/TALWICK.DAT", talwick_data({"FIDONEWS", "LOCAL.CHAT", "AREA3"}, 17));
    e2e::write_file(dir + "/TALWICK.BAK", talwick_data({"OLDAREA"}, 2));
    e2e::write_file(dir + "/TALWICK.RPT", "the report of the last run\r\n");
    if (log_name == "LOG") {
        e2e::write_file(dir + "/LOG",
                        "+ 12 Aug 14:00:00 MAX  John Doe calling from far away\r\n"
                        "# 12 Aug 14:03:07 MAX  Msg.area fidonews\r\n"
                        "# 12 Aug 14:03:09 MAX  Msg.area NETMAIL\r\n");
    }
}

// Several MiB: enough windows of the log for every worker thread. Written once, linked into
// each directory (the programs only read it).
const std::string& big_log_path() {
    static Scratch dir;
    static const std::string path = [] {
        e2e::write_file(dir / "BIG", talwick_log(3u << 20));
        return dir / "BIG";
    }();
    return path;
}

void link_big_log(const std::string& dir) {
    if (::link(big_log_path().c_str(), (dir + "/BIG").c_str()) != 0) {
        e2e::write_file(dir + "/BIG", e2e::read_file(big_log_path()));
    }
}

std::string user_file(int records) {
    std::string out;
    for (int i = 0; i < records; ++i) {
        std::string r(180, '\0');
        for (std::size_t b = 0; b < r.size(); ++b)
            r[b] = static_cast<char>((i * 131 + b * 37) & 0xFF);
        const std::string name = "CALLER " + std::to_string(i + 1);
        r.replace(0, name.size() + 1, name + '\0');
        r.replace(142, 18, " 9 Aug 91 10:00:00");
        r.replace(136, 2, i % 2 ? "21" : "73");
        r[161] = '\0';  // the record length byte of this layout
        out += r;
    }
    return out;
}

void morvane_files(const std::string& dir) {
    e2e::write_file(dir + "/USER.BBS", user_file(40));
    e2e::write_file(dir + "/USER.BAK", "the user file of the night before");
    e2e::write_file(dir + "/BOARD.LOG", "# 11 Aug 23:59:59 MAX  Msg.area FIDONEWS\r\n");
}

const std::vector<Config>& configs() {
    static const std::vector<Config> all = {
        {"TalwickSmallLog",
         TALWICK_BINARY,
         {"LOG"},
         [](const std::string& dir) { talwick_files(dir, "LOG"); },
         {"TALWICK.DAT", "TALWICK.RPT"},
         ""},
        {"TalwickLogForWorkerThreads",
         TALWICK_BINARY,
         {"BIG", "-Q"},
         [](const std::string& dir) {
             talwick_files(dir, "BIG");
             link_big_log(dir);
         },
         {"TALWICK.DAT", "TALWICK.RPT"},
         ""},
        {"TalwickFirstRun",
         TALWICK_BINARY,
         {"LOG"},
         [](const std::string& dir) {
             talwick_files(dir, "LOG");
             for (const char* name : {"TALWICK.DAT", "TALWICK.BAK", "TALWICK.RPT"}) {
                 std::filesystem::remove(dir + "/" + name);
             }
         },
         {},
         ""},
        {"MorvaneWithBoardLog",
         MORVANE_BINARY,
         {"-A01", "-LBOARD.LOG"},
         morvane_files,
         {"USER.BBS"},
         "BOARD.LOG"},
        {"MorvaneWithoutBoardLog", MORVANE_BINARY, {"-A01"}, morvane_files, {"USER.BBS"}, ""},
    };
    return all;
}

// ---------------------------------------------------------------- runs

// The ordinary run.
e2e::Result run_plain(const Config& c, const std::string& dir) {
    return e2e::run(c.program, c.args, dir);
}

// strace's options before the program; a sanitized program's leak check (which needs ptrace
// itself) is left out.
std::vector<std::string> strace_args(const std::vector<std::string>& options, const Config& c) {
    std::vector<std::string> args = options;
    const char* asan = std::getenv("ASAN_OPTIONS");
    args.insert(args.end(), {"-E", std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                       ":verify_asan_link_order=0:detect_leaks=0"});
    args.push_back(c.program);
    args.insert(args.end(), c.args.begin(), c.args.end());
    return args;
}

// The calls that reach the file system, and the errors each gets.
const std::set<std::string> kFileCalls = {
    "open",       "openat",         "openat2",   "creat",     "read",       "pread64",
    "readv",      "preadv",         "preadv2",   "write",     "pwrite64",   "writev",
    "pwritev",    "pwritev2",       "fsync",     "fdatasync", "syncfs",     "sync_file_range",
    "rename",     "renameat",       "renameat2", "link",      "linkat",     "symlink",
    "symlinkat",  "unlink",         "unlinkat",  "close",     "flock",      "fcntl",
    "getdents64", "getdents",       "ftruncate", "truncate",  "fallocate",  "fchmod",
    "fchmodat",   "chmod",          "fchown",    "fchownat",  "chown",      "lchown",
    "mkdir",      "mkdirat",        "rmdir",     "stat",      "lstat",      "fstat",
    "newfstatat", "statx",          "access",    "faccessat", "faccessat2", "readlink",
    "readlinkat", "copy_file_range"};
const char* const kErrors[] = {"EIO", "ENOSPC", "EACCES"};

// A sanitized program's runtime makes calls of its own (reading its options, probing memory
// through a pipe); an error there says nothing of the program, so in that build errors go only
// into the calls on the directory's files and the screen.
#ifdef SANITIZED_BUILD
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Call {
    std::string name;
    int occurrence;    // among the calls of this name of the thread, from 1
    std::string text;  // the call as strace showed it, shortened
    bool own;  // a file call on a file of the directory (a name in it or a descriptor of one)
    bool on_board_log = false;  // a call on the board log's descriptor
};

struct Reference {
    Files before, first, second;              // the files before, after one and two runs
    std::string screen_first, screen_second;  // the screens of those two runs
    std::string errors_first, errors_second;  // and what they wrote to standard error
    std::string start_line;                   // the line morvane's run logs first
    std::vector<std::string> log_lines;       // every line a run may append to the board log
    std::vector<Call> main_calls;             // the main thread's calls, in order
    std::map<std::string, std::set<int>> worker_calls;  // by name, occurrences in other threads
};

Reference reference(const Config& c) {
    Reference ref;
    Scratch dir;
    c.setup(dir.path());
    ref.before = files_of(dir.path(), c.board_log);
    const e2e::Result first = run_plain(c, dir.path());
    if (first.exit_code != 0)
        throw std::runtime_error("the ordinary run ended " + first.screen + first.errors);
    ref.first = files_of(dir.path(), c.board_log);
    ref.screen_first = first.screen;
    ref.errors_first = first.errors;
    const e2e::Result second = run_plain(c, dir.path());
    if (second.exit_code != 0)
        throw std::runtime_error("the second run ended " + second.screen + second.errors);
    ref.second = files_of(dir.path(), c.board_log);
    ref.screen_second = second.screen;
    ref.errors_second = second.errors;
    if (!c.board_log.empty()) {
        // The log before, then the first run's two lines, then the second's.
        const std::string before = ref.before.at(c.board_log);
        const std::string all = ref.second.at(c.board_log).substr(before.size());
        std::size_t at = 0;
        while (at < all.size()) {
            const std::size_t end = all.find("\r\n", at);
            ref.log_lines.push_back(all.substr(at, end + 2 - at));
            at = end + 2;
        }
        ref.start_line = ref.log_lines.at(0);
    }

    Scratch traced;
    c.setup(traced.path());
    const std::string trace = dir / "trace";
    const e2e::Result listed =
        e2e::run("strace", strace_args({"-f", "-qq", "-y", "-o", trace}, c), traced.path());
    if (listed.exit_code != 0)
        throw std::runtime_error("the traced run ended " + listed.screen + listed.errors);
    std::istringstream lines(e2e::read_file(trace));
    std::string line, main_pid;
    std::map<std::string, std::map<std::string, int>> counts;  // by thread, by name
    std::set<std::string> own_fds = {"1", "2"};  // descriptors of the directory's files
    std::map<std::string, std::string> opening;  // by thread: an unfinished open of one
    auto opened = [&](const std::string& pid, const std::string& rest) {
        const std::size_t eq = rest.rfind(") = ");
        if (eq != std::string::npos && std::isdigit(static_cast<unsigned char>(rest[eq + 4]))) {
            own_fds.insert(
                rest.substr(eq + 4, rest.find_first_not_of("0123456789", eq + 4) - eq - 4));
        }
        opening.erase(pid);
    };
    while (std::getline(lines, line)) {
        // "PID name(arguments) = result"; resumed calls, signals and exits are not new calls.
        const std::size_t digits = line.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string::npos) continue;
        const std::string pid = line.substr(0, digits);
        const std::size_t name_at = line.find_first_not_of(' ', digits);
        if (name_at == std::string::npos || name_at == digits) continue;
        if (line.compare(name_at, 4, "<...") == 0) {
            if (opening.count(pid)) opened(pid, line);
            continue;
        }
        const std::size_t open = line.find('(', name_at);
        if (open == std::string::npos) continue;
        const std::string name = line.substr(name_at, open - name_at);
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
            continue;
        }
        // The first argument, and the second after a directory descriptor.
        std::string arg = line.substr(open + 1, line.find_first_of(",)", open + 1) - open - 1);
        const bool at =
            name == "statx" || (name.size() > 2 && (name.compare(name.size() - 2, 2, "at") == 0 ||
                                                    name.compare(name.size() - 3, 3, "at2") == 0));
        if (at && line.compare(open + 1 + arg.size(), 3, ", \"") == 0) {
            const std::string dir_fd = arg;
            arg = line.substr(open + arg.size() + 3);
            if (dir_fd != "AT_FDCWD" && own_fds.count(dir_fd) && arg.rfind("\"\"", 0) != 0) {
                arg = "\"" + arg;  // a name under a directory of ours is ours
            } else if (arg.rfind("\"\"", 0) == 0) {
                arg = dir_fd;  // the descriptor itself (AT_EMPTY_PATH)
            }
        }
        const std::string absolute = "\"" + traced.path() + "/";
        const bool own = arg.empty() || kFileCalls.count(name) == 0 ? false
                         : arg[0] == '"'
                             ? (arg.size() > 1 && arg[1] != '/') || arg.rfind(absolute, 0) == 0
                             : own_fds.count(arg) > 0;
        if (own && (name == "open" || name == "openat" || name == "creat")) {
            opening[pid] = name;
            if (line.find("<unfinished") == std::string::npos) opened(pid, line);
        }
        if (name == "close") own_fds.erase(arg);
        if (main_pid.empty()) {
            main_pid = pid;
            if (name == "execve") continue;  // the exec strace starts it with: not to be had
        }
        const int n = ++counts[pid][name];
        if (pid == main_pid) {
            ref.main_calls.push_back({name, n, line.substr(name_at, 90), own,
                                      !c.board_log.empty() &&
                                          line.find("/" + c.board_log + ">") != std::string::npos});
        } else if (own || !kSanitized) {
            ref.worker_calls[name].insert(n);
        }
    }
    return ref;
}

// The day the programs see (they run with TZ=UTC).
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// Runs the checks against a fresh reference; once more when the day turned meanwhile, since
// the programs write the date.
std::vector<std::string> checked(
    const Config& c, const std::function<std::vector<std::string>(const Reference&)>& check) {
    for (int attempt = 0;; ++attempt) {
        const std::string day = today();
        const Reference ref = reference(c);
        std::vector<std::string> failures = check(ref);
        if (today() == day || attempt > 0) return failures;
    }
}

// ---------------------------------------------------------------- the checks

// Runs every case on threads of their own; the failures, each on one line, come back sorted.
std::vector<std::string> run_all(std::size_t cases,
                                 const std::function<std::string(std::size_t)>& one) {
    std::vector<std::string> failures;
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < cases;) {
                std::string failure;
                try {
                    failure = one(i);
                } catch (const std::exception& e) {
                    failure = std::string("the test could not run it: ") + e.what();
                }
                if (!failure.empty()) {
                    std::lock_guard<std::mutex> hold(lock);
                    failures.push_back(failure);
                }
            }
        });
    }
    for (std::thread& t : pool) t.join();
    std::sort(failures.begin(), failures.end());
    return failures;
}

std::string command_line(const Config& c, const std::string& strace_options) {
    std::string out = "strace " + strace_options + " " + c.program;
    for (const std::string& arg : c.args) out += " " + arg;
    return out;
}

// The board log is B + whole lines a run may append, and ends as `tail` says when it is given.
std::string board_log_fault(const Config& c, const Reference& ref, const Files& now,
                            const std::string& tail) {
    if (c.board_log.empty()) return "";
    auto it = now.find(c.board_log);
    if (it == now.end()) return c.board_log + " is missing";
    const std::string& before = ref.before.at(c.board_log);
    std::string rest = it->second;
    if (rest.compare(0, before.size(), before) != 0) return c.board_log + " lost its lines";
    rest.erase(0, before.size());
    if (rest.size() < tail.size() ||
        rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0) {
        return c.board_log + " does not end with the lines of the last run";
    }
    while (!rest.empty()) {
        bool known = false;
        for (const std::string& line : ref.log_lines) {
            if (rest.compare(0, line.size(), line) == 0) {
                rest.erase(0, line.size());
                known = true;
                break;
            }
        }
        if (!known) return c.board_log + " holds a part line or a line no run writes";
    }
    return "";
}

// The last line a run wrote to standard error, or else to standard output.
std::string last_line(const e2e::Result& r) {
    const std::vector<std::string> lines = e2e::lines_of(r.errors.empty() ? r.screen : r.errors);
    return lines.empty() ? std::string() : lines.back();
}

// The lines of `whole` that are not those of `part` in order (its lines as a subsequence), each
// with its digits as '#'.
std::vector<std::string> extra_lines(const std::vector<std::string>& part,
                                     const std::vector<std::string>& whole) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::string line : whole) {
        if (at < part.size() && line == part[at]) {
            ++at;
            continue;
        }
        for (char& ch : line) ch = std::isdigit(static_cast<unsigned char>(ch)) ? '#' : ch;
        out.push_back(line);
    }
    return out;
}

// What a killed run left (1 the old set, 2 its new one, 0 neither), what the next run ended
// with (1 one run's files, 2 two runs'), and the lines the next run showed beyond an ordinary
// run's.
struct KillOutcome {
    int left = -1, ended = -1;
    bool killed = false;  // the run did end by the kill
    std::vector<std::string> said;
};

// Kills the program at the call, then runs it ordinarily once.
std::string kill_case(const Config& c, const Reference& ref, const Call& call, KillOutcome& out) {
    const std::string inject =
        "inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.occurrence);
    std::string faults;
    auto fault = [&](const std::string& what) { faults += (faults.empty() ? "" : "; ") + what; };
    Scratch dir;
    c.setup(dir.path());
    out.killed =
        e2e::run("strace",
                 strace_args({"-o", "/dev/null", "-e", "trace=" + call.name, "-e", inject}, c),
                 dir.path())
            .exit_code == 128 + SIGKILL;
    // The number of other calls (waits, memory, random bytes) may change from run to run.
    if (!out.killed && kFileCalls.count(call.name) && (call.own || !kSanitized)) {
        fault("the run was not killed there (it made fewer calls of the name than listed)");
    }
    const Files killed = files_of(dir.path(), c.board_log);
    for (const std::string& name : c.kept) {
        auto it = killed.find(name);
        if (it == killed.end()) {
            fault(name + " is absent after the kill");
        } else if (it->second.rfind("0", 0) != 0) {
            fault(name + " is not a regular file after the kill");
        }
    }
    // Which set the killed run left in place: 1 the old one, 2 its new one, 0 neither.
    // A set is its files under the names the runs leave, each there or absent as in the set.
    auto holds = [&](const Files& want) {
        for (const Files* names : {&ref.before, &ref.first, &ref.second}) {
            for (const auto& entry : *names) {
                if (entry.first == c.board_log) continue;
                auto got = killed.find(entry.first);
                auto wanted = want.find(entry.first);
                if ((got == killed.end()) != (wanted == want.end())) return false;
                if (got != killed.end() && got->second != wanted->second) return false;
            }
        }
        return true;
    };
    const int left = holds(ref.before) ? 1 : holds(ref.first) ? 2 : 0;
    if (!c.board_log.empty()) {
        const std::string log_fault = board_log_fault(c, ref, killed, "");
        if (!log_fault.empty()) fault("after the kill " + log_fault);
    }

    const e2e::Result next = run_plain(c, dir.path());
    const Files after = files_of(dir.path(), c.board_log);
    const std::vector<std::string> shown = e2e::lines_of(next.screen);
    const Files one = without(ref.first, c.board_log), two = without(ref.second, c.board_log);
    const Files now = without(after, c.board_log);
    const int ended = now == one ? 1 : now == two ? 2 : 0;
    if (next.exit_code != 0) {
        fault("the next run ended with " + std::to_string(next.exit_code) + " (" + last_line(next) +
              ")");
    } else if (ended == 0) {
        fault("after the next run the files are neither one run's (" + difference(one, now) +
              ") nor two runs' (" + difference(two, now) + ")");
    } else {
        const std::vector<std::string> expected =
            e2e::lines_of(ended == 1 ? ref.screen_first : ref.screen_second);
        // A line more than an ordinary run shows, on standard output or error.
        out.said = extra_lines(expected, shown);
        const std::vector<std::string> error_lines =
            extra_lines(e2e::lines_of(ended == 1 ? ref.errors_first : ref.errors_second),
                        e2e::lines_of(next.errors));
        out.said.insert(out.said.end(), error_lines.begin(), error_lines.end());
        out.left = left;
        out.ended = ended;
        const bool said = !out.said.empty();
        if (!is_subsequence(expected, shown)) {
            fault("the next run's screen is not that of an ordinary run: " + next.screen);
        } else if (killed == ref.before && next.screen != ref.screen_first) {
            fault("nothing was left, yet the next run's screen differs: " + next.screen);
        } else if (ended != left && !said) {
            fault(std::string(left == 0
                                  ? "the kill left neither the old set nor the new one ("
                                  : "the kill left one set, the next run took up the other (") +
                  difference(ended == 1 ? without(ref.before, c.board_log) : one,
                             without(killed, c.board_log)) +
                  ") and the next run did not say that it finished or undid the killed run");
        }
        if (!c.board_log.empty()) {
            const std::size_t last = ended == 1 ? 0 : 2;
            const std::string log_fault =
                board_log_fault(c, ref, after, ref.log_lines.at(last) + ref.log_lines.at(last + 1));
            if (!log_fault.empty()) fault("after the next run " + log_fault);
        }
    }
    if (faults.empty()) return "";
    return c.name + std::string(": killed at ") + call.name + " #" +
           std::to_string(call.occurrence) + " (" + call.text + "), " +
           command_line(c, "-e trace=" + call.name + " -e " + inject) + ": " + faults;
}

// Has the call fail with the error; `threads` aims at every thread instead of the main one.
std::string error_case(const Config& c, const Reference& ref, const std::string& name,
                       int occurrence, const std::string& error, const std::string& text,
                       bool threads, bool& injected, bool on_board_log = false) {
    const std::string inject =
        "inject=" + name + ":error=" + error + ":when=" + std::to_string(occurrence);
    Scratch side;  // strace's account of the run, beside the directory
    const std::string trace = side / "trace";
    std::vector<std::string> options = {"-o", trace, "-e", "trace=" + name, "-e", inject};
    if (threads) options.insert(options.begin(), "-f");
    const std::string where =
        c.name + std::string(": ") + error + " at " + name + " #" + std::to_string(occurrence) +
        (threads ? " of every thread" : " (" + text + ")") + ", " +
        command_line(c,
                     (threads ? "-f " : "") + std::string("-e trace=") + name + " -e " + inject) +
        ": ";
    Scratch dir;
    c.setup(dir.path());
    const e2e::Result r = e2e::run("strace", strace_args(options, c), dir.path());
    const Files after = files_of(dir.path(), c.board_log);
    injected = e2e::read_file(trace).find("(INJECTED)") != std::string::npos;
    // How the windows of the log fall to the workers changes from run to run.
    if (!injected && !threads) {
        return where + "the error was not had (the run made fewer calls of the name than listed)";
    }
    // Once morvane's closing line is in the board log its update goes forward: a failed sync
    // of the log ends with 0 and leaves the commit record, and the next run makes sure the log
    // holds the line.
    const bool log_sync = on_board_log && name == "fsync";
    if (r.exit_code == 0 && !log_sync &&
        (name == "fsync" || name == "fdatasync" || name == "syncfs")) {
        return where + "exit 0 after a failed sync (" + difference(ref.first, after) + ")";
    }
    if (r.exit_code == 0) {
        if (after == ref.first) return "";
        // Temporaries that a failed clean-up after the commit left must go with the next run.
        Files named = after;
        for (auto it = named.begin(); it != named.end();) {
            it = ref.first.count(it->first) ? std::next(it) : named.erase(it);
        }
        if (named != ref.first) {
            return where + "exit 0, but the files are not those of a completed run (" +
                   difference(ref.first, after) + ")";
        }
        const e2e::Result next = run_plain(c, dir.path());
        const Files cleaned = files_of(dir.path(), c.board_log);
        if (next.exit_code != 0 || cleaned != ref.second) {
            return where + "exit 0 with " + difference(ref.first, after) + ", and the next run " +
                   (next.exit_code != 0 ? "ended with " + std::to_string(next.exit_code)
                                        : "left " + difference(ref.second, cleaned));
        }
        return "";
    }
    // What a completed run leaves beside its files (none but a lock, say) may stay.
    Files now = without(after, c.board_log);
    for (const auto& [entry, bytes] : ref.first) {
        if (ref.before.count(entry) == 0 && now.count(entry) && now[entry] == bytes)
            now.erase(entry);
    }
    const Files before = without(ref.before, c.board_log);
    if (now != before) {
        return where + "exit " + std::to_string(r.exit_code) + " (" + last_line(r) +
               "), but the files changed (" + difference(before, now) + ")";
    }
    if (!c.board_log.empty()) {
        const std::string& log = after.count(c.board_log) ? after.at(c.board_log) : "";
        const std::string& old_log = ref.before.at(c.board_log);
        if (log != old_log && log != old_log + ref.start_line) {
            return where + "exit " + std::to_string(r.exit_code) + ", but " + c.board_log +
                   " holds more than the start line";
        }
    }
    return "";
}

bool have_strace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

std::string all_of(const std::vector<std::string>& failures) {
    std::string out;
    for (const std::string& f : failures) out += f + "\n";
    return out;
}

class SyscallFaults : public testing::TestWithParam<Config> {};

TEST_P(SyscallFaults, KillAtEveryCallOfTheMainThread) {
    ASSERT_TRUE(have_strace()) << "strace is needed (.ci/run installs it)";
    const Config& c = GetParam();
    const std::vector<std::string> failures = checked(c, [&](const Reference& ref) {
        std::vector<KillOutcome> outcomes(ref.main_calls.size());
        std::vector<std::string> found = run_all(ref.main_calls.size(), [&](std::size_t i) {
            return kill_case(c, ref, ref.main_calls[i], outcomes[i]);
        });
        // What the next run says after a kill that left the old set and temporaries only
        // (removing them) must not be all it says after a kill that left neither set: that one
        // it must finish or undo, and say so.
        std::set<std::string> cleaning;
        for (const KillOutcome& o : outcomes) {
            if (o.left == 1 && o.ended == 1) cleaning.insert(o.said.begin(), o.said.end());
        }
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const KillOutcome& o = outcomes[i];
            if (o.left != 0 || o.said.empty()) continue;
            const bool only_cleaning =
                std::all_of(o.said.begin(), o.said.end(),
                            [&](const std::string& l) { return cleaning.count(l) > 0; });
            if (only_cleaning) {
                const Call& call = ref.main_calls[i];
                found.push_back(c.name + std::string(": killed at ") + call.name + " #" +
                                std::to_string(call.occurrence) + " (" + call.text +
                                "): the kill left neither set, and the next run said only what it "
                                "says when it removes temporaries (" +
                                o.said.front() + ")");
            }
        }
        return found;
    });
    EXPECT_TRUE(failures.empty()) << all_of(failures);
}

TEST_P(SyscallFaults, ErrorAtEveryFileCallOfTheMainThread) {
    ASSERT_TRUE(have_strace()) << "strace is needed (.ci/run installs it)";
    const Config& c = GetParam();
    const std::vector<std::string> failures = checked(c, [&](const Reference& ref) {
        std::vector<const Call*> calls;
        for (const Call& call : ref.main_calls) {
            if (kFileCalls.count(call.name) && (call.own || !kSanitized)) calls.push_back(&call);
        }
        const std::size_t errors = std::size(kErrors);
        return run_all(calls.size() * errors, [&](std::size_t i) {
            const Call& call = *calls[i / errors];
            bool injected = false;
            return error_case(c, ref, call.name, call.occurrence, kErrors[i % errors], call.text,
                              false, injected, call.on_board_log);
        });
    });
    EXPECT_TRUE(failures.empty()) << all_of(failures);
}

std::string config_name(const testing::TestParamInfo<Config>& info) { return info.param.name; }
void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Programs, SyscallFaults, testing::ValuesIn(configs()), config_name);

TEST(SyscallFaultsInWorkers, ErrorAtEveryFileCallOfEveryThread) {
    ASSERT_TRUE(have_strace()) << "strace is needed (.ci/run installs it)";
    const Config& c = configs()[1];
    const std::vector<std::string> failures = checked(c, [&](const Reference& ref) {
        std::vector<std::pair<std::string, int>> calls;
        for (const auto& [name, occurrences] : ref.worker_calls) {
            if (!kFileCalls.count(name)) continue;
            for (int n : occurrences) calls.emplace_back(name, n);
        }
        if (calls.empty())
            return std::vector<std::string>{c.name +
                                            std::string(": no worker thread read the log")};
        const std::size_t errors = std::size(kErrors);
        std::atomic<bool> any{false};
        std::vector<std::string> found = run_all(calls.size() * errors, [&](std::size_t i) {
            const auto& [name, n] = calls[i / errors];
            bool injected = false;
            std::string failure =
                error_case(c, ref, name, n, kErrors[i % errors], "", true, injected);
            if (injected) any = true;
            return failure;
        });
        if (!any) found.push_back(c.name + std::string(": no error reached a worker thread"));
        return found;
    });
    EXPECT_TRUE(failures.empty()) << all_of(failures);
}

}  // namespace
