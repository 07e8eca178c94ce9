// The counted entries of a log read in windows on worker threads: the same entries, in the same
// order, as reading it line by line in order, wherever the windows are cut and however many
// workers read them; and the same history imported from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "stats/history.h"
#include "stats/import.h"
#include "talwick/entries.h"
#include "talwick/scan.h"
#include "tests/unit/scratch_dir.h"

namespace {

// The pieces one after the other (written so, GCC 12 sees no overlap in the copies).
std::string cat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

const talwick::RunDate kToday{2026, 12};
const std::string kSysop = "ALDO QUERN";

// Sessions of a few callers (the sysop's among them) entering areas, some more than once and
// some sessions many areas (more than a session's short list holds), with entries before the
// first session start, Blue Wave bundles and lines the rules pass over; the long sessions' areas
// among `long_areas` names. Deterministic for a seed.
std::string sessions_log(std::size_t size, std::uint32_t seed, std::uint32_t long_areas = 45) {
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    const char* callers[] = {"Aldo Quern", "Cora Denn", "Ned Finch", "cora denn", "Ivo Marchetti"};
    std::string log;
    auto head = [&] {
        const std::string day = std::to_string(10 + next() % 18);
        const std::string hours = std::to_string(10 + next() % 14);
        const std::string minutes = std::to_string(10 + next() % 50);
        const std::string seconds = std::to_string(10 + next() % 50);
        return cat(
            {" ", day, next() % 2 ? " Nov " : " Dec ", hours, ":", minutes, ":", seconds, " "});
    };
    auto entry = [&](std::uint32_t areas) {
        const std::string area = "AREA" + std::to_string(next() % areas);
        const std::string at = head();
        switch (next() % 4) {
            case 0:
                return cat({"^", at, "OSXP  Area: ", area});
            case 1:
                return cat({"+", at, "BWMX Bundled  12 msgs in area:    ", area});
            default:
                return cat({next() % 2 ? ":" : "#", at, "MAX  Msg.area ", area});
        }
    };
    for (int k = 0; k < 3; ++k) log += cat({entry(12), "\r\n"});
    while (log.size() < size) {
        const char* caller = callers[next() % 5];
        const std::string at = head();
        if (next() % 3 == 0) {
            log += cat({"=", at, "BWMX ", caller, " entering The Blue Wave Mail door\r\n"});
        } else {
            log += cat({"+", at, "MAX  ", caller, " calling (2400 baud)\r\n"});
        }
        // A long session enters more areas than its short list holds, and each many times.
        const bool long_session = next() % 8 == 0;
        const int entries = long_session ? 150 : static_cast<int>(next() % 6);
        for (int k = 0; k < entries; ++k) {
            log += entry(long_session ? long_areas : 12);
            log += "\r\n";
            if (next() % 5 == 0) log += cat({" ", head(), "MAX  Read 12 msgs\r\n"});
        }
    }
    return log;
}

// Every entry told, as one line of text each, and how they came.
class Told final : public talwick::CountedEntrySink {
  public:
    void counted(const talwick::CountedEntry& entry) override {
        text += cat({entry.area, "|", std::to_string(entry.day), "|", entry.time, "|", entry.caller,
                     "|", std::to_string(entry.session_day), "|", entry.session_time,
                     entry.opens_session ? "|opens\n" : "\n"});
    }
    std::string text;
};

std::string in_order(const std::string& path, std::int64_t& lines) {
    board::InFile log;
    log.open(path, "test");
    Told told;
    lines = talwick::read_counted_entries(log, kSysop, kToday, told);
    return told.text;
}

std::string in_windows(const std::string& path, talwick::ScanOptions options, std::int64_t& lines,
                       std::uint64_t& last_progress) {
    board::InFile log;
    log.open(path, "test");
    Told told;
    lines = talwick::scan_counted_entries(
        log, kSysop, kToday, told, [&](std::uint64_t bytes) { last_progress = bytes; }, options);
    return told.text;
}

// The history's entries with their names and ids, and its names in id order.
std::string history_of(const std::string& db_path, const std::string& log_path,
                       talwick::ScanOptions options) {
    std::string out;
    {
        stats::History history(db_path, stats::OpenMode::kImport);
        stats::ImportRequest request{
            {log_path}, kSysop,  board::CivilDate{kToday.CURRENTYEAR, kToday.CURRENTMONTH, 1},
            "now",      options, {}};
        auto logs = stats::open_logs(request.logs);
        const stats::ImportCounts counts = stats::import_logs(history, request, logs);
        out = std::to_string(counts.added) + " " + std::to_string(counts.known) + " " +
              std::to_string(counts.lines) + "\n";
        for (const char* sql :
             {"SELECT id || ' ' || name FROM areas ORDER BY id",
              "SELECT id || ' ' || name FROM callers ORDER BY id",
              "SELECT day || ' ' || time || ' ' || area || ' ' || caller || ' ' || session_day ||"
              " ' ' || session_time || ' ' || repeat FROM entries ORDER BY 1"}) {
            stats::Statement query(history.db(), sql);
            while (query.step()) out += query.text(0) + "\n";
        }
    }
    return out;
}

TEST(CountedEntriesInWindows, SameEntriesInTheSameOrderAsReadInOrder) {
    scratch::Dir dir;
    // Threads kept from scan to scan serve every log and window size, more of them than some
    // scans have windows for.
    talwick::ScanThreads kept(5);
    ASSERT_EQ(kept.count(), 5);
    // The last log's windows hold more names than a window's first table of them.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        const std::string path = dir / cat({"board", std::to_string(seed), ".log"});
        const std::string log = sessions_log(60000, seed, seed == 4 ? 900 : 45);
        scratch::write_file(path, log);
        std::int64_t expected_lines = 0;
        const std::string expected = in_order(path, expected_lines);
        ASSERT_GT(expected.size(), 1000u);
        for (std::size_t window :
             {std::size_t{64}, std::size_t{333}, std::size_t{4096}, std::size_t{1} << 20}) {
            for (int workers : {0, 1, 3, 8}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", window " + std::to_string(window) +
                             ", workers " + std::to_string(workers));
                std::int64_t lines = 0;
                std::uint64_t progress = 0;
                EXPECT_EQ(in_windows(path, {window, workers}, lines, progress), expected);
                EXPECT_EQ(lines, expected_lines);
                EXPECT_EQ(progress, log.size());
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + ", window " + std::to_string(window) +
                         ", the threads kept");
            std::int64_t lines = 0;
            std::uint64_t progress = 0;
            EXPECT_EQ(in_windows(path, {window, 0, &kept}, lines, progress), expected);
            EXPECT_EQ(lines, expected_lines);
            EXPECT_EQ(progress, log.size());
        }
    }
}

