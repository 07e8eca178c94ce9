// The commit of a run's files, with every file operation it makes failed in turn, and with the
// process killed at every one of them.
#include "common/commit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/files.h"
#include "common/signals.h"
#include "tests/unit/fault_file_system.h"
#include "tests/unit/scratch_dir.h"

namespace {

using scratch::Files;
using scratch::files_of;
using faultfs::Call;
using faultfs::FaultFileSystem;

// A talwick-like run: a data file whose old version becomes the backup, and a report.
const Files kBefore = {
    {"TALWICK.BAK", "old backup"}, {"TALWICK.DAT", "old data"}, {"TALWICK.RPT", "old report"}};
const Files kAfter = {
    {"TALWICK.BAK", "old data"}, {"TALWICK.DAT", "new data"}, {"TALWICK.RPT", "new report"}};

void prepare(const scratch::Dir& dir) {
    for (const auto& [name, bytes] : kBefore) scratch::write_file(dir / name, bytes);
}

// The run's files from the lock to the commit; answers what recover() found.
board::FileSet::Recovery run(const scratch::Dir& dir) {
    board::FileSet files(dir / "TALWICK.DAT", "commit");
    files.also(dir / "TALWICK.BAK");
    files.also(dir / "TALWICK.RPT");
    files.lock({});
    const board::FileSet::Recovery found = files.recover();
    board::ReplacementFile data, report;
    data.create(dir / "TALWICK.DAT", "OUTP/data");
    report.create(dir / "TALWICK.RPT", "OUTP/report");
    data.write("new data");
    report.write("new report");
    data.finish();
    report.finish();
    files.replace(data);
    files.replace(report);
    files.back_up(dir / "TALWICK.DAT", dir / "TALWICK.BAK");
    files.commit();
    return found;
}

// What an ordinary run finds and leaves behind: the lock taken, the recovery done, no commit.
board::FileSet::Recovery recover(const scratch::Dir& dir) {
    board::FileSet files(dir / "TALWICK.DAT", "commit");
    files.also(dir / "TALWICK.BAK");
    files.also(dir / "TALWICK.RPT");
    files.lock({});
    return files.recover();
}

// Runs the commit in a child process killed at the counted call numbered `at`; answers its exit
// code: kKilledExit when killed, 0 when the run ended first, 98 when it stopped, -1 otherwise.
int exit_of_a_run_killed_at(const scratch::Dir& dir, faultfs::Calls counted, long at) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        board::FileSystem host;
        FaultFileSystem faulty(host, counted, at, faultfs::Fault::kKill);
        const board::FileSystemOverride use(faulty);
        try {
            run(dir);
        } catch (...) {
            _exit(98);
        }
        _exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(Commit, PutsTheNewSetInPlaceAndNothingElse) {
    scratch::Dir dir;
    prepare(dir);
    run(dir);
    EXPECT_EQ(files_of(dir), kAfter);
}

// On a file system without hard links, or with the backup on another one, the old files are
// kept as copies: the same result, and a failure still leaves every file as before.
TEST(Commit, WhereNoLinkCanBeMadeTheOldFilesAreCopied) {
    struct NoLinks : board::FileSystem {
        int link(const std::string&, const std::string&) override {
            errno = EXDEV;
            return -1;
        }
    } no_links;
    {
        scratch::Dir dir;
        prepare(dir);
        const board::FileSystemOverride use(no_links);
        run(dir);
        EXPECT_EQ(files_of(dir), kAfter);
    }
    for (long at = 1;; ++at) {
        SCOPED_TRACE("failed call " + std::to_string(at));
        scratch::Dir dir;
        prepare(dir);
        FaultFileSystem faulty(no_links, faultfs::Calls::all(), at);
        bool failed = false;
        {
            const board::FileSystemOverride use(faulty);
            try {
                run(dir);
            } catch (const board::IoError&) {
                failed = true;
            }
        }
        if (!failed) recover(dir);
        EXPECT_EQ(files_of(dir), failed ? kBefore : kAfter) << name_of(faulty.struck_at());
        if (faulty.calls() < at) break;
    }
}

// A failure at any file operation of the run: either it is reported and every file is as
// before, with nothing left over, or the run has committed.
TEST(Commit, AFailureAtAnyCallLeavesTheOldSetOrTheNewOne) {
    for (long at = 1;; ++at) {
        SCOPED_TRACE("failed call " + std::to_string(at));
        scratch::Dir dir;
        prepare(dir);
        board::FileSystem host;
        FaultFileSystem faulty(host, faultfs::Calls::all(), at);
        bool failed = false;
        {
            const board::FileSystemOverride use(faulty);
            try {
                run(dir);
            } catch (const board::IoError& error) {
                failed = true;
                EXPECT_FALSE(error.detail.empty()) << error.where;
            }
        }
        // Every open, read, write, sync, link, rename and lock comes before the commit point: a
        // failed one is a failed run.
        EXPECT_TRUE(failed || faultfs::may_have_committed(faulty)) << name_of(faulty.struck_at());
        if (failed) {
            EXPECT_EQ(files_of(dir), kBefore);
        } else {
            // Committed: tidying after the commit point may have left a temporary file,
            // which the next run removes.
            recover(dir);
            EXPECT_EQ(files_of(dir), kAfter);
        }
        if (faulty.calls() < at) break;  // the run made fewer calls: every one has failed once
    }
}

// A kill at any file operation: the data file and the report are never missing, and after the
// next ordinary run the files are one generation, the new one only when that run says so or
// the killed run had passed its commit point.
TEST(Commit, AKillAtAnyCallLeavesOneGenerationAfterTheNextRun) {
    for (long at = 1;; ++at) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        scratch::Dir dir;
        prepare(dir);
        const int code = exit_of_a_run_killed_at(dir, faultfs::Calls::all(), at);
        const bool killed = code == faultfs::kKilledExit;
        ASSERT_TRUE(killed || code == 0) << code;
        for (const char* name : {"TALWICK.DAT", "TALWICK.RPT", "TALWICK.BAK"}) {
            EXPECT_TRUE(scratch::exists(dir / name)) << name;
        }
        const Files killed_state = files_of(dir);
        const board::FileSet::Recovery found = recover(dir);
        const Files after = files_of(dir);
        if (after == kBefore) {
            EXPECT_FALSE(found.completed);
        } else {
            EXPECT_EQ(after, kAfter);
            // Either the next run completed it, or the killed run had only tidying left.
            if (!found.completed) {
                for (const char* name : {"TALWICK.DAT", "TALWICK.RPT", "TALWICK.BAK"}) {
                    EXPECT_EQ(killed_state.at(name), kAfter.at(name));
                }
            }
        }
        if (!killed) break;
    }
}

