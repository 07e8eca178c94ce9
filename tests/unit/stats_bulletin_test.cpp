// The callers' bulletin: whole bulletins against fixture files byte for byte, the rules every
// line keeps, and the helpers for dates, shares and bars.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stats/bulletin.h"
#include "tests/fixtures/publications.h"

namespace {

// Renders the shared publications as bulletins and compares them with the files under the fixtures
// directory, then checks rules that hold whatever the fixture says: line width, line ends, colours
// and stray control bytes. One table, kBulletins, drives both the byte comparison and the line
// rules, so a new entry is checked by both. The line rules work on the output of lines_of with
// visible taking out the colour sequences. The remaining tests call the helpers for shares, bars,
// dates and trend units directly, with values at their rounding and range limits.
std::string fixture(const std::string& name) {
    // Binary mode keeps CR LF and the block characters as they stand in the file, which a byte for
    // byte comparison depends on.
    std::ifstream in(std::string(STATS_FIXTURES_DIR) + "/bulletin/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct BulletinCase {
    const char* publication;
    bool ansi;
    const char* file;
};

// The empty publication is rendered without colours only; the others come in both kinds.
const BulletinCase kBulletins[] = {
    {"widest", false, "widest.txt"},  {"widest", true, "widest.ans"},
    {"one", false, "one.txt"},        {"one", true, "one.ans"},
    {"empty", false, "empty.txt"},    {"hostile", false, "hostile.txt"},
    {"hostile", true, "hostile.ans"},
};

TEST(Bulletin, MatchesItsFixtureByteForByte) {
    for (const BulletinCase& c : kBulletins) {
        SCOPED_TRACE(c.file);
        const std::string made = stats::render_bulletin(fixtures::publication_named(c.publication),
                                                        stats::BulletinOptions{c.ansi});
        EXPECT_EQ(made, fixture(c.file));
    }
}

// The lines of a bulletin without their CR LF; fails the test on any other line end.
std::vector<std::string> lines_of(const std::string& bulletin) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < bulletin.size()) {
        const std::size_t cr = bulletin.find("\r\n", from);
        if (cr == std::string::npos) {
            // The failure does not stop the test: the lines found so far are still returned and
            // checked, without the unfinished rest.
            ADD_FAILURE() << "text after the last CR LF";
            break;
        }
        // A lone CR or LF stays inside the line here; the check for control bytes in the screen
        // test then reports it.
        lines.push_back(bulletin.substr(from, cr - from));
        from = cr + 2;
    }
    return lines;
}

// The line as a terminal shows it: SGR sequences taken out.
std::string visible(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < line.size() && ((line[j] >= '0' && line[j] <= '9') || line[j] == ';')) ++j;
            // Only a complete sequence ending in m is taken out. Any other escape keeps its ESC
            // byte in the result, so the check for control bytes catches it.
            if (j < line.size() && line[j] == 'm') {
                // Leaves i on the m, and the loop's own step moves past it.
                i = j;
                continue;
            }
        }
        out.push_back(line[i]);
    }
    return out;
}

TEST(Bulletin, EveryLineFitsTheScreenAndHoldsNoControlForTheTerminal) {
    for (const BulletinCase& c : kBulletins) {
        SCOPED_TRACE(c.file);
        const std::string made = stats::render_bulletin(fixtures::publication_named(c.publication),
                                                        stats::BulletinOptions{c.ansi});
        for (const std::string& line : lines_of(made)) {
            SCOPED_TRACE(line);
            const std::string shown = visible(line);
            // Bytes can be counted as columns because the block characters are single bytes, such
            // as DB, not UTF-8.
            EXPECT_LE(shown.size(), 79u);
            for (char ch : shown) {
                // Where char is signed, a block character such as DB would be negative and pass
                // for a control byte without this cast.
                const auto b = static_cast<unsigned char>(ch);
                EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b);
            }
            EXPECT_TRUE(shown.empty() || shown.back() != ' ');
            // A line that lost something in visible held colour, and must end with the four-byte
            // reset so that its colour does not run on into the next line.
            if (c.ansi && shown != line) {
                EXPECT_EQ(line.substr(line.size() - 4), "\x1b[0m");
            } else if (!c.ansi) {
                EXPECT_EQ(shown, line);
            }
        }
    }
}

// Every colour of the ANSI bulletin is legible on a black screen: no black, and no dark blue
// (the one a caller's terminal shows nearly black on black).
TEST(Bulletin, EveryAnsiColourIsLegibleOnBlack) {
    const std::string made =
        stats::render_bulletin(fixtures::widest_publication(), stats::BulletinOptions{true});
    std::size_t colours = 0;
    for (std::size_t at = made.find("\x1b["); at != std::string::npos;
         at = made.find("\x1b[", at + 1)) {
        // The text between the bracket and the m, such as "1;36".
        const std::string sgr = made.substr(at + 2, made.find('m', at) - at - 2);
        if (sgr == "0") continue;
        ++colours;
        // Takes what follows the first semicolon. Without one, npos plus 1 wraps to 0 and the
        // whole text is the colour.
        const std::string foreground = sgr.substr(sgr.find(';') + 1);
        EXPECT_NE(foreground, "30") << sgr;
        EXPECT_FALSE(sgr == "0;34" || sgr == "34" || sgr == "2;34") << sgr;
    }
    // Without this the test would pass on a bulletin in which the loop found no colours at all.
    EXPECT_GT(colours, 10u);
}

