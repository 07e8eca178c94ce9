// Opening the usage history: checks first, then WAL mode and the schema's migrations.
#include "stats/history.h"

#include <chrono>
#include <filesystem>
#include <thread>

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
    // 2 to 3: the summaries the views read, made from the entries; the index by area, a second
    // copy of every entry, gives way to them.
    "CREATE TABLE area_days(area INTEGER NOT NULL, day INTEGER NOT NULL,"
    " entries INTEGER NOT NULL, PRIMARY KEY(area, day)) WITHOUT ROWID;"
    "CREATE TABLE area_callers(area INTEGER NOT NULL, caller INTEGER NOT NULL,"
    " entries INTEGER NOT NULL, PRIMARY KEY(area, caller)) WITHOUT ROWID;"
    "CREATE TABLE day_hours(day INTEGER NOT NULL, hour INTEGER NOT NULL,"
    " entries INTEGER NOT NULL, PRIMARY KEY(day, hour)) WITHOUT ROWID;"
    "INSERT INTO area_days SELECT area, day, count(*) FROM entries GROUP BY area, day;"
    "INSERT INTO area_callers SELECT area, caller, count(*) FROM entries GROUP BY area, caller;"
    "INSERT INTO day_hours SELECT day, CASE WHEN time >= 0 THEN time / 3600 ELSE -1 END,"
    " count(*) FROM entries GROUP BY 1, 2;"
    "DROP INDEX entries_by_area;",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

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

bool file_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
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

int seconds_of_time(std::string_view text) {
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

History::History(const std::string& path, OpenMode mode, BusyWait wait) : wait_(wait) {
    const bool exists = file_exists(path);
    if (!exists && mode == OpenMode::kRead) throw NoHistory(path);
    db_ = std::make_unique<Database>(path, mode == OpenMode::kImport);
    Database* db = db_.get();
    sqlite3_busy_handler(db->handle(), busy_handler, &wait_);

    const Kind kind = read_kind(*db);
    if (kind.application_id != kApplicationId &&
        !(kind.application_id == 0 && kind.version == 0 && kind.tables == 0)) {
        throw ForeignFile(path);
    }
    if (kind.version > kSchemaVersion) throw NewerSchema(kind.version);
    if (kind.version == 0 && mode == OpenMode::kRead) throw NoHistory(path);

    if (mode == OpenMode::kImport) {
        db->exec("PRAGMA journal_mode=WAL");
    }
    if (kind.version < kSchemaVersion) {
        Transaction migrate(*db, true);
        // Read again under the write lock: another import may have done it meanwhile.
        int version = static_cast<int>(db->single_int("PRAGMA user_version"));
        for (; version < kSchemaVersion; ++version) db->exec(kMigrations[version]);
        db->exec("PRAGMA application_id=" + std::to_string(kApplicationId));
        db->exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
        migrate.commit();
    }
    db->exec("PRAGMA cache_size=-8192");
}

}  // namespace stats
