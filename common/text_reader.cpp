// Reading a text file line by line, fast.
//
// Each read is scanned 64 bytes at a time for the three bytes that matter (CR, LF, Ctrl-Z) in
// one pass; each block gives a 64-bit word of their places, and lines are cut at the words'
// bits, so every byte of the log is looked at once, whatever the length of its lines.
#include <algorithm>
#include <cstring>

#include "common/files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace board {
namespace {

constexpr std::size_t kBlock = 64;
constexpr char kCtrlZ = 26;

// Bit i set when byte i of the 64 bytes at `p` is CR, LF or Ctrl-Z.
std::uint64_t special_mask(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i z = _mm_set1_epi8(kCtrlZ);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, z));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const char c = p[i];
        if (c == '\r' || c == '\n' || c == kCtrlZ) mask |= std::uint64_t{1} << i;
    }
    return mask;
#endif
}

}  // namespace

TextReader::TextReader(InFile& file, std::size_t max_line, std::size_t buffer_size)
    : file_(file),
      max_line_(max_line),
      buffer_(std::max<std::size_t>(buffer_size, 1) + kBlock),
      ends_((buffer_.size() - kBlock + kBlock - 1) / kBlock + 1) {
    line_.reserve(max_line);
}

bool TextReader::fill() {
    if (finished_) return false;
    const std::size_t capacity = buffer_.size() - kBlock;
    const std::size_t got = file_.read_raw(buffer_.data(), capacity);
    if (got == 0) {
        finished_ = true;
        return false;
    }
    pos_ = buffer_.data();
    end_ = pos_ + got;
    // The places of CR, LF and Ctrl-Z in the whole read, 64 bytes to a word; the bytes of the
    // last block after the read are left out.
    words_ = (got + kBlock - 1) / kBlock;
    for (std::size_t k = 0; k < words_; ++k) ends_[k] = special_mask(pos_ + k * kBlock);
    const std::size_t left = got % kBlock;
    if (left != 0) ends_[words_ - 1] &= (std::uint64_t{1} << left) - 1;
    return true;
}

const char* TextReader::find_line_end(const char* from) {
    const std::size_t offset = static_cast<std::size_t>(from - buffer_.data());
    std::size_t k = offset / kBlock;
    if (k >= words_) return end_;
    std::uint64_t ahead = ends_[k] & (~std::uint64_t{0} << (offset % kBlock));
    while (ahead == 0) {
        if (++k >= words_) return end_;
        ahead = ends_[k];
    }
    return buffer_.data() + k * kBlock + static_cast<std::size_t>(__builtin_ctzll(ahead));
}

void TextReader::pass_line_end(const char* stop) {
    pos_ = stop + 1;
    if (*stop != '\r') return;
    if (pos_ == end_) {
        skip_lf_ = true;  // a line feed first in the next read still belongs to this line end
    } else if (*pos_ == '\n') {
        ++pos_;
    }
}

bool TextReader::next_line(std::string_view& line) {
    // The usual case: the whole line and its end lie in the bytes already read.
    if (pos_ != end_ && !skip_lf_) {
        const char* stop = find_line_end(pos_);
        if (stop != end_ && *stop != kCtrlZ) {
            line = std::string_view(pos_, std::min(static_cast<std::size_t>(stop - pos_), max_line_));
            pass_line_end(stop);
            return true;
        }
    }
    bool started = false;  // some character of this line has been taken
    line_.clear();
    for (;;) {
        if (pos_ == end_ && !fill()) {
            if (!started) return false;
            line = line_;
            return true;
        }
        if (skip_lf_) {
            skip_lf_ = false;
            if (*pos_ == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* stop = find_line_end(pos_);
        if (stop != end_ && *stop == kCtrlZ) {
            end_ = stop;  // nothing after a Ctrl-Z is text
            finished_ = true;
        }
        const std::size_t length = static_cast<std::size_t>(stop - pos_);
        if (stop != end_) {
            if (!started) {
                line = std::string_view(pos_, std::min(length, max_line_));
            } else {
                line_.append(pos_, std::min(length, max_line_ - line_.size()));
                line = line_;
            }
            pass_line_end(stop);
            return true;
        }
        // The line goes on past this read: keep what fits and read on.
        if (length > 0) started = true;
        line_.append(pos_, std::min(length, max_line_ - line_.size()));
        pos_ = end_;
    }
}

}  // namespace board
