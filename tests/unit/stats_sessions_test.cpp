// The history's entries packed by session: what goes in a session's blob and what is kept
// loose, each entry recorded once, and the same entries read back by the program and by the
// plain SQL view a sysop queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "stats/history.h"
#include "stats/overlap.h"
#include "stats/sessions.h"

namespace stats {
namespace {

using Row = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                       std::int64_t, std::int64_t>;

Row row_of(const Entry& e) {
    return {e.day, e.time, e.area, e.caller, e.session_day, e.session_time, e.repeat};
}

std::vector<Row> sorted(std::vector<Row> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The entries of every day as the program reads them, and as the view `entries` shows them.
std::vector<Row> read_back(Database& db) {
    std::vector<Row> rows;
    for_each_entry(db, 0, 65535, [&](const Entry& e) { rows.push_back(row_of(e)); });
    return sorted(rows);
}
std::vector<Row> view_rows(Database& db) {
    std::vector<Row> rows;
    Statement select(db,
                     "SELECT day, time, area, caller, session_day, session_time, repeat"
                     " FROM entries");
    while (select.step()) {
        rows.emplace_back(select.integer(0), select.integer(1), select.integer(2),
                          select.integer(3), select.integer(4), select.integer(5),
                          select.integer(6));
    }
    return sorted(rows);
}

constexpr std::int64_t kDay = 45000;

// A writer whose new entries gather in `added`, each write written at once.
struct Recording {
    explicit Recording(Database& db)
        : writer(db,
                 [this](const Entry* e, std::size_t n) { added.insert(added.end(), e, e + n); }) {}
    void write(const std::vector<Entry>& entries) {
        writer.write(entries);
        writer.flush();
    }
    std::vector<Entry> added;
    SessionWriter writer;
};

// One session's entry: `after` seconds after a start at 23:00:00 of kDay.
Entry in_session(std::int64_t area, std::int64_t after, std::int64_t caller = 7) {
    const std::int64_t at = 23 * 3600 + after;
    return {kDay + at / 86400, at % 86400, area, caller, kDay, 23 * 3600, 0};
}

TEST(StatsSessions, EachEntryIsPackedOrKeptLooseAndReadBackAsItWas) {
    struct Case {
        const char* what;
        Entry entry;
        bool packed;
    };
    const Case cases[] = {
        {"at the start", in_session(1, 0), true},
        {"after midnight, the next day", in_session(2, 3600), true},
        {"the last second that fits", in_session(3, 65535), true},
        {"a second too late", in_session(4, 65536), false},
        {"the largest area id", in_session(65535, 10), true},
        {"an area id too large", in_session(65536, 10), false},
        {"before its session's start", in_session(5, -1), false},
        {"a line without a time", {kDay, -1, 6, 7, kDay, 23 * 3600, 0}, false},
        {"a session start without a time", {kDay, 3600, 6, 7, kDay, -1, 0}, false},
        {"before a log's first session", {kDay, 3600, 6, 0, 0, -1, 0}, false},
        {"a session of no caller", {kDay, 82900, 6, 0, kDay, 82800, 1}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(packable(c.entry), c.packed) << c.what;

    History history(kInMemory, OpenMode::kImport);
    Database& db = history.db();
    Recording writer(db);
    std::vector<Row> expected;
    std::vector<Entry>& added = writer.added;
    for (const Case& c : cases) {
        writer.write({c.entry});
        expected.push_back(row_of(c.entry));
    }
    EXPECT_EQ(added.size(), std::size(cases));
    EXPECT_EQ(read_back(db), sorted(expected));
    EXPECT_EQ(view_rows(db), sorted(expected));
    std::int64_t loose = 0;
    for (const Case& c : cases) loose += c.packed ? 0 : 1;
    EXPECT_EQ(db.single_int("SELECT count(*) FROM loose_entries"), loose);
    // Written again, nothing is new.
    added.clear();
    for (const Case& c : cases) writer.write({c.entry});
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(view_rows(db), sorted(expected));
}

TEST(StatsSessions, ASessionRecordedBeforeGainsOnlyTheEntriesItLacked) {
    History history(kInMemory, OpenMode::kImport);
    Database& db = history.db();
    Recording writer(db);
    std::vector<Entry>& added = writer.added;
    // The same area twice in one write is one entry.
    writer.write({in_session(1, 5), in_session(2, 60), in_session(1, 5)});
    EXPECT_EQ(added.size(), 2u);
    added.clear();
    // Part of it again with more: only the new entries are added, in the one row.
    const Entry late_line = in_session(3, 120);
    const Entry no_time{kDay, -1, 4, 7, kDay, 23 * 3600, 0};
    writer.write({in_session(2, 60), late_line, no_time});
    EXPECT_EQ(std::vector<Row>({row_of(no_time), row_of(late_line)}), [&] {
        std::vector<Row> rows;
        for (const Entry& e : added) rows.push_back(row_of(e));
        return rows;
    }());
    EXPECT_EQ(db.single_int("SELECT count(*) FROM sessions"), 1);
    EXPECT_EQ(db.single_int("SELECT length(entries) FROM sessions"), 12);
    EXPECT_EQ(view_rows(db), sorted({row_of(in_session(1, 5)), row_of(in_session(2, 60)),
                                     row_of(late_line), row_of(no_time)}));
    // Another caller, or the next of the same start, is a session of its own.
    added.clear();
    writer.write({in_session(1, 5, 8)});
    Entry again = in_session(1, 5);
    again.repeat = 1;
    writer.write({again});
    EXPECT_EQ(added.size(), 2u);
    EXPECT_EQ(db.single_int("SELECT count(*) FROM sessions"), 3);
}

// Sessions written many to a statement: where one of them is held already (recorded before,
// or twice among them), each is written on its own, and every entry is told once.
TEST(StatsSessions, SessionsWrittenTogetherAreEachRecordedOnce) {
    History history(kInMemory, OpenMode::kImport);
    Database& db = history.db();
    std::vector<Entry> added;
    SessionWriter writer(
        db, [&](const Entry* e, std::size_t n) { added.insert(added.end(), e, e + n); });
    const std::size_t sessions = SessionWriter::kBatch * 3 + 5;
    auto session = [](std::size_t k, std::int64_t areas) {
        std::vector<Entry> entries;
        for (std::int64_t area = 1; area <= areas; ++area) {
            entries.push_back({kDay + static_cast<std::int64_t>(k), 3600 + area, area, 7,
                               kDay + static_cast<std::int64_t>(k), 3600, 0});
        }
        return entries;
    };
    // Held before: one session whole, one with one of its two entries.
    writer.write(session(40, 2));
    writer.write(session(41, 1));
    writer.flush();
    ASSERT_EQ(added.size(), 3u);
    added.clear();
    std::set<Row> expected;
    for (std::size_t k = 0; k < sessions; ++k) {
        const auto entries = session(k, 2);
        writer.write(entries);
        if (k == 70) writer.write(entries);  // twice among one statement's sessions
        for (const Entry& e : entries) expected.insert(row_of(e));
    }
    writer.flush();
    EXPECT_EQ(added.size(), sessions * 2 - 3);
    std::set<Row> told;
    for (const Entry& e : added) EXPECT_TRUE(told.insert(row_of(e)).second);
    EXPECT_EQ(view_rows(db), std::vector<Row>(expected.begin(), expected.end()));
    EXPECT_EQ(db.single_int("SELECT count(*) FROM sessions"), static_cast<std::int64_t>(sessions));
}

// The blob's bytes, as a sysop reading the history finds them.
TEST(StatsSessions, TheBlobHoldsTheAreaAndTheSecondsLittleEndian) {
    History history(kInMemory, OpenMode::kImport);
    Database& db = history.db();
    Recording writer(db);
    writer.write({in_session(0x0102, 0x0304), in_session(0x00FF, 0xFF00)});
    Statement select(db, "SELECT hex(entries) FROM sessions");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.text(0), "02010403FF0000FF");
}

// The entries of a few days are those of the sessions that started then or the day before.
TEST(StatsSessions, TheEntriesOfSomeDaysAreReadFromTheirSessions) {
    History history(kInMemory, OpenMode::kImport);
    Database& db = history.db();
    Recording writer(db);
    writer.write({in_session(1, 0), in_session(2, 3600)});  // kDay and kDay + 1
    writer.write({{kDay + 5, -1, 3, 9, kDay - 30, 0, 0}});  // loose, long after its start
    auto days = [&](std::int64_t first, std::int64_t last) {
        std::vector<std::int64_t> areas;
        for_each_entry(db, first, last, [&](const Entry& e) { areas.push_back(e.area); });
        std::sort(areas.begin(), areas.end());
        return areas;
    };
    EXPECT_EQ(days(kDay, kDay), std::vector<std::int64_t>{1});
    EXPECT_EQ(days(kDay + 1, kDay + 1), std::vector<std::int64_t>{2});
    EXPECT_EQ(days(kDay + 1, kDay + 5), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(days(kDay + 2, kDay + 4), std::vector<std::int64_t>{});
}

// A log's own sessions answer the same from memory and, past the limit, from the TEMP table:
// which it opened, which gained an entry, its starts either side of a moment (a start without a
// time is none).
TEST(StatsLogSessions, TheAnswersAreTheSameInMemoryAndInTheTable) {
    History history(kInMemory, OpenMode::kImport);
    Database& db = history.db();
    LogSessions large(db);
    LogSessions small(db, 4);
    std::mt19937 rng(7);
    auto roll = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int log = 0; log < 2; ++log) {
        SCOPED_TRACE(log);
        for (int k = 0; k < 300; ++k) {
            const std::int64_t day = kDay + roll(0, 5);
            const std::int64_t time = roll(0, 9) == 0 ? -1 : roll(0, 86399);
            for (LogSessions* sessions : {&large, &small}) sessions->opened(day, time);
            if (roll(0, 2) == 0) {
                for (LogSessions* sessions : {&large, &small}) sessions->added(day, time);
            }
        }
        large.seal();
        small.seal();
        EXPECT_FALSE(large.spilled());
        EXPECT_TRUE(small.spilled());
        for (int k = 0; k < 600; ++k) {
            const std::int64_t day = kDay + roll(-1, 6);
            const std::int64_t time = roll(0, 9) == 0 ? -1 : roll(0, 86399);
            ASSERT_EQ(small.has(day, time), large.has(day, time)) << day << " " << time;
            ASSERT_EQ(small.has_added(day, time), large.has_added(day, time));
            const std::int64_t moment = day * 86400 + (time < 0 ? 0 : time);
            ASSERT_EQ(small.next_start(moment), large.next_start(moment)) << moment;
            ASSERT_EQ(small.last_start(moment), large.last_start(moment)) << moment;
        }
        large.clear();
        small.clear();
        EXPECT_FALSE(small.spilled());
    }
}

TEST(StatsLogSessions, StartsAreThoseWithATimeAndTheLastIsAtOrBefore) {
    History history(kInMemory, OpenMode::kImport);
    LogSessions sessions(history.db());
    sessions.opened(kDay, 3600);
    sessions.opened(kDay + 1, -1);
    sessions.opened(kDay + 1, 7200);
    sessions.added(kDay + 1, 7200);
    sessions.seal();
    using Start = LogSessions::Start;
    EXPECT_EQ(sessions.next_start(kDay * 86400), (Start{kDay, 3600}));
    EXPECT_EQ(sessions.next_start(kDay * 86400 + 3600), (Start{kDay + 1, 7200}));
    EXPECT_EQ(sessions.next_start((kDay + 1) * 86400 + 7200), std::nullopt);
    EXPECT_EQ(sessions.last_start(kDay * 86400 + 3600), (Start{kDay, 3600}));
    EXPECT_EQ(sessions.last_start((kDay + 1) * 86400 + 7199), (Start{kDay, 3600}));
    EXPECT_EQ(sessions.last_start(kDay * 86400 + 3599), std::nullopt);
    EXPECT_TRUE(sessions.has(kDay + 1, -1));
    EXPECT_FALSE(sessions.has_added(kDay + 1, -1));
    EXPECT_TRUE(sessions.has_added(kDay + 1, 7200));
    EXPECT_FALSE(sessions.has(kDay + 2, 7200));
}

}  // namespace
}  // namespace stats
