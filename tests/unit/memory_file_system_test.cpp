// The in-memory file system the fuzz targets run the programs on: whole runs of both programs on
// it end exactly as on the host's disk (exit code, screen, lines for standard error, every file
// and its mode), also with each file call failed in turn. A program call that went past the file
// system seam would find nothing in memory and end otherwise. Also what a power cut keeps.
#include "tests/unit/memory_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/files.h"
#include "morvane/run.h"
#include "talwick/run.h"
#include "tests/unit/console_fakes.h"
#include "tests/unit/fault_file_system.h"
#include "tests/unit/scratch_dir.h"

namespace {

using scratch::Files;

// Thirty records of 180 bytes, 5400 in all, each filled with one letter so that a moved or dropped
// record shows in the result; after 'z' the letters begin again, so records 26 to 29 are filled
// like 0 to 3. The fixed offsets are overwritten in place. Both date texts are nine characters,
// the length they replace, and so each record stays 180 bytes long; another length would shift
// every record after it.
std::string user_records(char length_byte) {
    std::string out;
    for (int i = 0; i < 30; ++i) {
        std::string r(180, static_cast<char>('a' + i % 26));
        r[161] = length_byte;
        r[136] = '7';
        r[137] = static_cast<char>('0' + i % 10);
        r.replace(142, 9, i % 3 == 0 ? "12 Aug 91" : " 1 Jan 90");
        out += r;
    }
    return out;
}

const std::string kLog =
    "# 12 Aug 14:03:07 MAX  Msg.area fidonews\n"
    "+ 12 Aug 14:03:09 MAX  Jo Caller calling\n"
    "# 12 Aug 14:03:12 MAX  Msg.area fidonews\n"
    "# 12 Aug 14:04:12 MAX  Msg.area sysop\n";
// The length is given because the literal holds zero bytes: built from the pointer alone, the
// string would end after 16 bytes instead of 26.
const std::string kData("\x0d             \x90\x01\0\0\0\0\0\0\0\0\0\0", 26);

// One run: the program picked by `talwick`, its parameters, and the files in its current directory
// before it starts. Both worlds are set up from the same `before`, so a difference afterwards
// comes from the run.
struct Case {
    const char* name;
    bool talwick;
    std::vector<std::string> parameters;
    Files before;
};

// RunsWithAFailedCallEndAsOnDisk picks entries 0 and 6 by position, so new cases belong at the
// end. The part-record case cuts the user file to 1000 bytes: five whole records (900 bytes) and
// 100 bytes of a sixth.
const Case kCases[] = {
    {"morvane with a backup and a log",
     false,
     {"-Q", "-A12", "-F3", "-LBOARD.LOG"},
     {{"BOARD.LOG", "old log\r\n\x1a"}, {"USER.BAK", "old backup"}, {"USER.BBS", user_records(0)}}},
    {"morvane's first night, names in lower case, test mode",
     false,
     {"-T", "-D", "-A5", "-Lboard.log"},
     {{"user.bbs", user_records(9)}}},
    {"morvane with what an interrupted run left",
     false,
     {"-Q", "-A1"},
     {{"USER.BBS", user_records(0)}, {".USER.BBS.AbC123", "left"}, {".USER.BBS-lock", ""}}},
    {"morvane on a user file of other records",
     false,
     {"-Q", "-A1", "-LBOARD.LOG"},
     {{"USER.BBS", user_records(5)}, {"BOARD.LOG", ""}}},
    {"morvane on a user file that ends in a part record",
     false,
     {"-A1"},
     {{"USER.BBS", user_records(0).substr(0, 1000)}}},
    {"morvane without a user file", false, {"-A1", "-LBOARD.LOG"}, {}},
    {"talwick with a data file, backup and report",
     true,
     {"LOG"},
     {{"LOG", kLog}, {"TALWICK.BAK", "old backup"}, {"TALWICK.DAT", kData},
      {"TALWICK.RPT", "old report"}}},
    {"talwick's first night", true, {"log", "-M"}, {{"LOG", kLog}}},
    {"talwick without its log", true, {"NOLOG"}, {{"TALWICK.DAT", kData}}},
};

struct Outcome {
    int code = -1;
    std::string screen;
    std::string errors;
    Files files;
    std::map<std::string, mode_t> modes;
    long calls = 0;  // file calls counted
};

// The calls counted and failed in turn: every kind, but the names read from a listing, of which
// the host's has "." and ".." more.
faultfs::Calls counted() { return faultfs::Calls::all().without(faultfs::Call::kListRead); }

int run_case(const Case& c, board::FileSystem& files, fakes::Transcript& screen) {
    const board::FileSystemOverride use(files);
    return c.talwick ? talwick::run(c.parameters, screen.console, screen.clock)
                     : morvane::run(c.parameters, screen.console, screen.clock);
}

// The case run on the host's disk with the counted call numbered `failed` failing (0: none).
Outcome on_disk(const Case& c, long failed) {
    scratch::Dir dir;
    for (const auto& [name, bytes] : c.before) scratch::write_file(dir / name, bytes);
    char here[4096];
    EXPECT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    Outcome out;
    fakes::Transcript screen;
    {
        board::FileSystem host;
        faultfs::FaultFileSystem faulty(host, counted(), failed);
        board::DiagnosticCapture errors;
        out.code = run_case(c, faulty, screen);
        out.errors = errors.lines();
        out.calls = faulty.calls();
    }
    EXPECT_EQ(::chdir(here), 0);
    out.screen = screen.text();
    out.files = scratch::files_of(dir);
    for (const auto& [name, bytes] : out.files) out.modes[name] = scratch::mode_of(dir / name);
    // The lines for standard error name the files by their whole path.
    for (std::size_t at; (at = out.errors.find(dir.path())) != std::string::npos;) {
        out.errors.replace(at, dir.path().size(), "/memory");
    }
    return out;
}

// The same in memory.
Outcome in_memory(const Case& c, long failed) {
    memfs::MemoryFileSystem memory("/memory");
    for (const auto& [name, bytes] : c.before) memory.put(name, bytes);
    Outcome out;
    fakes::Transcript screen;
    {
        faultfs::FaultFileSystem faulty(memory, counted(), failed);
        board::DiagnosticCapture errors;
        out.code = run_case(c, faulty, screen);
        out.errors = errors.lines();
        out.calls = faulty.calls();
    }
    out.screen = screen.text();
    out.files = memory.files();
    for (const auto& [name, bytes] : out.files) {
        struct stat st {};
        EXPECT_EQ(memory.stat(name, st), 0);
        out.modes[name] = st.st_mode & 07777;
    }
    EXPECT_EQ(memory.open_files(), 0u);
    return out;
}

// The temporary names a failed run may leave, and its lines name, are drawn at random:
// ".NAME.~board-temporary~xxxxxxR" shown as ".NAME.~board-temporary~XXXXXXR".
std::string hidden(const std::string& text) {
    static const std::string kMark = "~board-temporary~";
    std::string out = text;
    for (std::size_t at = out.find(kMark); at != std::string::npos; at = out.find(kMark, at + 1)) {
        if (at + kMark.size() + 6 <= out.size()) out.replace(at + kMark.size(), 6, "XXXXXX");
    }
    return out;
}

// A commit record left behind holds the identities of the files, which differ between the two
// file systems: only its presence is compared.
std::map<std::string, std::string> hidden_records(std::map<std::string, std::string> files) {
    for (auto& [name, bytes] : files) {
        if (name.size() > 7 && name.compare(name.size() - 7, 7, "-commit") == 0) bytes = "record";
    }
    return files;
}

template <typename Value>
std::map<std::string, Value> hidden(const std::map<std::string, Value>& in) {
    std::map<std::string, Value> out;
    // Only the names are changed, not the values. Names that differ in nothing but the random part
    // share one key, and the last in order gives the value.
    for (const auto& [name, value] : in) out[hidden(name)] = value;
    return out;
}

void expect_same(const Outcome& memory, const Outcome& disk) {
    EXPECT_EQ(memory.code, disk.code);
    EXPECT_EQ(memory.screen, disk.screen);
    EXPECT_EQ(hidden(memory.errors), hidden(disk.errors));
    EXPECT_EQ(hidden(hidden_records(memory.files)), hidden(hidden_records(disk.files)));
    EXPECT_EQ(hidden(memory.modes), hidden(disk.modes));
    EXPECT_EQ(memory.calls, disk.calls);
}

TEST(MemoryFileSystem, RunsEndAsOnDisk) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        expect_same(in_memory(c, 0), on_disk(c, 0));
    }
}

