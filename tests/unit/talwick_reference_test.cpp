// talwick's scan against the plain reading of the rules (tests/unit/plain_rules.h) on logs made
// from a seed: every rule's lines, near-misses with the tags one column off and at any column,
// mixed case, lines beyond 128 characters, every line end, Ctrl-Z, more names than the table
// holds, sysop sessions and Blue Wave bundles. The area table, the session flags, the line count
// and the screen must be the same for every chunk size and number of workers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "talwick/lines.h"
#include "talwick/scan.h"
#include "tests/unit/console_fakes.h"
#include "tests/unit/plain_rules.h"
#include "tests/unit/scan_outcome.h"
#include "tests/unit/scratch_dir.h"

namespace {

using scan_outcome::differences;
using scan_outcome::Outcome;
using talwick::AreaTable;

// A small generator of its own, so the logs stay the same whatever the library's.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }
    std::size_t below(std::size_t n) { return next() % n; }
    bool one_in(std::size_t n) { return below(n) == 0; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

  private:
    std::uint64_t state_;
};

// Every word a rule looks for, and words one character off.
const char* const kWords[] = {"SXF2 Begin",
                              "SXF1 Begin",
                              "OSXP Begin",
                              "SXF1 begin",
                              "SXF1  Begin",
                              "calling",
                              "Calling",
                              "BWMX",
                              "entering The Blue Wave Mail",
                              "entering the Blue Wave Mail",
                              "MAX  Msg.area",
                              "OPUS Msg.area",
                              "MAX Msg.area",
                              "Max  Msg.area",
                              "OPUS  Msg.area",
                              "OPUS Msg.are",
                              "Msg.area",
                              "M",
                              "MM",
                              "MAX  ",
                              "OPUS ",
                              "SXF2  Area",
                              "SXF1  Area",
                              "OSXP  Area",
                              "SXF1 Area",
                              "  Area",
                              "BWMX Bundled",
                              "BWMX  Bundled",
                              "B",
                              "S",
                              "O",
                              "SB",
                              "LOCAL BASE"};

const char* const kCallers[] = {
    "Aldo Quern", "aldo quern", "ALDO QUERNSTONE", "Aldo Quer", "Cora Denn",
    "Ned Finch",  "Al",         "Aldo QuernX",     "Bea",       "Zed Okonkwo-Lindqvist"};
const char* const kMonths[] = {"Aug", "Jul", "Dec", "Jan", "Sep", "AUG", "xyz", "   ", "Au"};
const char* const kMarkers[] = {"+", "=", "#", ":", "^", " ", "!"};
const char* const kEnds[] = {"\r\n", "\r", "\n"};

// An area name: one of more than 255 names with their own keys, or names that share a key, are
// short, long, lower case, or begin with blanks.
std::string area_name(Random& r) {
    switch (r.below(9)) {
        case 0:
            return "a";
        case 1:
            return r.pick({"ab", "abc", "a c", "x", " q", "zz top", "a`z{@[Z"});
        case 7:
            return "fidonet.ech" + std::to_string(10 + r.below(90));  // keys that differ at the end
        case 2:
            return std::string(r.pick({"XYZ", "QQQ", "abc"})) + "FOOBARBAZ";
        case 3:
            return "LOCAL BASE " + std::to_string(r.below(20));
        case 4:
            return std::string(r.below(4), ' ') + "Area" + std::to_string(r.below(600));
        case 5:
            return "a_very_long_area_name_" + std::to_string(r.below(50));
        default:
            return (r.one_in(2) ? "AREA" : "area") + std::to_string(r.below(600));
    }
}

// Columns 2 to 18 of a line: a blank, the date, a blank, the time, a blank.
std::string head(Random& r) {
    std::string day = std::to_string(1 + r.below(31));
    if (day.size() == 1) day = (r.one_in(4) ? " " : "0") + day;
    return " " + day + " " + r.pick(kMonths) + " 14:03:07 ";
}

// `text` with `word` put in at index `at` (or at the end when the text is shorter).
std::string put_in(std::string text, const std::string& word, std::size_t at, bool overwrite) {
    if (at > text.size()) at = text.size();
    if (overwrite) {
        text.replace(at, std::min(word.size(), text.size() - at), word);
    } else {
        text.insert(at, word);
    }
    return text;
}

// The tags of the session-start and area-entry rules, each with the column its rule looks at
// (0: any column does; the Begin tags count only as the sum of their columns).
struct Tag {
    const char* text;
    std::size_t column;
};
const Tag kTags[] = {
    {"SXF1 Begin", 19},
    {"SXF2 Begin", 19},
    {"OSXP Begin", 19},
    {"BWMX", 19},
    {"entering The Blue Wave Mail", 0},
    {"calling", 31},
    {"MAX  Msg.area", 0},
    {"OPUS Msg.area", 0},
    {"SXF1  Area", 0},
    {"SXF2  Area", 0},
    {"OSXP  Area", 0},
    {"BWMX Bundled", 19},
};

// A line of one to three tags, each at its rule's column, just before or beyond it, at the
// line's start or far beyond, over a line that holds a caller's name at columns 24 and 30 and an
// area name where each entry rule takes it; any marker.
std::string placed_tags(Random& r) {
    std::string line = std::string(1, r.pick({'+', '=', '#', ':', '^', ' '})) + head(r);
    line += std::string(r.pick(kCallers)) + " ";
    line = put_in(line, r.pick(kCallers), 23, true);
    line = put_in(line, r.pick(kCallers), 29, true);
    line.resize(std::max<std::size_t>(line.size(), 60), '.');
    line = put_in(line, area_name(r), 30, true);
    line = put_in(line, area_name(r), 53, true);
    for (std::size_t tags = 1 + r.below(3); tags > 0; --tags) {
        const Tag& tag = r.pick(kTags);
        const std::size_t at_rule = tag.column != 0 ? tag.column : 19;
        std::size_t column;
        switch (r.below(6)) {
            case 0:
                column = at_rule - 1;
                break;
            case 1:
                column = at_rule + 1;
                break;
            case 2:
                column = 1 + r.below(at_rule);  // before, down to column 1
                break;
            case 3:
                column = at_rule + 2 + r.below(60);  // beyond
                break;
            default:
                column = at_rule;
        }
        line = put_in(line, tag.text, column - 1, r.one_in(4) ? false : true);
        if (tag.column == 0 || r.one_in(3))
            line =
                put_in(line, " " + area_name(r), column - 1 + std::string(tag.text).size(), true);
    }
    return line;
}

// One line of a kind the rules know, most of them as the programs write them, some a little
// off: the tag a column early or late, the wrong marker.
std::string one_line(Random& r) {
    if (r.one_in(4)) return placed_tags(r);
    const std::string marker = r.one_in(8) ? std::string(r.pick(kMarkers)) : "";
    // Tags at column 19, now and then one column off either way.
    const std::size_t shift = r.one_in(6) ? r.below(3) : 1;
    const std::string h = head(r).substr(0, 17 + shift - 1) + (shift == 2 ? " " : "");
    std::string line;
    switch (r.below(13)) {
        case 0:
            line = "+" + h + r.pick({"SXF1", "SXF2", "OSXP"}) + " Begin " + r.pick(kCallers);
            break;
        case 1: {
            // Two tags whose positions add up to 19 or one more or less.
            const std::size_t first = 2 + r.below(3);
            const std::size_t second = 19 - first + (r.one_in(3) ? r.below(3) - 1 : 0);
            line.assign(29, '.');
            line[0] = '+';
            line =
                put_in(line, r.pick({"SXF1 Begin", "SXF2 Begin", "OSXP Begin"}), first - 1, true);
            line =
                put_in(line, r.pick({"SXF1 Begin", "SXF2 Begin", "OSXP Begin"}), second - 1, true);
            line += r.pick(kCallers);
            break;
        }
        case 2:
            line = "=" + h + "BWMX " + r.pick(kCallers) + " entering The Blue Wave Mail door";
            break;
        case 3:
            line = "+" + h + "MAX  " + r.pick(kCallers) + " calling (2400 baud)";
            break;
        case 4:
        case 5:
            line = std::string(r.one_in(2) ? "#" : ":") + h +
                   r.pick({"MAX  Msg.area", "OPUS Msg.area"}) + std::string(r.below(4), ' ') +
                   area_name(r);
            break;
        case 6:
            // Both tags, the second anywhere after the first.
            line = "#" + h + r.pick({"MAX  Msg.area", "OPUS Msg.area"}) + " " +
                   std::string(r.below(30), '.') + r.pick({"OPUS Msg.area", "MAX  Msg.area"}) +
                   " " + area_name(r) + " and more text " + area_name(r) + " " + area_name(r);
            break;
        case 7:
            line = "^" + h + r.pick({"SXF1", "SXF2", "OSXP"}) +
                   "  Area: " + std::string(r.below(4), ' ') + area_name(r);
            break;
        case 8: {
            line = "+" + h + "BWMX Bundled " + std::to_string(r.below(99)) + " msgs in area:";
            line += std::string(53 - std::min<std::size_t>(53, line.size()), ' ');
            line += std::string(r.below(3), ' ') + area_name(r);
            break;
        }
        case 9: {
            // An area entry with a tag, or a part of one, over the date and time before it.
            line = std::string(r.one_in(2) ? "#" : ":") + h +
                   r.pick({"MAX  Msg.area", "OPUS Msg.area"}) + " " + area_name(r);
            const std::string word = r.pick({"MAX  Msg.area", "OPUS Msg.area", "M", "MAX  ",
                                             "Msg.area", "OPUS Msg.are", "MsMsg.area"});
            line = put_in(line, word, 1 + r.below(h.size() - word.size()), true);
            break;
        }
        case 12:
            line = "";
            break;
        case 10:
            line = "+" + h + std::string(100 + r.below(60), 'x') + " calling " + area_name(r);
            break;
        default:
            line = " " + h + "MAX  Read 12 msgs in Msg.area " + area_name(r);
            break;
    }
    if (!marker.empty() && !line.empty()) line[0] = marker[0];
    // A word of a rule at any column, or several.
    while (r.one_in(3)) {
        line = put_in(line, r.pick(kWords), r.below(line.size() + 40), r.one_in(2));
    }
    if (r.one_in(20)) line += std::string(r.below(200), 'y') + area_name(r);  // beyond 128
    if (r.one_in(10)) {
        for (char& c : line) {
            if (r.one_in(4) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return line;
}

std::string generated_log(std::uint32_t seed, std::size_t size) {
    Random r(seed);
    std::string log;
    while (log.size() < size) log += one_line(r) + r.pick(kEnds);
    if (r.one_in(2)) log += one_line(r);  // a last line without its end
    if (seed % 4 == 3) log.insert(r.below(log.size()), "\x1a");
    return log;
}

// A table as a data file may leave it: none, some or all slots used.
void load_table(AreaTable& table, int used) {
    table.clear();
    for (int k = 1; k <= used; ++k) {
        talwick::NEWREC& area = table.slot(k);
        area.AREANAME = board::PADRIGHT("OLD" + std::to_string(k), 13, ' ');
        area.OLDCOUNT = static_cast<std::int16_t>(k % 3 == 0 ? 32767 : k);
        area.NEWCOUNT = static_cast<std::int16_t>(k % 5);
        area.FIRSTDATE = k % 4 == 0 ? 0 : 33000 + k;
        area.LASTDATE = k % 8 == 0 ? 0 : 33100 + k;
    }
    table.reindex();
}

struct Setting {
    std::string SYSOPNAME;
    talwick::RunDate today;
    int loaded;  // slots used before the log
};

Outcome by_reference(const std::string& log, const Setting& s,
                     std::array<int, 10>* fired = nullptr) {
    fakes::Transcript screen;
    AreaTable start;
    load_table(start, s.loaded);
    plain::Rules rules(s.SYSOPNAME, s.today, screen.console);
    rules.load(start);
    Outcome out;
    out.lines = rules.read_log(log);
    screen.console.finish_counter();
    out.slots = rules.STATS;
    out.flags = rules.UPDATED;
    out.screen = screen.text();
    if (fired != nullptr) {
        for (std::size_t k = 0; k < fired->size(); ++k) (*fired)[k] += rules.fired[k];
    }
    return out;
}

// Each test a session-start or area-entry rule makes of a line, with the outcomes it was seen to
// give while the rule's other tests held: a test that never decides either way is one the
// generated logs do not check.
struct Decisions {
    static constexpr std::size_t kTests = 15;
    std::array<bool, kTests> passed{};
    std::array<bool, kTests> failed{};
    // Of each tag of kTags bound to a column, under its rule's marker: found at the column, one
    // before, one beyond, further beyond; and of every tag, found with another on its line.
    std::array<std::array<bool, 4>, std::size(kTags)> placed{};
    std::array<bool, std::size(kTags)> together{};

    // Test `k` had `outcome` with the others of its rule `rest`.
    void note(std::size_t k, bool outcome, bool rest) {
        if (!rest) return;
        (outcome ? passed : failed)[k] = true;
    }

    void line(const std::string& line, const std::string& SYSOPNAME) {
        using plain::copy;
        using plain::position;
        const char marker = line.empty() ? '\0' : line[0];
        const bool plus = marker == '+';
        const bool begin = position(line, "SXF2 Begin") + position(line, "SXF1 Begin") +
                               position(line, "OSXP Begin") ==
                           19;
        note(0, plus, begin);
        note(1, begin, plus);
        const bool equals = marker == '=';
        const bool bwmx = copy(line, 19, 4) == "BWMX";
        const bool entering = position(line, "entering The Blue Wave Mail") > 0;
        note(2, equals, bwmx && entering);
        note(3, bwmx, equals && entering);
        note(4, entering, equals && bwmx);
        const bool calling = position(line, "calling") > 30;
        note(5, plus, calling);
        note(6, calling, plus);
        const bool entry_marker = marker == '#' || marker == ':';
        const bool msg_area = position(line, "MAX  Msg.area") + position(line, "OPUS Msg.area") > 0;
        note(7, entry_marker, msg_area);
        note(8, msg_area, entry_marker);
        const bool caret = marker == '^';
        const bool area = position(line, "SXF2  Area") + position(line, "SXF1  Area") +
                              position(line, "OSXP  Area") >
                          0;
        note(9, caret, area);
        note(10, area, caret);
        const bool bundled = position(line, "BWMX Bundled") == 19;
        note(11, plus, bundled);
        note(12, bundled, plus);
        // The verdict on the caller of a session start: the sysop or another.
        std::string caller;
        if (plus && begin) caller = copy(line, 30, SYSOPNAME.size());
        if ((equals && bwmx && entering) || (plus && calling)) {
            caller = copy(line, 24, SYSOPNAME.size());
        }
        for (char& c : caller) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        note(13, caller == SYSOPNAME, !caller.empty());
        // Two session-start tags on one line, each in its place.
        note(14, plus && begin && calling, true);
        std::size_t present = 0;
        for (const Tag& tag : kTags) present += position(line, tag.text) > 0;
        for (std::size_t k = 0; k < std::size(kTags); ++k) {
            const Tag& tag = kTags[k];
            const std::size_t at = position(line, tag.text);
            if (at > 0 && present > 1) together[k] = true;
            const char rule_marker = std::string_view(tag.text) == "BWMX" ? '=' : '+';
            if (tag.column == 0 || at == 0 || marker != rule_marker) continue;
            if (at == tag.column) placed[k][0] = true;
            if (at + 1 == tag.column) placed[k][1] = true;
            if (at == tag.column + 1) placed[k][2] = true;
            if (at > tag.column + 1) placed[k][3] = true;
        }
    }
};

Outcome line_by_line(const std::string& log, const Setting& s) {
    AreaTable start;
    load_table(start, s.loaded);
    return scan_outcome::line_by_line(log, start, s.SYSOPNAME, s.today);
}

Outcome scanned(const std::string& path, const Setting& s, std::size_t chunk_size, int workers) {
    AreaTable start;
    load_table(start, s.loaded);
    return scan_outcome::scanned(path, start, s.SYSOPNAME, s.today, chunk_size, workers);
}

TEST(TalwickReference, TheScanReadsGeneratedLogsAsThePlainRulesDo) {
    const Setting settings[] = {
        {"ALDO QUERN", {1991, 8}, 0},
        {"ALDO QUERN", {1992, 3}, 240},
        {"ALDO QUERN", {1991, 12}, 255},
        {"", {1991, 8}, 10},
        {"A", {1991, 1}, 0},
        {"ZED OKONKWO-LINDQVIST", {1991, 8}, 200},
    };
    scratch::Dir dir;
    const std::string path = dir / "log";
    std::array<int, 10> fired{};
    Decisions decisions;
    int filled_by_the_log = 0;  // tables that more than 255 names of the log alone filled
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        const Setting& s = settings[seed % std::size(settings)];
        const bool large = seed % 3 == 0;  // large enough to fill the table from an empty one
        const std::string log = generated_log(seed, large ? 120000 : 8000);
        scratch::write_file(path, log);
        const Outcome expected = by_reference(log, s, &fired);
        for (const std::string& line : plain_lines(log, 128)) decisions.line(line, s.SYSOPNAME);
        if (s.loaded == 0 && expected.slots.size() == talwick::kSlots) ++filled_by_the_log;
        const std::string what = "seed " + std::to_string(seed);
        const Outcome one_by_one = line_by_line(log, s);
        EXPECT_TRUE(one_by_one == expected)
            << what << ", line by line:" << differences(one_by_one, expected);
        // In the small chunks every line end and Ctrl-Z falls at every place relative to one.
        const std::vector<std::size_t> sizes = large
                                                   ? std::vector<std::size_t>{61, 4096, 131072}
                                                   : std::vector<std::size_t>{1, 5, 64, 129, 4096};
        for (std::size_t chunk_size : sizes) {
            for (int workers = 0; workers <= 4; ++workers) {
                const Outcome got = scanned(path, s, chunk_size, workers);
                EXPECT_TRUE(got == expected)
                    << what << ", chunks of " << chunk_size << ", " << workers
                    << " workers:" << differences(got, expected);
            }
        }
    }
    // The logs reach every rule, sysop sessions and others', and a table that fills.
    for (int step = 2; step <= 9; ++step)
        EXPECT_GT(fired[static_cast<std::size_t>(step)], 0) << "step " << step;
    EXPECT_GT(filled_by_the_log, 0);
    // Every test of the rules decides both ways somewhere: each tag at, before and beyond its
    // column, alone and with the others.
    for (std::size_t k = 0; k < Decisions::kTests; ++k) {
        EXPECT_TRUE(decisions.passed[k]) << "test " << k << " never passes while it decides";
        EXPECT_TRUE(decisions.failed[k]) << "test " << k << " never fails while it decides";
    }
    for (std::size_t k = 0; k < std::size(kTags); ++k) {
        const char* const places[] = {"at its column", "one before", "one beyond",
                                      "further beyond"};
        for (std::size_t place = 0; place < 4; ++place) {
            if (kTags[k].column == 0) continue;
            EXPECT_TRUE(decisions.placed[k][place]) << kTags[k].text << " never " << places[place];
        }
        EXPECT_TRUE(decisions.together[k]) << kTags[k].text << " never with another tag";
    }
}

}  // namespace
