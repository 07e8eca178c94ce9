// The usage history: one SQLite file of every area entry talwick counted, and the checks that
// make sure it is this program's file, of a schema it knows.
//
// Layout (schema 3; PRAGMA application_id 0x54574B53, PRAGMA user_version the schema number):
//   areas(id INTEGER PRIMARY KEY, name TEXT UNIQUE)     name as talwick stores it, trailing
//                                                       blanks removed (code page 437 bytes)
//   callers(id INTEGER PRIMARY KEY, name TEXT UNIQUE)   a session's caller, upper case; the
//                                                       entries before a log's first session
//                                                       start have caller 0, which has no row
//   entries(day, time, area, caller, session_day, session_time, repeat), all of them the key
//       day, session_day: day numbers (from 1 January 1900, day 0) as talwick makes them
//       time, session_time: seconds since midnight of the line's time; -1 when not hh:mm:ss
//       repeat: of the log's sessions with this caller and start, how many came before this
//       one (0 for the first; a log that holds a stretch twice holds its sessions twice)
//   imports(id, imported, log, lines, added, known)      one row per import
// Summaries of the entries, kept by the import with every entry it adds, read by the views:
//   area_days(area, day, entries)        the entries of an area on a day
//   area_callers(area, caller, entries)  a caller's entries of an area (caller 0 included)
//   day_hours(day, hour, entries)        the entries of a day's hour (0 to 23; -1: no time)
// The key makes an entry seen again (the same log twice, overlapping logs) known, not new.
// Schema 1 had no repeat; its entries become the first of theirs (repeat 0). Schema 2 had an
// index entries_by_area(area, day) and no summaries: they are made from its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "stats/sqlite.h"

namespace stats {

inline constexpr std::int64_t kApplicationId = 0x54574B53;
inline constexpr int kSchemaVersion = 3;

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
    kRead,    // the views: the file must exist and hold a history
    kImport,  // created when missing, brought up to the current schema
};

// How long a statement waits for another connection's lock, and what is told when it waits.
struct BusyWait {
    int budget_ms = 0;
    void (*on_wait)(void* context) = nullptr;  // called once, when the first wait begins
    void* context = nullptr;
    bool told = false;
};

// An open history: the connection and its busy-wait state.
class History {
  public:
    // Opens the history at `path`. Before anything is written the file is checked: a file of
    // another kind raises ForeignFile, a newer schema NewerSchema, both leaving it untouched.
    History(const std::string& path, OpenMode mode, BusyWait wait = {});
    Database& db() { return *db_; }

  private:
    BusyWait wait_;
    std::unique_ptr<Database> db_;
};

// Seconds since midnight of "hh:mm:ss"; -1 for any other text.
int seconds_of_time(std::string_view text);

}  // namespace stats
