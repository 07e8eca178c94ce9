// The end-to-end harness itself: a snapshot keeps every entry's kind, permission bits and bytes.
#include "e2e/harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

namespace {

// Builds one entry of each kind except kOther and reads the same snapshot two ways: described()
// covers the whole tree, contents() only the top level.
TEST(Harness, SnapshotKeepsKindsModesAndBytes) {
    e2e::TempDir dir;
    // The explicit length 3 carries the zero byte into the file; a plain literal would end at it.
    e2e::write_file(dir / "USER.BBS", std::string("a\0b", 3));
    ASSERT_EQ(::chmod((dir / "USER.BBS").c_str(), 0640), 0);
    e2e::write_file(dir / "EMPTY", "");
    ASSERT_EQ(::chmod((dir / "EMPTY").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir((dir / "bbs").c_str(), 0750), 0);
    // mkdir masks its mode with the umask, so chmod sets it again to make the expected 0750 hold
    // everywhere.
    ASSERT_EQ(::chmod((dir / "bbs").c_str(), 0750), 0);
    e2e::write_file(dir / "bbs/max.log", "line\r\n");
    ASSERT_EQ(::chmod((dir / "bbs/max.log").c_str(), 0604), 0);
    ASSERT_EQ(::mkfifo((dir / "bbs/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("../USER.BBS", (dir / "bbs/link").c_str()), 0);

    const e2e::Snapshot snapshot = e2e::snapshot(dir.path());
    // Keys of directories end in a slash here. The length 8 is four digits, a blank and the three
    // bytes of the file.
    EXPECT_EQ(e2e::described(snapshot), (std::map<std::string, std::string>{
                                            {"EMPTY", "0444 "},
                                            {"USER.BBS", std::string("0640 a\0b", 8)},
                                            {"bbs/", "directory 0750"},
                                            {"bbs/link", "symbolic link to ../USER.BBS"},
                                            {"bbs/max.log", "0604 line\r\n"},
                                            {"bbs/pipe", "named pipe"},
                                        }));
    // Here the directory's key has no slash, and nothing inside it is listed.
    EXPECT_EQ(e2e::contents(snapshot), (std::map<std::string, std::string>{
                                           {"EMPTY", ""},
                                           {"USER.BBS", std::string("a\0b", 3)},
                                           {"bbs", "<not a file>"},
                                       }));
}

}  // namespace