// The record of a killed run is rolled forward by the next run, which says so; its temporary
// files are removed, and a run that finds none says nothing.
TEST(Commit, TheNextRunCompletesAnInterruptedCommitAndSaysSo) {
    scratch::Dir dir;
    prepare(dir);
    // Killed at its second rename: the record is in place, the data file new, the report old.
    ASSERT_EQ(exit_of_a_run_killed_at(dir, {Call::kRename}, 2), faultfs::kKilledExit);
    EXPECT_EQ(scratch::read_file(dir / "TALWICK.DAT"), "new data");
    EXPECT_EQ(scratch::read_file(dir / "TALWICK.RPT"), "old report");
    EXPECT_EQ(scratch::read_file(dir / "TALWICK.BAK"), "old backup");

    const board::FileSet::Recovery found = recover(dir);
    EXPECT_EQ(files_of(dir), kAfter);
    EXPECT_EQ(board::recovery_lines(found, "TALWICK.DAT"),
              std::vector<std::string>{
                  "Completed the update of TALWICK.DAT that an interrupted run began."});
    EXPECT_EQ(board::recovery_lines(recover(dir), "TALWICK.DAT"), std::vector<std::string>{});
}

// Killed before its record: the next run removes the temporary files and says how many.
TEST(Commit, TheNextRunRemovesTheTemporaryFilesOfAKilledRun) {
    scratch::Dir dir;
    prepare(dir);
    ASSERT_EQ(exit_of_a_run_killed_at(dir, {Call::kLink}, 1), faultfs::kKilledExit);
    EXPECT_EQ(dir.list().size(), kBefore.size() + 5);  // three lock files and two new files

    const board::FileSet::Recovery found = recover(dir);
    EXPECT_EQ(files_of(dir), kBefore);
    EXPECT_EQ(board::recovery_lines(found, "TALWICK.DAT"),
              std::vector<std::string>{"Removed 2 temporary files left by an interrupted run."});
}

volatile std::sig_atomic_t g_signal_taken = 0;

// Runs the commit in a fresh child process that raises `sig` at the first rename, after
// `set_up` has set how the child takes it; answers the child's wait status. A child that is not
// ended by the signal takes what was held back after the run and exits with 0 when a handler
// of its own had the signal, 97 when none had it, 98 when the run stopped.
int status_with_a_signal_at_the_first_rename(const scratch::Dir& dir, int sig, void (*set_up)()) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // A fresh process: earlier commits in this one left the signals held back for good.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        set_up();
        struct SignalAtFirstRename : board::FileSystem {
            explicit SignalAtFirstRename(int signal) : signal(signal) {}
            int rename(const std::string& from, const std::string& to) override {
                if (!sent) ::raise(signal);
                sent = true;
                return FileSystem::rename(from, to);
            }
            int signal;
            bool sent = false;
        } signalling(sig);
        const board::FileSystemOverride use(signalling);
        try {
            run(dir);
        } catch (...) {
            _exit(98);
        }
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        _exit(g_signal_taken == 1 ? 0 : 97);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return status;
}

// A signal that comes while the files are put in place waits for the commit, which then undoes
// its renames: the process ends by the signal with every file as before and no temporary file.
TEST(Commit, ASignalDuringTheRenamesEndsTheRunWithTheOldSet) {
    scratch::Dir dir;
    prepare(dir);
    const int status =
        status_with_a_signal_at_the_first_rename(dir, SIGTERM, [] { board::install_exit_guards(); });
    ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(files_of(dir), kBefore);
}

// A signal the process takes with a handler of its own (as a fuzzer running the commit in its
// process does its timer) does not end the run: the commit completes, and the handler has the
// signal once it is no longer held back.
TEST(Commit, ASignalAnotherHandlerTakesLeavesTheCommitToComplete) {
    scratch::Dir dir;
    prepare(dir);
    const int status = status_with_a_signal_at_the_first_rename(
        dir, SIGALRM, [] { std::signal(SIGALRM, [](int) { g_signal_taken = 1; }); });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(files_of(dir), kAfter);
}

}  // namespace
