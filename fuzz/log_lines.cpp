// Fuzz target: the log reader and the line rules on arbitrary bytes.
//
// Input: three choice bytes (chunk size and worker threads, sysop name and today's month, slots
// filled beforehand with their counts), then the log's bytes. The reader's lines are compared
// with a plain reading of the same bytes, and after every line the area table must still hold: at most 255
// slots, filled from slot 1 without gaps, every name 13 characters and unchanged once stored,
// every key found at its own slot, no count lower than before or below zero, no count raised by
// more than one, every date a day number of 16 bits. The table and the session flags must also
// equal those of a plain reading of the rules (every search over the whole line, every slot
// found by a scan from slot 1), and the table-full lines on the screen those it gives. Last, the
// whole log scanned in chunks, on worker threads or not, must give the table, the flags, the line
// count and the screen that examining its lines one by one gives.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "common/text_chunks.h"
#include "common/text.h"
#include "fuzz/support.h"
#include "talwick/areas.h"
#include "talwick/lines.h"
#include "talwick/scan.h"

namespace {

constexpr std::size_t kMaxLine = 128;

// The log's lines read the simple way: Ctrl-Z ends the text; a line ends at CR, CR LF or LF;
// a last line without an end counts when it holds a character; each line is cut to 128.
std::vector<std::string> plain_lines(std::string_view text) {
    const std::size_t mark = text.find('\x1a');
    if (mark != std::string_view::npos) text = text.substr(0, mark);
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(i, kMaxLine));
            break;
        }
        lines.emplace_back(text.substr(i, std::min(end - i, kMaxLine)));
        i = end + 1;
        if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

const char* const kSysops[] = {"ALDO QUERN", "", "A", "JOHN DOE", "SYSOP"};

// The line rules and the area table read the plain way, line by line as they are written down:
// every position found by a search over the whole line, every slot found by a scan from slot 1.
// The program's own rules search less and keep an index; both must give the same table.
class PlainRules {
  public:
    PlainRules(std::string SYSOPNAME, talwick::RunDate today)
        : SYSOPNAME_(std::move(SYSOPNAME)), today_(today) {}

    std::vector<talwick::NEWREC> STATS;  // slot k is STATS[k - 1]
    std::array<bool, talwick::kSlots> UPDATED{};
    std::string messages;  // the table-full lines, one per dropped entry, as the screen shows them

    void examine(std::string_view line) {
        if (line.empty()) return;
        const char marker = line[0];
        const std::size_t n = SYSOPNAME_.size();
        std::string CALLER;
        if (marker == '+' &&
            at(line, "SXF2 Begin") + at(line, "SXF1 Begin") + at(line, "OSXP Begin") == 19) {
            CALLER = board::UPPER(board::copy(line, 30, n));
        }
        if (marker == '=' && board::copy(line, 19, 4) == "BWMX" &&
            at(line, "entering The Blue Wave Mail") > 0) {
            CALLER = board::UPPER(board::copy(line, 24, n));
        }
        if (marker == '+' && at(line, "calling") > 30) {
            CALLER = board::UPPER(board::copy(line, 24, n));
        }
        if (!CALLER.empty()) UPDATED.fill(CALLER == SYSOPNAME_);
        if (marker == '#' || marker == ':') {
            const std::size_t p = at(line, "MAX  Msg.area") + at(line, "OPUS Msg.area");
            if (p > 0) enter(line, board::copy(line, p + 14, 13), false);
        }
        if (marker == '^' &&
            at(line, "SXF2  Area") + at(line, "SXF1  Area") + at(line, "OSXP  Area") > 0) {
            enter(line, board::copy(line, 31, 15), false);
        }
        if (marker == '+' && at(line, "BWMX Bundled") == 19) {
            enter(line, board::copy(line, 54, 15), true);
        }
    }

  private:
    static std::size_t at(std::string_view line, std::string_view word) {
        const std::size_t p = line.find(word);
        return p == std::string_view::npos ? 0 : p + 1;
    }

