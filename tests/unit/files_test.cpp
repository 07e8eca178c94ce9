// The host file layer: name resolution, EXIST, the read-only rule, DOS error numbers, record
// reads, text lines and the write-then-publish replacement file.
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/text_chunks.h"
#include "tests/unit/plain_lines.h"
#include "tests/unit/scratch_dir.h"
#include "tests/unit/stop_code.h"

namespace {

using scratch::exists;
using scratch::read_file;
using scratch::write_file;

// Each part of the path is matched in turn against the names on disk, so DATA finds Data first and
// TALWICK.DAT is then looked up inside it. Backslashes come back as slashes even in parts that
// match nothing.
TEST(Files, ResolveNameIgnoresCaseAndTakesBackslashes) {
    scratch::Dir dir;
    ASSERT_EQ(::mkdir((dir / "Data").c_str(), 0755), 0);
    write_file(dir / "Data/Talwick.Dat", "x");

    EXPECT_EQ(board::resolve_name(dir / "DATA\\TALWICK.DAT"), dir / "Data/Talwick.Dat");
    EXPECT_EQ(board::resolve_name(dir / "data/talwick.dat"), dir / "Data/Talwick.Dat");
    // The literal holds two backslashes in a row; a run of separators counts as one.
    EXPECT_EQ(board::resolve_name(dir / "data\\\\talwick.dat"), dir / "Data/Talwick.Dat");
    // A part without a match keeps its spelling, and so does everything below it.
    EXPECT_EQ(board::resolve_name(dir / "DATA\\TALWICK.RPT"), dir / "Data/TALWICK.RPT");
    EXPECT_EQ(board::resolve_name(dir / "NODIR\\Data\\X.DAT"), dir / "NODIR/Data/X.DAT");
    EXPECT_EQ(board::resolve_name("NO_SUCH_DIR_HERE\\TALWICK.DAT"), "NO_SUCH_DIR_HERE/TALWICK.DAT");
    EXPECT_EQ(board::resolve_name(""), "");
}

// A name the program made from what the sysop typed: directories that do not exist keep the
// typed spelling, existing ones their spelling on disk, the last part the program's.
TEST(Files, ResolveNameSpellsMissingDirectoriesAsGiven) {
    scratch::Dir dir;
    ASSERT_EQ(::mkdir((dir / "Data").c_str(), 0755), 0);
    write_file(dir / "Data/usage.dat", "x");
    struct Case {
        std::string name;   // as the program made it
        std::string given;  // as the sysop typed it
        std::string path;
    };
    const Case cases[] = {
        {dir / "DATA/NODIR/USAGE.DAT", dir / "data/NoDir/usage", dir / "Data/NoDir/USAGE.DAT"},
        {dir / "DATA/USAGE.DAT", dir / "data/usage", dir / "Data/usage.dat"},
        {dir / "DATA/NEW.DAT", dir / "data\\new", dir / "Data/NEW.DAT"},
        {"NO_DIR_HERE/DEEPER/X.RPT", "no_dir_here\\deeper\\x", "no_dir_here/deeper/X.RPT"},
        // The first "." cut the value inside a directory: only the parts that agree are taken.
        {"BBS.DAT", "bbs.1/usage", "BBS.DAT"},
        {"NOPE/BBS.DAT", "nope/bbs.1/usage", "nope/BBS.DAT"},
        // A value that agrees in no part changes nothing.
        {"OTHER/X.DAT", "else/x", "OTHER/X.DAT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::resolve_name(c.name, c.given, "lookup"), c.path) << c.given;
    }
}

// The two names differ only in case, so both files can exist only on a file system that tells case
// apart.
TEST(Files, ResolveNamePrefersTheExactSpelling) {
    scratch::Dir dir;
    write_file(dir / "talwick.dat", "lower");
    write_file(dir / "TALWICK.DAT", "upper");
    EXPECT_EQ(board::resolve_name(dir / "talwick.dat"), dir / "talwick.dat");
    EXPECT_EQ(board::resolve_name(dir / "TALWICK.DAT"), dir / "TALWICK.DAT");
    // Neither spelling is exact: one of the two, the same on every call.
    const std::string mixed = board::resolve_name(dir / "Talwick.Dat");
    EXPECT_TRUE(mixed == dir / "talwick.dat" || mixed == dir / "TALWICK.DAT") << mixed;
    EXPECT_EQ(board::resolve_name(dir / "Talwick.Dat"), mixed);
}

// EXIST resolves names without regard to case and expands wildcards in the last part, below a
// subdirectory too.
TEST(Files, ExistTakesAnyEntryAndWildcards) {
    scratch::Dir dir;
    write_file(dir / "talwick.dat", "x");
    write_file(dir / "locked.rpt", "x");
    ::chmod((dir / "locked.rpt").c_str(), 0444);
    ASSERT_EQ(::mkdir((dir / "Sub").c_str(), 0755), 0);
    write_file(dir / "Sub/week.log", "x");

    struct Case {
        std::string name;
        bool exists;
    };
    // A plain name has to match in full, so TALWICK.DA does not find talwick.dat. The pattern t*
    // matches across the dot, while ? stands for exactly one character and no entry here has a
    // name that short.
    const Case cases[] = {
        {"talwick.dat", true},   {"TALWICK.DAT", true},  {"locked.rpt", true},  // read-only counts
        {"SUB", true},  // a directory counts
        {"sub\\WEEK.LOG", true}, {"*.DAT", true},        {"TALW?CK.*", true},   {"t*", true},
        {"sub\\*.log", true},    {"*.BAK", false},       {"TALWICK.DA", false}, {"?", false},
        {"nodir\\*.*", false},   {"TALWICK.BAK", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::EXIST(dir / c.name), c.exists) << c.name;
    }
    EXPECT_FALSE(board::EXIST(""));
}

// The superuser passes the host's own permission checks, so the layer has to judge by the file's
// mode bits for this test to hold under every account.
TEST(Files, ReadOnlyRuleHoldsForEveryUser) {
    scratch::Dir dir;
    const std::string file = dir / "USER.BBS";
    write_file(file, "data");
    EXPECT_FALSE(board::is_read_only(file));
    ::chmod(file.c_str(), 0444);
    EXPECT_TRUE(board::is_read_only(file));
    // A missing file is not read-only, so the caller goes on to meet the real error, file not
    // found.
    EXPECT_FALSE(board::is_read_only(dir / "missing"));

    // Opening for update and erasing fail with access denied, even for the superuser.
    board::InFile in;
    // The third argument asks for update access. stop_code gives the DOS number carried by the
    // stop, or -1 when the call returns normally, as in the plain open below.
    EXPECT_EQ(stop_code([&] { in.open(file, "test", true); }), 5);
    EXPECT_EQ(stop_code([&] { board::erase_file(file, "test"); }), 5);
    EXPECT_TRUE(exists(file));
    // Reading alone is allowed.
    EXPECT_EQ(stop_code([&] { in.open(file, "test"); }), -1);
    in.close();

    ::chmod(file.c_str(), 0200);  // writable by its owner: not read-only
    // Mode 0200 lacks even the owner's read bit and the answer is still no: only write permission
    // matters to this rule.
    EXPECT_FALSE(board::is_read_only(file));
}

TEST(Files, FailuresCarryDosNumbers) {
    scratch::Dir dir;
    write_file(dir / "plain", "x");
    ASSERT_EQ(::mkdir((dir / "adir").c_str(), 0755), 0);
    board::InFile in;

    // File not found, 2, means the directory is there but the name is not; path not found, 3,
    // means a directory on the way is missing or is a plain file.
    EXPECT_EQ(stop_code([&] { in.open(dir / "missing.dat", "test"); }), 2);
    EXPECT_EQ(stop_code([&] { in.open(dir / "nodir/missing.dat", "test"); }), 3);
    EXPECT_EQ(stop_code([&] { in.open(dir / "plain/missing.dat", "test"); }), 3);
    // The host lets a directory be opened for reading, so the refusal with 5 has to come from the
    // layer itself.
    EXPECT_EQ(stop_code([&] { in.open(dir / "adir", "test"); }), 5);
    // try_open reports failure by returning false where open would stop, for a directory as well
    // as for a missing file.
    EXPECT_FALSE(in.try_open(dir / "missing.dat", "test"));
    EXPECT_FALSE(in.try_open(dir / "adir", "test"));

    EXPECT_EQ(stop_code([&] { board::erase_file(dir / "missing", "test"); }), 2);
    EXPECT_EQ(stop_code([&] { board::erase_file(dir / "nodir/missing", "test"); }), 3);
    EXPECT_EQ(stop_code([&] { board::erase_file(dir / "adir", "test"); }), 5);
    EXPECT_EQ(stop_code([&] { board::rename_file(dir / "missing", dir / "x", "test"); }), 2);
    // The source exists here, so the 3 comes from the missing directory of the new name. The host
    // reports the same ENOENT for a missing source, which gives 2 in the line above.
    EXPECT_EQ(stop_code([&] { board::rename_file(dir / "plain", dir / "nodir/x", "test"); }), 3);
}

TEST(Files, RenameAcrossFileSystemsIsNotTheSameDevice) {
    scratch::Dir dir;
    struct stat here {
    }, shm{};
    // Error 17 arises only when the two directories lie on different devices. On a single device
    // the rename would succeed, so the test is skipped there.
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no second file system at hand";
    }
    write_file(dir / "plain", "x");
    // The process id in the name keeps test processes running at the same time from using the same
    // file.
    const std::string there = "/dev/shm/files_test_" + std::to_string(::getpid());
    EXPECT_EQ(stop_code([&] { board::rename_file(dir / "plain", there, "test"); }), 17);
    ::unlink(there.c_str());
}

TEST(Files, RecordReadsGetWholeRecordsOrStopWith100) {
    scratch::Dir dir;
    const std::string file = dir / "records";
    // 36 bytes make one whole record of 26 and a remainder of 10. After the first read the file is
    // not at its end, yet the second read cannot be filled and stops with 100.
    write_file(file, std::string(26, 'a') + std::string(10, 'b'));
    board::InFile in;
    in.open(file, "test");
    EXPECT_EQ(in.size(), 36u);
    std::uint8_t record[26];
    in.read_record(record, sizeof record);
    EXPECT_EQ(record[25], 'a');
    EXPECT_FALSE(in.at_end());
    EXPECT_EQ(stop_code([&] { in.read_record(record, sizeof record); }), 100);
    in.close();

    // Exactly one record this time: at_end is already true after reading it, and reading on
    // regardless stops with 100 as well.
    write_file(file, std::string(26, 'a'));
    in.open(file, "test");
    in.read_record(record, sizeof record);
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(stop_code([&] { in.read_record(record, sizeof record); }), 100);
}

// Bytes 0, 1, 2 ... as characters, `n` of them.
std::string counting_bytes(std::size_t n) {
    std::string out(n, '\0');
    // Values step by 7 modulo 251: index 35 gives 245 and index 36 gives 1. The pattern repeats
    // only every 251 bytes, so data taken from a slightly wrong offset does not compare equal.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 % 251);
    return out;
}

// peek copies upcoming bytes without consuming them. Each case reads some records, peeks, then
// reads the rest and compares it with the source, once from a regular file and once from a pipe,
// whose length cannot be asked for in advance.
TEST(Files, PeekShowsWhatTheNextReadsGetAgain) {
    constexpr std::size_t kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::size_t size;    // of the file
        std::size_t taken;   // bytes read as 1000-byte records before the peek
        std::size_t peeked;  // bytes asked for
        std::size_t shown;   // bytes the peek gives
    } cases[] = {
        {"empty", 0, 0, 180, 0},
        {"shorter than asked", 170, 0, 180, 170},
        {"exactly", 180, 0, 180, 180},
        {"more than asked", 36000, 0, 180, 180},
        {"after reads", 36000, 3000, 180, 180},
        {"the rest", 3100, 3000, 180, 100},
        {"across the read buffer's end", kMiB + 500, 1048000, 1000, 1000},
    };
    for (bool pipe : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pipe ? " (pipe)" : ""));
            scratch::Dir dir;
            const std::string bytes = counting_bytes(c.size);
            std::string path = dir / "file";
            int ends[2] = {-1, -1};
            std::thread writer;
            if (pipe) {
                // A writer puts the whole text into the pipe and closes it: the end is seen.
                ASSERT_EQ(::pipe(ends), 0);
                // A pipe holds only a limited amount, so writing a large text from the reading
                // thread would block for good. The lambda uses locals by reference, which is why
                // the thread is joined before they go out of scope.
                writer = std::thread([&] {
                    std::size_t done = 0;
                    while (done < bytes.size()) {
                        const ssize_t n =
                            ::write(ends[1], bytes.data() + done, bytes.size() - done);
                        if (n <= 0) break;
                        done += static_cast<std::size_t>(n);
                    }
                    ::close(ends[1]);
                });
                // InFile opens by path, and this path names the pipe's read end through its
                // descriptor.
                path = "/dev/fd/" + std::to_string(ends[0]);
            } else {
                write_file(path, bytes);
            }
            board::InFile in;
            in.open(path, "test");
            std::vector<std::uint8_t> record(1000);
            // Only whole 1000-byte records are read, so taken has to be a multiple of 1000 for the
            // position check below to hold.
            for (std::size_t at = 0; at < c.taken; at += record.size()) {
                in.read_record(record.data(), record.size());
            }
            // The spare byte gives the check past the copied bytes something to look at even when
            // the peek fills its whole request.
            std::vector<char> seen(c.peeked + 1, '\x5A');
            EXPECT_EQ(in.peek(seen.data(), c.peeked), c.shown);
            EXPECT_EQ(std::string(seen.data(), c.shown), bytes.substr(c.taken, c.shown));
            EXPECT_EQ(seen[c.shown], '\x5A');  // nothing copied past what was there
            // The position counts the bytes handed out by reads, not those already fetched to
            // serve the peek.
            EXPECT_EQ(in.position(), c.taken);
            // A peek that found the end makes it known, a pipe's too.
            if (c.shown < c.peeked) {
                // Knowing where the end lies is not the same as being there: with 100 bytes shown
                // out of 180 asked for, those 100 are still to be read and at_end stays false.
                EXPECT_EQ(in.at_end(), c.shown == 0);
            }
            // The next reads get the same bytes, and the end is where the file ends.
            std::string rest;
            while (rest.size() < c.size - c.taken) {
                const std::size_t n =
                    std::min<std::size_t>(record.size(), c.size - c.taken - rest.size());
                in.read_record(record.data(), n);
                rest.append(reinterpret_cast<const char*>(record.data()), n);
            }
            EXPECT_EQ(rest, bytes.substr(c.taken));
            EXPECT_EQ(stop_code([&] { in.read_record(record.data(), 1); }), 100);
            EXPECT_TRUE(in.at_end());
            in.close();
            if (pipe) {
                // By now the reads have emptied the pipe, so the writer cannot still be blocked on
                // a full one.
                writer.join();
                ::close(ends[0]);
            }
        }
    }
}

