// The area entries talwick counts, each told in full, for the usage history: the log read with
// the counter's own line rules, and an entry counted at most once per caller session and area,
// never in the sysop's sessions, every area once before a log's first session start.
//
// Unlike the area table this keeps every name apart (no ten-character key, no 255 slots, no
// count limit): an area here is the whole 13-character name the table would store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "talwick/convertdate.h"
#include "talwick/scan.h"

namespace talwick {

// One counted entry. The texts point into the log's line and last only for the call.
struct CountedEntry {
    std::string_view area;          // the name as the area table stores it (12 or 13 characters)
    std::uint16_t day = 0;          // day number of the line's date, as talwick makes it
    std::string_view time;          // columns 10 to 17 of the line ("14:03:07")
    std::string_view caller;        // the session's caller; empty before the first session start
    std::uint16_t session_day = 0;  // day number of the session start's date; 0 before the first
    std::string_view session_time;  // columns 10 to 17 of the session-start line
    // The first entry counted in its session (the first of a log's entries before any session
    // start is one too): a log that holds a session twice tells each time apart by this.
    bool opens_session = false;
    // The month of the line's date and of the session start's date as talwick reads them:
    // 1 to 12, 0 for a blank month, 13 for a name that is no month (0 before the first session).
    std::uint8_t month = 0;
    std::uint8_t session_month = 0;
};

// The month number (0 to 13, as above) of a log line's date text ("12 Aug").
std::uint8_t month_of_date(std::string_view date_text);

// The entries counted in one window of the log, in log order, each name listed once a window.
struct CountedWindow {
    struct Entry {
        std::uint16_t day = 0;
        std::uint16_t session_day = 0;
        std::uint32_t area = 0;    // its place in `areas`
        std::uint32_t caller = 0;  // its place in `callers`
        char time[8];
        char session_time[8];
        std::uint8_t time_length = 0;
        std::uint8_t session_time_length = 0;
        bool opens_session = false;
        std::uint8_t month = 0;
        std::uint8_t session_month = 0;
    };
    std::vector<std::string> areas;    // in the order they are first counted in the window
    std::vector<std::string> callers;  // the same
    std::vector<Entry> entries;

    CountedEntry entry(const Entry& item) const;
};

class CountedEntrySink {
  public:
    virtual ~CountedEntrySink() = default;
    virtual void counted(const CountedEntry& entry) = 0;
    // The entries of a window, after every entry before them; by default each told to counted().
    virtual void counted(const CountedWindow& window);
};

// The sysop name as talwick's -S switch makes it from `switch_value` ("Aldo_Quern").
std::string sysop_name_from_switch(std::string_view switch_value);

// The caller named in a session-start line from `column`: up to a comma, "(" or the word
// " calling" or " entering", blanks at both ends removed, a to z made A to Z.
std::string caller_name(std::string_view line, std::size_t column);

// Reads all of `log` in order (memory fixed whatever its size) and tells `sink` every entry
// counted. `progress` is called after each piece read with the bytes read so far. Returns the
// number of lines. A read error raises the I/O error stop.
std::int64_t read_counted_entries(board::InFile& log, std::string_view SYSOPNAME,
                                  const RunDate& today, CountedEntrySink& sink,
                                  const std::function<void(std::uint64_t)>& progress = {});

// The same, with a log of known size read as talwick's scan reads it: in windows, examined
// by worker threads; what they find is told to `sink` in log order, as read_counted_entries
// tells it. `progress` is called after each window with the bytes of the log up to its end.
std::int64_t scan_counted_entries(board::InFile& log, std::string_view SYSOPNAME,
                                  const RunDate& today, CountedEntrySink& sink,
                                  const std::function<void(std::uint64_t)>& progress = {},
                                  ScanOptions options = {});

}  // namespace talwick