    void enter(std::string_view line, std::string_view text, bool blue_wave) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        std::string LOGAREA = board::UPPER(text);
        LOGAREA.resize(13, ' ');
        if (blue_wave) {
            if (LOGAREA.compare(0, 10, "LOCAL BASE") == 0) {
                LOGAREA =
                    LOGAREA.substr(11, 2) + (LOGAREA[12] == ' ' ? "" : " ") + LOGAREA.substr(0, 10);
            } else {
                LOGAREA = "?? " + LOGAREA.substr(0, 10);
            }
        }
        if (LOGAREA.size() >= 2 && LOGAREA[1] == ' ') LOGAREA = (" " + LOGAREA).substr(0, 13);
        std::size_t k = 0;
        while (k < STATS.size() && board::LAST(10, STATS[k].AREANAME) != board::LAST(10, LOGAREA)) {
            ++k;
        }
        if (k == STATS.size()) {
            if (STATS.size() == talwick::kSlots) {
                messages += board::cp437_to_utf8("Maximum number of echo areas reached " + LOGAREA +
                                                 " skipped.") +
                            "\n";
                return;
            }
            STATS.push_back(talwick::NEWREC{LOGAREA});
        }
        if (UPDATED[k]) return;
        talwick::NEWREC& area = STATS[k];
        if (area.NEWCOUNT < 32767) ++area.NEWCOUNT;
        if (area.OLDCOUNT < 32767) ++area.OLDCOUNT;
        UPDATED[k] = true;
        const std::int32_t day = talwick::CONVERTDATE(board::copy(line, 3, 6), today_);
        if (area.FIRSTDATE == 0 || area.FIRSTDATE > day) {
            if (area.LASTDATE == 0) area.LASTDATE = area.FIRSTDATE;
            area.FIRSTDATE = day;
        } else if (area.LASTDATE < day) {
            area.LASTDATE = day;
        }
    }

    std::string SYSOPNAME_;
    talwick::RunDate today_;
};

struct Counts {
    std::int16_t OLDCOUNT;
    std::int16_t NEWCOUNT;
};

