// The entries of each area, packed by day and by caller.
#include "stats/area_counts.h"

#include "stats/sql_bytes.h"

namespace stats {
namespace {

// Stores the area counts of a day or a caller as one blob of eight-byte places and turns such
// blobs back into numbers. pack() and unpack_area_counts() handle the layout in C++, while the two
// views decode the same bytes in SQL, so a change of layout has to reach both. pack_area_counts()
// fills a table from rows already counted; AreaCountsWriter reads, merges and rewrites one row at
// a time. Both write the places in ascending order of area and keep only counts above 0, and the
// merge in change() relies on that order.
constexpr std::size_t kPlace = 8;
// The largest number four unsigned bytes hold, 4294967295; put32() would silently drop the bits
// above it, so pack() checks first.
constexpr std::int64_t kMost = 0xFFFFFFFF;

std::uint32_t get32(const std::uint8_t* at) {
    // Each byte is widened before its shift: left as it is, it would be promoted to a signed int,
    // which a high byte of 128 or more shifted by 24 overflows.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void put32(std::vector<std::uint8_t>& out, std::int64_t value) {
    // Lowest byte first: 300 becomes 44, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift & 0xFF));
}

// The table and key column of the rows packed by `by`.
struct Packed {
    const char* table;
    const char* key;
};
Packed packed(PackedBy by) {
    return by == PackedBy::kDay ? Packed{"day_area_counts", "day"}
                                : Packed{"caller_area_counts", "caller"};
}

// The blob of a row's counts (every one above 0).
void pack(const AreaCounts& counts, std::vector<std::uint8_t>& blob) {
    blob.clear();
    for (const auto& [area, entries] : counts) {
        // Ids are numbered from 1 by the import, and a day or a caller has far fewer entries
        // than this.
        if (area < 0 || area > kMost || entries > kMost) {
            // Thrown before the blob is bound, so the stored row keeps its old counts; the
            // half-filled buffer is cleared by the next pack().
            throw SqliteError(SQLITE_TOOBIG, "an area's count that does not fit its row");
        }
        put32(blob, area);
        put32(blob, entries);
    }
}

// The byte `k` (from 1) of the place p.key of the blob d.areas, and the number in four of them.
#define AREA_BYTE(k) SQL_BYTE("d.areas", "8 * p.key + " #k)
// The place p.key = 1, the second area, takes its id from bytes 9 to 12 and its entries from bytes
// 13 to 16.
#define AREA_NUMBER(a, b, c, d)                                        \
    "(" AREA_BYTE(a) " + 256 * " AREA_BYTE(b) " + 65536 * " AREA_BYTE( \
        c) " + 16777216 * " AREA_BYTE(d) ")"

}  // namespace

std::string area_counts_table(PackedBy by, const std::string& schema) {
    const Packed of = packed(by);
    return "CREATE TABLE " + schema + "." + of.table + "(" + of.key +
           " INTEGER PRIMARY KEY, areas BLOB NOT NULL);";
}

// One row for each place of each row's blob (json_each numbers them from 0).
#define AREA_COUNTS_VIEW(view, key, table)                                                        \
    "CREATE VIEW " view "(area, " key                                                             \
    ", entries) AS SELECT " AREA_NUMBER(1, 2, 3, 4) ", d." key ", " AREA_NUMBER(                  \
        5, 6, 7, 8) " FROM " table                                                                \
                    " AS d, json_each('[' || substr(replace(hex(zeroblob(length(d.areas) / 8)), " \
                    "'00', ',0'),"                                                                \
                    " 2) || ']') AS p;"
// The view needs one number per place, so it builds a JSON array of that many zeros: a blob of 24
// bytes gives 3 zero bytes, hex "000000", then ",0,0,0", then "[0,0,0]", whose keys are 0, 1 and
// 2.
const char* const kAreaDaysView = AREA_COUNTS_VIEW("area_days", "day", "day_area_counts");
const char* const kAreaCallersView =
    AREA_COUNTS_VIEW("area_callers", "caller", "caller_area_counts");

void unpack_area_counts(std::basic_string_view<std::uint8_t> blob, AreaCounts& into) {
    into.clear();
    // A tail shorter than eight bytes is left unread, just as the views' integer division drops
    // it.
    for (std::size_t at = 0; at + kPlace <= blob.size(); at += kPlace) {
        into.emplace_back(get32(blob.data() + at), get32(blob.data() + at + 4));
    }
}

AreaCountsWriter::AreaCountsWriter(Database& db, PackedBy by)
    : select_(db, std::string("SELECT areas FROM ") + packed(by).table + " WHERE " +
                      packed(by).key + " = ?1"),
      write_(db, std::string("INSERT INTO ") + packed(by).table + "(" + packed(by).key +
                     ", areas) VALUES(?1, ?2) ON CONFLICT DO UPDATE SET areas = excluded.areas"),
      remove_(db, std::string("DELETE FROM ") + packed(by).table + " WHERE " + packed(by).key +
                      " = ?1") {}

// An area may stand only once in the changes, since the merge pairs one held count with one
// change. The buffers are members so that their memory serves from call to call.
void AreaCountsWriter::change(std::int64_t key, const AreaCounts& changes,
                              std::vector<std::int64_t>& emptied) {
    select_.bind(1, key);
    held_.clear();
    // The numbers are copied out before the reset, after which SQLite no longer guarantees the
    // blob's memory.
    if (select_.step()) unpack_area_counts(select_.blob(0), held_);
    select_.reset();
    // Both in the order of the areas: merged in one pass.
    merged_.clear();
    std::size_t h = 0, c = 0;
    while (h < held_.size() || c < changes.size()) {
        std::pair<std::int64_t, std::int64_t> next;
        // Held (1, 5), (3, 2) with changes (1, -5), (2, 4) gives merged (2, 4), (3, 2), and area
        // 1, now at 0, goes to the emptied ones.
        if (c == changes.size() || (h < held_.size() && held_[h].first < changes[c].first)) {
            next = held_[h++];
        } else if (h == held_.size() || changes[c].first < held_[h].first) {
            next = changes[c++];
        } else {
            next = {held_[h].first, held_[h].second + changes[c].second};
            ++h;
            ++c;
        }
        if (next.second > 0) {
            merged_.push_back(next);
        } else {
            emptied.push_back(next.first);
        }
    }
    // A row without counts is deleted rather than kept with an empty blob; if the key had no row,
    // the delete matches nothing.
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

void pack_area_counts(Database& db, PackedBy by, const std::string& from,
                      const std::string& schema) {
    const Packed of = packed(by);
    const std::string key = of.key;
    // The order by key brings a key's rows together, so one pass can pack them, and the order by
    // area is the one the blobs must have.
    Statement select(
        db, "SELECT " + key + ", area, entries FROM " + from + " ORDER BY " + key + ", area");
    Statement insert(
        db, "INSERT INTO " + schema + "." + of.table + "(" + key + ", areas) VALUES(?1, ?2)");
    AreaCounts counts;
    std::vector<std::uint8_t> blob;
    std::int64_t held = 0;
    auto write = [&] {
        if (counts.empty()) return;
        pack(counts, blob);
        insert.bind(1, held).bind_blob(2, blob.data(), blob.size());
        insert.step();
        insert.reset();
        counts.clear();
    };
    while (select.step()) {
        // The starting value 0 may differ from the first key, but write() does nothing while no
        // counts are held, so no false row comes of it.
        if (select.integer(0) != held) write();
        held = select.integer(0);
        if (select.integer(2) > 0) counts.emplace_back(select.integer(1), select.integer(2));
    }
    // The loop writes a key only when the next one appears, so the last key is written here.
    write();
}

}  // namespace stats