// ---------------------------------------------------------------- text lines

constexpr std::size_t kMaxLine = 128;
constexpr std::size_t kReaderBuffer = board::ChunkReader::kDefaultChunk;  // 512 KiB

// The lines of the file at `path`, read in chunks of `buffer` bytes.
std::vector<std::string> read_lines(const std::string& path, std::size_t buffer = kReaderBuffer) {
    board::InFile in;
    in.open(path, "test");
    board::ChunkReader reader(in, kMaxLine, buffer);
    board::TextChunk chunk;
    std::vector<std::string> lines;
    bool more = true;
    // for_each_line returns false once it meets Ctrl-Z, and more then stops the loop before
    // another chunk is asked for.
    while (more && reader.next(chunk)) {
        more = board::for_each_line(chunk, kMaxLine,
                                    [&](std::string_view line) { lines.emplace_back(line); });
    }
    // When the loop ended because next found no more text, asking again must give the same answer.
    // After a Ctrl-Z the left side is false and the reader is not called.
    EXPECT_FALSE(more && reader.next(chunk)) << "a chunk after the end of the text";
    return lines;
}

TEST(Files, TextLinesEndAtCrCrLfOrLfAndAtCtrlZ) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::string x200(200, 'x');
    // A line end closes a line and does not open another, so "\n" is one empty line and "abc\r\n"
    // has nothing after abc. Text without a final line end still counts as a line. Lines are cut
    // at 128 characters and the excess is dropped: 129 letters y give one line of 128. The case
    // with a NUL passes its length, since the literal would otherwise end there.
    const Case cases[] = {
        {"", {}},
        {"abc", {"abc"}},
        {"abc\r\n", {"abc"}},
        {"a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"\r\n", {""}},
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        {"a\r\nb\x1a\r\nc", {"a", "b"}},
        {"a\r\x1a\nb", {"a"}},
        {"\x1a\r\nhidden\r\n", {}},
        {"a\x1a", {"a"}},
        {x200 + "\r\n" + "next", {std::string(128, 'x'), "next"}},
        {std::string(128, 'y') + "\n", {std::string(128, 'y')}},
        {std::string(129, 'y') + "\n" + "z", {std::string(128, 'y'), "z"}},
        {std::string(129, 'y'), {std::string(128, 'y')}},
    };
    scratch::Dir dir;
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        const std::string file = dir / ("case" + std::to_string(row));
        write_file(file, c.bytes);
        // plain_lines is held to the same table because the next test takes its expected lines
        // from it.
        EXPECT_EQ(plain_lines(c.bytes), c.lines) << "case " << row << " (plain rules)";
        // Small reads put every line end and Ctrl-Z at every place relative to a read.
        for (std::size_t buffer :
             {kReaderBuffer, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
              std::size_t{7}, std::size_t{128}, std::size_t{129}}) {
            // With reads of one byte, every CR LF pair is split between two reads, so the reader
            // has to remember that a CR came last. Sizes 128 and 129 sit at the line limit and
            // just above it.
            EXPECT_EQ(read_lines(file, buffer), c.lines)
                << "case " << row << ", reads of " << buffer;
        }
    }
}

