// Whole runs of both programs with each file call failed in turn: a run that ends with 0 has put
// every new file in place, any other exit leaves every file as before (of the board's log,
// morvane's start line aside).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/commit.h"
#include "common/file_system.h"
#include "tests/unit/fault_file_system.h"
#include "tests/unit/program_runs.h"
#include "tests/unit/scratch_dir.h"

namespace {

using scratch::Files;
using scratch::files_of;

using runs::kPrograms;
using runs::Program;

// Runs the program in `dir` with `files` in use; answers the exit code.
int run_in(const scratch::Dir& dir, const Program& program, board::FileSystem& files) {
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr || ::chdir(dir.path().c_str()) != 0) return -1;
    const int code = runs::run_with(files, program);
    if (::chdir(here) != 0) return -1;
    return code;
}

// The files a run of `program` leaves when no call fails, into `after`.
void undisturbed(const Program& program, Files& after) {
    scratch::Dir dir;
    for (const auto& [name, bytes] : program.before) scratch::write_file(dir / name, bytes);
    board::FileSystem host;
    ASSERT_EQ(run_in(dir, program, host), 0);
    after = files_of(dir);
}

TEST(RunFaults, AFailedCallLeavesEveryFileAsBeforeOrTheRunHasCommitted) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        Files after;
        ASSERT_NO_FATAL_FAILURE(undisturbed(program, after));
        for (long at = 1;; ++at) {
            SCOPED_TRACE("failed call " + std::to_string(at));
            scratch::Dir dir;
            for (const auto& [name, bytes] : program.before) scratch::write_file(dir / name, bytes);
            board::FileSystem host;
            faultfs::FaultFileSystem faulty(host, faultfs::Calls::all(), at);
            const int code = run_in(dir, program, faulty);
            Files now = files_of(dir);
            // Once morvane's closing line is in the log its update goes forward: a log that
            // could not be synced keeps the commit record for the next run to check.
            const bool log_unsynced = faulty.struck() && faulty.struck_at() == faultfs::Call::kSync &&
                                      now.count(".USER.BBS-commit") != 0;
            EXPECT_TRUE(code != 0 || faultfs::may_have_committed(faulty) || log_unsynced)
                << name_of(faulty.struck_at());
            if (code == 0) {
                // Committed; tidying that failed may have left a temporary file for the next
                // run to remove.
                for (auto it = now.begin(); it != now.end();) {
                    it = it->first[0] == '.' ? now.erase(it) : std::next(it);
                }
                EXPECT_EQ(now, after);
            } else {
                if (now.count("BOARD.LOG") != 0 &&
                    now["BOARD.LOG"] != program.before.at("BOARD.LOG")) {
                    // Only the start line may have been added.
                    const std::string& log = now["BOARD.LOG"];
                    EXPECT_EQ(log.find("Reseting last message area"),
                              std::string("old log\r\n+ ").size() + 15 + 6)
                        << log;
                    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
                    now["BOARD.LOG"] = program.before.at("BOARD.LOG");
                }
                EXPECT_EQ(now, program.before) << "exit " << code;
            }
            if (faulty.calls() < at) break;
        }
    }
}

// morvane killed at each file operation, then what the next run does first (the lock and the
// recovery): the user file and its backup are one generation, and the closing log line stands
// exactly when the new user file does.
TEST(RunFaults, AKilledMorvaneLeavesOneGenerationAndItsClosingLineWithIt) {
    const Program& program = kPrograms[1];
    Files after;
    ASSERT_NO_FATAL_FAILURE(undisturbed(program, after));
    const std::string start_only =
        program.before.at("BOARD.LOG") +
        after.at("BOARD.LOG")
            .substr(program.before.at("BOARD.LOG").size(), after.at("BOARD.LOG").find('\n', 9) - 8);
    for (long at = 1;; ++at) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        scratch::Dir dir;
        for (const auto& [name, bytes] : program.before) scratch::write_file(dir / name, bytes);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            board::FileSystem host;
            faultfs::FaultFileSystem faulty(host, faultfs::Calls::all(), at, faultfs::Fault::kKill);
            _exit(run_in(dir, program, faulty) == 0 ? 0 : 98);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const bool killed = WEXITSTATUS(status) == faultfs::kKilledExit;
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
        {
            board::FileSet files(dir / "USER.BBS", "commit");
            files.also(dir / "USER.BAK");
            files.lock({});
            files.recover();
        }
        Files now = files_of(dir);
        if (now.at("USER.BBS") == program.before.at("USER.BBS")) {
            EXPECT_EQ(now.at("USER.BAK"), program.before.at("USER.BAK"));
            const std::string& log = now.at("BOARD.LOG");
            EXPECT_TRUE(log == program.before.at("BOARD.LOG") || log == start_only) << log;
            now["BOARD.LOG"] = program.before.at("BOARD.LOG");
            EXPECT_EQ(now, program.before);
        } else {
            EXPECT_EQ(now, after);
        }
        if (!killed) break;
    }
}

}  // namespace
