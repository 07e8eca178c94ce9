// The history's entries packed by session.
#include "stats/sessions.h"

#include <span>
#include <utility>

#include "stats/sql_bytes.h"

namespace stats {
namespace {

// Stores entries packed by session and shows them again as one row each. SessionWriter queues
// sessions until kBatch are waiting and inserts them in one statement; if one is held already,
// each goes through write_one(), which merges it into its row. Entries that do not pack go
// straight to loose_entries. Only what is new to the history is passed on to the Told object. The
// views unpack blobs in SQL, so their arithmetic must agree with put_place() and detail::unpack().
// A caller must end with flush(), or the last queued sessions stay unwritten.
#define PLACE_BYTE(k) SQL_BYTE("s.entries", "4 * p.key + " #k)
// Bytes count from 1 within a place, low byte first: a place of bytes 44, 1, 16, 14 is area 44 +
// 256 * 1 = 300 at 16 + 256 * 14 = 3600 seconds after the start.
#define PLACE_AREA "(" PLACE_BYTE(1) " + 256 * " PLACE_BYTE(2) ")"
#define PLACE_SECONDS "(" PLACE_BYTE(3) " + 256 * " PLACE_BYTE(4) ")"

// In the order of Entry's fields: write_loose() binds them and pack_entries_table() reads them by
// position.
constexpr const char* kColumns = "day, time, area, caller, session_day, session_time, repeat";

}  // namespace

// The key is what makes a session one row, so a conflict on it means the session is recorded
// already. The day leads it, which suits the range of days for_each_entry() asks for.
#define SESSIONS_COLUMNS                                                                       \
    "(day INTEGER NOT NULL, time INTEGER NOT NULL, caller INTEGER NOT NULL,"                   \
    " repeat INTEGER NOT NULL, entries BLOB NOT NULL, PRIMARY KEY(day, time, caller, repeat))" \
    " WITHOUT ROWID;"
// One row for each place of each session's blob (json_each numbers them from 0).
#define PACKED_ENTRIES                                                                       \
    "packed_entries(day, time, area, caller, session_day, session_time, repeat) AS"          \
    " SELECT s.day + (s.time + " PLACE_SECONDS ") / 86400, (s.time + " PLACE_SECONDS         \
    ") % 86400, " PLACE_AREA                                                                 \
    ", s.caller, s.day, s.time, s.repeat FROM sessions AS s,"                                \
    " json_each('[' || substr(replace(hex(zeroblob(length(s.entries) / 4)), '00', ',0'), 2)" \
    " || ']') AS p;"

// The key of loose_entries is the whole entry, so inserting one a second time conflicts and
// changes nothing.
const char* const kSessionTables =
    "CREATE TABLE sessions" SESSIONS_COLUMNS
    "CREATE TABLE loose_entries(day INTEGER NOT NULL, time INTEGER NOT NULL,"
    " area INTEGER NOT NULL, caller INTEGER NOT NULL, session_day INTEGER NOT NULL,"
    " session_time INTEGER NOT NULL, repeat INTEGER NOT NULL,"
    " PRIMARY KEY(day, time, area, caller, session_day, session_time, repeat)) WITHOUT ROWID;";

// A blob of 12 bytes becomes the text [0,0,0], from which json_each gives the keys 0, 1 and 2, one
// for each place. UNION ALL needs no check for duplicates between the tables, since packable()
// sends an entry to one or the other.
const char* const kSessionViews =
    "CREATE VIEW " PACKED_ENTRIES
    "CREATE VIEW entries(day, time, area, caller, session_day, session_time, repeat) AS"
    " SELECT * FROM packed_entries UNION ALL SELECT day, time, area, caller, session_day,"
    " session_time, repeat FROM loose_entries;";

// The temporary `sessions` stays empty and every old entry comes through `loose_entries`, so
// readers such as for_each_entry() run unchanged. Without a repeat column each entry counts as
// repeat 0.
std::string older_layout_views(bool has_repeat) {
    return std::string("CREATE TEMP TABLE sessions" SESSIONS_COLUMNS
                       "CREATE TEMP VIEW " PACKED_ENTRIES
                       "CREATE TEMP VIEW loose_entries AS SELECT day, time, area, caller,"
                       " session_day, session_time, ") +
           (has_repeat ? "repeat" : "0 AS repeat") + " FROM main.entries;";
}

namespace {

// Has no ON CONFLICT clause on purpose: a held session must fail the whole statement, which is how
// write_batch() learns of it.
std::string batch_insert() {
    std::string sql = "INSERT INTO sessions(day, time, caller, repeat, entries) VALUES";
    for (std::size_t k = 0; k < SessionWriter::kBatch; ++k)
        sql += k == 0 ? "(?,?,?,?,?)" : ",(?,?,?,?,?)";
    return sql;
}

// Takes four parameters from `at` on, in the key's order; the blob belongs in the fifth, at + 4.
void bind_key(Statement& statement, const SessionKey& key, int at = 1) {
    statement.bind(at, key.day)
        .bind(at + 1, key.time)
        .bind(at + 2, key.caller)
        .bind(at + 3, key.repeat);
}

}  // namespace

// Tells the entries of the places as entries.
class SessionWriter::ToldEntries final : public Told {
  public:
    explicit ToldEntries(Added added) : added_(std::move(added)) {}
    void places(const SessionKey& key, const std::uint8_t* places, std::size_t count) override {
        // The buffer is used again for each session, so the pointer given to added_ holds only
        // during that call.
        entries_.clear();
        for (std::size_t k = 0; k < count; ++k)
            entries_.push_back(entry_at_place(key, places + k * detail::kPlace));
        added_(entries_.data(), entries_.size());
    }
    void loose(const Entry& entry) override { added_(&entry, 1); }