TEST(MemoryFileSystem, RunsWithAFailedCallEndAsOnDisk) {
    for (const Case& c : {kCases[0], kCases[6]}) {
        SCOPED_TRACE(c.name);
        for (long at = 1;; ++at) {
            SCOPED_TRACE("failed call " + std::to_string(at));
            const Outcome disk = on_disk(c, at);
            expect_same(in_memory(c, at), disk);
            if (disk.calls < at) break;
        }
    }
}

// What a reader sees of a pipe in memory is what it sees of a host pipe whose writer has closed
// its end: no size, no reads at an offset, the bytes from the front, then the end.
struct PipeView {
    // The defaults are what a pipe must not give, so a field that view_of() failed to set shows up
    // in the checks on the host's view.
    bool seekable = true;
    std::string bytes;
    int read_at_error = 0;
    bool operator==(const PipeView&) const = default;
};

PipeView view_of(const std::string& path) {
    PipeView out;
    board::InFile in;
    in.open(path, "pipe");
    out.seekable = in.seekable();
    // Five bytes at a time, so the text comes in many reads and each has to go on where the last
    // one stopped; a read of 0 bytes ends the loop.
    char buffer[5];
    while (const std::size_t got = in.read_raw(buffer, sizeof buffer)) out.bytes.append(buffer, got);
    try {
        in.read_at(buffer, 1, 0);
    } catch (const board::IoError& error) {
        out.read_at_error = error.code;
    }
    return out;
}

