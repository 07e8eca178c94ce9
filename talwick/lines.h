// The rules applied to every log line: session starts (which tell the sysop's own sessions from
// everybody else's) and the area-entry lines of Opus, Maximus, the SXF1/SXF2/OSXP programs and
// the Blue Wave door, each handed to the area table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/text_chunks.h"
#include "talwick/areas.h"
#include "talwick/convertdate.h"

namespace talwick {

// Of each log line, only its first 128 characters are examined.
inline constexpr std::size_t kInputLineMax = 128;

// What the rules read besides the line.
struct LineContext {
    std::string_view SYSOPNAME;
    const RunDate& today;
    board::Console& console;
};

// Examines one line (at most 128 characters) in file order.
void examine_line(std::string_view INPUTLINE, AreaTable& table, const LineContext& context);

// What the rules found in one chunk of the log, to be applied to the area table later, in file
// order: so the lines of several chunks can be examined at once, on other threads.
struct LineEvent {
    std::uint32_t line : 24 = 0;    // the line's number within its chunk, from 1
    std::uint32_t session : 1 = 0;  // a session verdict; otherwise an area entry
    std::uint32_t sysop : 1 = 0;    // the verdict: the caller is the sysop
    PreparedEntry entry;
};
// A chunk's lines are numbered in 24 bits.
inline constexpr std::size_t kMaxChunkLines = (std::size_t{1} << 24) - 1;

struct ChunkScan {
    std::uint32_t lines = 0;  // the lines of the chunk
    bool ended = false;       // a Ctrl-Z in the chunk ended the log (or it was the last window)
    std::vector<LineEvent> events;
    DateMemo dates;
};

// Examines every line of `chunk` (each cut to `max_line` characters) into `scan`. Reads nothing
// but its arguments.
void scan_chunk(const board::TextChunk& chunk, std::size_t max_line, std::string_view SYSOPNAME,
                const RunDate& today, ChunkScan& scan);
// The same for the lines of a window of the log.
void scan_chunk(const board::TextWindow& window, std::size_t max_line, std::string_view SYSOPNAME,
                const RunDate& today, ChunkScan& scan);

// Applies what `scan` found to the table, as examining its lines one by one would, its first line
// being line `lines_before` + 1 of the log. The console's counter (column 35, row 12, 6 wide) is
// set to the chunk's first line and its last, and to an entry's line before anything the entry
// writes on the console.
void apply_chunk(const ChunkScan& scan, std::int64_t lines_before, AreaTable& table,
                 const LineContext& context);

// What the rules find, told line by line as it is found, with the line: for a reader that keeps
// more of each line than the area table does (the usage history).
class LineObserver {
public:
    virtual ~LineObserver() = default;
    // A session starts; the caller's name starts at column `name_column` of `line`.
    virtual void session(std::string_view line, std::size_t name_column, bool is_sysop) = 0;
    // An area entry of `line`, its name and day number as CHECKENTRY takes them.
    virtual void entry(std::string_view line, const PreparedEntry& entry) = 0;
};

// Examines every line of `chunk` (each cut to `max_line` characters) for `observer`, adding one
// to `lines` for each. Returns false when a Ctrl-Z in the chunk ended the log.
bool observe_chunk(const board::TextChunk& chunk, std::size_t max_line, std::string_view SYSOPNAME,
                   const RunDate& today, DateMemo& dates, LineObserver& observer,
                   std::int64_t& lines);
// The same for the lines of a window of the log; false also when it is the last window.
bool observe_chunk(const board::TextWindow& window, std::size_t max_line,
                   std::string_view SYSOPNAME, const RunDate& today, DateMemo& dates,
                   LineObserver& observer, std::int64_t& lines);

// The area name of an entry: leading blanks removed, upper case, exactly 13 characters.
std::string normalise_area(std::string_view area_text);

// The Blue Wave naming of a 13-character bundle name: local bases "LOCAL BASE n" become
// "n LOCAL BASE", every other area "?? " and its first ten characters.
std::string blue_wave_name(const std::string& LOGAREA);

}  // namespace talwick