  private:
    Added added_;
    std::vector<Entry> entries_;
};

// The caller keeps `told`, which must outlive the writer.
SessionWriter::SessionWriter(Database& db, Told& told) : SessionWriter(db, nullptr, &told) {}

SessionWriter::SessionWriter(Database& db, Added added)
    : SessionWriter(db, std::make_unique<ToldEntries>(std::move(added)), nullptr) {}

// Exactly one of `owned` and `told` is set, by the two constructors above.
SessionWriter::SessionWriter(Database& db, std::unique_ptr<Told> owned, Told* told)
    : db_(db),
      told_entries_(std::move(owned)),
      told_(told != nullptr ? *told : *told_entries_),
      insert_batch_(db, batch_insert()),
      insert_session_(db,
                      "INSERT INTO sessions(day, time, caller, repeat, entries)"
                      " VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING"),
      select_session_(db,
                      "SELECT entries FROM sessions WHERE day = ?1 AND time = ?2 AND caller = ?3"
                      " AND repeat = ?4"),
      update_session_(db,
                      "UPDATE sessions SET entries = ?5 WHERE day = ?1 AND time = ?2"
                      " AND caller = ?3 AND repeat = ?4"),
      insert_loose_(db, std::string("INSERT INTO loose_entries(") + kColumns +
                            ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT DO NOTHING"),
      waiting_(kBatch) {}

void SessionWriter::write(const Entry* entries, std::size_t count) {
    blob_.clear();
    const Entry* packed = nullptr;
    for (const Entry& entry : std::span(entries, count)) {
        if (!packable(entry)) {
            write_loose(entry);
            continue;
        }
        const std::uint32_t place = place_of(entry);
        // An entry given twice in one call is packed once; write_places() relies on distinct
        // places.
        if (holds_place(blob_.data(), blob_.size(), place)) continue;
        put_place(blob_, place);
        // Any packable entry will do for the key, as all of them are of one session.
        packed = &entry;
    }
    if (packed != nullptr)
        write_places(key_of_session(*packed), blob_.data(), blob_.size() / detail::kPlace);
}

void SessionWriter::write_places(const SessionKey& key, const std::uint8_t* places,
                                 std::size_t count) {
    if (count == 0) return;
    // There is a free element here: count_ goes back to 0 as soon as it reaches kBatch.
    Waiting& session = waiting_[count_];
    session.key = key;
    // The copy matters: `places` may point into blob_, which write_one() overwrites when this
    // session fills the batch.
    session.blob.assign(places, places + count * detail::kPlace);
    if (++count_ == kBatch) write_batch();
}

void SessionWriter::flush() {
    // One at a time, because the batch statement has a fixed number of rows and fewer may be
    // waiting.
    for (std::size_t k = 0; k < count_; ++k) write_one(waiting_[k]);
    count_ = 0;
}

void SessionWriter::write_loose(const Entry& entry) {
    insert_loose_.bind(1, entry.day)
        .bind(2, entry.time)
        .bind(3, entry.area)
        .bind(4, entry.caller)
        .bind(5, entry.session_day)
        .bind(6, entry.session_time)
        .bind(7, entry.repeat);
    insert_loose_.step();
    insert_loose_.reset();
    // Counts the rows of the insert just finished, so it must be read before another statement
    // writes; 0 means the entry was held.
    if (sqlite3_changes(db_.handle()) > 0) told_.loose(entry);
}

void SessionWriter::write_batch() {
    // Five parameters a session: the first takes 1 to 5, the second 6 to 10, up to 160 for 32
    // sessions.
    int at = 1;
    for (const Waiting& session : waiting_) {
        bind_key(insert_batch_, session.key, at);
        insert_batch_.bind_blob(at + 4, session.blob.data(), session.blob.size());
        at += 5;
    }
    try {
        insert_batch_.step();
    } catch (const SqliteError& error) {
        // A session the history holds (or one twice among these): SQLite has undone the
        // statement, and each is written on its own.
        if (error.primary() != SQLITE_CONSTRAINT) throw;
        // No session of the batch has been told yet and count_ is still kBatch, so flush() writes
        // and tells them all.
        insert_batch_.reset();
        flush();
        return;
    }
    insert_batch_.reset();
    for (const Waiting& session : waiting_)
        told_.places(session.key, session.blob.data(), session.blob.size() / detail::kPlace);
    count_ = 0;
}

void SessionWriter::write_one(Waiting& session) {
    bind_key(insert_session_, session.key);
    insert_session_.bind_blob(5, session.blob.data(), session.blob.size());
    insert_session_.step();
    insert_session_.reset();
    if (sqlite3_changes(db_.handle()) > 0) {
        told_.places(session.key, session.blob.data(), session.blob.size() / detail::kPlace);
        return;
    }
    // The session is recorded already: its blob gains the entries it lacks.
    bind_key(select_session_, session.key);
    // The row is there: the insert changed nothing because its key was taken.
    select_session_.step();
    const auto held = select_session_.blob(0);
    // Copied before the reset, after which SQLite's memory for the blob is no longer valid.
    blob_.assign(held.begin(), held.end());
    select_session_.reset();
    // Only the places held before are searched, as the waiting ones are distinct among themselves.
    // With A and B held and B and C waiting, blob_ becomes A, B, C and gained_ is C alone.
    const std::size_t held_size = blob_.size();
    gained_.clear();
    for (std::size_t at = 0; at < session.blob.size(); at += detail::kPlace) {
        const std::uint32_t place = detail::place_at(session.blob.data() + at);
        if (holds_place(blob_.data(), held_size, place)) continue;
        put_place(blob_, place);
        put_place(gained_, place);
    }
    // Nothing new, as when the same log is read again: the row is not rewritten and nobody is
    // told.
    if (gained_.empty()) return;
    bind_key(update_session_, session.key);
    update_session_.bind_blob(5, blob_.data(), blob_.size());
    update_session_.step();
    update_session_.reset();
    told_.places(session.key, gained_.data(), gained_.size() / detail::kPlace);
}

void pack_entries_table(Database& db) {
    // The order brings the entries of a session together, which the loop needs: it takes a change
    // of key as the session's end.
    Statement select(db, std::string("SELECT ") + kColumns +
                             " FROM entries ORDER BY session_day, session_time, caller, repeat");
    // The entries are only moved, so there is nobody to tell.
    SessionWriter writer(db, [](const Entry*, std::size_t) {});
    std::vector<Entry> session;
    while (select.step()) {
        const Entry entry{select.integer(0), select.integer(1), select.integer(2),
                          select.integer(3), select.integer(4), select.integer(5),
                          select.integer(6)};
        if (!session.empty() && !same_session(session.front(), entry)) {
            writer.write(session);
            session.clear();
        }
        session.push_back(entry);
    }
    // The last session has no following entry to end it; the flush then writes what is still
    // queued.
    if (!session.empty()) writer.write(session);
    writer.flush();
}

}  // namespace stats
