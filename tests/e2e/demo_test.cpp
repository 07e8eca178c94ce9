// examples/demo.sh as installed: beside its sample files, away from the source tree, it runs the
// programs it finds on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kExamples = EXAMPLES_DIR;

// A documentation directory like the package's: doc/examples with the example files.
std::string install_examples(const e2e::TempDir& dir) {
    // mkdir makes one level at a time, so "doc" has to exist before "doc/examples".
    const std::string examples = dir / "doc/examples";
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which this string-returning
    // function cannot do.
    EXPECT_EQ(::mkdir((dir / "doc").c_str(), 0755), 0);
    EXPECT_EQ(::mkdir(examples.c_str(), 0755), 0);
    for (const std::string& name : e2e::list_dir(kExamples)) {
        e2e::write_file(examples + "/" + name, e2e::read_file(kExamples + "/" + name));
        // Carries the permission bits over to the copy, whatever mode write_file gave it. The mask
        // drops the file type: 0100755 becomes 0755.
        struct stat st {};
        ::stat((kExamples + "/" + name).c_str(), &st);
        ::chmod((examples + "/" + name).c_str(), st.st_mode & 07777);
    }
    return examples;
}

// Installed, the demo runs what PATH gives, keeps its files in ~/talwick-demo and leaves nothing
// in the temporary directory.
TEST(Demo, InstalledItRunsTheProgramsOnPath) {
    e2e::TempDir dir;
    const std::string examples = install_examples(dir);
    const std::vector<std::string> files = e2e::list_dir(examples);
    ASSERT_EQ(::mkdir((dir / "bin").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(TALWICK_BINARY, (dir / "bin/talwick").c_str()), 0);
    ASSERT_EQ(::symlink(MORVANE_BINARY, (dir / "bin/morvane").c_str()), 0);
    ASSERT_EQ(::symlink(TALWICK_STATS_BINARY, (dir / "bin/talwick-stats").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "home").c_str(), 0755), 0);

    e2e::RunOptions at;
    at.faketime = "2026-12-21 08:00:00";
    auto run_demo = [&]() {
        return e2e::run("env",
                        {"PATH=" + (dir / "bin") + ":/usr/bin:/bin", "TMPDIR=" + (dir / "tmp"),
                         "HOME=" + (dir / "home"), "bash", "./demo.sh"},
                        examples, at);
    };
    const e2e::Result r = run_demo();
    EXPECT_EQ(r.exit_code, 0) << r.screen << r.errors;
    EXPECT_EQ(r.errors, "");
    for (const std::string& shown : {
             std::string("== TALWICK.RPT\n        Echo area Use Report         Monday December 21, "
                         "2026\r\n \r\n  Area        From       To               New  Total\r\n"),
             std::string("   TALWICK 4.12 by Aldo Quern, August 12,1991\n"),
             std::string("   MORVANE Ver 1.35 by Quellbrook Software August 12, 1991\n"),
             std::string("+ 21 Dec 08:00:00 TLWK Reseting last message/file area visited - "
                         "MORVANE Ver 1.35\r\n"),
             std::string("91 entries added, 0 already known, from 412 lines\n"
                         "== talwick-stats import BINK.LOG (again: every entry is known already)\n"
                         "0 entries added, 91 already known, from 412 lines\n"),
             std::string("Areas read, all of the history: 91 entries in 25 areas\n"),
         }) {
        EXPECT_NE(r.screen.find(shown), std::string::npos) << shown << "\nin\n" << r.screen;
    }
    EXPECT_EQ(r.screen.find("== Building"), std::string::npos);  // nothing to build installed
    EXPECT_EQ(e2e::list_dir(examples), files);  // it works in a directory of its own
    EXPECT_EQ(e2e::list_dir(dir / "tmp"), std::vector<std::string>{});

    // The files stay in ~/talwick-demo, and the demo says where.
    const std::string kept = dir / "home/talwick-demo";
    EXPECT_NE(r.screen.find("== The files of this demo stay in " + kept + ": the bulletins " +
                            kept + "/ECHOTOP.BBS and\n   " + kept + "/ECHOTOP.ANS, the web page " +
                            kept + "/echoareas.html (open it in a browser).\n"),
              std::string::npos)
        << r.screen;
    for (const char* name : {"ECHOTOP.BBS", "ECHOTOP.ANS", "echoareas.html"}) {
        EXPECT_TRUE(e2e::file_exists(kept + "/" + name)) << name;
    }

    // A second run makes its own directory anew: the history starts empty again.
    const e2e::Result again = run_demo();
    EXPECT_EQ(again.exit_code, 0) << again.screen << again.errors;
    EXPECT_NE(again.screen.find("91 entries added, 0 already known, from 412 lines\n"),
              std::string::npos);
    EXPECT_EQ(e2e::list_dir(dir / "home"), std::vector<std::string>{"talwick-demo"});
}

