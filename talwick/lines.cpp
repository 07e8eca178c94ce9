// Log line recognition.
#include "talwick/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/text.h"

namespace talwick {
namespace {

// Bytes after a line's end that the rules may read (and never use): a chunk has more slack.
constexpr std::size_t kLineSlack = 32;
static_assert(board::ChunkReader::kSlack >= kLineSlack);

using board::pos;

// board::copy, here where the compiler can see it: up to `count` characters of `text` from
// column `column` (counted from 1).
inline std::string_view copy(std::string_view text, std::size_t column, std::size_t count) {
    if (column < 1 || column > text.size()) return {};
    return text.substr(column - 1, count);
}

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The caller named from `column`: as many upper-cased characters as the sysop name has.
// The verdict needs only whether it is empty and whether it equals the sysop name.
struct Caller {
    std::string_view raw;  // the line's characters, not yet upper-cased
    bool is(std::string_view sysop) const {
        if (raw.size() != sysop.size()) return false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (upper_char(raw[i]) != sysop[i]) return false;
        }
        return true;
    }
};

// Index of the first occurrence of `word` (two characters or more) in `line` at index `from` or
// later; npos when there is none. Sixteen starting places are tried at once by the word's first
// and last characters; only where both match are the characters between compared.
template <std::size_t N>
std::size_t find_word(std::string_view line, const char (&text)[N], std::size_t from = 0) {
    static_assert(N >= 3, "a word of two characters or more");
    constexpr std::size_t m = N - 1;
    const std::string_view word(text, m);
    const std::size_t n = line.size();
    if (m > n || from > n - m) return std::string_view::npos;
    const std::size_t last = n - m;  // the last index a match can start at
    const char* const p = line.data();
    const char head = word[0];
    const char tail = word[m - 1];
    std::size_t i = from;
#if defined(__SSE2__)
    if (last >= 15) {
        const __m128i first = _mm_set1_epi8(head);
        const __m128i final_char = _mm_set1_epi8(tail);
        auto starts = [&](std::size_t at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + m - 1));
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final_char))));
        };
        for (; i + 15 <= last; i += 16) {
            for (unsigned mask = starts(i); mask != 0; mask &= mask - 1) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
                if (std::memcmp(p + at + 1, word.data() + 1, m - 2) == 0) return at;
            }
        }
        if (i <= last) {
            // The last sixteen starting places, less those already tried.
            const std::size_t base = last - 15;
            for (unsigned mask = starts(base) & (~0u << (i - base)); mask != 0; mask &= mask - 1) {
                const std::size_t at = base + static_cast<std::size_t>(__builtin_ctz(mask));
                if (std::memcmp(p + at + 1, word.data() + 1, m - 2) == 0) return at;
            }
        }
        return std::string_view::npos;
    }
#endif
    for (; i <= last; ++i) {
        if (p[i] == head && p[i + m - 1] == tail && std::memcmp(p + i + 1, word.data() + 1, m - 2) == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The position of "MAX  Msg.area" plus that of "OPUS Msg.area" (each 0 when absent). Both end
// in "Msg.area": the first "Msg.area" that either tag's five characters precede gives one of
// them, and only the other tag's whole text is looked for after it. Here the first "Msg.area"
// is looked for from index `from` on (at least 5).
std::size_t msg_area_position_from(std::string_view line, std::size_t from) {
    constexpr std::size_t kTag = 5;
    for (std::size_t at = find_word(line, "Msg.area", from); at != std::string_view::npos;
         at = find_word(line, "Msg.area", at + 8)) {
        const std::string_view tag = line.substr(at - kTag, kTag);
        if (tag == "MAX  ") {
            const std::size_t other = find_word(line, "OPUS Msg.area", at);
            return at - kTag + 1 + (other == std::string_view::npos ? 0 : other + 1);
        }
        if (tag == "OPUS ") {
            const std::size_t other = find_word(line, "MAX  Msg.area", at);
            return at - kTag + 1 + (other == std::string_view::npos ? 0 : other + 1);
        }
    }
    return 0;
}

// msg_area_position_from index 5.
std::size_t msg_area_position(std::string_view line) {
    constexpr std::size_t kTag = 5;
#if defined(__SSE2__)
    // The usual line has its tag at index 18 and "Msg.area" at 23, and no other "M" from index 5
    // on before it (so no "Msg.area" before it either).
    constexpr std::size_t kUsual = 18;
    constexpr std::size_t at = kUsual + kTag;
    if (line.size() >= at + 8) {
        const char* const p = line.data();
        const __m128i m = _mm_set1_epi8('M');
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kTag));  // 5 to 20
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 16));  // 7 to 22
        const unsigned in_a = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, m)));
        const unsigned in_b = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, m)));
        // Index 18 is the tag's own first character.
        const bool other_m = ((in_a & ~(1u << (kUsual - kTag))) | (in_b & ~(1u << (kUsual - (at - 16))))) != 0;
        if (!other_m && std::memcmp(p + at, "Msg.area", 8) == 0) {
            std::size_t other;
            if (std::memcmp(p + kUsual, "MAX  ", kTag) == 0) {
                other = find_word(line, "OPUS Msg.area", at);
            } else if (std::memcmp(p + kUsual, "OPUS ", kTag) == 0) {
                other = find_word(line, "MAX  Msg.area", at);
            } else {
                return msg_area_position_from(line, at + 8);
            }
            return kUsual + 1 + (other == std::string_view::npos ? 0 : other + 1);
        }
    }
