// talwick-stats end to end: the history against talwick's own counts over generated logs,
// repeated and overlapping imports, the views' exact outputs, and the faults (foreign files,
// newer schemas, a second import, a full disk, a kill during an import).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// Both paths are macros the build must define as string literals. The tests run these two programs
// as separate processes and compare what they print and write.
const std::string kStats = TALWICK_STATS_BINARY;
const std::string kTalwick = TALWICK_BINARY;

// The moment the generated logs are read at: their dates are October to December of 2026.
const std::string kMoment = "2026-12-15 23:30:00";
// Log lines carry a day and a month but no year, so both programs need the same notion of now to
// date them alike. talwick gets it as a faked clock from kMoment, talwick-stats as --today, so the
// two constants must name the same day.
const std::string kToday = "2026-12-15";

// ---------------------------------------------------------------- a reading of our own

// ISO date of a day number (days from 1900-01-01), counted day by day.
std::string iso_of(long day_number) {
    static std::vector<std::string> dates;
    // The table is filled on the first call and kept for later ones: 65536 dates, index 0 being
    // 1900-01-01. 1900 divides by 100 but not by 400, so its February has 28 days: index 31 is
    // 1900-02-01 and index 59 is 1900-03-01. A day number past the table makes at() throw.
    if (dates.empty()) {
        int y = 1900, m = 1, d = 1;
        auto month_days = [](int year, int month) {
            static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            return month == 2 && leap ? 29 : kDays[month - 1];
        };
        for (long n = 0; n <= 65535; ++n) {
            char text[48];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
            dates.push_back(text);
            if (++d > month_days(y, m)) {
                d = 1;
                if (++m > 12) {
                    m = 1;
                    ++y;
                }
            }
        }
    }
    return dates.at(static_cast<std::size_t>(day_number));
}

// Empty parts between two separators are kept, but a separator at the very end adds no empty part:
// "a,b," gives two parts. An empty text gives no parts at all, so a caller that takes part 0 needs
// a text with something in it.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, at)) parts.push_back(part);
    return parts;
}

// One slot of talwick's data file.
struct Slot {
    std::string name;  // 13 characters
    // Day numbers as iso_of takes them. A last of 0 means no later date was stored, and the
    // comparison then takes the first date for both.
    long first = 0, last = 0;
    int newcount = 0;
};

