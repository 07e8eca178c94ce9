// Whole runs of both programs while another program writes the main file in place (the board
// rewriting a caller's record, the sysop copying a backup over the data file): the run changes
// nothing, says which file was changed, and ends with exit 9.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/diagnostics.h"
#include "common/file_system.h"
#include "tests/unit/console_fakes.h"
#include "tests/unit/program_runs.h"
#include "tests/unit/scratch_dir.h"

namespace {

// The host's file system, with another program writing `victim` in place just before the run's
// first link, when the run has read everything and is about to commit.
class BoardWritesMeanwhile : public board::FileSystem {
  public:
    BoardWritesMeanwhile(std::string victim, std::string bytes)
        : victim_(std::move(victim)), bytes_(std::move(bytes)) {}
    int link(const std::string& from, const std::string& to) override {
        if (!written_) {
            written_ = true;
            const int fd = ::open(victim_.c_str(), O_WRONLY);
            if (fd >= 0) {
                ssize_t ignored = ::pwrite(fd, bytes_.data(), bytes_.size(), 0);
                (void)ignored;
                struct stat st {};
                ::fstat(fd, &st);
                const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 2, 0}};
                ::futimens(fd, times);
                ::close(fd);
            }
        }
        return board::FileSystem::link(from, to);
    }

  private:
    std::string victim_;
    std::string bytes_;
    bool written_ = false;
};

std::string last_line(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

TEST(RunChanged, AFileAnotherProgramWritesDuringTheRunIsNeverOverwritten) {
    const struct {
        const runs::Program& program;
        const char* line;
    } cases[] = {
        {runs::kPrograms[0],
         "TALWICK.DAT was changed by another program while talwick ran; nothing changed."},
        {runs::kPrograms[1],
         "USER.BBS was changed by another program while morvane ran; nothing changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.name);
        scratch::Dir dir;
        for (const auto& [name, bytes] : c.program.before) scratch::write_file(dir / name, bytes);
        const std::string main_file = c.program.set[0];
        BoardWritesMeanwhile board(dir / main_file, "BOARD");
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        fakes::Transcript screen;
        int code;
        std::string errors;
        {
            board::DiagnosticCapture capture;
            const board::FileSystemOverride use(board);
            code = c.program.run(c.program.parameters, screen.console, screen.clock);
            errors = capture.lines();
        }
        ASSERT_EQ(::chdir(here), 0);
        EXPECT_EQ(code, 9);
        EXPECT_EQ(last_line(screen.text()), c.line);
        // One line on standard error, after the program's name.
        EXPECT_EQ(errors.substr(errors.find(": ") + 2), c.line + std::string("\n"));
        scratch::Files expected = c.program.before;
        expected[main_file].replace(0, 5, "BOARD");
        scratch::Files now = scratch::files_of(dir);
        if (!c.program.log.empty()) {
            // The start line stands in the log; the closing line does not.
            EXPECT_EQ(now[c.program.log].find("# "), std::string::npos) << now[c.program.log];
            now[c.program.log] = expected[c.program.log];
        }
        EXPECT_EQ(now, expected);
    }
}

}  // namespace
