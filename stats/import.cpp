// Importing board logs.
#include "stats/import.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/files.h"
#include "stats/block_writer.h"
#include "stats/overlap.h"
#include "stats/reasons.h"
#include "stats/session_runs.h"
#include "stats/sessions.h"
#include "stats/summaries.h"
#include "talwick/entries.h"
#include "talwick/scan.h"

namespace stats {
namespace {

// The name without its trailing blanks.
std::string_view trimmed(std::string_view name) {
    // An all-blank name is the empty view into the name, never one without a pointer.
    const std::size_t last = name.find_last_not_of(' ');
    return name.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// Names new to the history, with the ids given them, for the writer to insert.
using NewNames = std::vector<std::pair<std::int64_t, std::string>>;

// Ids of the names of one of the name tables: those the history holds, read when the import
// starts (it holds the write lock, so no other program adds one meanwhile), and new ones
// numbered on from the largest, told to `fresh` for the writer to insert.
class NameIds {
  public:
    NameIds(Database& db, const char* table) {
        Statement select(db, std::string("SELECT id, name FROM ") + table);
        while (select.step()) {
            const std::int64_t id = select.integer(0);
            ids_.emplace(select.text(1), id);
            next_ = std::max(next_, id + 1);
        }
    }

    std::int64_t id(std::string_view name, NewNames& fresh) {
        if (name.size() > kShort) return lookup(name, fresh);
        // Short names (every area name) through a small table by their bytes first.
        std::uint32_t h = 2166136261u;
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        Recent& recent = recent_[h & (kRecent - 1)];
        if (recent.used && recent.length == name.size() &&
            std::memcmp(recent.name, name.data(), name.size()) == 0) {
            return recent.id;
        }
        recent.id = lookup(name, fresh);
        recent.used = true;
        recent.length = static_cast<std::uint8_t>(name.size());
        std::memcpy(recent.name, name.data(), name.size());
        return recent.id;
    }

  private:
    std::int64_t lookup(std::string_view name, NewNames& fresh) {
        name_.assign(name);
        const auto found = ids_.find(name_);
        if (found != ids_.end()) return found->second;
        const std::int64_t id = next_++;
        ids_.emplace(name_, id);
        fresh.emplace_back(id, name_);
        return id;
    }

    std::unordered_map<std::string, std::int64_t> ids_;
    std::int64_t next_ = 1;
    std::string name_;  // the name looked up, without a new string each time

    static constexpr std::size_t kShort = 31;
    static constexpr std::size_t kRecent = 1024;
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

// After the last session of a log: what the writer needs to finish it.
struct LogEnd {
    std::set<LogOwn::Line> leading;  // its entries before its first session start
    long first_day = 0x10000;        // the days of its entries
    long last_day = -1;
    std::int64_t taken = 0;  // its entries counted
    std::int64_t lines = 0;  // its lines read
    std::string log;         // as named in the request
};

// The sessions counted, with the names new to the history they need, handed to the thread
// that writes them: their entries packed as the sessions' rows hold them (four bytes an entry,
// each once), those that are not packable whole.
struct RecordBlock {
    NewNames areas;
    NewNames callers;
    std::vector<std::uint8_t> places;  // the sessions' places, one session after another
    std::vector<Entry> loose;          // their entries kept loose, the same
    struct Session {
        SessionKey key;
        std::size_t places_end;  // its places end here
        std::size_t loose_end;   // its loose entries end here
        bool opened;             // its first entry opened it
    };
    std::vector<Session> sessions;
    std::optional<LogEnd> log_end;
    void clear() {
        areas.clear();
        callers.clear();
        places.clear();
        loose.clear();
        sessions.clear();
        log_end.reset();
    }
};

// Gives each counted entry its ids, date and session, and hands the log's sessions to the
// writing thread a block at a time; what the history is told (the sessions written, the
// summaries, the log's own sessions) is done on that thread, and read here once it has
// written everything.
class Recorder final : public talwick::CountedEntrySink, private SessionWriter::Told {
  public:
    Recorder(Database& db, std::string imported_at)
        : db_(db),
          imported_at_(std::move(imported_at)),
          record_import_(db,
                         "INSERT INTO imports(imported, log, lines, added, known)"
                         " VALUES(?, ?, ?, ?, ?)"),
          areas_(db, "areas"),
          callers_(db, "callers"),
          name_insert_{Statement(db, "INSERT INTO areas(id, name) VALUES(?1, ?2)"),
                       Statement(db, "INSERT INTO callers(id, name) VALUES(?1, ?2)")},
          writer_(db, static_cast<SessionWriter::Told&>(*this)),
          runs_db_("", DatabaseAccess::kCreate),
          runs_(runs_db_),
          own_(db),
          summaries(db),
          thread_([this](RecordBlock& block) { write(block); }) {}

    void counted(const talwick::CountedEntry& entry) override {
        RecordBlock& block = thread_.block();
        const std::int64_t caller =
            entry.caller.empty() ? 0 : callers_.id(entry.caller, block.callers);
        const std::int64_t area = areas_.id(trimmed(entry.area), block.areas);
        take(area, caller, entry.day, entry.month, entry.time, entry.session_day,
             entry.session_month, entry.session_time, entry.opens_session);
    }

    // A window's names are given ids first, in the order they are first counted in it, as
    // entry by entry they would be.
    void counted(const talwick::CountedWindow& window) override {
        RecordBlock& block = thread_.block();
        area_ids_.clear();
        for (const std::string& area : window.areas) {
            area_ids_.push_back(areas_.id(trimmed(area), block.areas));
        }
        caller_ids_.clear();
        for (const std::string& caller : window.callers) {
            caller_ids_.push_back(caller.empty() ? 0 : callers_.id(caller, block.callers));
        }
        for (const talwick::CountedWindow::Entry& item : window.entries) {
            take(area_ids_[item.area], caller_ids_[item.caller], item.day, item.month,
                 std::string_view(item.time, item.time_length), item.session_day,
                 item.session_month, std::string_view(item.session_time, item.session_time_length),
                 item.opens_session);
        }
    }

    // The log read to its end: its last sessions and what finishes it go to the writer, which
    // writes them while the next log is read; the next log's sessions are numbered on their
    // own.
    void end_log(const std::string& log, std::int64_t lines) {
        end_session();
        LogEnd& end = thread_.block().log_end.emplace();
        end.leading = std::move(leading_);
        leading_.clear();
        end.first_day = first_day_;
        end.last_day = last_day_;
        end.taken = taken_;
        end.lines = lines;
        end.log = log;
        thread_.hand_over();
        runs_.restart();
        repeat_ = 0;
        taken_ = 0;
        first_day_ = 0x10000;
        last_day_ = -1;
    }

    // Waits until every log is written; its counts are then read here.
    void finish() { thread_.finish(); }

    ImportCounts counts;
    Dating dating;

  private:
    static constexpr std::size_t kBlockSessions = 512;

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
        // A session's entries carry its start's time: read once for each start.
        if (session_time != session_time_text_) {
            session_time_text_.assign(session_time);
            session_seconds_ = seconds_of_time(session_time);
        }
        next.session_time = session_seconds_;
        // A session's entries carry the number of its start's sessions before it in the log.
        if (opens_session) {
            repeat_ = runs_.next(caller, session_day, static_cast<int>(next.session_time));
        }
        next.repeat = repeat_;
        first_day_ = std::min<long>(first_day_, day);
        last_day_ = std::max<long>(last_day_, day);
        if (before_any_session(next)) leading_.emplace(next.day, next.time, next.area);
        // A session's entries go together; the next session's begin a new one.
        const SessionKey key = key_of_session(next);
        if (filling_ && !(key == session_)) end_session();
        if (!filling_) {
            filling_ = true;
            session_ = key;
            session_opened_ = opens_session;
        }
        // The block filled now: another when that one went to the writer.
        RecordBlock& block = thread_.block();
        ++taken_;
        if (!packable(next)) {
            block.loose.push_back(next);
            return;
        }
        // An entry the session has already is not written again.
        const std::uint32_t place = place_of(next);
        const std::size_t begin = block.sessions.empty() ? 0 : block.sessions.back().places_end;
        if (holds_place(block.places.data() + begin, block.places.size() - begin, place)) return;
        put_place(block.places, place);
    }

    // The session of the entries taken last is complete; a full block goes to the writer.
    void end_session() {
        if (!filling_) return;
        filling_ = false;
        RecordBlock& block = thread_.block();
        block.sessions.push_back(
            {session_, block.places.size(), block.loose.size(), session_opened_});
        if (block.sessions.size() == kBlockSessions) thread_.hand_over();
    }

    // On the writing thread: the block's new names, then its sessions.
    void write(RecordBlock& block) {
        for (std::size_t table = 0; table < 2; ++table) {
            Statement& insert = name_insert_[table];
            for (const auto& [id, name] : table == 0 ? block.areas : block.callers) {
                insert.bind(1, id).bind(2, name);
                insert.step();
                insert.reset();
            }
        }
        std::size_t places = 0;
        std::size_t loose = 0;
        for (const RecordBlock::Session& session : block.sessions) {
            const SessionKey& key = session.key;
            // The sessions this log opens.
            if (session.opened && !before_any_session(key)) {
                own_.sessions.opened(key.day, key.time);
            }
            for (; loose < session.loose_end; ++loose) writer_.write_loose(block.loose[loose]);
            writer_.write_places(key, block.places.data() + places,
                                 (session.places_end - places) / detail::kPlace);
            places = session.places_end;
        }
        if (block.log_end) finish_log(*block.log_end);
    }

    // On the writing thread, after a log's last session: its leading entries that lie inside
    // a recorded session are known, not added, and the log's row of imports is written.
    void finish_log(LogEnd& end) {
        writer_.flush();
        own_.sessions.seal();
        own_.leading = std::move(end.leading);
        if (end.first_day <= end.last_day) {
            counts.added -= drop_leading_entries_inside_sessions(db_, end.first_day - 1,
                                                                 end.last_day + 1, own_, summaries);
        }
        summaries.flush_days();
        const std::int64_t added = counts.added - added_before_log_;
        const std::int64_t known = end.taken - added;
        counts.known += known;
        added_before_log_ = counts.added;
        record_import_.bind(1, imported_at_)
            .bind(2, end.log)
            .bind(3, end.lines)
            .bind(4, added)
            .bind(5, known);
        record_import_.step();
        record_import_.reset();
        own_.clear();
    }

    // Entries new to the history, as the writer wrote them: places of a session's row...
    void places(const SessionKey& key, const std::uint8_t* places, std::size_t count) override {
        counts.added += static_cast<std::int64_t>(count);
        for (std::size_t k = 0; k < count; ++k) {
            const Entry entry = entry_at_place(key, places + k * detail::kPlace);
            summaries.add(entry.area, key.caller, static_cast<std::uint16_t>(entry.day),
                          static_cast<int>(entry.time));
        }
        // A session with an entry new to the history was not all recorded before.
        if (count != 0) own_.sessions.added(key.day, key.time);
    }
    // ... and an entry kept loose.
    void loose(const Entry& entry) override {
        ++counts.added;
        summaries.add(entry.area, entry.caller, static_cast<std::uint16_t>(entry.day),
                      static_cast<int>(entry.time));
        if (before_any_session(entry)) {
            own_.added_leading.emplace(entry.day, entry.time, entry.area);
        } else {
            own_.sessions.added(entry.session_day, entry.session_time);
        }
    }

    // Read and changed here: the names, the dating, the numbering of the sessions' starts.
    Database& db_;
    const std::string imported_at_;
    Statement record_import_;  // of the writing thread
    NameIds areas_;
    NameIds callers_;
    Statement name_insert_[2];  // of areas, of callers (on the writing thread)
    // Changed on the writing thread alone while it writes.
    SessionWriter writer_;
    // The numbering keeps what does not fit its memory in a database of its own, the history's
    // connection being the writing thread's.
    Database runs_db_;
    SessionRuns runs_;
    std::string session_time_text_;   // the time of the start of the entry taken last
    int session_seconds_ = -1;        // as seconds
    bool filling_ = false;            // a session's entries are being taken
    SessionKey session_;              // its key
    bool session_opened_ = false;     // its first entry opened it
    std::int64_t taken_ = 0;          // the entries counted in the log now read
    std::set<LogOwn::Line> leading_;  // its entries before its first session start
    std::int64_t repeat_ = 0;         // of the session of the entries now counted
    long first_day_ = 0x10000;        // the days of this log's entries
    long last_day_ = -1;
    // The writing thread's: the log it writes, its sessions and what it added of them.
    LogOwn own_;
    std::int64_t added_before_log_ = 0;
    std::vector<std::int64_t> area_ids_;  // of the window's names
    std::vector<std::int64_t> caller_ids_;

  public:
    Summaries summaries;  // of the entries added (the writing thread's while it writes)

  private:
    BlockWriter<RecordBlock> thread_;  // last: stopped first, before the rest goes
};

// A file whose pages may go to the disk before its writer syncs it: told after each log, so
// that the import's commit waits for the last log's pages alone. A file that cannot be
// opened is not told.
class EarlyWriting {
  public:
    explicit EarlyWriting(const std::string& path)
        : fd_(board::file_system().open(path, O_RDONLY | O_CLOEXEC, 0)) {}
    ~EarlyWriting() {
        if (fd_ >= 0) board::file_system().close(fd_);
    }
    EarlyWriting(const EarlyWriting&) = delete;
    EarlyWriting& operator=(const EarlyWriting&) = delete;
    void start() {
        if (fd_ >= 0) board::file_system().start_writing(fd_, 0, 0);
    }

  private:
    int fd_;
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
    EarlyWriting written(history.file_written());
    Recorder recorder(db, request.imported_at);
    std::uint64_t before = 0;
    std::vector<LogDating> datings;
    // One set of worker threads reads every log, each of them twice.
    talwick::ScanThreads threads(request.scan.workers);
    talwick::ScanOptions options = request.scan;
    options.threads = &threads;
    // Reads log `k` to `sink`; a read error names the log.
    auto scan = [&](std::size_t k, const talwick::RunDate& reference,
                    talwick::CountedEntrySink& sink,
                    const std::function<void(std::uint64_t)>& bytes_read) {
        try {
            return talwick::scan_counted_entries(*files[k], request.sysop, reference, sink,
                                                 bytes_read, options);
        } catch (const board::IoError& error) {
            // The terminal's failures (the progress bar) are not the log's.
            if (error.where.rfind("console", 0) == 0) throw;
            throw UnreadableFile("the log", request.logs[k], error.code);
        }
    };
    // A log's walk and the years it gives, made while the writer writes the log before.
    struct Prepared {
        LogDating dating;
        std::optional<LogYears> years;
        talwick::RunDate reference;
    };
    auto prepare = [&](std::size_t k) {
        Prepared out;
        LogDating& dating = out.dating;
        dating.log = request.logs[k];
        dating.reference = reference_of(request.logs[k], request.reference, request.today);
        const board::CivilDate& at = dating.reference.date;
        const talwick::RunDate named{static_cast<std::uint16_t>(at.year),
                                     static_cast<std::uint16_t>(at.month)};
        // A file is walked whole first: the years of its first lines depend on its last.
        MonthWalker walker;
        if (files[k]->seekable()) {
            scan(k, named, walker, {});
            if (!walker.walk.datable()) {
                if (!request.reference) throw UndatableLog(request.logs[k]);
                dating.in_no_order = true;
            }
        } else {
            dating.read_once = true;
        }
        out.years.emplace(dating.reference, walker.walk,
                          dating.in_no_order || dating.read_once || request.one_year);
        out.reference = {static_cast<std::uint16_t>(out.years->reference_year()),
                         static_cast<std::uint16_t>(out.years->reference_month())};
        return out;
    };
    std::optional<Prepared> next;
    if (!files.empty()) next = prepare(0);
    for (std::size_t k = 0; k < files.size(); ++k) {
        Prepared now = std::move(*next);
        next.reset();
        recorder.dating.start(*now.years);
        const std::int64_t lines = scan(k, now.reference, recorder, [&](std::uint64_t bytes) {
            seen.done = before + bytes;
            if (progress) progress(seen);
        });
        before += files[k]->seekable() ? files[k]->size() : files[k]->position();
        // The next log is walked while this one's last sessions are written.
        recorder.end_log(request.logs[k], lines);
        written.start();
        recorder.counts.lines += lines;
        LogDating& dating = now.dating;
        dating.first_year = recorder.dating.first_year;
        dating.last_year = recorder.dating.last_year;
        datings.push_back(std::move(dating));
        if (k + 1 < files.size()) next = prepare(k + 1);
    }
    recorder.finish();
    recorder.summaries.flush();
    transaction.commit();
    recorder.counts.logs = std::move(datings);
    return recorder.counts;
}

}  // namespace stats