// The file is read as records of 26 bytes. The first record is passed over, and an incomplete one
// at the end is left out by the loop's condition. Within a record the name is at bytes 1 to 13,
// the first date at 14 to 17, the last date at 18 to 21 and the new count at 24 and 25.
std::vector<Slot> data_file_slots(const std::string& bytes) {
    auto le = [&](std::size_t at, int n) {
        long v = 0;
        // Little-endian, so the loop goes from the highest byte down: bytes 2C 01 give 1 * 256 +
        // 44 = 300. Without the cast a byte above 127 would be negative where char is signed and
        // spoil the sum.
        for (int k = n - 1; k >= 0; --k) v = v * 256 + static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    std::vector<Slot> slots;
    for (std::size_t at = 26; at + 26 <= bytes.size(); at += 26) {
        Slot slot;
        slot.name = bytes.substr(at + 1, 13);
        slot.first = le(at + 14, 4);
        slot.last = le(at + 18, 4);
        slot.newcount = static_cast<int>(le(at + 24, 2));
        slots.push_back(slot);
    }
    return slots;
}

// ---------------------------------------------------------------- generated logs

// A board log of caller sessions of every kind the rules know, the sysop's sessions among them,
// mailer lines that start no session, entries before the first session start, and stretches
// of the log written twice (the last few sessions again, byte for byte). `frozen`: every line
// carries the first line's date and time.
struct LogMaker {
    explicit LogMaker(unsigned seed) : rng(seed) {
        // Area names, every one of its own ten-character key in talwick's table: a blank one,
        // one of control bytes and one of code page 437 letters among them.
        const char* words[] = {"FIDONEWS",
                               "sysops",
                               "C_ECHO",
                               "Pascal",
                               "GENEALOGY",
                               "TREKKERS",
                               "BBS_ADS",
                               "HAM_RADIO",
                               "cooking",
                               "MUSIC",
                               "MODEMS",
                               "OS2",
                               "A",
                               "Q B",
                               "WEATHER.ECHO.LONG",
                               "ASTRONOMY",
                               "CHESS_INTL",
                               "x",
                               "NETMAIL",
                               "DOS_L",
                               "   ",
                               "\x01"
                               "CTL\x1b"
                               "X",
                               "K\x84SE_KLUB"};
        for (const char* w : words) areas.push_back(w);
    }

    std::string pick_area() {
        return areas[std::uniform_int_distribution<std::size_t>(0, areas.size() - 1)(rng)];
    }
    // Both ends are included, so roll(0, 1) is an even choice and roll(0, 4) == 0 comes up one
    // time in five.
    int roll(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void line(char marker, const std::string& tag, const std::string& text) {
        static const char* const kMonths[] = {"Oct", "Nov", "Dec"};
        char head[32];
        std::snprintf(head, sizeof head, "%c %02d %s %02d:%02d:%02d ", marker, day, kMonths[month],
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
        std::string tag4 = tag;
        // The tag takes exactly four characters, padded with blanks or cut. With the 18 characters
        // of marker, date and time before it and one blank after it, the text starts at column 24,
        // which the Blue Wave entries below count on.
        tag4.resize(4, ' ');
        lines.push_back(head + tag4 + " " + text);
        // Leaving before the clock moves is what gives a frozen log its single date and time. It
        // also keeps the midnight step below from being reached.
        if (frozen) return;
        seconds += roll(1, 40);
        // Midnight can fall inside a session, so a caller's entries may carry a later date than
        // the session's start. The seconds past midnight are not carried over: next_day draws a
        // new time within the first hour.
        if (seconds >= 86400) next_day();
    }
    void next_day() {
        seconds = roll(0, 3600);
        // A month has 28 days here, so no date is made that the calendar lacks. After 28 Dec the
        // month stays at Dec and the days start again at 1, so a very long log goes back in time
        // there.
        if (++day > 28) {
            day = 1;
            month = std::min(month + 1, 2);
        }
    }

    void session() {
        // Compared with the date of the previous session's start, not of the previous line. A
        // session that runs past midnight therefore does not open a day itself; the next one does.
        // The index is taken before the session's lines are added, so it points at its first line.
        if (day != last_day || month != last_month) day_starts.push_back(lines.size());
        last_day = day;
        last_month = month;
        starts.push_back(lines.size());
        // Aldo Quern is the sysop the tests name to both programs. He calls in two spellings, so
        // leaving out his sessions has to work whatever the case of the name.
        const char* const callers[] = {"Ivo Marchetti",  "Cora Denn",  "Dora Finch",
                                       "Ned Quellbrook", "Aldo Quern", "ALDO QUERN",
                                       "Mary Smith",     "John Doe"};
        const std::string name = callers[roll(0, 7)];
        const std::string tag = roll(0, 1) ? "MAX" : "OPUS";
        switch (roll(0, 3)) {
            // Cases 0 and 1 share this body, so half of the sessions are plain callers and a
            // quarter go to each of the two kinds of mail door.
            case 0:
            case 1:
                line('+', tag, name + " calling (9600 baud)");
                for (int k = roll(1, 8); k > 0; --k) {
                    // Both markers occur for the same kind of entry, and one time in five the area
                    // name stands after two blanks instead of one. The "Read 12 msgs" lines in
                    // between name no area.
                    line(roll(0, 1) ? '#' : ':', tag,
                         std::string(roll(0, 4) == 0 ? "Msg.area  " : "Msg.area ") + pick_area());
                    if (roll(0, 3) == 0) line(' ', tag, "Read 12 msgs");
                }
                line('+', tag, name + " off-line. Calls=12, Len=30");
                break;
            case 2: {
                const std::string door = roll(0, 1) ? "SXF1" : "OSXP";
                line('+', door, "Begin " + name + ", v1.3");
                for (int k = roll(1, 5); k > 0; --k) line('^', door, " Area: " + pick_area());
                line(' ', door, "End, 90 msgs packed");
                break;
            }
            case 3:
                // This kind of session opens with '=' and the word "entering", not with '+' and
                // "calling", and its entries name the area at a fixed column.
                line('=', "BWMX", name + " entering The Blue Wave Mail Door v2.1");
                for (int k = roll(1, 4); k > 0; --k) {
                    // The numbered local areas come on top of the fixed list. With 12 as the
                    // highest number the longest name, "LOCAL BASE 12", just fills the 13
                    // characters of a slot's name, so the number is not cut off and the twelve
                    // stay apart.
                    const std::string area =
                        roll(0, 3) == 0 ? "LOCAL BASE " + std::to_string(roll(1, 12)) : pick_area();
                    std::string head = "Bundled " + std::to_string(roll(1, 999)) + " msgs in area:";
                    // The text starts at column 24 and the area name must start at column 54, so
                    // what stands before it is padded to 54 - 24 = 30 characters. The longest
                    // wording, "Bundled 999 msgs in area:", has 25, so nothing is cut.
                    head.resize(54 - 24, ' ');
                    line('+', "BWMX", head + area);
                }
                line('=', "BWMX", name + " leaving The Blue Wave Mail Door");
                break;
        }
        // These lines use the words "calling" and "Msg.area" of a board's own lines, but under the
        // tag BINK. A reader that went by the words alone would take them for a caller and an
        // entry.
        if (roll(0, 4) == 0) {
            line('+', "BINK", "calling 1:9998/7");
            line(':', "BINK", "Msg.area is no entry of a board");
        }
        if (roll(0, 7) == 0) {
            // The session just written is already in starts, so back is at least 1 and at most the
            // number of sessions there are. That keeps the index on the next line in range even
            // after the first session.
            const std::size_t back = std::min<std::size_t>(starts.size(), roll(1, 3));
            // The end is fixed before the copying starts, because lines grows with every copy and
            // a loop up to lines.size() would not stop. Copies are not entered in starts, but they
            // can lie inside a later stretch and so be copied once more. The clock does not move
            // either, so the next session follows on in time.
            const std::size_t from = starts[starts.size() - back], to = lines.size();
            for (std::size_t k = from; k < to; ++k) lines.push_back(lines[k]);
        }
        // One session in seven is followed by a new day, which spreads a log of some hundred
        // sessions over weeks. A frozen log must not get here, or its lines would carry different
        // dates.
        if (roll(0, 6) == 0 && !frozen) next_day();
    }

    // Writes the whole log and leaves the maker's state in place: tests cut pieces out of lines by
    // index, and further calls of session() carry on where the log ended. For a log of one time,
    // frozen has to be set before this call.
    std::string log(int sessions) {
        // Entries before the first session start.
        line(':', "MAX", "Msg.area " + pick_area());
        line(':', "MAX", "Msg.area " + pick_area());
        for (int k = 0; k < sessions; ++k) session();
        std::string out;
        // Every third line, from the first on, ends in a bare line feed and the others in CR LF,
        // so one log tries both endings. The lines kept in the maker have no ending, and pieces
        // built from them get their own.
        for (std::size_t k = 0; k < lines.size(); ++k)
            out += lines[k] + (k % 3 == 0 ? "\n" : "\r\n");
        return out;
    }

    std::mt19937 rng;
    std::vector<std::string> areas;
    std::vector<std::string> lines;
    std::vector<std::size_t> starts;      // the first line of each session written
    std::vector<std::size_t> day_starts;  // of each first session of a day
    // The month is an index into kMonths, so 0 is October, and seconds counts from midnight: the
    // log starts on 01 Oct at 01:00:00.
    int month = 0, day = 1, seconds = 3600;
    // No real date equals -1, so the first session is sure to be entered as the start of a day.
    int last_month = -1, last_day = -1;
    bool frozen = false;
};

// ---------------------------------------------------------------- running

e2e::Result stats(const std::vector<std::string>& args, const std::string& dir,
                  e2e::RunOptions options = {}) {
    return e2e::run(kStats, args, dir, options);
}

// The 13-character name a view's area stands for, and its key in talwick's table.
std::string key_of(const std::string& area) {
    // Longer names are cut to 13 characters and shorter ones padded, then the first three are
    // dropped: "FIDONEWS" gives "ONEWS" and five blanks. Names of three characters or fewer, such
    // as "A", "x" and "OS2", all give ten blanks and so share one key.
    std::string name = area;
    name.resize(13, ' ');
    return name.substr(3);
}

// The code page 437 bytes of a name a view shows in UTF-8, for the glyphs the generated logs
// use: the smiling face of byte 1, the arrow of byte 27, the a with diaeresis of byte 132.
std::string cp437_of(const std::string& shown) {
    const std::pair<std::string, char> glyphs[] = {
        {"\u263A", '\x01'}, {"\u2190", '\x1b'}, {"\u00E4", '\x84'}};
    std::string out;
    for (std::size_t at = 0; at < shown.size();) {
        bool matched = false;
        for (const auto& [glyph, byte] : glyphs) {
            if (shown.compare(at, glyph.size(), glyph) == 0) {
                out += byte;
                at += glyph.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += shown[at++];
    }
    return out;
}

struct CsvTop {
    std::string area;  // code page 437 bytes
    long entries = 0;
    std::string first, last;
};

std::vector<CsvTop> csv_top(const std::string& csv) {
    std::vector<CsvTop> rows;
    const auto lines = split(csv, '\n');
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::string line = lines[k];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto fields = split(line, ',');
        if (fields.size() < 6) continue;
        std::string area = fields[0];
        // A quoted field (a name with a leading blank): the quotes taken off.
        if (area.size() >= 2 && area.front() == '"') area = area.substr(1, area.size() - 2);
        rows.push_back({cp437_of(area), std::stol(fields[1]), fields[4], fields[5]});
    }
    return rows;
}

// ---------------------------------------------------------------- agreement with talwick

// Imports `log` into an empty history: every area has the entries talwick counts for it from no
// data file, and the same first and last dates. With `dated_name`, the log has that name and is
// imported without --today: its name gives it its reference, today's date.
void expect_talwicks_counts(const std::string& log, const std::string& dated_name = "") {
    e2e::TempDir dir;
    e2e::write_file(dir / "board.log", log);
    e2e::RunOptions at_moment;
    at_moment.faketime = kMoment;
    const e2e::Result counted =
        e2e::run(kTalwick, {"board.log", "-Q", "-SAldo_Quern"}, dir.path(), at_moment);
    ASSERT_EQ(counted.exit_code, 0) << counted.screen;
    const auto slots = data_file_slots(e2e::read_file(dir / "TALWICK.DAT"));

    std::vector<std::string> import = {"--db", "H.DB", "import", "--sysop", "Aldo_Quern"};
    if (dated_name.empty()) {
        import.insert(import.end(), {"--today", kToday, "board.log"});
    } else {
        e2e::write_file(dir / dated_name, log);
        import.push_back(dated_name);
    }
    const e2e::Result imported = stats(import, dir.path());
    ASSERT_EQ(imported.exit_code, 0) << imported.screen;
    const e2e::Result top = stats({"--db", "H.DB", "top", "--format", "csv"}, dir.path());
    ASSERT_EQ(top.exit_code, 0) << top.screen;
    const auto rows = csv_top(top.screen);

    std::map<std::string, std::vector<CsvTop>> by_key;
    for (const CsvTop& row : rows) by_key[key_of(row.area)].push_back(row);
    std::set<std::string> compared;
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        const auto found = by_key.find(slot.name.substr(3));
        if (slot.newcount == 0) {
            // An area seen only in the sysop's sessions: never counted, not in the history.
            EXPECT_EQ(found, by_key.end());
            continue;
        }
        ASSERT_NE(found, by_key.end());
        long sum = 0;
        for (const CsvTop& row : found->second) sum += row.entries;
        if (found->second.size() > 1) {
            // Names that share talwick's slot are kept apart in the history.
            EXPECT_LE(slot.newcount, sum);
            continue;
        }
        const CsvTop& row = found->second.front();
        std::string padded = row.area;
        padded.resize(13, ' ');
        EXPECT_EQ(padded, slot.name);
        EXPECT_EQ(row.entries, slot.newcount);
        EXPECT_EQ(row.first, iso_of(slot.first));
        EXPECT_EQ(row.last, iso_of(slot.last != 0 ? slot.last : slot.first));
        compared.insert(row.area);
    }
    EXPECT_GE(compared.size(), 15u);
    // Every area of the history has its slot in talwick's table.
    std::set<std::string> keys;
    for (const Slot& slot : slots) keys.insert(slot.name.substr(3));
    for (const CsvTop& row : rows) EXPECT_EQ(keys.count(key_of(row.area)), 1u) << row.area;
}

class AgreesWithTalwick : public testing::TestWithParam<unsigned> {};

// Each seed gives another mix of 400 sessions, and the seed is part of the test's parameter, so a
// failure can be run again with the same log.
TEST_P(AgreesWithTalwick, EntriesAndDatesPerAreaAreTalwicksNewCount) {
    expect_talwicks_counts(LogMaker(GetParam()).log(400));
}

// The same with the log's reference from its name, no --today (a date of each form).
TEST_P(AgreesWithTalwick, AlsoWhenTheLogIsDatedByItsName) {
    const char* const names[] = {"max-20261215.log", "MAX-2026-12-15.LOG", "log202612.txt"};
    expect_talwicks_counts(LogMaker(GetParam()).log(400), names[GetParam() % 3]);
}

INSTANTIATE_TEST_SUITE_P(Stats, AgreesWithTalwick, testing::Values(1u, 2u, 3u, 14u, 2026u));

// A log that holds a stretch twice, the second time inside its first session, whose start line
// carries an earlier time than the stretch: the log's own session is never taken to hold its
// leading entries, and the counts are talwick's (each area twice).
TEST(StatsImport, ALogsOwnSessionNeverTakesItsOwnLeadingEntries) {
    std::string stretch;
    for (int k = 0; k < 16; ++k) {
        stretch += ": 01 Dec 10:00:05 MAX  Msg.area AREA" + std::to_string(k) + "\r\n";
    }
    expect_talwicks_counts(
        stretch + "+ 01 Dec 10:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n" + stretch +
        "+ 01 Dec 11:00:00 MAX  Cora Denn calling (2400 baud)\r\n"
        ": 01 Dec 11:00:05 MAX  Msg.area AREA0\r\n");
}

// The same session more than once in a log: a log written twice over, and a log whose lines
// all carry one time (the same caller starting at the same second again and again).
TEST(AgreesWithTalwickOnRepeats, LogTwiceOverAndLinesOfOneTime) {
    {
        SCOPED_TRACE("twice over");
        const std::string log = LogMaker(31).log(300);
        // The second copy goes back to the first date of the log after the last one. Its two
        // opening entries, which stood before any session, now follow the last session of the
        // first copy.
        expect_talwicks_counts(log + log);
    }
    {
        SCOPED_TRACE("one time");
        LogMaker maker(32);
        maker.frozen = true;
        expect_talwicks_counts(maker.log(300));
    }
}

// Names of any bytes: a blank area name (the area text all blanks, or none at all), one of
// control bytes and one of code page 437 letters, and a caller's name with one. Each is an
// area like any other, stored as talwick stores it and shown through the code page 437
// glyphs, as talwick's screen shows it.
TEST(StatsImport, BlankControlAndCodePageNamesAreAreasLikeAnyOther) {
    e2e::TempDir dir;
    e2e::write_file(dir / "b.log",
                    "+ 12 Aug 14:00:00 MAX  Ivo Marchetti calling (9600)\n"
                    ": 12 Aug 14:03:07 MAX  Msg.area      \n"
                    ": 12 Aug 14:03:08 MAX  Msg.area \x01"
                    "CTL\x1bX\n"
                    ": 12 Aug 14:03:09 MAX  Msg.area K\x84SE\n"
                    ": 12 Aug 14:03:10 MAX  Msg.area \n"
                    "+ 12 Aug 15:00:00 MAX  Cora D\x84nn calling (9600)\n"
                    ": 12 Aug 15:03:07 MAX  Msg.area\n"
                    ": 12 Aug 15:03:09 MAX  Msg.area A\n");
    const e2e::Result imported =
        stats({"--db", "H.DB", "import", "--today", kToday, "b.log"}, dir.path());
    EXPECT_EQ(imported.exit_code, 0);
    EXPECT_EQ(imported.errors, "");
    EXPECT_EQ(imported.screen, "5 entries added, 0 already known, from 8 lines\n");
    EXPECT_EQ(stats({"--db", "H.DB", "import", "--today", kToday, "b.log"}, dir.path()).screen,
              "0 entries added, 5 already known, from 8 lines\n");

    const std::string bar20 = [] {
        std::string out;
        for (int k = 0; k < 20; ++k) out += "\u2588";
        return out;
    }();
    const std::string bar10 = bar20.substr(0, bar20.size() / 2);
    EXPECT_EQ(stats({"--db", "H.DB", "top"}, dir.path()).screen,
              "Areas read, all of the history: 5 entries in 4 areas\n\n"
              "Area           Entries  Callers   Share  First       Last\n"
              "                     2        2   40.0%  2026-08-12  2026-08-12  " +
                  bar20 +
                  "\n"
                  "\u263A"
                  "CTL\u2190X               1        1   20.0%  2026-08-12  2026-08-12  " +
                  bar10 +
                  "\n"
                  " A                   1        1   20.0%  2026-08-12  2026-08-12  " +
                  bar10 +
                  "\n"
                  "K\u00E4SE                 1        1   20.0%  2026-08-12  2026-08-12  " +
                  bar10 + "\n");
    EXPECT_EQ(stats({"--db", "H.DB", "top", "-f", "csv"}, dir.path()).screen,
              "area,entries,callers,share,first,last\r\n"
              ",2,2,0.400000,2026-08-12,2026-08-12\r\n"
              "\u263A"
              "CTL\u2190X,1,1,0.200000,2026-08-12,2026-08-12\r\n"
              "\" A\",1,1,0.200000,2026-08-12,2026-08-12\r\n"
              "K\u00E4SE,1,1,0.200000,2026-08-12,2026-08-12\r\n");
    EXPECT_EQ(stats({"--db", "H.DB", "top", "-f", "json", "--sort", "name"}, dir.path()).screen,
              "[\n"
              "  {\"area\": \"\", \"entries\": 2, \"callers\": 2, \"share\": 0.400000, \"first\": "
              "\"2026-08-12\", \"last\": \"2026-08-12\"},\n"
              "  {\"area\": \"\u263A"
              "CTL\u2190X\", \"entries\": 1, \"callers\": 1, \"share\": "
              "0.200000, \"first\": \"2026-08-12\", \"last\": \"2026-08-12\"},\n"
              "  {\"area\": \" A\", \"entries\": 1, \"callers\": 1, \"share\": 0.200000, "
              "\"first\": \"2026-08-12\", \"last\": \"2026-08-12\"},\n"
              "  {\"area\": \"K\u00E4SE\", \"entries\": 1, \"callers\": 1, \"share\": 0.200000, "
              "\"first\": \"2026-08-12\", \"last\": \"2026-08-12\"}\n"
              "]\n");
    // The blank area is named by a blank (or empty) --area, as the log writes it.
    for (const char* blank : {"", "   "}) {
        EXPECT_EQ(stats({"--db", "H.DB", "trend", "--by", "day", "--area", blank, "-f", "csv"},
                        dir.path())
                      .screen,
                  "first,last,entries\r\n2026-08-12,2026-08-12,2\r\n");
    }
    EXPECT_EQ(stats({"--db", "H.DB", "trend", "--by", "day", "--area", "k\x84se", "-f", "csv"},
                    dir.path())
                  .screen,
              "first,last,entries\r\n2026-08-12,2026-08-12,1\r\n");
    // The bulletin shows a control byte as "?", never as a control for the caller's terminal.
    const std::string bulletin = stats({"--db", "H.DB", "bulletin"}, dir.path()).screen;
    EXPECT_NE(bulletin.find("\r\n  2  ?CTL?X  "), std::string::npos) << bulletin;
    EXPECT_NE(bulletin.find("\r\n  4  K\x84SE   "), std::string::npos) << bulletin;
}

// A log that starts inside a session (a piece of a log cut after a session's first entry):
// what it holds before its first session start is already recorded when the history holds
// the session, whichever came first; a log that only continues a session past midnight (the
// board's log rotated) shares no line with the history and keeps its entries, as talwick
// counts them.
TEST(StatsImport, ALogStartingInsideASessionAddsNothingAlreadyRecorded) {
    const std::string head =
        "+ 01 Dec 09:00:00 MAX  Ivo Marchetti calling (9600 baud)\n"
        ": 01 Dec 09:01:00 MAX  Msg.area FIDONEWS\n";
    const std::string rest =
        ": 01 Dec 09:02:00 MAX  Msg.area SYSOPS\n"
        ": 01 Dec 09:03:00 MAX  Msg.area FIDONEWS\n"
        ": 01 Dec 09:04:00 MAX  Msg.area C_ECHO\n"
        "+ 01 Dec 10:00:00 MAX  Cora Denn calling (2400 baud)\n"
        ": 01 Dec 10:01:00 MAX  Msg.area FIDONEWS\n"
        ": 01 Dec 10:02:00 MAX  Msg.area PASCAL\n";
    auto import = [](const std::string& dir, const char* log) {
        return stats({"--db", "H.DB", "import", "--today", kToday, log}, dir).screen;
    };
    auto top = [](const std::string& dir) {
        return stats({"--db", "H.DB", "top", "--format", "csv"}, dir).screen;
    };
    e2e::TempDir whole_only;
    e2e::write_file(whole_only / "whole.log", head + rest);
    EXPECT_EQ(import(whole_only.path(), "whole.log"),
              "5 entries added, 0 already known, from 8 lines\n");
    const std::string expected = top(whole_only.path());
    EXPECT_EQ(expected,
              "area,entries,callers,share,first,last\r\n"
              "FIDONEWS,2,2,0.400000,2026-12-01,2026-12-01\r\n"
              "C_ECHO,1,1,0.200000,2026-12-01,2026-12-01\r\n"
              "PASCAL,1,1,0.200000,2026-12-01,2026-12-01\r\n"
              "SYSOPS,1,1,0.200000,2026-12-01,2026-12-01\r\n");
    {
        SCOPED_TRACE("the piece after the whole log");
        e2e::TempDir dir;
        e2e::write_file(dir / "whole.log", head + rest);
        e2e::write_file(dir / "piece.log", rest);
        import(dir.path(), "whole.log");
        EXPECT_EQ(import(dir.path(), "piece.log"),
                  "0 entries added, 5 already known, from 6 lines\n");
        EXPECT_EQ(top(dir.path()), expected);
    }
    {
        SCOPED_TRACE("the piece before the whole log");
        e2e::TempDir dir;
        e2e::write_file(dir / "whole.log", head + rest);
        e2e::write_file(dir / "piece.log", rest);
        EXPECT_EQ(import(dir.path(), "piece.log"),
                  "5 entries added, 0 already known, from 6 lines\n");
        EXPECT_EQ(import(dir.path(), "whole.log"),
                  "0 entries added, 5 already known, from 8 lines\n");
        EXPECT_EQ(top(dir.path()), expected);
        EXPECT_EQ(import(dir.path(), "piece.log"),
                  "0 entries added, 5 already known, from 6 lines\n");
        EXPECT_EQ(top(dir.path()), expected);
    }
    // A piece whose lines before its first session start are all areas its session had entered
    // already, so no line of it is in the history: the session after it, held whole, places it.
    const std::string repeats =
        ": 01 Dec 09:03:00 MAX  Msg.area FIDONEWS\n"
        "+ 01 Dec 10:00:00 MAX  Cora Denn calling (2400 baud)\n"
        ": 01 Dec 10:01:00 MAX  Msg.area FIDONEWS\n"
        ": 01 Dec 10:02:00 MAX  Msg.area PASCAL\n";
    {
        SCOPED_TRACE("a piece of repeated areas after the whole log");
        e2e::TempDir dir;
        e2e::write_file(dir / "whole.log", head + rest);
        e2e::write_file(dir / "piece.log", repeats);
        import(dir.path(), "whole.log");
        EXPECT_EQ(import(dir.path(), "piece.log"),
                  "0 entries added, 3 already known, from 4 lines\n");
        EXPECT_EQ(top(dir.path()), expected);
    }
    {
        SCOPED_TRACE("a piece of repeated areas before the whole log");
        e2e::TempDir dir;
        e2e::write_file(dir / "whole.log", head + rest);
        e2e::write_file(dir / "piece.log", repeats);
        EXPECT_EQ(import(dir.path(), "piece.log"),
                  "3 entries added, 0 already known, from 4 lines\n");
        EXPECT_EQ(import(dir.path(), "whole.log"),
                  "2 entries added, 3 already known, from 8 lines\n");
        EXPECT_EQ(top(dir.path()), expected);
    }
    {
        SCOPED_TRACE("a session that goes on past midnight into the next log");
        e2e::TempDir dir;
        e2e::write_file(dir / "day1.log",
                        "+ 01 Dec 23:50:00 MAX  Ivo Marchetti calling (9600 baud)\n"
                        ": 01 Dec 23:55:00 MAX  Msg.area FIDONEWS\n");
        e2e::write_file(dir / "day2.log",
                        ": 02 Dec 00:02:00 MAX  Msg.area FIDONEWS\n"
                        "+ 02 Dec 08:00:00 MAX  Cora Denn calling (2400 baud)\n"
                        ": 02 Dec 08:01:00 MAX  Msg.area FIDONEWS\n");
        EXPECT_EQ(import(dir.path(), "day1.log"), "1 entry added, 0 already known, from 2 lines\n");
        EXPECT_EQ(import(dir.path(), "day2.log"),
                  "2 entries added, 0 already known, from 3 lines\n");
        EXPECT_EQ(import(dir.path(), "day2.log"),
                  "0 entries added, 2 already known, from 3 lines\n");
        EXPECT_EQ(top(dir.path()),
                  "area,entries,callers,share,first,last\r\n"
                  "FIDONEWS,3,2,1.000000,2026-12-01,2026-12-02\r\n");
    }
}

// ---------------------------------------------------------------- repeated and overlapping imports

TEST(StatsImport, SameLogTwiceAndOverlappingPiecesRecordEachEntryOnce) {
    e2e::TempDir dir;
    LogMaker maker(7);
    const std::string whole = maker.log(300);
    // Two pieces that overlap by a third, each cut where a caller's session starts.
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < maker.lines.size(); ++k) {
        // The bracket matters: a mailer's line reads "calling 1:9998/7" and must not become a
        // place to cut. Door sessions have other wording and are not used as cuts either.
        if (maker.lines[k].find(" calling (") != std::string::npos) starts.push_back(k);
    }
    // With 90 callers' sessions, piece a would hold the lines before the 61st and piece b those
    // from the 31st on, so the middle third is in both. A cut inside a session would part entries
    // from the line that names their caller.
    const std::size_t cut_a = starts[starts.size() * 2 / 3];
    const std::size_t cut_b = starts[starts.size() / 3];
    std::string a, b;
    for (std::size_t k = 0; k < maker.lines.size(); ++k) {
        if (k < cut_a) a += maker.lines[k] + "\r\n";
        if (k >= cut_b) b += maker.lines[k] + "\r\n";
    }
    e2e::write_file(dir / "whole.log", whole);
    e2e::write_file(dir / "a.log", a);
    e2e::write_file(dir / "b.log", b);

    const e2e::Result first =
        stats({"--db", "W.DB", "import", "--today", kToday, "whole.log"}, dir.path());
    ASSERT_EQ(first.exit_code, 0) << first.screen;
    // The count comes from the program's own summary, so this test does not know how many entries
    // the log has. It checks that the later runs and views agree with the first run; the
    // comparison with talwick covers the number itself.
    const std::string added = split(first.screen, ' ')[0];
    const std::string lines = std::to_string(maker.lines.size());
    // The log has stretches written twice, yet the first import must report none as already known:
    // that count is for entries the history held before this log was read.
    EXPECT_EQ(first.screen, added + " entries added, 0 already known, from " + lines + " lines\n");
    const e2e::Result again =
        stats({"--db", "W.DB", "import", "--today", kToday, "whole.log"}, dir.path());
    EXPECT_EQ(again.screen,
              "0 entries added, " + added + " already known, from " + lines + " lines\n");

    // The same log named twice in one import (each log starts with its flags clear).
    EXPECT_EQ(
        stats({"--db", "U.DB", "import", "--today", kToday, "whole.log", "whole.log"}, dir.path())
            .screen,
        added + " entries added, " + added + " already known, from " +
            std::to_string(2 * maker.lines.size()) + " lines\n");

    ASSERT_EQ(stats({"--db", "P.DB", "import", "--today", kToday, "a.log"}, dir.path()).exit_code,
              0);
    // The pieces arrive out of order and a comes a second time, so the history must not depend on
    // the order of imports or on how often a piece is given.
    ASSERT_EQ(stats({"--db", "P.DB", "import", "--today", kToday, "b.log", "a.log"}, dir.path())
                  .exit_code,
              0);
    for (const std::vector<std::string>& view :
         {std::vector<std::string>{"top", "--format", "json"},
          {"hours", "--format", "csv"},
          {"weekdays", "--format", "csv"},
          {"trend", "--by", "day", "--format", "csv"}}) {
        // W.DB was made from the whole log, P.DB from the pieces and U.DB from the log named twice
        // in one command. The same view must print the same text for the three.
        std::vector<std::string> w = {"--db", "W.DB"}, p = {"--db", "P.DB"};
        w.insert(w.end(), view.begin(), view.end());
        p.insert(p.end(), view.begin(), view.end());
        const e2e::Result from_whole = stats(w, dir.path());
        EXPECT_EQ(from_whole.exit_code, 0);
        EXPECT_EQ(stats(p, dir.path()).screen, from_whole.screen) << view[0];
        std::vector<std::string> t = {"--db", "U.DB"};
        t.insert(t.end(), view.begin(), view.end());
        EXPECT_EQ(stats(t, dir.path()).screen, from_whole.screen) << view[0];
    }
}

// A log holding stretches twice: imported again it adds nothing; the next night's log, which
// repeats the last day of it and adds a day, adds that day's entries only.
TEST(StatsImport, RepeatedStretchesAgainAndTheNextLogThatRepeatsTheLastDay) {
    e2e::TempDir dir;
    LogMaker maker(41);
    std::string first = maker.log(300);
    // Taken before the next day's sessions are added to the same maker. It is the border between
    // the lines of the first log and the new ones.
    const std::size_t first_end = maker.lines.size();
    const std::size_t last_day = maker.day_starts.back();
    const std::set<std::string> distinct(maker.lines.begin(), maker.lines.end());
    // Makes sure the log is a real trial of repeats: more than 50 of its lines must be copies of
    // others, or the test stops here.
    ASSERT_LT(distinct.size() + 50, maker.lines.size());  // many lines written twice
    // Without a forced change of date the new sessions could fall on the first log's last day, and
    // "that day again plus a new day" would no longer describe the second log.
    maker.next_day();
    for (int k = 0; k < 20; ++k) maker.session();
    std::string next, new_day;
    for (std::size_t k = last_day; k < maker.lines.size(); ++k) {
        // The second log holds the last day of the first one and the new sessions; new_day holds
        // the new sessions alone, for counting them apart.
        next += maker.lines[k] + "\r\n";
        if (k >= first_end) new_day += maker.lines[k] + "\r\n";
    }
    e2e::write_file(dir / "first.log", first);
    e2e::write_file(dir / "next.log", next);
    e2e::write_file(dir / "new_day.log", new_day);
    e2e::write_file(dir / "both.log", first + new_day);
    const std::vector<std::string> at_today = {"import", "--today", kToday};
    auto import = [&](const std::string& db, const std::string& log) {
        std::vector<std::string> args = {"--db", db};
        args.insert(args.end(), at_today.begin(), at_today.end());
        args.push_back(log);
        const e2e::Result r = stats(args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        return r.screen;
    };
    auto added = [](const std::string& summary) { return std::stol(split(summary, ' ')[0]); };

    const std::string summary = import("H.DB", "first.log");
    const long entries = added(summary);
    const std::string lines = std::to_string(first_end);
    EXPECT_EQ(summary, std::to_string(entries) + " entries added, 0 already known, from " + lines +
                           " lines\n");
    EXPECT_EQ(import("H.DB", "first.log"), "0 entries added, " + std::to_string(entries) +
                                               " already known, from " + lines + " lines\n");

    // Two fresh histories measure the logs on their own. What next.log gives beyond new_day.log is
    // the repeated day, so importing it into H.DB must add in_new_day entries and report in_next -
    // in_new_day as known.
    const long in_next = added(import("N.DB", "next.log"));
    const long in_new_day = added(import("D.DB", "new_day.log"));
    EXPECT_EQ(import("H.DB", "next.log"),
              std::to_string(in_new_day) + " entries added, " +
                  std::to_string(in_next - in_new_day) + " already known, from " +
                  std::to_string(maker.lines.size() - last_day) + " lines\n");
    // The same history as the two logs' lines read as one.
    import("B.DB", "both.log");
    for (const char* view : {"top", "hours", "trend"}) {
        EXPECT_EQ(stats({"--db", "H.DB", view, "--format", "csv"}, dir.path()).screen,
                  stats({"--db", "B.DB", view, "--format", "csv"}, dir.path()).screen)
            << view;
    }
}

// ---------------------------------------------------------------- the views, exactly

// Three days of a small board: the sysop, four callers, a mailer, hostile area names.
const std::string kLog =
    ": 30 Nov 23:50:00 MAX  Msg.area EARLY\r\n"
    "+ 01 Dec 08:00:00 MAX  Aldo Quern calling (local)\r\n"
    "# 01 Dec 08:01:00 MAX  Msg.area SYSOPS\r\n"
    "+ 01 Dec 09:10:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
    "# 01 Dec 09:11:00 MAX  Msg.area fidonews\r\n"
    ": 01 Dec 09:12:00 MAX  Msg.area FIDONEWS\r\n"
    ": 01 Dec 09:13:00 MAX  Msg.area =HYPERLINK\r\n"
    "+ 01 Dec 14:00:00 OPUS Cora Denn calling (2400 baud)\r\n"
    "# 01 Dec 14:01:00 OPUS Msg.area FIDONEWS\r\n"
    "# 01 Dec 14:02:00 OPUS Msg.area A\"B,C\r\n"
    "+ 02 Dec 14:30:00 SXF1 Begin Dora Finch, v1.3\r\n"
    "^ 02 Dec 14:31:00 SXF1  Area: FIDONEWS\r\n"
    "^ 02 Dec 14:32:00 SXF1  Area: ESC\x1b[2J\r\n"
    "+ 07 Dec 20:00:00 MAX  Ivo Marchetti calling (9600 baud)\r\n"
    ": 07 Dec 20:05:00 MAX  Msg.area FIDONEWS\r\n";

// The views must take the description from the first of the two FIDONEWS lines and without the
// part from '#' on. The line that starts with ';' and the blank line name no area. NEVERREAD is in
// the list but not in the log, so it is the area with no reading at all.
const std::string kAreas =
    "; the board's areas\r\n"
    "FIDONEWS   News of the net  # weekly\r\n"
    "fidonews   a second line of the same area\r\n"
    "SYSOPS     For sysops\r\n"
    "NEVERREAD  Nobody's echo\r\n"
    "\r\n";

// The hint of a usage error in a subcommand's options: its own help.
std::string try_help_of(const std::string& command) {
    return "talwick-stats: Try 'talwick-stats " + command + " --help' for more information.\n";
}

class StatsViews : public testing::Test {
  protected:
    void SetUp() override {
        e2e::write_file(dir / "board.log", kLog);
        e2e::write_file(dir / "areas.lst", kAreas);
        const e2e::Result r = stats({"import", "--today", "2026-12-08", "board.log"}, dir.path());
        // Ten of the 15 lines name an area. SYSOPS, read in Aldo Quern's session, does not count,
        // nor does the second FIDONEWS in Ivo Marchetti's first session, written in another case a
        // minute later; that leaves 8. A failure here keeps the test's body from running.
        ASSERT_EQ(r.screen, "8 entries added, 0 already known, from 15 lines\n");
    }
    std::string view(std::vector<std::string> args) {
        // The date is fixed so that periods counted back from today, such as --days 2, give the
        // same days whenever the tests run.
        args.insert(args.end(), {"--today", "2026-12-08"});
        const e2e::Result r = stats(args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        return r.screen;
    }
    e2e::TempDir dir;
};

TEST_F(StatsViews, TopAsTextCsvAndJson) {
    EXPECT_EQ(
        view({"top"}),
        "Areas read, all of the history: 8 entries in 5 areas\n"
        "\n"
        "Area           Entries  Callers   Share  First       Last\n"
        "FIDONEWS             4        3   50.0%  2026-12-01  2026-12-07  ████████████████████\n"
        "=HYPERLINK           1        1   12.5%  2026-12-01  2026-12-01  █████\n"
        "A\"B,C                1        1   12.5%  2026-12-01  2026-12-01  █████\n"
        "EARLY                1        0   12.5%  2026-11-30  2026-11-30  █████\n"
        "ESC←[2J              1        1   12.5%  2026-12-02  2026-12-02  █████\n");
    EXPECT_EQ(view({"top", "--format", "csv", "--limit", "3"}),
              "area,entries,callers,share,first,last\r\n"
              "FIDONEWS,4,3,0.500000,2026-12-01,2026-12-07\r\n"
              "'=HYPERLINK,1,1,0.125000,2026-12-01,2026-12-01\r\n"
              "\"A\"\"B,C\",1,1,0.125000,2026-12-01,2026-12-01\r\n");
    EXPECT_EQ(view({"top", "--format", "json", "--since", "2026-12-02", "--areas", "areas.lst"}),
              "[\n"
              "  {\"area\": \"FIDONEWS\", \"entries\": 2, \"callers\": 2, \"share\": 0.666667, "
              "\"first\": \"2026-12-02\", \"last\": \"2026-12-07\", \"previous\": 2, \"change\": "
              "\"same\", \"description\": \"News of the net\"},\n"
              "  {\"area\": \"ESC←[2J\", \"entries\": 1, \"callers\": 1, \"share\": 0.333333, "
              "\"first\": \"2026-12-02\", \"last\": \"2026-12-02\", \"previous\": 0, \"change\": "
              "\"new\", \"description\": \"\"}\n"
              "]\n");
    EXPECT_EQ(view({"top", "--format", "json", "--month", "2026-10"}), "[]\n");
    EXPECT_EQ(view({"top", "--format", "csv", "--sort", "name", "--days", "8"}),
              "area,entries,callers,share,first,last,previous,change\r\n"
              "'=HYPERLINK,1,1,0.142857,2026-12-01,2026-12-01,0,new\r\n"
              "\"A\"\"B,C\",1,1,0.142857,2026-12-01,2026-12-01,0,new\r\n"
              "ESC←[2J,1,1,0.142857,2026-12-02,2026-12-02,0,new\r\n"
              "FIDONEWS,4,3,0.571429,2026-12-01,2026-12-07,0,new\r\n");
}

// The outputs read back by other parsers (Python's json and csv): the hostile names come back
// as they were shown, the formula made inert, one field each.
TEST_F(StatsViews, JsonAndCsvReadBackToTheSameNames) {
    e2e::write_file(dir / "top.json", view({"top", "--format", "json"}));
    e2e::write_file(dir / "top.csv", view({"top", "--format", "csv"}));
    const e2e::Result json = e2e::run(
        "python3",
        {"-c", "import json; print('|'.join(r['area'] for r in json.load(open('top.json'))))"},
        dir.path());
    EXPECT_EQ(json.exit_code, 0) << json.errors;
    // JSON carries the name that starts with '=' unchanged; the apostrophe belongs to the CSV
    // output alone.
    EXPECT_EQ(json.screen, "FIDONEWS|=HYPERLINK|A\"B,C|EARLY|ESC←[2J\n");
    const e2e::Result csv =
        e2e::run("python3",
                 {"-c",
                  "import csv; rows = list(csv.reader(open('top.csv', newline='')));"
                  " print(len({len(r) for r in rows}), '|'.join(r[0] for r in rows))"},
                 dir.path());
    EXPECT_EQ(csv.exit_code, 0) << csv.errors;
    // The leading 1 is the number of different row lengths. It shows that the comma inside a name
    // did not split its row into more fields than the heading has.
    EXPECT_EQ(csv.screen, "1 area|FIDONEWS|'=HYPERLINK|A\"B,C|EARLY|ESC←[2J\n");
}

TEST_F(StatsViews, UnreadGivesAreasReadBeforeAndAreasNeverRead) {
    // Areas with an earlier reading come first, with its date, and then those the list names but
    // the history has no entry for, in the list's order. FIDONEWS and the ESC area were read on or
    // after 2 December and are left out.
    EXPECT_EQ(view({"unread", "--since", "2026-12-02", "--areas", "areas.lst"}),
              "Areas not read, 2026-12-02 to the end: 5\n"
              "\n"
              "Area           Last read   Description\n"
              "=HYPERLINK     2026-12-01\n"
              "A\"B,C          2026-12-01\n"
              "EARLY          2026-11-30\n"
              "SYSOPS         never       For sysops\n"
              "NEVERREAD      never       Nobody's echo\n");
    // Two days are 7 and 8 December, so the ESC area, last read on the 2nd, now counts as unread.
    // Without an area list the view knows only areas in the history, so none is shown as never
    // read and the description is absent.
    EXPECT_EQ(view({"unread", "--days", "2", "--format", "json"}),
              "[\n"
              "  {\"area\": \"=HYPERLINK\", \"last\": \"2026-12-01\"},\n"
              "  {\"area\": \"A\\\"B,C\", \"last\": \"2026-12-01\"},\n"
              "  {\"area\": \"EARLY\", \"last\": \"2026-11-30\"},\n"
              "  {\"area\": \"ESC←[2J\", \"last\": \"2026-12-02\"}\n"
              "]\n");
    // With every area read in the period the CSV is its heading alone, and the run still ends with
    // exit code 0.
    EXPECT_EQ(view({"unread", "--year", "2026", "--format", "csv"}), "area,last\r\n");
}

// An --area the history does not know is a usage error naming it, never an empty trend; the
// text of a trend of one area names it; --limit 0 shows every area.
TEST_F(StatsViews, AnUnknownAreaIsAUsageErrorAndLimitZeroShowsAll) {
    for (const char* unknown : {"NOSUCH", "fidonewz"}) {
        const e2e::Result r = stats({"trend", "--area", unknown}, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.screen, "");
        EXPECT_EQ(r.errors, std::string("talwick-stats: --area: '") + unknown +
                                "' is not an area of the history\n" + try_help_of("trend"));
    }
    EXPECT_EQ(view({"trend", "--area", "fidonews"}),
              "Entries of FIDONEWS by month, all of the history\n"
              "\n"
              "2026-12             4  ████████████████████\n");
    const std::string all = view({"top"});
    EXPECT_EQ(view({"top", "--limit", "0"}), all);
    EXPECT_EQ(split(view({"top", "--limit", "1"}), '\n').size(), 4u);
    // The publications without the minute they were made, which moves on while the test runs.
    auto timeless = [](std::string text) { return text.substr(0, text.find("Updated ")); };
    EXPECT_EQ(timeless(view({"bulletin", "--limit", "0"})),
              timeless(view({"bulletin", "--limit", "1000"})));
    EXPECT_EQ(timeless(view({"html", "--limit", "0"})),
              timeless(view({"html", "--limit", "1000"})));
}

TEST_F(StatsViews, TrendHoursAndWeekdays) {
    // Weeks run from Monday to Sunday and are given whole, so the second one ends on 13 December
    // although today is set to the 8th.
    EXPECT_EQ(view({"trend", "--by", "week", "--format", "csv"}),
              "first,last,entries\r\n"
              "2026-11-30,2026-12-06,7\r\n"
              "2026-12-07,2026-12-13,1\r\n");
    // The area is found whatever its case. Days without a reading between the first and the last
    // entry are listed with 0, so the series has no gaps; it starts at this area's first entry,
    // not at the history's.
    EXPECT_EQ(view({"trend", "--by", "day", "--area", "fidonews", "--format", "json"}),
              "[\n"
              "  {\"first\": \"2026-12-01\", \"last\": \"2026-12-01\", \"entries\": 2},\n"
              "  {\"first\": \"2026-12-02\", \"last\": \"2026-12-02\", \"entries\": 1},\n"
              "  {\"first\": \"2026-12-03\", \"last\": \"2026-12-03\", \"entries\": 0},\n"
              "  {\"first\": \"2026-12-04\", \"last\": \"2026-12-04\", \"entries\": 0},\n"
              "  {\"first\": \"2026-12-05\", \"last\": \"2026-12-05\", \"entries\": 0},\n"
              "  {\"first\": \"2026-12-06\", \"last\": \"2026-12-06\", \"entries\": 0},\n"
              "  {\"first\": \"2026-12-07\", \"last\": \"2026-12-07\", \"entries\": 1}\n"
              "]\n");
    EXPECT_EQ(view({"trend"}),
              "Entries by month, all of the history\n"
              "\n"
              "2026-11             1  ██\n"
              "2026-12             7  ████████████████████\n");
    const std::string hours = view({"hours", "--format", "csv"});
    EXPECT_EQ(split(hours, '\n')[0], "hour,entries\r");
    EXPECT_EQ(split(hours, '\n')[10], "9,2\r");
    EXPECT_EQ(split(hours, '\n')[15], "14,4\r");
    EXPECT_EQ(split(hours, '\n')[21], "20,1\r");
    EXPECT_EQ(split(hours, '\n')[24], "23,1\r");
    // 30 November and 7 December 2026 are Mondays, hence 2. The four entries of Tuesday the 1st
    // set the scale of 20 blocks, and days with no entry get no bar.
    EXPECT_EQ(view({"weekdays"}),
              "Entries by day of the week, all of the history\n"
              "\n"
              "Monday             2  ██████████\n"
              "Tuesday            4  ████████████████████\n"
              "Wednesday          2  ██████████\n"
              "Thursday           0\n"
              "Friday             0\n"
              "Saturday           0\n"
              "Sunday             0\n");
}

// ---------------------------------------------------------------- bad input and faults

std::map<std::string, std::string> files_in(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : e2e::list_dir(dir))
        files[name] = e2e::read_file(dir + "/" + name);
    return files;
}

// Leaves a history of the given log as H.DB in the directory, next to seed.log. The callers here
// use it for that effect. The import's result is not looked at, so a failed import would show up
// only in the steps that follow.
std::string history_bytes_of(const std::string& dir, const std::string& log) {
    e2e::write_file(dir + "/seed.log", log);
    stats({"--db", "H.DB", "import", "--today", "2026-12-08", "seed.log"}, dir);
    return e2e::read_file(dir + "/H.DB");
}

struct FaultCase {
    const char* name;
    // Runs in the test's directory before its files are recorded, so what it creates belongs to
    // the state that must stay unchanged.
    std::function<void(const std::string& dir)> setup;
    std::vector<std::string> args;
    int exit_code;
    std::string errors;  // standard error, whole
};

// Works on H.DB through SQLite directly, so a test can prepare files that talwick-stats itself
// would not make. It returns nothing because the ASSERT_ macros leave the function with a plain
// return.
void write_history(const std::string& dir, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/H.DB").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

const std::string kTry = "talwick-stats: Try 'talwick-stats --help' for more information.\n";

std::vector<FaultCase> fault_cases() {
    return {
        {"TextFileAsHistory",
         [](const std::string& d) { e2e::write_file(d + "/H.DB", "AREA LIST\r\n"); },
         {"--db", "H.DB", "import", "board.log"},
         3,
         "talwick-stats: H.DB is not a talwick-stats history; it was left as it was\n"},
        {"OtherDatabaseAsHistory",
         [](const std::string& d) {
             write_history(d, "CREATE TABLE mail(id INTEGER); INSERT INTO mail VALUES(1);");
         },
         {"--db", "H.DB", "import", "board.log"},
         3,
         "talwick-stats: H.DB is not a talwick-stats history; it was left as it was\n"},
        {"OtherApplicationsIdentifier",
         [](const std::string& d) { write_history(d, "PRAGMA application_id=7;"); },
         {"--db", "H.DB", "top"},
         3,
         "talwick-stats: H.DB is not a talwick-stats history; it was left as it was\n"},
        {"NewerSchema",
         [](const std::string& d) {
             write_history(
                 d, "PRAGMA application_id=1415007059; PRAGMA user_version=7; CREATE TABLE x(y);");
         },
         {"--db", "H.DB", "import", "board.log"},
         4,
         "talwick-stats: H.DB is a history of schema 7, newer than this program's 6; it was left "
         "as it was\n"},
        {"MissingLog",
         [](const std::string&) {},
         {"--db", "H.DB", "import", "board.log", "none.log"},
         6,
         "talwick-stats: cannot read the log none.log: no such file\n"},
        {"MissingHistoryForAView",
         [](const std::string&) {},
         {"--db", "H.DB", "top"},
         6,
         "talwick-stats: no history in H.DB: import a log first (talwick-stats import LOG)\n"},
        {"MissingAreaList",
         [](const std::string& d) { history_bytes_of(d, kLog); },
         {"--db", "H.DB", "unread", "--areas", "none.lst"},
         6,
         "talwick-stats: cannot read the area list none.lst: no such file\n"},
        {"TwoPeriods",
         [](const std::string&) {},
         {"top", "--days", "3", "--year", "2026"},
         2,
         "talwick-stats: give one period: --days, --since/--until, --month or --year\n" +
             try_help_of("top")},
        {"BadDate",
         [](const std::string&) {},
         {"top", "--since", "2026-02-30"},
         2,
         "talwick-stats: --since: '2026-02-30' is not a date (YYYY-MM-DD)\n" + try_help_of("top")},
        {"BadFormat",
         [](const std::string&) {},
         {"top", "--format", "xml"},
         2,
         "talwick-stats: --format: 'xml' is not one of text, csv, json\n" + try_help_of("top")},
        {"OptionOfAnotherCommand",
         [](const std::string&) {},
         {"import", "--limit", "3", "x.log"},
         2,
         "talwick-stats: import takes no option --limit\n" + kTry},
        {"UnknownCommand",
         [](const std::string&) {},
         {"bottom"},
         2,
         "talwick-stats: unknown command 'bottom'\n" + kTry},
        {"UnknownOption",
         [](const std::string&) {},
         {"top", "--colour"},
         2,
         "talwick-stats: unknown option '--colour'\n" + kTry},
        {"NoLog",
         [](const std::string&) {},
         {"import"},
         2,
         "talwick-stats: import: name at least one log file\n" + try_help_of("import")},
    };
}

// GoogleTest finds this overload through the type's namespace and shows the case by its name.
// Without it a failure would print the bytes of the struct.
void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.name; }

class StatsFault : public testing::TestWithParam<FaultCase> {};

TEST_P(StatsFault, ClearMessageExitCodeAndFilesUntouched) {
    const FaultCase& row = GetParam();
    e2e::TempDir dir;
    e2e::write_file(dir / "board.log", kLog);
    row.setup(dir.path());
    // Recorded after the setup and before the run. In the missing log case no H.DB exists yet, so
    // the comparison at the end also shows that a failed import leaves no empty history behind,
    // even though its first log was readable.
    const auto before = files_in(dir.path());
    const e2e::Result r = stats(row.args, dir.path());
    EXPECT_EQ(r.exit_code, row.exit_code);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors, row.errors);
    EXPECT_EQ(files_in(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Stats, StatsFault, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             // The names become parts of the test names, so they have to be unique
                             // and made of letters, digits and underscores.
                             return info.param.name;
                         });

// The views of a history, all of them, for "as before" comparisons.
std::string all_views(const std::string& dir) {
    std::string out;
    for (const char* view : {"top", "hours", "weekdays", "trend"}) {
        out += stats({"--db", "H.DB", view, "--format", "csv"}, dir).screen;
    }
    return out;
}

TEST(StatsFaults, SecondImportWaitsThenStopsWithTheHistoryAsBefore) {
    e2e::TempDir dir;
    history_bytes_of(dir.path(), kLog);
    const std::string before = all_views(dir.path());
    e2e::write_file(dir / "more.log", LogMaker(5).log(20));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "H.DB").c_str(), &db), SQLITE_OK);
    // The test plays the other import itself: BEGIN IMMEDIATE takes SQLite's write lock at once,
    // without a change to the file. The import gets one second to wait and must then give up with
    // exit code 5.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const e2e::Result r = stats({"--db", "H.DB", "import", "--wait", "1", "more.log"}, dir.path());
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors,
              "talwick-stats: waiting for another import into H.DB to finish\n"
              "talwick-stats: H.DB is busy: another import is still running; nothing imported\n");
    // Views read while the import holds the history.
    EXPECT_EQ(all_views(dir.path()), before);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(all_views(dir.path()), before);
}