#endif
    return msg_area_position_from(line, kTag);
}

// True when the positions of "SXF2 Begin", "SXF1 Begin" and "OSXP Begin" add up to 19. Each
// position that counts toward 19 lies within the line's first 28 characters; a tag that first
// occurs further on makes the sum too large. The tags cannot overlap one another, so a sum of
// 19 needs one tag at 19, or two, the first of them at 1 to 4: an "S" or "O" at index 18, 0,
// 1, 2 or 3 and a "B" five places on.
bool sxf_begin_sum_is_19(std::string_view line);

bool sxf_begin_at_19(std::string_view line) {
    constexpr std::size_t kReach = 19 + 10 - 1;
    if (line.size() < 10) return false;
    const char* const p = line.data();
    auto tag_start = [p](std::size_t at) {
        return (p[at] == 'S' || p[at] == 'O') && p[at + 5] == 'B';
    };
    // The "B" first: at 5 to 8 it is rare (no month name starts with it).
    const bool near = (p[5] == 'B') | (p[6] == 'B') | (p[7] == 'B') | (p[8] == 'B');
    if (!(line.size() >= kReach && tag_start(18)) &&
        !(near && (tag_start(0) || tag_start(1) || tag_start(2) || tag_start(3)))) {
        return false;
    }
    return sxf_begin_sum_is_19(line);
}

// The sum itself, for the few lines whose characters may let it be 19.
[[gnu::noinline]] bool sxf_begin_sum_is_19(std::string_view line) {
    constexpr std::size_t kReach = 19 + 10 - 1;
    const std::string_view head = line.substr(0, std::min(line.size(), kReach));
    auto position = [](std::size_t at) { return at == std::string_view::npos ? 0 : at + 1; };
    const std::size_t sxf2 = position(find_word(head, "SXF2 Begin"));
    const std::size_t sxf1 = position(find_word(head, "SXF1 Begin"));
    const std::size_t osxp = position(find_word(head, "OSXP Begin"));
    if (sxf2 + sxf1 + osxp != 19) return false;
    if (sxf2 == 0 && find_word(line, "SXF2 Begin") != std::string_view::npos) return false;
    if (sxf1 == 0 && find_word(line, "SXF1 Begin") != std::string_view::npos) return false;
    if (osxp == 0 && find_word(line, "OSXP Begin") != std::string_view::npos) return false;
    return true;
}

// True when any of "SXF2  Area", "SXF1  Area" and "OSXP  Area" occurs.
bool sxf_area_entry(std::string_view line) {
    constexpr std::size_t kTag = 4;
    // Where the door writes it: the tag at index 18.
    constexpr std::size_t kUsual = 18;
    if (line.size() >= kUsual + kTag + 6 && line.substr(kUsual + kTag, 6) == "  Area") {
        const std::string_view tag = line.substr(kUsual, kTag);
        if (tag == "SXF2" || tag == "SXF1" || tag == "OSXP") return true;
    }
    for (std::size_t at = find_word(line, "  Area", kTag); at != std::string_view::npos;
         at = find_word(line, "  Area", at + 1)) {
        const std::string_view tag = line.substr(at - kTag, kTag);
        if (tag == "SXF2" || tag == "SXF1" || tag == "OSXP") return true;
    }
    return false;
}

