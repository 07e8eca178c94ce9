// What a reading of a log leaves (the area table's slots and session flags, the line count and
// the screen), taken line by line or by the scan, and a failure message naming what differs:
// the tests compare the fast scan with slower readings through these.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "talwick/areas.h"
#include "talwick/lines.h"
#include "talwick/scan.h"
#include "tests/unit/console_fakes.h"
#include "tests/unit/plain_lines.h"

namespace scan_outcome {

struct Outcome {
    std::int64_t lines = 0;
    std::vector<talwick::NEWREC> slots;
    std::array<bool, talwick::kSlots> flags{};
    std::string screen;

    bool operator==(const Outcome&) const = default;
};

// Which parts differ, for the failure message: the first slot that differs in full, the screen
// around the first byte that differs.
inline std::string differences(const Outcome& got, const Outcome& expected) {
    std::string out;
    if (got.lines != expected.lines) {
        out +=
            " lines " + std::to_string(got.lines) + " not " + std::to_string(expected.lines) + ";";
    }
    for (std::size_t k = 0; k < std::max(got.slots.size(), expected.slots.size()); ++k) {
        const talwick::NEWREC none{"(none)"};
        const talwick::NEWREC& a = k < got.slots.size() ? got.slots[k] : none;
        const talwick::NEWREC& b = k < expected.slots.size() ? expected.slots[k] : none;
        if (a == b) continue;
        out += " slot " + std::to_string(k + 1) + " [" + a.AREANAME + " " +
               std::to_string(a.OLDCOUNT) + " " + std::to_string(a.NEWCOUNT) + " " +
               std::to_string(a.FIRSTDATE) + " " + std::to_string(a.LASTDATE) + "] not [" +
               b.AREANAME + " " + std::to_string(b.OLDCOUNT) + " " + std::to_string(b.NEWCOUNT) +
               " " + std::to_string(b.FIRSTDATE) + " " + std::to_string(b.LASTDATE) + "];";
        break;
    }
    if (got.flags != expected.flags) out += " flags;";
    if (got.screen != expected.screen) {
        std::size_t at = 0;
        while (at < got.screen.size() && at < expected.screen.size() &&
               got.screen[at] == expected.screen[at]) {
            ++at;
        }
        const std::size_t from = at < 100 ? 0 : at - 100;
        out += " screen from byte " + std::to_string(at) + ": [" + got.screen.substr(from, 200) +
               "] not [" + expected.screen.substr(from, 200) + "];";
    }
    return out;
}

// The table as the run leaves it, and what the run showed.
inline Outcome outcome_of(const talwick::AreaTable& table, std::int64_t lines,
                          fakes::Transcript& screen) {
    screen.console.finish_counter();
    Outcome out;
    out.lines = lines;
    out.slots.assign(table.STATS.begin(), table.STATS.begin() + table.used);
    out.flags = table.UPDATED;
    out.screen = screen.text();
    return out;
}

// The lines of `log` one by one into a copy of `start`, the counter set before each.
inline Outcome line_by_line(const std::string& log, const talwick::AreaTable& start,
                            const std::string& SYSOPNAME, const talwick::RunDate& today) {
    fakes::Transcript screen;
    talwick::AreaTable table = start;
    const talwick::LineContext context{SYSOPNAME, today, screen.console};
    std::int64_t count = 0;
    for (const std::string& line : plain_lines(log)) {
        screen.console.counter(35, 12, 6, ++count);
        talwick::examine_line(line, table, context);
    }
    return outcome_of(table, count, screen);
}

// The log at `path` scanned into a copy of `start`.
inline Outcome scanned(const std::string& path, const talwick::AreaTable& start,
                       const std::string& SYSOPNAME, const talwick::RunDate& today,
                       std::size_t chunk_size, int workers) {
    fakes::Transcript screen;
    talwick::AreaTable table = start;
    const talwick::LineContext context{SYSOPNAME, today, screen.console};
    board::InFile file;
    file.open(path, "test");
    talwick::LogScan scan(file, 128, talwick::ScanOptions{chunk_size, workers});
    const std::int64_t lines = scan.run(table, context);
    return outcome_of(table, lines, screen);
}

}  // namespace scan_outcome
