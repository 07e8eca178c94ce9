// Change against the period before: the days of the same length just before the period, and
// each area's entries there beside its entries now. All of the history, and a period with no
// start (--until alone), have no period before. The signs and names are plain functions (the
// bulletin and the page use them); the period and the entries come from the history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "stats/period.h"
#include "stats/publish.h"
#include "stats/sqlite.h"

namespace stats {

// The period before `period`: as many days, ending the day before it starts. An open end is
// `today` (or the start, when that is later).
std::optional<Period> previous_period(const Period& period, long today);

// The entries of each area in `period`, by its name in the history.
std::unordered_map<std::string, std::int64_t> entries_by_area(Database& db, const Period& period);

// The period before `period` and each area's entries in it, put in the publication.
void add_change(Database& db, const Period& period, long today, Publication& publication);

enum class Change { kUp, kDown, kSame, kNew };

// "new" when the area had no entry before, else up, down or the same.
Change change_of(std::int64_t now, std::int64_t before);
// "up", "down", "same", "new": the CSV and JSON values.
const char* change_name(Change change);
// The change as a sign and the difference: "+3", "-1", "=", "new".
std::string change_sign(std::int64_t now, std::int64_t before);

}  // namespace stats
