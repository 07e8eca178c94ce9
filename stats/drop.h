// The drop list: the areas the board carries (its area list) that were used too little in the
// period to be worth their transfer time and disk, least used first, and the areas the log
// shows entered that the list does not carry. Written as text, CSV, JSON, or as the body of a
// message to the uplink's area manager ("-TAG" a line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/area_list.h"
#include "stats/period.h"
#include "stats/sqlite.h"

namespace stats {

struct DropLimits {
    std::int64_t max_entries = 0;
    std::optional<std::int64_t> max_callers;  // none: any number
};

struct DropRow {
    ListedArea listed;             // the tag, its name in the history, description
    std::int64_t entries = 0;      // in the period
    std::int64_t callers = 0;      // different callers in the period
    std::optional<long> last;      // the last entry ever recorded; none: never entered
    std::string shares_slot_with;  // the first tag of the list of the same talwick key
};

struct NotCarriedRow {
    std::string area;  // as the history keeps it
    std::int64_t entries = 0;
    std::int64_t callers = 0;
    long last = 0;  // the last entry ever recorded
};

struct DropList {
    std::size_t listed = 0;                  // areas of the list
    std::vector<DropRow> drop;               // least used first
    std::vector<NotCarriedRow> not_carried;  // entered in the period, most entered first
};

DropList drop_list(Database& db, const Period& period, const AreaList& list,
                   const DropLimits& limits);

enum class DropFormat { kText, kCsv, kJson, kAreafix };

std::string format_drop(const DropList& drops, const Period& period, const DropLimits& limits,
                        DropFormat format);

}  // namespace stats
