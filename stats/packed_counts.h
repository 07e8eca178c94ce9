// Summaries of the history packed by one key (history.h): a row of `day_area_counts` for each
// day, its areas' entries in one blob of eight bytes for each area, the area's id and its
// entries, both 32 bits little-endian, in the order of the ids. The view `area_days` shows them
// as one row per day and area. (A key's blob is written whole whenever one of its counts
// changes: a key fits when its items are few and a night changes few keys, as a day's areas.)
//
// This is the one place that knows the blobs' bytes: the import changes the counts through
// PackedCountsWriter, the views read them through for_each_packed().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/sqlite.h"

namespace stats {

// One packed summary: its table (key column, blob column) and its view (item, key, entries).
struct PackedSummary {
    const char* table;
    const char* key;
    const char* items;
    const char* view;
    const char* item;
};
inline constexpr PackedSummary kDayAreaCounts{"day_area_counts", "day", "areas", "area_days",
                                              "area"};

// The summary's table in schema `schema` ("main", "temp"), and its view.
std::string packed_table(const PackedSummary& summary, const std::string& schema);
std::string packed_view(const PackedSummary& summary, const std::string& schema);

// The counts of one key's items (item, entries), in the order of the items.
using ItemCounts = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The counts a blob holds.
void unpack_counts(std::basic_string_view<std::uint8_t> blob, ItemCounts& into);

// Calls visit(key, item, entries) for each item of each key from `first` to `last`, in the
// order of the keys and, within a key, of the items.
template <class Visit>
void for_each_packed(Database& db, const PackedSummary& summary, std::int64_t first,
                     std::int64_t last, Visit&& visit) {
    Statement select(db, std::string("SELECT ") + summary.key + ", " + summary.items + " FROM " +
                             summary.table + " WHERE " + summary.key + " BETWEEN ?1 AND ?2");
    select.bind(1, first).bind(2, last);
    ItemCounts counts;
    while (select.step()) {
        const std::int64_t key = select.integer(0);
        unpack_counts(select.blob(1), counts);
        for (const auto& [item, entries] : counts) visit(key, item, entries);
    }
}

// visit(day, area, entries) for the days from `first` to `last`.
template <class Visit>
void for_each_area_day(Database& db, std::int64_t first, std::int64_t last, Visit&& visit) {
    for_each_packed(db, kDayAreaCounts, first, last, visit);
}

// Adds changes to the counts of a key's items: the key's row is read once, changed and
// written once for all the changes of that key.
class PackedCountsWriter {
  public:
    PackedCountsWriter(Database& db, const PackedSummary& summary);
    // `changes` (item, change) of `key`, in the order of the items. Adds to `emptied` the items
    // that no longer count an entry there.
    void change(std::int64_t key, const ItemCounts& changes, std::vector<std::int64_t>& emptied);

  private:
    Statement select_;
    Statement write_;
    Statement remove_;
    ItemCounts held_;
    ItemCounts merged_;
    std::vector<std::uint8_t> blob_;
};

// Packs the rows of `from` (a table or view with the summary's view's columns) into the
// summary's table in schema `schema`, which must exist.
void pack_counts(Database& db, const PackedSummary& summary, const std::string& from,
                 const std::string& schema);

}  // namespace stats
