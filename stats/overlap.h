// A log that starts inside a session: its entries before its first session start (recorded
// with no caller) are the same accesses as those of the session the history already holds
// when the log overlaps it, and are dropped.
//
// The evidence is what the logs hold, never a guess from the times alone:
// - a leading entry whose line (day, time, area) the history holds in a session that had
//   started by then places the log inside that session;
// - a log whose first session the history held whole before (none of its entries new) and
//   whose leading entries are new lies inside the session the history has before that one;
// - leading entries the history held before that lie between two consecutive sessions of the
//   log now imported lie inside the first of them.
// Inside a session S, a leading entry up to the next recorded start whose area S had entered
// by then is already recorded and is dropped. A log that merely continues a session (the
// board's log started anew at midnight) is none of these and keeps its entries, as talwick
// counts them; so does a log imported again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "stats/sqlite.h"
#include "stats/summaries.h"

namespace stats {

// What the log just imported holds itself: a log never overlaps its own sessions (a log whose
// lines all carry one time, or that holds a stretch twice, is counted as talwick counts it).
struct LogOwn {
    using Line = std::tuple<std::int64_t, std::int64_t, std::int64_t>;  // day, time, area
    std::set<Line> leading;                            // its entries before its first session start
    std::set<Line> added_leading;                      // those of them new to the history
    std::unordered_set<std::uint64_t> sessions;        // session_key() of each session it opened
    std::unordered_set<std::uint64_t> added_sessions;  // those with an entry new to the history
    // Its session starts by moment (day * 86400 + time): day and time.
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> starts;

    static std::uint64_t session_key(std::int64_t day, std::int64_t time) {
        return static_cast<std::uint64_t>(day) << 18 | static_cast<std::uint64_t>(time + 1);
    }
    bool owns(std::int64_t day, std::int64_t time, std::int64_t area, std::int64_t session_day,
              std::int64_t session_time) const {
        return leading.count({day, time, area}) != 0 &&
               sessions.count(session_key(session_day, session_time)) != 0;
    }
};

// Drops, from the days `first_day` to `last_day`, the leading entries that lie inside a
// recorded session as above, in whichever order the logs came, taking them out of
// `summaries`; answers how many.
std::int64_t drop_leading_entries_inside_sessions(Database& db, long first_day, long last_day,
                                                  const LogOwn& own, Summaries& summaries);

}  // namespace stats