// True when "BWMX Bundled" first occurs at column 19.
bool bundled_at_19(std::string_view line) {
    constexpr std::string_view kWord = "BWMX Bundled";
    constexpr std::size_t kAt = 18;
    if (line.size() < kAt + kWord.size() || line.substr(kAt, kWord.size()) != kWord) return false;
    return find_word(line.substr(0, kAt + kWord.size() - 1), "BWMX Bundled") ==
           std::string_view::npos;
}

#if defined(__SSE2__)
// normalise_area in one register: the area text (at most 15 characters, in a line that has 32
// bytes of slack after its end) without its leading blanks, a to z made A to Z, then blanks.
__m128i normalised(std::string_view area_text) {
    const __m128i blanks = _mm_set1_epi8(' ');
    if (area_text.empty()) return blanks;  // the line ended before the area text
    const char* const text = area_text.data();
    const int length = static_cast<int>(area_text.size());
    const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // The leading blanks: the first place that holds no blank, or the text's end.
    const unsigned blank_places = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), blanks)));
    const int first = __builtin_ctz(~blank_places | (1u << length));
    // The rest of the text from there, blanks after its end, a to z made A to Z.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + first));
    const __m128i inside = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length - first)), places);
    v = _mm_or_si128(_mm_and_si128(inside, v), _mm_andnot_si128(inside, blanks));
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
    return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8('a' - 'A')));
}

// The name an entry gives the area table, as normalise_area, blue_wave_name and CHECKENTRY's
// blank before a name whose second character is a blank make it: always 13 characters, in
// the first 13 bytes of the register.
__m128i entry_name(std::string_view area_text, bool blue_wave) {
    const __m128i v = normalised(area_text);
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    if (!blue_wave) {
        if ((blanks & 2) == 0) return v;
        // " " and the first twelve characters.
        return _mm_or_si128(_mm_slli_si128(v, 1), _mm_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    }
    const __m128i local_base = _mm_setr_epi8('L', 'O', 'C', 'A', 'L', ' ', 'B', 'A', 'S', 'E', 0, 0, 0, 0, 0, 0);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, local_base)) & 0x3FF) == 0x3FF) {
        // "nn LOCAL BASE", or " n LOCAL BASE" when the 13th character is a blank.
        const unsigned eleventh_twelfth = static_cast<unsigned>(_mm_extract_epi16(v, 5)) >> 8 |
                                          static_cast<unsigned>(_mm_extract_epi16(v, 6)) << 8;
        const unsigned first_two = (blanks & (1u << 12)) != 0 ? ' ' | (eleventh_twelfth & 0xFF) << 8
                                                              : eleventh_twelfth & 0xFFFF;
        const __m128i base = _mm_setr_epi8(0, 0, ' ', 'L', 'O', 'C', 'A', 'L', ' ', 'B', 'A', 'S', 'E', ' ', ' ', ' ');
        return _mm_insert_epi16(base, static_cast<int>(first_two), 0);
    }
    // "?? " and the first ten characters.
    return _mm_or_si128(_mm_slli_si128(v, 3), _mm_setr_epi8('?', '?', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}
#endif

// normalise_area into a fixed buffer of 13 characters.
void normalise_into(std::string_view area_text, char (&name)[kAreaNameLength]) {
#if defined(__SSE2__)
    char out[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), normalised(area_text));
    std::memcpy(name, out, kAreaNameLength);
#else
    std::size_t k = 0;
    while (k < area_text.size() && area_text[k] == ' ') ++k;
    std::size_t out = 0;
    for (; k < area_text.size() && out < kAreaNameLength; ++k) name[out++] = upper_char(area_text[k]);
    for (; out < kAreaNameLength; ++out) name[out] = ' ';
#endif
}

// An area entry of `line` with its area text: the name as the area table takes it and the date
// text, handed to `sink.entry`.
template <class Sink>
[[gnu::always_inline]] inline void enter(std::string_view line, std::string_view area_text,
                                         bool blue_wave, Sink& sink) {
    const std::string_view LOGDATE = copy(line, 3, 6);
#if defined(__SSE2__)
    if constexpr (Sink::kTakesNameRegister) {
        sink.entry(entry_name(area_text, blue_wave), LOGDATE);
        return;
    }
#endif
    char name[kAreaNameLength];
    normalise_into(area_text, name);
    if (!blue_wave) {
        sink.entry(std::string_view(name, kAreaNameLength), LOGDATE);
        return;
    }
    // blue_wave_name, without a string.
    char out[kAreaNameLength];
    std::size_t length = 0;
    if (std::memcmp(name, "LOCAL BASE", 10) == 0) {
        out[length++] = name[11];
        out[length++] = name[12];
        if (name[12] != ' ') out[length++] = ' ';
        std::memcpy(out + length, name, 10);
        length += 10;
    } else {
        std::memcpy(out, "?? ", 3);
        std::memcpy(out + 3, name, 10);
        length = 13;
    }
    sink.entry(std::string_view(out, length), LOGDATE);
}

}  // namespace