TEST(StatsFaults, FullDiskDuringImportLeavesTheHistoryAsBefore) {
    e2e::TempDir dir;
    history_bytes_of(dir.path(), kLog);
    const std::string before = all_views(dir.path());
    e2e::write_file(dir / "big.log", LogMaker(9).log(4000));
    e2e::RunOptions small_disk;
    // The limit is per file, so it stops whichever of the history's files grows past it. It is set
    // for this one run, which lets the later import of the same log succeed.
    small_disk.max_file_blocks = 200;  // 100 KiB a file
    const e2e::Result r = stats({"--db", "H.DB", "import", "big.log"}, dir.path(), small_disk);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors,
              "talwick-stats: cannot write H.DB: disk I/O error; the history is as it was before "
              "this import\n");
    EXPECT_EQ(all_views(dir.path()), before);
    // And the same import goes through once there is room.
    EXPECT_EQ(stats({"--db", "H.DB", "import", "big.log"}, dir.path()).exit_code, 0);
    // If big.log brought nothing new, the comparison after the failed import would prove nothing.
    // This shows that the log does change the views once it gets in.
    EXPECT_NE(all_views(dir.path()), before);
}

// A kill at the N-th write of an import: the history is as before, and the next import of the
// same log gives what one clean import gives.
class KilledImport : public testing::TestWithParam<int> {};

