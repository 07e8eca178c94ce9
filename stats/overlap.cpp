// Leading entries inside a recorded session.
#include "stats/overlap.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "stats/sessions.h"
#include "stats/summaries.h"

namespace stats {
namespace {

constexpr std::int64_t kDay = 86400;

// An entry recorded before its log's first session start: no caller, no session.
struct Leading {
    std::int64_t day, time, area, repeat;
    std::int64_t moment() const { return day * kDay + time; }
};

// An entry of a session whose start has a time.
bool in_session(const Entry& entry) {
    return !before_any_session(entry) && entry.session_time >= 0;
}
std::int64_t start_of(const Entry& entry) { return entry.session_day * kDay + entry.session_time; }

// The entries of the days the checks read, each day read from the history once: they read the
// same few days again for every leading entry. A few days are kept, so that the memory stays
// small however many days a log's leading entries lie on.
class DaysRead {
  public:
    explicit DaysRead(Database& db) : db_(db) {}

    // Calls `visit(entry)` for every entry of the days `first` to `last`, as for_each_entry().
    template <class Visit>
    void each(std::int64_t first, std::int64_t last, Visit&& visit) {
        for (std::int64_t day = first; day <= last; ++day) {
            for (const Entry& entry : entries_of(day)) visit(entry);
        }
    }

  private:
    static constexpr std::size_t kDays = 8;

    const std::vector<Entry>& entries_of(std::int64_t day) {
        for (const auto& [held, entries] : days_) {
            if (held == day) return entries;
        }
        if (days_.size() == kDays) days_.erase(days_.begin());
        days_.emplace_back(day, std::vector<Entry>());
        std::vector<Entry>& entries = days_.back().second;
        for_each_entry(db_, day, day, [&](const Entry& entry) { entries.push_back(entry); });
        return entries;
    }