void check_table(const talwick::AreaTable& table, const std::vector<std::string>& names,
                 const std::vector<Counts>& before) {
    using fuzz::check;
    check(table.used >= 0 && table.used <= talwick::kSlots, "used out of range");
    check(static_cast<std::size_t>(table.used) >= before.size(), "a slot was lost");
    for (int k = 1; k <= talwick::kSlots; ++k) {
        const talwick::NEWREC& area = table.slot(k);
        if (k > table.used) {
            if (!(area == talwick::NEWREC{})) {
                fuzz::fail("a slot after the last used one is not clear", std::to_string(k));
            }
            continue;
        }
        check(area.AREANAME.size() == talwick::kAreaNameLength, "name not 13 characters",
              area.AREANAME);
        check(area.OLDCOUNT >= 0 && area.NEWCOUNT >= 0, "count below zero");
        check(area.FIRSTDATE >= 0 && area.FIRSTDATE <= 0xFFFF, "first date not 16 bits");
        check(area.LASTDATE >= 0 && area.LASTDATE <= 0xFFFF, "last date not 16 bits");
        const std::size_t at = static_cast<std::size_t>(k - 1);
        if (at < names.size()) check(area.AREANAME == names[at], "a stored name changed");
        if (at < before.size()) {
            const int old_up = area.OLDCOUNT - before[at].OLDCOUNT;
            const int new_up = area.NEWCOUNT - before[at].NEWCOUNT;
            check(old_up >= 0 && new_up >= 0, "a count went down", area.AREANAME);
            check(old_up <= 1 && new_up <= 1, "a count rose by more than one", area.AREANAME);
        } else {
            check(area.OLDCOUNT <= 1 && area.NEWCOUNT <= 1, "a new slot counted more than once");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Choices choices(data, size);
    const std::uint8_t read_choice = choices.byte();
    const std::uint8_t name_choice = choices.byte();
    const std::uint8_t fill_choice = choices.byte();
    const std::string_view log = choices.rest();

    const std::size_t read_size =
        read_choice >= 240 ? board::ChunkReader::kDefaultChunk : 1 + read_choice % 64;
    const int workers = (read_choice & 0x80) != 0 ? 2 : 0;
    const std::string SYSOPNAME = kSysops[name_choice % std::size(kSysops)];
    const talwick::RunDate today{1991, static_cast<std::uint16_t>(1 + (name_choice >> 4) % 12)};

    // Slots filled before the log, as a loaded data file would leave them, so that a short input
    // can reach a full table and counts at their limit.
    talwick::AreaTable table;
    table.clear();
    const int prefilled = fill_choice >= 200 ? 255 - (fill_choice - 200) % 8 : fill_choice % 8;
    static const std::int16_t kStartCounts[] = {0, 1, 32766, 32767};
    for (int k = 1; k <= prefilled; ++k) {
        talwick::NEWREC& area = table.slot(k);
        area.AREANAME = board::PADLEFT("SLOT " + std::to_string(k), talwick::kAreaNameLength, ' ');
        area.OLDCOUNT = kStartCounts[(k + fill_choice) % 4];
        area.NEWCOUNT = kStartCounts[(k * 3 + fill_choice) % 4];
    }
    table.reindex();
    const talwick::AreaTable start = table;

    const std::string path = fuzz::scratch_dir() + "/log";
    fuzz::put_file(path, log);
    board::InFile file;
    fuzz::check(file.try_open(path, "fuzz"), "log cannot be opened");

    fuzz::StringSink sink;
    fuzz::FixedClock clock;
    board::Console console(sink, false, clock);
    const talwick::LineContext context{SYSOPNAME, today, console};

    PlainRules plain(SYSOPNAME, today);
    for (int k = 1; k <= table.used; ++k) plain.STATS.push_back(table.slot(k));

    const std::vector<std::string> expected = plain_lines(log);
    std::vector<std::string> names;
    std::vector<Counts> before;
    for (int k = 1; k <= table.used; ++k) {
        names.push_back(table.slot(k).AREANAME);
        before.push_back({table.slot(k).OLDCOUNT, table.slot(k).NEWCOUNT});
    }
    board::ChunkReader reader(file, kMaxLine, read_size);
    board::TextChunk chunk;
    std::size_t count = 0;
    try {
        bool more = true;
        while (more && reader.next(chunk)) {
            more = board::for_each_line(chunk, kMaxLine, [&](std::string_view line) {
                fuzz::check(count < expected.size(), "more lines than the text holds");
                if (line != expected[count]) fuzz::fail("line differs", std::to_string(count + 1));
                ++count;
                talwick::examine_line(line, table, context);
                plain.examine(line);
                check_table(table, names, before);
                fuzz::check(table.used == static_cast<int>(plain.STATS.size()),
                            "the rules filled another number of slots than the plain reading");
                for (int k = 1; k <= table.used; ++k) {
                    if (!(table.slot(k) == plain.STATS[static_cast<std::size_t>(k - 1)])) {
                        fuzz::fail("a slot differs from the plain reading", std::to_string(k));
                    }
                }
                fuzz::check(table.UPDATED == plain.UPDATED,
                            "session flags differ from the plain reading");
                for (int k = static_cast<int>(names.size()) + 1; k <= table.used; ++k) {
                    names.push_back(table.slot(k).AREANAME);
                }
                before.resize(static_cast<std::size_t>(table.used), Counts{-1, -1});
                for (int k = 1; k <= table.used; ++k) {
                    Counts& was = before[static_cast<std::size_t>(k - 1)];
                    const talwick::NEWREC& area = table.slot(k);
                    if (was.OLDCOUNT == area.OLDCOUNT && was.NEWCOUNT == area.NEWCOUNT) continue;
                    was = {area.OLDCOUNT, area.NEWCOUNT};
                    // The index finds a name the line added or counted at its own slot, as a scan
                    // from slot 1 would; every name is looked up once more at the end.
                    fuzz::check(talwick::GETAREA(table, area.AREANAME) == k,
                                "a stored name is found at another slot", area.AREANAME);
                }
            });
        }
    } catch (const board::IoError& error) {
        fuzz::fail("reading a regular file stopped", board::runtime_error_line(error));
    }
    fuzz::check(count == expected.size(), "fewer lines than the text holds");
    console.flush();
    fuzz::check(sink.text == plain.messages, "table-full lines", sink.text);
    // No two slots share a key: a name that matches a stored key is counted in that slot.
    std::set<std::string_view> keys;
    for (int a = 1; a <= table.used; ++a) {
        fuzz::check(talwick::GETAREA(table, table.slot(a).AREANAME) == a,
                    "a stored name is found at another slot", table.slot(a).AREANAME);
        fuzz::check(keys.insert(board::LAST(10, table.slot(a).AREANAME)).second,
                    "two slots share a key", table.slot(a).AREANAME);
    }
    file.close();

    // The whole log in chunks against its lines one by one, the counter set before each line.
    fuzz::StringSink by_line_sink;
    board::Console by_line_console(by_line_sink, false, clock);
    talwick::AreaTable by_line = start;
    const talwick::LineContext by_line_context{SYSOPNAME, today, by_line_console};
    std::int64_t number = 0;
    for (const std::string& line : expected) {
        by_line_console.counter(35, 12, 6, ++number);
        talwick::examine_line(line, by_line, by_line_context);
    }
    by_line_console.finish_counter();
    by_line_console.flush();

    fuzz::StringSink scan_sink;
    board::Console scan_console(scan_sink, false, clock);
    talwick::AreaTable scanned = start;
    const talwick::LineContext scan_context{SYSOPNAME, today, scan_console};
    board::InFile again;
    fuzz::check(again.try_open(path, "fuzz"), "log cannot be opened again");
    talwick::LogScan scan(again, kMaxLine, talwick::ScanOptions{read_size, workers});
    fuzz::check(scan.run(scanned, scan_context) == number, "the scan counted other lines");
    scan_console.finish_counter();
    scan_console.flush();
    fuzz::check(scanned.used == by_line.used && scanned.STATS == by_line.STATS,
                "the scan filled the table otherwise");
    fuzz::check(scanned.UPDATED == by_line.UPDATED, "the scan left other session flags");
    fuzz::check(scan_sink.text == by_line_sink.text, "the scan showed another screen",
                scan_sink.text);
    again.close();
    return 0;
}