TEST_P(KilledImport, LeavesTheHistoryAsBefore) {
    e2e::TempDir dir;
    history_bytes_of(dir.path(), kLog);
    const std::string before = all_views(dir.path());
    e2e::write_file(dir / "more.log", LogMaker(11).log(2000));
    // strace counts the write and sync calls and sends SIGKILL at the chosen one, so the program
    // gets no chance to clean up. The test needs strace installed and permission to trace a
    // process.
    const e2e::Result killed = e2e::run(
        "strace",
        {"-f", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64,fdatasync,fsync", "-e",
         "inject=pwrite64,fdatasync,fsync:signal=SIGKILL:when=" + std::to_string(GetParam()),
         kStats, "--db", "H.DB", "import", "more.log"},
        dir.path());
    // If the import made fewer of these calls than the parameter asks for, it would end normally
    // with 0. The test then fails here instead of passing without a kill.
    ASSERT_NE(killed.exit_code, 0) << killed.screen;
    // These views are the first to open the history after the kill, so they meet whatever the
    // killed process left next to H.DB.
    EXPECT_EQ(all_views(dir.path()), before);
    EXPECT_EQ(stats({"--db", "H.DB", "import", "more.log"}, dir.path()).exit_code, 0);

    // The reference is built from the same seed log and the same generated log, without a kill.
    // Equal views mean that the second try neither lost entries nor counted any of them twice.
    e2e::TempDir clean;
    history_bytes_of(clean.path(), kLog);
    e2e::write_file(clean / "more.log", LogMaker(11).log(2000));
    EXPECT_EQ(stats({"--db", "H.DB", "import", "more.log"}, clean.path()).exit_code, 0);
    EXPECT_EQ(all_views(dir.path()), all_views(clean.path()));
}

