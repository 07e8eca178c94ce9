// Fuzz target: the log reader and the line rules on arbitrary bytes.
//
// Input: three choice bytes (chunk size and whether the log is a pipe; sysop name and today's
// month; slots filled beforehand with their counts, and which second reading is made), then the
// log's bytes; a hash of the whole input picks worker threads now and then. The log is a file, or
// a pipe, of the file system in memory (fuzz/support.h). The whole log scanned in chunks
// (at offsets on worker threads or not, or in order from a pipe) must give the area table, the
// session flags, the line count and the screen that the plain reading of the rules gives
// (tests/unit/plain_rules.h). Besides, for half of the inputs the reader's lines must be those of
// a plain reading of the bytes, and for the other half the lines examined one by one must give
// what the plain reading of the rules gives, as the scan must.
// The table must also hold together: at most 255 slots, filled from slot 1 without gaps, every name
// 13 characters, the loaded names unchanged, every name found at its own slot, no count below zero,
// every date a day number of 16 bits.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "common/text.h"
#include "common/text_chunks.h"
#include "fuzz/support.h"
#include "talwick/areas.h"
#include "talwick/lines.h"
#include "talwick/scan.h"
#include "tests/unit/plain_lines.h"
#include "tests/unit/plain_rules.h"

namespace {

constexpr std::size_t kMaxLine = 128;

const char* const kSysops[] = {"ALDO QUERN", "", "A", "JOHN DOE", "SYSOP"};

// What a reading of the log leaves.
struct Outcome {
    std::int64_t lines = 0;
    std::vector<talwick::NEWREC> slots;
    std::array<bool, talwick::kSlots> flags{};
    std::string screen;
};

// The table, flags, line count and screen that a reading left, against the plain reading's.
void check_same(const talwick::AreaTable& table, std::int64_t lines, board::Console& console,
                fuzz::StringSink& sink, const Outcome& expected, const char* how) {
    console.finish_counter();
    console.flush();
    const std::string what = std::string(how) + ": ";
    fuzz::check(lines == expected.lines, (what + "another line count").c_str());
    fuzz::check(table.used == static_cast<int>(expected.slots.size()),
                (what + "another number of slots").c_str());
    for (int k = 1; k <= table.used; ++k) {
        if (!(table.slot(k) == expected.slots[static_cast<std::size_t>(k - 1)])) {
            fuzz::fail((what + "a slot differs from the plain reading").c_str(), std::to_string(k));
        }
    }
    fuzz::check(table.UPDATED == expected.flags, (what + "other session flags").c_str());
    fuzz::check(sink.text == expected.screen, (what + "another screen").c_str(), sink.text);
}

// `table` is looked up in, so not to be used afterwards.
void check_table(talwick::AreaTable& table, const talwick::AreaTable& start) {
    using fuzz::check;
    check(table.used >= start.used && table.used <= talwick::kSlots, "used out of range");
    static const talwick::NEWREC free_slot{};
    for (int k = 1; k <= talwick::kSlots; ++k) {
        const talwick::NEWREC& area = table.slot(k);
        if (k > table.used) {
            check(area == free_slot, "a slot after the last used one is not clear");
            continue;
        }
        check(area.AREANAME.size() == talwick::kAreaNameLength, "name not 13 characters",
              area.AREANAME);
        if (k <= start.used)
            check(area.AREANAME == start.slot(k).AREANAME, "a loaded name changed");
        check(area.OLDCOUNT >= 0 && area.NEWCOUNT >= 0, "count below zero");
        check(area.FIRSTDATE >= 0 && area.FIRSTDATE <= 0xFFFF, "first date not 16 bits");
        check(area.LASTDATE >= 0 && area.LASTDATE <= 0xFFFF, "last date not 16 bits");
        check(talwick::GETAREA(table, area.AREANAME) == k, "a stored name is found at another slot",
              area.AREANAME);
    }
}

std::uint32_t fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Choices choices(data, size);
    const std::uint8_t read_choice = choices.byte();
    const std::uint8_t name_choice = choices.byte();
    const std::uint8_t fill_choice = choices.byte();
    const std::string_view log = choices.rest();

    // Chunks of 1 to 64 bytes, so that line ends fall at every place relative to one; in a long
    // log at most about 8 of them, each read costing a system call. Now and then one chunk
    // holds the whole log, as the default size does for any log the fuzzer makes.
    const std::size_t read_size =
        read_choice >= 240 ? log.size() + 1 + (read_choice - 240)
                           : std::max<std::size_t>(1 + read_choice % 64, log.size() / 8);
    // Worker threads for one input in 32 where the log is read at offsets, picked by a hash of
    // the whole input. Starting and stopping them costs five times the rest of a run (more on a
    // busy machine, where a thread waits to be run), and the fuzzer favours the inputs that reach
    // new code: with choice bits their offspring kept the threads, and up to one input in five
    // had them. A change anywhere in the input picks again.
    const int workers = (read_choice & 0x40) == 0 && fnv1a(data, size) % 32 == 0 ? 2 : 0;
    // Bit 4 of the fill byte (free below 200, and above it with every number of slots): the lines
    // examined one by one, or else the reader's lines. Each costs about as much as the scan.
    const bool one_by_one = (fill_choice & 0x10) != 0;
    const bool in_order = (read_choice & 0x40) != 0 && log.size() <= 65536;  // a pipe's capacity
    const std::string SYSOPNAME = kSysops[name_choice % std::size(kSysops)];
    const talwick::RunDate today{1991, static_cast<std::uint16_t>(1 + (name_choice >> 4) % 12)};
    fuzz::FixedClock clock;