std::string normalise_area(std::string_view area_text) {
    std::size_t first = area_text.find_first_not_of(' ');
    std::string name(first == std::string_view::npos ? std::string_view() : area_text.substr(first));
    board::upper_in_place(name);
    name.resize(kAreaNameLength, ' ');
    return name;
}

std::string blue_wave_name(const std::string& LOGAREA) {
    const std::string_view name(LOGAREA);
    if (pos("LOCAL BASE", name) == 1) {
        const std::string_view last_two = board::LAST(2, name);
        const std::string_view first_ten = name.substr(0, 10);
        std::string out(last_two);
        if (name.size() < 13 || name[12] != ' ') out += ' ';
        out.append(first_ten);
        return out;
    }
    return "?? " + std::string(name.substr(0, 10));
}

namespace {

// The rules on one line. Their effects go to `sink`: `session(is_sysop, name_column)` for a
// session verdict (the caller's name starts at that column) and `entry(name, date)` for an area
// entry, in the order they take effect.
template <class Sink>
[[gnu::always_inline]] inline void examine(std::string_view INPUTLINE, std::string_view SYSOPNAME,
                                           Sink& sink) {
    if (INPUTLINE.empty()) return;
    const std::string_view line = INPUTLINE;
    const std::size_t sysop_length = SYSOPNAME.size();
    // The area text of an area entry, handed on after the line's session verdict.
    std::string_view area_text;
    bool blue_wave = false;
    switch (line[0]) {
        case '+': {
            // Session starts; the last one that applies names the caller.
            Caller CALLER;
            std::size_t name_column = 30;
            if (sxf_begin_at_19(line)) CALLER.raw = copy(line, 30, sysop_length);
            const std::size_t calling = find_word(line, "calling");
            if (calling != std::string_view::npos && calling + 1 > 30) {
                CALLER.raw = copy(line, 24, sysop_length);
                name_column = 24;
            }
            if (!CALLER.raw.empty()) sink.session(CALLER.is(SYSOPNAME), name_column);
            if (!bundled_at_19(line)) return;
            area_text = copy(line, 54, 15);
            blue_wave = true;
            break;
        }
        case '=': {
            if (copy(line, 19, 4) == "BWMX" &&
                find_word(line, "entering The Blue Wave Mail") != std::string_view::npos) {
                const Caller CALLER{copy(line, 24, sysop_length)};
                if (!CALLER.raw.empty()) sink.session(CALLER.is(SYSOPNAME), 24);
            }
            return;
        }
        case '#':
        case ':': {
            const std::size_t p = msg_area_position(line);
            if (p == 0) return;
            area_text = copy(line, p + 14, 13);
            break;
        }
        case '^':
            if (!sxf_area_entry(line)) return;
            area_text = copy(line, 31, 15);
            break;
        default:
            return;
    }
    enter(line, area_text, blue_wave, sink);
}

// Effects applied to the area table at once.
struct TableSink {
    static constexpr bool kTakesNameRegister = false;
    AreaTable& table;
    const LineContext& context;
    void session(bool is_sysop, std::size_t) { table.set_all_flags(is_sysop); }
    void entry(std::string_view name, std::string_view date) {
        CHECKENTRY(table, name, date, context.today, context.console);
    }
};

// Effects kept as events of line `line` of a chunk.
struct EventSink {
    static constexpr bool kTakesNameRegister = true;
    ChunkScan& scan;
    const RunDate& today;
    std::uint32_t line;
    void session(bool is_sysop, std::size_t) {
        LineEvent& event = scan.events.emplace_back();
        event.line = line;
        event.session = true;
        event.sysop = is_sysop;
    }
#if defined(__SSE2__)
    // The entry made ready as prepare_entry does, its name in a register.
    void entry(__m128i name, std::string_view date) {
        LineEvent& event = scan.events.emplace_back();
        event.line = line;
        PreparedEntry& entry = event.entry;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entry.name), name);
        entry.length = kAreaNameLength;
        entry.day = static_cast<std::uint16_t>(scan.dates.day_number(date, today));
    }
