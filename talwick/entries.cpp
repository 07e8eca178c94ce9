// The area entries talwick counts, told in full.
#include "talwick/entries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/text.h"
#include "common/text_chunks.h"
#include "talwick/areas.h"
#include "talwick/lines.h"
#include "talwick/settings.h"

namespace talwick {
namespace {

// Applies the session rule by whole name and tells the sink each entry it counts.
class Counter final : public LineObserver {
  public:
    Counter(const RunDate& today, CountedEntrySink& sink) : today_(today), sink_(sink) {}

    void session(std::string_view line, std::size_t name_column, bool is_sysop) override {
        sysop_ = is_sysop;
        few_count_ = 0;
        counted_.clear();
        opening_ = true;
        caller_ = caller_name(line, name_column);
        session_time_ = std::string(board::copy(line, 10, 8));
        session_day_ =
            static_cast<std::uint16_t>(dates_.day_number(board::copy(line, 3, 6), today_));
        session_month_ = month_of_date(board::copy(line, 3, 6));
    }

    void entry(std::string_view line, const PreparedEntry& entry) override {
        if (sysop_) return;
        const std::string_view area = entry.area_name();
        if (!first_time_in_session(area)) return;
        CountedEntry out;
        out.area = area;
        out.day = entry.day;
        out.time = board::copy(line, 10, 8);
        out.caller = caller_;
        out.session_day = session_day_;
        out.session_time = session_time_;
        out.opens_session = opening_;
        out.month = month_of_date(board::copy(line, 3, 6));
        out.session_month = session_month_;
        opening_ = false;
        sink_.counted(out);
    }

    DateMemo& dates() { return entry_dates_; }

    // Carries on with the session `other` was in at its end (read further on in the log).
    void carry_on(const Counter& other) {
        sysop_ = other.sysop_;
        few_ = other.few_;
        few_count_ = other.few_count_;
        counted_ = other.counted_;
        opening_ = other.opening_;
        caller_ = other.caller_;
        session_time_ = other.session_time_;
        session_day_ = other.session_day_;
        session_month_ = other.session_month_;
    }

  private:
    // True the first time `area` is entered in this session, which is remembered now. A session
    // enters a few areas: they are looked for in a short list, then in a set.
    bool first_time_in_session(std::string_view area) {
        // A name is at most 13 characters: held in two words, zeros after it and its length last.
        Packed packed;
        const std::size_t length = std::min(area.size(), kAreaNameLength);
        std::memcpy(packed.bytes, area.data(), length);
        packed.bytes[sizeof packed.bytes - 1] = static_cast<char>(length);
        for (std::size_t k = 0; k < few_count_; ++k) {
            if (few_[k] == packed) return false;
        }
        if (few_count_ < kFew) {
            few_[few_count_++] = packed;
            return true;
        }
        return counted_.emplace(area).second;
    }
    struct Packed {
        char bytes[16] = {};
        bool operator==(const Packed& other) const {
            std::uint64_t a[2], b[2];
            std::memcpy(a, bytes, 16);
            std::memcpy(b, other.bytes, 16);
            return a[0] == b[0] && a[1] == b[1];
        }
    };
    static_assert(kAreaNameLength < sizeof(Packed::bytes) - 1);
    static constexpr std::size_t kFew = 32;

    const RunDate& today_;
    CountedEntrySink& sink_;
    bool sysop_ = false;              // flags clear at the start of a log
    std::array<Packed, kFew> few_{};  // names counted in this session: the first ones
    std::size_t few_count_ = 0;
    std::unordered_set<std::string> counted_;  // and the rest
    bool opening_ = true;                      // nothing counted yet in this session
    std::string caller_;
    std::string session_time_;
    std::uint16_t session_day_ = 0;
    std::uint8_t session_month_ = 0;
    DateMemo dates_;
    DateMemo entry_dates_;
};

// The first characters of `text` (as many as `into` holds) copied into it; answers how many.
template <std::size_t N>
std::uint8_t keep(std::string_view text, char (&into)[N]) {
    const std::size_t length = std::min(text.size(), N);
    std::memcpy(into, text.data(), length);
    return static_cast<std::uint8_t>(length);
}

// The places of names in a list, found by their bytes: an open-addressing table of places,
// so that finding a name hashes a few bytes and allocates nothing.
class NamePlaces {
  public:
    // The place of `name` in `names`, added at the end when it is new.
    std::uint32_t place(std::string_view name, std::vector<std::string>& names) {
        if (slots_.empty()) slots_.assign(kFirstSize, 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash(name) & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) {
                names.emplace_back(name);
                slots_[at] = static_cast<std::uint32_t>(names.size());
                if (names.size() * 2 > slots_.size()) grow(names);
                return static_cast<std::uint32_t>(names.size() - 1);
            }
            const std::string& held = names[slot - 1];
            if (held.size() == name.size() &&
                std::memcmp(held.data(), name.data(), name.size()) == 0)
                return slot - 1;
        }
    }
    void clear() { std::fill(slots_.begin(), slots_.end(), 0); }

