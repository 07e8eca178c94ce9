// Opening the usage history: checks first, then WAL mode and the schema's migrations.
#include "stats/history.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/files.h"
#include "common/temp_names.h"
#include "stats/area_counts.h"
#include "stats/reasons.h"
#include "stats/sessions.h"

namespace stats {
namespace {

// Each migration takes the schema from its index to the next version.
const char* const kMigrations[] = {
    // 0 to 1: the first layout.
    "CREATE TABLE areas(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE callers(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE entries(day INTEGER NOT NULL, time INTEGER NOT NULL, area INTEGER NOT NULL,"
    " caller INTEGER NOT NULL, session_day INTEGER NOT NULL, session_time INTEGER NOT NULL,"
    " PRIMARY KEY(day, time, area, caller, session_day, session_time)) WITHOUT ROWID;"
    "CREATE INDEX entries_by_area ON entries(area, day);"
    "CREATE TABLE imports(id INTEGER PRIMARY KEY, imported TEXT NOT NULL, log TEXT NOT NULL,"
    " lines INTEGER NOT NULL, added INTEGER NOT NULL, known INTEGER NOT NULL);",
    // 1 to 2: an entry's key also holds the number of its session among the identical ones
    // of its log; the entries there are the first of theirs.
    "CREATE TABLE entries_2(day INTEGER NOT NULL, time INTEGER NOT NULL, area INTEGER NOT NULL,"
    " caller INTEGER NOT NULL, session_day INTEGER NOT NULL, session_time INTEGER NOT NULL,"
    " repeat INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(day, time, area, caller, session_day, session_time, repeat)) WITHOUT ROWID;"
    "INSERT INTO entries_2(day, time, area, caller, session_day, session_time)"
    " SELECT day, time, area, caller, session_day, session_time FROM entries;"
    "DROP TABLE entries;"
    "ALTER TABLE entries_2 RENAME TO entries;"
    "CREATE INDEX entries_by_area ON entries(area, day);",
    // 2 to 3: the summaries the views read (made from the entries, below); the index by area,
    // a second copy of every entry, gives way to them.
    "DROP INDEX entries_by_area;",
    // 3 to 4: the entries packed by session (sessions.h), moved over by pack_entries_table();
    // the days of the areas by day first, so that a night's rows come together at the end, and
    // each area's first and last day beside them.
    "DROP TABLE entries;"
    "CREATE TABLE area_days_4(area INTEGER NOT NULL, day INTEGER NOT NULL,"
    " entries INTEGER NOT NULL, PRIMARY KEY(day, area)) WITHOUT ROWID;"
    "INSERT INTO area_days_4 SELECT area, day, entries FROM area_days ORDER BY day, area;"
    "DROP TABLE area_days;"
    "ALTER TABLE area_days_4 RENAME TO area_days;"
    "CREATE TABLE area_spans(area INTEGER PRIMARY KEY, first_day INTEGER NOT NULL,"
    " last_day INTEGER NOT NULL);"
    "INSERT INTO area_spans SELECT area, min(day), max(day) FROM area_days GROUP BY area;",
    // 4 to 5: the areas' days packed by day (area_counts.h), moved over by pack_area_counts();
    // area_days becomes a view of them.
    "DROP TABLE area_days;",
    // 5 to 6: the callers' areas packed by caller the same way; area_callers becomes a view.
    "DROP TABLE area_callers;",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

// The summaries of the entries (history.h) in `schema`, made from its entries: "main" when an
// import brings a history to schema 3, "temp" when a view reads an older one as it is.
std::string summaries_made(const std::string& schema) {
    return "CREATE TABLE " + schema +
           ".area_days(area INTEGER NOT NULL, day INTEGER NOT NULL,"
           " entries INTEGER NOT NULL, PRIMARY KEY(day, area)) WITHOUT ROWID;"
           "CREATE TABLE " +
           schema +
           ".area_callers(area INTEGER NOT NULL, caller INTEGER NOT NULL,"
           " entries INTEGER NOT NULL, PRIMARY KEY(area, caller)) WITHOUT ROWID;"
           "CREATE TABLE " +
           schema +
           ".day_hours(day INTEGER NOT NULL, hour INTEGER NOT NULL,"
           " entries INTEGER NOT NULL, PRIMARY KEY(day, hour)) WITHOUT ROWID;"
           "INSERT INTO " +
           schema +
           ".area_days SELECT area, day, count(*) FROM main.entries GROUP BY day, area;"
           "INSERT INTO " +
           schema +
           ".area_callers SELECT area, caller, count(*) FROM main.entries"
           " GROUP BY area, caller;"
           "INSERT INTO " +
           schema +
           ".day_hours SELECT day, CASE WHEN time >= 0 THEN time / 3600 ELSE -1 END, count(*)"
           " FROM main.entries GROUP BY 1, 2;";
}

// Waits in steps of 10 ms up to the budget, telling once that it waits.
int busy_handler(void* state_pointer, int count) {
    auto* state = static_cast<BusyWait*>(state_pointer);
    if (count * 10 >= state->budget_ms) return 0;
    if (!state->told) {
        state->told = true;
        if (state->on_wait != nullptr) state->on_wait(state->context);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
}

// Runs `sql`, waiting by the busy handler's rule while another connection holds the lock it
// needs: a change of journal mode is refused at once rather than waited for by SQLite itself.
void exec_waiting(Database& db, const char* sql, BusyWait& wait) {
    for (int count = 0;; ++count) {
        try {
            db.exec(sql);
            return;
        } catch (const SqliteError& error) {
            if (error.primary() != SQLITE_BUSY || busy_handler(&wait, count) == 0) throw;
        }
    }
}

bool file_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// True when the file's header says WAL mode and no import has its WAL files beside it: a
// history left in WAL mode by an earlier version. Read as it stands (immutable), nothing is
// made beside it.
bool wal_at_rest(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[20] = {};
    if (!file.read(header, sizeof header)) return false;
    const bool wal = header[18] == 2 && header[19] == 2;
    return wal && !file_exists(path + "-wal") && !file_exists(path + "-shm");
}

// A new empty file beside `path` for a new history, readable by all as SQLite makes a new
// file; its name.
std::string make_temporary(const std::string& path) {
    std::string name;
    const int fd = board::make_temp(path, board::TempRole::kNew, name);
    if (fd < 0) throw HistoryNotPlaced(path, board::dos_error(errno, board::IoOp::kWrite));
    board::file_system().fchmod(fd, 0644);
    board::file_system().close(fd);
    return name;
}

void remove_quietly(const std::string& path) {
    const int saved = errno;
    board::file_system().unlink(path);
    errno = saved;
}

// The file's kind, read without writing: SQLITE_NOTADB and the like become ForeignFile.
struct Kind {
    std::int64_t application_id = 0;
    int version = 0;
    std::int64_t tables = 0;
};

Kind read_kind(Database& db) {
    try {
        Kind kind;
        kind.application_id = db.single_int("PRAGMA application_id");
        kind.version = static_cast<int>(db.single_int("PRAGMA user_version"));
        kind.tables = db.single_int("SELECT count(*) FROM sqlite_master");
        return kind;
    } catch (const SqliteError& error) {
        if (error.primary() == SQLITE_NOTADB || error.primary() == SQLITE_CORRUPT) {
            throw ForeignFile(error.what());
        }
        throw;
    }
}

}  // namespace

History::History(const std::string& path, OpenMode mode, BusyWait wait) : path_(path), wait_(wait) {
    try {
        open(mode);
    } catch (...) {
        // A new history that could not be set up leaves no file.
        discard();
        throw;
    }
}

void History::open(OpenMode mode) {
    const std::string& path = path_;
    const bool exists = path == kInMemory || file_exists(path);
    if (!exists && mode == OpenMode::kRead) throw NoHistory(path);
    std::error_code no_error;
    if (exists && std::filesystem::is_directory(path, no_error)) {
        throw UnreadableFile("the history", path, board::dos::kAccessDenied);
    }
    if (path == kInMemory) {
        db_ = std::make_unique<Database>(path, DatabaseAccess::kCreate);
    } else if (mode == OpenMode::kRead) {
        db_ = std::make_unique<Database>(
            path, wal_at_rest(path) ? DatabaseAccess::kImmutable : DatabaseAccess::kReadOnly);
    } else if (!exists) {
        temporary_ = make_temporary(path);
        db_ = std::make_unique<Database>(temporary_, DatabaseAccess::kReadWrite);
    } else {
        db_ = std::make_unique<Database>(path, DatabaseAccess::kReadWrite);
    }
    Database* db = db_.get();
    sqlite3_busy_handler(db->handle(), busy_handler, &wait_);

    const Kind kind = read_kind(*db);
    if (kind.application_id != kApplicationId &&
        !(kind.application_id == 0 && kind.version == 0 && kind.tables == 0)) {
        throw ForeignFile(path);
    }
    if (kind.version > kSchemaVersion) throw NewerSchema(kind.version);
    if (kind.version == 0 && mode == OpenMode::kRead) throw NoHistory(path);

    // A new history is nobody else's until it is in place: its rollback journal serves.
    if (mode == OpenMode::kImport && temporary_.empty()) {
        exec_waiting(*db, "PRAGMA journal_mode=WAL", wait_);
    }
    // A view reads an older schema as it is (the entries' columns it asks for are in every
    // one); the next import brings it up to date.
    if (kind.version < kSchemaVersion && mode == OpenMode::kImport) {
        Transaction migrate(*db, true);
        // Read again under the write lock: another import may have done it meanwhile.
        int version = static_cast<int>(db->single_int("PRAGMA user_version"));
        for (; version < kSchemaVersion; ++version) {
            if (version == 2) db->exec(summaries_made("main"));
            if (version == 3) {
                db->exec(kSessionTables);
                pack_entries_table(*db);
            }
            if (version == 4) {
                db->exec(area_counts_table(PackedBy::kDay, "main"));
                pack_area_counts(*db, PackedBy::kDay, "main.area_days", "main");
            }
            if (version == 5) {
                db->exec(area_counts_table(PackedBy::kCaller, "main"));
                pack_area_counts(*db, PackedBy::kCaller, "main.area_callers", "main");
            }
            db->exec(kMigrations[version]);
            if (version == 3) db->exec(kSessionViews);
            if (version == 4) db->exec(kAreaDaysView);
            if (version == 5) db->exec(kAreaCallersView);
        }
        db->exec("PRAGMA application_id=" + std::to_string(kApplicationId));
        db->exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
        migrate.commit();
    }
    // A view of an older history reads summaries of its own, made for the connection alone.
    if (kind.version < 3 && mode == OpenMode::kRead) db->exec(summaries_made("temp"));
    if (kind.version < 4 && mode == OpenMode::kRead) {
        db->exec(
            "CREATE TEMP TABLE area_spans AS SELECT area, min(day) AS first_day, max(day) AS"
            " last_day FROM area_days GROUP BY area");
        db->exec(older_layout_views(kind.version >= 2));
    }
    if (kind.version < 5 && mode == OpenMode::kRead) {
        // Its areas' days as they are, packed for the connection alone.
        db->exec(area_counts_table(PackedBy::kDay, "temp"));
        pack_area_counts(*db, PackedBy::kDay, "area_days", "temp");
    }
    if (kind.version < 6 && mode == OpenMode::kRead) {
        // Its callers' areas as they are, the same way.
        db->exec(area_counts_table(PackedBy::kCaller, "temp"));
        pack_area_counts(*db, PackedBy::kCaller, "area_callers", "temp");
    }
    db->exec("PRAGMA cache_size=-4096");
}

History::~History() { discard(); }

void History::discard() {
    db_.reset();
    if (!temporary_.empty()) {
        remove_quietly(temporary_ + "-journal");
        remove_quietly(temporary_);
    }
}

void History::finish_import() {
    if (temporary_.empty()) {
        // Back to one file at rest; a view reading now keeps WAL mode until the next import.
        wait_.budget_ms = 200;
        wait_.on_wait = nullptr;
        try {
            exec_waiting(*db_, "PRAGMA journal_mode=DELETE", wait_);
        } catch (const SqliteError& error) {
            if (error.primary() != SQLITE_BUSY && error.primary() != SQLITE_LOCKED) throw;
        }
        db_.reset();
        return;
    }
    db_.reset();
    // In place only if no other import made the history meanwhile.
    if (board::file_system().link(temporary_, path_) != 0) {
        const int error = errno;
        throw HistoryNotPlaced(path_,
                               error == EEXIST ? 0 : board::dos_error(error, board::IoOp::kWrite));
    }
    board::file_system().unlink(temporary_);
    temporary_.clear();
    const int dir =
        board::file_system().open(board::directory_of(path_), O_RDONLY | O_DIRECTORY, 0);
    if (dir >= 0) {
        board::file_system().sync(dir);
        board::file_system().close(dir);
    }
}

}  // namespace stats