TEST(Files, TextLinesSpanningTheReadBuffer) {
    const std::size_t b = kReaderBuffer;
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // At shift 1 the CR LF pair fills the last two bytes of the first read; at shifts 2 and 3 the
    // boundary falls inside the word next. The long run before it is cut to 128 characters each
    // time.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        // CR LF around the boundary: CR last of one read and LF first of the next when shift 0.
        cases.push_back(
            {"CR LF at the boundary", std::string(b - 1 - shift, 'p') + "\r\n" + "next\r\nlast"});
        cases.push_back(
            {"bare CR at the boundary", std::string(b - 1 - shift, 'p') + "\r" + "next\rlast"});
        // At shift 0 the two LFs fall in different reads. Unlike CR LF they are two line ends, so
        // an empty line must come out between them.
        cases.push_back({"bare LF at the boundary", std::string(b - 1 - shift, 'p') + "\n\nx"});
    }
    // A short line that starts before the boundary and ends after it is given whole.
    cases.push_back({"short line across",
                     std::string(b - 32, 'p') + "\r\n" + std::string(60, 'L') + "\r\nend\r\n"});
    // A long line across the boundary is cut, and its remainder is no line of its own.
    cases.push_back({"long line across", std::string(b - 300, 'p') + "\r\n" +
                                             std::string(200, 'q') +
                                             "# 12 Aug 14:03:07 MAX  Msg.area GHOST" +
                                             std::string(100, 'r') + "\r\nafter"});
    // A line longer than a whole read, and a Ctrl-Z in a later read.
    cases.push_back(
        {"line longer than a read", "first\r\n" + std::string(b + 1000, 's') + "\nsecond\n"});
    // The Ctrl-Z stands at offset b + 16, after a complete line in the second read: ok is kept and
    // gone is not.
    cases.push_back(
        {"Ctrl-Z in the second read", std::string(b + 10, 'p') + "\r\nok\r\n\x1a" + "gone\r\n"});
    // The first line and its CR LF fill the first read exactly, so the second read starts with
    // Ctrl-Z and must add no line, not even an empty one.
    cases.push_back(
        {"Ctrl-Z first of the second read", std::string(b - 2, 'p') + "\r\n\x1a" + "gone\r\n"});

    // Many lines of every length and line end, crossing several reads.
    std::string mixed;
    // The fixed seed repeats the same sequence of numbers in every run, so a failure can be
    // reproduced.
    std::uint32_t seed = 12345;
    // The comma operator advances the seed first and then returns bits 8 to 23 of the new value.
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    while (mixed.size() < 3 * b) {
        // Lengths run from 0 to 299, on both sides of the 128 limit. The two calls may be
        // evaluated in either order, so compilers may build different texts; the expected lines
        // are worked out from the text itself, so the comparison still holds. An empty run between
        // a CR and an LF joins them into one line end.
        mixed.append(next() % 300, static_cast<char>('a' + next() % 26));
        const char* ends[] = {"\r", "\n", "\r\n"};
        mixed += ends[next() % 3];
    }
    cases.push_back({"mixed", mixed});

    scratch::Dir dir;
    for (const Case& c : cases) {
        const std::string file = dir / "log";
        write_file(file, c.bytes);
        const std::vector<std::string> expected = plain_lines(c.bytes);
        const std::vector<std::string> got = read_lines(file);
        ASSERT_EQ(got.size(), expected.size()) << c.what;
        // Comparing to a single true or false keeps a mismatch from printing thousands of lines;
        // the count was checked first.
        EXPECT_TRUE(got == expected) << c.what;
    }
}