#endif
    void entry(std::string_view name, std::string_view date) {
        LineEvent& event = scan.events.emplace_back();
        event.line = line;
        prepare_entry(name, date, today, scan.dates, event.entry);
    }
};

// Effects told to an observer with the line they were found in.
struct ObserverSink {
    static constexpr bool kTakesNameRegister = false;
    LineObserver& observer;
    const RunDate& today;
    DateMemo& dates;
    std::string_view line;
    void session(bool is_sysop, std::size_t name_column) { observer.session(line, name_column, is_sysop); }
    void entry(std::string_view name, std::string_view date) {
        PreparedEntry prepared;
        prepare_entry(name, date, today, dates, prepared);
        observer.entry(line, prepared);
    }
};

}  // namespace

namespace {

template <class Text>
bool observe_text(const Text& text, std::size_t max_line, std::string_view SYSOPNAME,
                  const RunDate& today, DateMemo& dates, LineObserver& observer,
                  std::int64_t& lines) {
    ObserverSink sink{observer, today, dates, {}};
    return board::for_each_line(text, max_line, [&](std::string_view line) {
        ++lines;
        sink.line = line;
        examine(line, SYSOPNAME, sink);
    });
}

}  // namespace

bool observe_chunk(const board::TextChunk& chunk, std::size_t max_line, std::string_view SYSOPNAME,
                   const RunDate& today, DateMemo& dates, LineObserver& observer,
                   std::int64_t& lines) {
    return observe_text(chunk, max_line, SYSOPNAME, today, dates, observer, lines);
}

bool observe_chunk(const board::TextWindow& window, std::size_t max_line,
                   std::string_view SYSOPNAME, const RunDate& today, DateMemo& dates,
                   LineObserver& observer, std::int64_t& lines) {
    return observe_text(window, max_line, SYSOPNAME, today, dates, observer, lines) &&
           !window.last;
}

void examine_line(std::string_view INPUTLINE, AreaTable& table, const LineContext& context) {
    // The rules may read past the line's end (never using those bytes), as a chunk allows.
    std::string padded(INPUTLINE);
    padded.resize(INPUTLINE.size() + kLineSlack, '\0');
    TableSink sink{table, context};
    examine(std::string_view(padded.data(), INPUTLINE.size()), context.SYSOPNAME, sink);
}

namespace {

template <class Text>
void scan_text(const Text& text, std::size_t max_line, std::string_view SYSOPNAME,
               const RunDate& today, ChunkScan& scan) {
    scan.events.clear();
    EventSink sink{scan, today, 0};
    scan.ended = !board::for_each_line(text, max_line, [&](std::string_view line) __attribute__((always_inline)) {
        ++sink.line;
        examine(line, SYSOPNAME, sink);
    });
    scan.lines = sink.line;
}

}  // namespace

void scan_chunk(const board::TextChunk& chunk, std::size_t max_line, std::string_view SYSOPNAME,
                const RunDate& today, ChunkScan& scan) {
    scan_text(chunk, max_line, SYSOPNAME, today, scan);
}

void scan_chunk(const board::TextWindow& window, std::size_t max_line, std::string_view SYSOPNAME,
                const RunDate& today, ChunkScan& scan) {
    scan_text(window, max_line, SYSOPNAME, today, scan);
    scan.ended = scan.ended || window.last;
}

void apply_chunk(const ChunkScan& scan, std::int64_t lines_before, AreaTable& table,
                 const LineContext& context) {
    if (scan.lines == 0) return;
    board::Console& console = context.console;
    std::int64_t shown = lines_before + 1;
    console.counter(35, 12, 6, shown);
    for (const LineEvent& event : scan.events) {
        if (event.session) {
            table.set_all_flags(event.sysop);
            continue;
        }
        // Only a full table makes an entry write (a new name is skipped); the message then
        // shows beside its line's number.
        if (table.used == kSlots && shown != lines_before + event.line) {
            shown = lines_before + event.line;
            console.counter(35, 12, 6, shown);
        }
        CHECKENTRY(table, event.entry, console);
    }
    if (shown != lines_before + scan.lines) {
        console.counter_seldom(35, 12, 6, lines_before + scan.lines);
    }
}

}  // namespace talwick