  private:
    static constexpr std::size_t kFirstSize = 256;
    static std::size_t hash(std::string_view name) {
        std::uint32_t h = 2166136261u;
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    // Twice the slots, each name placed again.
    void grow(const std::vector<std::string>& names) {
        slots_.assign(slots_.size() * 2, 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t k = 0; k < names.size(); ++k) {
            std::size_t at = hash(names[k]) & mask;
            while (slots_[at] != 0) at = (at + 1) & mask;
            slots_[at] = static_cast<std::uint32_t>(k + 1);
        }
    }
    std::vector<std::uint32_t> slots_;  // a name's place plus one; 0: free
};

// Collects a worker's counted entries into a CountedWindow.
class WindowCollector final : public CountedEntrySink {
  public:
    explicit WindowCollector(CountedWindow& window) : window_(window) {}

    void restart() {
        window_.areas.clear();
        window_.callers.clear();
        window_.entries.clear();
        areas_.clear();
        callers_.clear();
        last_caller_.clear();
        last_caller_place_ = kNone;
    }

    void counted(const CountedEntry& entry) override {
        CountedWindow::Entry& item = window_.entries.emplace_back();
        item.day = entry.day;
        item.session_day = entry.session_day;
        item.time_length = keep(entry.time, item.time);
        item.session_time_length = keep(entry.session_time, item.session_time);
        item.opens_session = entry.opens_session;
        item.month = entry.month;
        item.session_month = entry.session_month;
        item.area = areas_.place(entry.area, window_.areas);
        // A session's entries have one caller.
        if (last_caller_place_ == kNone || last_caller_ != entry.caller) {
            last_caller_.assign(entry.caller);
            last_caller_place_ = callers_.place(entry.caller, window_.callers);
        }
        item.caller = last_caller_place_;
    }

  private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    CountedWindow& window_;
    NamePlaces areas_;
    NamePlaces callers_;
    std::string last_caller_;
    std::uint32_t last_caller_place_ = kNone;
};

// What a worker found in one window. Before the window's first session start the session rule
// needs what came before, so those entries are kept with their lines for the calling thread;
// from there on the worker's own counter applies it.
struct WindowFindings final : WindowJob::Results {
    explicit WindowFindings(const RunDate& today) : collector(counted), counter(today, collector) {}

    struct Leading {
        PreparedEntry entry;
        std::uint32_t at = 0;  // its line in `text`
        std::uint32_t length = 0;
    };
    std::vector<Leading> leading;
    std::string text;
    bool any_session = false;  // the counter was told a session start
    CountedWindow counted;
    WindowCollector collector;
    Counter counter;  // its state at the end goes on to the next window
    DateMemo dates;

    void restart() {
        leading.clear();
        text.clear();
        any_session = false;
        collector.restart();
    }
};

// Sends what the rules find in a window to its findings.
class WindowSplitter final : public LineObserver {
  public:
    explicit WindowSplitter(WindowFindings& findings) : findings_(findings) {}
    void session(std::string_view line, std::size_t name_column, bool is_sysop) override {
        findings_.any_session = true;
        findings_.counter.session(line, name_column, is_sysop);
    }
    void entry(std::string_view line, const PreparedEntry& entry) override {
        if (findings_.any_session) {
            findings_.counter.entry(line, entry);
            return;
        }
        WindowFindings::Leading& kept = findings_.leading.emplace_back();
        kept.entry = entry;
        kept.at = static_cast<std::uint32_t>(findings_.text.size());
        kept.length = static_cast<std::uint32_t>(line.size());
        findings_.text.append(line);
    }

  private:
    WindowFindings& findings_;
};

class CountingJob final : public WindowJob {
  public:
    CountingJob(std::string_view SYSOPNAME, const RunDate& today, CountedEntrySink& sink,
                const std::function<void(std::uint64_t)>& progress)
        : SYSOPNAME_(SYSOPNAME),
          today_(today),
          sink_(sink),
          progress_(progress),
          counter_(today, sink) {}