// ---------------------------------------------------------------- replacement files

TEST(Files, ReplacementIsPublishedWholeWithTheOldPermissions) {
    scratch::Dir dir;
    const std::string target = dir / "TALWICK.RPT";
    write_file(target, "old report");
    ::chmod(target.c_str(), 0640);

    // The order is create, any number of writes, finish, publish. The text gathers in a temporary
    // file beside the target, and only publish puts it under the target's name.
    board::ReplacementFile file;
    file.create(target, "test");
    file.write("new ");
    const std::string big(100 * 1024, 'b');  // larger than the write buffer
    file.write(big);
    file.write("end");
    file.finish();
    EXPECT_EQ(read_file(target), "old report");  // nothing changes before publishing
    file.publish();

    EXPECT_EQ(read_file(target), "new " + big + "end");
    // The mode is that of the old report, not a default for new files.
    EXPECT_EQ(scratch::mode_of(target), 0640u);
    // The target alone is left, so no temporary file outlives publishing.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"TALWICK.RPT"});
}

TEST(Files, ReplacementWrittenThroughASmallBufferHoldsEveryPieceOnce) {
    // Pieces smaller than the buffer, as large as it and larger, some filling it exactly.
    scratch::Dir dir;
    const std::string target = dir / "USER.BBS";
    board::ReplacementFile file(8);
    file.create(target, "test");
    std::string expected;
    char next = 'a';
    // With a buffer of 8, the pieces 3 and 5 fill it exactly, as do 1 and 7, then 2 and 6; 9 and
    // 20 exceed it, and 0 must change nothing. The last 4 bytes do not fill the buffer, so it is
    // up to finish to get them into the file.
    for (std::size_t size : {3u, 5u, 8u, 1u, 7u, 9u, 20u, 2u, 6u, 8u, 0u, 4u}) {
        // Every piece has a letter of its own, so a piece lost, doubled or out of order shows in
        // the comparison.
        const std::string piece(size, next++);
        file.write(piece);
        expected += piece;
    }
    file.finish();
    file.publish();
    EXPECT_EQ(read_file(target), expected);
}

