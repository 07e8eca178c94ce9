// Summaries packed by one key.
#include "stats/packed_counts.h"

#include "stats/sql_bytes.h"

namespace stats {
namespace {

// Keeps each key's item counts as one blob and turns them back into rows.
// PackedCountsWriter::change() reads a key's blob, merges the changes into it and writes the whole
// blob again, while pack_counts() fills a table from rows that are not packed yet. Both go through
// pack(), and both need their items in ascending order, since nothing here sorts a list.
// packed_view() decodes the same layout in SQL text, so a change to the bytes must be made there
// as well as in pack() and unpack_counts().
constexpr std::size_t kPlace = 8;
constexpr std::int64_t kMost = 0xFFFFFFFF;

// Each byte is widened to 32 bits unsigned before its shift: as a plain int, a top byte of 128 or
// more would be shifted into the sign.
std::uint32_t get32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Lowest byte first: 300 becomes 2C 01 00 00. Bits above the 32nd are dropped silently, so pack()
// checks the range before it calls this.
void put32(std::vector<std::uint8_t>& out, std::int64_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift & 0xFF));
}

// The blob of a key's counts (every one above 0).
void pack(const ItemCounts& counts, std::vector<std::uint8_t>& blob) {
    blob.clear();
    for (const auto& [item, entries] : counts) {
        // Ids are numbered from 1 by the import, and no summary counts this many entries.
        if (item < 0 || item > kMost || entries > kMost) {
            throw SqliteError(SQLITE_TOOBIG, "a summary's count that does not fit its row");
        }
        put32(blob, item);
        put32(blob, entries);
    }
}

// The number in the four bytes from byte `first` (from 1) of the place p.key of `blob`.
std::string number_at(const std::string& blob, int first) {
    // substr() counts from 1: for place 2 and `first` 5 the bytes read are 21 to 24, weighted 1,
    // 256, 65536 and 16777216. Each byte's value is its position in BYTE_VALUES less one.
    std::string sql = "(";
    for (int k = 0; k < 4; ++k) {
        if (k > 0) sql += " + " + std::to_string(1 << (8 * k)) + " * ";
        sql += std::string("(instr(" BYTE_VALUES ", substr(") + blob + ", 8 * p.key + " +
               std::to_string(first + k) + ", 1)) - 1)";
    }
    return sql + ")";
}

}  // namespace

std::string packed_table(const PackedSummary& summary, const std::string& schema) {
    return "CREATE TABLE " + schema + "." + summary.table + "(" + summary.key +
           " INTEGER PRIMARY KEY, " + summary.items + " BLOB NOT NULL);";
}

std::string packed_view(const PackedSummary& summary, const std::string& schema) {
    const std::string blob = std::string("s.") + summary.items;
    const std::string key = std::string("s.") + summary.key + " AS " + summary.key;
    const std::string item = number_at(blob, 1) + " AS " + summary.item;
    // One row for each place of each key's blob (json_each numbers them from 0).
    return "CREATE VIEW " + schema + "." + summary.view + " AS SELECT " + item + ", " + key + ", " +
           number_at(blob, 5) + " AS entries FROM " + summary.table +
           " AS s, json_each('[' || substr(replace(hex(zeroblob(length(" + blob +
           ") / 8)), '00', ',0'), 2) || ']') AS p;";
}

void unpack_counts(std::basic_string_view<std::uint8_t> blob, ItemCounts& into) {
    into.clear();
    // Only whole places are read: 20 bytes give two items, and the last four bytes are ignored.
    for (std::size_t at = 0; at + kPlace <= blob.size(); at += kPlace) {
        into.emplace_back(get32(blob.data() + at), get32(blob.data() + at + 4));
    }
}

PackedCountsWriter::PackedCountsWriter(Database& db, const PackedSummary& summary)
    : select_(db, std::string("SELECT ") + summary.items + " FROM " + summary.table + " WHERE " +
                      summary.key + " = ?1"),
      write_(db, std::string("INSERT INTO ") + summary.table + "(" + summary.key + ", " +
                     summary.items + ") VALUES(?1, ?2) ON CONFLICT DO UPDATE SET " + summary.items +
                     " = excluded." + summary.items),
      remove_(db, std::string("DELETE FROM ") + summary.table + " WHERE " + summary.key + " = ?1") {
}

void PackedCountsWriter::change(std::int64_t key, const ItemCounts& changes,
                                std::vector<std::int64_t>& emptied) {
    select_.bind(1, key);
    held_.clear();
    // The blob is copied out before the reset, after which SQLite no longer keeps its bytes. A key
    // without a row leaves `held_` empty, so every change becomes a new item.
    if (select_.step()) unpack_counts(select_.blob(0), held_);
    select_.reset();
    // Both in the order of the items: merged in one pass.
    merged_.clear();
    std::size_t h = 0, c = 0;
    while (h < held_.size() || c < changes.size()) {
        std::pair<std::int64_t, std::int64_t> next;
        // The end checks come first, so neither list is read past its end. Held (1,5), (3,2) with
        // changes (2,4), (3,-2) gives (1,5), (2,4), (3,0). An item must come once in `changes`, as
        // a second one would get a place of its own.
        if (c == changes.size() || (h < held_.size() && held_[h].first < changes[c].first)) {
            next = held_[h++];
        } else if (h == held_.size() || changes[c].first < held_[h].first) {
            next = changes[c++];
        } else {
            next = {held_[h].first, held_[h].second + changes[c].second};
            ++h;
            ++c;
        }
        // A count of 0 or less never reaches the blob. `emptied` is only added to, so it can
        // gather the items of several calls.
        if (next.second > 0) {
            merged_.push_back(next);
        } else {
            emptied.push_back(next.first);
        }
    }
    // A key with nothing left loses its row instead of keeping an empty blob.
    if (merged_.empty()) {
        remove_.bind(1, key);
        remove_.step();
        remove_.reset();
        return;
    }
    pack(merged_, blob_);
    write_.bind(1, key).bind_blob(2, blob_.data(), blob_.size());
    write_.step();
    write_.reset();
}

void pack_counts(Database& db, const PackedSummary& summary, const std::string& from,
                 const std::string& schema) {
    Statement select(db, std::string("SELECT ") + summary.key + ", " + summary.item +
                             ", entries FROM " + from + " ORDER BY 1, 2");
    Statement insert(db, "INSERT INTO " + schema + "." + summary.table + "(" + summary.key + ", " +
                             summary.items + ") VALUES(?1, ?2)");
    ItemCounts counts;
    std::vector<std::uint8_t> blob;
    std::int64_t key = 0;
    auto write = [&] {
        if (counts.empty()) return;
        pack(counts, blob);
        insert.bind(1, key).bind_blob(2, blob.data(), blob.size());
        insert.step();
        insert.reset();
        counts.clear();
    };
    while (select.step()) {
        // A new key means the last one is complete, so it is written before `key` moves on, as the
        // lambda reads `key` by reference. On the first row `counts` is empty and nothing is
        // written, whatever `key` starts as.
        if (select.integer(0) != key) write();
        key = select.integer(0);
        if (select.integer(2) > 0) counts.emplace_back(select.integer(1), select.integer(2));
    }
    // No row follows the last key to set off its write.
    write();
}

}  // namespace stats
