// The web page: escaping, the hostile names as text, the bars, and what the page leaves out.
// The page's markup as a whole is checked by an HTML parser and in a browser (tests/browser).
#include <gtest/gtest.h>

#include <string>

#include "stats/html.h"
#include "tests/fixtures/publications.h"

namespace {

// Renders the shared publications as a web page and searches the resulting text for pieces that
// must or must not be in it. Nothing here parses the markup, so an expected piece has to match the
// page down to its spaces and attribute order. The publications are chosen for what they provoke:
// hostile names for escaping and bar widths, the widest for style and policy, and the one-area and
// empty ones for sections that are left out.
TEST(Page, EscapesEveryCharacterThatMarkupGivesAMeaning) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"FIDONEWS", "FIDONEWS"},
        {"<A&B\"C'D>", "&lt;A&amp;B&quot;C&#39;D&gt;"},
        {"&amp;", "&amp;amp;"},
        {"</td></tr>", "&lt;/td&gt;&lt;/tr&gt;"},
    };
    // Each character is escaped once and in one sense: an ampersand that already starts an entity
    // is escaped again, while the ampersands that escaping itself adds are not.
    for (const Case& c : cases) EXPECT_EQ(stats::html_escaped(c.text), c.escaped) << c.text;
}

// An area name is never broken inside itself on a narrow screen: its cells keep it on one line
// in every table, and no rule lets a browser break it anywhere.
TEST(Page, AreaNamesNeverBreakInsideAWord) {
    const std::string page = stats::render_page(fixtures::widest_publication());
    // The rule is compared as literal text, so even a change of spacing in the style sheet needs
    // the same change here.
    EXPECT_NE(page.find("td.area { font-family: ui-monospace, \"DejaVu Sans Mono\", monospace; "
                        "white-space: pre; }"),
              std::string::npos);
    EXPECT_EQ(page.find("overflow-wrap: anywhere"), std::string::npos);
    EXPECT_EQ(page.find("word-break"), std::string::npos);
    // This value would keep the spaces of a name but still let a line wrap at them.
    EXPECT_EQ(page.find("pre-wrap"), std::string::npos);
}

TEST(Page, ShowsHostileNamesAndDescriptionsAsTextOnly) {
    const std::string page = stats::render_page(fixtures::hostile_publication());
    const char* expected[] = {
        "<td class=\"area\">&lt;A&amp;B&quot;C&#39;D&gt;<span class=\"desc\">&lt;script&gt;"
        "alert(1)&lt;/script&gt; &amp; &quot;quoted&quot;</span></td>",
        // ESC, BEL and DEL as their code page 437 glyphs.
        "<td class=\"area\">\u2190[2J\u2022BELL\u2302<span class=\"desc\">&quot;&gt;&lt;img src=x "
        "onerror=alert(2)&gt;</span></td>",
        "<td class=\"area\">\u00c7\u00dc\u00df\u25a0_CP437<span class=\"desc\">caf\u00e9 "
        "cr\u00eame br\u00fbl\u00e9e</span></td>",
        "<td class=\"area\">&lt;/td&gt;&lt;/tr&gt;<span class=\"desc\">&lt;!-- --&gt;</span>",
        "<td class=\"area\">&lt;UNREAD&amp;&gt;</td><td>&quot;never&quot; &lt;b&gt;bold&lt;/b&gt;"
        "</td><td class=\"num\">never</td>",
        "<td class=\"area\">OLD&#39;ONE</td><td></td><td class=\"num\">02 Jan 2026</td>",
    };
    for (const char* piece : expected) EXPECT_NE(page.find(piece), std::string::npos) << piece;
    // These are searched for in the whole page, not only around the names, so the page's own
    // markup cannot use comments, scripts, images or b elements either.
    for (const char* raw : {"<script", "<img", "<A&B", "\x1b", "\x07", "<!--", "<b>"}) {
        EXPECT_EQ(page.find(raw), std::string::npos) << raw;
    }
}

TEST(Page, BarsAreTheAreasEntriesAgainstTheFirstAreasInThousandths) {
    const std::string page = stats::render_page(fixtures::hostile_publication());
    // 900, 450, 300 and 150 entries.
    std::string bars;
    for (std::size_t at = page.find("<rect width=\""); at != std::string::npos;
         at = page.find("<rect width=\"", at + 1)) {
        // The opening piece is 13 characters long, so this takes the digits up to the closing
        // quote. Any other rect in the page that had width as its first attribute would be counted
        // as a bar as well.
        bars += page.substr(at + 13, page.find('"', at + 13) - at - 13) + " ";
    }
    // 300 of 900 is 333.3 thousandths and 150 of 900 is 166.7, each rounded to the nearest.
    EXPECT_EQ(bars, "1000 500 333 167 ");
}

TEST(Page, LeavesOutTheUnreadSectionWithoutAnAreaListAndTheChartsWithoutEntries) {
    stats::Publication p = fixtures::one_area_publication();
    std::string page = stats::render_page(p);
    EXPECT_EQ(page.find("id=\"unread\""), std::string::npos);
    EXPECT_NE(page.find("id=\"trend\""), std::string::npos);
    EXPECT_NE(page.find("<h2>Entries by week</h2>"), std::string::npos);

    page = stats::render_page(fixtures::empty_publication());
    for (const char* id : {"id=\"trend\"", "id=\"hours\"", "id=\"weekdays\"", "id=\"unread\""}) {
        EXPECT_EQ(page.find(id), std::string::npos) << id;
    }
    EXPECT_NE(page.find("<p class=\"period\">No entries yet.</p>"), std::string::npos);
    EXPECT_NE(page.find("No area was entered in this period."), std::string::npos);

    // p is still the publication with one area, now with an area list but no unread areas. That
    // case gets a sentence of its own, where a publication without a list gets no section.
    p.area_list = true;
    page = stats::render_page(p);
    EXPECT_NE(page.find("Every area of the area list was entered in this period."),
              std::string::npos);
}

TEST(Page, ForbidsScriptsAndFetchesByItsPolicy) {
    const std::string page = stats::render_page(fixtures::widest_publication());
    // With no default source, scripts are refused even when written inline; only inline styles are
    // let through.
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                        "'none'; style-src 'unsafe-inline'\">"),
              std::string::npos);
    // The first and last places agree only when the policy stands in the page once.
    EXPECT_EQ(page.find("Content-Security-Policy"), page.rfind("Content-Security-Policy"));
}

}  // namespace
