// SQLite's C handles, owned.
#include "stats/sqlite.h"

#include <cerrno>

namespace stats {

// The primary code covers every extended form of SQLITE_FULL. The errno tests catch a failed write
// that SQLite reports only as an I/O error, with the cause left in the host's error number.
bool SqliteError::disk_full() const {
    return primary() == SQLITE_FULL || system_errno == ENOSPC || system_errno == EFBIG ||
           system_errno == EDQUOT;
}

namespace {

// `path` as a file: URI with `query`: every byte but the unreserved ones and "/" percent-encoded.
std::string uri_of(const std::string& path, const char* query) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (char c : path) {
        // A plain char may be signed: a byte such as 0xC3 would then be negative and index before
        // kHex below.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += c;
        } else {
            // A space (0x20) becomes "%20" and "?" (0x3F) becomes "%3F". Left bare, a "?" or "#"
            // in the path would end the file name early.
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri + "?" + query;
}

}  // namespace

Database::Database(const std::string& path, DatabaseAccess access) {
    // NOMUTEX leaves the connection without its own lock, so two threads must not use it at the
    // same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    std::string name = path;
    switch (access) {
        case DatabaseAccess::kReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case DatabaseAccess::kCreate:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
        case DatabaseAccess::kReadOnly:
            flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            name = uri_of(path, "mode=ro");
            break;
        case DatabaseAccess::kImmutable:
            flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            name = uri_of(path, "mode=ro&immutable=1");
            break;
    }
    const int result = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the fuller message. Message and
        // code are copied before the close frees it, and the close is done here because the
        // destructor does not run when a constructor throws.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : result;
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(code, message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

// sqlite3_close refuses while prepared statements remain, so each Statement must be destroyed
// before its Database.
Database::~Database() { sqlite3_close(db_); }

void Database::check(int result) const {
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return;
    // `result` only decides whether to throw. The details come from the connection's latest error,
    // so no other call on it may come between the failure and this check.
    throw SqliteError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_),
                      sqlite3_system_errno(db_));
}

void Database::exec(std::string_view sql) {
    // The copy supplies the terminating zero that sqlite3_exec needs and a view may lack.
    check(sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr));
}

std::int64_t Database::single_int(std::string_view sql) {
    Statement statement(*this, sql);
    // No row and a NULL both answer 0.
    return statement.step() ? statement.integer(0) : 0;
}

Statement::Statement(Database& db, std::string_view sql) : db_(db) {
    db_.check(sqlite3_prepare_v2(db_.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                                 nullptr));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::int64_t value) {
    db_.check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // An empty view may carry no pointer at all, which SQLite would bind as NULL: an empty text
    // (the blank-named area) is bound as the empty text it is.
    db_.check(sqlite3_bind_text64(stmt_, index, text.data() != nullptr ? text.data() : "",
                                  text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind_blob(int index, const std::uint8_t* bytes, std::size_t size) {
    static const std::uint8_t kNone = 0;  // an empty blob, never NULL
    db_.check(sqlite3_bind_blob64(stmt_, index, size != 0 ? bytes : &kNone, size, SQLITE_STATIC));
    return *this;
}

bool Statement::step() {
    const int result = sqlite3_step(stmt_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // The error of the step itself, taken before the reset.
    const SqliteError error(sqlite3_extended_errcode(db_.handle()), sqlite3_errmsg(db_.handle()),
                            sqlite3_system_errno(db_.handle()));
    // Makes the statement ready to be bound and run again if the caller catches the error.
    sqlite3_reset(stmt_);
    throw error;
}

void Statement::reset() { sqlite3_reset(stmt_); }

std::string Statement::text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    // NULL reads as empty text; is_null tells them apart.
    if (p == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Transaction::Transaction(Database& db, bool immediate) : db_(db) {
    db_.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    open_ = true;
}

Transaction::~Transaction() {
    // Calls SQLite directly because exec could throw out of the destructor.
    if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Reached only when COMMIT succeeds; after a failed one the destructor still rolls back.
    open_ = false;
}

}  // namespace stats
