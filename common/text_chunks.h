// Reading a text file in large chunks of whole lines.
//
// A line ends at CR, CR LF or a bare LF; a Ctrl-Z (code 26) ends the text. Only the first
// `max_line` characters of a line are given; the rest is skipped. Each chunk holds the lines
// that end in it: the unfinished line at its end goes to the front of the next chunk (its first
// `max_line` characters, all that is ever given of it). A chunk can be split into its lines on
// any thread; the lines of the chunks in the order they were read are the lines of the file.
//
// A file that can be read at any offset can instead be read in windows, each on its own and on
// any thread: window k gives the lines that start in its own part, bytes k × size to
// (k + 1) × size of the file, with as much of the bytes after it as those lines need.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/files.h"

namespace board {

struct TextChunk {
    std::vector<char> bytes;  // the text, then slack for the 64-byte scan
    std::size_t size = 0;     // bytes of text
    bool skip_lf = false;     // a LF first in the chunk completes the CR that ended the last one
    bool at_end = false;      // no chunk follows: a last line without a line end counts
    std::size_t ctrl_z = 0;   // index of the first Ctrl-Z, or `size` when there is none
};

class ChunkReader {
public:
    static constexpr std::size_t kDefaultChunk = 512 * 1024;
    static constexpr std::size_t kSlack = 64;

    // Reads up to `chunk_size` bytes at a time; tests make it small so that line ends and
    // Ctrl-Z fall at every place relative to a read.
    ChunkReader(InFile& file, std::size_t max_line, std::size_t chunk_size = kDefaultChunk);

    // Fills `chunk` with the next chunk; false once the chunk that ends the text was given.
    // A chunk that holds a Ctrl-Z is the last: nothing after it is read.
    bool next(TextChunk& chunk);
    // Gives `chunk` the memory that next() needs for it.
    void prepare(TextChunk& chunk) const;
    std::size_t max_line() const { return max_line_; }

private:
    InFile& file_;
    std::size_t max_line_;
    std::size_t chunk_size_;
    std::vector<char> carry_;  // the start of the unfinished line
    std::size_t carry_size_ = 0;
    bool skip_lf_ = false;
    bool finished_ = false;
};

struct TextWindow {
    // The byte before the own part (for all but the first window), the own part, up to
    // `max_line` bytes after it, then slack for the 64-byte scan.
    std::vector<char> bytes;
    std::size_t begin = 0;   // index of the own part's first byte
    std::size_t end = 0;     // index just after the own part
    std::size_t size = 0;    // bytes read
    bool last = false;       // the own part reaches the end of the file: no window follows
    std::size_t ctrl_z = 0;  // index of the first Ctrl-Z from `begin` on, or `size` when none
};

// Gives `window` the memory that read_window needs for windows of `window_size` bytes.
void prepare_window(TextWindow& window, std::size_t window_size, std::size_t max_line);
// Reads window `number` of `file` into `window` (made ready by prepare_window).
void read_window(const InFile& file, std::uint64_t number, std::size_t window_size,
                 std::size_t max_line, TextWindow& window);
// The number of windows of `window_size` bytes that cover `file`.
std::uint64_t window_count(const InFile& file, std::size_t window_size);

namespace text_detail {

constexpr char kCtrlZ = 26;

// Bit i set when byte i of the 64 bytes at `p` is CR or LF.
inline std::uint64_t line_end_mask(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 64; ++i) {
        if (p[i] == '\r' || p[i] == '\n') mask |= std::uint64_t{1} << i;
    }
    return mask;
#endif
}

// The lines of `size` bytes at `p` (with 64 bytes of slack after them) that start at `start` or
// later and before `end`, each given to `line` cut to `max_line` characters. `inside`: `start`
// lies within a line that began earlier, which is not given. The last line, which has no line
// end among the bytes, is given only when `open_line_counts`. A Ctrl-Z (the first at `ctrl_z`,
// which is `size` when there is none) ends the text: the line it cuts short counts, and nothing
// after it. Returns false when a Ctrl-Z ended the text at a place where the caller must stop:
// before `end`, or at the end of the last line given.
template <class LineFunction>
[[gnu::always_inline]] inline bool split_lines(const char* p, std::size_t start, std::size_t end,
                                               std::size_t size, std::size_t ctrl_z, bool inside,
                                               bool open_line_counts, std::size_t max_line,
                                               LineFunction& line) {
    const std::size_t limit = std::min(ctrl_z, size);
    const bool text_ends = limit < size;
    if (text_ends) open_line_counts = true;
    const bool ends_before_end = text_ends && limit < end;
    end = std::min(end, limit);
    if (start >= end) return !ends_before_end;
    if (inside) {
        // The line that began earlier ends at the first line end.
        std::size_t at = limit;
        for (std::size_t block = start; block < limit; block += 64) {
            std::uint64_t mask = line_end_mask(p + block);
            if (limit - block < 64) mask &= (std::uint64_t{1} << (limit - block)) - 1;
            if (mask != 0) {
                at = block + static_cast<std::size_t>(__builtin_ctzll(mask));
                break;
            }
        }
        if (at == limit) return !text_ends;
        start = at + 1;
        if (p[at] == '\r' && start < limit && p[start] == '\n') ++start;
        if (start >= end) return !ends_before_end;
    }
    for (std::size_t block = start; block < limit; block += 64) {
        std::uint64_t mask = line_end_mask(p + block);
        if (limit - block < 64) mask &= (std::uint64_t{1} << (limit - block)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = block + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (at < start) continue;  // the LF of a CR LF that ended the block before
            line(std::string_view(p + start, std::min(at - start, max_line)));
            start = at + 1;
            if (p[at] == '\r' && start < limit && p[start] == '\n') {
                // The LF of a CR LF: its bit, when in this block, is not looked at.
                ++start;
                mask &= ~(std::uint64_t{2} << (at - block));
            }
            if (start >= end) return !ends_before_end;
        }
    }
    // A line without a line end among the bytes.
    if (open_line_counts && start < limit) {
        line(std::string_view(p + start, std::min(limit - start, max_line)));
    }
    return !text_ends;
}

}  // namespace text_detail

