// Fuzz target: talwick-stats' import of arbitrary log bytes into a history in memory.
//
// Input: one choice byte (the sysop's name and today's month), one byte that picks a period,
// then the log's bytes, kept in the file system in memory (fuzz/support.h); the history lives in
// the SQLite connection's memory. The history must agree with talwick's area table read from
// the same bytes: every area talwick counted has its entries, first and last date in the
// history (names that share talwick's slot by their last ten characters are kept apart there,
// so their entries are compared as sums: at least talwick's count, their dates spanning
// talwick's), every area of the history has its slot, and one talwick saw only in the sysop's
// sessions has no entry. A second import of the same bytes adds nothing, and the top areas of a
// period are the entries inside it counted one by one.
#include "stats/import.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "common/text.h"
#include "fuzz/support.h"
#include "stats/history.h"
#include "stats/queries.h"
#include "talwick/areas.h"
#include "talwick/lines.h"
#include "talwick/scan.h"

namespace {

constexpr std::size_t kMaxLine = 128;
const char* const kSysops[] = {"ALDO QUERN", "", "A", "JOHN DOE", "SYSOP"};

// Talwick's key of a name as the history keeps it: characters 4 to 13 of the padded name.
std::string key_of(const std::string& name) {
    return board::PADLEFT(name, talwick::kAreaNameLength, ' ').substr(3);
}

struct Summed {
    std::int64_t entries = 0;
    long first = 0x10000, last = -1;
    int names = 0;
};

stats::ImportCounts import_once(stats::History& history, const stats::ImportRequest& request) {
    auto logs = stats::open_logs(request.logs);
    return stats::import_logs(history, request, logs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Choices choices(data, size);
    const std::uint8_t name_choice = choices.byte();
    const std::uint8_t period_choice = choices.byte();
    const std::string_view log = choices.rest();
    const std::string SYSOPNAME = kSysops[name_choice % std::size(kSysops)];
    const talwick::RunDate today{1991, static_cast<std::uint16_t>(1 + (name_choice >> 4) % 12)};
    fuzz::memory_files().put("LOG", log);

    // Talwick's table of the bytes.
    talwick::AreaTable table;
    table.clear();
    {
        fuzz::StringSink sink;
        fuzz::FixedClock clock;
        board::Console console(sink, false, clock);
        const talwick::LineContext context{SYSOPNAME, today, console};
        board::InFile file;
        fuzz::check(file.try_open("LOG", "fuzz"), "log cannot be opened");
        try {
            talwick::LogScan scan(file, kMaxLine);
            scan.run(table, context);
        } catch (const board::IoError& error) {
            fuzz::fail("scanning a file in memory stopped", board::runtime_error_line(error));
        }
    }

    stats::History history(stats::kInMemory, stats::OpenMode::kImport);
    stats::ImportRequest request;
    request.logs = {"LOG"};
    request.sysop = SYSOPNAME;
    request.reference = board::CivilDate{today.CURRENTYEAR, today.CURRENTMONTH, 1};
    request.today = *request.reference;
    request.one_year = true;  // talwick's own reading of the dates, whatever the months
    request.imported_at = "1991-08-12 14:03:07";
    stats::ImportCounts first;
    try {
        first = import_once(history, request);
    } catch (const std::exception& error) {
        fuzz::fail("the import failed", error.what());
    } catch (const board::IoError& error) {
        fuzz::fail("the import failed", board::runtime_error_line(error));
    }

    stats::Database& db = history.db();
    const stats::Period all;
    const auto rows = stats::top_areas(db, all, stats::TopSort::kName, 0, nullptr);
    std::map<std::string, Summed> by_key;
    std::int64_t total = 0;
    for (const stats::TopRow& row : rows) {
        Summed& summed = by_key[key_of(row.area)];
        summed.entries += row.entries;
        summed.first = std::min(summed.first, row.first);
        summed.last = std::max(summed.last, row.last);
        ++summed.names;
        total += row.entries;
    }
    fuzz::check(total == first.added, "the top areas' entries are not the entries added");
    // Talwick's table is the reference where its own limits do not cut it short.
    if (table.used < talwick::kSlots) {
        std::map<std::string, int> slots;
        for (int k = 1; k <= table.used; ++k) {
            const talwick::NEWREC& slot = table.slot(k);
            const std::string key = slot.AREANAME.substr(3);
            slots[key] = k;
            const auto found = by_key.find(key);
            if (slot.NEWCOUNT == 0) {
                fuzz::check(found == by_key.end(),
                            "an area of the sysop's sessions only has entries", slot.AREANAME);
                continue;
            }
            fuzz::check(found != by_key.end(), "an area talwick counted is not in the history",
                        slot.AREANAME);
            const Summed& summed = found->second;
            const long last = slot.LASTDATE != 0 ? slot.LASTDATE : slot.FIRSTDATE;
            if (summed.names == 1) {
                fuzz::check(summed.entries == slot.NEWCOUNT, "entries differ from talwick's count",
                            slot.AREANAME + ": " + std::to_string(summed.entries) + " against " +
                                std::to_string(slot.NEWCOUNT));
                fuzz::check(summed.first == slot.FIRSTDATE && summed.last == last,
                            "first or last date differs from talwick's", slot.AREANAME);
            } else {
                fuzz::check(summed.entries >= slot.NEWCOUNT, "a shared slot's sum below talwick's",
                            slot.AREANAME);
                fuzz::check(summed.first <= slot.FIRSTDATE && summed.last >= last,
                            "a shared slot's dates within talwick's", slot.AREANAME);
            }
        }
        for (const auto& [key, summed] : by_key) {
            fuzz::check(slots.count(key) != 0, "an area of the history has no slot of talwick's",
                        key);
        }
    }

    // The same bytes again add nothing.
    try {
        const stats::ImportCounts again = import_once(history, request);
        fuzz::check(again.added == 0, "a second import added entries", std::to_string(again.added));
        fuzz::check(again.known == first.added + first.known, "a second import knew other entries");
    } catch (const std::exception& error) {
        fuzz::fail("the second import failed", error.what());
    }

    // A period's top areas: the entries inside it, counted one by one.
    std::vector<std::pair<std::int64_t, long>> entries;  // area, day
    {
        stats::Statement select(db, "SELECT area, day FROM entries");
        while (select.step()) entries.emplace_back(select.integer(0), select.integer(1));
    }
    std::map<std::string, std::int64_t> names;
    {
        stats::Statement select(db, "SELECT id, name FROM areas");
        while (select.step()) names[select.text(1)] = select.integer(0);
    }
    if (!entries.empty()) {
        const long a = entries[period_choice % entries.size()].second;
        const long b = entries[(period_choice * 7 + 3) % entries.size()].second;
        stats::Period period;
        period.from = std::min(a, b);
        period.to = std::max(a, b);
        std::map<std::int64_t, Summed> inside;
        for (const auto& [area, day] : entries) {
            if (!period.contains(day)) continue;
            Summed& summed = inside[area];
            ++summed.entries;
            summed.first = std::min(summed.first, day);
            summed.last = std::max(summed.last, day);
        }
        const auto in_period = stats::top_areas(db, period, stats::TopSort::kEntries, 0, nullptr);
        fuzz::check(in_period.size() == inside.size(), "another number of areas in the period");
        for (const stats::TopRow& row : in_period) {
            const Summed& summed = inside[names.at(row.area)];
            fuzz::check(row.entries == summed.entries && row.first == summed.first &&
                            row.last == summed.last,
                        "a period's area differs from its entries", row.area);
        }
    }
    return 0;
}
