// What a source install puts where: the programs, the man pages, and under share/doc/talwick the
// documentation, the examples and the copyright file made from LICENSE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kSource = SOURCE_DIR;

// Every file under `dir`, by its path relative to it.
std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& [path, entry] : e2e::snapshot(dir)) {
        if (entry.kind == e2e::Entry::Kind::kFile) out.push_back(path);
    }
    return out;
}

TEST(Install, FromSourceUnderUsrLocal) {
    e2e::TempDir root;
    const e2e::Result r = e2e::run(
        "env", {"DESTDIR=" + root.path(), CMAKE_COMMAND, "--install", BINARY_DIR, "--prefix",
                "/usr/local"},
        root.path());
    ASSERT_EQ(r.exit_code, 0) << r.screen << r.errors;
    const std::vector<std::string> files = files_under(root / "usr/local/share/doc/talwick");
    EXPECT_EQ(files, (std::vector<std::string>{"README.md", "TALWICK.DOC", "changelog.gz",
                                               "copyright", "examples/crontab",
                                               "examples/demo.sh", "examples/make_users.sh",
                                               "examples/nightly.sh", "examples/sample.log"}));
    EXPECT_EQ(files_under(root / "usr/local/bin"),
              (std::vector<std::string>{"morvane", "talwick", "talwick-stats"}));
    EXPECT_EQ(e2e::read_file(root / "usr/local/share/doc/talwick/examples/nightly.sh"),
              e2e::read_file(kSource + "/examples/nightly.sh"));

    // The copyright file is LICENSE in the machine-readable form: its holder, then its text with
    // each line indented by a blank and each empty line as " .".
    const std::string license = e2e::read_file(kSource + "/LICENSE");
    const std::string holder_line = "Copyright (c) 2026 the talwick and morvane developers\n";
    ASSERT_NE(license.find(holder_line), std::string::npos);
    std::string text;
    for (const std::string& line :
         e2e::lines_of(license.substr(license.find("Permission is hereby granted")))) {
        text += line.empty() ? " .\n" : " " + line + "\n";
    }
    while (text.size() > 3 && text.compare(text.size() - 3, 3, " .\n") == 0) {
        text.resize(text.size() - 3);
    }
    EXPECT_EQ(e2e::read_file(root / "usr/local/share/doc/talwick/copyright"),
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
              "Upstream-Name: talwick\n"
              "Comment: talwick, morvane and talwick-stats. This file is made from LICENSE.\n"
              "\n"
              "Files: *\n"
              "Copyright: 2026 the talwick and morvane developers\n"
              "License: Expat\n" +
                  text);
}

}  // namespace