// Calls `line(std::string_view)` for every line of `chunk` in order, each cut to `max_line`
// characters. Returns false when a Ctrl-Z in the chunk ended the text.
template <class LineFunction>
bool for_each_line(const TextChunk& chunk, std::size_t max_line, LineFunction&& line) {
    const char* const p = chunk.bytes.data();
    const std::size_t start = (chunk.skip_lf && chunk.size > 0 && p[0] == '\n') ? 1 : 0;
    return text_detail::split_lines(p, start, chunk.size, chunk.size, chunk.ctrl_z, false,
                                    chunk.at_end, max_line, line);
}

// Calls `line(std::string_view)` for every line that starts in the own part of `window`, each
// cut to `max_line` characters. Returns false when a Ctrl-Z ended the text in the window.
template <class LineFunction>
bool for_each_line(const TextWindow& window, std::size_t max_line, LineFunction&& line) {
    const char* const p = window.bytes.data();
    const std::size_t start = window.begin;
    const std::size_t end = std::min(window.end, window.size);
    if (start >= end) return true;
    // Whether the own part starts in the middle of a line: then its first line starts after
    // the first line end, and the line before belongs to the window before.
    bool inside = false;
    if (start > 0) {
        const char before = p[start - 1];
        inside = !(before == '\n' || (before == '\r' && p[start] != '\n'));
    }
    // The last line runs on past the bytes read: to the end of the file, or beyond its first
    // `max_line` characters, which the bytes read always hold.
    return text_detail::split_lines(p, start, end, window.size, window.ctrl_z, inside, true,
                                    max_line, line);
}

}  // namespace board