// From the first call to one well into the import, so that the kill falls at different stages of
// writing.
INSTANTIATE_TEST_SUITE_P(Stats, KilledImport, testing::Values(1, 2, 5, 20, 60));

// A read of the log that fails half-way: the import stops, says so, and the history is as
// before. The log is read in windows at their offsets (pread64), the first by the main thread
// and the rest by worker threads; strace counts each thread's calls apart, so every thread's
// second read of the log fails (the main thread's too, should it read the windows alone).
TEST(StatsFaults, ReadErrorInTheLogLeavesTheHistoryAsBefore) {
    e2e::TempDir dir;
    history_bytes_of(dir.path(), kLog);
    const std::string before = all_views(dir.path());
    e2e::write_file(dir / "more.log", LogMaker(13).log(20000));  // many windows
    // LeakSanitizer cannot look at a traced process: in a sanitizer build it is off here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                     (asan && *asan ? ":" : "") + "detect_leaks=0";
    const e2e::Result r =
        e2e::run("strace",
                 {"-f", "-qq", "-o", "/dev/null", "-E", asan_options, "-P", dir / "more.log", "-e",
                  "trace=pread64", "-e", "inject=pread64:error=EIO:when=2", kStats, "--db", "H.DB",
                  "import", "more.log"},
                 dir.path());
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.errors, "talwick-stats: cannot read the log more.log: read error\n");
    EXPECT_EQ(all_views(dir.path()), before);
}

