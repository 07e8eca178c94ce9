// The entries of each area on each day, packed by day.
#include "stats/day_area_counts.h"

#include "stats/sql_bytes.h"

namespace stats {
namespace {

// Keeps one row per day whose blob lists the areas entered, 8 bytes each: the area id, then its
// entries, both as 32-bit numbers with the low byte first. pack writes this layout,
// unpack_area_counts reads it, and the area_days view decodes it again in SQL, so a change to one
// must be made in all three. Pairs stand in the order of the area ids, which the merge in
// DayAreasWriter::change depends on.
constexpr std::size_t kPlace = 8;
constexpr std::int64_t kMost = 0xFFFFFFFF;

// Each byte is widened before the shift; as a plain int, a top byte of 128 or more would be
// shifted into the sign bit.
std::uint32_t get32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Low byte first: 300 is written as 44, 1, 0, 0. The range is checked by pack, as higher bits
// would be lost here.
void put32(std::vector<std::uint8_t>& out, std::int64_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift & 0xFF));
}

// The blob of a day's counts (every one above 0).
void pack(const AreaCounts& counts, std::vector<std::uint8_t>& blob) {
    blob.clear();
    for (const auto& [area, entries] : counts) {
        // Ids are numbered from 1 by the import, and a day has far fewer entries than this.
        if (area < 0 || area > kMost || entries > kMost) {
            throw SqliteError(SQLITE_TOOBIG, "an area's count of a day that does not fit its row");
        }
        put32(blob, area);
        put32(blob, entries);
    }
}

// The byte `k` (from 1) of the place p.key of the blob d.areas, and the number in four of them.
#define AREA_BYTE(k) SQL_BYTE("d.areas", "8 * p.key + " #k)
// The SQL twin of get32, with bytes counted from 1: 44 and 1 give 44 + 256 * 1 = 300.
#define AREA_NUMBER(a, b, c, d)                                        \
    "(" AREA_BYTE(a) " + 256 * " AREA_BYTE(b) " + 65536 * " AREA_BYTE( \
        c) " + 16777216 * " AREA_BYTE(d) ")"

}  // namespace

std::string day_area_counts_table(const std::string& schema) {
    return "CREATE TABLE " + schema +
           ".day_area_counts(day INTEGER PRIMARY KEY, areas BLOB NOT NULL);";
}

// One row for each place of each day's blob (json_each numbers them from 0).
const char* const kAreaDaysView =
    "CREATE VIEW area_days(area, day, entries) AS SELECT " AREA_NUMBER(1, 2, 3, 4) ", d.day, "
    AREA_NUMBER(5, 6, 7, 8)
    " FROM day_area_counts AS d, json_each('[' || substr(replace(hex(zeroblob(length(d.areas)"
    " / 8)), '00', ',0'), 2) || ']') AS p;";

void unpack_area_counts(std::basic_string_view<std::uint8_t> blob, AreaCounts& into) {
    into.clear();
    // Stops at the last whole place, so fewer than 8 bytes left over at the end are ignored.
    for (std::size_t at = 0; at + kPlace <= blob.size(); at += kPlace) {
        into.emplace_back(get32(blob.data() + at), get32(blob.data() + at + 4));
    }
}

DayAreasWriter::DayAreasWriter(Database& db)
    : select_(db, "SELECT areas FROM day_area_counts WHERE day = ?1"),
      write_(db,
             "INSERT INTO day_area_counts(day, areas) VALUES(?1, ?2)"
             " ON CONFLICT DO UPDATE SET areas = excluded.areas"),
      remove_(db, "DELETE FROM day_area_counts WHERE day = ?1") {}

// Adds `changes`, which may be negative, to the day's stored counts. They must be sorted by area
// with each area once. Held 1:5 and 3:2 with changes 2:4 and 3:-2 become 1:5 and 2:4, and area 3
// is added to `emptied`, which is not cleared first.
void DayAreasWriter::change(std::int64_t day, const AreaCounts& changes,
                            std::vector<std::int64_t>& emptied) {
    select_.bind(1, day);
    held_.clear();
    // The blob is unpacked into held_ before the reset, because SQLite's column memory does not
    // outlast it. A day without a row leaves held_ empty.
    if (select_.step()) unpack_area_counts(select_.blob(0), held_);
    select_.reset();
    // Both in the order of the areas: merged in one pass.
    merged_.clear();
    std::size_t h = 0, c = 0;
    while (h < held_.size() || c < changes.size()) {
        std::pair<std::int64_t, std::int64_t> next;
        // The smaller area id goes first, and a list that has run out leaves the turn to the
        // other. Only equal ids reach the last branch, where the two counts are summed.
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
    // A day with nothing left loses its row, so no empty blob is stored.
    if (merged_.empty()) {
        remove_.bind(1, day);
        remove_.step();
        remove_.reset();
        return;
    }
    pack(merged_, blob_);
    write_.bind(1, day).bind_blob(2, blob_.data(), blob_.size());
    write_.step();
    write_.reset();
}

void pack_area_days(Database& db, const std::string& from, const std::string& schema) {
    // The order by day brings each day's rows together for one insert, and the order by area gives
    // the blob the sorting that later merges need.
    Statement select(db, "SELECT day, area, entries FROM " + from + " ORDER BY day, area");
    Statement insert(db, "INSERT INTO " + schema + ".day_area_counts(day, areas) VALUES(?1, ?2)");
    AreaCounts counts;
    std::vector<std::uint8_t> blob;
    std::int64_t day = 0;
    auto write = [&] {
        // Also covers the first row, when `day` is not yet set from the data, and days whose
        // counts were all 0.
        if (counts.empty()) return;
        pack(counts, blob);
        insert.bind(1, day).bind_blob(2, blob.data(), blob.size());
        insert.step();
        insert.reset();
        counts.clear();
    };
    while (select.step()) {
        // The finished day is written before `day` moves on, since write() stores under the
        // current value.
        if (select.integer(0) != day) write();
        day = select.integer(0);
        if (select.integer(2) > 0) counts.emplace_back(select.integer(1), select.integer(2));
    }
    // The last day has no following row to set off its writing.
    write();
}

}  // namespace stats
