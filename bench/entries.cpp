// For bench/run: every entry talwick counts in a log, as CSV rows of the history's entries
// table (day, time, area, caller, session day, session time, repeat), with area and caller
// numbered in the order they first appear and the sessions numbered by the import's own code:
// the rows an import of the log into an empty history inserts, in its order, so that sqlite3
// can be timed loading exactly that.
//
//   bench_entries LOG > entries.csv
#include "talwick/entries.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "common/clock.h"
#include "common/errors.h"
#include "common/files.h"
#include "stats/history.h"
#include "stats/session_runs.h"
#include "stats/sqlite.h"
#include "talwick/settings.h"

namespace {

class CsvRows final : public talwick::CountedEntrySink {
  public:
    explicit CsvRows(stats::Database& db) : runs_(db) {}

    void counted(const talwick::CountedEntry& entry) override {
        std::string area(entry.area);
        area.erase(area.find_last_not_of(' ') + 1);
        const long area_id = id(areas_, area);
        const long caller_id = entry.caller.empty() ? 0 : id(callers_, std::string(entry.caller));
        const int session_time = stats::seconds_of_time(entry.session_time);
        if (entry.opens_session) repeat_ = runs_.next(caller_id, entry.session_day, session_time);
        std::printf("%u,%d,%ld,%ld,%u,%d,%lld\n", entry.day, stats::seconds_of_time(entry.time),
                    area_id, caller_id, entry.session_day, session_time,
                    static_cast<long long>(repeat_));
    }

  private:
    stats::SessionRuns runs_;
    std::int64_t repeat_ = 0;
    static long id(std::unordered_map<std::string, long>& ids, const std::string& name) {
        return ids.emplace(name, static_cast<long>(ids.size()) + 1).first->second;
    }
    std::unordered_map<std::string, long> areas_, callers_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_entries LOG\n");
        return 2;
    }
    try {
        board::InFile log;
        log.open(argv[1], "LOGFILE");
        stats::Database db(":memory:", stats::DatabaseAccess::kCreate);
        CsvRows rows(db);
        const board::LocalTime today = board::HostClock().now();
        talwick::read_counted_entries(
            log, talwick::Settings{}.SYSOPNAME,
            {static_cast<std::uint16_t>(today.year), static_cast<std::uint16_t>(today.month)},
            rows);
    } catch (const board::IoError& error) {
        std::fprintf(stderr, "bench_entries: cannot read %s (error %d)\n", argv[1], error.code);
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