// A directory the demo did not make is never emptied: the demo stops and says so.
TEST(Demo, ADirectoryOfOtherFilesIsLeftAlone) {
    e2e::TempDir dir;
    const std::string examples = install_examples(dir);
    ASSERT_EQ(::mkdir((dir / "mine").c_str(), 0755), 0);
    e2e::write_file(dir / "mine/letter.txt", "dear sysop\n");
    ASSERT_EQ(::mkdir((dir / "bin").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(TALWICK_BINARY, (dir / "bin/talwick").c_str()), 0);
    const e2e::Result r = e2e::run(
        "env", {"PATH=" + (dir / "bin") + ":/usr/bin:/bin", "bash", "./demo.sh", dir / "mine"},
        examples);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors, "demo.sh: " + (dir / "mine") +
                            " holds files of its own; give another directory: demo.sh DIR\n");
    EXPECT_EQ(e2e::list_dir(dir / "mine"), std::vector<std::string>{"letter.txt"});
    EXPECT_EQ(e2e::read_file(dir / "mine/letter.txt"), "dear sysop\n");
}

// Covers the early stop: exit code 1, nothing on the screen and one line on standard error. It
// names just talwick, although none of the three programs is on the PATH.
TEST(Demo, InstalledWithoutTheProgramsItSaysSo) {
    e2e::TempDir dir;
    const std::string examples = install_examples(dir);
    // A PATH with nothing on it but what the script needs before it looks for the programs.
    ASSERT_EQ(::mkdir((dir / "bin").c_str(), 0755), 0);
    // bash itself is not on this PATH, which is why it is started below as /bin/bash.
    ASSERT_EQ(::symlink("/usr/bin/dirname", (dir / "bin/dirname").c_str()), 0);
    const e2e::Result r =
        e2e::run("env", {"PATH=" + (dir / "bin"), "/bin/bash", "./demo.sh"}, examples);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors, "demo.sh: talwick is not installed\n");
}

// In a source tree the demo says that it builds before it goes quiet, builds there, and keeps its
// files in build/demo, nothing in the temporary directory. (A stand-in for cmake puts the built
// programs in place.)
TEST(Demo, InTheSourceTreeItSaysItBuildsAndKeepsItsFilesInBuild) {
    e2e::TempDir dir;
    const std::string src = dir / "src";
    ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((src + "/talwick").c_str(), 0755), 0);
    e2e::write_file(src + "/CMakeLists.txt", "project(stand_in)\n");
    ASSERT_EQ(::mkdir((src + "/examples").c_str(), 0755), 0);
    for (const std::string& name : e2e::list_dir(kExamples)) {
        e2e::write_file(src + "/examples/" + name, e2e::read_file(kExamples + "/" + name));
        struct stat st {};
        ::stat((kExamples + "/" + name).c_str(), &st);
        ::chmod((src + "/examples/" + name).c_str(), st.st_mode & 07777);
    }
    ASSERT_EQ(::mkdir((dir / "bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 0755), 0);
    const std::string cmake = dir / "bin/cmake";
    e2e::write_file(cmake,
                    "#!/bin/sh\n"
                    "echo \"$*\" >>\"" + (dir / "cmake-calls") + "\"\n"
                    "[ \"$1\" = --build ] || exit 0\n"
                    "mkdir -p \"$2/talwick\" \"$2/morvane\" \"$2/stats\"\n"
                    "ln -sf " TALWICK_BINARY " \"$2/talwick/talwick\"\n"
                    "ln -sf " MORVANE_BINARY " \"$2/morvane/morvane\"\n"
                    "ln -sf " TALWICK_STATS_BINARY " \"$2/stats/talwick-stats\"\n");
    ASSERT_EQ(::chmod(cmake.c_str(), 0755), 0);

    const e2e::Result r = e2e::run("env",
                                   {"PATH=" + (dir / "bin") + ":/usr/bin:/bin",
                                    "TMPDIR=" + (dir / "tmp"), "bash", "examples/demo.sh"},
                                   src);
    EXPECT_EQ(r.exit_code, 0) << r.screen << r.errors;
    const std::string building = "== Building talwick, morvane and talwick-stats in " + src +
                                 "/build (the first build takes a minute)\n";
    EXPECT_EQ(r.screen.substr(0, building.size()), building);
    EXPECT_EQ(e2e::read_file(dir / "cmake-calls"),
              "-S " + src + " -B " + src + "/build\n--build " + src + "/build -j " +
                  e2e::run("nproc", {}, src).screen);
    const std::string kept = src + "/build/demo";
    EXPECT_NE(r.screen.find("== The files of this demo stay in " + kept + ": "), std::string::npos)
        << r.screen;
    EXPECT_TRUE(e2e::file_exists(kept + "/echoareas.html"));
    EXPECT_EQ(e2e::list_dir(dir / "tmp"), std::vector<std::string>{});
}

}  // namespace
