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
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "stats/sqlite.h"
#include "stats/summaries.h"

namespace stats {

// The sessions a log opened, each once, and which of them gained an entry new to the history.
// Kept sorted in memory up to a limit, then in a TEMP table of the connection, so the memory
// stays the same however many sessions one log holds.
class LogSessions {
  public:
    static constexpr std::size_t kDefaultLimit = std::size_t{1} << 16;
    // A session start with a time, as day and seconds after midnight.
    struct Start {
        std::int64_t day, time;
        bool operator==(const Start&) const = default;
    };

    explicit LogSessions(Database& db, std::size_t limit = kDefaultLimit);
    LogSessions(const LogSessions&) = delete;
    LogSessions& operator=(const LogSessions&) = delete;

    // A session of the log, and one of its sessions with an entry new to the history; a start
    // with no time has time -1.
    void opened(std::int64_t day, std::int64_t time) { note(key_of(day, time)); }
    void added(std::int64_t day, std::int64_t time) { note(key_of(day, time) | kAdded); }
    // Ready for the questions below, once the log is read.
    void seal();
    bool has(std::int64_t day, std::int64_t time) const;
    bool has_added(std::int64_t day, std::int64_t time) const;
    // The log's first session start after `moment` (day * 86400 + time), and its last at or
    // before it.
    std::optional<Start> next_start(std::int64_t moment) const;
    std::optional<Start> last_start(std::int64_t moment) const;
    // Forgets every session: the next log is on its own.
    void clear();
    bool spilled() const { return spilled_; }

  private:
    static constexpr std::uint64_t kAdded = std::uint64_t{1} << 63;
    static constexpr std::size_t kRecent = 128;  // the keys note() looks among
    static constexpr std::uint64_t kTimeBits = (std::uint64_t{1} << 18) - 1;
    // In the order of day and time, a start without a time first on its day.
    static std::uint64_t key_of(std::int64_t day, std::int64_t time) {
        return static_cast<std::uint64_t>(day) << 18 | static_cast<std::uint64_t>(time + 1);
    }
    static Start start_of(std::uint64_t key) {
        return {static_cast<std::int64_t>(key >> 18),
                static_cast<std::int64_t>(key & kTimeBits) - 1};
    }
    void note(std::uint64_t key);
    void spill();
    // The first key with a time after `key` (or at or before it), of memory and table.
    std::optional<std::uint64_t> timed_key(std::uint64_t key, bool after) const;
    const std::uint64_t* find(std::uint64_t key) const;

    Database& db_;
    std::size_t limit_;
    std::vector<std::uint64_t> keys_;  // each with kAdded when it gained an entry
    std::size_t marked_ = 0;           // the key after the one marked last
    bool spilled_ = false;
    std::unique_ptr<Statement> store_, select_, after_, before_;
};

// What the log just imported holds itself: a log never overlaps its own sessions (a log whose
// lines all carry one time, or that holds a stretch twice, is counted as talwick counts it).
struct LogOwn {
    explicit LogOwn(Database& db) : sessions(db) {}
    using Line = std::tuple<std::int64_t, std::int64_t, std::int64_t>;  // day, time, area
    std::set<Line> leading;        // its entries before its first session start
    std::set<Line> added_leading;  // those of them new to the history
    LogSessions sessions;          // the sessions it opened

    bool owns(std::int64_t day, std::int64_t time, std::int64_t area, std::int64_t session_day,
              std::int64_t session_time) const {
        return leading.count({day, time, area}) != 0 && sessions.has(session_day, session_time);
    }
    void clear() {
        leading.clear();
        added_leading.clear();
        sessions.clear();
    }
};

// Drops, from the days `first_day` to `last_day`, the leading entries that lie inside a
// recorded session as above, in whichever order the logs came, taking them out of
// `summaries`; answers how many.
std::int64_t drop_leading_entries_inside_sessions(Database& db, long first_day, long last_day,
                                                  const LogOwn& own, Summaries& summaries);

}  // namespace stats