TEST(Bulletin, AreaLinesOfTheWidestLayoutFillTheScreenExactly) {
    const std::string made =
        stats::render_bulletin(fixtures::widest_publication(), stats::BulletinOptions{});
    // The first area's row is at index 5 and the second's at index 7, with one line between them.
    const std::vector<std::string> lines = lines_of(made);
    ASSERT_GT(lines.size(), 6u);
    // 3 + 2 + 13 + 2 + 7 + 2 + 7 + 2 + 6 + 2 columns, then 33 full blocks for the first area.
    EXPECT_EQ(lines[5], "  1  FIDONEWS12345   987654   123456   19.7%  " + std::string(33, '\xDB'));
    // 876543 of 987654 in 66 half columns is 58.58: 29 full blocks and a half block.
    EXPECT_EQ(lines[7],
              "  2  BBS_CARNIVAL1   876543   100001   17.5%  " + std::string(29, '\xDB') + "\xDD");
}

TEST(PublishText, SharesRoundHalfUpToOneDecimal) {
    // A whole of 0 gives 0.0% instead of a division by zero. 1 of 2000 is exactly 0.05% and goes
    // up to 0.1%, 1 of 2001 is just below and goes down, and 9995 of 10000, 99.95%, shows as
    // 100.0%.
    struct Case {
        std::int64_t part, whole;
        const char* text;
    } cases[] = {
        {0, 0, "0.0%"},
        {5, 0, "0.0%"},
        {0, 7, "0.0%"},
        {1, 1, "100.0%"},
        {1, 3, "33.3%"},
        {2, 3, "66.7%"},
        {1, 2000, "0.1%"},
        {1, 2001, "0.0%"},
        {999, 1000, "99.9%"},
        {9995, 10000, "100.0%"},
        {987654, 5003031, "19.7%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stats::share_text(c.part, c.whole), c.text) << c.part << "/" << c.whole;
    }
}

TEST(PublishText, BarsInHalfColumnsAtLeastOneAndNeverPastTheWidth) {
    struct Case {
        // The width counts full columns and the result half columns, so 30 columns hold at most
        // 60. 5 of 8 in one column is 1.25 halves and gives 1, 7 of 8 is 1.75 and gives 2. A
        // value, maximum or width of 0 gives no bar.
        std::int64_t value, max;
        int width, halves;
    } cases[] = {
        {0, 10, 30, 0},      {-1, 10, 30, 0},  {10, 0, 30, 0},
        {10, 10, 0, 0},      {10, 10, 30, 60}, {5, 10, 30, 30},
        {1, 1000000, 30, 1}, {11, 10, 30, 60}, {876543, 987654, 33, 59},
        {1, 4, 1, 1},        {3, 8, 1, 1},     {5, 8, 1, 1},
        {7, 8, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stats::bar_halves(c.value, c.max, c.width), c.halves)
            << c.value << " of " << c.max << " in " << c.width;
    }
}

TEST(PublishText, DatesAndPeriods) {
    EXPECT_EQ(stats::day_text("2026-12-01"), "01 Dec 2026");
    EXPECT_EQ(stats::day_text("1999-01-31"), "31 Jan 1999");
    // A text that is no date, by its month or by its missing dashes, comes back unchanged.
    EXPECT_EQ(stats::day_text("2026-13-01"), "2026-13-01");
    EXPECT_EQ(stats::day_text("20261201"), "20261201");
    EXPECT_EQ(stats::month_text("2026-07-01"), "Jul 2026");

    stats::Publication p;
    EXPECT_EQ(stats::period_text(p), "");
    p.first = p.last = "2026-12-20";
    EXPECT_EQ(stats::period_text(p), "on 20 Dec 2026");
    // The last day stays the 20th, so the period now spans two different days and changes from
    // "on" to "from ... to".
    p.first = "2026-12-01";
    EXPECT_EQ(stats::period_text(p), "from 01 Dec 2026 to 20 Dec 2026");
}

TEST(PublishText, TrendByWeekBelowNinetyTwoDaysByMonthFromThere) {
    // Both end days count: October 31, November 30 and December 30 make 91. An empty period falls
    // to months.
    struct Case {
        const char* first;
        const char* last;
        stats::TrendUnit unit;
    } cases[] = {
        {"2026-12-20", "2026-12-20", stats::TrendUnit::kWeek},
        {"2026-10-01", "2026-12-30", stats::TrendUnit::kWeek},   // 91 days
        {"2026-10-01", "2026-12-31", stats::TrendUnit::kMonth},  // 92 days
        {"2024-02-01", "2024-05-01", stats::TrendUnit::kWeek},   // 91 days over 29 Feb
        {"2023-02-01", "2023-05-03", stats::TrendUnit::kMonth},  // 92 days
        {"", "", stats::TrendUnit::kMonth},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stats::trend_unit_for(c.first, c.last), c.unit) << c.first << " " << c.last;
    }
}

}  // namespace