TEST(MemoryFileSystem, APipeReadsAsAHostPipe) {
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes += "# 12 Aug 14:03:07 MAX  Msg.area " + std::to_string(i) + "\n";
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Nobody reads yet, so the whole text, 1390 bytes, has to fit in the pipe's buffer or this
    // write would wait forever.
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    // The write end is closed by now, or the reader would wait for more instead of seeing the end.
    // The read end stays open until the view is taken, because the path names it by its number.
    const PipeView host = view_of("/proc/self/fd/" + std::to_string(ends[0]));
    ::close(ends[0]);

    memfs::MemoryFileSystem memory;
    memory.put_pipe("PIPE", bytes);
    PipeView in_memory;
    {
        const board::FileSystemOverride use(memory);
        in_memory = view_of("PIPE");
    }
    // The host's view is checked by itself first, so that two views equally empty or wrong cannot
    // pass as equal.
    EXPECT_FALSE(host.seekable);
    EXPECT_EQ(host.bytes, bytes);
    EXPECT_NE(host.read_at_error, 0);
    EXPECT_EQ(in_memory, host);
    EXPECT_EQ(memory.open_files(), 0u);
}

// ---- what a power cut keeps

// Writes `bytes` to `name`, made or cut to nothing first unless `append`; syncs it if asked.
void write(board::FileSystem& fs, const std::string& name, std::string_view bytes, bool sync,
           bool append = false) {
    const int fd = fs.open(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(fs.write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (sync) {
        ASSERT_EQ(fs.sync(fd), 0);
    }
    ASSERT_EQ(fs.close(fd), 0);
}

void sync_directory(board::FileSystem& fs) {
    const int fd = fs.open(".", O_RDONLY | O_DIRECTORY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fs.sync(fd), 0);
    ASSERT_EQ(fs.close(fd), 0);
}

struct DurabilityCase {
    const char* name;
    void (*steps)(board::FileSystem&);  // on a file system holding OLD ("old"), durable
    Files after_power_cut;
};

const DurabilityCase kDurabilityCases[] = {
    {"a new file, nothing synced", [](board::FileSystem& fs) { write(fs, "NEW", "new", false); },
     {{"OLD", "old"}}},
    {"a new file synced, its directory not",
     [](board::FileSystem& fs) { write(fs, "NEW", "new", true); },
     {{"OLD", "old"}}},
    {"a new file not synced, its directory synced: the name without the data",
     [](board::FileSystem& fs) {
         write(fs, "NEW", "new", false);
         sync_directory(fs);
     },
     {{"NEW", ""}, {"OLD", "old"}}},
    {"a new file and its directory synced",
     [](board::FileSystem& fs) {
         write(fs, "NEW", "new", true);
         sync_directory(fs);
     },
     {{"NEW", "new"}, {"OLD", "old"}}},
    {"the directory synced before the file's data was",
     [](board::FileSystem& fs) {
         write(fs, "NEW", "", false);
         sync_directory(fs);
         write(fs, "NEW", "new", true, true);
     },
     {{"NEW", "new"}, {"OLD", "old"}}},
    {"a file appended to, not synced",
     [](board::FileSystem& fs) { write(fs, "OLD", " more", false, true); },
     {{"OLD", "old"}}},
    {"a file appended to and synced",
     [](board::FileSystem& fs) { write(fs, "OLD", " more", true, true); },
     {{"OLD", "old more"}}},
    {"a file cut and written again, not synced",
     [](board::FileSystem& fs) { write(fs, "OLD", "other", false); },
     {{"OLD", "old"}}},
    {"a file written and synced, then cut and written again",
     [](board::FileSystem& fs) {
         write(fs, "OLD", "synced", true);
         write(fs, "OLD", "lost", false);
         const int fd = fs.open("OLD", O_RDWR, 0);
         ASSERT_EQ(fs.truncate(fd, 2), 0);
         ASSERT_EQ(fs.close(fd), 0);
     },
     {{"OLD", "synced"}}},
    {"a rename over a file, the directory not synced",
     [](board::FileSystem& fs) {
         write(fs, "NEW", "new", true);
         sync_directory(fs);
         ASSERT_EQ(fs.rename("NEW", "OLD"), 0);
     },
     {{"NEW", "new"}, {"OLD", "old"}}},
    {"a rename over a file, the directory synced",
     [](board::FileSystem& fs) {
         write(fs, "NEW", "new", true);
         ASSERT_EQ(fs.rename("NEW", "OLD"), 0);
         sync_directory(fs);
     },
     {{"OLD", "new"}}},
    {"a removal, the directory not synced",
     [](board::FileSystem& fs) { ASSERT_EQ(fs.unlink("OLD"), 0); },
     {{"OLD", "old"}}},
    {"a removal, the directory synced",
     [](board::FileSystem& fs) {
         ASSERT_EQ(fs.unlink("OLD"), 0);
         sync_directory(fs);
     },
     {}},
    {"a file removed while open, then written and synced",
     [](board::FileSystem& fs) {
         const int fd = fs.open("OLD", O_WRONLY | O_APPEND, 0);
         ASSERT_EQ(fs.unlink("OLD"), 0);
         ASSERT_EQ(fs.write(fd, " more", 5), 5);
         ASSERT_EQ(fs.sync(fd), 0);
         ASSERT_EQ(fs.close(fd), 0);
     },
     {{"OLD", "old more"}}},
    {"a hard link, the directory synced",
     [](board::FileSystem& fs) {
         ASSERT_EQ(fs.link("OLD", "TWO"), 0);
         sync_directory(fs);
     },
     {{"OLD", "old"}, {"TWO", "old"}}},
    {"a hard link, the directory not synced",
     [](board::FileSystem& fs) { ASSERT_EQ(fs.link("OLD", "TWO"), 0); },
     {{"OLD", "old"}}},
};

// The power-cut image holds exactly what was synced; the kill image everything as it is, and
// a power cut after the kill keeps what one before it would have.
TEST(MemoryFileSystem, APowerCutKeepsWhatWasSynced) {
    for (const DurabilityCase& c : kDurabilityCases) {
        SCOPED_TRACE(c.name);
        memfs::MemoryFileSystem memory;
        memory.put("OLD", "old");
        ASSERT_NO_FATAL_FAILURE(c.steps(memory));
        EXPECT_EQ(memory.power_cut_image()->files(), c.after_power_cut);
        EXPECT_EQ(memory.kill_image()->files(), memory.files());
        EXPECT_EQ(memory.kill_image()->power_cut_image()->files(), c.after_power_cut);
    }
}

// An image is a file system of its own: its files keep their links, numbers, and the mode and
// times of their last sync, nothing is open in it, and a change to it leaves the first one as it
// was. A change of data gives a file a new modification time, one of its mode a new change time.
TEST(MemoryFileSystem, AnImageIsAFileSystemOfItsOwn) {
    memfs::MemoryFileSystem memory;
    memory.put("OLD", "old");
    ASSERT_EQ(memory.link("OLD", "TWO"), 0);
    sync_directory(memory);
    struct stat synced {};
    ASSERT_EQ(memory.stat("OLD", synced), 0);
    ASSERT_EQ(memory.chmod("OLD", 0600), 0);
    const int fd = memory.open("OLD", O_RDONLY, 0);
    struct stat now {};
    ASSERT_EQ(memory.stat("OLD", now), 0);
    EXPECT_EQ(now.st_mtim.tv_nsec, synced.st_mtim.tv_nsec);
    EXPECT_NE(now.st_ctim.tv_nsec, synced.st_ctim.tv_nsec);
    for (const bool power_cut : {false, true}) {
        SCOPED_TRACE(power_cut ? "power cut" : "kill");
        const auto image = power_cut ? memory.power_cut_image() : memory.kill_image();
        EXPECT_EQ(image->open_files(), 0u);
        struct stat st {};
        ASSERT_EQ(image->stat("TWO", st), 0);
        const struct stat& expected = power_cut ? synced : now;
        EXPECT_EQ(st.st_ino, expected.st_ino);
        EXPECT_EQ(st.st_nlink, 2u);
        EXPECT_EQ(st.st_mode, expected.st_mode);
        EXPECT_EQ(st.st_ctim.tv_nsec, expected.st_ctim.tv_nsec);
        write(*image, "OLD", "changed", false, true);
        std::string bytes;
        EXPECT_TRUE(image->get("TWO", bytes));
        EXPECT_EQ(bytes, "oldchanged");
        ASSERT_EQ(image->stat("TWO", st), 0);
        EXPECT_NE(st.st_mtim.tv_nsec, expected.st_mtim.tv_nsec);
        EXPECT_TRUE(memory.get("TWO", bytes));
        EXPECT_EQ(bytes, "old");
    }
    EXPECT_EQ(memory.close(fd), 0);
}

}  // namespace