// ---------------------------------------------------------------- views never write

// Every view of the history in `dir`, its outputs together; each run's exit code and standard
// error checked.
std::string every_view(const std::string& dir, const std::string& db,
                       const e2e::RunOptions& options = {}) {
    e2e::write_file(dir + "/../areas.lst", kAreas);
    const std::vector<std::vector<std::string>> views = {
        {"top"},
        {"top", "--format", "json", "--since", "2026-12-02"},
        {"unread", "--areas", "../areas.lst", "--since", "2026-12-02"},
        {"trend", "--by", "day"},
        {"hours", "--format", "csv"},
        {"weekdays"},
        {"bulletin", "--ansi"},
        {"html", "--areas", "../areas.lst"},
    };
    std::string out;
    for (std::vector<std::string> args : views) {
        args.insert(args.begin(), {"--db", db, "--today", kToday});
        const e2e::Result r = stats(args, dir, options);
        EXPECT_EQ(r.exit_code, 0) << args[4];
        EXPECT_EQ(r.errors, "") << args[4];
        out += e2e::without_made_minute(r.screen);
    }
    return out;
}

// Every entry under `dir`, with its bytes and permission bits.
std::string tree_of(const std::string& dir) {
    std::string out;
    for (const auto& [path, entry] : e2e::snapshot(dir)) {
        out += path + " " + std::to_string(entry.mode) + " " + entry.bytes + "\n";
    }
    return out;
}

