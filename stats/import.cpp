// Importing board logs.
#include "stats/import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "stats/overlap.h"
#include "stats/reasons.h"
#include "stats/session_runs.h"
#include "stats/sessions.h"
#include "stats/summaries.h"
#include "talwick/entries.h"

namespace stats {
namespace {

// The name without its trailing blanks.
std::string_view trimmed(std::string_view name) {
    // An all-blank name is the empty view into the name, never one without a pointer.
    const std::size_t last = name.find_last_not_of(' ');
    return name.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// Ids of names in one of the name tables, added when new; kept in memory for the import.
class NameIds {
  public:
    NameIds(Database& db, const char* table)
        : insert_(db,
                  std::string("INSERT INTO ") + table + "(name) VALUES(?) ON CONFLICT DO NOTHING"),
          select_(db, std::string("SELECT id FROM ") + table + " WHERE name = ?") {}

    std::int64_t id(std::string_view name) {
        if (name.size() > kShort) return lookup(name);
        // Short names (every area name) through a small table by their bytes first.
        std::uint32_t h = 2166136261u;
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        Recent& recent = recent_[h & (kRecent - 1)];
        if (recent.used && recent.length == name.size() &&
            std::memcmp(recent.name, name.data(), name.size()) == 0) {
            return recent.id;
        }
        recent.id = lookup(name);
        recent.used = true;
        recent.length = static_cast<std::uint8_t>(name.size());
        std::memcpy(recent.name, name.data(), name.size());
        return recent.id;
    }

  private:
    std::int64_t lookup(std::string_view name) {
        name_.assign(name);
        const auto found = ids_.find(name_);
        if (found != ids_.end()) return found->second;
        insert_.bind(1, name);
        insert_.step();
        insert_.reset();
        select_.bind(1, name);
        select_.step();
        const std::int64_t id = select_.integer(0);
        select_.reset();
        ids_.emplace(name, id);
        return id;
    }

    Statement insert_;
    Statement select_;
    std::unordered_map<std::string, std::int64_t> ids_;
    std::string name_;  // the name looked up, without a new string each time

    static constexpr std::size_t kShort = 31;
    static constexpr std::size_t kRecent = 256;
    struct Recent {
        char name[kShort];
        std::uint8_t length = 0;
        bool used = false;
        std::int64_t id = 0;
    };
    std::array<Recent, kRecent> recent_{};
};

// The steps a log's walk takes for an entry: its session's start first when the entry opens the
// session, then the entry's own line.
template <class Step>
void walk_entry(bool opens_session, std::uint16_t session_day, int session_month, int month,
                Step&& step) {
    if (opens_session && session_day != 0) step(session_month, true);
    step(month, false);
}

// Walks a whole log's counted lines, ahead of importing it.
class MonthWalker final : public talwick::CountedEntrySink {
  public:
    void counted(const talwick::CountedEntry& entry) override {
        take(entry.opens_session, entry.session_day, entry.session_month, entry.month);
    }
    void counted(const talwick::CountedWindow& window) override {
        for (const talwick::CountedWindow::Entry& item : window.entries)
            take(item.opens_session, item.session_day, item.session_month, item.month);
    }
    YearWalk walk;

  private:
    void take(bool opens_session, std::uint16_t session_day, int session_month, int month) {
        walk_entry(opens_session, session_day, session_month, month,
                   [this](int m, bool) { walk.step(m); });
    }
};

// Gives each entry of a log the year of its place in the log: talwick's day numbers, made
// against the log's reference, moved to the walk's years.
class Dating {
  public:
    void start(const LogYears& years) {
        years_ = &years;
        walk_ = YearWalk();
        first_year = last_year = 0;
        session_from_ = session_to_ = 0;
    }

    void date(std::uint16_t& day, int month, std::uint16_t& session_day, int session_month,
              bool opens_session) {
        walk_entry(opens_session, session_day, session_month, month, [&](int m, bool session) {
            const int new_years = walk_.step(m);
            if (session) {
                session_from_ = session_day;
                session_to_ = moved(session_day, m, new_years);
            } else {
                day = moved(day, m, new_years);
                const int year = years_->year(m, new_years);
                if (first_year == 0 || year < first_year) first_year = year;
                if (year > last_year) last_year = year;
            }
        });
        if (session_day != 0 && session_day == session_from_) session_day = session_to_;
    }

    int first_year = 0;
    int last_year = 0;

  private:
    std::uint16_t moved(std::uint16_t day, int month, int new_years) const {
        if (years_->one_year()) return day;
        return moved_to_year(day, month, years_->talwick_year(month),
                             years_->year(month, new_years));
    }

    const LogYears* years_ = nullptr;
    YearWalk walk_;
    std::uint16_t session_from_ = 0;  // the session's day as talwick made it, and as dated
    std::uint16_t session_to_ = 0;
};

class Recorder final : public talwick::CountedEntrySink {
  public:
    explicit Recorder(Database& db)
        : db_(db),
          areas_(db, "areas"),
          callers_(db, "callers"),
          writer_(db, [this](const Entry* entries, std::size_t count) { added(entries, count); }),
          runs_(db),
          own_(db),
          summaries(db) {}

    void counted(const talwick::CountedEntry& entry) override {
        const std::int64_t caller = entry.caller.empty() ? 0 : callers_.id(entry.caller);
        const std::int64_t area = areas_.id(trimmed(entry.area));
        take(area, caller, entry.day, entry.month, entry.time, entry.session_day,
             entry.session_month, entry.session_time, entry.opens_session);
    }

    // A window's names are given ids first, in the order they are first counted in it, as
    // entry by entry they would be.
    void counted(const talwick::CountedWindow& window) override {
        area_ids_.clear();
        for (const std::string& area : window.areas) area_ids_.push_back(areas_.id(trimmed(area)));
        caller_ids_.clear();
        for (const std::string& caller : window.callers) {
            caller_ids_.push_back(caller.empty() ? 0 : callers_.id(caller));
        }
        for (const talwick::CountedWindow::Entry& item : window.entries) {
            take(area_ids_[item.area], caller_ids_[item.caller], item.day, item.month,
                 std::string_view(item.time, item.time_length), item.session_day,
                 item.session_month, std::string_view(item.session_time, item.session_time_length),
                 item.opens_session);
        }
    }

    // Records the entries still waiting; done after each log, whose sessions are numbered on
    // their own. The leading entries of a log that starts inside a session the history holds
    // are then known, not added.
    void flush() {
        record_session();
        writer_.flush();
        runs_.restart();
        repeat_ = 0;
        own_.sessions.seal();
        if (first_day_ <= last_day_) {
            const std::int64_t inside = drop_leading_entries_inside_sessions(
                db_, first_day_ - 1, last_day_ + 1, own_, summaries);
            counts.added -= inside;
        }
        counts.known = taken_ - counts.added;
        first_day_ = 0x10000;
        last_day_ = -1;
        own_.clear();
    }

    ImportCounts counts;
    Dating dating;

  private:
    void take(std::int64_t area, std::int64_t caller, std::uint16_t day, int month,
              std::string_view time, std::uint16_t session_day, int session_month,
              std::string_view session_time, bool opens_session) {
        dating.date(day, month, session_day, session_month, opens_session);
        Entry next;
        next.caller = caller;
        next.area = area;
        next.day = day;
        next.time = seconds_of_time(time);
        next.session_day = session_day;
        next.session_time = seconds_of_time(session_time);
        // A session's entries carry the number of its start's sessions before it in the log.
        if (opens_session) {
            repeat_ = runs_.next(caller, session_day, static_cast<int>(next.session_time));
        }
        next.repeat = repeat_;
        first_day_ = std::min<long>(first_day_, day);
        last_day_ = std::max<long>(last_day_, day);
        if (leading(next)) own_.leading.emplace(next.day, next.time, next.area);
        // A session's entries are written together, when the next session's come.
        if (!session_.empty() && !same_session(session_.front(), next)) record_session();
        // The sessions this log opens.
        if (opens_session && !leading(next)) own_.sessions.opened(session_day, next.session_time);
        session_.push_back(next);
    }

    static bool leading(const Entry& entry) { return entry.caller == 0 && entry.session_day == 0; }
    static bool same_session(const Entry& a, const Entry& b) {
        return a.caller == b.caller && a.session_day == b.session_day &&
               a.session_time == b.session_time && a.repeat == b.repeat;
    }

    void record_session() {
        if (session_.empty()) return;
        taken_ += static_cast<std::int64_t>(session_.size());
        writer_.write(session_);
        session_.clear();
    }

    // Entries of one session (or one loose entry) new to the history, as the writer wrote them.
    void added(const Entry* entries, std::size_t count) {
        counts.added += static_cast<std::int64_t>(count);
        bool session_added = false;
        for (const Entry* entry = entries; entry != entries + count; ++entry) {
            summaries.add(entry->area, entry->caller, static_cast<std::uint16_t>(entry->day),
                          static_cast<int>(entry->time));
            if (leading(*entry)) {
                own_.added_leading.emplace(entry->day, entry->time, entry->area);
            } else {
                session_added = true;
            }
        }
        // A session with an entry new to the history was not all recorded before.
        if (session_added) own_.sessions.added(entries->session_day, entries->session_time);
    }

    Database& db_;
    NameIds areas_;
    NameIds callers_;
    SessionWriter writer_;
    SessionRuns runs_;
    std::vector<Entry> session_;  // the entries of the session now counted
    std::int64_t taken_ = 0;      // the entries counted in the logs, all of them
    std::int64_t repeat_ = 0;     // of the session of the entries now counted
    long first_day_ = 0x10000;    // the days of this log's entries
    long last_day_ = -1;
    LogOwn own_;                          // this log's leading entries and sessions
    std::vector<std::int64_t> area_ids_;  // of the window's names
    std::vector<std::int64_t> caller_ids_;

  public:
    Summaries summaries;  // of the entries added
};

}  // namespace

std::vector<std::unique_ptr<board::InFile>> open_logs(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<board::InFile>> files;
    for (const std::string& path : paths) {
        auto file = std::make_unique<board::InFile>();
        try {
            file->open(path, "the log");
        } catch (const board::IoError& error) {
            throw UnreadableFile("the log", path, error.code);
        }
        files.push_back(std::move(file));
    }
    return files;
}

ImportCounts import_logs(History& history, const ImportRequest& request,
                         std::vector<std::unique_ptr<board::InFile>>& files,
                         const std::function<void(const ImportProgress&)>& progress) {
    Database& db = history.db();
    ImportProgress seen;
    for (const auto& file : files) {
        if (file->seekable()) seen.total += file->size();
    }

    Transaction transaction(db, true);
    Recorder recorder(db);
    Statement record_import(db,
                            "INSERT INTO imports(imported, log, lines, added, known)"
                            " VALUES(?, ?, ?, ?, ?)");
    std::uint64_t before = 0;
    std::vector<LogDating> datings;
    // Reads log `k` to `sink`; a read error names the log.
    auto scan = [&](std::size_t k, const talwick::RunDate& reference,
                    talwick::CountedEntrySink& sink,
                    const std::function<void(std::uint64_t)>& bytes_read) {
        try {
            return talwick::scan_counted_entries(*files[k], request.sysop, reference, sink,
                                                 bytes_read, request.scan);
        } catch (const board::IoError& error) {
            // The terminal's failures (the progress bar) are not the log's.
            if (error.where.rfind("console", 0) == 0) throw;
            throw UnreadableFile("the log", request.logs[k], error.code);
        }
    };
    for (std::size_t k = 0; k < files.size(); ++k) {
        LogDating dating;
        dating.log = request.logs[k];
        dating.reference = reference_of(request.logs[k], request.reference, request.today);
        const board::CivilDate& at = dating.reference.date;
        talwick::RunDate reference{static_cast<std::uint16_t>(at.year),
                                   static_cast<std::uint16_t>(at.month)};
        // A file is walked whole first: the years of its first lines depend on its last.
        MonthWalker walker;
        if (files[k]->seekable()) {
            scan(k, reference, walker, {});
            if (!walker.walk.datable()) {
                if (!request.reference) throw UndatableLog(request.logs[k]);
                dating.in_no_order = true;
            }
        } else {
            dating.read_once = true;
        }
        const LogYears years(dating.reference, walker.walk,
                             dating.in_no_order || dating.read_once || request.one_year);
        reference = {static_cast<std::uint16_t>(years.reference_year()),
                     static_cast<std::uint16_t>(years.reference_month())};
        recorder.dating.start(years);

        const ImportCounts at_start = recorder.counts;
        const std::int64_t lines = scan(k, reference, recorder, [&](std::uint64_t bytes) {
            seen.done = before + bytes;
            if (progress) progress(seen);
        });
        before += files[k]->seekable() ? files[k]->size() : files[k]->position();
        recorder.flush();
        recorder.counts.lines += lines;
        dating.first_year = recorder.dating.first_year;
        dating.last_year = recorder.dating.last_year;
        datings.push_back(std::move(dating));
        record_import.bind(1, request.imported_at)
            .bind(2, request.logs[k])
            .bind(3, lines)
            .bind(4, recorder.counts.added - at_start.added)
            .bind(5, recorder.counts.known - at_start.known);
        record_import.step();
        record_import.reset();
    }
    recorder.summaries.flush();
    transaction.commit();
    recorder.counts.logs = std::move(datings);
    return recorder.counts;
}

}  // namespace stats
