// The fault injector the file tests rest on: it counts only the kinds of call asked for, fails
// the chosen one with the chosen errno (a close closes all the same), and a kill or power cut
// there leaves the image of that moment while every later call fails.
#include "tests/unit/fault_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace {

using faultfs::Call;
using faultfs::Calls;
using faultfs::Fault;
using Files = std::map<std::string, std::string>;

std::string errno_name(int e) {
    return e == EIO ? "EIO" : e == ENOSPC ? "ENOSPC" : std::to_string(e);
}

// A new file written, synced and closed, its directory synced and listed, the file renamed and
// looked at: what each call answered, in order, a failure with its errno.
std::string calls_made(board::FileSystem& fs) {
    std::string out;
    auto note = [&out](const std::string& what, bool ok) {
        out += (out.empty() ? "" : " ") + what + (ok ? "" : ":" + errno_name(errno));
    };
    const int fd = fs.open("A", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    note("open", fd >= 0);
    note("write", fs.write(fd, "data", 4) == 4);
    note("sync", fs.sync(fd) == 0);
    note("close", fs.close(fd) == 0);
    const int dir = fs.open(".", O_RDONLY | O_DIRECTORY, 0);
    note("open", dir >= 0);
    note("sync", fs.sync(dir) == 0);
    note("close", fs.close(dir) == 0);
    if (const auto listing = fs.list(".")) {
        note("list", true);
        while (const char* name = listing->next()) note(name, true);
        note("end", errno == 0);
    } else {
        note("list", false);
    }
    note("rename", fs.rename("A", "B") == 0);
    struct stat st {};
    note("lstat", fs.lstat("B", st) == 0);
    return out;
}

struct Case {
    const char* name;
    Calls counted;
    long at;
    Fault fault;
    int error;
    const char* answers;
    long calls;   // counted
    Files after;  // in memory, or in the image a kill or power cut left
};

const Case kCases[] = {
    {"nothing failed", Calls::all(), 0, Fault::kFail, EIO,
     "open write sync close open sync close list A end rename lstat", 12, {{"B", "data"}}},
    {"the first write, ENOSPC", {Call::kWrite}, 1, Fault::kFail, ENOSPC,
     "open write:ENOSPC sync close open sync close list A end rename lstat", 1, {{"B", ""}}},
    {"the second sync", {Call::kSync}, 2, Fault::kFail, EIO,
     "open write sync close open sync:EIO close list A end rename lstat", 2, {{"B", "data"}}},
    {"the first close, which closes all the same", {Call::kClose}, 1, Fault::kFail, EIO,
     "open write sync close:EIO open sync close list A end rename lstat", 2, {{"B", "data"}}},
    {"the listing's end", {Call::kListRead}, 2, Fault::kFail, EIO,
     "open write sync close open sync close list A end:EIO rename lstat", 2, {{"B", "data"}}},
    {"the listing", Calls::all().without(Call::kOpen), 6, Fault::kFail, EIO,
     "open write sync close open sync close list:EIO rename lstat", 8, {{"B", "data"}}},
    {"a kill at the first sync", Calls::all(), 3, Fault::kKill, EIO,
     "open write sync:EIO close:EIO open:EIO sync:EIO close:EIO list:EIO rename:EIO lstat:EIO", 3,
     {{"A", "data"}}},
    {"a power cut at the first sync", Calls::all(), 3, Fault::kPowerCut, EIO,
     "open write sync:EIO close:EIO open:EIO sync:EIO close:EIO list:EIO rename:EIO lstat:EIO", 3,
     {}},
    {"a power cut at the rename", Calls::all(), 11, Fault::kPowerCut, EIO,
     "open write sync close open sync close list A end rename:EIO lstat:EIO", 11, {{"A", "data"}}},
    {"a power cut after the rename", Calls::all(), 12, Fault::kPowerCut, EIO,
     "open write sync close open sync close list A end rename lstat:EIO", 12, {{"A", "data"}}},
    {"a kill after the rename", Calls::all(), 12, Fault::kKill, EIO,
     "open write sync close open sync close list A end rename lstat:EIO", 12, {{"B", "data"}}},
};

TEST(FaultFileSystem, FailsOrCutsTheCountedCallAsAsked) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        memfs::MemoryFileSystem memory;
        faultfs::FaultFileSystem faulty(memory, c.counted, c.at, c.fault, c.error);
        EXPECT_EQ(calls_made(faulty), c.answers);
        EXPECT_EQ(faulty.calls(), c.calls);
        EXPECT_EQ(faulty.struck(), c.at != 0);
        EXPECT_EQ(memory.open_files(), 0u);
        const auto image = faulty.image();
        EXPECT_EQ(image != nullptr, c.fault != Fault::kFail);
        EXPECT_EQ((image ? *image : memory).files(), c.after);
    }
}

// Over the host's file system a failed close closes too, a kill ends the process, and a power
// cut cannot be made.
TEST(FaultFileSystem, OnTheHost) {
    board::FileSystem host;
    const int fd = host.open("/dev/null", O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    faultfs::FaultFileSystem failing(host, {Call::kClose}, 1);
    EXPECT_EQ(failing.close(fd), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        faultfs::FaultFileSystem killing(host, {Call::kOpen}, 2, Fault::kKill);
        const int first = killing.open("/dev/null", O_RDONLY, 0);
        killing.close(first);
        killing.open("/dev/null", O_RDONLY, 0);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == faultfs::kKilledExit) << status;

    EXPECT_THROW(faultfs::FaultFileSystem(host, Calls::all(), 1, Fault::kPowerCut),
                 std::logic_error);
}

}  // namespace