    Database& db_;
    std::vector<std::pair<std::int64_t, std::vector<Entry>>> days_;  // the oldest read first
};

}  // namespace

LogSessions::LogSessions(Database& db, std::size_t limit) : db_(db), limit_(limit) {}

void LogSessions::note(std::uint64_t key) {
    const std::uint64_t start = key & ~kAdded;
    if ((key & kAdded) == 0) {
        // A session opened again at once (a log whose lines all carry one time) is one.
        if (!keys_.empty() && (keys_.back() & ~kAdded) == start) return;
    } else {
        // The writer tells that a session gained an entry once it has written the few sessions
        // opened after it too, in the order they opened: the mark goes to the session among the
        // last ones noted (the one after the last marked, as a rule), so that the keys stay in
        // order and seal() has nothing to sort.
        if (marked_ < keys_.size() && (keys_[marked_] & ~kAdded) == start) {
            keys_[marked_++] |= key;
            return;
        }
        const std::size_t recent = keys_.size() - std::min(keys_.size(), kRecent);
        for (std::size_t k = keys_.size(); k > recent; --k) {
            if ((keys_[k - 1] & ~kAdded) == start) {
                keys_[k - 1] |= key;
                marked_ = k;
                return;
            }
        }
    }
    if (keys_.size() == limit_) spill();
    keys_.push_back(key);
}

void LogSessions::spill() {
    if (!store_) {
        db_.exec(
            "CREATE TEMP TABLE IF NOT EXISTS log_sessions(key INTEGER PRIMARY KEY,"
            " added INTEGER NOT NULL)");
        store_ = std::make_unique<Statement>(
            db_,
            "INSERT INTO temp.log_sessions(key, added) VALUES(?1, ?2)"
            " ON CONFLICT DO UPDATE SET added = max(added, excluded.added)");
        select_ =
            std::make_unique<Statement>(db_, "SELECT added FROM temp.log_sessions WHERE key = ?1");
        after_ = std::make_unique<Statement>(
            db_,
            "SELECT key FROM temp.log_sessions WHERE key > ?1 AND (key & 262143) != 0"
            " ORDER BY key LIMIT 1");
        before_ = std::make_unique<Statement>(
            db_,
            "SELECT key FROM temp.log_sessions WHERE key <= ?1 AND (key & 262143) != 0"
            " ORDER BY key DESC LIMIT 1");
    }
    for (std::uint64_t key : keys_) {
        store_->bind(1, static_cast<std::int64_t>(key & ~kAdded))
            .bind(2, (key & kAdded) != 0 ? 1 : 0);
        store_->step();
        store_->reset();
    }
    keys_.clear();
    marked_ = 0;
    spilled_ = true;
}

void LogSessions::seal() {
    if (spilled_) {
        spill();
        return;
    }
    // A log's sessions come in the order of their starts but where it holds a stretch twice.
    const auto before = [](std::uint64_t a, std::uint64_t b) {
        return (a & ~kAdded) < (b & ~kAdded);
    };
    if (!std::is_sorted(keys_.begin(), keys_.end(), before))
        std::sort(keys_.begin(), keys_.end(), before);
    std::size_t kept = 0;
    for (std::uint64_t key : keys_) {
        if (kept > 0 && (keys_[kept - 1] & ~kAdded) == (key & ~kAdded)) {
            keys_[kept - 1] |= key;
        } else {
            keys_[kept++] = key;
        }
    }
    keys_.resize(kept);
}

const std::uint64_t* LogSessions::find(std::uint64_t key) const {
    const auto at =
        std::lower_bound(keys_.begin(), keys_.end(), key,
                         [](std::uint64_t a, std::uint64_t b) { return (a & ~kAdded) < b; });
    return at != keys_.end() && (*at & ~kAdded) == key ? &*at : nullptr;
}

bool LogSessions::has(std::int64_t day, std::int64_t time) const {
    if (!spilled_) return find(key_of(day, time)) != nullptr;
    select_->bind(1, static_cast<std::int64_t>(key_of(day, time)));
    const bool found = select_->step();
    select_->reset();
    return found;
}

bool LogSessions::has_added(std::int64_t day, std::int64_t time) const {
    if (!spilled_) {
        const std::uint64_t* key = find(key_of(day, time));
        return key != nullptr && (*key & kAdded) != 0;
    }
    select_->bind(1, static_cast<std::int64_t>(key_of(day, time)));
    const bool added = select_->step() && select_->integer(0) != 0;
    select_->reset();
    return added;
}

std::optional<std::uint64_t> LogSessions::timed_key(std::uint64_t key, bool after) const {
    if (spilled_) {
        Statement& statement = after ? *after_ : *before_;
        statement.bind(1, static_cast<std::int64_t>(key));
        std::optional<std::uint64_t> found;
        if (statement.step()) found = static_cast<std::uint64_t>(statement.integer(0));
        statement.reset();
        return found;
    }
    auto past =
        std::upper_bound(keys_.begin(), keys_.end(), key,
                         [](std::uint64_t a, std::uint64_t b) { return a < (b & ~kAdded); });
    if (after) {
        for (; past != keys_.end(); ++past) {
            if ((*past & kTimeBits) != 0) return *past & ~kAdded;
        }
        return std::nullopt;
    }
    while (past != keys_.begin()) {
        --past;
        if ((*past & kTimeBits) != 0) return *past & ~kAdded;
    }
    return std::nullopt;
}

std::optional<LogSessions::Start> LogSessions::next_start(std::int64_t moment) const {
    const auto key = timed_key(key_of(moment / kDay, moment % kDay), true);
    if (!key) return std::nullopt;
    return start_of(*key);
}

std::optional<LogSessions::Start> LogSessions::last_start(std::int64_t moment) const {
    const auto key = timed_key(key_of(moment / kDay, moment % kDay), false);
    if (!key) return std::nullopt;
    return start_of(*key);
}

void LogSessions::clear() {
    keys_.clear();
    marked_ = 0;
    if (spilled_) db_.exec("DELETE FROM temp.log_sessions");
    spilled_ = false;
}

std::int64_t drop_leading_entries_inside_sessions(Database& db, long first_day, long last_day,
                                                  const LogOwn& own, Summaries& summaries) {
    std::vector<Leading> leading;
    {
        Statement select(db,
                         "SELECT day, time, area, repeat FROM loose_entries"
                         " WHERE day BETWEEN ?1 AND ?2 AND caller = 0 AND session_day = 0"
                         " AND time >= 0");
        select.bind(1, first_day).bind(2, last_day);
        while (select.step()) {
            leading.push_back(
                {select.integer(0), select.integer(1), select.integer(2), select.integer(3)});
        }
    }
    if (leading.empty()) return 0;

    // Only the loose entries read here change below, and none of them is in a session.
    DaysRead days(db);
    // The sessions an exact line places a log inside: (session day, session time).
    std::set<std::pair<std::int64_t, std::int64_t>> sessions;
    for (const Leading& entry : leading) {
        days.each(entry.day, entry.day, [&](const Entry& held) {
            if (held.time != entry.time || held.area != entry.area || !in_session(held) ||
                start_of(held) > entry.moment())
                return;
            if (!own.owns(entry.day, entry.time, entry.area, held.session_day, held.session_time))
                sessions.emplace(held.session_day, held.session_time);
        });
    }

    // The session the history has last started at or before a moment, on its day or the day
    // before.
    auto latest = [&](const Leading& entry) {
        std::optional<std::pair<std::int64_t, std::int64_t>> found;
        std::int64_t found_start = 0;
        days.each(entry.day - 1, entry.day, [&](const Entry& held) {
            if (!in_session(held) || start_of(held) > entry.moment()) return;
            if (!found || start_of(held) > found_start) {
                found.emplace(held.session_day, held.session_time);
                found_start = start_of(held);
            }
        });
        return found;
    };
    for (const Leading& entry : leading) {
        const LogOwn::Line line{entry.day, entry.time, entry.area};
        const auto after = own.sessions.next_start(entry.moment());
        if (own.added_leading.count(line) != 0) {
            // This log's new leading entry before a first session the history held whole.
            if (!after || own.sessions.has_added(after->day, after->time)) continue;
            const auto session = latest(entry);
            if (session && !own.sessions.has(session->first, session->second))
                sessions.emplace(*session);
        } else if (own.leading.count(line) == 0) {
            // An earlier log's leading entry between two consecutive sessions of this one.
            const auto before = own.sessions.last_start(entry.moment());
            if (!after || !before) continue;
            sessions.emplace(before->day, before->time);
        }
    }
    if (sessions.empty()) return 0;

    Statement remove(db,
                     "DELETE FROM loose_entries WHERE day = ?1 AND time = ?2 AND area = ?3"
                     " AND caller = 0 AND session_day = 0 AND session_time = -1 AND repeat = ?4");
    std::set<std::size_t> dropped;
    for (const auto& session : sessions) {
        // Named copies: a lambda may not capture a structured binding everywhere.
        const std::int64_t session_day = session.first;
        const std::int64_t session_time = session.second;
        const std::int64_t start = session_day * kDay + session_time;
        // Sessions are looked for up to two days after the start: a session's entries lie
        // within a day or so of it.
        std::optional<std::int64_t> end;
        days.each(session_day, session_day + 2, [&](const Entry& held) {
            if (in_session(held) && start_of(held) > start && (!end || start_of(held) < *end))
                end = start_of(held);
        });
        for (std::size_t k = 0; k < leading.size(); ++k) {
            const Leading& entry = leading[k];
            if (dropped.count(k) != 0 || entry.moment() < start ||
                (end && entry.moment() >= *end) ||
                own.owns(entry.day, entry.time, entry.area, session_day, session_time))
                continue;
            // The session had entered the area by the leading entry's line.
            bool known = false;
            days.each(session_day, entry.day, [&](const Entry& held) {
                known = known || (held.area == entry.area && held.session_day == session_day &&
                                  held.session_time == session_time && in_session(held) &&
                                  held.day * kDay + held.time <= entry.moment());
            });
            if (!known) continue;
            remove.bind(1, entry.day).bind(2, entry.time).bind(3, entry.area).bind(4, entry.repeat);
            remove.step();
            remove.reset();
            if (sqlite3_changes(db.handle()) > 0)
                summaries.remove(entry.area, 0, static_cast<std::uint16_t>(entry.day),
                                 static_cast<int>(entry.time));
            dropped.insert(k);
        }
    }
    return static_cast<std::int64_t>(dropped.size());
}

}  // namespace stats
