// A small owner of SQLite's C handles: a database connection and its prepared statements, each
// closed by its destructor, and every failing call turned into one exception that carries
// SQLite's extended result code and message.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stats {

struct SqliteError : std::runtime_error {
    SqliteError(int code, const std::string& message, int system_errno = 0)
        : std::runtime_error(message), code(code), system_errno(system_errno) {}
    int code;          // extended result code
    int system_errno;  // the host's error number behind an I/O error; 0 when none
    int primary() const { return code & 0xFF; }
    // The disk (or the file size limit, or the quota) gave no more room.
    bool disk_full() const;
};

class Statement;

enum class DatabaseAccess {
    kReadWrite,  // opened for reading and writing; the file must exist
    kCreate,     // the same, and created when missing
    kReadOnly,   // never written, nor any file beside it made
    kImmutable,  // read-only, and taken as unchanging: no lock, no WAL file looked for
};

class Database {
  public:
    Database(const std::string& path, DatabaseAccess access);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs one or more statements that return no rows.
    void exec(std::string_view sql);
    // Runs one statement and answers its first column of its first row as a number.
    std::int64_t single_int(std::string_view sql);
    // Raises SqliteError for `result` unless it is SQLITE_OK, SQLITE_ROW or SQLITE_DONE.
    void check(int result) const;

  private:
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    // Bytes bound as a blob; they must stay as they are until the statement is stepped.
    Statement& bind_blob(int index, const std::uint8_t* bytes, std::size_t size);
    // Steps once: true when a row is at hand, false when the statement is done.
    bool step();
    // Makes it ready to run again; the bindings stay.
    void reset();

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string text(int column) const;
    // The column's bytes as a blob, valid until the next step or reset.
    std::basic_string_view<std::uint8_t> blob(int column) const {
        const void* bytes = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return {static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(size)};
    }

  private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A transaction rolled back by the destructor unless committed.
class Transaction {
  public:
    // `immediate`: takes the write lock now (an import), so a second writer waits at the start.
    Transaction(Database& db, bool immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Database& db_;
    bool open_ = false;
};

}  // namespace stats
