// The bulletin and html subcommands.
#include "stats/publish_command.h"

#include <algorithm>
#include <cstdio>

#include "common/calendar.h"
#include "common/commit.h"
#include "common/console.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/files.h"
#include "stats/bulletin.h"
#include "stats/change.h"
#include "stats/html.h"
#include "stats/queries.h"

namespace stats {
namespace {

constexpr long kBulletinLimit = 10;

std::string updated_text(const board::LocalTime& now) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute);
    return text;
}

// The bulletin as a terminal shows it: each byte of code page 437 above 127 as the UTF-8 of its
// glyph. Below 128 it holds nothing but text, CR LF and its own colour sequences.
std::string for_terminal(const std::string& cp437) {
    std::string out;
    out.reserve(cp437.size() * 2);
    for (char c : cp437) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(c);
        } else {
            out += board::cp437_to_utf8(std::string_view(&c, 1));
        }
    }
    return out;
}

// `text` to the file of -o, whole or not at all, or to standard output without -o (a bulletin
// on a terminal in the terminal's UTF-8, anywhere else byte for byte).
int write_output(Invocation& call, const std::string& text, const char* what, bool cp437) {
    if (!call.has("output") || call.value("output") == "-") {
        call.io.out(cp437 && call.io.terminal ? for_terminal(text) : text);
        return kExitOk;
    }
    const std::string name = call.value("output");
    if (name.empty()) throw UsageError("--output: an empty file name");
    board::ReplacementFile file(64 * 1024);
    try {
        // The output is one run's alone until it is in place; what an interrupted run left
        // beside it is cleared away first, and said so.
        const std::string target = board::resolve_name(name);
        board::FileSet files(target, what);
        files.lock([&](const std::string&) { board::diagnostic(board::waiting_line(name)); });
        for (const std::string& line : board::recovery_lines(files.recover(), name)) {
            board::diagnostic(line);
        }
        file.create(target, what);
        file.write(text);
        file.finish();
        files.replace(file);
        files.commit();
        files.unlock();
    } catch (const board::IoError& error) {
        file.discard();
        board::diagnostic("cannot write the " + std::string(what) + " " + name + ": " +
                          reason_of(error.code, Access::kWrite) + "; nothing was replaced");
        return kExitFailed;
    } catch (const board::ChangedMeanwhile& changed) {
        file.discard();
        board::diagnostic(board::changed_meanwhile_line(changed.file, "talwick-stats"));
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

Publication gather_publication(History& history, const Period& period, std::size_t limit,
                               const AreaList* list, const Invocation& call) {
    Database& db = history.db();
    Publication p;
    const Totals all = totals(db, period);
    p.entries = all.entries;
    p.callers = all.callers;
    p.areas = all.areas;
    // The period as asked; an open start is the first entry, an open end today when the period
    // has a start and the last entry otherwise.
    if (period.from) {
        p.first = board::iso_date(*period.from);
    } else if (all.entries > 0) {
        p.first = board::iso_date(all.first);
    }
    if (period.to) {
        p.last = board::iso_date(*period.to);
    } else if (period.from) {
        p.last =
            board::iso_date(std::max({*period.from, call.today, all.entries > 0 ? all.last : 0}));
    } else if (all.entries > 0) {
        p.last = board::iso_date(all.last);
    }
    if (p.first.empty()) p.first = p.last;
    if (p.last.empty()) p.last = p.first;
    p.updated = updated_text(call.now);
    p.title = call.value("title");

    for (const TopRow& row : top_areas(db, period, TopSort::kEntries, limit, list)) {
        p.top.push_back({row.area, row.description, row.entries, row.callers});
    }
    add_change(db, period, call.today, p);
    p.trend_unit = trend_unit_for(p.first, p.last);
    // The trend spans the whole period, its empty weeks or months included, up to its end.
    std::optional<TrendSpan> span;
    const std::optional<long> first = board::parse_iso_date(p.first);
    const std::optional<long> last = board::parse_iso_date(p.last);
    if (first && last) span = TrendSpan{*first, *last};
    for (const TrendBucket& bucket :
         trend(db, period, p.trend_unit == TrendUnit::kWeek ? TrendBy::kWeek : TrendBy::kMonth,
               std::nullopt, span)) {
        p.trend.push_back({board::iso_date(bucket.first), bucket.entries});
    }
    p.hours = hour_histogram(db, period);
    p.weekdays = weekday_histogram(db, period);
    if (list != nullptr) {
        p.area_list = true;
        for (const UnreadRow& row : unread_areas(db, period, list)) {
            // The areas of the board's list only: one the board no longer carries is no news.
            if (list->find(row.area) == nullptr) continue;
            p.unread.push_back(
                {row.area, row.description, row.last ? board::iso_date(*row.last) : ""});
        }
    }
    return p;
}

// The steps both publications share: the period, the area list and the limit read, the history
// gathered and rendered by `render`, the text written all or nothing.
template <class Render>
int publish(Invocation& call, const char* what, bool bytes_are_cp437, Render render) {
    const Period period = view_period(call);
    const std::optional<AreaList> list = view_area_list(call);
    const long limit = number_option(call, "limit", 0, 1000000, kBulletinLimit);
    std::string text;
    {
        auto history = open_view_history(call);
        const Publication p = gather_publication(*history, period, static_cast<std::size_t>(limit),
                                                 list ? &*list : nullptr, call);
        text = render(p);
    }
    return write_output(call, text, what, bytes_are_cp437);
}

int bulletin_command(Invocation& call) {
    const BulletinOptions options{call.has("ansi")};
    return publish(call, "bulletin", true,
                   [&](const Publication& p) { return render_bulletin(p, options); });
}

int html_command(Invocation& call) {
    return publish(call, "page", false, [](const Publication& p) { return render_page(p); });
}

}  // namespace stats