    std::unique_ptr<Results> make_results(std::size_t) const override {
        return std::make_unique<WindowFindings>(today_);
    }
    void examine(const board::TextWindow& window, std::size_t max_line,
                 Results& into) const override {
        examine_text(window, max_line, into);
    }
    void examine(const board::TextChunk& chunk, std::size_t max_line,
                 Results& into) const override {
        examine_text(chunk, max_line, into);
    }
    void apply(Results& results, std::int64_t, std::uint64_t bytes) override {
        WindowFindings& found = static_cast<WindowFindings&>(results);
        const std::string_view text(found.text);
        for (const WindowFindings::Leading& kept : found.leading) {
            counter_.entry(text.substr(kept.at, kept.length), kept.entry);
        }
        if (found.any_session) {
            if (!found.counted.entries.empty()) sink_.counted(found.counted);
            counter_.carry_on(found.counter);
        }
        if (progress_) progress_(bytes);
    }

  private:
    template <class Text>
    void examine_text(const Text& text, std::size_t max_line, Results& into) const {
        WindowFindings& found = static_cast<WindowFindings&>(into);
        found.restart();
        WindowSplitter splitter(found);
        std::int64_t lines = 0;
        found.ended =
            !observe_chunk(text, max_line, SYSOPNAME_, today_, found.dates, splitter, lines);
        found.lines = static_cast<std::uint32_t>(lines);
    }

    std::string_view SYSOPNAME_;
    const RunDate& today_;
    CountedEntrySink& sink_;
    const std::function<void(std::uint64_t)>& progress_;
    Counter counter_;  // the session rule across the windows
};

}  // namespace

CountedEntry CountedWindow::entry(const Entry& item) const {
    CountedEntry out;
    out.area = areas[item.area];
    out.day = item.day;
    out.time = std::string_view(item.time, item.time_length);
    out.caller = callers[item.caller];
    out.session_day = item.session_day;
    out.session_time = std::string_view(item.session_time, item.session_time_length);
    out.opens_session = item.opens_session;
    out.month = item.month;
    out.session_month = item.session_month;
    return out;
}

std::uint8_t month_of_date(std::string_view date_text) {
    // As the date conversion reads it: characters 4 to 6 of the first nine, three blanks month
    // 0, a name of none of the twelve month 13.
    static constexpr std::string_view kNames[] = {"   ", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string_view text = date_text.substr(0, std::min<std::size_t>(date_text.size(), 9));
    const std::string_view name = board::copy(text, 4, 3);
    if (name.size() != 3) return 13;
    for (std::uint8_t k = 0; k < std::size(kNames); ++k) {
        if (name == kNames[k]) return k;
    }
    return 13;
}

void CountedEntrySink::counted(const CountedWindow& window) {
    for (const CountedWindow::Entry& item : window.entries) counted(window.entry(item));
}

std::string sysop_name_from_switch(std::string_view switch_value) {
    Settings settings;
    READPARAMS({"", "-S" + std::string(switch_value)}, settings);
    return settings.SYSOPNAME;
}

std::string caller_name(std::string_view line, std::size_t column) {
    std::string_view text = board::copy(line, column, line.size());
    std::size_t end = text.size();
    for (std::string_view stop : {std::string_view(","), std::string_view("("),
                                  std::string_view(" calling"), std::string_view(" entering")}) {
        end = std::min(end, text.find(stop));
    }
    text = text.substr(0, end);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return board::UPPER(text);
}

std::int64_t read_counted_entries(board::InFile& log, std::string_view SYSOPNAME,
                                  const RunDate& today, CountedEntrySink& sink,
                                  const std::function<void(std::uint64_t)>& progress) {
    board::ChunkReader reader(log, kInputLineMax);
    board::TextChunk chunk;
    Counter counter(today, sink);
    std::int64_t lines = 0;
    for (bool more = reader.next(chunk); more; more = reader.next(chunk)) {
        const bool go_on =
            observe_chunk(chunk, kInputLineMax, SYSOPNAME, today, counter.dates(), counter, lines);
        if (progress) progress(log.position());
        if (!go_on || chunk.at_end) break;
    }
    return lines;
}

std::int64_t scan_counted_entries(board::InFile& log, std::string_view SYSOPNAME,
                                  const RunDate& today, CountedEntrySink& sink,
                                  const std::function<void(std::uint64_t)>& progress,
                                  ScanOptions options) {
    LogScan scan(log, kInputLineMax, options);
    CountingJob job(SYSOPNAME, today, sink, progress);
    return scan.run(job);
}

}  // namespace talwick
