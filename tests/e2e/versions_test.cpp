// One package version everywhere it is named, beside the versions the programs' banners show.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace {

// Runs both programs, cuts the version out of the banner each one prints, and pins the two to
// literal values. Those versions and the package version the build supplies are then searched for
// in the man pages, the changelog and the README. A version changed in one of these places alone
// therefore fails here.
const std::string kSource = SOURCE_DIR;
const std::string kPackage = PACKAGE_VERSION;

// The version a program's banner shows: "4.12" of "   TALWICK 4.12 by", "Ver 1.35" of
// "   MORVANE Ver 1.35 by".
std::string banner_version(const std::string& program, const std::string& name) {
    e2e::TempDir dir;
    const e2e::Result r = e2e::run(program, {}, dir.path());
    const std::string before = "   " + name + " ";
    for (const std::string& line : e2e::lines_of(r.screen)) {
        const std::size_t by = line.find(" by ");
        // rfind from position 0 can match only at the start of the line. For "   TALWICK 4.12 by
        // ", `before` is 11 characters long and `by` is 15, so the 4 characters from 11 on are
        // "4.12".
        if (line.rfind(before, 0) == 0 && by != std::string::npos) {
            return line.substr(before.size(), by - before.size());
        }
    }
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned; "?" then fails the caller's comparisons too.
    ADD_FAILURE() << "no version in the banner of " << name << ":\n" << r.screen;
    return "?";
}

// The text with each line end as a blank.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

TEST(Versions, OnePackageVersionEverywhere) {
    const std::string talwick = banner_version(TALWICK_BINARY, "TALWICK");
    const std::string morvane = banner_version(MORVANE_BINARY, "MORVANE");
    EXPECT_EQ(talwick, "4.12");
    EXPECT_EQ(morvane, "Ver 1.35");

    struct Page {
        const char* file;
        const char* title;
        std::string carried;  // the program's own version, then the other's
    };
    const Page pages[] = {
        {"man/talwick.1", "TALWICK", ".B talwick " + talwick + " of August 12, 1991"},
        {"man/morvane.1", "MORVANE", ".B morvane " + morvane + " of August 12, 1991"},
    };
    for (const Page& page : pages) {
        const std::string text = e2e::read_file(kSource + "/" + page.file);
        EXPECT_NE(text.find(".TH " + std::string(page.title) + " 1 \"December 2026\" \"talwick " +
                            kPackage + "\""),
                  std::string::npos)
            << page.file;
        const std::size_t history = text.find(".SH HISTORY\n");
        ASSERT_NE(history, std::string::npos) << page.file;
        // The search starts one past this heading so that it finds the next one. In a last section
        // it gives npos, and substr stops at the end of the text. Joining the lines lets a phrase
        // match wherever the page wraps it.
        const std::string section =
            one_line(text.substr(history, text.find(".SH ", history + 1) - history));
        EXPECT_NE(section.find(page.carried), std::string::npos) << section;
        EXPECT_NE(section.find("the package .B talwick " + kPackage + " (with "), std::string::npos)
            << section;
        EXPECT_NE(section.find(page.title == std::string("TALWICK") ? morvane : talwick),
                  std::string::npos)
            << section;
    }

    const std::string changelog = e2e::read_file(kSource + "/CHANGELOG");
    EXPECT_EQ(changelog.substr(0, changelog.find('\n')),
              "talwick (" + kPackage + ") unstable; urgency=medium");
    // Cut at the first sign-off line, so a version named only in an older entry does not count.
    const std::string first_entry = changelog.substr(0, changelog.find("\n -- "));
    EXPECT_NE(first_entry.find("talwick " + talwick), std::string::npos);
    EXPECT_NE(first_entry.find("morvane " + morvane), std::string::npos);

    EXPECT_NE(e2e::read_file(kSource + "/README.md")
                  .find("The package version is " + kPackage + "; it carries talwick " + talwick +
                        " and morvane " + morvane + ","),
              std::string::npos);
}

}  // namespace
