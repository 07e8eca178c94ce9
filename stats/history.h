// The usage history: one SQLite file of every area entry talwick counted, and the checks that
// make sure it is this program's file, of a schema it knows.
//
// Layout (schema 6; PRAGMA application_id 0x54574B53, PRAGMA user_version the schema number):
//   areas(id INTEGER PRIMARY KEY, name TEXT UNIQUE)     name as talwick stores it, trailing
//                                                       blanks removed (code page 437 bytes)
//   callers(id INTEGER PRIMARY KEY, name TEXT UNIQUE)   a session's caller, upper case; the
//                                                       entries before a log's first session
//                                                       start have caller 0, which has no row
//   sessions(day, time, caller, repeat, entries)        one row per caller session, its
//       entries packed in a blob (sessions.h)
//   loose_entries(day, time, area, caller, session_day, session_time, repeat)   an entry that
//       does not fit in a session's blob, all of it the key
//   imports(id, imported, log, lines, added, known)      one row per import
// The view entries(day, time, area, caller, session_day, session_time, repeat) has one row per
// entry, of both:
//       day, session_day: day numbers (from 1 January 1900, day 0) as talwick makes them
//       time, session_time: seconds since midnight of the line's time; -1 when not hh:mm:ss
//       repeat: of the log's sessions with this caller and start, how many came before this
//       one (0 for the first; a log that holds a stretch twice holds its sessions twice)
// Summaries of the entries, kept by the import with every entry it adds, read by the views:
//   day_area_counts(day, areas)          a day's areas and their entries, packed in a blob
//                                        (area_counts.h)
//   caller_area_counts(caller, areas)    a caller's areas and their entries, the same way
//                                        (caller 0 included)
//   day_hours(day, hour, entries)        the entries of a day's hour (0 to 23; -1: no time)
//   area_spans(area, first_day, last_day)  the first and last day of an area's entries
// The views area_days(area, day, entries) and area_callers(area, caller, entries) show them a
// row per area and day, and per area and caller.
// An entry is known, not new, when the history holds one with all of its columns the same
// (the same log twice, overlapping logs). Schema 1 had no repeat; its entries become the first
// of theirs (repeat 0). Schema 2 had an index entries_by_area(area, day) and no summaries: they
// are made from its entries. Schema 3 kept a table of one row per entry: its rows are packed.
// Schemas 3 and 4 kept area_days as a table of a row for each area and day, schemas 3 to 5
// area_callers as a table of a row for each area and caller: they are packed.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "stats/sqlite.h"

namespace stats {

inline constexpr std::int64_t kApplicationId = 0x54574B53;
inline constexpr int kSchemaVersion = 6;

// The file at the path is not a history of this program; nothing was written to it.
struct ForeignFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The history has a newer schema than this program knows; nothing was written to it.
struct NewerSchema : std::runtime_error {
    explicit NewerSchema(int version)
        : std::runtime_error("schema " + std::to_string(version)), version(version) {}
    int version;
};
// A history to read does not exist (or holds nothing yet).
struct NoHistory : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class OpenMode {
    kRead,    // the views: the file must exist and hold a history; it is never written, and no
              // file is made beside it (it is read where nothing may be written: a full disk,
              // a read-only file, directory or mount)
    kImport,  // created when missing, brought up to the current schema
};

// How long a statement waits for another connection's lock, and what is told when it waits.
struct BusyWait {
    int budget_ms = 0;
    void (*on_wait)(void* context) = nullptr;  // called once, when the first wait begins
    void* context = nullptr;
    bool told = false;
};

// The path of a history kept in the connection's memory alone (for the fuzz target and tests):
// nothing on any disk.
inline constexpr const char* kInMemory = ":memory:";

// An open history: the connection and its busy-wait state.
//
// An import keeps the history in WAL mode while it writes, so that views read the figures of
// before or after it meanwhile, and leaves it in rollback-journal mode when it is done: at rest
// the history is one file, which a view reads without making any. A new history is made under a
// temporary name beside it (temp_names.h) and put in place by finish_import(), so an
// import that fails leaves no file.
class History {
  public:
    // Opens the history at `path`. Before anything is written the file is checked: a file of
    // another kind raises ForeignFile, a newer schema NewerSchema, both leaving it untouched.
    History(const std::string& path, OpenMode mode, BusyWait wait = {});
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    Database& db() { return *db_; }
    // The file an import writes its pages to: the new history's temporary file, or the
    // write-ahead log of one in place.
    std::string file_written() const { return temporary_.empty() ? path_ + "-wal" : temporary_; }
    // True when this import makes the history.
    bool is_new() const { return !temporary_.empty(); }
    // After an import's commit: a new history put in place under its name, an existing one
    // left in rollback-journal mode unless a view is reading it. The connection is closed.
    void finish_import();

  private:
    void open(OpenMode mode);
    // Closes the connection; removes a new history that is not in place.
    void discard();

    std::string path_;
    std::string temporary_;  // the new history's name until it is in place
    BusyWait wait_;
    std::unique_ptr<Database> db_;
};

// A new history could not be made or put in place: another import made one meanwhile (code
// 0), or the file could not be made or linked (the DOS error number).
struct HistoryNotPlaced : std::runtime_error {
    HistoryNotPlaced(const std::string& what, int dos_code)
        : std::runtime_error(what), code(dos_code) {}
    int code;
};

// Seconds since midnight of "hh:mm:ss"; -1 for any other text.
inline int seconds_of_time(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return -1;
    auto two = [&](std::size_t at) {
        const char a = text[at], b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        return (a - '0') * 10 + (b - '0');
    };
    const int h = two(0), m = two(3), s = two(6);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
    return h * 3600 + m * 60 + s;
}

}  // namespace stats