// The views read a history where nothing can be written: on a full disk, as a read-only file in
// a read-only directory, from a read-only mount (where this machine lets a test make one), and
// a history that an earlier version left in WAL mode. Each shows what it shows where writing is
// possible, and nothing under the history's directory changes.
TEST(StatsReadOnly, ViewsWriteNothingAndWorkWhereNothingCanBeWritten) {
    e2e::TempDir top;
    const std::string dir = top / "board";
    ASSERT_EQ(e2e::run("mkdir", {dir}, top.path()).exit_code, 0);
    e2e::write_file(dir + "/board.log", kLog);
    ASSERT_EQ(
        stats({"--db", "H.DB", "import", "-q", "--today", kToday, "board.log"}, dir).exit_code, 0);
    const std::string before = tree_of(dir);
    const std::string expected = every_view(dir, "H.DB");
    EXPECT_NE(expected.find("FIDONEWS"), std::string::npos);
    EXPECT_EQ(tree_of(dir), before);

    {
        SCOPED_TRACE("a full disk");
        e2e::RunOptions full;
        full.max_file_blocks = 0;
        EXPECT_EQ(every_view(dir, "H.DB", full), expected);
        EXPECT_EQ(tree_of(dir), before);
    }
    {
        SCOPED_TRACE("a read-only file in a read-only directory");
        ASSERT_EQ(::chmod((dir + "/H.DB").c_str(), 0444), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        e2e::RunOptions bound;
        bound.bound_by_permissions = true;
        const std::string read_only = tree_of(dir);
        EXPECT_EQ(every_view(dir, "H.DB", bound), expected);
        EXPECT_EQ(tree_of(dir), read_only);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        ASSERT_EQ(::chmod((dir + "/H.DB").c_str(), 0644), 0);
    }
    {
        SCOPED_TRACE("a history left in WAL mode, read-only");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir + "/H.DB").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        const std::string wal = tree_of(dir);
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        e2e::RunOptions bound;
        bound.bound_by_permissions = true;
        EXPECT_EQ(every_view(dir, "H.DB", bound), expected);
        EXPECT_EQ(every_view(dir, "H.DB"), expected);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        EXPECT_EQ(tree_of(dir), wal);
    }
    const e2e::Result mounted =
        e2e::run("sh",
                 {"-c",
                  "mkdir ro && mount -t tmpfs none ro && cp board/H.DB ro/ && "
                  "mount -o remount,ro ro"},
                 top.path());
    if (mounted.exit_code == 0) {
        SCOPED_TRACE("a read-only mount");
        EXPECT_EQ(every_view(top / "ro", "H.DB"), expected);
        EXPECT_EQ(e2e::list_dir(top / "ro"), std::vector<std::string>{"H.DB"});
        e2e::run("umount", {top / "ro"}, top.path());
    } else {
        std::fprintf(stderr, "no read-only mount on this machine: %s\n", mounted.errors.c_str());
        e2e::run("umount", {top / "ro"}, top.path());
    }
}

// A directory on the way to a file that cannot be read (listed) is said of the file it holds:
// the history, the log or the area list, never a log when it is the history; so is a history
// that is a directory.
TEST(StatsReadOnly, AnUnreadableDirectoryIsSaidOfTheFileInIt) {
    e2e::TempDir dir;
    ASSERT_EQ(e2e::run("mkdir", {dir / "locked", dir / "ADIR"}, dir.path()).exit_code, 0);
    e2e::write_file(dir / "board.log", kLog);
    e2e::write_file(dir / "locked/board.log", kLog);
    ASSERT_EQ(stats({"--db", "locked/H.DB", "import", "-q", "board.log"}, dir.path()).exit_code, 0);
    ASSERT_EQ(stats({"--db", "H.DB", "import", "-q", "board.log"}, dir.path()).exit_code, 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0311), 0);
    e2e::RunOptions bound;
    bound.bound_by_permissions = true;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--db", "locked/h.db", "top"},
         "talwick-stats: cannot read the history locked/h.db: access denied\n"},
        {{"--db", "locked/h.db", "import", "board.log"},
         "talwick-stats: cannot read the history locked/h.db: access denied\n"},
        {{"--db", "H.DB", "import", "locked/BOARD.LOG"},
         "talwick-stats: cannot read the log locked/BOARD.LOG: access denied\n"},
        {{"--db", "H.DB", "unread", "--areas", "locked/areas.lst"},
         "talwick-stats: cannot read the area list locked/areas.lst: access denied\n"},
        // A history that is a directory: read, never written.
        {{"--db", "ADIR", "top"}, "talwick-stats: cannot read the history ADIR: access denied\n"},
        {{"--db", "ADIR", "import", "board.log"},
         "talwick-stats: cannot read the history ADIR: access denied\n"},
    };
    for (const Case& c : cases) {
        const e2e::Result r = stats(c.args, dir.path(), bound);
        EXPECT_EQ(r.exit_code, 6) << c.message;
        EXPECT_EQ(r.screen, "");
        EXPECT_EQ(r.errors, c.message);
    }
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0755), 0);
}

// A view while an import writes (held for two seconds at one of its writes) reads the figures of
// before the import, beside the import's WAL files, and makes none; once the import is done the
// views give its figures and the history is one file again.
TEST(StatsReadOnly, AViewDuringAnImportSeesTheFiguresOfBefore) {
    e2e::TempDir dir;
    history_bytes_of(dir.path(), kLog);
    auto top = [&] { return stats({"--db", "H.DB", "top", "--format", "csv"}, dir.path()); };
    const std::string before = top().screen;
    e2e::write_file(dir / "more.log", LogMaker(5).log(2000));
    const e2e::Result r = e2e::run(
        "sh",
        {"-c",
         // LeakSanitizer cannot look at a traced process: in a sanitizer build it is off here.
         "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
         "strace -f -qq -o /dev/null -e trace=pwrite64 -e "
         "inject=pwrite64:delay_enter=2000000:when=3 \"$0\" --db H.DB import -q more.log & "
         "sleep 1; \"$0\" --db H.DB top --format csv > during.csv; echo $? > during.rc; "
         "ls > during.ls; wait $!",
         kStats},
        dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(e2e::read_file(dir / "during.rc"), "0\n");
    EXPECT_EQ(e2e::read_file(dir / "during.csv"), before);
    // The view ran beside the import's WAL files.
    EXPECT_NE(e2e::read_file(dir / "during.ls").find("H.DB-wal"), std::string::npos)
        << e2e::read_file(dir / "during.ls");
    e2e::TempDir clean;
    history_bytes_of(clean.path(), kLog);
    e2e::write_file(clean / "more.log", LogMaker(5).log(2000));
    ASSERT_EQ(stats({"--db", "H.DB", "import", "-q", "more.log"}, clean.path()).exit_code, 0);
    const std::string after = top().screen;
    EXPECT_NE(after, before);
    EXPECT_EQ(after, stats({"--db", "H.DB", "top", "--format", "csv"}, clean.path()).screen);
    for (const std::string& name : e2e::list_dir(dir.path())) {
        EXPECT_EQ(name.find("H.DB-"), std::string::npos) << name;
    }
}

// An import that cannot make a new history leaves no file: on a full disk, and in a directory
// where no file can be made.
TEST(StatsReadOnly, AFirstImportThatFailsLeavesNoFile) {
    e2e::TempDir dir;
    e2e::write_file(dir / "board.log", LogMaker(3).log(300));
    e2e::RunOptions small_disk;
    small_disk.max_file_blocks = 8;
    const e2e::Result full = stats({"--db", "H.DB", "import", "board.log"}, dir.path(), small_disk);
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.screen, "");
    EXPECT_EQ(full.errors,
              "talwick-stats: cannot write H.DB: disk I/O error; no history was made\n");
    EXPECT_EQ(e2e::list_dir(dir.path()), std::vector<std::string>{"board.log"});

    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    e2e::RunOptions bound;
    bound.bound_by_permissions = true;
    const e2e::Result denied = stats({"--db", "H.DB", "import", "board.log"}, dir.path(), bound);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(denied.exit_code, 1);
    EXPECT_EQ(denied.errors,
              "talwick-stats: cannot create the history H.DB: access denied; no history was "
              "made\n");
    EXPECT_EQ(e2e::list_dir(dir.path()), std::vector<std::string>{"board.log"});
    // With room, the same import makes the history.
    EXPECT_EQ(stats({"--db", "H.DB", "import", "-q", "board.log"}, dir.path()).exit_code, 0);
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"H.DB", "board.log"}));
}

// ---------------------------------------------------------------- the screen

TEST(StatsScreen, ProgressBarOnlyOnATerminal) {
    e2e::TempDir dir;
    e2e::write_file(dir / "board.log", kLog);
    const e2e::Result plain = stats({"--db", "H.DB", "import", "board.log"}, dir.path());
    EXPECT_EQ(plain.screen, "8 entries added, 0 already known, from 15 lines\n");
    // A history of its own, T.DB, so that this run imports the 8 entries afresh and ends with the
    // same summary as the plain one.
    const e2e::Result shown =
        e2e::run_on_terminal(kStats + " --db T.DB import board.log", dir.path());
    EXPECT_EQ(shown.exit_code, 0);
    // The block is three bytes in UTF-8, so the full bar of 30 is built by appending strings; a
    // string of 30 equal chars could not hold it.
    const std::string bar = "\r[" + [] {
        std::string full;
        for (int k = 0; k < 30; ++k) full += "█";
        return full;
    }() + "] 100%";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the full bar.
    EXPECT_EQ(shown.screen.rfind(bar, 0), 0u) << shown.screen;
    // The end of the progress line, then a return and a clear to the end of the line, so that the
    // summary takes the bar's place. The terminal turns the line feed into CR LF. What stands
    // between the bar and this ending is not compared.
    const std::string end =
        " left\x1b[K\r\x1b[K8 entries added, 0 already known, from 15 lines\r\n";
    // Keeps the subtraction below from wrapping round on a shorter output, which would make substr
    // throw.
    ASSERT_GE(shown.screen.size(), end.size());
    EXPECT_EQ(shown.screen.substr(shown.screen.size() - end.size()), end) << shown.screen;
}

