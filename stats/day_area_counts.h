// The entries of each area on each day, packed by day (history.h): a row of `day_area_counts`
// for each day, its areas' entries in one blob of eight bytes for each area, the area's id and
// its entries that day, both 32 bits little-endian, in the order of the ids. The view
// `area_days` shows them as one row per area and day. A day's blob is written whole whenever
// one of its counts changes: a night changes the rows of a day or two.
//
// This is the one place that knows the blob's bytes: the import changes the counts through
// DayAreasWriter, the views read them through for_each_area_day().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/sqlite.h"

namespace stats {

// The table of the days' areas in schema `schema` ("main", "temp").
std::string day_area_counts_table(const std::string& schema);
// The view area_days(area, day, entries) of main's table.
extern const char* const kAreaDaysView;

// The counts of one day's areas (area, entries), in the order of the areas.
using AreaCounts = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The counts a day's blob holds.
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

// Adds changes to the counts of a day's areas: the day's row is read once, changed and written
// once for all the changes of that day.
class DayAreasWriter {
  public:
    explicit DayAreasWriter(Database& db);
    // `changes` (area, change) of `day`, in the order of the areas. Adds to `emptied` the areas
    // that no longer count an entry that day.
    void change(std::int64_t day, const AreaCounts& changes, std::vector<std::int64_t>& emptied);

  private:
    Statement select_;
    Statement write_;
    Statement remove_;
    AreaCounts held_;
    AreaCounts merged_;
    std::vector<std::uint8_t> blob_;
};

// Packs the rows of `from` (a table or view with the columns area, day and entries) into the
// days' areas of schema `schema`, which must exist.
void pack_area_days(Database& db, const std::string& from, const std::string& schema);

}  // namespace stats
