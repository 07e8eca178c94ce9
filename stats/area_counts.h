// The entries of each area packed by day and by caller (history.h): a row of `day_area_counts`
// for each day and a row of `caller_area_counts` for each caller (caller 0, of the entries
// before a log's first session start, included), its areas' entries in one blob of eight bytes
// for each area, the area's id and its entries, both 32 bits little-endian, in the order of the
// ids. The views `area_days` and `area_callers` show them as one row per area and day, and per
// area and caller. A row's blob is written whole whenever one of its counts changes: a night
// changes the rows of a day or two and of the night's callers, each at most one for every area.
//
// This is the one place that knows the blob's bytes: the import changes the counts through
// AreaCountsWriter, the views read them through for_each_area_day() and
// for_each_area_caller().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/sqlite.h"

namespace stats {

// What a table's rows are packed by: its key column.
enum class PackedBy { kDay, kCaller };

// The table packed by `by` in schema `schema` ("main", "temp").
std::string area_counts_table(PackedBy by, const std::string& schema);
// The views area_days(area, day, entries) and area_callers(area, caller, entries) of main's
// tables.
extern const char* const kAreaDaysView;
extern const char* const kAreaCallersView;

// The counts of one row's areas (area, entries), in the order of the areas.
using AreaCounts = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The counts a row's blob holds.
void unpack_area_counts(std::basic_string_view<std::uint8_t> blob, AreaCounts& into);

// Calls visit(day, area, entries) for each area of each day from `first` to `last`, in the
// order of the days and, within a day, of the areas.
template <class Visit>
void for_each_area_day(Database& db, std::int64_t first, std::int64_t last, Visit&& visit) {
    Statement select(db, "SELECT day, areas FROM day_area_counts WHERE day BETWEEN ?1 AND ?2");
    select.bind(1, first).bind(2, last);
    AreaCounts counts;
    while (select.step()) {
        const std::int64_t day = select.integer(0);
        unpack_area_counts(select.blob(1), counts);
        for (const auto& [area, entries] : counts) visit(day, area, entries);
    }
}

// Calls visit(caller, area, entries) for each area of each caller, in the order of the callers
// and, within a caller, of the areas.
template <class Visit>
void for_each_area_caller(Database& db, Visit&& visit) {
    Statement select(db, "SELECT caller, areas FROM caller_area_counts");
    AreaCounts counts;
    while (select.step()) {
        const std::int64_t caller = select.integer(0);
        unpack_area_counts(select.blob(1), counts);
        for (const auto& [area, entries] : counts) visit(caller, area, entries);
    }
}

// Adds changes to the counts of the areas of a table's rows: a row is read once, changed and
// written once for all the changes of its key.
class AreaCountsWriter {
  public:
    AreaCountsWriter(Database& db, PackedBy by);
    // `changes` (area, change) of the row of `key`, in the order of the areas. Adds to
    // `emptied` the areas that no longer count an entry there.
    void change(std::int64_t key, const AreaCounts& changes, std::vector<std::int64_t>& emptied);

  private:
    Statement select_;
    Statement write_;
    Statement remove_;
    AreaCounts held_;
    AreaCounts merged_;
    std::vector<std::uint8_t> blob_;
};

// Packs the rows of `from` (a table or view with the columns area, entries and the key, day or
// caller) into the table packed by `by` of schema `schema`, which must exist.
void pack_area_counts(Database& db, PackedBy by, const std::string& from,
                      const std::string& schema);

}  // namespace stats
