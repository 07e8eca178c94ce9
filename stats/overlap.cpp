// Leading entries inside a recorded session.
#include "stats/overlap.h"

#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "stats/summaries.h"

namespace stats {
namespace {

constexpr std::int64_t kDay = 86400;

// An entry recorded before its log's first session start: no caller, no session.
struct Leading {
    std::int64_t day, time, area, repeat;
    std::int64_t moment() const { return day * kDay + time; }
};

constexpr const char* kInSession = "NOT (caller = 0 AND session_day = 0) AND session_time >= 0";

}  // namespace

std::int64_t drop_leading_entries_inside_sessions(Database& db, long first_day, long last_day,
                                                  const LogOwn& own) {
    std::vector<Leading> leading;
    {
        Statement select(db,
                         "SELECT day, time, area, repeat FROM entries WHERE day BETWEEN ?1 AND ?2"
                         " AND caller = 0 AND session_day = 0 AND time >= 0");
        select.bind(1, first_day).bind(2, last_day);
        while (select.step()) {
            leading.push_back(
                {select.integer(0), select.integer(1), select.integer(2), select.integer(3)});
        }
    }
    if (leading.empty()) return 0;

    // The sessions an exact line places a log inside: (session day, session time).
    Statement exact(db, std::string("SELECT session_day, session_time FROM entries WHERE day = ?1"
                                    " AND time = ?2 AND area = ?3 AND ") +
                            kInSession + " AND session_day * 86400 + session_time <= ?4");
    std::set<std::pair<std::int64_t, std::int64_t>> sessions;
    for (const Leading& entry : leading) {
        exact.bind(1, entry.day).bind(2, entry.time).bind(3, entry.area).bind(4, entry.moment());
        while (exact.step()) {
            const std::int64_t session_day = exact.integer(0), session_time = exact.integer(1);
            if (!own.owns(entry.day, entry.time, entry.area, session_day, session_time))
                sessions.emplace(session_day, session_time);
        }
        exact.reset();
    }

    // The session the history has last started at or before a moment, on its day or the day
    // before.
    Statement latest(db, std::string("SELECT session_day, session_time FROM entries WHERE day"
                                     " BETWEEN ?1 - 1 AND ?1 AND ") +
                             kInSession +
                             " AND session_day * 86400 + session_time <= ?2"
                             " ORDER BY session_day * 86400 + session_time DESC LIMIT 1");
    for (const Leading& entry : leading) {
        const LogOwn::Line line{entry.day, entry.time, entry.area};
        const auto after = own.starts.upper_bound(entry.moment());
        if (own.added_leading.count(line) != 0) {
            // This log's new leading entry before a first session the history held whole.
            if (after == own.starts.end()) continue;
            const auto& [next_day, next_time] = after->second;
            if (own.added_sessions.count(LogOwn::session_key(next_day, next_time)) != 0) continue;
            latest.bind(1, entry.day).bind(2, entry.moment());
            if (latest.step()) {
                const std::int64_t session_day = latest.integer(0);
                const std::int64_t session_time = latest.integer(1);
                if (own.sessions.count(LogOwn::session_key(session_day, session_time)) == 0)
                    sessions.emplace(session_day, session_time);
            }
            latest.reset();
        } else if (own.leading.count(line) == 0) {
            // An earlier log's leading entry between two consecutive sessions of this one.
            if (after == own.starts.end() || after == own.starts.begin()) continue;
            sessions.emplace(std::prev(after)->second);
        }
    }
    if (sessions.empty()) return 0;

    Statement next_start(db, std::string("SELECT min(session_day * 86400 + session_time) FROM"
                                         " entries WHERE day BETWEEN ?1 AND ?2 AND ") +
                                 kInSession + " AND session_day * 86400 + session_time > ?3");
    Statement entered(db,
                      std::string("SELECT 1 FROM entries WHERE day BETWEEN ?1 AND ?2 AND"
                                  " area = ?3 AND session_day = ?1 AND session_time = ?4 AND ") +
                          kInSession + " AND day * 86400 + time <= ?5 LIMIT 1");
    Statement remove(db,
                     "DELETE FROM entries WHERE day = ?1 AND time = ?2 AND area = ?3 AND caller = 0"
                     " AND session_day = 0 AND session_time = -1 AND repeat = ?4");
    std::set<std::size_t> dropped;
    for (const auto& [session_day, session_time] : sessions) {
        const std::int64_t start = session_day * kDay + session_time;
        // Sessions are looked for up to two days after the start: a session's entries lie
        // within a day or so of it.
        next_start.bind(1, session_day).bind(2, session_day + 2).bind(3, start);
        std::optional<std::int64_t> end;
        if (next_start.step() && !next_start.is_null(0)) end = next_start.integer(0);
        next_start.reset();
        for (std::size_t k = 0; k < leading.size(); ++k) {
            const Leading& entry = leading[k];
            if (dropped.count(k) != 0 || entry.moment() < start ||
                (end && entry.moment() >= *end) ||
                own.owns(entry.day, entry.time, entry.area, session_day, session_time))
                continue;
            entered.bind(1, session_day)
                .bind(2, entry.day)
                .bind(3, entry.area)
                .bind(4, session_time)
                .bind(5, entry.moment());
            const bool known = entered.step();
            entered.reset();
            if (!known) continue;
            remove.bind(1, entry.day).bind(2, entry.time).bind(3, entry.area).bind(4, entry.repeat);
            remove.step();
            remove.reset();
            if (sqlite3_changes(db.handle()) > 0)
                Summaries::remove(db, entry.area, 0, entry.day, entry.time);
            dropped.insert(k);
        }
    }
    return static_cast<std::int64_t>(dropped.size());
}

}  // namespace stats