// The file an import makes: this program's application id, schema 2, write-ahead logging.
// At rest the history is one file in rollback-journal mode (an import writes in WAL mode and
// goes back when it is done), so a view makes no file beside it.
TEST(StatsImport, MakesAHistoryOfOneFileWithItsIdAndSchema) {
    e2e::TempDir dir;
    e2e::write_file(dir / "board.log", kLog);
    ASSERT_EQ(stats({"--db", "H.DB", "import", "-q", "board.log"}, dir.path()).exit_code, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "H.DB").c_str(), &db), SQLITE_OK);
    auto single = [&db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        return out;
    };
    EXPECT_EQ(single("PRAGMA application_id"), "1415007059");
    EXPECT_EQ(single("PRAGMA user_version"), "6");
    EXPECT_EQ(single("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(single("SELECT count(*) FROM entries"), "8");
    EXPECT_EQ(single("SELECT group_concat(log) FROM imports"), "board.log");
    sqlite3_close(db);
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"H.DB", "board.log"}));
    // An import into the history it made writes in WAL mode and goes back.
    e2e::write_file(dir / "more.log", LogMaker(4).log(30));
    ASSERT_EQ(stats({"--db", "H.DB", "import", "-q", "more.log"}, dir.path()).exit_code, 0);
    ASSERT_EQ(sqlite3_open((dir / "H.DB").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(single("PRAGMA journal_mode"), "delete");
    sqlite3_close(db);
    EXPECT_EQ(e2e::list_dir(dir.path()),
              (std::vector<std::string>{"H.DB", "board.log", "more.log"}));
}

// A history of schema 1, as the first release made it: a view reads it as it is and leaves it
// byte for byte as it was; an import brings it to the current schema, keeping its entries (each
// the first of its session's start) and its imports, the summaries made from them.
TEST(StatsImport, SchemaOneHistoryIsMigratedWithItsEntries) {
    e2e::TempDir dir;
    e2e::write_file(dir / "board.log", kLog);
    ASSERT_EQ(
        stats({"--db", "NEW.DB", "import", "-q", "--today", "2026-12-08", "board.log"}, dir.path())
            .exit_code,
        0);
    const char* const schema_one =
        "PRAGMA application_id=1415007059; PRAGMA user_version=1;"
        "CREATE TABLE areas(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
        "CREATE TABLE callers(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
        "CREATE TABLE entries(day INTEGER NOT NULL, time INTEGER NOT NULL, area INTEGER NOT NULL,"
        " caller INTEGER NOT NULL, session_day INTEGER NOT NULL, session_time INTEGER NOT NULL,"
        " PRIMARY KEY(day, time, area, caller, session_day, session_time)) WITHOUT ROWID;"
        "CREATE INDEX entries_by_area ON entries(area, day);"
        "CREATE TABLE imports(id INTEGER PRIMARY KEY, imported TEXT NOT NULL, log TEXT NOT NULL,"
        " lines INTEGER NOT NULL, added INTEGER NOT NULL, known INTEGER NOT NULL);";
    // Its rows: those of the log imported by this program.
    const std::string rows =
        "ATTACH '" + (dir / "NEW.DB") +
        "' AS new;"
        "INSERT INTO areas SELECT * FROM new.areas;"
        "INSERT INTO callers SELECT * FROM new.callers;"
        "INSERT INTO entries SELECT day, time, area, caller, session_day, session_time"
        " FROM new.entries;"
        "INSERT INTO imports SELECT * FROM new.imports;";
    for (const char* name : {"VIEW.DB", "IMPORT.DB"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / name).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, schema_one, nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    auto views = [&](const std::string& db) {
        std::string out;
        for (const char* view : {"top", "hours", "weekdays", "trend", "unread"}) {
            const e2e::Result r = stats({"--db", db, view, "--format", "csv", "--today",
                                         "2026-12-08", "--since", "2026-12-02"},
                                        dir.path());
            EXPECT_EQ(r.exit_code, 0) << r.errors;
            out += r.screen;
        }
        return out;
    };
    const std::string expected = views("NEW.DB");
    const std::string view_bytes = e2e::read_file(dir / "VIEW.DB");
    EXPECT_EQ(views("VIEW.DB"), expected);
    EXPECT_EQ(e2e::read_file(dir / "VIEW.DB"), view_bytes);
    EXPECT_EQ(
        stats({"--db", "IMPORT.DB", "import", "--today", "2026-12-08", "board.log"}, dir.path())
            .screen,
        "0 entries added, 8 already known, from 15 lines\n");
    EXPECT_EQ(views("IMPORT.DB"), expected);
    for (const char* name : {"IMPORT.DB"}) {
        SCOPED_TRACE(name);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / name).c_str(), &db), SQLITE_OK);
        std::string out;
        sqlite3_exec(
            db,
            "SELECT (SELECT user_version FROM pragma_user_version),"
            " (SELECT count(*) FROM entries WHERE repeat = 0), (SELECT count(*) FROM imports),"
            " (SELECT group_concat(name) FROM pragma_index_list('entries') WHERE origin = 'c'),"
            " (SELECT group_concat(name) FROM pragma_index_info('entries_by_area'))",
            [](void* text, int columns, char** values, char**) {
                for (int k = 0; k < columns; ++k) {
                    *static_cast<std::string*>(text) +=
                        std::string(values[k] ? values[k] : "-") + "|";
                }
                return 0;
            },
            &out, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(out, "6|8|2|-|-|");
    }
}

TEST(StatsScreen, AViewThatCannotBeWrittenSaysSo) {
    e2e::TempDir dir;
    e2e::write_file(dir / "board.log", kLog);
    ASSERT_EQ(stats({"import", "-q", "board.log"}, dir.path()).exit_code, 0);
    const auto before = files_in(dir.path());
    const e2e::Result r = e2e::run("sh", {"-c", "exec " + kStats + " top > /dev/full"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.errors, "talwick-stats: cannot write standard output: the disk is full\n");
    EXPECT_EQ(files_in(dir.path()), before);
}

// Each subcommand's --help shows its own usage line and options, and no other command's;
// every help line fits 79 columns.
TEST(StatsScreen, EachCommandsHelpShowsItsOwnOptions) {
    e2e::TempDir dir;
    struct Case {
        const char* command;
        std::vector<std::string> has;
        std::vector<std::string> lacks;
    } cases[] = {
        {"import",
         {"--sysop FIRST_LAST", "--wait SECONDS", "-q, --quiet", "--today"},
         {"--limit", "--days", "--format", "--ansi"}},
        {"top",
         {"--limit N", "--sort entries|callers|name|last", "--days N", "--format"},
         {"--sysop", "--ansi", "--by", "--output"}},
        {"trend",
         {"--by day|week|month", "--area NAME", "--since DATE", "--format"},
         {"--limit", "--sort", "--ansi"}},
        {"unread", {"--areas FILE", "--month YYYY-MM", "--format"}, {"--limit", "--by"}},
        {"hours", {"--year YYYY", "--format"}, {"--limit", "--area NAME"}},
        {"weekdays", {"--days N", "--format"}, {"--limit", "--sort"}},
        {"bulletin",
         {"--limit N", "--ansi", "--title TEXT", "-o, --output FILE"},
         {"--format", "--sort", "--sysop"}},
        {"html",
         {"--limit N", "--title TEXT", "-o, --output FILE"},
         {"--format", "--ansi", "--sysop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        for (const char* help : {"--help", "-h"}) {
            const e2e::Result r = stats({c.command, help}, dir.path());
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.errors, "");
            const auto lines = split(r.screen, '\n');
            EXPECT_EQ(
                lines[0].rfind(
                    std::string("Usage: talwick-stats [--db FILE] ") + c.command + " [OPTIONS]", 0),
                0u);
            for (const std::string& has : c.has)
                EXPECT_NE(r.screen.find(has), std::string::npos) << has;
            for (const std::string& lacks : c.lacks)
                EXPECT_EQ(r.screen.find(lacks), std::string::npos) << lacks;
            for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
        }
    }
    // The general help names every command and how to see a command's options.
    const std::string general = stats({"--help"}, dir.path()).screen;
    for (const Case& c : cases)
        EXPECT_NE(general.find(std::string("\n  ") + c.command + " "), std::string::npos);
    EXPECT_NE(general.find("'talwick-stats COMMAND --help' shows the options of a command."),
              std::string::npos);
    for (const std::string& line : split(general, '\n')) EXPECT_LE(line.size(), 79u) << line;
}

TEST(StatsScreen, HelpVersionAndTheDefaultHistory) {
    e2e::TempDir dir;
    const e2e::Result help = stats({"--help"}, dir.path());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(split(help.screen, '\n')[0], "Usage: talwick-stats [--db FILE] COMMAND [OPTIONS]");
    const e2e::Result version = stats({"-V"}, dir.path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.screen.rfind("talwick-stats ", 0), 0u);
    e2e::write_file(dir / "board.log", kLog);
    // With -q a successful import prints nothing, and without --db or TALWICK_DB the history goes
    // to TALWICK.DB in the working directory.
    EXPECT_EQ(stats({"import", "-q", "board.log"}, dir.path()).screen, "");
    EXPECT_TRUE(e2e::file_exists(dir / "TALWICK.DB"));
    // TALWICK_DB names the history when --db does not.
    EXPECT_EQ(
        e2e::run("env", {"TALWICK_DB=ENV.DB", kStats, "import", "-q", "board.log"}, dir.path())
            .exit_code,
        0);
    EXPECT_TRUE(e2e::file_exists(dir / "ENV.DB"));
    EXPECT_EQ(
        e2e::run("env", {"TALWICK_DB=ENV.DB", kStats, "--db", "TALWICK.DB", "top"}, dir.path())
            .screen,
        stats({"top"}, dir.path()).screen);
    // Removed so that the directory listing at the end can name exactly the files that should be
    // there.
    ASSERT_EQ(std::remove((dir / "ENV.DB").c_str()), 0);
    // A name is matched ignoring case, as the other programs match theirs.
    EXPECT_EQ(stats({"--db", "talwick.db", "import", "board.log"}, dir.path()).screen,
              "0 entries added, 8 already known, from 15 lines\n");
    // The import under the lower-case name found the existing history, as its 8 known entries
    // show, and made no second file. The listing also shows that no write-ahead files stay behind
    // once the program has ended.
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"TALWICK.DB", "board.log"}));
}

}  // namespace
