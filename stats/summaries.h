// The summaries of the history's entries that the views read (history.h): the entries of each
// area on each day, of each caller in each area, of each hour of each day, and each area's
// first and last day. The import counts the entries it adds here, in memory, and adds the
// counts to the tables (in the import's transaction): a day's areas when the day ends, what
// a table of counts holds when it is full, the days' hours and spans at the end of each log,
// and the rest at the import's end; the memory stays the same however many entries it adds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stats/area_counts.h"
#include "stats/sqlite.h"

namespace stats {

// Changes of counts by a 64-bit key in a table of fixed size (open addressing), so that counting
// an entry touches one place of memory and allocates nothing. No key is ~0 (the free slot).
class CountTable {
  public:
    explicit CountTable(std::size_t slots) : slots_(slots), mask_(slots - 1) {}

    void add(std::uint64_t key, std::int64_t change = 1) {
        std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & mask_;
        for (;; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.key == key) {
                slot.count += change;
                return;
            }
            if (slot.key == kFree) {
                slot.key = key;
                slot.count = change;
                ++used_;
                return;
            }
        }
    }
    // True when it should be emptied before more keys come.
    bool full() const { return used_ >= slots_.size() / 4 * 3; }
    std::size_t used() const { return used_; }
    // Calls `take(key, change)` for each change but 0, in key order; the table is left empty.
    // The slots themselves are sorted, so that no more memory is taken.
    template <class Take>
    void drain(Take&& take) {
        std::size_t kept = 0;
        for (Slot& slot : slots_) {
            if (slot.key != kFree && slot.count != 0) slots_[kept++] = slot;
        }
        std::sort(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(kept),
                  [](const Slot& a, const Slot& b) { return a.key < b.key; });
        for (std::size_t k = 0; k < kept; ++k) take(slots_[k].key, slots_[k].count);
        std::fill(slots_.begin(), slots_.end(), Slot{});
        used_ = 0;
    }

  private:
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t key = kFree;
        std::int64_t count = 0;
    };
    std::vector<Slot> slots_;
    std::size_t mask_;
    std::size_t used_ = 0;
};

// Adds counts to the rows of one summary table (its key two columns, then `entries`), many rows
// to a statement while the counts grow; a decrease is written at once.
class SummaryRows {
  public:
    SummaryRows(Database& db, const char* table, const char* first, const char* second);
    // A decrease leaves no row that counts nothing.
    void add(std::int64_t a, std::int64_t b, std::int64_t change);
    // Writes the rows still waiting.
    void finish();

  private:
    static constexpr std::size_t kBatch = 32;
    static std::string batch_sql(const char* table, const char* first, const char* second);
    struct Row {
        std::int64_t a = 0, b = 0, change = 0;
    };
    Statement batch_;
    Statement single_;
    Statement gone_;
    std::array<Row, kBatch> rows_{};
    std::size_t count_ = 0;
};

class Summaries {
  public:
    explicit Summaries(Database& db);

    // One entry new to the history: `time` in seconds after midnight, -1 when it has none.
    void add(std::int64_t area, std::int64_t caller, std::uint16_t day, int time) {
        // The entries of one day are counted by area and hour first, where counting touches
        // a few cache lines: they come in the order of the log, a day at a time.
        if (day != day_) move_day(day);
        if (area >= 0 && area < kDayAreas) {
            ++day_areas_[area];
            day_areas_end_ = std::max(day_areas_end_, area + 1);
        } else {
            area_days_.add(key_of_area_day(area, day));
        }
        ++day_hours_of_day_[hour_place(time)];
        add_area_caller(area, caller, 1);
    }

    // Adds the counts gathered to the tables.
    void flush() {
        move_day(kNoDay);
        flush(false);
    }
    // Adds the counts of the areas' days and the days' hours gathered to the tables: at the end
    // of each log, whose days are seldom another log's, so that a day's rows are still written
    // about once and few wait for the end of the import.
    void flush_days();

    // One entry taken out of the history again, counted here or in the tables; a row is gone
    // from its table when it counts nothing more.
    void remove(std::int64_t area, std::int64_t caller, std::uint16_t day, int time) {
        // The day counted now goes to the tables first, where its count and this one meet.
        move_day(kNoDay);
        area_days_.add(key_of_area_day(area, day), -1);
        add_area_caller(area, caller, -1);
        day_hours_.add(key_of_day_hour(day, time), -1);
        if (full()) flush_full();
    }

