// Importing board logs.
#include "stats/import.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/files.h"
#include "talwick/entries.h"

namespace stats {
namespace {

// The name without its trailing blanks.
std::string_view trimmed(std::string_view name) {
    const std::size_t last = name.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

// Ids of names in one of the name tables, added when new; kept in memory for the import.
class NameIds {
public:
    NameIds(Database& db, const char* table)
        : insert_(db, std::string("INSERT INTO ") + table + "(name) VALUES(?) ON CONFLICT DO NOTHING"),
          select_(db, std::string("SELECT id FROM ") + table + " WHERE name = ?") {}

    std::int64_t id(std::string_view name) {
        if (have_last_ && name == last_name_) return last_id_;
        have_last_ = true;
        last_name_.assign(name);
        last_id_ = lookup(name);
        return last_id_;
    }

private:
    std::int64_t lookup(std::string_view name) {
        const auto found = ids_.find(last_name_);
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
    std::string last_name_;  // the name asked for last, and its id
    std::int64_t last_id_ = 0;
    bool have_last_ = false;
};

// The entries this import has recorded already, by their key: a log that repeats a stretch
// (or a log given twice) finds them here without asking the history. A fixed table where a new
// key takes the place of an old one, so the memory stays the same whatever the logs hold.
class RecentKeys {
public:
    struct Key {
        std::uint64_t days_and_times;  // day, session day (16 bits each), time + 1, session time + 1
        std::uint64_t area;
        std::uint64_t caller;
        bool operator==(const Key&) const = default;
    };

    RecentKeys() : slots_(kSlots) {}

    // True when `key` was recorded in this import; otherwise it is remembered now.
    bool seen(const Key& key) {
        std::uint64_t h = key.days_and_times * 0x9E3779B97F4A7C15ull;
        h ^= (key.area + (key.caller << 20)) * 0xC2B2AE3D27D4EB4Full;
        Slot& slot = slots_[(h >> 40) & (kSlots - 1)];
        if (slot.used && slot.key == key) return true;
        slot.key = key;
        slot.used = true;
        return false;
    }

private:
    static constexpr std::size_t kSlots = std::size_t{1} << 18;  // 8 MiB
    struct Slot {
        Key key{};
        bool used = false;
    };
    std::vector<Slot> slots_;
};

class Recorder final : public talwick::CountedEntrySink {
public:
    explicit Recorder(Database& db)
        : db_(db),
          areas_(db, "areas"),
          callers_(db, "callers"),
          insert_(db,
                  "INSERT INTO entries(day, time, area, caller, session_day, session_time)"
                  " VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING") {}

    void counted(const talwick::CountedEntry& entry) override {
        const std::int64_t caller = entry.caller.empty() ? 0 : callers_.id(entry.caller);
        const std::int64_t area = areas_.id(trimmed(entry.area));
        const int time = seconds_of_time(entry.time);
        const int session_time = seconds_of_time(entry.session_time);
        const RecentKeys::Key key{std::uint64_t{entry.day} | std::uint64_t{entry.session_day} << 16 |
                                      static_cast<std::uint64_t>(time + 1) << 32 |
                                      static_cast<std::uint64_t>(session_time + 1) << 48,
                                  static_cast<std::uint64_t>(area), static_cast<std::uint64_t>(caller)};
        if (recent_.seen(key)) {
            ++counts.known;
            return;
        }
        insert_.bind(1, entry.day)
            .bind(2, time)
            .bind(3, area)
            .bind(4, caller)
            .bind(5, entry.session_day)
            .bind(6, session_time);
        insert_.step();
        insert_.reset();
        if (sqlite3_changes(db_.handle()) > 0) {
            ++counts.added;
        } else {
            ++counts.known;
        }
    }

    ImportCounts counts;

private:
    Database& db_;
    NameIds areas_;
    NameIds callers_;
    Statement insert_;
    RecentKeys recent_;
};

}  // namespace

std::vector<std::unique_ptr<board::InFile>> open_logs(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<board::InFile>> files;
    for (const std::string& path : paths) {
        auto file = std::make_unique<board::InFile>();
        file->open(path, "LOGFILE");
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
    for (std::size_t k = 0; k < files.size(); ++k) {
        const ImportCounts at_start = recorder.counts;
        const std::int64_t lines = talwick::read_counted_entries(
            *files[k], request.sysop, request.today, recorder, [&](std::uint64_t position) {
                seen.done = before + position;
                if (progress) progress(seen);
            });
        before += files[k]->position();
        recorder.counts.lines += lines;
        record_import.bind(1, request.imported_at)
            .bind(2, request.logs[k])
            .bind(3, lines)
            .bind(4, recorder.counts.added - at_start.added)
            .bind(5, recorder.counts.known - at_start.known);
        record_import.step();
        record_import.reset();
    }
    transaction.commit();
    return recorder.counts;
}

}  // namespace stats