    // Slots filled before the log, as a loaded data file would leave them, so that a short input
    // can reach a full table and counts at their limit. Each of these tables is made once, and
    // the tables the input is read into live on from input to input: making a table costs more
    // than the rest of a short run.
    static std::map<std::uint8_t, talwick::AreaTable> loaded;
    static talwick::AreaTable table;
    auto [found, made] = loaded.try_emplace(fill_choice);
    talwick::AreaTable& start = found->second;
    if (made) {
        start.clear();
        const int prefilled = fill_choice >= 200 ? 255 - (fill_choice - 200) % 8 : fill_choice % 8;
        static const std::int16_t kStartCounts[] = {0, 1, 32766, 32767};
        for (int k = 1; k <= prefilled; ++k) {
            talwick::NEWREC& area = start.slot(k);
            area.AREANAME =
                board::PADLEFT("SLOT " + std::to_string(k), talwick::kAreaNameLength, ' ');
            area.OLDCOUNT = kStartCounts[(k + fill_choice) % 4];
            area.NEWCOUNT = kStartCounts[(k * 3 + fill_choice) % 4];
        }
        start.reindex();
    }

    // The plain reading.
    const std::string bytes(log);
    const std::vector<std::string> lines = plain_lines(bytes, kMaxLine);
    Outcome expected;
    {
        fuzz::StringSink sink;
        board::Console console(sink, false, clock);
        plain::Rules rules(SYSOPNAME, today, console);
        rules.load(start);
        expected.lines = rules.read_lines(lines);
        console.finish_counter();
        console.flush();
        expected.slots = std::move(rules.STATS);
        expected.flags = rules.UPDATED;
        expected.screen = std::move(sink.text);
    }

    const std::string log_path = "LOG";
    fuzz::memory_files().put(log_path, log);

    // The reader's lines, chunk by chunk.
    if (!one_by_one) {
        board::InFile file;
        fuzz::check(file.try_open(log_path, "fuzz"), "log cannot be opened");
        board::ChunkReader reader(file, kMaxLine, read_size);
        board::TextChunk chunk;
        std::size_t count = 0;
        try {
            bool more = true;
            while (more && reader.next(chunk)) {
                more = board::for_each_line(chunk, kMaxLine, [&](std::string_view line) {
                    fuzz::check(count < lines.size(), "more lines than the text holds");
                    if (line != lines[count]) fuzz::fail("line differs", std::to_string(count + 1));
                    ++count;
                });
            }
        } catch (const board::IoError& error) {
            fuzz::fail("reading a file in memory stopped", board::runtime_error_line(error));
        }
        fuzz::check(count == lines.size(), "fewer lines than the text holds");
        file.close();
    }

    // The lines one by one, the counter set before each.
    if (one_by_one) {
        fuzz::StringSink sink;
        board::Console console(sink, false, clock);
        table = start;
        const talwick::LineContext context{SYSOPNAME, today, console};
        std::int64_t number = 0;
        for (const std::string& line : lines) {
            console.counter(35, 12, 6, ++number);
            talwick::examine_line(line, table, context);
        }
        check_same(table, number, console, sink, expected, "line by line");
        check_table(table, start);
    }

    // The whole log scanned.
    {
        fuzz::StringSink sink;
        board::Console console(sink, false, clock);
        table = start;
        const talwick::LineContext context{SYSOPNAME, today, console};
        board::InFile file;
        if (in_order) {
            fuzz::memory_files().put_pipe("PIPE", log);
            fuzz::check(file.try_open("PIPE", "fuzz"), "the pipe cannot be opened");
            fuzz::check(!file.seekable(), "the pipe can be read at offsets");
        } else {
            fuzz::check(file.try_open(log_path, "fuzz"), "log cannot be opened again");
        }
        std::int64_t number = 0;
        try {
            talwick::LogScan scan(file, kMaxLine, talwick::ScanOptions{read_size, workers});
            number = scan.run(table, context);
        } catch (const board::IoError& error) {
            fuzz::fail("scanning a file in memory stopped", board::runtime_error_line(error));
        }
        check_same(table, number, console, sink, expected, in_order ? "scan in order" : "scan");
        file.close();
    }
    return 0;
}