    // The counts gathered and not yet in the tables (a caller's row of areas counts whole).
    std::size_t pending() const {
        return area_days_.used() + area_callers_.used() + day_hours_.used() +
               static_cast<std::size_t>(day_areas_end_) +
               callers_counted_.size() * static_cast<std::size_t>(kRowAreas);
    }
    // The most counts ever gathered: the tables' slots take about 3.1 MiB in all, the callers'
    // rows of areas 1 MiB. While the logs come in date order a summary's rows are written about
    // once each.
    static constexpr std::size_t kAreaDays = std::size_t{1} << 16;
    static constexpr std::size_t kAreaCallers = std::size_t{1} << 17;
    static constexpr std::size_t kDayHours = std::size_t{1} << 13;
    static constexpr std::int64_t kRowAreas = 256;
    static constexpr std::int64_t kRowCallers = 1024;
    static constexpr std::size_t kLimit =
        (kAreaDays + kAreaCallers + kDayHours) / 4 * 3 + kRowAreas * kRowCallers;

  private:
    // By day first, as the table's rows are.
    static std::uint64_t key_of_area_day(std::int64_t area, std::uint16_t day) {
        return std::uint64_t{day} << 32 | static_cast<std::uint32_t>(area);
    }
    // By caller first, as the table's rows are.
    static std::uint64_t key_of_area_caller(std::int64_t area, std::int64_t caller) {
        return static_cast<std::uint64_t>(caller) << 32 | static_cast<std::uint32_t>(area);
    }
    // The hour plus one; 0 for an entry without a time.
    static std::size_t hour_place(int time) {
        return time < 0 ? 0 : static_cast<std::size_t>(time / 3600 + 1);
    }
    static std::uint64_t key_of_day_hour(std::uint16_t day, int time) {
        return std::uint64_t{day} << 8 | hour_place(time);
    }
    void add_area_caller(std::int64_t area, std::int64_t caller, std::int32_t change) {
        if (area < 0 || area >= kRowAreas || caller < 0 || caller >= kRowCallers) {
            area_callers_.add(key_of_area_caller(area, caller), change);
            if (area_callers_.full()) flush_full();
            return;
        }
        // A session's entries are one caller's: they touch one row, a few cache lines.
        const auto at = static_cast<std::size_t>(caller);
        if (!caller_counted_[at]) {
            caller_counted_[at] = true;
            callers_counted_.push_back(static_cast<std::uint16_t>(caller));
        }
        std::int32_t& count = caller_rows_[at * kRowAreas + static_cast<std::size_t>(area)];
        count += change;
        if (count == kMostInRow) flush_area_callers();
    }
    // The counts of the day gathered so far to the tables; `day` the day counted next.
    void move_day(std::uint32_t day);
    bool full() const { return area_days_.full() || area_callers_.full() || day_hours_.full(); }
    // Adds the counts of each table that is full: the others gather on (the callers' counts of
    // a whole archive fit their table, and are written once).
    void flush_full() { flush(true); }
    void flush(bool only_full);
    void flush_area_days();
    void make_spans_anew(const std::vector<std::int64_t>& areas);
    void widen(std::int64_t area, std::int64_t day);
    void flush_area_callers();
    void flush_day_hours();

    // The day counted now, its counts by area (ids below kDayAreas) and by hour place.
    static constexpr std::int64_t kDayAreas = 4096;
    static constexpr std::uint32_t kNoDay = 0x10000;
    std::uint32_t day_ = kNoDay;
    std::vector<std::uint32_t> day_areas_ = std::vector<std::uint32_t>(kDayAreas);
    std::int64_t day_areas_end_ = 0;  // the areas counted on it are below this one
    std::array<std::uint32_t, 25> day_hours_of_day_{};
    // The counts of the callers (ids below kRowCallers) by area (ids below kRowAreas), a row of
    // areas for each caller; the callers counted in them.
    static constexpr std::int32_t kMostInRow = 0x7FFFFFFF;
    std::vector<std::int32_t> caller_rows_ =
        std::vector<std::int32_t>(static_cast<std::size_t>(kRowAreas * kRowCallers));
    std::vector<bool> caller_counted_ = std::vector<bool>(kRowCallers);
    std::vector<std::uint16_t> callers_counted_;
    CountTable area_days_{kAreaDays};
    CountTable area_callers_{kAreaCallers};  // of the other ids
    CountTable day_hours_{kDayHours};
    Database& db_;
    AreaCountsWriter day_areas_rows_;
    AreaCountsWriter caller_areas_rows_;
    AreaCounts caller_changes_;  // of one caller, being written
    AreaCounts day_changes_;     // of the day counted last
    // The first and last day of each area among the days' counts not yet in area_spans: areas
    // below kDayAreas by id (first after last: none), the others by a map.
    static constexpr std::pair<std::uint16_t, std::uint16_t> kNoSpan{0xFFFF, 0};
    std::vector<std::pair<std::uint16_t, std::uint16_t>> spans_ =
        std::vector<std::pair<std::uint16_t, std::uint16_t>>(kDayAreas, kNoSpan);
    std::vector<std::uint16_t> spans_touched_;
    std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> other_spans_;
    SummaryRows day_hours_rows_;
    Statement span_widened_;
    Statement span_made_anew_;
    Statement span_gone_;
};

}  // namespace stats
