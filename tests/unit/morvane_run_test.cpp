// The backup name of the user file.
#include <gtest/gtest.h>

#include "morvane/run.h"

namespace {

TEST(MorvaneRun, BackupName) {
    struct Case {
        std::string user, backup;
    } cases[] = {
        {"USER.BBS", "USER.BAK"},
        {"\\MAX\\USER.BBS", "\\MAX\\USER.BAK"},
        {"C:\\MAX\\USER.BBS", "C:\\MAX\\USER.BAK"},
        {"/BBS/MAX/USER.BBS", "/BBS/MAX/USER.BAK"},
        {"USERS", "BAK"},
        {"\\MAX\\USERS", "\\MAX\\BAK"},
        {"USER.BBS.OLD", "USER.BAK"},
        {".USERS", ".BAK"},
        {"USER.", "USER.BAK"},
        {"USER.BAK", "USER.BAK"},
        // Only the name's last part counts: a "." in a directory name is left alone.
        {"\\MAX.202\\USER.BBS", "\\MAX.202\\USER.BAK"},
        {"MAX.DIR/USERS", "MAX.DIR/BAK"},
        {"A.B\\C.D/USER", "A.B\\C.D/BAK"},
        {"", "BAK"},
        // At most 64 characters.
        {std::string(61, 'X') + ".BBS", std::string(61, 'X') + ".BA"},
        {std::string(60, 'X') + ".B", std::string(60, 'X') + ".BAK"},
    };
    for (const Case& c : cases) EXPECT_EQ(morvane::backup_name(c.user), c.backup) << c.user;
}

}  // namespace
