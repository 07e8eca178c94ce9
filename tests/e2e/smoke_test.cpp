// The smallest end-to-end check: a run without parameters shows the help screen and ends with 0.
#include <gtest/gtest.h>

#include "e2e/harness.h"

TEST(TalwickSmoke, HelpScreenEndsWithZero) {
    e2e::TempDir dir;
    e2e::Result result = e2e::run(TALWICK_BINARY, {}, dir.path());
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.screen.find("   TALWICK <filename><option>\n"), std::string::npos);
    EXPECT_TRUE(e2e::list_dir(dir.path()).empty());
}
