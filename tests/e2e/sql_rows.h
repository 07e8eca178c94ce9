// The rows of an SQL answer from a history file, for the tests that look into its tables.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace e2e {

// The rows of `sql` run on the file at `db_path`, opened read-only, each "a|b|c" (NULL as
// "-"); a failure of the statement is the last row, "(error) " and SQLite's message.
inline std::vector<std::string> rows_of(const std::string& db_path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"(cannot open)"};
    }
    char* error = nullptr;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
            std::string row;
            for (int k = 0; k < columns; ++k) {
                if (k > 0) row += "|";
                row += values[k] != nullptr ? values[k] : "-";
            }
            static_cast<std::vector<std::string>*>(out)->push_back(row);
            return 0;
        },
        &rows, &error);
    if (error != nullptr) {
        rows.push_back(std::string("(error) ") + error);
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return rows;
}

}  // namespace e2e
