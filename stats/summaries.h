// The summaries of the history's entries that the views read (history.h): the entries of each
// area on each day, of each caller in each area, of each hour of each day. The import counts
// the entries it adds here, in memory, and adds the counts to the tables when many have
// gathered and at its end, in its own transaction: the memory stays the same however many
// entries it adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "stats/sqlite.h"

namespace stats {

class Summaries {
  public:
    explicit Summaries(Database& db);

    // One entry new to the history: `time` in seconds after midnight, -1 when it has none.
    void add(std::int64_t area, std::int64_t caller, std::uint16_t day, int time) {
        ++area_days_[static_cast<std::uint64_t>(area) << 16 | day];
        ++area_callers_[static_cast<std::uint64_t>(area) << 32 |
                        static_cast<std::uint32_t>(caller)];
        ++day_hours_[std::uint64_t{day} << 8 | static_cast<std::uint64_t>(time < 0 ? 0 : time / 3600 + 1)];
        if (pending() >= kLimit) flush();
    }

    // Adds the counts gathered to the tables.
    void flush();

    // One entry taken out of the history again (its counts in the tables: flush() first), its
    // rows gone when they count nothing more.
    static void remove(Database& db, std::int64_t area, std::int64_t caller, std::int64_t day,
                       std::int64_t time);

    // The counts gathered and not yet in the tables: never more than kLimit.
    std::size_t pending() const {
        return area_days_.size() + area_callers_.size() + day_hours_.size();
    }
    static constexpr std::size_t kLimit = std::size_t{1} << 14;

  private:
    std::unordered_map<std::uint64_t, std::int64_t> area_days_;
    std::unordered_map<std::uint64_t, std::int64_t> area_callers_;
    std::unordered_map<std::uint64_t, std::int64_t> day_hours_;
    Statement area_days_upsert_;
    Statement area_callers_upsert_;
    Statement day_hours_upsert_;
};

}  // namespace stats