TEST(CountedEntriesInWindows, SameHistoryWhateverTheWindowsAndWorkers) {
    scratch::Dir dir;
    const std::string path = dir / "board.log";
    // More sessions than the 512 the import hands its writing thread at a time.
    const std::string log = sessions_log(2000000, 7);
    std::size_t sessions = 0;
    for (const char* start : {" calling (", " entering The Blue Wave"}) {
        for (std::size_t at = log.find(start); at != std::string::npos;
             at = log.find(start, at + 1))
            ++sessions;
    }
    ASSERT_GT(sessions, 1500u);
    scratch::write_file(path, log);
    // One window: the whole log on the calling thread.
    const std::string expected = history_of(dir / "ONE.DB", path, {std::size_t{1} << 20, 0});
    ASSERT_GT(expected.size(), 1000u);

    int k = 0;
    for (std::size_t window : {std::size_t{64}, std::size_t{333}, std::size_t{4096}}) {
        for (int workers : {0, 1, 3, 8}) {
            SCOPED_TRACE("window " + std::to_string(window) + ", workers " +
                         std::to_string(workers));
            EXPECT_EQ(
                history_of(dir / cat({"H", std::to_string(++k), ".DB"}), path, {window, workers}),
                expected);
        }
    }
}

}  // namespace
