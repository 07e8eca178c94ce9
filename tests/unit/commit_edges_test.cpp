// The commit at its edges: files another program writes between a run and the next, records
// copied or damaged, lock files that are no lock, backups that are the file itself, look-alike
// names, a shared report, and the board's log around morvane's closing line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/commit.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/files.h"
#include "tests/unit/fault_file_system.h"
#include "tests/unit/scratch_dir.h"

namespace {

using scratch::Files;
using scratch::files_of;

const Files kBefore = {{"BOARD.LOG", "old log\r\n"},
                       {"TALWICK.BAK", "old backup"},
                       {"TALWICK.DAT", "old data"},
                       {"TALWICK.RPT", "old report"}};
const Files kAfter = {{"BOARD.LOG", "old log\r\nclosing line\r\n"},
                      {"TALWICK.BAK", "old data"},
                      {"TALWICK.DAT", "new data"},
                      {"TALWICK.RPT", "new report"}};

void prepare(const scratch::Dir& dir) {
    for (const auto& [name, bytes] : kBefore) scratch::write_file(dir / name, bytes);
}

// Writes `bytes` over the file in place, as the board rewrites a caller's record, and moves its
// modification time on so that even a coarse clock tells the write apart.
void write_in_place(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 2, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// The set of a talwick-like run over the data file in `dir`.
struct TalwickSet : board::FileSet {
    explicit TalwickSet(const std::string& dir) : board::FileSet(dir + "/TALWICK.DAT", "commit") {
        also(dir + "/TALWICK.BAK");
        also(dir + "/TALWICK.RPT");
    }
};

// A talwick-like run with a closing log line; `meanwhile` runs after the files were read.
void run(const std::string& dir, const std::function<void()>& meanwhile = {}) {
    TalwickSet files(dir);
    files.lock({});
    files.recover();
    board::ReplacementFile data, report;
    data.create(dir + "/TALWICK.DAT", "OUTP/data");
    report.create(dir + "/TALWICK.RPT", "OUTP/report");
    data.write("new data");
    report.write("new report");
    data.finish();
    report.finish();
    if (meanwhile) meanwhile();
    files.replace(data);
    files.replace(report);
    files.back_up(dir + "/TALWICK.DAT", dir + "/TALWICK.BAK");
    const board::FileSet::LogLine line{dir + "/BOARD.LOG", "closing line"};
    files.commit({}, &line);
}

board::FileSet::Recovery recover(const std::string& dir) {
    TalwickSet files(dir);
    files.lock({});
    return files.recover();
}

// The run in a child process killed at its `at`-th call of the kind; true when it was killed.
bool killed_at(const std::string& dir, faultfs::Call kind, long at) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        board::FileSystem host;
        faultfs::FaultFileSystem faulty(host, {kind}, at, faultfs::Fault::kKill);
        const board::FileSystemOverride use(faulty);
        try {
            run(dir);
        } catch (...) {
            _exit(98);
        }
        _exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == faultfs::kKilledExit;
}

// Only the files a sysop sees: the run's own dot files left out.
Files visible(const scratch::Dir& dir) {
    Files out;
    for (const std::string& name : dir.list()) {
        if (name[0] != '.') out[name] = scratch::read_file(dir / name);
    }
    return out;
}

std::vector<std::string> lines_of(const board::FileSet::Recovery& found) {
    return board::recovery_lines(found, "TALWICK.DAT");
}

// Killed with its record in place; before the next run, another program writes a file of the
// set. The next run keeps that write: the interrupted update is dropped, and it says so.
TEST(CommitEdges, AFileWrittenAfterAKillIsNeverOverwritten) {
    const struct {
        const char* name;
        long rename;             // the rename the run is killed at
        const char* file;        // the file another program writes
        std::string bytes;       // what it writes
        Files left;              // the files afterwards
    } cases[] = {
        {"the board rewrites a record of the data file before any rename", 1, "TALWICK.DAT",
         "OLD DATA", {{"BOARD.LOG", "old log\r\n"}, {"TALWICK.BAK", "old backup"},
                      {"TALWICK.DAT", "OLD DATA"}, {"TALWICK.RPT", "old report"}}},
        {"the sysop restores the data file from the backup after the first rename", 2,
         "TALWICK.DAT", "old backup", {{"BOARD.LOG", "old log\r\n"},
                                       {"TALWICK.BAK", "old backup"},
                                       {"TALWICK.DAT", "old backup"},
                                       {"TALWICK.RPT", "old report"}}},
        {"the report is written after the data file took its place", 2, "TALWICK.RPT",
         "other report", {{"BOARD.LOG", "old log\r\n"}, {"TALWICK.BAK", "old backup"},
                          {"TALWICK.DAT", "new data"}, {"TALWICK.RPT", "other report"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch::Dir dir;
        prepare(dir);
        ASSERT_TRUE(killed_at(dir.path(), faultfs::Call::kRename, c.rename));
        write_in_place(dir / c.file, c.bytes);
        const board::FileSet::Recovery found = recover(dir.path());
        EXPECT_EQ(files_of(dir), c.left);  // no record, no temporary file left either
        EXPECT_EQ(lines_of(found),
                  std::vector<std::string>{"Dropped the update of TALWICK.DAT that an interrupted "
                                           "run began: " + dir / c.file +
                                           " was changed by another program since; the current "
                                           "files are kept."});
    }
}

// Another program writes a file while the run works: the commit changes nothing and says which.
TEST(CommitEdges, AFileChangedWhileTheRunWorksStopsTheCommit) {
    for (const char* file : {"TALWICK.DAT", "TALWICK.BAK", "TALWICK.RPT"}) {
        SCOPED_TRACE(file);
        scratch::Dir dir;
        prepare(dir);
        std::string changed;
        try {
            run(dir.path(), [&] { write_in_place(dir / file, "OTHER"); });
        } catch (const board::ChangedMeanwhile& error) {
            changed = error.file;
        }
        EXPECT_EQ(changed, dir / file);
        Files expected = kBefore;
        expected[file].replace(0, 5, "OTHER");
        EXPECT_EQ(files_of(dir), expected);
    }
    EXPECT_EQ(board::changed_meanwhile_line("USER.BBS", "morvane"),
              "USER.BBS was changed by another program while morvane ran; nothing changed.");
}

// The board adds to its log around an interrupted commit: the closing line goes in once, after
// whatever is there, and nothing of the log is ever cut.
TEST(CommitEdges, TheClosingLineGoesInOnceWhateverTheLogDidMeanwhile) {
    const struct {
        const char* name;
        faultfs::Call kind;
        long at;
        std::function<void(const scratch::Dir&)> meanwhile;
        const char* log;         // BOARD.LOG afterwards
        const char* archived;    // BOARD.OLD afterwards; empty when there is none
        bool completed;          // the next run had something left to do
    } cases[] = {
        {"a line added after a kill before the closing line", faultfs::Call::kRename, 1,
         [](const scratch::Dir& d) { scratch::write_file(d / "BOARD.LOG", "old log\r\nboard\r\n"); },
         "old log\r\nboard\r\nclosing line\r\n", "", true},
        {"a line added after a kill after the closing line", faultfs::Call::kUnlink, 1,
         [](const scratch::Dir& d) {
             scratch::write_file(d / "BOARD.LOG", "old log\r\nclosing line\r\nboard\r\n");
         },
         "old log\r\nclosing line\r\nboard\r\n", "", false},
        {"the log rotated after a kill before the closing line", faultfs::Call::kRename, 1,
         [](const scratch::Dir& d) {
             ASSERT_EQ(::rename((d / "BOARD.LOG").c_str(), (d / "BOARD.OLD").c_str()), 0);
         },
         "closing line\r\n", "old log\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch::Dir dir;
        prepare(dir);
        ASSERT_TRUE(killed_at(dir.path(), c.kind, c.at));
        c.meanwhile(dir);
        const board::FileSet::Recovery found = recover(dir.path());
        Files expected = kAfter;
        expected["BOARD.LOG"] = c.log;
        if (*c.archived) expected["BOARD.OLD"] = c.archived;
        EXPECT_EQ(visible(dir), expected);
        EXPECT_EQ(found.completed, c.completed);
    }
}

// A failed commit takes nothing back from the log: a line another program added stays.
TEST(CommitEdges, AFailedCommitLeavesALineAnotherProgramAdded) {
    scratch::Dir dir;
    prepare(dir);
    board::FileSystem host;
    faultfs::FaultFileSystem faulty(host, {faultfs::Call::kRename}, 2);
    bool stopped = false;
    try {
        const board::FileSystemOverride use(faulty);
        run(dir.path(), [&] { scratch::write_file(dir / "BOARD.LOG", "old log\r\nboard\r\n"); });
    } catch (const board::IoError&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    Files expected = kBefore;
    expected["BOARD.LOG"] = "old log\r\nboard\r\n";
    EXPECT_EQ(files_of(dir), expected);
}

// A record found in a copy of the directory belongs to the original: dropped, nothing touched.
TEST(CommitEdges, ARecordInACopiedDirectoryIsDropped) {
    scratch::Dir original;
    prepare(original);
    ASSERT_TRUE(killed_at(original.path(), faultfs::Call::kRename, 2));
    scratch::Dir copy;
    ASSERT_EQ(std::system(("cp -a '" + original.path() + "/.' '" + copy.path() + "'").c_str()), 0);
    const Files original_state = files_of(original);

    const board::FileSet::Recovery found = recover(copy.path());
    EXPECT_TRUE(found.copied);
    EXPECT_FALSE(found.completed);
    EXPECT_EQ(lines_of(found)[0], "Dropped the record of an interrupted update of TALWICK.DAT "
                                  "that was copied from another directory; nothing changed.");
    EXPECT_EQ(files_of(original), original_state);
    Files copied = original_state;
    for (auto it = copied.begin(); it != copied.end();) {
        it = it->first[0] == '.' ? copied.erase(it) : std::next(it);
    }
    EXPECT_EQ(files_of(copy), copied);  // its renames as they were; the temporaries removed

    EXPECT_TRUE(recover(original.path()).completed);
    EXPECT_EQ(files_of(original), kAfter);
}

// A record damaged after its renames began is finished from the names its run left; one that
// is not whole from before them was being written, and goes with the temporary files.
TEST(CommitEdges, ADamagedRecordIsCompletedWhenItsRenamesHadBegun) {
    const struct {
        long rename;
        Files left;
        bool damaged;
    } cases[] = {
        {2, {{"BOARD.LOG", "old log\r\n"}, {"TALWICK.BAK", "old data"},
             {"TALWICK.DAT", "new data"}, {"TALWICK.RPT", "new report"}}, true},
        {1, {{"BOARD.LOG", "old log\r\n"}, {"TALWICK.BAK", "old backup"},
             {"TALWICK.DAT", "old data"}, {"TALWICK.RPT", "old report"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rename);
        scratch::Dir dir;
        prepare(dir);
        ASSERT_TRUE(killed_at(dir.path(), faultfs::Call::kRename, c.rename));
        const std::string record = dir / ".TALWICK.DAT-commit";
        std::string bytes = scratch::read_file(record);
        bytes[bytes.size() / 2] ^= 0x20;
        scratch::write_file(record, bytes);
        const board::FileSet::Recovery found = recover(dir.path());
        EXPECT_EQ(files_of(dir), c.left);
        EXPECT_EQ(found.damaged, c.damaged);
        EXPECT_EQ(found.completed, c.damaged);
    }
}

// Recovery removes only what carries the temporary mark, is a regular file and belongs to the
// user running the program.
TEST(CommitEdges, FilesThatOnlyLookLikeTemporariesAreKept) {
    scratch::Dir dir;
    prepare(dir);
    const std::vector<std::string> kept = {".TALWICK.RPT.241224", ".TALWICK.DAT.a1b2c3",
                                           ".TALWICK.DAT.~board-temporary~abcdefx",
                                           ".TALWICK.DAT.~board-temporary~abcd-fn"};
    for (const std::string& name : kept) scratch::write_file(dir / name, "sysop's own");
    ASSERT_EQ(::mkdir((dir / ".TALWICK.BAK.~board-temporary~abcdefk").c_str(), 0700), 0);
    scratch::write_file(dir / ".TALWICK.RPT.~board-temporary~abcdefn", "left by a run");
    const bool root = ::geteuid() == 0;
    if (root) {
        scratch::write_file(dir / ".TALWICK.DAT.~board-temporary~zzzzzzk", "another user's");
        ASSERT_EQ(::chown((dir / ".TALWICK.DAT.~board-temporary~zzzzzzk").c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(recover(dir.path()).removed, 1);
    for (const std::string& name : kept) EXPECT_TRUE(scratch::exists(dir / name)) << name;
    EXPECT_TRUE(scratch::exists(dir / ".TALWICK.BAK.~board-temporary~abcdefk"));
    EXPECT_FALSE(scratch::exists(dir / ".TALWICK.RPT.~board-temporary~abcdefn"));
    if (root) {
        EXPECT_TRUE(scratch::exists(dir / ".TALWICK.DAT.~board-temporary~zzzzzzk"));
    }
}

// A lock file that is no lock stops the run at once with a line naming it, never a run that goes
// on unlocked, spins or waits.
TEST(CommitEdges, ALockFileThatIsNoLockStopsTheRun) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* why;
    } cases[] = {
        {"a dangling link", [](const std::string& p) { ASSERT_EQ(::symlink("/nonexistent/x", p.c_str()), 0); },
         "the lock file is a symbolic link"},
        {"a link to a file", [](const std::string& p) { ASSERT_EQ(::symlink("/etc/hostname", p.c_str()), 0); },
         "the lock file is a symbolic link"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "the lock file is not a regular file"},
        {"a directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
         "the lock file is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch::Dir dir;
        prepare(dir);
        const std::string lock = dir / ".TALWICK.DAT-lock";
        c.make(lock);
        std::string detail;
        try {
            TalwickSet(dir.path()).lock({});
        } catch (const board::IoError& error) {
            detail = error.detail;
        }
        EXPECT_EQ(detail, "cannot lock " + lock + ": " + c.why);
        EXPECT_EQ(visible(dir), kBefore);
    }
}

// Run as another user, a lock file that user cannot open stops the run too.
TEST(CommitEdges, ALockFileTheUserCannotOpenStopsTheRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a lock file of another user";
    scratch::Dir dir;
    prepare(dir);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string lock = dir / ".TALWICK.DAT-lock";
    scratch::write_file(lock, "");
    ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
        try {
            TalwickSet(dir.path()).lock({});
        } catch (const board::IoError& error) {
            _exit(error.detail == "cannot lock " + lock + ": Permission denied" ? 0 : 3);
        }
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A backup that is the data file itself, under another name by a link, is refused before
// anything changes.
TEST(CommitEdges, ABackupThatIsTheFileItselfIsRefused) {
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        scratch::Dir dir;
        prepare(dir);
        ASSERT_EQ(::unlink((dir / "TALWICK.BAK").c_str()), 0);
        const std::string data = dir / "TALWICK.DAT";
        const std::string backup = dir / "TALWICK.BAK";
        ASSERT_EQ(symbolic ? ::symlink("TALWICK.DAT", backup.c_str())
                           : ::link(data.c_str(), backup.c_str()),
                  0);
        std::string detail;
        try {
            board::check_erasable(backup, "backup", {data});
        } catch (const board::IoError& error) {
            detail = error.detail;
            EXPECT_EQ(error.code, board::dos::kAccessDenied);
        }
        EXPECT_EQ(detail, "cannot replace " + backup + ": it is " + data +
                              " itself, under another name");
        std::string stopped;
        try {
            run(dir.path());
        } catch (const board::IoError& error) {
            stopped = error.detail;
        }
        EXPECT_FALSE(stopped.empty());
        EXPECT_EQ(scratch::read_file(data), "old data");
        EXPECT_EQ(scratch::read_file(dir / "TALWICK.RPT"), "old report");
    }
}

// Two runs over different data files that share one report take turns over it: the second
// waits for the report, the first's new report survives the second's recovery, and both
// succeed.
TEST(CommitEdges, RunsSharingAReportTakeTurns) {
    scratch::Dir dir;
    prepare(dir);
    scratch::write_file(dir / "OTHER.DAT", "other data");
    int ready[2], waiting[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(waiting), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first run, in a process of its own: its locks are its own.
        board::FileSet first(dir / "OTHER.DAT", "commit");
        first.also(dir / "OTHER.BAK");
        first.also(dir / "TALWICK.RPT");
        first.lock({});
        first.recover();
        board::ReplacementFile report;
        report.create(dir / "TALWICK.RPT", "OUTP/report");
        report.write("first report");
        report.finish();
        char c = 'r';
        if (::write(ready[1], &c, 1) != 1 || ::read(waiting[0], &c, 1) != 1) _exit(2);
        if (!scratch::exists(report.temp_path())) _exit(3);
        first.replace(report);
        first.commit();
        first.unlock();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    std::string waited_for;
    {
        TalwickSet second(dir.path());
        second.lock([&](const std::string& file) {
            waited_for = file;
            ssize_t ignored = ::write(waiting[1], "w", 1);
            (void)ignored;
        });
        second.recover();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {ready[0], ready[1], waiting[0], waiting[1]}) ::close(fd);
    EXPECT_EQ(waited_for, dir / "TALWICK.RPT");
    EXPECT_EQ(scratch::read_file(dir / "TALWICK.RPT"), "first report");
    run(dir.path());
    EXPECT_EQ(scratch::read_file(dir / "TALWICK.RPT"), "new report");
}

}  // namespace
