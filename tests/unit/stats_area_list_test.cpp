// talwick-stats' area list in its three forms, told apart by content: each read from a small
// file as a sysop keeps it, and the files of no known layout refused with the line at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/area_list.h"
#include "stats/area_list_text.h"

namespace stats {
namespace {

// Feeds small area lists, written as string literals, to parse_area_list and compares the form it
// chose and the areas it kept with hand-written rows. Each row goes through expect_areas, so a
// form's test is one text, one expected form and one table. The forms covered are the FidoNet
// list, the tosser's configuration and the plain list; a text that fits none must throw
// BadAreaList with an exact message. Line numbers in the tables count from 1 and include blank and
// comment lines, so adding a line to a text shifts the rows after it.
struct Expected {
    // The tag keeps the spelling of the file, while the name is its upper-case form cut to 13
    // characters: GENEALOGY.EUROPE.ALL becomes GENEALOGY.EUR.
    std::string tag, name, description;
    bool passthrough;
    std::size_t line;
};

// A wrong number of areas ends this helper at once, which keeps the loop from indexing past the
// shorter list; the calling test still goes on.
void expect_areas(const AreaList& list, const std::vector<Expected>& expected) {
    ASSERT_EQ(list.areas.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const ListedArea& got = list.areas[k];
        EXPECT_EQ(got.tag, expected[k].tag) << k;
        EXPECT_EQ(got.name, expected[k].name) << k;
        EXPECT_EQ(got.description, expected[k].description) << k;
        EXPECT_EQ(got.passthrough, expected[k].passthrough) << k;
        EXPECT_EQ(got.line, expected[k].line) << k;
    }
}

TEST(StatsAreaListForms, FidoNetListWithSystemLineCommentsTabsAndPassThrough) {
    const AreaList list = parse_area_list(
        "Quern's Cellar BBS ! Aldo Quern\r\n"
        "; the echos from 2:250/1\r\n"
        "C:\\MAX\\MSG\\FIDONEWS FIDONEWS 2:250/1 2:250/7\r\n"
        "\r\n"
        "c:\\max\\msg\\sysops\tsysops\t2:250/1 ; ask the hub\r\n"
        "#C:\\MAX\\PASS\\GEN GENEALOGY.EUROPE.ALL 2:250/1\r\n"
        "!/var/spool/fido/ham HAM_RADIO\n"
        "/var/spool/fido/dup FIDONEWS 2:250/1\n"
        "D:\\MSG\\SHORT XXXONEWS\r");
    EXPECT_EQ(list.form, AreaListForm::kFidoNet);
    expect_areas(list, {{"FIDONEWS", "FIDONEWS", "", false, 3},
                        {"sysops", "SYSOPS", "", false, 5},
                        {"GENEALOGY.EUROPE.ALL", "GENEALOGY.EUR", "", true, 6},
                        {"HAM_RADIO", "HAM_RADIO", "", true, 7},
                        {"XXXONEWS", "XXXONEWS", "", false, 9}});
    // FIDONEWS and XXXONEWS agree in the last ten of their 13 characters: one slot of talwick's.
    EXPECT_EQ(talwick_key("FIDONEWS"), "ONEWS     ");
    // Padded to 13 characters and stripped of the first three, both names leave ONEWS and five
    // spaces.
    EXPECT_EQ(talwick_key("FIDONEWS"), talwick_key("XXXONEWS"));
    EXPECT_NE(talwick_key("FIDONEWS"), talwick_key("SYSOPS"));
}

TEST(StatsAreaListForms, TosserEchoAreaLinesInAnyCaseWithDescriptions) {
    const AreaList list = parse_area_list(
        "# the tosser's configuration\n"
        "Address 2:250/7\n"
        "Inbound /var/spool/fido/in\n"
        "EchoArea FIDONEWS /var/spool/fido/fidonews -b Squish -d \"FidoNet news, weekly\"\n"
        "ECHOAREA\tC_ECHO\t/var/spool/fido/c_echo\t-d \"C# and C, no C++\"\t# the hub's\r\n"
        "echoarea COMP.LANG.PASCAL.BORLAND passthrough -a 2:250/7 -d Pascal\n"
        "  # EchoArea COMMENTED /x -d \"not an area\"\n"
        "EchoArea fidonews /elsewhere -d \"the same tag again\"\n"
        "EchoArea BADUSER /var/spool/fido/bad -d \"unclosed\n"
        "EchoArea\n"
        "NetmailArea NETMAIL /var/spool/fido/netmail\n");
    EXPECT_EQ(list.form, AreaListForm::kTosser);
    expect_areas(list, {{"FIDONEWS", "FIDONEWS", "FidoNet news, weekly", false, 4},
                        {"C_ECHO", "C_ECHO", "C# and C, no C++", false, 5},
                        {"COMP.LANG.PASCAL.BORLAND", "COMP.LANG.PAS", "Pascal", true, 6},
                        {"BADUSER", "BADUSER", "unclosed", false, 9}});
}

TEST(StatsAreaListForms, PlainListKeepsCommentCharactersInsideWords) {
    // A comment character counts only at the start of a word: the semicolon in "C;" stays, the one
    // standing alone after "too" cuts the line. Runs of spaces inside a description are kept. The
    // one-letter tag x gets the name " X", with a space in front.
    const AreaList list = parse_area_list(
        "; the board's own list\r\n"
        "C_ECHO   C# and C;  C++ too ; and a comment\r\n"
        "\tSYSOPS\tFor sysops only # really\r\n"
        "#COMMENTED out\n"
        "VERYLONGAREANAME15  cut to thirteen\n"
        "VERYLONGAREANAME16  cut to the same thirteen\n"
        "c_echo   the same tag again\n"
        "OS/2     not a path\n"
        "x");
    EXPECT_EQ(list.form, AreaListForm::kPlain);
    expect_areas(list,
                 {{"C_ECHO", "C_ECHO", "C# and C;  C++ too", false, 2},
                  {"SYSOPS", "SYSOPS", "For sysops only", false, 3},
                  {"VERYLONGAREANAME15", "VERYLONGAREAN", "cut to thirteen", false, 5},
                  {"VERYLONGAREANAME16", "VERYLONGAREAN", "cut to the same thirteen", false, 6},
                  {"OS/2", "OS/2", "not a path", false, 8},
                  {"x", " X", "", false, 9}});
    // The name of two tags is found as the first of them.
    EXPECT_EQ(list.find("VERYLONGAREAN")->tag, "VERYLONGAREANAME15");
    // The lookup takes the name exactly as stored, in upper case, so a tag in lower case finds
    // nothing.
    EXPECT_EQ(list.find("c_echo"), nullptr);
}

// The words a FidoNet area list starts an area line with, and names that are none.
TEST(StatsAreaListForms, WhatIsAPath) {
    // A drive letter with a colon, a leading slash, a backslash anywhere, or a leading # or ! is
    // enough, even with nothing after it.
    for (const char* path : {"C:\\MSG\\FIDO", "c:", "/var/spool/fido", "\\MSG\\FIDO", "MSG\\FIDO",
                             "#C:\\PASS", "##", "!D:\\X", "#", "!"}) {
        EXPECT_TRUE(area_text::is_path(path)) << path;
    }
    // A slash inside a word does not make a path, or the area OS/2 would turn a plain list into a
    // broken FidoNet one; a digit before a colon is no drive.
    for (const char* name : {"FIDONEWS", "OS/2", "C_ECHO", "1:", "A.B", "=HYPERLINK", ""}) {
        EXPECT_FALSE(area_text::is_path(name)) << name;
    }
}

// An editor's byte order mark before the first line is no part of it.
TEST(StatsAreaListForms, ByteOrderMarkBeforeTheFirstLine) {
    // The literal is split after the mark because F is a hexadecimal digit and would otherwise be
    // read as part of the last escape.
    EXPECT_EQ(parse_area_list("\xEF\xBB\xBF"
                              "FIDONEWS news\n")
                  .areas.at(0)
                  .tag,
              "FIDONEWS");
    const AreaList tosser = parse_area_list(
        "\xEF\xBB\xBF"
        "EchoArea SYSOPS /fido/sysops\n");
    // Were the mark left on the first word, it would not be recognised as the EchoArea keyword
    // that decides the form.
    EXPECT_EQ(tosser.form, AreaListForm::kTosser);
    EXPECT_EQ(tosser.areas.at(0).tag, "SYSOPS");
}

TEST(StatsAreaListForms, EmptyAndCommentOnlyFilesHoldNoAreas) {
    for (const char* text : {"", "\r\n\r\n", "; nothing yet\r\n# nor here\n", "   \t  \n"}) {
        const AreaList list = parse_area_list(text);
        // A file without areas is no error: it counts as an empty plain list.
        EXPECT_EQ(list.form, AreaListForm::kPlain) << text;
        EXPECT_TRUE(list.areas.empty()) << text;
    }
}

TEST(StatsAreaListForms, AnUnknownLayoutNamesTheLineAndWhatWasExpected) {
    // The same tail follows every message in the table, so the cases hold only the part that
    // differs.
    const std::string expected =
        "; expected a tosser's configuration (EchoArea TAG PATH lines), a FidoNet area list (a "
        "line naming the system, then PATH TAG [NODES...] lines) or a list of NAME "
        "[description] lines";
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"My BBS\nC:\\MSG\\FIDO FIDONEWS\nSYSOPS for sysops\n",
         "not an area list of a known layout: line 2 starts with a path (\"C:\\MSG\\FIDO\") but "
         "line 3 does not start with one"},
        {"My BBS\nC:\\MSG\\FIDO FIDONEWS\n\\MSG\\NOTAG\n",
         "not an area list of a known layout: line 2 starts with a path (\"C:\\MSG\\FIDO\") but "
         "line 3 names no area after it"},
        {"C:\\MSG\\FIDO FIDONEWS\n",
         "not an area list of a known layout: line 1 starts with a path (\"C:\\MSG\\FIDO\") and "
         "no line after the first names an area"},
        {"FIDONEWS news\nSYS\0OPS\n", "line 2 holds a NUL byte: not a text file"},
    };
    for (const Case& c : cases) {
        // The length of a C string stops at the NUL, after SYS. The five added bytes are the NUL
        // itself, OPS and the newline; without them the parser would see a valid text.
        const std::string text(
            c.text, std::char_traits<char>::length(c.text) +
                        (std::string(c.message).find("NUL") != std::string::npos ? 5 : 0));
        try {
            parse_area_list(text);
            // Reached only when nothing was thrown, so a layout accepted by mistake fails the test
            // too.
            ADD_FAILURE() << c.text;
        } catch (const BadAreaList& error) {
            EXPECT_EQ(error.what(), std::string(c.message) + expected);
        }
    }
}

}  // namespace
}  // namespace stats