// Three ways of giving up: destruction in the middle of writing, destruction after finish without
// publish, and an explicit discard for a target that never existed. Each must remove the temporary
// file and leave the old data alone.
TEST(Files, ReplacementNotPublishedLeavesNothingBehind) {
    scratch::Dir dir;
    const std::string target = dir / "TALWICK.DAT";
    write_file(target, "old data");
    {
        board::ReplacementFile file;
        file.create(target, "test");
        file.write("half");
        EXPECT_EQ(dir.list().size(), 2u);  // the temporary file beside the target
    }
    {
        board::ReplacementFile file;
        file.create(target, "test");
        file.write("whole");
        file.finish();
    }
    {
        board::ReplacementFile file;
        file.create(dir / "NEW.DAT", "test");
        file.write("x");
        file.discard();
    }
    EXPECT_EQ(read_file(target), "old data");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"TALWICK.DAT"});
}

TEST(Files, ReplacementCreateFailures) {
    scratch::Dir dir;
    write_file(dir / "locked.rpt", "x");
    ::chmod((dir / "locked.rpt").c_str(), 0444);
    ASSERT_EQ(::mkdir((dir / "adir").c_str(), 0755), 0);
    write_file(dir / "plain", "x");

    // One object serves all four attempts, so a failed create has to leave it ready for another.
    board::ReplacementFile file;
    // Replacing a file needs write permission only on its directory as far as the host is
    // concerned, so the read-only rule has to be applied to the old file separately.
    EXPECT_EQ(stop_code([&] { file.create(dir / "locked.rpt", "test"); }), 5);
    EXPECT_EQ(stop_code([&] { file.create(dir / "adir", "test"); }), 5);
    EXPECT_EQ(stop_code([&] { file.create(dir / "nodir/TALWICK.RPT", "test"); }), 3);
    EXPECT_EQ(stop_code([&] { file.create(dir / "plain/TALWICK.RPT", "test"); }), 3);
    // A refused create leaves no temporary file behind; the directory holds just what the test put
    // there.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"adir", "locked.rpt", "plain"}));
    EXPECT_EQ(read_file(dir / "locked.rpt"), "x");
}

}  // namespace
