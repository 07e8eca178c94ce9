// talwick's scan of a whole log in chunks, on worker threads: the same table, session flags,
// line count and screen as examining the log's lines one by one, wherever the chunks are cut.
#include "talwick/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <thread>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "tests/unit/console_fakes.h"
#include "tests/unit/plain_lines.h"
#include "tests/unit/scan_outcome.h"
#include "tests/unit/scratch_dir.h"

namespace {

using scan_outcome::differences;
using scan_outcome::Outcome;
using talwick::AreaTable;

const talwick::RunDate kToday{1991, 8};
const std::string kSysop = "ALDO QUERN";

// A log of every kind of line the rules know, and lines they pass over, with every line end, a
// few lines longer than 128 characters and a few empty ones. Deterministic for a seed.
std::string mixed_log(std::size_t size, std::uint32_t seed) {
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    const char* callers[] = {"Aldo Quern", "ALDO QUERNSTONE", "Cora Denn", "Ned Finch", "Al"};
    const char* ends[] = {"\r\n", "\r", "\n"};
    std::string log;
    while (log.size() < size) {
        const std::string date = board::PADLEFT(std::to_string(1 + next() % 28), 2, '0') + " " +
                                 (next() % 2 ? "Aug" : "Jul");
        const std::string head = " " + date + " 14:03:07 ";
        // Many names, so that the table fills and later names are skipped.
        const std::string area = "area" + std::to_string(next() % 300);
        const char* caller = callers[next() % 5];
        std::string line;
        switch (next() % 16) {
            case 0: line = "+" + head + "MAX  " + caller + " calling (2400 baud)"; break;
            case 1: line = "+" + head + "SXF1 Begin, " + caller; break;
            case 2: line = "=" + head + "BWMX " + caller + " entering The Blue Wave Mail door"; break;
            case 3: line = (next() % 2 ? "#" : ":") + head + "MAX  Msg.area  " + area; break;
            case 4: line = "#" + head + "OPUS Msg.area " + area + " OPUS Msg.area x"; break;
            case 5: line = "^" + head + "OSXP  Area: " + area; break;
            case 6:
                line = "+" + head + "BWMX Bundled  12 msgs in area:    " +
                       (next() % 2 ? "LOCAL BASE " + std::to_string(next() % 20) : area);
                break;
            case 7: line = "+" + head + std::string(120, 'x') + " calling"; break;  // beyond 128
            case 8: line = ""; break;
            case 9: line = "#" + head.substr(0, 1 + next() % head.size()); break;  // cut short
            case 10: line = "#" + head + "MAX  Msg.area " + (next() % 2 ? "a" : " Z"); break;
            case 11: line = ":" + head + "MAXI Msg.area MAX  Msg.area " + area; break;
            case 12: line = "#" + head.substr(0, 1 + next() % 16) + "OPUS Msg.area " + area; break;
            case 13:  // both tags: the name is read from far along the line
                line = "#" + head + "MAX  Msg.area x OPUS Msg.area " + std::string(next() % 40, '.') +
                       area + " AND SOME MORE OF THE LINE " + area;
                break;
            default: line = " " + head + "MAX  Read 12 msgs, Msg.area in the text"; break;
        }
        log += line + ends[next() % 3];
    }
    return log;
}

// A table holding 240 areas already, so that the log's names overflow it.
void prefill(AreaTable& table) {
    table.clear();
    for (int k = 1; k <= 240; ++k) {
        table.slot(k).AREANAME = board::PADRIGHT("OLD" + std::to_string(k), 13, ' ');
    }
    table.reindex();
}

// The table of prefill() read line by line, or scanned.
Outcome line_by_line(const std::string& log) {
    AreaTable start;
    prefill(start);
    return scan_outcome::line_by_line(log, start, kSysop, kToday);
}

Outcome scanned(const std::string& path, std::size_t chunk_size, int workers) {
    AreaTable start;
    prefill(start);
    return scan_outcome::scanned(path, start, kSysop, kToday, chunk_size, workers);
}

TEST(TalwickScan, ChunksAndThreadsGiveWhatTheLinesOneByOneGive) {
    struct Case {
        const char* what;
        std::string log;
    };
    const std::string small = mixed_log(6000, 7);
    const std::string large = mixed_log(400000, 11);
    const std::vector<Case> cases = {
        {"small", small},
        {"large", large},
        {"Ctrl-Z in the middle", large.substr(0, 150000) + "\x1a" + large.substr(150000)},
        {"no line end at the end", small + "# 12 Aug 14:03:07 MAX  Msg.area LASTONE"},
        {"empty", ""},
    };
    scratch::Dir dir;
    for (const Case& c : cases) {
        const std::string path = dir / "log";
        scratch::write_file(path, c.log);
        const Outcome expected = line_by_line(c.log);
        // Every line end and Ctrl-Z falls at every place relative to a chunk in the small chunks.
        const std::vector<std::size_t> sizes =
            c.log.size() < 10000 ? std::vector<std::size_t>{1, 2, 3, 7, 64, 129, 1000, 131072}
                                 : std::vector<std::size_t>{97, 4096, 65536, 131072};
        for (std::size_t chunk_size : sizes) {
            for (int workers : {0, 1, 3}) {
                const Outcome got = scanned(path, chunk_size, workers);
                EXPECT_TRUE(got == expected) << c.what << ", chunks of " << chunk_size << ", "
                                             << workers << " workers:" << differences(got, expected);
            }
        }
    }
}

TEST(TalwickScan, TheSameResultWhateverTheWorkersAreCalled) {
    // The log is long enough for the threads to run many rounds of the slot ring.
    const std::string log = mixed_log(2000000, 23);
    scratch::Dir dir;
    const std::string path = dir / "log";
    scratch::write_file(path, log);
    const Outcome expected = line_by_line(log);
    // The table filled, so names were skipped with a message beside their line numbers.
    EXPECT_EQ(expected.slots.size(), static_cast<std::size_t>(talwick::kSlots));
    EXPECT_NE(expected.screen.find("Maximum number of echo areas reached "), std::string::npos);
    for (int round = 0; round < 3; ++round) {
        const Outcome got = scanned(path, 8192, 4);
        EXPECT_TRUE(got == expected) << "round " << round << ":" << differences(got, expected);
    }
    const Outcome got = scanned(path, talwick::ScanOptions{}.chunk_size, -1);
    EXPECT_TRUE(got == expected) << "workers by processors:" << differences(got, expected);
}

TEST(TalwickScan, ALogThatCanOnlyBeReadInOrderGivesTheSame) {
    // A named pipe has no size and cannot be read at offsets: it is read in chunks, in order.
    const std::string log = mixed_log(300000, 5);
    const std::string ended = log.substr(0, 100000) + "\x1a" + log.substr(100000);
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved);  // the scan stops reading at the Ctrl-Z
    scratch::Dir dir;
    for (const std::string* text : {&log, &ended}) {
        const Outcome expected = line_by_line(*text);
        for (std::size_t chunk_size : {97, 65536}) {
            const std::string path = dir / "pipe";
            ::unlink(path.c_str());
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            std::thread writer([&] {
                const int fd = ::open(path.c_str(), O_WRONLY);
                for (std::size_t done = 0; fd >= 0 && done < text->size();) {
                    const ssize_t wrote = ::write(fd, text->data() + done, text->size() - done);
                    if (wrote <= 0) break;
                    done += static_cast<std::size_t>(wrote);
                }
                if (fd >= 0) ::close(fd);
            });
            const Outcome got = scanned(path, chunk_size, 3);
            writer.join();
            EXPECT_TRUE(got == expected) << (text == &log ? "whole" : "Ctrl-Z") << ", chunks of "
                                         << chunk_size << ":" << differences(got, expected);
        }
    }
    ::sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace
