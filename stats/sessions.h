// The history's entries packed by caller session (history.h): a row of `sessions` for each
// session, its entries in one blob of four bytes each: the area's id and the seconds from the
// session's start to the entry's line, both 16 bits little-endian. An entry that does not fit
// that (no session, a line without a time, an id or a distance too large) is kept whole in
// `loose_entries`. The view `entries` shows both as one row per entry.
//
// This is the one place that knows the blob's bytes: the import writes through SessionWriter,
// the views and the overlap checks read through for_each_entry().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stats/sqlite.h"

namespace stats {

// One entry as the history's key has it (history.h).
struct Entry {
    std::int64_t day = 0, time = -1, area = 0, caller = 0;
    std::int64_t session_day = 0, session_time = -1, repeat = 0;
    bool operator==(const Entry&) const = default;
};

// An entry before its log's first session start: no caller, no session.
inline bool before_any_session(const Entry& entry) {
    return entry.caller == 0 && entry.session_day == 0;
}
// True when both entries are of one session: the same caller, start and repeat.
inline bool same_session(const Entry& a, const Entry& b) {
    return a.caller == b.caller && a.session_day == b.session_day &&
           a.session_time == b.session_time && a.repeat == b.repeat;
}

// The key of a session's row.
struct SessionKey {
    std::int64_t day = 0, time = -1, caller = 0, repeat = 0;
    bool operator==(const SessionKey&) const = default;
};
inline SessionKey key_of_session(const Entry& entry) {
    return {entry.session_day, entry.session_time, entry.caller, entry.repeat};
}
inline bool before_any_session(const SessionKey& key) { return key.caller == 0 && key.day == 0; }

namespace detail {
inline constexpr std::size_t kPlace = 4;
// A place's bytes as one number: the area, then the seconds << 16.
inline std::uint32_t place_at(const std::uint8_t* place) {
    return static_cast<std::uint32_t>(place[0] | place[1] << 8) |
           static_cast<std::uint32_t>(place[2] | place[3] << 8) << 16;
}
}  // namespace detail

// The seconds from an entry's session start to its line.
inline std::int64_t seconds_after_start(const Entry& entry) {
    return (entry.day - entry.session_day) * 86400 + entry.time - entry.session_time;
}
// True when the entry fits in its session's blob.
inline bool packable(const Entry& entry) {
    if (before_any_session(entry)) return false;
    if (entry.session_time < 0 || entry.time < 0) return false;
    if (entry.area < 0 || entry.area > 0xFFFF) return false;
    const std::int64_t seconds = seconds_after_start(entry);
    return seconds >= 0 && seconds <= 0xFFFF;
}
// A packable entry's place in its session's blob, as one number: the area, then the seconds
// from the session's start << 16.
inline std::uint32_t place_of(const Entry& entry) {
    return static_cast<std::uint32_t>(entry.area) |
           static_cast<std::uint32_t>(seconds_after_start(entry)) << 16;
}
// Appends a place's four bytes to a blob, the area's two first, each number little-endian.
inline void put_place(std::vector<std::uint8_t>& blob, std::uint32_t place) {
    const std::size_t at = blob.size();
    blob.resize(at + detail::kPlace);
    for (std::size_t k = 0; k < detail::kPlace; ++k)
        blob[at + k] = static_cast<std::uint8_t>(place >> (8 * k) & 0xFF);
}
// True when the places of `bytes` bytes at `places` hold `place`: a session's row holds each
// entry once. (No pointer is moved unless there are bytes: an empty blob may have none.)
inline bool holds_place(const std::uint8_t* places, std::size_t bytes, std::uint32_t place) {
    for (std::size_t at = 0; at + detail::kPlace <= bytes; at += detail::kPlace) {
        if (detail::place_at(places + at) == place) return true;
    }
    return false;
}

// The tables of the packed layout, and its views over them, made in schema "main".
extern const char* const kSessionTables;
extern const char* const kSessionViews;
// For a view reading an older history as it is: the packed layout's names, made for the
// connection alone, over its table `entries` (which has no column repeat before schema 2).
std::string older_layout_views(bool has_repeat);

// Records entries, each once: an entry the history holds already is left as it is. New
// sessions are inserted many to a statement, which SQLite does in far less time than one each;
// a statement that meets a session the history holds is undone by SQLite and its sessions are
// written one by one, the held ones gaining the entries they lack.
class SessionWriter {
  public:
    // Told the entries new to the history once they are written: not always before the
    // write that brought them returns.
    class Told {
      public:
        virtual ~Told() = default;
        // Places of a session's row (`count` of them, four bytes each as in its blob).
        virtual void places(const SessionKey& key, const std::uint8_t* places,
                            std::size_t count) = 0;
        // An entry kept loose.
        virtual void loose(const Entry& entry) = 0;
    };
    // Told them as entries: of one session, or one entry kept loose.
    using Added = std::function<void(const Entry* entries, std::size_t count)>;

    SessionWriter(Database& db, Told& told);
    SessionWriter(Database& db, Added added);

    // Records the entries of one session (every one with the same caller, session day, session
    // time and repeat; entries of no session may come together too).
    void write(const Entry* entries, std::size_t count);
    void write(const std::vector<Entry>& entries) { write(entries.data(), entries.size()); }
    // Records a session's packed entries: `count` distinct places, four bytes each.
    void write_places(const SessionKey& key, const std::uint8_t* places, std::size_t count);
    // Records an entry that is not packable.
    void write_loose(const Entry& entry);
    // Writes the sessions still waiting.
    void flush();

    static constexpr std::size_t kBatch = 32;  // sessions to a statement

  private:
    struct Waiting {
        SessionKey key;
        std::vector<std::uint8_t> blob;
    };
    class ToldEntries;
    SessionWriter(Database& db, std::unique_ptr<Told> owned, Told* told);
    void write_batch();
    void write_one(Waiting& session);

    Database& db_;
    std::unique_ptr<Told> told_entries_;  // when told as entries (before told_)
    Told& told_;
    Statement insert_batch_;
    Statement insert_session_;
    Statement select_session_;
    Statement update_session_;
    Statement insert_loose_;
    std::vector<Waiting> waiting_;  // kBatch of them, the first `count_` in use
    std::size_t count_ = 0;
    std::vector<std::uint8_t> blob_;    // of a session written as entries, or held and gaining
    std::vector<std::uint8_t> gained_;  // the places a held session gains
};

// Calls `visit(entry)` for every entry of the days `first` to `last` (both included), packed
// and loose; in no particular order.
template <class Visit>
void for_each_entry(Database& db, std::int64_t first, std::int64_t last, Visit&& visit);

// Moves the entries of the table `entries` of an older schema into the packed layout, which
// must exist beside it; the table is left for the caller to drop.
void pack_entries_table(Database& db);

namespace detail {
inline void unpack(std::int64_t session_day, std::int64_t session_time, const std::uint8_t* place,
                   Entry& entry) {
    const std::uint32_t packed = place_at(place);
    const std::int64_t at = session_time + (packed >> 16);
    entry.area = packed & 0xFFFF;
    entry.day = session_day + at / 86400;
    entry.time = at % 86400;
}
}  // namespace detail

// The entry of one of a session's places.
inline Entry entry_at_place(const SessionKey& key, const std::uint8_t* place) {
    Entry entry{0, 0, 0, key.caller, key.day, key.time, key.repeat};
    detail::unpack(key.day, key.time, place, entry);
    return entry;
}

template <class Visit>
void for_each_entry(Database& db, std::int64_t first, std::int64_t last, Visit&& visit) {
    {
        Statement sessions(db,
                           "SELECT day, time, caller, repeat, entries FROM sessions"
                           " WHERE day BETWEEN ?1 - 1 AND ?2");
        sessions.bind(1, first).bind(2, last);
        Entry entry;
        while (sessions.step()) {
            entry.session_day = sessions.integer(0);
            entry.session_time = sessions.integer(1);
            entry.caller = sessions.integer(2);
            entry.repeat = sessions.integer(3);
            const auto blob = sessions.blob(4);
            for (std::size_t at = 0; at + detail::kPlace <= blob.size(); at += detail::kPlace) {
                detail::unpack(entry.session_day, entry.session_time, blob.data() + at, entry);
                if (entry.day >= first && entry.day <= last)
                    visit(static_cast<const Entry&>(entry));
            }
        }
    }
    Statement loose(db,
                    "SELECT day, time, area, caller, session_day, session_time, repeat"
                    " FROM loose_entries WHERE day BETWEEN ?1 AND ?2");
    loose.bind(1, first).bind(2, last);
    while (loose.step()) {
        const Entry entry{loose.integer(0), loose.integer(1), loose.integer(2), loose.integer(3),
                          loose.integer(4), loose.integer(5), loose.integer(6)};
        visit(entry);
    }
}

}  // namespace stats
