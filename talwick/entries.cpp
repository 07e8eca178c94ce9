// The area entries talwick counts, told in full.
#include "talwick/entries.h"

#include <algorithm>
#include <array>
#include <cstring>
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
        caller_ = caller_name(line, name_column);
        session_time_ = std::string(board::copy(line, 10, 8));
        session_day_ =
            static_cast<std::uint16_t>(dates_.day_number(board::copy(line, 3, 6), today_));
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
        sink_.counted(out);
    }

    DateMemo& dates() { return entry_dates_; }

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
    std::string caller_;
    std::string session_time_;
    std::uint16_t session_day_ = 0;
    DateMemo dates_;
    DateMemo entry_dates_;
};

}  // namespace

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

}  // namespace talwick
